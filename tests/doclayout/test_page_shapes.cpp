// The page view on one small document per shape of content (text boxes, charts,
// watermarks, columns, lengths with units, capitals, page numbers, a table row
// taller than a page, list items with automatic spacing, wrapped and inline
// pictures, balanced columns, a font size between whole pixels, tab leaders, a
// cell ending in a table, Japanese lines on a line grid, footnotes numbered on
// each page, a style found by its name, a page break ending a section, the height of a table's lines, the
// spacing between paragraphs, contextual spacing, hidden paragraphs, a table row over pages, a heading moved
// on, tracked changes, endnote pages, a shape's insets, phonetic guides), each
// checked once against the reference word processor's pages: the page count and each page's words. Reading
// order inside a page differs between the two (a text box is read where it stands), so a page's words are
// compared sorted.

#include "DocxBuilder.h"
#include "TestData.h"
#include "doclayout/DocumentLayout.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

namespace {

std::shared_ptr<const DocumentPages> layoutFile(const QString& name)
{
    QFile f(QStringLiteral(ORVANE_TEST_DATA "/doclayout/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    ooxml::EngineError error;
    auto pages = layoutDocx(f.readAll(), &error);
    if (!pages)
        qFatal("layout failed: %s", qPrintable(error.detail));
    return pages;
}

std::shared_ptr<const DocumentPages> layoutBuilt(const DocxBuilder& b)
{
    ooxml::EngineError error;
    auto pages = layoutDocx(b.build(), &error);
    if (!pages)
        qFatal("layout failed: %s", qPrintable(error.detail));
    return pages;
}

QString sortedWords(const QString& text)
{
    QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    words.sort();
    return words.join(QLatin1Char(' '));
}

// Pages' sorted words, pages joined by '|'.
QString pagesWords(const DocumentPages& pages)
{
    QStringList out;
    for (int i = 0; i < pages.pageCount(); ++i)
        out.append(sortedWords(pages.pageText(i)));
    return out.join(QLatin1Char('|'));
}

// "Line 1 Line 2 ... " for `pattern` "Line %1" from `from` to `to`; `width`
// pads the number with zeros.
QString numbered(const QString& pattern, int from, int to, int width = 0)
{
    QString out;
    for (int i = from; i <= to; ++i)
        out += pattern.arg(i, width, 10, QLatin1Char('0')) + QLatin1Char(' ');
    return out;
}

// Dark pixels (text, lines) of a page image inside `area` (points).
int inkIn(const QImage& img, const QRectF& areaPt)
{
    const double px = img.width() / 200.0; // the fixtures' pages are 200 pt wide
    const QRect area = QRectF(areaPt.topLeft() * px, areaPt.size() * px).toRect() & img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

class TestPageShapes : public QObject {
    Q_OBJECT
private slots:
    void pagesAsTheReferenceLaysThemOut_data();
    void pagesAsTheReferenceLaysThemOut();
    void textBoxDrawnInItsBox();
    void rubyAboveItsBase();
    void watermarkDrawnFadedBehindText();
    void textBoxesFilledAndOutlined_data();
    void textBoxesFilledAndOutlined();
    void columnsSideBySideWithTheirLine();
    void rightToLeftIndentsFromTheRight();
    void textBesideAWrappedPicture();
    void textOnOneSideOfAPicture_data();
    void textOnOneSideOfAPicture();
    void pictureInItsLineOfText();
    void columnsBalancedBeforeAContinuousSection();
    void tabStopsCountFromTheColumnsEdge_data();
    void tabStopsCountFromTheColumnsEdge();
    void tabLeadersFillTheTabsRoom_data();
    void tabLeadersFillTheTabsRoom();
    void footnotesNumberedAsTheDocumentAsks_data();
    void footnotesNumberedAsTheDocumentAsks();
    void trackedChangesDrawnWithTheirMarkup_data();
    void trackedChangesDrawnWithTheirMarkup();
};

void TestPageShapes::pagesAsTheReferenceLaysThemOut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text"); // each page's text, pages joined by '|'

    QTest::newRow("text box") << "text_box.docx" << 1
                              << "Body text above. Anchor. Body text after. Boxed words";
    QTest::newRow("VML text box") << "vml_text_box.docx" << 1
                                  << "Before the box. After the box. Old box text";
    QTest::newRow("chart labels") << "chart.docx" << 1 << "A chart: Sales North South Under the chart. West";
    QTest::newRow("watermark behind the text")
        << "watermark.docx" << 1
        << "One paragraph over a watermark. Line 2 Line 3 Line 4 Line 5 Line 6 Line 7 Line 8";
    QTest::newRow("two columns and a column break") << "columns.docx" << 2
                                                    << numbered(QStringLiteral("Line %1"), 1, 26)
            + QLatin1Char('|') + numbered(QStringLiteral("Line %1"), 27, 30);
    QTest::newRow("lengths with units") << "units.docx" << 2
                                        << numbered(QStringLiteral("Unit line %1"), 1, 7) + QLatin1Char('|')
            + numbered(QStringLiteral("Unit line %1"), 8, 10);
    QTest::newRow("capitals and small capitals")
        << "caps.docx" << 1 << "ALL CAPITALS SMALL CAPITALS plain words";
    QTest::newRow("table row taller than a page")
        << "row_split.docx" << 2
        << numbered(QStringLiteral("Cell line %1"), 1, 12) + QLatin1Char('|')
            + numbered(QStringLiteral("Cell line %1"), 13, 20) + QStringLiteral("After the table.");
    QString items = QStringLiteral("Items: ");
    for (int i = 1; i <= 11; ++i)
        items += QStringLiteral("%1. Item %1 ").arg(i);
    QTest::newRow("list items with automatic spacing")
        << "list_autospacing.docx" << 2 << items + QStringLiteral("|End.");
    QTest::newRow("text below a square-wrapped picture as wide as its column")
        << "wrap_square.docx" << 2
        << numbered(QStringLiteral("Wrapped %1"), 1, 10) + QLatin1Char('|')
            + numbered(QStringLiteral("Wrapped %1"), 11, 13);
    QTest::newRow("text beside a square-wrapped picture")
        << "wrap_beside.docx" << 1 << numbered(QStringLiteral("Beside %1"), 1, 13);
    QTest::newRow("pictures in their lines of text")
        << "inline_pictures.docx" << 2
        << numbered(QStringLiteral("Item %1 done"), 1, 8) + QStringLiteral("|Item 9 done Item 10 done");
    QTest::newRow("page numbers start again")
        << "page_numbers.docx" << 3 << "Opening Page 1|Second page First part Page 2|Second part Page i";
    QTest::newRow("text as wide and lines as tall as at the font's true size")
        << "true_font_size.docx" << 2
        << numbered(QStringLiteral("Line %1 has words that fill it"), 1, 13, 2) + QLatin1Char('|')
            + numbered(QStringLiteral("Short line %1"), 1, 20);
    QTest::newRow("the empty paragraph ending a cell after its table takes no line")
        << "nested_table_end.docx" << 1
        << QStringLiteral("Top ") + numbered(QStringLiteral("Inner %1"), 1, 3)
            + numbered(QStringLiteral("Line %1"), 1, 8);
    // The page's text reads a leader as the reference's text does, as its characters
    // ("Entry 1.....1"): as many dots, hyphens or middle dots as fit the tab's room,
    // underscores enough to fill it.
    QTest::newRow("tab leaders") << "tab_leaders.docx" << 1
                                 << QStringLiteral("Entry 1") + QString(36, QLatin1Char('.'))
            + QStringLiteral("1 Entry 2") + QString(32, QLatin1Char('-')) + QStringLiteral("2 Entry 3")
            + QString(24, QLatin1Char('_')) + QStringLiteral("3 Entry 4 4 Entry 5")
            + QString(36, QChar(0x00B7)) + QStringLiteral("5");
    QTest::newRow("a row of exact height shows the lines that begin inside it")
        << "exact_row.docx" << 1
        << numbered(QStringLiteral("Exact %1"), 1, 3) + numbered(QStringLiteral("Grown %1"), 1, 5)
            + numbered(QStringLiteral("Tight %1"), 1, 3) + QStringLiteral("After the table.");
    QTest::newRow("a text box that keeps its size shows the lines that begin inside it")
        << "text_box_overflow.docx" << 1
        << QStringLiteral("Anchor. ") + numbered(QStringLiteral("Kept %1"), 1, 3)
            + numbered(QStringLiteral("Fixed %1"), 1, 3) + numbered(QStringLiteral("Grown %1"), 1, 5)
            + numbered(QStringLiteral("Fitted %1"), 1, 5);
    QTest::newRow("a shape's text in the part of it its type gives the text") << "shape_text_area.docx" << 1
                                                                              << QStringLiteral("Anchor. ")
            + numbered(QStringLiteral("Diamond %1"), 1, 2) + numbered(QStringLiteral("Square %1"), 1, 4);
    QTest::newRow("a shape other than a text box keeps its text 0.15 cm in, whatever insets it names")
        << "shape_insets.docx" << 1 << "Anchor. Boxed Round words in one";
    QTest::newRow("a list item with nothing shown shows no number")
        << "hidden_list_item.docx" << 1 << "1. Shown one 3. Shown two 4. Mark hidden, text shown After.";
    QTest::newRow("the empty paragraph ending a section stays at the page's foot")
        << "section_end_at_foot.docx" << 2
        << numbered(QStringLiteral("Line %1"), 1, 12) + QStringLiteral("|Next section");
    QTest::newRow("automatic spacing keeps no space at a cell's top, after a table in it and at its foot")
        << "cell_autospacing.docx" << 1 << "Top Cell 1 Cell 2 Inner Cell 3 After Body 1 Body 2";
    QTest::newRow("a page left blank before an odd-page section is counted, not shown")
        << "odd_page_sections.docx" << 3 << "Cover Page 1|Part one Page 1|Part two Page 3";
    QTest::newRow("a footnote's rule counted when keeping a paragraph's last lines together")
        << "note_widow.docx" << 2
        << numbered(QStringLiteral("Line %1"), 1, 7)
            + QStringLiteral("Para line 1 Para line 2|Para line 3 Para end1 After 1 The note.");
    QString listItems;
    for (int i = 1; i <= 13; ++i)
        listItems += QStringLiteral("%1. Item words %1 ").arg(i);
    QTest::newRow("a list label's tab ends at the indent") << "list_tab.docx" << 1 << listItems;
    QTest::newRow("Japanese lines as tall as their East Asian font")
        << "east_asian_line_height.docx" << 2
        << numbered(QStringLiteral("日本語%1"), 1, 7) + QLatin1Char('|')
            + numbered(QStringLiteral("日本語%1"), 8, 14);
    QTest::newRow("footnotes numbered again on each page")
        << "notes_each_page.docx" << 2
        << "First 1 Second 2 1 Note one. 2 Note two.|Third 1 Fourth 2 1 Note three. 2 Note four.";
    QTest::newRow("a paragraph style written without an id is found by its name")
        << "style_without_id.docx" << 1 << numbered(QStringLiteral("L%1"), 1, 40);
    QTest::newRow("a page break before the empty paragraph ending a section starts one page")
        << "page_break_before_section_end.docx" << 2 << "First section|Second section";
    QTest::newRow("a table's single lines take their width between and below the rows")
        << "border_room_single.docx" << 2 << numbered(QStringLiteral("R%1"), 1, 11) + QStringLiteral("|R12");
    QTest::newRow("a table's double lines take both strokes and their gap")
        << "border_room_double.docx" << 2 << numbered(QStringLiteral("R%1"), 1, 11) + QStringLiteral("|R12");
    QTest::newRow("the larger of two paragraphs' spacings stands between them")
        << "space_between_larger.docx" << 2
        << numbered(QStringLiteral("Para %1"), 1, 8) + QLatin1Char('|')
            + numbered(QStringLiteral("Para %1"), 9, 10);
    QTest::newRow("without HTML spacing both are added, automatic spacing 5 pt")
        << "space_between_added.docx" << 2
        << numbered(QStringLiteral("Auto %1"), 1, 8) + QLatin1Char('|')
            + numbered(QStringLiteral("Auto %1"), 9, 12);
    QTest::newRow("a paragraph whose mark is hidden and that shows nothing takes no line")
        << "hidden_paragraphs.docx" << 1
        << numbered(QStringLiteral("Line %1"), 1, 11) + QStringLiteral("Cell");
    QTest::newRow("a row's part on a page ends with the cell's margin, the next starts with the space before")
        << "split_row_room.docx" << 3
        << QStringLiteral("Top ") + numbered(QStringLiteral("Head %1"), 1, 4)
            + numbered(QStringLiteral("Long %1"), 1, 5) + QLatin1Char('|')
            + numbered(QStringLiteral("Long %1"), 6, 16) + QLatin1Char('|')
            + numbered(QStringLiteral("Long %1"), 17, 24) + QStringLiteral("After");
    QTest::newRow("a heading kept with the next line starts the next page without its space before")
        << "moved_heading.docx" << 2
        << numbered(QStringLiteral("Line %1"), 1, 11) + QStringLiteral("|Heading Next ")
            + numbered(QStringLiteral("More %1"), 1, 11);
    QTest::newRow("paragraphs of one style asking for it have no space between them, in a cell too")
        << "contextual_spacing.docx" << 1
        << QStringLiteral("Top ") + numbered(QStringLiteral("Item %1"), 1, 6)
            + numbered(QStringLiteral("Cell %1"), 1, 3);
    QTest::newRow("tracked changes shown with their markup") << "tracked_changes.docx" << 2
                                                             << numbered(QStringLiteral("Line %1"), 1, 10)
            + QStringLiteral("Kept gone added Deleted line Moved away|Moved here");
    QTest::newRow("endnotes on pages of their own, with no header or footer")
        << "endnote_pages.docx" << 3
        << QStringLiteral("Head words Body texti Foot words|i ")
            + numbered(QStringLiteral("Note line %1"), 1, 9) + QLatin1Char('|')
            + numbered(QStringLiteral("Note line %1"), 10, 12);
    QTest::newRow("tracked changes in the final view the settings ask for")
        << "tracked_changes_final.docx" << 1
        << numbered(QStringLiteral("Line %1"), 1, 10) + QStringLiteral("Kept added Moved here");
    QTest::newRow("phonetic guides make their lines taller and read on their own")
        << "ruby.docx" << 2
        << numbered(QStringLiteral("かんじ 漢字の行%1"), 1, 10) + QLatin1Char('|')
            + numbered(QStringLiteral("かんじ 漢字の行%1"), 11, 12);
}

void TestPageShapes::pagesAsTheReferenceLaysThemOut()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(QString, text);
    const auto laid = layoutFile(file);
    QCOMPARE(laid->pageCount(), pages);
    QStringList expected;
    for (const QString& page : text.split(QLatin1Char('|')))
        expected.append(sortedWords(page));
    QCOMPARE(pagesWords(*laid), expected.join(QLatin1Char('|')));
}

void TestPageShapes::textBoxDrawnInItsBox()
{
    // The box stands 40 pt from the page's left edge and 120 pt from its top,
    // 100 x 40 pt: its words are drawn there and nowhere else below the body.
    const QImage img = layoutFile(QStringLiteral("text_box.docx"))->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(40, 120, 100, 40)) > 50);
    QCOMPARE(inkIn(img, QRectF(0, 165, 200, 115)), 0);
    QCOMPARE(inkIn(img, QRectF(0, 80, 200, 38)), 0);
}

