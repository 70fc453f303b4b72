// The sheet tabs under the workbook preview grid, driven with the mouse: a
// click on a tab shows that sheet (once the pool has converted it), the arrow
// buttons and the wheel bring far tabs into view, and hidden sheets are tabs
// like the others.

#include "TemplateGenerators/GridView.h"
#include "TemplateGenerators/SheetTabStrip.h"
#include "XlsxBuilder.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Sheet i is named "第i表" (hidden when i is a multiple of 7) and holds 1000 + i in A1.
QByteArray workbook(int sheets)
{
    XlsxBuilder b;
    for (int i = 0; i < sheets; ++i)
        b.sheet(u"第%1表"_qs.arg(i),
                XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray::number(1000 + i)
                                   + "</v></c></row>"),
                i > 0 && i % 7 == 0 ? QByteArray("hidden") : QByteArray());
    return b.build();
}

QString a1(GridView& grid)
{
    return grid.model()->index(0, 0).data().toString();
}

void wheel(QWidget* w, int delta)
{
    const QPointF pos(w->width() / 4.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestSheetTabStrip : public QObject {
    Q_OBJECT

    std::unique_ptr<GridView> m_grid;

    GridView& load(int sheets, int width = 600)
    {
        m_grid = std::make_unique<GridView>();
        m_grid->resize(width, 400);
        m_grid->show();
        m_grid->setBytes(workbook(sheets));
        if (!QTest::qWaitFor([&] { return !m_grid->loading() && m_grid->sheetCount() == sheets; }, 20000))
            qFatal("workbook did not load");
        return *m_grid;
    }

private slots:
    void cleanup() { m_grid.reset(); }

    void clickShowsSheet_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("second") << 1;
        QTest::newRow("third") << 2;
        QTest::newRow("hidden sheet") << 7;
    }

    void clickShowsSheet()
    {
        QFETCH(int, index);
        GridView& grid = load(40, 1200);
        SheetTabStrip* tabs = grid.tabs();
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->count(), 40);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(a1(grid), u"1000"_qs);
        QCOMPARE(tabs->tabText(index), u"第%1表"_qs.arg(index));

        const QRect r = tabs->tabRect(index);
        QVERIFY(!r.isEmpty());
        QCOMPARE(tabs->tabAt(r.center()), index);
        QSignalSpy changed(tabs, &SheetTabStrip::currentChanged);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, r.center());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toInt(), index);
        QCOMPARE(tabs->currentIndex(), index);
        QCOMPARE(grid.currentSheet(), index);
        QTRY_COMPARE(a1(grid), QString::number(1000 + index));

        // A second click on the current tab changes nothing; a right click
        // picks no sheet.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, r.center());
        QTest::mouseClick(tabs, Qt::RightButton, {}, tabs->tabRect(0).center());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(grid.currentSheet(), index);
    }

    void arrowsReachTheLastTab()
    {
        GridView& grid = load(40);
        SheetTabStrip* tabs = grid.tabs();
        QVERIFY(tabs->tabRect(39).isEmpty()); // far out of view at first
        QVERIFY(!tabs->leftButton()->isEnabled());
        QVERIFY(tabs->rightButton()->isEnabled());

        int clicks = 0;
        while (tabs->rightButton()->isEnabled()) {
            QVERIFY(clicks++ < 40);
            QTest::mouseClick(tabs->rightButton(), Qt::LeftButton);
        }
        QVERIFY(tabs->firstVisible() > 0);
        QVERIFY(tabs->leftButton()->isEnabled());
        QVERIFY(!tabs->tabRect(39).isEmpty()); // the end is in view, whole
        QVERIFY(tabs->tabRect(39).right() < tabs->leftButton()->x());
        QVERIFY(tabs->tabRect(0).isEmpty());
        QCOMPARE(grid.currentSheet(), 0); // scrolling alone picks nothing

        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(39).center());
        QCOMPARE(grid.currentSheet(), 39);
        QTRY_COMPARE(a1(grid), u"1039"_qs);

        // Back to the start with the left arrow, then the first tab.
        while (tabs->leftButton()->isEnabled())
            QTest::mouseClick(tabs->leftButton(), Qt::LeftButton);
        QCOMPARE(tabs->firstVisible(), 0);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(grid.currentSheet(), 0);
        QCOMPARE(a1(grid), u"1000"_qs);
    }

    void wheelScrollsTabs()
    {
        GridView& grid = load(40);
        SheetTabStrip* tabs = grid.tabs();
        wheel(tabs, -120 * 25); // towards the user: later tabs
        QCOMPARE(tabs->firstVisible(), 25);
        wheel(tabs, -60); // half a notch waits for the other half
        QCOMPARE(tabs->firstVisible(), 25);
        wheel(tabs, -60);
        QCOMPARE(tabs->firstVisible(), 26);
        wheel(tabs, -120 * 100); // stops where the last tab is in view
        QVERIFY(tabs->firstVisible() < 39);
        QVERIFY(!tabs->tabRect(39).isEmpty());
        QVERIFY(tabs->tabRect(39).right() < tabs->leftButton()->x());

        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(38).center());
        QCOMPARE(grid.currentSheet(), 38);
        QTRY_COMPARE(a1(grid), u"1038"_qs);
        wheel(tabs, 120 * 3);
        QCOMPARE(grid.currentSheet(), 38); // the wheel never changes the sheet
    }

    void showSheetScrollsItsTabIntoView()
    {
        GridView& grid = load(40);
        SheetTabStrip* tabs = grid.tabs();
        grid.showSheet(30);
        QCOMPARE(tabs->currentIndex(), 30);
        QVERIFY(!tabs->tabRect(30).isEmpty());
        QVERIFY(tabs->tabRect(30).right() < tabs->leftButton()->x());
        grid.showSheet(2);
        QCOMPARE(tabs->firstVisible(), 2);
        QTRY_COMPARE(a1(grid), u"1002"_qs);
    }

    void clickOnACutTabBringsItIntoView()
    {
        GridView& grid = load(40);
        SheetTabStrip* tabs = grid.tabs();
        const int edge = tabs->leftButton()->x();
        int cut = 0;
        while (!tabs->tabRect(cut).isEmpty() && tabs->tabRect(cut).right() < edge)
            ++cut;
        QVERIFY(cut > 0 && cut < 40);
        QVERIFY(!tabs->tabRect(cut).isEmpty()); // partly in view
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          QPoint(tabs->tabRect(cut).left() + 2, tabs->height() / 2));
        QCOMPARE(grid.currentSheet(), cut);
        QTRY_COMPARE(a1(grid), QString::number(1000 + cut));
        QVERIFY(tabs->firstVisible() > 0);
        QVERIFY(tabs->tabRect(cut).right() < edge);
        // Under the arrow buttons is no tab.
        QCOMPARE(tabs->tabAt(QPoint(edge + 2, tabs->height() / 2)), -1);
    }

    void newWorkbookResetsTabs()
    {
        GridView& grid = load(40);
        grid.showSheet(35);
        grid.setBytes(workbook(3));
        QVERIFY(QTest::qWaitFor([&] { return !grid.loading() && grid.sheetCount() == 3; }, 20000));
        QCOMPARE(grid.tabs()->count(), 3);
        QCOMPARE(grid.tabs()->currentIndex(), 0);
        QCOMPARE(grid.tabs()->firstVisible(), 0);
        QCOMPARE(grid.tabs()->tabText(2), u"第2表"_qs);
        grid.setBytes(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !grid.loading(); }, 20000));
        QCOMPARE(grid.tabs()->count(), 0);
        QVERIFY(!grid.tabs()->isVisible());
    }
};

QTEST_MAIN(TestSheetTabStrip)
#include "test_sheet_tab_strip.moc"
