#include "ElectronicRecords/CategorizerPage.h"

#include "ElectronicRecords/ImageViews.h"
#include "ElectronicRecords/RecordsStorage.h"
#include "shell/Stores.h"
#include "support/FakeHost.h"
#include "support/FolderLink.h"
#include "support/Wine.h"
#include "widgets/QueryBox.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// A clock the test moves by hand.
class ManualTimer final : public RefreshTimer {
public:
    qint64 now = 0;
    std::optional<qint64> due;
    std::function<void()> fire;

    void start(int ms, std::function<void()> f) override
    {
        due = now + ms;
        fire = std::move(f);
    }
    void cancel() override
    {
        due.reset();
        fire = nullptr;
    }
    bool isPending() const override { return due.has_value(); }
    void advance(int ms)
    {
        now += ms;
        if (due && *due <= now) {
            auto f = std::move(fire);
            cancel();
            f();
        }
    }
};

QByteArray imageBytes(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Fixture {
    FakeHost host;
    RecordingFeedback feedback;
    AppStore app{&host};
    ManualTimer* timer = nullptr;
    std::unique_ptr<QWidget> window;
    CategorizerPage* page = nullptr;

    Fixture()
    {
        QDir().mkpath(host.path(u"file-watcher"_qs));
        QDir().mkpath(host.path(u"electronic-records"_qs));
    }
    void put(const QString& relative, const QByteArray& bytes = imageBytes(8, 6, "JPG"))
    {
        QVERIFY(host.putFile(relative, bytes));
    }
    QByteArray read(const QString& relative) const { return host.fileBytes(relative); }
    bool exists(const QString& relative) const { return QFileInfo::exists(host.path(relative)); }
    CategorizerPage* open()
    {
        auto t = std::make_unique<ManualTimer>();
        timer = t.get();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        page = new CategorizerPage(PageContext{&host, &feedback, nullptr, &app}, std::move(t), window.get());
        page->resize(window->size());
        window->show();
        return page;
    }
    template <typename T>
    T* child(const QString& name) const
    {
        return page->findChild<T*>(name);
    }
    void fill(const QString& filename, const QString& owner, const QString& type)
    {
        child<QLineEdit>(u"FilenameBox"_qs)->setText(filename);
        child<QLineEdit>(u"OwnerBox"_qs)->setText(owner);
        child<QComboBox>(u"TypeBox"_qs)->setEditText(type);
    }
    void waitPreview() { QTRY_VERIFY(!page->isPreviewLoading()); }
    void deliverEvents() { QCoreApplication::processEvents(); }
};

} // namespace