void TestPageShapes::rubyAboveItsBase()
{
    // ruby.docx: each line's guide "かんじ" (5 pt) centred over "漢字" (20..44 pt
    // across), the line's text below it, from about 30 pt down on the first line.
    // The guide reads as a line of its own before the line it stands over.
    const auto laid = layoutFile(QStringLiteral("ruby.docx"));
    const QStringList lines = laid->pageText(0).split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.mid(0, 2), QStringList({QStringLiteral("かんじ"), QStringLiteral("漢字の行1")}));
    const QImage img = laid->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(22, 20.5, 20, 7)) > 20); // the guide
    QCOMPARE(inkIn(img, QRectF(45, 20.5, 60, 7)), 0); // nothing above the rest of the line
    QCOMPARE(inkIn(img, QRectF(0, 20.5, 21, 7)), 0); // ... nor before the base
    QVERIFY(inkIn(img, QRectF(20, 30, 60, 14)) > 100); // the text
}

void TestPageShapes::watermarkDrawnFadedBehindText()
{
    // The watermark (dark blue, washed out) fills the middle of the page in a
    // light tint, and the paragraph's words are drawn over it.
    const QImage img = layoutFile(QStringLiteral("watermark.docx"))->renderPage(0, 96);
    const QColor middle = img.pixelColor(img.width() / 2, img.height() / 2);
    QVERIFY2(middle.lightness() > 150 && middle != QColor(Qt::white), qPrintable(middle.name()));
    QVERIFY(middle.blue() > middle.red());
    QVERIFY(inkIn(img, QRectF(20, 20, 160, 30)) > 30);
}

