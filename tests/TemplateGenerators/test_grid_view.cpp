// The workbook preview grid: every sheet after the first is converted on the pool
// (the grid in view stays until it is ready, a sheet picked meanwhile wins), a
// sheet too large to show or unreadable shows a notice in place of the grid, and
// a cell lays out only as much of its text as fits in it.

#include "TemplateGenerators/GridView.h"
#include "TemplateGenerators/SheetTabStrip.h"
#include "TestData.h"
#include "XlsxBuilder.h"
#include "shell/ShellResources.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

QByteArray a1Sheet(const QByteArray& value)
{
    return XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>" + value + "</v></c></row>");
}

// Five ranges from rows 1 to 5 down to the last row, each with its first cell,
// and a cell in the last row: a few hundred bytes whose spans would reach over
// a million rows each.
QByteArray tallSpansSheet()
{
    QByteArray rows, merges;
    for (int r = 1; r <= 5; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
        merges += "<mergeCell ref=\"A" + n + ":B1048576\"/>";
    }
    rows += "<row r=\"1048576\"><c r=\"C1048576\"><v>9</v></c></row>";
    return XlsxBuilder::cells(rows) + "<mergeCells count=\"5\">" + merges + "</mergeCells>";
}

// Sheets named 表0, 表1, ...: A1 holds 1000 + the sheet's position, except the
// sheet given as too large.
QByteArray workbook(int sheets, int tooLarge = -1)
{
    XlsxBuilder b;
    for (int i = 0; i < sheets; ++i)
        b.sheet(u"表%1"_qs.arg(i), i == tooLarge ? tallSpansSheet() : a1Sheet(QByteArray::number(1000 + i)));
    return b.build();
}

// A sheet of 20,000 rows, so that converting it takes a while.
QByteArray slowSheet()
{
    QByteArray rows;
    for (int r = 1; r <= 20000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n
            + "\" t=\"inlineStr\"><is><t>第" + n + "行</t></is></c></row>";
    }
    return XlsxBuilder::cells(rows);
}

QByteArray textCell(const QByteArray& ref, const QByteArray& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Dark pixels (text) inside a cell of the grid as painted, gridlines aside.
int inkIn(const QImage& shot, const QRect& cell)
{
    int dark = 0;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
            dark += qGray(shot.pixel(x, y)) < 128;
    return dark;
}

QString a1(GridView& grid)
{
    return grid.model()->index(0, 0).data().toString();
}

} // namespace

class TestGridView : public QObject {
    Q_OBJECT

    std::unique_ptr<GridView> m_grid;

    GridView& load(const QByteArray& bytes, int sheets)
    {
        m_grid = std::make_unique<GridView>();
        m_grid->resize(600, 400);
        m_grid->show();
        m_grid->setBytes(bytes);
        if (!QTest::qWaitFor([&] { return !m_grid->loading() && m_grid->sheetCount() == sheets; }, 20000))
            qFatal("workbook did not load");
        return *m_grid;
    }

private slots:
    void cleanup()
    {
        m_grid.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Picking another sheet returns before it is converted: the grid in view
    // stays and the view reports the conversion; the sheet shows once the
    // event loop brings the pool's result. Shown once, it comes back at once.
    void otherSheetConvertsOnThePool()
    {
        GridView& grid = load(workbook(3), 3);
        QCOMPARE(a1(grid), u"1000"_qs);
        QVERIFY(!grid.converting());
        QSignalSpy shown(&grid, &GridView::sheetShown);

        grid.showSheet(1);
        QCOMPARE(grid.currentSheet(), 1);
        QCOMPARE(grid.tabs()->currentIndex(), 1);
        QVERIFY(grid.converting());
        QCOMPARE(a1(grid), u"1000"_qs); // not converted on this thread
        QCOMPARE(shown.size(), 0);

        QVERIFY(shown.wait(20000));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].toInt(), 1);
        QVERIFY(!grid.converting());
        QCOMPARE(a1(grid), u"1001"_qs);

