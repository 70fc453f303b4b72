#include "ElectronicRecords/RecordsSearcherPage.h"

#include "shell/Stores.h"
#include "support/FakeHost.h"
#include "widgets/PagedTableView.h"
#include "widgets/QueryBox.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Fixture {
    FakeHost host;
    RecordingFeedback feedback;
    AppStore app{&host};
    std::unique_ptr<RecordsSearcherPage> page;

    explicit Fixture(const QByteArray& config = u"{\"types\":[\"默认\",\"身份证\"]}"_qs.toUtf8())
    {
        QDir().mkpath(host.path(u"electronic-records"_qs));
        put(u"electronic-records/config.json"_qs, config);
    }
    void put(const QString& relative, const QByteArray& bytes = png(4, 3))
    {
        QVERIFY(host.putFile(relative, bytes));
    }
    QByteArray read(const QString& relative) const { return host.fileBytes(relative); }
    void library()
    {
        put(u"electronic-records/张三/默认/2.jpg"_qs, png(5, 4));
        put(u"electronic-records/张三/默认/1.jpg"_qs);
        QDir().mkpath(host.path(u"electronic-records/李四"_qs));
    }
    void open()
    {
        page.reset(new RecordsSearcherPage(PageContext{&host, &feedback, nullptr, &app}));
        page->resize(900, 600);
        page->show();
        QTRY_VERIFY(!page->isBusy());
    }
    QStringList shownOwners() const
    {
        QStringList names;
        for (int i : page->pageRows())
            names.append(page->rows().at(i).entry.name);
        return names;
    }
    // The image names shown in a cell of the table's current page.
    QStringList cell(int row, int column) const
    {
        auto* table = page->findChild<QTableView*>(u"RecordsTable"_qs);
        QWidget* w = table->indexWidget(table->model()->index(row, column));
        QStringList names;
        if (!w)
            return {u"<none>"_qs};
        for (RecordImageLink* link : w->findChildren<RecordImageLink*>())
            names.append(link->image);
        return names;
    }
    int rowOf(const QString& owner) const { return static_cast<int>(shownOwners().indexOf(owner)); }
};

} // namespace