void TestPageShapes::textBoxesFilledAndOutlined_data()
{
    // shape_fill.docx: a DrawingML box at 20..120 pt across and 20..60 pt down
    // (light blue, a 2 pt red outline) and a VML one at 20..120 and 100..140 pt
    // (yellow, the default black outline), each drawn so by the reference.
    QTest::addColumn<QPointF>("at"); // points
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("off"); // how far the colour may be (red, green and blue differences added)
    QTest::newRow("DrawingML fill") << QPointF(100, 50) << QColor(0xCC, 0xE0, 0xFF) << 60;
    QTest::newRow("DrawingML outline") << QPointF(20, 45) << QColor(0xC0, 0x00, 0x00) << 60;
    QTest::newRow("VML fill") << QPointF(100, 130) << QColor(0xFF, 0xFF, 0x00) << 60;
    // A line 1.5 pixels wide, smoothed over the yellow: dark, not black.
    QTest::newRow("VML outline") << QPointF(60, 140) << QColor(Qt::black) << 200;
    QTest::newRow("outside both") << QPointF(100, 80) << QColor(Qt::white) << 60;
}

void TestPageShapes::textBoxesFilledAndOutlined()
{
    QFETCH(QPointF, at);
    QFETCH(QColor, colour);
    QFETCH(int, off);
    static const QImage img = layoutFile(QStringLiteral("shape_fill.docx"))->renderPage(0, 144);
    // The pixel nearest the colour within one of the point (a thin line is drawn
    // smoothed across two pixels).
    const QPoint centre = (at * 2).toPoint();
    QColor got;
    int best = INT_MAX;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = img.pixelColor(centre + QPoint(dx, dy));
            const int d = qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                + qAbs(c.blue() - colour.blue());
            if (d < best) {
                best = d;
                got = c;
            }
        }
    QVERIFY2(best < off, qPrintable(got.name()));
}