class TestCategorizerPage : public QObject {
    Q_OBJECT

private slots:
    void emptyDropFolder()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.child<QLabel>(u"PageTitle"_qs)->text(), u"待处理图片：0"_qs);
        QCOMPARE(f.page->selection(), QString());
        QVERIFY(!f.child<QPushButton>(u"ReloadImageButton"_qs)->isEnabled());
        QVERIFY(!f.child<QPushButton>(u"DeleteButton"_qs)->isEnabled());
        QVERIFY(!f.child<QPushButton>(u"SubmitButton"_qs)->isEnabled());
        QVERIFY(!f.child<QLineEdit>(u"FilenameBox"_qs)->isEnabled());
        QVERIFY(f.child<RecordImageView>(u"RecordImageView"_qs)->image().isNull());
    }

    void missingDropFolder()
    {
        Fixture f;
        QVERIFY(QDir(f.host.path(u"file-watcher"_qs)).removeRecursively());
        f.open();
        QCOMPARE(f.page->pending(), QStringList());
        QCOMPARE(f.page->selection(), QString());
    }

    void listsImagesInNaturalOrder()
    {
        Fixture f;
        f.put(u"file-watcher/10.jpg"_qs);
        f.put(u"file-watcher/2.PNG"_qs, imageBytes(8, 6, "PNG"));
        f.put(u"file-watcher/1.jpg"_qs);
        f.put(u"file-watcher/notes.txt"_qs, "text");
        f.put(u"file-watcher/sub/x.jpg"_qs);
        f.open();
        QCOMPARE(f.page->pending(), QStringList({u"1.jpg"_qs, u"2.PNG"_qs, u"10.jpg"_qs}));
        QCOMPARE(f.page->selection(), u"1.jpg"_qs);
        QCOMPARE(f.child<QLabel>(u"PageTitle"_qs)->text(), u"待处理图片：3"_qs);
        QCOMPARE(f.child<QComboBox>(u"PendingList"_qs)->currentText(), u"1.jpg"_qs);
        f.waitPreview();
        QCOMPARE(f.child<RecordImageView>(u"RecordImageView"_qs)->image().size(), QSize(8, 6));
        QVERIFY(f.child<QPushButton>(u"SubmitButton"_qs)->isEnabled());
        QVERIFY(f.child<QLineEdit>(u"FilenameBox"_qs)->isEnabled());
    }

    void burstOfEventsGivesOneRefresh()
    {
        Fixture f;
        f.open();
        const int before = f.page->refreshCount();
        f.put(u"file-watcher/IMG_3.JPG"_qs);
        // Twenty events within 400 ms, one every 20 ms.
        for (int i = 0; i < 20; ++i) {
            if (i > 0)
                f.timer->advance(20);
            f.host.sendEvent(kFileChangeEvent, u"modified x"_qs);
            f.deliverEvents();
            QCOMPARE(f.page->refreshCount(), before);
        }
        QCOMPARE(f.page->refreshCount(), before);
        QCOMPARE(f.page->pending(), QStringList());
        // 500 ms after the last event, not before.
        f.timer->advance(499);
        QCOMPARE(f.page->refreshCount(), before);
        f.timer->advance(1);
        QCOMPARE(f.page->refreshCount(), before + 1);
        QCOMPARE(f.page->pending(), QStringList{u"IMG_3.JPG"_qs});
        QCOMPARE(f.page->selection(), u"IMG_3.JPG"_qs);
        f.timer->advance(5000);
        QCOMPARE(f.page->refreshCount(), before + 1);
    }

    void leavingThePageEndsTheSubscription()
    {
        Fixture f;
        f.open();
        f.window.reset();
        // Would reach a destroyed page if still subscribed.
        f.host.sendEvent(kFileChangeEvent, u"created x"_qs);
        f.deliverEvents();
    }

    void filesAnImage()
    {
        Fixture f;
        const QByteArray bytes = imageBytes(8, 6, "JPG");
        f.put(u"file-watcher/IMG_3.JPG"_qs, bytes);
        f.put(u"file-watcher/IMG_4.JPG"_qs);
        f.open();
        f.waitPreview();
        f.fill(u"合同"_qs, u"张三"_qs, u"默认"_qs);
        QTest::mouseClick(f.child<QPushButton>(u"SubmitButton"_qs), Qt::LeftButton);

        QCOMPARE(f.read(u"electronic-records/张三/默认/合同.JPG"_qs), bytes);
        QVERIFY(!f.exists(u"file-watcher/IMG_3.JPG"_qs));
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"归类成功！"_qs});
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Success);
        QCOMPARE(f.child<QLineEdit>(u"FilenameBox"_qs)->text(), QString());
        QCOMPARE(f.child<QLineEdit>(u"OwnerBox"_qs)->text(), u"张三"_qs);
        QCOMPARE(f.child<QComboBox>(u"TypeBox"_qs)->currentText(), u"默认"_qs);
        QCOMPARE(f.page->selection(), QString());
        QVERIFY(f.feedback.confirms.isEmpty());

        // The move changed the drop folder; the list follows after the quiet time.
        f.host.sendEvent(kFileChangeEvent, u"removed x"_qs);
        f.deliverEvents();
        f.timer->advance(500);
        QCOMPARE(f.page->pending(), QStringList{u"IMG_4.JPG"_qs});
        QCOMPARE(f.page->selection(), u"IMG_4.JPG"_qs);
    }

    void filesThroughALinkedOwnerFolder()
    {
        // An owner folder that is a link to a folder elsewhere: the owner is
        // suggested, filing lands behind the link, and the library lists the image.
        Fixture f;
        QVERIFY(QDir().mkpath(f.host.path(u"archive/张三"_qs)));
        QVERIFY(linkFolder(f.host.path(u"archive/张三"_qs), f.host.path(u"electronic-records/张三"_qs)));
        if (runningUnderWine() && !linkShowsAsFolder(f.host.path(u"electronic-records/张三"_qs)))
            QSKIP("Wine's CreateSymbolicLinkW makes no link that shows as a folder");
        f.put(u"electronic-records/config.json"_qs, "{\"types\":[\"默认\"]}");
        const QByteArray bytes = imageBytes(8, 6, "JPG");
        f.put(u"file-watcher/IMG_3.JPG"_qs, bytes);
        f.open();
        f.waitPreview();
        auto* owner = f.child<QueryBox>(u"OwnerBox"_qs);
        owner->setFocus();
        owner->insert(u"zs"_qs);
        QCOMPARE(owner->suggestions(), QStringList{u"张三"_qs});

        f.fill(u"合同"_qs, u"张三"_qs, u"默认"_qs);
        QTest::mouseClick(f.child<QPushButton>(u"SubmitButton"_qs), Qt::LeftButton);
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"归类成功！"_qs});
        QCOMPARE(f.read(u"archive/张三/默认/合同.JPG"_qs), bytes);

        const auto owners = ListRecordOwners(&f.host, u"electronic-records"_qs, {u"默认"_qs});
        QVERIFY(owners);
        QCOMPARE(owners->size(), 1);
        QCOMPARE(owners->first().name, u"张三"_qs);
        QCOMPARE(owners->first().imagesOf(u"默认"_qs), QStringList{u"合同.JPG"_qs});
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("确定 replaces") << true;
        QTest::newRow("取消 keeps both") << false;
    }
    void overwriteQuestion()
    {
        QFETCH(bool, answer);
        Fixture f;
        const QByteArray incoming = imageBytes(8, 6, "JPG");
        f.put(u"file-watcher/IMG_3.JPG"_qs, incoming);
        f.put(u"electronic-records/张三/默认/合同.JPG"_qs, "old");
        f.open();
        f.waitPreview();
        f.fill(u"合同"_qs, u"张三"_qs, u"默认"_qs);
        f.feedback.confirmAnswers = {answer};
        f.page->submit();
        QCOMPARE(f.feedback.confirms.size(), 1);
        QCOMPARE(f.feedback.confirms.first().title, u"警告"_qs);
        QCOMPARE(f.feedback.confirms.first().content, u"文件名已存在，是否要覆盖"_qs);
        if (answer) {
            QCOMPARE(f.read(u"electronic-records/张三/默认/合同.JPG"_qs), incoming);
            QVERIFY(!f.exists(u"file-watcher/IMG_3.JPG"_qs));
            QCOMPARE(f.feedback.toastTexts(), QStringList{u"归类成功！"_qs});
        } else {
            QCOMPARE(f.read(u"electronic-records/张三/默认/合同.JPG"_qs), QByteArray("old"));
            QCOMPARE(f.read(u"file-watcher/IMG_3.JPG"_qs), incoming);
            QCOMPARE(f.feedback.toastTexts(), QStringList());
            QCOMPARE(f.page->selection(), u"IMG_3.JPG"_qs);
        }
    }

    void requiredFields()
    {
        Fixture f;
        f.put(u"file-watcher/IMG_3.JPG"_qs);
        f.open();
        f.waitPreview();
        f.page->submit();
        QStringList shown;
        for (QLabel* l : f.page->findChildren<QLabel*>(u"FieldError"_qs))
            if (!l->isHidden())
                shown.append(l->text());
        QCOMPARE(shown, QStringList({u"请输入文件名！"_qs, u"请输入所属者！"_qs, u"请选择类型"_qs}));
        QVERIFY(f.exists(u"file-watcher/IMG_3.JPG"_qs));
        // A type that is not one of the choices counts as none.
        f.fill(u"a"_qs, u"b"_qs, u"不存在"_qs);
        f.page->submit();
        shown.clear();
        for (QLabel* l : f.page->findChildren<QLabel*>(u"FieldError"_qs))
            if (!l->isHidden())
                shown.append(l->text());
        QCOMPARE(shown, QStringList{u"请选择类型"_qs});
        QVERIFY(f.exists(u"file-watcher/IMG_3.JPG"_qs));
    }

    void requiredFieldMessagesGoAsFieldsAreFilled()
    {
        Fixture f;
        f.put(u"file-watcher/IMG_3.JPG"_qs);
        f.open();
        f.waitPreview();
        QTest::mouseClick(f.child<QPushButton>(u"SubmitButton"_qs), Qt::LeftButton);
        const auto shown = [&] {
            QStringList texts;
            for (QLabel* l : f.page->findChildren<QLabel*>(u"FieldError"_qs))
                if (!l->isHidden())
                    texts.append(l->text());
            return texts;
        };
        QCOMPARE(shown(), QStringList({u"请输入文件名！"_qs, u"请输入所属者！"_qs, u"请选择类型"_qs}));
        // Typed as a user does, one field after the other, without 确定.
        QTest::keyClicks(f.child<QLineEdit>(u"FilenameBox"_qs), u"ht"_qs);
        QCOMPARE(shown(), QStringList({u"请输入所属者！"_qs, u"请选择类型"_qs}));
        QTest::keyClicks(f.child<QLineEdit>(u"OwnerBox"_qs), u"zs"_qs);
        QCOMPARE(shown(), QStringList{u"请选择类型"_qs});
        auto* type = f.child<QComboBox>(u"TypeBox"_qs);
        QTest::keyClicks(type->lineEdit(), u"x"_qs); // no choice yet
        QCOMPARE(shown(), QStringList{u"请选择类型"_qs});
        type->lineEdit()->clear();
        type->setCurrentIndex(type->findText(u"默认"_qs));
        QCOMPARE(shown(), QStringList());
        QVERIFY(f.exists(u"file-watcher/IMG_3.JPG"_qs)); // nothing filed without 确定
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::newRow("owner climbs out") << u"合同"_qs << u".."_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner with separator") << u"合同"_qs << u"../../x"_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner with backslash") << u"合同"_qs << u"a\\b"_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner dot") << u"合同"_qs << u"."_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("file name with separator")
            << u"../../合同"_qs << u"张三"_qs << u"默认"_qs << u"文件名"_qs;
        QTest::newRow("file name with colon") << u"a:b"_qs << u"张三"_qs << u"默认"_qs << u"文件名"_qs;
        QTest::newRow("file name with star") << u"a*"_qs << u"张三"_qs << u"默认"_qs << u"文件名"_qs;
        QTest::newRow("type with separator") << u"合同"_qs << u"张三"_qs << u"x/y"_qs << u"类型"_qs;
        QTest::newRow("owner reserved") << u"合同"_qs << u"CON"_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner reserved with extension")
            << u"合同"_qs << u"com1.txt"_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner ending in dot") << u"合同"_qs << u"张三."_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("owner ending in space") << u"合同"_qs << u"张三 "_qs << u"默认"_qs << u"所属者"_qs;
        QTest::newRow("file name reserved") << u"nul"_qs << u"张三"_qs << u"默认"_qs << u"文件名"_qs;
        QTest::newRow("type reserved") << u"合同"_qs << u"张三"_qs << u"AUX"_qs << u"类型"_qs;
        QTest::newRow("type ending in dot") << u"合同"_qs << u"张三"_qs << u"类型."_qs << u"类型"_qs;
    }
    void refusedNames()
    {
        QFETCH(QString, filename);
        QFETCH(QString, owner);
        QFETCH(QString, type);
        QFETCH(QString, field);
        Fixture f;
        f.put(u"electronic-records/config.json"_qs,
              u"{\"types\":[\"默认\",\"x/y\",\"AUX\",\"类型.\"]}"_qs.toUtf8());
        f.put(u"file-watcher/IMG_3.JPG"_qs);
        f.open();
        f.waitPreview();
        f.fill(filename, owner, type);
        f.page->submit();
        QCOMPARE(f.feedback.toasts.size(), 1);
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Error);
        QVERIFY2(f.feedback.toasts.first().text.startsWith(field),
                 qPrintable(f.feedback.toasts.first().text));
        QVERIFY(f.exists(u"file-watcher/IMG_3.JPG"_qs));
        // Nothing was made anywhere.
        QCOMPARE(QDir(f.host.path(u"electronic-records"_qs)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(f.host.resourceDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({u"electronic-records"_qs, u"file-watcher"_qs}));
    }

    void failedFolderCreationKeepsTheImage()
    {
        Fixture f;
        f.put(u"file-watcher/IMG_3.JPG"_qs);
        f.put(u"electronic-records/张三"_qs, "a file where the owner folder would go");
        f.open();
        f.waitPreview();
        f.fill(u"合同"_qs, u"张三"_qs, u"默认"_qs);
        f.page->submit();
        QCOMPARE(f.feedback.toasts.size(), 1);
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Error);
        QVERIFY(f.feedback.toasts.first().text.startsWith(u"创建文件夹失败"_qs));
        QVERIFY(f.exists(u"file-watcher/IMG_3.JPG"_qs));
        QCOMPARE(f.page->selection(), u"IMG_3.JPG"_qs);
    }

    void deleteImage_data()
    {
        QTest::addColumn<bool>("vanished");
        QTest::newRow("present") << false;
        QTest::newRow("already gone") << true;
    }
    void deleteImage()
    {
        QFETCH(bool, vanished);
        Fixture f;
        f.put(u"file-watcher/1.jpg"_qs);
        f.put(u"file-watcher/2.jpg"_qs);
        f.open();
        QCOMPARE(f.page->selection(), u"1.jpg"_qs);
        if (vanished)
            QVERIFY(QFile::remove(f.host.path(u"file-watcher/1.jpg"_qs)));
        const int refreshes = f.page->refreshCount();
        auto* deleteButton = f.child<QPushButton>(u"DeleteButton"_qs);
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        QCOMPARE(f.feedback.confirms.size(), 1);
        QCOMPARE(f.feedback.confirms.first().content, u"确定要删除此图片吗？"_qs);
        QCOMPARE(f.feedback.confirms.first().title, QString());
        // The question stands beside the button that asked it.
        QCOMPARE(f.feedback.confirms.first().anchor, deleteButton);
        QVERIFY(!f.exists(u"file-watcher/1.jpg"_qs));
        if (vanished) {
            QCOMPARE(f.feedback.toastTexts(), QStringList{u"当前文件已不存在"_qs});
            QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Error);
            // Refreshed at once.
            QCOMPARE(f.page->refreshCount(), refreshes + 1);
            QCOMPARE(f.page->pending(), QStringList{u"2.jpg"_qs});
            QCOMPARE(f.page->selection(), u"2.jpg"_qs);
        } else {
            QCOMPARE(f.feedback.toastTexts(), QStringList{u"删除成功！"_qs});
            QCOMPARE(f.page->refreshCount(), refreshes);
        }
        QVERIFY(f.exists(u"file-watcher/2.jpg"_qs));
    }

    void deleteCancelled()
    {
        Fixture f;
        f.put(u"file-watcher/1.jpg"_qs);
        f.open();
        f.feedback.confirmAnswers = {false};
        f.page->deleteSelected();
        QVERIFY(f.exists(u"file-watcher/1.jpg"_qs));
        QVERIFY(f.feedback.toasts.isEmpty());
    }

    void ownerSuggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("initials") << u"zs"_qs << QStringList{u"张三"_qs};
        QTest::newRow("full pinyin") << u"lisi"_qs << QStringList{u"李四"_qs};
        QTest::newRow("name") << u"三"_qs << QStringList{u"张三"_qs};
        QTest::newRow("case counts") << u"ZS"_qs << QStringList{};
        QTest::newRow("files are no owners") << u"config"_qs << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void ownerSuggestions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture f;
        QVERIFY(QDir().mkpath(f.host.path(u"electronic-records/李四"_qs)));
        QVERIFY(QDir().mkpath(f.host.path(u"electronic-records/张三"_qs)));
        f.put(u"electronic-records/config.json"_qs, "{\"types\":[\"默认\"]}");
        f.open();
        auto* owner = f.child<QueryBox>(u"OwnerBox"_qs);
        owner->setFocus();
        owner->insert(text); // as if typed
        QCOMPARE(owner->suggestions(), expected);
    }

    void typeChoicesFollowTheStore()
    {
        Fixture f;
        f.put(u"electronic-records/config.json"_qs, u"{\"types\":[\"默认\",\"身份证\"]}"_qs.toUtf8());
        f.open();
        auto* type = f.child<QComboBox>(u"TypeBox"_qs);
        QCOMPARE(type->count(), 2);
        QCOMPARE(type->itemText(1), u"身份证"_qs);
        f.put(u"electronic-records/config.json"_qs,
              u"{\"types\":[\"默认\",\"身份证\",\"合同\"]}"_qs.toUtf8());
        f.app.reloadScanImageTypies();
        QCOMPARE(type->count(), 3);
        QCOMPARE(type->itemText(2), u"合同"_qs);
    }

    void clickOnTheTypeBoxOpensItsList()
    {
        Fixture f;
        f.put(u"electronic-records/config.json"_qs, u"{\"types\":[\"默认\",\"身份证\"]}"_qs.toUtf8());
        f.open();
        auto* type = f.child<QComboBox>(u"TypeBox"_qs);
        QVERIFY(type->lineEdit());
        // On the text, left of the arrow.
        QTest::mouseClick(type->lineEdit(), Qt::LeftButton, {}, QPoint(8, type->lineEdit()->height() / 2));
        QTRY_VERIFY(type->view()->isVisible());
        type->hidePopup();
    }

    void unreadableConfigIsReplacedNotAppended()
    {
        Fixture f;
        f.put(u"electronic-records/config.json"_qs, "{not json");
        f.open();
        QCOMPARE(f.read(u"electronic-records/config.json"_qs), u"{\"types\":[\"默认\"]}"_qs.toUtf8());
        QCOMPARE(f.read(u"electronic-records/config.json.bak"_qs), QByteArray("{not json"));
    }

    void stalePreviewIsDiscarded()
    {
        Fixture f;
        f.put(u"file-watcher/1.jpg"_qs, imageBytes(1600, 1200, "JPG"));
        f.put(u"file-watcher/2.png"_qs, imageBytes(5, 4, "PNG"));
        f.open();
        // The big first image is still loading when the selection moves on.
        f.page->select(u"2.png"_qs);
        f.waitPreview();
        QTest::qWait(300);
        QCOMPARE(f.child<RecordImageView>(u"RecordImageView"_qs)->image().size(), QSize(5, 4));
    }

    void unreadableImageEndsLoading()
    {
        Fixture f;
        f.put(u"file-watcher/broken.jpg"_qs, "not an image");
        f.open();
        f.waitPreview();
        QVERIFY(f.child<RecordImageView>(u"RecordImageView"_qs)->image().isNull());
        QVERIFY(f.child<QLineEdit>(u"FilenameBox"_qs)->isEnabled());
    }

    void panelResize()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.page->panelWidth(), 400);
        QWidget* handle = f.child<QWidget>(u"PanelHandle"_qs);
        QWidget* top = f.window.get();
        const auto send = [&](QEvent::Type type, int windowX, Qt::MouseButtons buttons) {
            const QPoint global = top->mapToGlobal(QPoint(windowX, 10));
            const QPoint local = handle->mapFromGlobal(global);
            QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &e);
        };
        const int w = top->width();
        send(QEvent::MouseButtonPress, w - 400, Qt::LeftButton);
        send(QEvent::MouseMove, w - 500, Qt::LeftButton);
        QCOMPARE(f.page->panelWidth(), 500);
        send(QEvent::MouseMove, w - 201, Qt::LeftButton);
        QCOMPARE(f.page->panelWidth(), 201);
        send(QEvent::MouseMove, w - 150, Qt::LeftButton); // too narrow: stays
        QCOMPARE(f.page->panelWidth(), 201);
        send(QEvent::MouseMove, w - 200, Qt::LeftButton);
        QCOMPARE(f.page->panelWidth(), 200);
        send(QEvent::MouseButtonRelease, w - 200, Qt::NoButton);
        send(QEvent::MouseMove, w - 600, Qt::NoButton); // the drag has ended
        QCOMPARE(f.page->panelWidth(), 200);
    }

    void enlargedView()
    {
        ImageViewerDialog viewer(QImage(40, 20, QImage::Format_RGB32));
        viewer.zoomBy(1.25);
        viewer.rotateBy(90);
        QCOMPARE(viewer.rotation(), 90);
        viewer.rotateBy(-180);
        QCOMPARE(viewer.rotation(), 270);
        QCOMPARE(viewer.zoom(), 1.25);
        auto* picture = viewer.findChild<QLabel*>();
        QVERIFY(picture);
        viewer.reset();
        QCOMPARE(viewer.rotation(), 0);
        QCOMPARE(viewer.zoom(), 1.0);
    }
};

QTEST_MAIN(TestCategorizerPage)
#include "test_categorizer_page.moc"