class TestRecordsSearcherPage : public QObject {
    Q_OBJECT

private slots:
    void firstVisitBuildsTheCache()
    {
        Fixture f;
        f.library();
        f.open();
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"更新成功！"_qs});
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Success);
        QCOMPARE(f.page->columns(), QStringList({u"默认"_qs, u"身份证"_qs}));
        QCOMPARE(f.page->rows().size(), 2);
        const int z = f.rowOf(u"张三"_qs);
        const int l = f.rowOf(u"李四"_qs);
        QVERIFY(z >= 0 && l >= 0);
        QCOMPARE(f.cell(z, 1), QStringList({u"1.jpg"_qs, u"2.jpg"_qs}));
        QCOMPARE(f.cell(z, 2), QStringList());
        QCOMPARE(f.cell(l, 1), QStringList());
        QCOMPARE(f.cell(l, 2), QStringList());
        // Header: the owner column, then one per type.
        auto* model = f.page->findChild<QTableView*>(u"RecordsTable"_qs)->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"文件夹"_qs);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), u"身份证"_qs);

        const auto cached = OwnersFromJson(f.read(u"resource.map.json"_qs));
        QVERIFY(cached);
        QCOMPARE(cached->size(), 2);
        QVERIFY(f.read(u"resource.map.json"_qs)
                    .contains(
                        u"{\"name\":\"张三\",\"children\":{\"默认\":[\"1.jpg\",\"2.jpg\"],\"身份证\":[]}}"_qs
                            .toUtf8()));
    }

    void rowsComeFromTheCache()
    {
        Fixture f(u"{\"types\":[\"默认\",\"合同\"]}"_qs.toUtf8());
        f.library();
        // What the last rebuild saw, not what is on disk now; 合同 was added since.
        f.put(
            u"resource.map.json"_qs,
            u"[{\"name\":\"王五\",\"children\":{\"默认\":[\"a.png\"]}},{\"name\":\"赵六\",\"children\":{}}]"_qs
                .toUtf8());
        f.open();
        QVERIFY(f.feedback.toasts.isEmpty());
        QCOMPARE(f.shownOwners(), QStringList({u"王五"_qs, u"赵六"_qs}));
        QCOMPARE(f.cell(0, 1), QStringList{u"a.png"_qs});
        QCOMPARE(f.cell(0, 2), QStringList());
        QCOMPARE(f.page->columns(), QStringList({u"默认"_qs, u"合同"_qs}));
        // "更新数据" reads the library again.
        QTest::mouseClick(f.page->findChild<QPushButton*>(u"UpdateButton"_qs), Qt::LeftButton);
        QTRY_VERIFY(!f.page->isBusy());
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"更新成功！"_qs});
        QCOMPARE(f.page->rows().size(), 2);
        QVERIFY(f.rowOf(u"张三"_qs) >= 0);
    }

    void damagedCacheGivesAnEmptyTable()
    {
        Fixture f;
        f.library();
        f.put(u"resource.map.json"_qs, "[{\"name\":");
        f.open();
        QCOMPARE(f.page->rows().size(), 0);
        QVERIFY(f.feedback.toasts.isEmpty());
        QVERIFY(!f.page->findChild<QLabel*>(u"EmptyText"_qs)->isHidden());
        f.page->rebuild();
        QTRY_VERIFY(!f.page->isBusy());
        QCOMPARE(f.page->rows().size(), 2);
        QVERIFY(f.page->findChild<QLabel*>(u"EmptyText"_qs)->isHidden());
    }

    void failedRebuildKeepsTheRows_data()
    {
        QTest::addColumn<bool>("listingFails");
        QTest::newRow("listing fails") << true;
        QTest::newRow("cache write fails") << false;
    }
    void failedRebuildKeepsTheRows()
    {
        QFETCH(bool, listingFails);
        Fixture f;
        f.library();
        f.open();
        QCOMPARE(f.page->rows().size(), 2);
        f.feedback.toasts.clear();
        const QByteArray before = f.read(u"resource.map.json"_qs);
        if (listingFails) {
            QVERIFY(QDir(f.host.path(u"electronic-records"_qs)).removeRecursively());
        } else {
            // The cache cannot be replaced: a folder stands in its way.
            QVERIFY(QFile::remove(f.host.path(u"resource.map.json"_qs)));
            QVERIFY(QDir().mkpath(f.host.path(u"resource.map.json/x"_qs)));
            f.put(u"electronic-records/王五/默认/1.jpg"_qs);
        }
        f.page->rebuild();
        QTRY_VERIFY(!f.page->isBusy());
        QVERIFY(f.page->findChild<QPushButton*>(u"UpdateButton"_qs)->isEnabled());
        QCOMPARE(f.feedback.toasts.size(), 1);
        QCOMPARE(f.feedback.toasts.first().kind, ToastKind::Error);
        QVERIFY(f.feedback.toasts.first().text.startsWith(u"更新失败"_qs));
        QCOMPARE(f.page->rows().size(), 2);
        if (listingFails)
            QCOMPARE(f.read(u"resource.map.json"_qs), before);
    }

    void filterAndSuggestions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("suggested");
        QTest::newRow("initials") << u"zs"_qs << QStringList{u"张三"_qs} << QStringList{u"张三"_qs};
        QTest::newRow("pinyin") << u"li"_qs << QStringList{u"李四"_qs} << QStringList{u"李四"_qs};
        QTest::newRow("case counts") << u"ZS"_qs << QStringList{} << QStringList{};
        QTest::newRow("empty shows all") << QString() << QStringList{u"张三"_qs, u"李四"_qs} << QStringList{};
    }
    void filterAndSuggestions()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, suggested);
        Fixture f;
        f.put(u"resource.map.json"_qs,
              u"[{\"name\":\"张三\",\"children\":{}},{\"name\":\"李四\",\"children\":{}}]"_qs.toUtf8());
        f.open();
        auto* box = f.page->findChild<QueryBox*>(u"QueryBox"_qs);
        QCOMPARE(box->placeholderText(), u"输入并查找"_qs);
        box->setFocus();
        box->insert(u"x"_qs);
        box->clear();
        box->insert(query); // as if typed
        QCOMPARE(f.shownOwners(), rows);
        QCOMPARE(box->suggestions(), suggested);
    }

    void exportImage()
    {
        Fixture f;
        f.library();
        f.open();
        const QString target = f.host.path(u"out/张三_默认_2.jpg"_qs);
        QDir().mkpath(f.host.path(u"out"_qs));
        f.host.saveAnswers = {target};
        f.page->exportImage(u"张三"_qs, u"默认"_qs, u"2.jpg"_qs);
        QCOMPARE(f.host.saveRequests.size(), 1);
        const SaveDialogOptions& options = f.host.saveRequests.first();
        QCOMPARE(options.defaultPath, u"张三_默认_2.jpg"_qs);
        QCOMPARE(options.title, u"导出文件"_qs);
        QCOMPARE(options.filters.size(), 1);
        QCOMPARE(options.filters.first().name, u"image"_qs);
        QCOMPARE(options.filters.first().extensions, QStringList({u"jpeg"_qs, u"jpg"_qs, u"png"_qs}));
        QCOMPARE(f.read(u"out/张三_默认_2.jpg"_qs), png(5, 4));
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"更新成功！"_qs});

        // Cancelled: nothing written, nothing said.
        f.page->exportImage(u"张三"_qs, u"默认"_qs, u"1.jpg"_qs);
        QCOMPARE(f.host.saveRequests.size(), 2);
        QCOMPARE(f.feedback.toasts.size(), 1);
    }

    void exportOrPreviewOfAMissingImage_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("image");
        QTest::newRow("moved since the last rebuild") << u"张三"_qs << u"9.jpg"_qs;
        QTest::newRow("cache names that climb out") << u".."_qs << u"config.json"_qs;
        QTest::newRow("cache names with separators") << u"张三/../.."_qs << u"1.jpg"_qs;
    }
    void exportOrPreviewOfAMissingImage()
    {
        QFETCH(QString, owner);
        QFETCH(QString, image);
        Fixture f;
        f.library();
        f.open();
        f.feedback.toasts.clear();
        f.page->exportImage(owner, u"默认"_qs, image);
        QCOMPARE(f.feedback.toastTexts(), QStringList{u"下载失败，请点击更新数据后再试"_qs});
        QCOMPARE(f.host.saveRequests.size(), 0);
        f.page->preview(owner, u"默认"_qs, image);
        QTRY_VERIFY(!f.page->isPreviewLoading());
        QCOMPARE(f.feedback.toastTexts(),
                 QStringList({u"下载失败，请点击更新数据后再试"_qs, u"预览失败，请点击更新数据后再试"_qs}));
        QVERIFY(f.page->previewImage().isNull());
    }

    void previewOfAPictureThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a picture") << u"3.jpg"_qs << u"此图片无法预览（不是可识别的图片）"_qs;
        QTest::newRow("gone") << u"9.jpg"_qs << u"图片读取失败，请点击更新数据后再试"_qs;
    }
    void previewOfAPictureThatCannotBeShown()
    {
        QFETCH(QString, image);
        QFETCH(QString, message);
        Fixture f;
        f.library();
        f.put(u"electronic-records/张三/默认/3.jpg"_qs, "text, not a picture");
        f.open();
        f.page->preview(u"张三"_qs, u"默认"_qs, image);
        QTRY_VERIFY(!f.page->isPreviewLoading());
        QCOMPARE(f.page->previewMessage(), message);
        // A small pop-up, not one the height of a picture.
        QVERIFY2(f.page->previewSize().height() < 150,
                 qPrintable(QString::number(f.page->previewSize().height())));
        // The next picture shows again.
        f.page->preview(u"张三"_qs, u"默认"_qs, u"2.jpg"_qs);
        QTRY_VERIFY(!f.page->isPreviewLoading());
        QCOMPARE(f.page->previewMessage(), QString());
        QCOMPARE(f.page->previewImage().size(), QSize(5, 4));
    }

    void previewShowsTheImage()
    {
        Fixture f;
        f.library();
        f.open();
        f.page->preview(u"张三"_qs, u"默认"_qs, u"2.jpg"_qs);
        QTRY_VERIFY(!f.page->isPreviewLoading());
        QCOMPARE(f.page->previewImage().size(), QSize(5, 4));
    }

    void pager()
    {
        Fixture f;
        QString json = u"["_qs;
        for (int i = 1; i <= 12; ++i)
            json += u"%1{\"name\":\"owner%2\",\"children\":{}}"_qs.arg(i > 1 ? u","_qs : QString()).arg(i);
        json += u"]"_qs;
        f.put(u"resource.map.json"_qs, json.toUtf8());
        f.open();
        QCOMPARE(f.page->pagedView()->pageSize(), 5);
        QCOMPARE(f.page->pagedView()->pageCount(), 3);
        QList<int> sizes;
        for (int p = 0; p < 3; ++p) {
            f.page->pagedView()->setPage(p);
            sizes.append(static_cast<int>(f.page->pageRows().size()));
        }
        QCOMPARE(sizes, QList<int>({5, 5, 2}));
        QCOMPARE(f.shownOwners(), QStringList({u"owner11"_qs, u"owner12"_qs}));

        auto* chooser = f.page->findChild<QWidget*>(u"RecordsPager"_qs)->findChild<QComboBox*>();
        QVERIFY(chooser->isVisibleTo(f.page.get()));
        QStringList choices;
        for (int i = 0; i < chooser->count(); ++i)
            choices.append(chooser->itemText(i));
        QCOMPARE(
            choices,
            QStringList({u"5 条/页"_qs, u"10 条/页"_qs, u"20 条/页"_qs, u"50 条/页"_qs, u"100 条/页"_qs}));
        f.page->pagedView()->setPageSize(10);
        QCOMPARE(f.page->pagedView()->pageCount(), 2);
        QCOMPARE(f.page->pagedView()->page(), 1);
        QCOMPARE(f.page->pageRows().size(), 2);
        f.page->pagedView()->setPageSize(100);
        QCOMPARE(f.page->pagedView()->pageCount(), 1);
        QCOMPARE(f.page->pageRows().size(), 12);
        // A size the chooser does not offer is refused.
        f.page->pagedView()->setPageSize(7);
        QCOMPARE(f.page->pagedView()->pageSize(), 100);
        QCOMPARE(f.page->pageRows().size(), 12);
    }
};

QTEST_MAIN(TestRecordsSearcherPage)
#include "test_records_searcher_page.moc"