void TestPageShapes::columnsSideBySideWithTheirLine()
{
    // Columns of 70 pt from 20 pt and from 110 pt, the line at 100 pt between.
    const QImage img = layoutFile(QStringLiteral("columns.docx"))->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(20, 20, 70, 260)) > 200);
    QVERIFY(inkIn(img, QRectF(110, 20, 70, 260)) > 200);
    QVERIFY(inkIn(img, QRectF(99, 30, 2, 200)) > 100); // the separator line
    // The second page: two lines in each column, the column break's.
    const QImage second = layoutFile(QStringLiteral("columns.docx"))->renderPage(1, 144);
    QVERIFY(inkIn(second, QRectF(110, 20, 70, 40)) > 20);
    QCOMPARE(inkIn(second, QRectF(110, 62, 70, 200)), 0);
}

void TestPageShapes::rightToLeftIndentsFromTheRight()
{
    // A right-to-left paragraph's start indent (1 in) is kept on its right, and
    // its text stands at its start, the right: it ends an inch inside the margin.
    DocxBuilder b;
    b.body = DocxBuilder::para("abc", "<w:bidi/><w:ind w:left=\"1440\"/>");
    b.body += "<w:sectPr><w:pgSz w:w=\"4000\" w:h=\"2000\"/><w:pgMar w:top=\"200\" w:right=\"200\" "
              "w:bottom=\"200\" w:left=\"200\" w:header=\"0\" w:footer=\"0\"/></w:sectPr>";
    const QImage img = layoutBuilt(b)->renderPage(0, 144);
    // The text area runs from 10 pt to 190 pt: the text ends at 118 pt.
    QCOMPARE(inkIn(img, QRectF(119, 0, 81, 100)), 0);
    QVERIFY(inkIn(img, QRectF(95, 0, 24, 40)) > 10);
    QCOMPARE(inkIn(img, QRectF(0, 0, 90, 100)), 0);
}

