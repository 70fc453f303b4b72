#include "ElectronicRecords/RecordsSettingPage.h"

#include "shell/Stores.h"
#include "support/FakeHost.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace {

struct Fixture {
    FakeHost host;
    RecordingFeedback feedback;
    AppStore app{&host};
    std::unique_ptr<RecordsSettingPage> page;

    explicit Fixture(const std::optional<QByteArray>& config)
    {
        QDir().mkpath(host.path(u"electronic-records"_qs));
        if (config)
            write(*config);
    }
    void write(const QByteArray& bytes) { QVERIFY(host.putFile(AppStore::configPath(), bytes)); }
    QByteArray config() const { return host.fileBytes(AppStore::configPath()); }
    RecordsSettingPage* open()
    {
        page.reset(new RecordsSettingPage(PageContext{&host, &feedback, nullptr, &app}));
        page->resize(600, 400);
        page->show();
        QApplication::setActiveWindow(page.get());
        if (!QTest::qWaitForWindowActive(page.get()))
            qWarning("the page did not become the active window");
        return page.get();
    }
    QList<QWidget*> tagWidgets() const
    {
        QList<QWidget*> tags;
        for (QWidget* w : page->findChildren<QWidget*>(u"RecordTag"_qs))
            tags.append(w);
        return tags;
    }
    QStringList shownTags() const
    {
        QStringList texts;
        for (QWidget* w : tagWidgets())
            texts.append(w->findChild<QLabel*>(u"RecordTagText"_qs)->text());
        return texts;
    }
    void typeIntoAddBox(const QString& text, bool enter)
    {
        QTest::mouseClick(page->findChild<QPushButton*>(u"AddTag"_qs), Qt::LeftButton);
        auto* box = page->findChild<QLineEdit*>(u"AddTagBox"_qs);
        QVERIFY(box->isVisible());
        QVERIFY(box->hasFocus());
        // Typed key by key; characters without a key arrive as an input method
        // delivers them.
        for (QChar c : text) {
            if (c.unicode() < 0x80 && c.unicode() >= 0x20)
                QTest::keyClick(box, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(box->text(), text);
        if (enter) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            // The focus moves on to the next control.
            QTest::keyClick(box, Qt::Key_Tab);
            QVERIFY(!box->hasFocus());
        }
        QVERIFY(!box->isVisible());
        QVERIFY(page->findChild<QPushButton*>(u"AddTag"_qs)->isVisible());
        QCOMPARE(box->text(), QString());
    }
    void clickSave() { QTest::mouseClick(page->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton); }
};

} // namespace

class TestRecordsSettingPage : public QObject {
    Q_OBJECT

private slots:
    void showsTypesInOrder()
    {
        Fixture f(u"{\"types\":[\"默认\",\"身份证\"],\"other\":1}"_qs.toUtf8());
        f.open();
        QCOMPARE(f.page->tags(), QStringList({u"默认"_qs, u"身份证"_qs}));
        QCOMPARE(f.shownTags(), QStringList({u"默认"_qs, u"身份证"_qs}));
    }