        grid.showSheet(0);
        QVERIFY(!grid.converting());
        QCOMPARE(a1(grid), u"1000"_qs);
        grid.showSheet(1);
        QVERIFY(!grid.converting());
        QCOMPARE(a1(grid), u"1001"_qs);
        QCOMPARE(shown.size(), 3);
    }

    // A sheet picked while another converts wins; the other is never shown.
    void laterPickWins()
    {
        XlsxBuilder b;
        b.sheet(u"表0"_qs, a1Sheet("1000"));
        b.sheet(u"慢"_qs, slowSheet());
        b.sheet(u"表2"_qs, a1Sheet("1002"));
        GridView& grid = load(b.build(), 3);
        QSignalSpy shown(&grid, &GridView::sheetShown);
        grid.showSheet(1);
        grid.showSheet(2);
        QCOMPARE(grid.currentSheet(), 2);
        QVERIFY(grid.converting());
        QTRY_COMPARE_WITH_TIMEOUT(a1(grid), u"1002"_qs, 20000);
        QVERIFY(!grid.converting());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].toInt(), 2);
        // The slow sheet was converted meanwhile, or is converted now.
        grid.showSheet(1);
        QTRY_COMPARE_WITH_TIMEOUT(a1(grid), u"1"_qs, 20000);
        QCOMPARE(grid.model()->index(19999, 1).data().toString(), u"第20000行"_qs);
    }

    // New bytes while a sheet converts: the new workbook shows, whatever the old
    // job brings back and whenever.
    void newBytesDropTheConversion()
    {
        XlsxBuilder b;
        b.sheet(u"表0"_qs, a1Sheet("1000"));
        b.sheet(u"慢"_qs, slowSheet());
        GridView& grid = load(b.build(), 2);
        grid.showSheet(1);
        QVERIFY(grid.converting());
        grid.setBytes(workbook(4));
        QTRY_VERIFY_WITH_TIMEOUT(!grid.loading() && grid.sheetCount() == 4, 20000);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(grid.currentSheet(), 0);
        QVERIFY(!grid.converting());
        QCOMPARE(a1(grid), u"1000"_qs);
        QCOMPARE(grid.tabs()->tabText(3), u"表3"_qs);
    }

    // The view may go while a sheet converts: the job holds what it reads.
    void viewGoesWhileConverting()
    {
        XlsxBuilder b;
        b.sheet(u"表0"_qs, a1Sheet("1000"));
        b.sheet(u"慢"_qs, slowSheet());
        GridView& grid = load(b.build(), 2);
        grid.showSheet(1);
        QVERIFY(grid.converting());
        m_grid.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // A sheet too large to show, or one that cannot be read, says so in place of
    // the grid; the tabs stay, and another sheet brings the grid back.
    void notices_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("other"); // a sheet that shows a grid
        QTest::addColumn<QString>("text");
        QTest::newRow("second too large") << workbook(3, 1) << 3 << 1 << 2 << u"该工作表过大，无法预览"_qs;
        QTest::newRow("first too large") << workbook(2, 0) << 2 << 0 << 1 << u"该工作表过大，无法预览"_qs;
        QTest::newRow("unreadable") << readFixture(u"damaged/damaged_sheet.xlsx"_qs) << 2 << 1 << 0
                                    << u"该工作表无法读取"_qs;
    }
    void notices()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sheets);
        QFETCH(int, sheet);
        QFETCH(int, other);
        QFETCH(QString, text);
        QVERIFY(!bytes.isEmpty());
        GridView& grid = load(bytes, sheets);
        grid.showSheet(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!grid.converting(), 20000);
        QCOMPARE(grid.currentSheet(), sheet);
        QVERIFY(grid.showsNotice());
        QVERIFY(grid.notice()->isVisible());
        QCOMPARE(grid.notice()->text(), text);
        QVERIFY(!grid.view()->isVisible());
        QVERIFY(grid.tabs()->isVisible());

        grid.showSheet(other);
        QTRY_VERIFY_WITH_TIMEOUT(!grid.converting(), 20000);
        QVERIFY(!grid.showsNotice());
        QVERIFY(grid.view()->isVisible());
        QVERIFY(!grid.notice()->isVisible());
        QVERIFY(!a1(grid).isEmpty());
        // Back again: the notice comes from what was found before.
        grid.showSheet(sheet);
        QVERIFY(!grid.converting());
        QVERIFY(grid.showsNotice());
        QCOMPARE(grid.notice()->text(), text);
    }

    // The 640 ranges of 100 × 999 cells show as spans cut to the grid.
    void manyMergesShow()
    {
        const QByteArray fixture = readFixture(u"many_merges.xlsx"_qs);
        QVERIFY(!fixture.isEmpty());
        GridView& grid = load(fixture, 1);
        QCOMPARE(grid.tabs()->tabText(0), u"合并块"_qs);
        QVERIFY(!grid.showsNotice());
        QCOMPARE(a1(grid), u"块1"_qs);
        QCOMPARE(grid.view()->rowSpan(0, 0), 100);
        QCOMPARE(grid.view()->columnSpan(0, 0), 20);
        QCOMPARE(grid.view()->rowSpan(63900, 0), 2); // the grid ends at row 63,902
        QCOMPARE(grid.model()->index(63900, 0).data().toString(), u"块640"_qs);
        QVERIFY(grid.model()->index(63901, 1).data().toString().isEmpty());
    }

    // A cell lays out no more of its text than fits in it, so that a long text
    // does not hold up each paint.
    void paintedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("painted");
        // 80 × 24 pixels hold 81 × 5 characters at one pixel by six.
        const QString fits(405, u'x');
        QTest::newRow("short") << u"张三"_qs << QSize(80, 24) << u"张三"_qs;
        QTest::newRow("exactly what fits") << fits << QSize(80, 24) << fits;
        QTest::newRow("one more") << fits + u"y"_qs << QSize(80, 24) << fits;
        QTest::newRow("a million") << QString(1000000, u'x') << QSize(80, 24) << fits;
        QTest::newRow("a larger cell")
            << QString(1000000, u'x') << QSize(800, 240) << QString(801 * 41, u'x');
        // A character outside the basic plane is never cut in half.
        QTest::newRow("surrogate pair at the cut")
            << QString(404, u'x') + u"😀后"_qs << QSize(80, 24) << QString(404, u'x');
        QTest::newRow("empty cell") << u"张三"_qs << QSize(0, 0) << u"张"_qs;
    }
    void paintedText()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QFETCH(QString, painted);
        QCOMPARE(gridPaintedText(text, size), painted);
    }

    // The row numbers are whole: the header is as wide as the last row's number
    // needs and a row of the default height is as tall as a number needs, in
    // the program's own look.
    void rowNumbersAreWhole()
    {
        initShellResources();
        applyShellLook();
        const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        const QByteArray rows = "<row r=\"1\">" + textCell("A1", "1") + "</row><row r=\"123456\">"
            + textCell("A123456", "end") + "</row>";
        GridView& grid = load(XlsxBuilder().sheet(u"表"_qs, XlsxBuilder::cells(rows)).build(), 1);
        QHeaderView* numbers = grid.view()->verticalHeader();
        QCOMPARE(grid.model()->rowCount(), 123456);
        numbers->ensurePolished();
        QVERIFY2(numbers->width() >= numbers->sizeHint().width(),
                 qPrintable(u"%1 < %2"_qs.arg(numbers->width()).arg(numbers->sizeHint().width())));
        for (int row : {0, 1, 123455})
            QVERIFY2(numbers->sectionSizeHint(row) <= numbers->sectionSize(row),
                     qPrintable(u"row %1: %2 > %3"_qs.arg(row + 1)
                                    .arg(numbers->sectionSizeHint(row))
                                    .arg(numbers->sectionSize(row))));
    }

    // A long text runs on into the empty cells to its right, as spreadsheet
    // programs show it, and stops at the first cell with a value.
    void textRunsIntoEmptyNeighbours()
    {
        const QByteArray longText = "这是一段很长的说明文字会越过右边的空单元格一直写下去";
        const QByteArray rows = "<row r=\"1\">" + textCell("A1", longText) + "</row><row r=\"2\">"
            + textCell("A2", longText) + textCell("B2", "x") + "</row><row r=\"3\">" + textCell("A3", "短")
            + "</row>";
        GridView& grid = load(XlsxBuilder().sheet(u"表"_qs, XlsxBuilder::cells(rows)).build(), 1);
        QTableView* view = grid.view();
        const QImage shot = view->viewport()->grab().toImage();
        auto cell = [&](int row, int column) { return view->visualRect(grid.model()->index(row, column)); };
        QVERIFY(inkIn(shot, cell(0, 0)) > 0);
        QVERIFY(inkIn(shot, cell(0, 1)) > 0); // B1, empty: the text goes on
        QVERIFY(inkIn(shot, cell(0, 2)) > 0); // C1 too
        QVERIFY(inkIn(shot, cell(1, 1)) > 0); // B2's own x
        QCOMPARE(inkIn(shot, cell(1, 2)), 0); // stopped at B2
        QCOMPARE(inkIn(shot, cell(2, 1)), 0); // a short text stays in its cell
        // A repaint of one empty cell alone paints the same.
        view->viewport()->repaint(cell(0, 2));
        QCOMPARE(inkIn(view->viewport()->grab().toImage(), cell(0, 2)), inkIn(shot, cell(0, 2)));
    }

    // No gridline shows through a text where it runs on into empty cells;
    // beside a cell with a value, after the text's end and in other rows the
    // grid is there. Read from the painted pixels, in the program's look
    // (whose gridlines are faint).
    void noGridlineUnderARunningText()
    {
        initShellResources();
        applyShellLook();
        const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        const QByteArray longText = "这是一段很长的说明文字会越过右边的空单元格一直写下去";
        const QByteArray rows = "<row r=\"1\">" + textCell("A1", longText) + "</row><row r=\"2\">"
            + textCell("A2", longText) + textCell("B2", "x") + "</row><row r=\"3\">" + textCell("A3", "短")
            + "</row><row r=\"5\">" + textCell("A5", "") + "</row>";
        GridView& grid = load(XlsxBuilder().sheet(u"表"_qs, XlsxBuilder::cells(rows)).build(), 1);
        QTableView* view = grid.view();
        const QImage shot = view->viewport()->grab().toImage();
        // The grid's colour, where no text is near: the line right of A4.
        const int rowOf4 = view->rowViewportPosition(3);
        const int lineOfA = view->columnViewportPosition(0) + view->columnWidth(0) - 1;
        const QRgb line = shot.pixel(lineOfA, rowOf4 + view->rowHeight(3) / 2);
        QVERIFY2(line != qRgb(255, 255, 255) && qGray(line) > 128,
                 qPrintable(u"grid colour %1"_qs.arg(line, 8, 16)));
        // The longest run of grid-coloured pixels on the line right of a
        // column, inside a row (its bottom line aside).
        auto gridRun = [&](int row, int column) {
            const int x = view->columnViewportPosition(column) + view->columnWidth(column) - 1;
            const int top = view->rowViewportPosition(row);
            int longest = 0;
            int run = 0;
            for (int y = top; y < top + view->rowHeight(row) - 1; ++y) {
                run = shot.pixel(x, y) == line ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            return longest;
        };
        const int whole = view->rowHeight(0) - 1;
        // The text of A1 reaches D1.
        QVERIFY(inkIn(shot, view->visualRect(grid.model()->index(0, 3))) > 0);
        for (int column : {0, 1, 2})
            QVERIFY2(gridRun(0, column) < 3,
                     qPrintable(u"line right of column %1 in row 1: %2 pixels"_qs.arg(column).arg(
                         gridRun(0, column))));
        QCOMPARE(gridRun(0, 5), whole); // after the text ends
        QCOMPARE(gridRun(1, 0), whole); // B2 has a value
        QCOMPARE(gridRun(2, 0), whole); // a short text
        QCOMPARE(gridRun(3, 1), whole);
    }

    // A text that runs on into empty cells shows whole: no slice of it is
    // lost where one cell's drawing ends and the next one's begins. The
    // columns that hold ink across A1 to D1 are those of the same line drawn
    // in one go from the same start.
    void runningTextIsWholeAcrossCells()
    {
        const QByteArray digits = "110101199001000004110101199001000004110101199001000004";
        GridView& grid = load(
            XlsxBuilder()
                .sheet(u"表"_qs, XlsxBuilder::cells("<row r=\"1\">" + textCell("A1", digits) + "</row>"))
                .build(),
            1);
        QTableView* view = grid.view();
        const QImage shot = view->viewport()->grab().toImage();
        const QModelIndex a1 = grid.model()->index(0, 0);
        const QRect cell = view->visualRect(a1);
        const GridSheetModel::Paint* paint = grid.model()->paintOf(a1);
        QImage drawn(shot.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            p.setFont(paint ? paint->font : view->font());
            p.setPen(Qt::black);
            const int vertical = paint ? paint->alignment & Qt::AlignVertical_Mask : int(Qt::AlignBottom);
            p.drawText(QRect(cell.left() + 3, cell.top() + 1, shot.width(), cell.height() - 2),
                       int(Qt::AlignLeft) | vertical | int(Qt::TextDontClip), QString::fromLatin1(digits));
        }
        auto inkAt = [&](const QImage& image, int x) {
            for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 160)
                    return true;
            return false;
        };
        const int end = view->columnViewportPosition(3) + view->columnWidth(3) - 2;
        QList<int> differ;
        int inked = 0;
        for (int x = cell.left() + 3; x < end; ++x) {
            inked += inkAt(drawn, x);
            if (inkAt(shot, x) != inkAt(drawn, x))
                differ.append(x);
        }
        QVERIFY(inked > 0);
        QVERIFY2(differ.isEmpty(),
                 qPrintable(u"ink differs at x = %1 (columns end at %2, %3, %4)"_qs.arg(
                     QString::number(differ.value(0)), QString::number(cell.right()),
                     QString::number(view->columnViewportPosition(1) + view->columnWidth(1) - 1),
                     QString::number(view->columnViewportPosition(2) + view->columnWidth(2) - 1))));
    }

    // A workbook shown again starts at A1, whatever was scrolled before.
    void reopenedStartsAtTheLeft()
    {
        QByteArray cells;
        for (int c = 0; c < 40; ++c)
            cells += textCell(QByteArray(1, char('A' + c % 26)).prepend(c >= 26 ? "A" : "") + "1", "v");
        const QByteArray bytes =
            XlsxBuilder().sheet(u"宽"_qs, XlsxBuilder::cells("<row r=\"1\">" + cells + "</row>")).build();
        GridView& grid = load(bytes, 1);
        QScrollBar* across = grid.view()->horizontalScrollBar();
        QVERIFY(across->maximum() > 0);
        across->setValue(across->maximum());
        QSignalSpy loaded(&grid, &GridView::loaded);
        grid.setBytes(bytes);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(across->value(), 0);
    }
};

QTEST_MAIN(TestGridView)
#include "test_grid_view.moc"