void TestPageShapes::textBesideAWrappedPicture()
{
    // The picture stands at 20..80 pt across and 20..80 pt down, 9 pt kept free to
    // its right: the first three lines start right of 89 pt, the fourth at the
    // column's edge under the picture.
    const QImage img = layoutFile(QStringLiteral("wrap_beside.docx"))->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(89, 20, 90, 58)) > 100); // three lines beside
    QCOMPARE(inkIn(img, QRectF(81, 20, 7, 58)), 0); // the distance kept
    QVERIFY(inkIn(img, QRectF(20, 81, 60, 18)) > 20); // the fourth line under it
}

void TestPageShapes::textOnOneSideOfAPicture_data()
{
    // The picture stands at 70..120 pt across and 20..80 pt down, the column from
    // 20 to 180 pt: the reference sets the first three lines on the side asked
    // for (though the other is wider), the fourth under the picture at the edge.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QRectF>("beside"); // where the three lines stand
    QTest::addColumn<QRectF>("empty"); // the other side
    QTest::newRow("left") << "wrap_left.docx" << QRectF(20, 20, 49, 60) << QRectF(121, 20, 59, 60);
    QTest::newRow("right") << "wrap_right.docx" << QRectF(121, 20, 59, 60) << QRectF(20, 20, 49, 60);
    QTest::newRow("left of a VML text box")
        << "wrap_left_vml.docx" << QRectF(20, 20, 49, 60) << QRectF(121, 20, 59, 60);
}