    void addAndSave()
    {
        Fixture f(u"{\"types\":[\"默认\",\"身份证\"]}"_qs.toUtf8());
        f.open();
        f.typeIntoAddBox(u"合同"_qs, true);
        QCOMPARE(f.shownTags(), QStringList({u"默认"_qs, u"身份证"_qs, u"合同"_qs}));
        f.clickSave();
        QCOMPARE(f.config(), u"{\"types\":[\"默认\",\"身份证\",\"合同\"]}"_qs.toUtf8());
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"保存成功"_qs});
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Success);
        QCOMPARE(f.app.scanImageTypies(), QStringList({u"默认"_qs, u"身份证"_qs, u"合同"_qs}));
    }

    void adding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QStringList>("expected");
        const QStringList start{u"默认"_qs, u"身份证"_qs};
        QTest::newRow("duplicate") << u"默认"_qs << true << start;
        QTest::newRow("empty") << QString() << true << start;
        QTest::newRow("spaces only are a type") << u"  "_qs << true << (start + QStringList{u"  "_qs});
        QTest::newRow("not trimmed") << u"默认 "_qs << true << (start + QStringList{u"默认 "_qs});
        QTest::newRow("case counts") << u"Abc"_qs << false << (start + QStringList{u"Abc"_qs});
        QTest::newRow("on focus loss") << u"合同"_qs << false << (start + QStringList{u"合同"_qs});
        QTest::newRow("nothing typed, focus loss") << QString() << false << start;
    }
    void adding()
    {
        QFETCH(QString, text);
        QFETCH(bool, enter);
        QFETCH(QStringList, expected);
        Fixture f(u"{\"types\":[\"默认\",\"身份证\",\"abc\"]}"_qs.toUtf8());
        f.open();
        f.page->removeTag(u"abc"_qs);
        f.typeIntoAddBox(text, enter);
        QCOMPARE(f.page->tags(), expected);
        // Nothing is written before "保存".
        QCOMPARE(f.config(), u"{\"types\":[\"默认\",\"身份证\",\"abc\"]}"_qs.toUtf8());
        QVERIFY(f.feedback.toasts.isEmpty());
    }

    void longNamesAreCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tooltip");
        const QString twenty = u"一二三四五六七八九十一二三四五六七八九十"_qs;
        QTest::newRow("20 characters") << twenty << twenty << QString();
        QTest::newRow("21 characters") << twenty + u"甲"_qs << twenty + u"..."_qs << twenty + u"甲"_qs;
        QTest::newRow("25 characters")
            << twenty + u"甲乙丙丁戊"_qs << twenty + u"..."_qs << twenty + u"甲乙丙丁戊"_qs;
    }
    void longNamesAreCut()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, tooltip);
        Fixture f(ConfigFromTypesForTest({name}));
        f.open();
        QCOMPARE(f.shownTags(), QStringList{shown});
        QCOMPARE(f.tagWidgets().first()->toolTip(), tooltip);
    }

    void removeEveryTagAndSave()
    {
        Fixture f(u"{\"types\":[\"默认\",\"身份证\",\"默认\"]}"_qs.toUtf8());
        f.open();
        f.app.reloadScanImageTypies();
        const QStringList before = f.app.scanImageTypies();
        // The close mark removes every tag of that name.
        QTest::mouseClick(f.tagWidgets().first()->findChild<QToolButton*>(u"RecordTagClose"_qs),
                          Qt::LeftButton);
        QCOMPARE(f.page->tags(), QStringList{u"身份证"_qs});
        QTRY_COMPARE(f.tagWidgets().size(), 1);
        f.page->removeTag(u"身份证"_qs);
        f.clickSave();
        QCOMPARE(f.config(), QByteArray("{\"types\":[]}"));
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"保存成功"_qs});
        QCOMPARE(f.app.scanImageTypies(), before);
    }

    void leavingWithoutSavingKeepsTheFile()
    {
        const QByteArray original = u"{ \"types\" : [\"默认\", \"身份证\"] }"_qs.toUtf8();
        Fixture f(original);
        f.open();
        f.page->removeTag(u"身份证"_qs);
        f.page.reset();
        QCOMPARE(f.config(), original);
    }

    void badFileAtOpening_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("config");
        QTest::addColumn<QByteArray>("backup");
        QTest::newRow("missing") << std::optional<QByteArray>() << QByteArray("<missing>");
        QTest::newRow("not json") << std::optional<QByteArray>(QByteArray("{types")) << QByteArray("{types");
        QTest::newRow("no types list") << std::optional<QByteArray>(QByteArray("{\"kinds\":[\"a\"]}"))
                                       << QByteArray("{\"kinds\":[\"a\"]}");
    }
    void badFileAtOpening()
    {
        QFETCH(std::optional<QByteArray>, config);
        QFETCH(QByteArray, backup);
        Fixture f(config);
        f.open();
        QCOMPARE(f.page->tags(), QStringList{u"默认"_qs});
        QCOMPARE(f.config(), u"{\"types\":[\"默认\"]}"_qs.toUtf8());
        QFile bak(f.host.path(AppStore::configPath() + u".bak"_qs));
        QCOMPARE(bak.open(QIODevice::ReadOnly) ? bak.readAll() : QByteArray("<missing>"), backup);
        QVERIFY(f.feedback.toasts.isEmpty());
    }

    void oneReadingOfTheTypes_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("null among the types") << QByteArray("{\"types\":[\"默认\",null]}");
        QTest::newRow("a number and a flag") << QByteArray("{\"types\":[5,\"合同\",false]}");
        QTest::newRow("a list in the list") << QByteArray("{\"types\":[\"默认\",[\"a\"]]}");
    }
    void oneReadingOfTheTypes()
    {
        // The settings page and the store the other pages read agree on a
        // hand-edited list.
        QFETCH(QByteArray, config);
        Fixture f(config);
        f.open();
        f.app.reloadScanImageTypies();
        QCOMPARE(f.page->tags(), f.app.scanImageTypies());
        QCOMPARE(f.config(), config); // nothing rewritten
    }

    void failedSaveIsNoSuccess()
    {
        Fixture f(u"{\"types\":[\"默认\"]}"_qs.toUtf8());
        f.open();
        // The library folder turns into a file: the write cannot succeed.
        QVERIFY(QDir(f.host.path(u"electronic-records"_qs)).removeRecursively());
        QFile blocker(f.host.path(u"electronic-records"_qs));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.page->addTag(u"合同"_qs);
        f.clickSave();
        QCOMPARE(f.feedback.toasts.size(), 1);
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Error);
        QVERIFY(f.feedback.toasts.first().text.startsWith(u"保存失败"_qs));
        QCOMPARE(f.app.scanImageTypies(), QStringList{u"默认"_qs});
    }

private:
    static QByteArray ConfigFromTypesForTest(const QStringList& types)
    {
        return u"{\"types\":[\"%1\"]}"_qs.arg(types.join(u"\",\""_qs)).toUtf8();
    }
};

QTEST_MAIN(TestRecordsSettingPage)
#include "test_records_setting_page.moc"