void TestPageShapes::textOnOneSideOfAPicture()
{
    QFETCH(QString, file);
    QFETCH(QRectF, beside);
    QFETCH(QRectF, empty);
    const QImage img = layoutFile(file)->renderPage(0, 144);
    QVERIFY(inkIn(img, beside) > 100);
    QCOMPARE(inkIn(img, empty), 0);
    QVERIFY(inkIn(img, QRectF(20, 81, 40, 18)) > 20); // the fourth line, under it
}

void TestPageShapes::pictureInItsLineOfText()
{
    // "Item 1 [picture] done" on one line: the picture (20 x 30 pt, from about
    // 58 pt across) stands on the baseline at about 52 pt down, the word after it
    // from about 81 pt.
    const QImage img = layoutFile(QStringLiteral("inline_pictures.docx"))->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(60, 25, 14, 25)) > 300); // the picture, beside "Item 1"
    QVERIFY(inkIn(img, QRectF(82, 45, 20, 9)) > 20); // "done" after it, on its baseline
    QCOMPARE(inkIn(img, QRectF(82, 20, 25, 20)), 0); // nothing above the word
}

void TestPageShapes::columnsBalancedBeforeAContinuousSection()
{
    // Ten lines (the last one wrapped) and the section's own empty line in two
    // columns: six lines on the left, five on the right, the next section's line
    // under the taller column, at 140 pt.
    const auto laid = layoutFile(QStringLiteral("balanced_columns.docx"));
    QCOMPARE(laid->pageCount(), 1);
    const QImage img = laid->renderPage(0, 144);
    QVERIFY(inkIn(img, QRectF(110, 20, 70, 100)) > 200); // the right column
    QCOMPARE(inkIn(img, QRectF(110, 121, 90, 19)), 0); // nothing under them down to the next line
    QVERIFY(inkIn(img, QRectF(20, 142, 100, 16)) > 30); // "After the columns."
    QCOMPARE(inkIn(img, QRectF(0, 162, 200, 118)), 0);
}

void TestPageShapes::tabStopsCountFromTheColumnsEdge_data()
{
    // Lines of 20 pt from 20 pt down, each a letter, a tab and a letter; the
    // reference puts the second letter where the column's stops are, whatever the
    // indent. tabs_from_edge.docx: the column's edge 70 pt from the page's;
    // tabs_right_to_left.docx: right-to-left lines, the column from 20 to 180 pt.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<double>("first"); // where the first letter starts (pt)
    QTest::addColumn<double>("second"); // ... the second one, after the tab
    QTest::newRow("a stop set at 72 pt, the text 36 pt in") << "tabs_from_edge.docx" << 1 << 106.0 << 142.0;
    QTest::newRow("the default stop at 36 pt, the text 20 pt in")
        << "tabs_from_edge.docx" << 2 << 90.0 << 106.0;
    QTest::newRow("the default stop at -36 pt, the text 54 pt out")
        << "tabs_from_edge.docx" << 3 << 16.0 << 34.0;
    QTest::newRow("right to left: a start stop at 72 pt, the text 36 pt in")
        << "tabs_right_to_left.docx" << 1 << 137.0 << 101.0;
    QTest::newRow("right to left: an end stop at the far edge")
        << "tabs_right_to_left.docx" << 2 << 173.0 << 20.0;
}

void TestPageShapes::tabStopsCountFromTheColumnsEdge()
{
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(double, first);
    QFETCH(double, second);
    const QImage img = layoutFile(file)->renderPage(0, 144);
    const double top = 20 + 20 * (line - 1);
    QVERIFY(inkIn(img, QRectF(first, top, 8, 20)) > 10);
    QVERIFY(inkIn(img, QRectF(second, top, 8, 20)) > 10);
    const double low = qMin(first, second), high = qMax(first, second);
    QCOMPARE(inkIn(img, QRectF(low + 9, top, high - low - 10, 20)), 0); // the tab's room
    QCOMPARE(inkIn(img, QRectF(high + 9, top, 200 - high - 9, 20)), 0);
    QCOMPARE(inkIn(img, QRectF(0, top, low - 1, 20)), 0);
}

void TestPageShapes::tabLeadersFillTheTabsRoom_data()
{
    QTest::addColumn<int>("line"); // tab_leaders.docx's lines, 20 pt each from 20 pt down
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("broken"); // in dots or dashes, not one line

    QTest::newRow("dots") << 1 << true << true;
    QTest::newRow("hyphens") << 2 << true << true;
    QTest::newRow("underscore") << 3 << true << false;
    QTest::newRow("no leader") << 4 << false << false;
}

void TestPageShapes::tabLeadersFillTheTabsRoom()
{
    QFETCH(int, line);
    QFETCH(bool, drawn);
    QFETCH(bool, broken);
    // "Entry N" ends near 55 pt and the number starts near 174 pt: between them
    // only the leader is drawn.
    static const QImage img = layoutFile(QStringLiteral("tab_leaders.docx"))->renderPage(0, 144);
    const QRectF room(70, 20 + 20 * (line - 1), 90, 20);
    QCOMPARE(inkIn(img, room) > 0, drawn);
    if (!drawn)
        return;
    int inkedColumns = 0;
    for (double x = room.left(); x < room.right(); x += 0.5)
        inkedColumns += inkIn(img, QRectF(x, room.top(), 0.5, room.height())) > 0;
    const int columns = int(room.width() / 0.5);
    QVERIFY2(inkedColumns > columns / 4, qPrintable(QString::number(inkedColumns)));
    QCOMPARE(inkedColumns < columns * 9 / 10, broken);
}

void TestPageShapes::footnotesNumberedAsTheDocumentAsks_data()
{
    // Two notes on each of two pages; the document's settings and the section's
    // own footnote properties (which win) say whether numbers start again on
    // each page.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("sectionNotes");
    QTest::addColumn<QString>("secondPage");
    const QByteArray eachPage = "<w:footnotePr><w:numRestart w:val=\"eachPage\"/></w:footnotePr>";
    const QByteArray continuous = "<w:footnotePr><w:numRestart w:val=\"continuous\"/></w:footnotePr>";
    QTest::newRow("the document's settings") << eachPage << QByteArray() << "Third 1 Fourth 2 1 C. 2 D.";
    QTest::newRow("the section's own") << QByteArray() << eachPage << "Third 1 Fourth 2 1 C. 2 D.";
    QTest::newRow("the section counting on") << eachPage << continuous << "Third 3 Fourth 4 3 C. 4 D.";
    QTest::newRow("neither") << QByteArray() << QByteArray() << "Third 3 Fourth 4 3 C. 4 D.";
}

void TestPageShapes::footnotesNumberedAsTheDocumentAsks()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, sectionNotes);
    QFETCH(QString, secondPage);
    DocxBuilder b;
    b.settings = settings;
    auto calling = [](const QByteArray& text, int id, bool pageBreak) {
        return "<w:p>" + QByteArray(pageBreak ? "<w:r><w:br w:type=\"page\"/></w:r>" : "") + "<w:r><w:t>"
            + text
            + " </w:t></w:r><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:footnoteReference w:id=\""
            + QByteArray::number(id) + "\"/></w:r></w:p>";
    };
    const char* notes[] = {"A.", "B.", "C.", "D."};
    for (int i = 0; i < 4; ++i)
        b.footnotes += "<w:footnote w:id=\"" + QByteArray::number(i + 1)
            + "\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> " + notes[i]
            + "</w:t></w:r></w:p></w:footnote>";
    b.body = calling("First", 1, false) + calling("Second", 2, false) + calling("Third", 3, true)
        + calling("Fourth", 4, false) + "<w:sectPr>" + sectionNotes + "</w:sectPr>";
    const auto laid = layoutBuilt(b);
    QCOMPARE(laid->pageCount(), 2);
    QCOMPARE(sortedWords(laid->pageText(0)), sortedWords(QStringLiteral("First 1 Second 2 1 A. 2 B.")));
    QCOMPARE(sortedWords(laid->pageText(1)), sortedWords(secondPage));
}

void TestPageShapes::trackedChangesDrawnWithTheirMarkup_data()
{
    // tracked_changes.docx: exact 20 pt lines from 20 pt down, the page 200 pt
    // wide; "Deleted line" (the first author's) on the page's twelfth line,
    // "Moved away" on the thirteenth, "Moved here" on the next page's first. The
    // reference draws deleted text struck through and inserted text underlined,
    // in the author's colour, moved text so in green.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRectF>("area"); // points
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("line"); // "strike", "underline", or "none": no ink of that colour
    QTest::addColumn<bool>("bar"); // a change bar in the margin beside the line, 7 pt left of the text
    const QColor author(198, 146, 0);
    const QColor moved(0, 128, 0);
    QTest::newRow("deleted text") << "tracked_changes.docx" << 0 << QRectF(20, 240, 170, 20) << author
                                  << "strike" << true;
    QTest::newRow("text moved away") << "tracked_changes.docx" << 0 << QRectF(20, 260, 170, 20) << moved
                                     << "strike" << true;
    QTest::newRow("text moved here") << "tracked_changes.docx" << 1 << QRectF(20, 20, 170, 20) << moved
                                     << "underline" << true;
    QTest::newRow("plain text") << "tracked_changes.docx" << 0 << QRectF(20, 200, 170, 20) << author << "none"
                                << false;
    QTest::newRow("an insertion in the final view")
        << "tracked_changes_final.docx" << 0 << QRectF(20, 220, 170, 20) << author << "none" << false;
}

void TestPageShapes::trackedChangesDrawnWithTheirMarkup()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(QRectF, area);
    QFETCH(QColor, colour);
    QFETCH(QString, line);
    QFETCH(bool, bar);
    const QImage img = layoutFile(file)->renderPage(page, 288); // 4 pixels a point
    QCOMPARE(inkIn(img, QRectF(11, area.top() + 2, 4, area.height() - 4)) > 0, bar);
    const QRect px = QRectF(area.topLeft() * 4, area.size() * 4).toRect();
    // Per pixel row: how many pixels have the change's colour; and the rows and
    // columns those pixels span.
    QList<int> perRow(px.height(), 0);
    int left = px.right(), right = px.left(), top = px.bottom(), bottom = px.top(), total = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                    + qAbs(c.blue() - colour.blue())
                < 60) {
                ++perRow[y - px.top()];
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
                ++total;
            }
        }
    if (line == QLatin1String("none")) {
        QCOMPARE(total, 0);
        return;
    }
    QVERIFY2(total > 200, qPrintable(QString::number(total)));
    // The line is the row most filled, across nearly all the text's width: through
    // the middle of the letters when struck, under them when underlined.
    const int lineRow = int(std::max_element(perRow.begin(), perRow.end()) - perRow.begin()) + px.top();
    QVERIFY2(perRow[lineRow - px.top()] > 0.8 * (right - left),
             qPrintable(QStringLiteral("%1 of %2").arg(perRow[lineRow - px.top()]).arg(right - left)));
    const double at = double(lineRow - top) / qMax(1, bottom - top);
    if (line == QLatin1String("strike"))
        QVERIFY2(at > 0.25 && at < 0.75, qPrintable(QString::number(at)));
    else
        QVERIFY2(at > 0.8, qPrintable(QString::number(at)));
}

QTEST_MAIN(TestPageShapes)
#include "test_page_shapes.moc"
