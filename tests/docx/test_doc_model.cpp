// The document model read from small packages built here: property inheritance,
// tables, sections, numbering, inline content and damaged input.

#include "DocxBuilder.h"
#include "docx/DocModel.h"

#include <QTest>

using namespace ooxml;

namespace {

const QByteArray kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:pPr><w:jc w:val=\"center\"/><w:spacing w:after=\"200\"/></w:pPr>"
    "<w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Derived\"><w:basedOn w:val=\"Base\"/><w:pPr><w:keepNext/></w:pPr>"
    "<w:rPr><w:sz w:val=\"32\"/><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"黑体\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Emph\"><w:rPr><w:i/><w:color w:val=\"0000FF\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loop1\"><w:basedOn w:val=\"Loop2\"/><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loop2\"><w:basedOn w:val=\"Loop1\"/></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
    "<w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"8\"/><w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"dashed\" w:sz=\"4\"/>"
    "</w:tblBorders></w:tblPr></w:style>";

// The lowest layer of inheritance: 24 half-points are 12 pt, 160 twips after a paragraph are 8 pt,
// and an automatic line of 259 is 259/240 of a single line. Fonts are given only as theme
// references, so the names the tests expect have to come from kTheme.
const QByteArray kDefaults =
    "<w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\"/>"
    "<w:sz w:val=\"24\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>";

// The defaults refer to the minor fonts: Calibri comes from its latin entry, and 等线 stands only in
// the entry for the script Hans. The major font differs (Cambria), so a mix-up of the two sets
// shows in the font columns of runProperties.
const QByteArray kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
    "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:font script=\"Hans\" typeface=\"等线\"/></a:minorFont>"
    "</a:fontScheme></a:themeElements></a:theme>";

// Reads a package that has to be readable. QVERIFY cannot be used here, since it returns without a
// value and this function returns a model; qFatal ends the whole test program instead, with the
// reader's detail in the message. Tests that expect a refusal call readDocModel themselves, as
// damaged() does.
DocModel readOrFail(const QByteArray& docx)
{
    EngineError error;
    std::optional<DocModel> doc = readDocModel(docx, &error);
    if (!doc)
        qFatal("document not read: %s", qPrintable(error.detail));
    return *doc;
}

// Wraps body markup in a package with the shared defaults, styles and theme. Expected values in
// tests that use it depend on all three constants, so a change to kStyles or kDefaults shifts
// results far from here. Tests that need settings, stories, numbering or pictures fill a
// DocxBuilder of their own.
DocModel styled(const QByteArray& body)
{
    DocxBuilder b;
    b.docDefaults = kDefaults;
    b.styles = kStyles;
    b.theme = kTheme;
    b.body = body;
    return readOrFail(b.build());
}

// Decodes each literal as UTF-8 explicitly, which the Chinese numbering labels need to compare
// equal to the model's text.
QStringList utf8List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

// Flattens a paragraph into one string so that a test can compare content and order at once: text
// as it is, everything else as a marker in angle brackets. A text run, footnote 2 and endnote 1
// give "a<fn2><en1>". There is no default case, so a kind without a branch here would leave no
// trace in the string.
QString textOf(const DocParagraph& p)
{
    QString out;
    for (const DocInline& in : p.inlines) {
        switch (in.kind) {
        case DocInline::Text:
            out += in.text;
            break;
        case DocInline::Tab:
            out += QLatin1String("<tab>");
            break;
        case DocInline::LineBreak:
            out += QLatin1String("<br>");
            break;
        case DocInline::PageBreak:
            out += QLatin1String("<page>");
            break;
        case DocInline::ColumnBreak:
            out += QLatin1String("<col>");
            break;
        case DocInline::Picture:
            out += QLatin1String("<pic>");
            break;
        case DocInline::FootnoteRef:
            // The number is the id the reference carries in the markup, not the note's position,
            // so the markers can be checked against the w:id values in a fixture.
            out += QStringLiteral("<fn%1>").arg(in.noteId);
            break;
        case DocInline::EndnoteRef:
            out += QStringLiteral("<en%1>").arg(in.noteId);
            break;
        case DocInline::NoteMark:
            out += QLatin1String("<mark>");
            break;
        case DocInline::PageNumber:
            out += QLatin1String("<PAGE>");
            break;
        case DocInline::PageCount:
            out += QLatin1String("<NUMPAGES>");
            break;
        }
    }
    return out;
}

// The text of a shape's paragraphs, one line each, then its parts' (a group's).
QString shapeTextOf(const DocPicture& pic)
{
    QStringList out;
    // A shape without a text body has a null text, which is different from a body with empty
    // paragraphs: the first adds no line, the second adds blank ones. Blocks are read as
    // paragraphs without asking isTable.
    if (pic.text)
        for (const DocBlock& b : *pic.text)
            out.append(textOf(b.paragraph));
    // Recursion follows groups inside groups. A part without any text still adds its empty string,
    // so it appears as a blank line in the joined result.
    for (const auto& part : pic.parts)
        out.append(shapeTextOf(*part));
    return out.join(QLatin1Char('\n'));
}

// Prefixes the shape fixtures use, written on their paragraphs because a prefix has to be declared
// before it is used. Apart from VML's, the URIs are short stand-alone names and not the standard
// ones, so these fixtures read only as long as the reader does not insist on the standard URIs.
const QByteArray kVmlNs = "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:wps=\"urn:wps\" xmlns:c=\"urn:c\" "
                          "xmlns:mc=\"urn:mc\" xmlns:wpg=\"urn:wpg\"";

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a _data partner runs once for
// each row that partner adds, fetching the columns by name; the others run once. A new test has to
// be declared here to be run, and the _data name has to match exactly.
class TestDocModel : public QObject {
    Q_OBJECT
private slots:
    void runProperties_data();
    void runProperties();
    void paragraphProperties_data();
    void paragraphProperties();
    void complexScriptAndDirection();
    void tabLeaders_data();
    void tabLeaders();
    void tableGrid();
    void tableBordersAndCells();
    void tableStyleParagraphs_data();
    void tableStyleParagraphs();
    void sections();
    void headerFooterChoice_data();
    void headerFooterChoice();
    void headerOfAnUnknownTypeShownOnNoPage();
    void numbering_data();
    void numbering();
    void listNumberFormats_data();
    void listNumberFormats();
    void inlineContent_data();
    void inlineContent();
    void trackedChanges_data();
    void trackedChanges();
    void finalViewJoinsParagraphsWithinOneFlow();
    void phoneticGuides_data();
    void phoneticGuides();
    void pictures();
    void anchoredWrap_data();
    void anchoredWrap();
    void notes();
    void lengthsWithUnits_data();
    void lengthsWithUnits();
    void shapeText_data();
    void shapeText();
    void groupParts();
    void vmlPlacementAndWashout();
    void chartLabels();
    void diagramText();
    void columnsAndPageNumbers();
    void spacingOfCharactersAndListItems();
    void everyBodyRead();
    void damaged_data();
    void damaged();
};

// Each row adds one more layer over the one before: document defaults, paragraph style, its
// parents, character style, direct formatting. The columns hold what should win after all layers
// are merged, property by property, so a layer that is silent on a property must leave the lower
// value standing.
void TestDocModel::runProperties_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("color"); // -1: automatic
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("eastAsia");

    const QByteArray r = "<w:r><w:t>x</w:t></w:r>";
    // Defaults give 12 pt and the theme fonts; the default paragraph style Normal
    // then sets 10.5 pt.
    QTest::newRow("defaults and default style")
        << QByteArray("<w:p>" + r + "</w:p>") << 10.5 << false << false << -1 << "Calibri"
        << "等线";
    // Base sets bold and red but no size. It is not based on Normal, so the result is the
    // defaults' 24 half-points, 12 pt, and not Normal's 10.5.
    QTest::newRow("paragraph style over defaults")
        << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Base\"/></w:pPr>" + r + "</w:p>") << 12.0 << true
        << false << 0xFF0000 << "Calibri"
        << "等线";
    // Size (32 half-points, 16 pt) and both fonts are Derived's own, while bold and red are
    // reached only through its parent Base.
    QTest::newRow("based-on chain") << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Derived\"/></w:pPr>" + r
                                                  + "</w:p>")
                                    << 16.0 << true << false << 0xFF0000 << "Arial"
                                    << "黑体";
    // Emph speaks of italic and colour alone: blue replaces Base's red, and the bold, size and
    // fonts of the paragraph style stay.
    QTest::newRow("character style over paragraph style") << QByteArray(
        "<w:p><w:pPr><w:pStyle w:val=\"Derived\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Emph\"/></w:rPr>"
        "<w:t>x</w:t></w:r></w:p>") << 16.0 << true << true
                                                          << 0x0000FF << "Arial"
                                                          << "黑体";
    // Off values have to count as values: "0" cancels the bold from Base and "false" the italic
    // from Emph, where a reader looking only for the element's presence would switch both on. The
    // odd size of 15 half-points checks that 7.5 pt is not rounded.
    QTest::newRow("direct over character style") << QByteArray(
        "<w:p><w:pPr><w:pStyle w:val=\"Derived\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Emph\"/>"
        "<w:b w:val=\"0\"/><w:i w:val=\"false\"/><w:color w:val=\"00FF00\"/><w:sz w:val=\"15\"/>"
        "<w:rFonts w:ascii=\"Courier New\" w:eastAsia=\"宋体\"/></w:rPr><w:t>x</w:t></w:r></w:p>")
                                                 << 7.5 << false << false << 0x00FF00 << "Courier New"
                                                 << "宋体";
    // 10.5 pt shows that the paragraph is treated as Normal; were the unknown id just ignored, the
    // defaults' 12 pt would be left.
    QTest::newRow("unknown style falls back to default")
        << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Nope\"/></w:pPr>" + r + "</w:p>") << 10.5 << false
        << false << -1 << "Calibri"
        << "等线";
    // Following the parents from Loop1 leads to Loop2 and back again, so the walk has to notice a
    // style it has already visited or it would not end. Loop1's own italic still applies, and the
    // size falls to the defaults' 12 pt because Normal is not in the chain.
    QTest::newRow("looping based-on")
        << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Loop1\"/></w:pPr>" + r + "</w:p>") << 12.0 << false
        << true << -1 << "Calibri"
        << "等线";
    QTest::newRow("auto colour") << QByteArray(
        "<w:p><w:r><w:rPr><w:color w:val=\"auto\"/></w:rPr><w:t>x</w:t></w:r></w:p>")
                                 << 10.5 << false << false << -1 << "Calibri"
                                 << "等线";
}

void TestDocModel::runProperties()
{
    QFETCH(QByteArray, body);
    const DocModel doc = styled(body);
    // Checked before indexing: one block here and one inline below, so that a row whose content is
    // split or lost fails with a count and does not read past the list.
    QCOMPARE(doc.body.size(), 1);
    const DocParagraph& p = doc.body[0].paragraph;
    QCOMPARE(p.inlines.size(), 1);
    const RunProps& rp = p.inlines[0].props;
    QTEST(rp.sizePt, "size");
    QTEST(rp.bold, "bold");
    QTEST(rp.italic, "italic");
    // An unset colour means automatic. It is mapped to -1, which no 24-bit RGB value can equal, so
    // black and automatic stay distinct in the table.
    QTEST(rp.color ? int(*rp.color) : -1, "color");
    QTEST(rp.latinFont, "latin");
    QTEST(rp.eastAsiaFont, "eastAsia");
}

// Lengths are expected in points, a twentieth of the number in the markup. The line column changes
// its meaning with lineRule: a multiple of the single line for Auto, as in 259/240, and points for
// Exact and AtLeast.
void TestDocModel::paragraphProperties_data()
{
    QTest::addColumn<QByteArray>("pPr");
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<int>("lineRule");
    QTest::addColumn<double>("line");
    QTest::addColumn<bool>("breakBefore");
    QTest::addColumn<bool>("keepNext");

    QTest::newRow("defaults") << QByteArray() << int(ParaAlign::Left) << 0.0 << 0.0 << 0.0 << 8.0
                              << int(LineRule::Auto) << 259 / 240.0 << false << false;
    // Centring and the 200 twips after (10 pt) come from Base, keepNext from Derived. Base's
    // w:spacing writes only the space after, so the line height of the defaults must survive: the
    // attributes of one element are merged singly, not replaced as a set.
    QTest::newRow("style chain") << QByteArray("<w:pStyle w:val=\"Derived\"/>") << int(ParaAlign::Center)
                                 << 0.0 << 0.0 << 0.0 << 10.0 << int(LineRule::Auto) << 259 / 240.0 << false
                                 << true;
    // A hanging indent is a negative first line: 360 twips give -18 pt beside a left indent of 36.
    // The direct w:spacing does not mention the space after, so Base's 10 pt remain, and keepNext
    // with "0" takes back what Derived switched on.
    QTest::newRow("direct over style") << QByteArray(
        "<w:pStyle w:val=\"Derived\"/><w:jc w:val=\"both\"/><w:keepNext w:val=\"0\"/>"
        "<w:ind w:left=\"720\" w:hanging=\"360\"/><w:spacing w:before=\"240\" w:line=\"400\" w:lineRule=\"exact\"/>"
        "<w:pageBreakBefore/>") << int(ParaAlign::Justify)
                                       << 36.0 << -18.0 << 12.0 << 10.0 << int(LineRule::Exact) << 20.0
                                       << true << false;
    // Two characters of the paragraph's 10.5 pt font.
    QTest::newRow("first line in characters")
        << QByteArray("<w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/>") << int(ParaAlign::Left) << 0.0
        << 21.0 << 0.0 << 8.0 << int(LineRule::Auto) << 259 / 240.0 << false << false;
    // w:start counts as the left indent here, 400 twips being 20 pt. A line of 300 under atLeast
    // is 15 pt; under the automatic rule the same number would be a factor of 1.25.
    QTest::newRow("at least, right, start") << QByteArray(
        "<w:jc w:val=\"right\"/><w:ind w:start=\"400\"/><w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>")
                                            << int(ParaAlign::Right) << 20.0 << 0.0 << 0.0 << 8.0
                                            << int(LineRule::AtLeast) << 15.0 << false << false;
}

void TestDocModel::paragraphProperties()
{
    QFETCH(QByteArray, pPr);
    // The row's markup becomes the children of w:pPr, so the "defaults" row still has an empty
    // w:pPr and shows that this alone changes nothing.
    const DocModel doc = styled("<w:p><w:pPr>" + pPr + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
    const ParaProps& p = doc.body[0].paragraph.props;
    QTEST(int(p.align), "align");
    QTEST(p.indLeftPt, "left");
    QTEST(p.indFirstPt, "first");
    QTEST(p.spaceBeforePt, "before");
    QTEST(p.spaceAfterPt, "after");
    QTEST(int(p.lineRule), "lineRule");
    QTEST(p.line, "line");
    QTEST(p.pageBreakBefore, "breakBefore");
    QTEST(p.keepNext, "keepNext");
}

// Sizes for ordinary and complex script are held in separate fields, 20 and 28 half-points here,
// so neither may overwrite the other. The second paragraph has no run and only checks that w:bidi
// with "0" means off, although the element is present.
void TestDocModel::complexScriptAndDirection()
{
    const DocModel doc = styled(
        "<w:p><w:pPr><w:bidi/><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/>"
        "<w:szCs w:val=\"28\"/></w:rPr><w:t>x</w:t></w:r></w:p><w:p><w:pPr><w:bidi w:val=\"0\"/></w:pPr></w:p>");
    QVERIFY(doc.body[0].paragraph.props.rightToLeft);
    QCOMPARE(int(doc.body[0].paragraph.props.align), int(ParaAlign::Left)); // mirrored when laid out
    QCOMPARE(doc.body[0].paragraph.inlines[0].props.sizePt, 10.0);
    QCOMPARE(doc.body[0].paragraph.inlines[0].props.sizeCsPt, 14.0);
    QVERIFY(!doc.body[1].paragraph.props.rightToLeft);
}

void TestDocModel::tabLeaders_data()
{
    QTest::addColumn<QByteArray>("leader"); // the stop's w:leader, empty for none
    QTest::addColumn<int>("expected");
    QTest::newRow("none written") << QByteArray() << int(TabStop::NoLeader);
    QTest::newRow("none") << QByteArray("none") << int(TabStop::NoLeader);
    QTest::newRow("dot") << QByteArray("dot") << int(TabStop::Dots);
    QTest::newRow("hyphen") << QByteArray("hyphen") << int(TabStop::Hyphens);
    QTest::newRow("underscore") << QByteArray("underscore") << int(TabStop::Underline);
    QTest::newRow("middle dot") << QByteArray("middleDot") << int(TabStop::MiddleDots);
    QTest::newRow("heavy") << QByteArray("heavy") << int(TabStop::Heavy);
    // A leader the reader does not know must leave a usable stop without a leader, and not drop
    // the stop.
    QTest::newRow("unknown") << QByteArray("zigzag") << int(TabStop::NoLeader);
}

void TestDocModel::tabLeaders()
{
    QFETCH(QByteArray, leader);
    QFETCH(int, expected);
    // The first row leaves the attribute out altogether, which is a different input from
    // w:leader="none" though both expect NoLeader.
    const QByteArray attr = leader.isEmpty() ? QByteArray() : " w:leader=\"" + leader + "\"";
    const DocModel doc = styled(
        DocxBuilder::para("a",
                          "<w:tabs><w:tab w:val=\"right\"" + attr
                              + " w:pos=\"4000\"/><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"));
    const QList<TabStop>& tabs = doc.body[0].paragraph.props.tabs;
    QCOMPARE(tabs.size(), 2);
    // The stops are written out of order, 4000 twips before 720, and the first entry has to be the
    // one at 200 pt: the list keeps the order of the markup, so code using it cannot take it as
    // sorted by position.
    QCOMPARE(tabs[0].posPt, 200.0);
    QCOMPARE(int(tabs[0].leader), expected);
    QCOMPARE(int(tabs[1].leader), int(TabStop::NoLeader)); // each stop its own
}

void TestDocModel::tableGrid()
{
    // A 3-column grid; row 1 spans the first two columns, the third column is
    // merged down over rows 1 and 2.
    const QByteArray tbl =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"2000\"/>"
        "<w:gridCol w:w=\"3000\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:tblHeader/></w:trPr>"
        "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>AB</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:r><w:t>C</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl><w:p/>";
    const DocModel doc = styled(tbl);
    // The table and the empty paragraph behind it. The table's own paragraphs belong to its cells
    // and must not turn up as blocks of the body.
    QCOMPARE(doc.body.size(), 2);
    QVERIFY(doc.body[0].isTable());
    const DocTable& t = *doc.body[0].table;
    QCOMPARE(t.gridPt, (QList<double>{50, 100, 150}));
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.rows[0].cells.size(), 2);
    QCOMPARE(t.rows[0].cells[0].gridColumn, 0);
    // A cell over two columns takes both grid widths, 50 + 100 = 150 pt, and pushes the next cell
    // to grid column 2 even though that cell is only the second in its row. Index in cells and
    // gridColumn therefore differ as soon as something spans.
    QCOMPARE(t.rows[0].cells[0].gridSpan, 2);
    QCOMPARE(t.rows[0].cells[0].widthPt, 150.0);
    QCOMPARE(t.rows[0].cells[1].gridColumn, 2);
    QCOMPARE(int(t.rows[0].cells[1].vMerge), int(VMerge::Restart));
    QCOMPARE(int(t.rows[0].cells[1].vAlign), int(CellVAlign::Center));
    // A cell merged downwards stays in its row as a Continue cell; it is not removed, so the
    // second row has three cells where the first has two. Code that draws the table has to join
    // the pieces by gridColumn and not by index.
    QCOMPARE(int(t.rows[1].cells[2].vMerge), int(VMerge::Continue));
    QCOMPARE(t.rows[1].cells[2].gridColumn, 2);
    QCOMPARE(t.rows[1].cells[1].widthPt, 100.0);
    QCOMPARE(t.rows[0].heightPt, 20.0);
    QVERIFY(t.rows[0].exactHeight);
    QVERIFY(t.rows[0].header);
    QVERIFY(!t.rows[1].header);
    QCOMPARE(textOf(t.rows[0].cells[0].blocks[0].paragraph), QStringLiteral("AB"));
}

// Borders and margins are resolved while reading: each cell ends up with its own four edges, taken
// from its own markup first and otherwise from the table's outer edges or inside lines, depending
// on where the cell lies.
void TestDocModel::tableBordersAndCells()
{
    const QByteArray tbl =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblCellMar><w:left w:w=\"200\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
        "<w:tr><w:tc><w:tcPr><w:shd w:val=\"clear\" w:fill=\"D9D9D9\"/><w:tcBorders><w:top w:val=\"nil\"/></w:tcBorders>"
        "<w:tcMar><w:top w:w=\"100\"/></w:tcMar></w:tcPr><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:p/></w:tc><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>";
    const DocModel doc = styled(tbl);
    const DocTable& t = *doc.body[0].table;
    // No grid written: the cells' widths make one, 72 pt where none is given.
    QCOMPARE(t.gridPt.size(), 2);
    const DocCell& a = t.rows[0].cells[0];
    QCOMPARE(a.shading, DocColor(0xD9D9D9));
    QVERIFY(!a.borders[BorderTop].present); // the cell's own nil
    QVERIFY(a.borders[BorderLeft].present); // the table's left edge
    // The first of two cells has a neighbour on its right, so its right edge is the inside line
    // and not the table's right border; the same holds for its bottom edge, as a second row
    // follows.
    QVERIFY(a.borders[BorderRight].present); // the inside vertical line
    QCOMPARE(a.borders[BorderBottom].widthPt, 0.5); // inside horizontal, 4 eighths
    // Margins run top first, then left. The top value is the cell's own 100 twips, 5 pt, and the
    // left one the table's 200, 10 pt: a cell that sets one side still inherits the others.
    QCOMPARE(a.marginsPt[0], 5.0);
    QCOMPARE(a.marginsPt[1], 10.0);
    const DocCell& b = t.rows[0].cells[1];
    QCOMPARE(b.borders[BorderTop].widthPt, 1.0); // the table's top edge, 8 eighths
    // Shading written on one cell stays with that cell.
    QVERIFY(!t.rows[1].cells[0].shading);
}

// Compares the same paragraph inside a Grid table under three styles. Grid brings 18 half-points
// (9 pt) and no space after, against Normal's 10.5 pt and the defaults' 8 pt.
void TestDocModel::tableStyleParagraphs_data()
{
    QTest::addColumn<QByteArray>("pStyle");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("bold");
    // The default style gives way to the table style; a style of the paragraph's
    // own overrides it where it says something.
    QTest::newRow("default style") << QByteArray() << 9.0 << 0.0 << false;
    // Base has no size, so Grid's 9 pt shows through where the same style outside a table gives
    // 12. Its bold and its 200 twips after are its own and win over Grid.
    QTest::newRow("own style silent on size")
        << QByteArray("<w:pStyle w:val=\"Base\"/>") << 9.0 << 10.0 << true;
    // Derived names 32 half-points itself and so keeps 16 pt; the 10 pt after it come from its
    // parent Base, which still ranks above the table style.
    QTest::newRow("own style with a size")
        << QByteArray("<w:pStyle w:val=\"Derived\"/>") << 16.0 << 10.0 << true;
}

void TestDocModel::tableStyleParagraphs()
{
    QFETCH(QByteArray, pStyle);
    const DocModel doc = styled(
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr><w:tc><w:p><w:pPr>"
        + pStyle + "</w:pPr><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        + DocxBuilder::para("outside"));
    // The one cell of the one row, and its first block. The paragraph after the table is body[1],
    // since a table takes one place in the body.
    const DocParagraph& p = doc.body[0].table->rows[0].cells[0].blocks[0].paragraph;
    QTEST(p.inlines[0].props.sizePt, "size");
    QTEST(p.props.spaceAfterPt, "after");
    QTEST(p.inlines[0].props.bold, "bold");
    // After the table, the table style no longer applies.
    QCOMPARE(doc.body[1].paragraph.inlines[0].props.sizePt, 10.5);
    // Back to the document defaults' 160 twips, not Grid's zero.
    QCOMPARE(doc.body[1].paragraph.props.spaceAfterPt, 8.0);
}

// A section's properties stand at its end: in the last paragraph of the section, or for the final
// section directly in the body. The fixture has one of each, with different page sizes, margins
// and header references, so a mix-up of the two shows.
void TestDocModel::sections()
{
    DocxBuilder b;
    // Headers and footers as separate parts, keyed by the relationship id that the
    // w:headerReference and w:footerReference elements quote.
    b.stories = {{"rIdH1", "<w:p><w:r><w:t>H1</w:t></w:r></w:p>"},
                 {"rIdH2", "<w:p><w:r><w:t>H2</w:t></w:r></w:p>"},
                 {"rIdF1", "<w:p><w:r><w:t>F1</w:t></w:r></w:p>"}};
    b.body = DocxBuilder::para("one")
        + "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
          "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>"
          "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
          "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/><w:docGrid w:type=\"lines\" w:linePitch=\"312\"/></w:sectPr></w:pPr></w:p>"
        + DocxBuilder::para("two")
        + "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rIdH2\"/><w:type w:val=\"continuous\"/>"
          "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"-720\" w:left=\"720\"/>"
          "<w:titlePg/></w:sectPr>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.sections.size(), 2);
    const DocSection& s1 = doc.sections[0];
    // endBlock is one past the section's last block: blocks 0 and 1 belong to the first section,
    // so it is 2, and the second section holds block 2 alone and ends at 3. The closing sectPr
    // adds no block.
    QCOMPARE(s1.endBlock, 2);
    // The paragraph that carried the sectPr records the index of the section it closes.
    QCOMPARE(doc.body[1].paragraph.sectionBreak, 0);
    QCOMPARE(s1.pageWidthPt, 595.3);
    QCOMPARE(s1.pageHeightPt, 841.9);
    QCOMPARE(s1.marginLeftPt, 90.0);
    QCOMPARE(s1.headerPt, 42.55);
    QCOMPARE(s1.footerPt, 49.6);
    QCOMPARE(s1.linePitchPt, 15.6);
    // No w:type was written for this section, so starting on a new page is the default.
    QCOMPARE(int(s1.start), int(SectionStart::NextPage));
    // A header field is an index into doc.stories, so it is checked before it is used as one.
    QVERIFY(s1.headerDefault >= 0);
    QCOMPARE(textOf(doc.stories[s1.headerDefault][0].paragraph), QStringLiteral("H1"));
    QCOMPARE(textOf(doc.stories[s1.footerDefault][0].paragraph), QStringLiteral("F1"));
    const DocSection& s2 = doc.sections[1];
    QCOMPARE(s2.endBlock, 3);
    // 16838 twips taken as written: the landscape attribute must not swap width and height a
    // second time, since the file already gives the turned size.
    QCOMPARE(s2.pageWidthPt, 841.9);
    QCOMPARE(s2.marginBottomPt, 36.0); // negative: distance all the same
    QCOMPARE(int(s2.start), int(SectionStart::Continuous));
    QVERIFY(s2.titlePage);
    // The second section names only a first-page header: the rest carries on.
    QCOMPARE(s2.headerDefault, s1.headerDefault);
    QCOMPARE(s2.footerDefault, s1.footerDefault);
    // The first-page header belongs to the second section only through its own reference, and is
    // held apart from the default one it inherits.
    QCOMPARE(textOf(doc.stories[s2.headerFirst][0].paragraph), QStringLiteral("H2"));
}

// pageInSection counts from 0 and decides whether a page is the section's first; pageNumber is the
// number of the page and decides between odd and even. They are separate because numbering may
// start anywhere or run on from an earlier section.
void TestDocModel::headerFooterChoice_data()
{
    QTest::addColumn<bool>("titlePage");
    QTest::addColumn<bool>("evenOdd");
    QTest::addColumn<int>("pageInSection");
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<QString>("header");

    QTest::newRow("plain first page") << false << false << 0 << 1 << "default";
    QTest::newRow("title page first") << true << false << 0 << 1 << "first";
    QTest::newRow("title page second") << true << false << 1 << 2 << "default";
    QTest::newRow("even page") << false << true << 1 << 2 << "even";
    QTest::newRow("odd page") << false << true << 2 << 3 << "default";
    // The first page of the section has number 4, so both rules apply, and the title page wins.
    QTest::newRow("title page beats even") << true << true << 0 << 4 << "first";
    // The section does have an even header, but without the document setting it must not be used,
    // so page 2 shows the default.
    QTest::newRow("even pages off") << false << false << 1 << 2 << "default";
}

// Headers and footers hold the same three texts, so a single expected column serves both headerFor
// and footerFor. All six references are written in each row, which leaves only the flags and page
// numbers to decide the choice.
void TestDocModel::headerFooterChoice()
{
    QFETCH(bool, titlePage);
    QFETCH(bool, evenOdd);
    QFETCH(int, pageInSection);
    QFETCH(int, pageNumber);
    DocxBuilder b;
    b.stories = {{"rIdH1", "<w:p><w:r><w:t>default</w:t></w:r></w:p>"},
                 {"rIdH2", "<w:p><w:r><w:t>first</w:t></w:r></w:p>"},
                 {"rIdH3", "<w:p><w:r><w:t>even</w:t></w:r></w:p>"},
                 {"rIdF1", "<w:p><w:r><w:t>default</w:t></w:r></w:p>"},
                 {"rIdF2", "<w:p><w:r><w:t>first</w:t></w:r></w:p>"},
                 {"rIdF3", "<w:p><w:r><w:t>even</w:t></w:r></w:p>"}};
    if (evenOdd)
        b.settings = "<w:evenAndOddHeaders/>";
    b.body = DocxBuilder::para("x")
        + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
          "<w:headerReference w:type=\"first\" r:id=\"rIdH2\"/><w:headerReference w:type=\"even\" r:id=\"rIdH3\"/>"
          "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/><w:footerReference w:type=\"first\" r:id=\"rIdF2\"/>"
          "<w:footerReference w:type=\"even\" r:id=\"rIdF3\"/>"
        + QByteArray(titlePage ? "<w:titlePg/>" : "") + "</w:sectPr>";
    const DocModel doc = readOrFail(b.build());
    const DocSection& s = doc.sections[0];
    const int h = doc.headerFor(s, pageInSection, pageNumber);
    const int f = doc.footerFor(s, pageInSection, pageNumber);
    // Both functions return an index into stories, negative when there is nothing to show.
    QVERIFY(h >= 0 && f >= 0);
    QTEST(textOf(doc.stories[h][0].paragraph), "header");
    QTEST(textOf(doc.stories[f][0].paragraph), "header");
}

void TestDocModel::headerOfAnUnknownTypeShownOnNoPage()
{
    // "odd" is no header type: odd pages have no header of their own, even pages
    // keep theirs.
    DocxBuilder b;
    b.stories = {{"rIdH1", "<w:p><w:r><w:t>odd</w:t></w:r></w:p>"},
                 {"rIdH3", "<w:p><w:r><w:t>even</w:t></w:r></w:p>"}};
    b.settings = "<w:evenAndOddHeaders/>";
    b.body = DocxBuilder::para("x")
        + "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rIdH3\"/>"
          "<w:headerReference w:type=\"odd\" r:id=\"rIdH1\"/></w:sectPr>";
    const DocModel doc = readOrFail(b.build());
    const DocSection& s = doc.sections[0];
    // An odd page would use the default header, and this section has none. The "odd" reference
    // must not be taken for it, so the answer is -1.
    QCOMPARE(doc.headerFor(s, 2, 3), -1);
    const int even = doc.headerFor(s, 1, 2);
    QVERIFY(even >= 0);
    QCOMPARE(textOf(doc.stories[even][0].paragraph), QStringLiteral("even"));
}

// Each row gives some paragraphs and the label expected on each, with an empty string for a
// paragraph that is no list item. Labels are compared without their closing tab, which numbering()
// takes off.
void TestDocModel::numbering_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("labels");

    // A paragraph with direct numbering. The numId picks one of the lists defined in numbering():
    // 1, 2 and 3 share one definition, 4 is a bullet, 5 counts in Chinese; ids not defined there
    // are used on purpose further down.
    auto p = [](int numId, int lvl) {
        return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + QByteArray::number(lvl)
                          + "\"/><w:numId w:val=\"" + QByteArray::number(numId)
                          + "\"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
    };
    // Going back to level 0 restarts the level below: after 1.2 comes 2., and the next item on
    // level 1 is 2.1, not 2.3. The pattern "%1.%2" also needs the current count of the upper
    // level.
    QTest::newRow("levels count and reset") << QByteArray(p(1, 0) + p(1, 1) + p(1, 1) + p(1, 0) + p(1, 1))
                                            << utf8List({"1.", "1.1", "1.2", "2.", "2.1"});
    QTest::newRow("plain paragraph between keeps counting")
        << QByteArray(p(1, 0) + DocxBuilder::para("t") + p(1, 0)) << utf8List({"1.", "", "2."});
    // Two w:num entries over the same abstract list go on with one count, so counters belong to
    // the abstract definition and not to the numId.
    QTest::newRow("second instance shares the list")
        << QByteArray(p(1, 0) + p(2, 0)) << utf8List({"1.", "2."});
    // The third instance also shares the list, but its startOverride sets the count to 5 where it
    // would have gone on with 3.
    QTest::newRow("start override restarts")
        << QByteArray(p(1, 0) + p(1, 0) + p(3, 0)) << utf8List({"1.", "2.", "5."});
    // The level writes its bullet in the font Symbol. The label has to come out as U+2022, which
    // does not depend on that font.
    QTest::newRow("bullet symbol") << QByteArray(p(4, 0)) << QStringList{QString(QChar(0x2022))};
    QTest::newRow("chinese counting") << QByteArray(p(5, 0) + p(5, 0)) << utf8List({"一、", "二、"});
    QTest::newRow("numId 0 is no list") << QByteArray(p(0, 0)) << utf8List({""});
    QTest::newRow("unknown numId") << QByteArray(p(99, 0)) << utf8List({""});
    // The paragraph has no w:numPr of its own; its style supplies both the list and level 1. The
    // "(%2)" in that level's text refers to the second level, counted from one, hence "(a)".
    QTest::newRow("level from style")
        << QByteArray("<w:p><w:pPr><w:pStyle w:val=\"Listed\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>")
        << utf8List({"(a)"});
}

// Builds the lists for all rows and compares the labels of the body one by one. The row's list of
// labels has to have an entry for each paragraph and must not be empty, because first() is read at
// the end.
void TestDocModel::numbering()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, labels);
    DocxBuilder b;
    b.styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"Listed\"><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"6\"/>"
        "</w:numPr></w:pPr></w:style>";
    b.numbering =
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xef\x82\xb7\"/>"
        "<w:rPr><w:rFonts w:ascii=\"Symbol\"/></w:rPr></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"chineseCounting\"/>"
        "<w:lvlText w:val=\"%1、\"/><w:suff w:val=\"nothing\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/>"
        "<w:lvlText w:val=\"(%2)\"/><w:suff w:val=\"nothing\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>"
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"2\"/></w:num>"
        "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"3\"/></w:num>";
    b.body = body;
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.body.size(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QString label = doc.body[i].paragraph.numberText;
        // The label carries the separator that follows it: a tab, unless the level says w:suff
        // "nothing". It is cut off here so that the rows can list the visible text alone.
        if (label.endsWith(QLatin1Char('\t')))
            label.chop(1);
        QCOMPARE(label, labels[i]);
    }
    // Only rows starting with "1." use the level that has an indent. Its 420 twips become 21 pt on
    // the left and -21 pt for the first line, although the paragraphs themselves write no w:ind.
    if (labels.first() == QLatin1String("1.")) {
        // The level's hanging indent reaches the paragraph.
        QCOMPARE(doc.body[0].paragraph.props.indLeftPt, 21.0);
        QCOMPARE(doc.body[0].paragraph.props.indFirstPt, -21.0);
        QVERIFY(doc.body[0].paragraph.numberText.endsWith(QLatin1Char('\t')));
    }
}

// Calls formatListNumber directly, without a document, for values where a format changes its
// pattern.
void TestDocModel::listNumberFormats_data()
{
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("decimal") << "decimal" << 12 << "12";
    // The first value past z, which is 26.
    QTest::newRow("lowerLetter 27") << "lowerLetter" << 27 << "aa";
    QTest::newRow("upperLetter") << "upperLetter" << 3 << "C";
    QTest::newRow("lowerRoman") << "lowerRoman" << 14 << "xiv";
    // Exercises the subtractive pairs: M, CM, XC and IX for 1000, 900, 90 and 9.
    QTest::newRow("upperRoman") << "upperRoman" << 1999 << "MCMXCIX";
    // In this format ten to nineteen drop the leading one, so 10 is 十 and not 一十; from 20 on the
    // digit is written, as the row for 21 shows. chineseCountingThousand keeps the one, so its 11
    // reads 一十一.
    QTest::newRow("chinese 10") << "chineseCounting" << 10 << "十";
    QTest::newRow("chinese 11") << "chineseCounting" << 11 << "十一";
    QTest::newRow("chinese 21") << "chineseCounting" << 21 << "二十一";
    // The empty tens place between hundreds and units is filled with a single 〇.
    QTest::newRow("chinese 105") << "chineseCounting" << 105 << "一百〇五";
    QTest::newRow("chinese thousand 11") << "chineseCountingThousand" << 11 << "一十一";
    QTest::newRow("ideograph traditional") << "ideographTraditional" << 2 << "乙";
    QTest::newRow("enclosed circle") << "decimalEnclosedCircle" << 3 << "③";
    QTest::newRow("decimalZero") << "decimalZero" << 7 << "07";
    // A format name the function does not know yields plain decimal digits, so an item is still
    // numbered.
    QTest::newRow("unknown format") << "somethingNew" << 4 << "4";
}

void TestDocModel::listNumberFormats()
{
    QFETCH(QString, fmt);
    QFETCH(int, value);
    QTEST(formatListNumber(fmt, value), "text");
}

// The expected column uses the markers of textOf, so each row pins down both which inlines the
// reader makes and their order.
void TestDocModel::inlineContent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // One run may hold many inlines, and they must come out in the order written. w:cr counts as a
    // line break, as w:br without a type does.
    QTest::newRow("breaks and tabs") << QByteArray(
        "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/>"
        "<w:br w:type=\"column\"/><w:cr/></w:r></w:p>")
                                     << "a<tab>b<br>c<page><col><br>";
    // Tracked changes show with their markup unless the settings ask for the
    // final view (trackedChanges): deleted text is there, struck through.
    QTest::newRow("hidden and deleted text") << QByteArray(
        "<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden</w:t></w:r><w:del><w:r><w:delText>gone</w:delText>"
        "</w:r></w:del><w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>")
                                             << "gonenew";
    // Known wrappers are looked into and their runs join the paragraph. An element the reader does
    // not know is skipped with all it contains, so "z" is missing.
    QTest::newRow("hyperlink, content control, smart tag") << QByteArray(
        "<w:p><w:hyperlink r:id=\"x\"><w:r><w:t>a</w:t></w:r></w:hyperlink><w:sdt><w:sdtContent><w:r><w:t>b</w:t></w:r>"
        "</w:sdtContent></w:sdt><w:smartTag><w:r><w:t>c</w:t></w:r></w:smartTag><w:unknownThing><w:r><w:t>z</w:t></w:r></w:unknownThing></w:p>")
                                                           << "abc";
    // The guide stands above its base, not in the text (see phoneticGuides).
    QTest::newRow("phonetic guide apart from its text") << QByteArray(
        "<w:p><w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>とうきょう</w:t></w:r></w:rt><w:rubyBase><w:r>"
        "<w:t>東京</w:t></w:r></w:rubyBase></w:ruby></w:r></w:p>")
                                                        << QString::fromUtf8("東京");
    // PAGE and NUMPAGES become inlines of their own, and the stored results 7 and 9 are dropped.
    // The row covers both spellings of a field: begin, instruction, separate, result, end spread
    // over runs, and w:fldSimple. Blanks and switches around the field's name must not hide it.
    QTest::newRow("page field replaces its cached result") << QByteArray(
        "<w:p><w:r><w:t>第</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE \\* MERGEFORMAT</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:r><w:t>页</w:t></w:r><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>9</w:t></w:r></w:fldSimple></w:p>")
                                                           << "第<PAGE>页<NUMPAGES>";
    // For a field the model does not compute, the stored result is the text; the instruction
    // itself must not show.
    QTest::newRow("other field shows its result") << QByteArray(
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>DATE</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>2024</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
                                                  << "2024";
    // The code belongs to the font Wingdings and is expected as the Unicode check mark, which can
    // be drawn without it.
    QTest::newRow("symbol") << QByteArray(
        "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/></w:r></w:p>")
                            << QString(QChar(0x2713));
    QTest::newRow("note references") << QByteArray(
        "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>")
                                     << "a<fn2><en1>";
}

void TestDocModel::inlineContent()
{
    QFETCH(QByteArray, body);
    const DocModel doc = styled(body);
    // All rows describe a single paragraph, also where several runs, fields or wrappers are
    // involved.
    QCOMPARE(doc.body.size(), 1);
    QTEST(textOf(doc.body[0].paragraph), "text");
}

// The same document under different settings. A change is written as its kind's letter and its
// author's index, so "D0" is a deletion by the first author named; "-" is a run without a change.
void TestDocModel::trackedChanges_data()
{
    QTest::addColumn<QByteArray>("settings"); // children of w:settings
    QTest::addColumn<QString>("first"); // the first paragraph's text
    QTest::addColumn<QString>("changes"); // its runs' changes: kind and author per text run
    QTest::addColumn<int>("paragraphs");
    // With the markup shown nothing is removed: text moved away and text moved in are both
    // present, each marked as its own kind. Runs with different changes stay apart, which gives
    // five entries.
    QTest::newRow("with the markup") << QByteArray() << "keptgonenewmovedarrived"
                                     << "- D0 I1 F1 T0" << 3;
    // The same element is present but speaks of formatting only, so its mere presence must not
    // switch to the final view.
    QTest::newRow("an unrelated view setting")
        << QByteArray("<w:revisionView w:formatting=\"0\"/>") << "keptgonenewmovedarrived"
        << "- D0 I1 F1 T0" << 3;
    // The final view: deletions gone, insertions plain text; the paragraph whose
    // mark was deleted runs on into the next (the one inserted as a whole); the
    // text left is plain, so it reads as one run and the joined paragraph's.
    QTest::newRow("final view") << QByteArray("<w:revisionView w:insDel=\"0\"/>") << "keptnewarrivedlast"
                                << "- -" << 2;
    // Turning all markup off has the same effect as turning off insertions and deletions.
    QTest::newRow("final view, markup off")
        << QByteArray("<w:revisionView w:markup=\"false\"/>") << "keptnewarrivedlast"
        << "- -" << 2;
}

void TestDocModel::trackedChanges()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, first);
    QFETCH(QString, changes);
    QFETCH(int, paragraphs);
    DocxBuilder b;
    b.settings = settings;
    // Two authors: Ann first named, so 0; Bob 1. The first paragraph's mark is
    // a tracked deletion, the second paragraph inserted as a whole.
    b.body = "<w:p><w:pPr><w:rPr><w:del w:id=\"9\" w:author=\"Ann\"/></w:rPr></w:pPr>"
             "<w:r><w:t>kept</w:t></w:r>"
             "<w:del w:id=\"1\" w:author=\"Ann\"><w:r><w:delText>gone</w:delText></w:r></w:del>"
             "<w:ins w:id=\"2\" w:author=\"Bob\"><w:r><w:t>new</w:t></w:r></w:ins>"
             "<w:moveFrom w:id=\"3\" w:author=\"Bob\"><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
             "<w:moveTo w:id=\"4\" w:author=\"Ann\"><w:r><w:t>arrived</w:t></w:r></w:moveTo></w:p>"
             "<w:ins w:id=\"5\" w:author=\"Bob\"><w:p><w:r><w:t>last</w:t></w:r></w:p></w:ins>"
             "<w:p><w:r><w:t>end</w:t></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    // Three paragraphs with the markup. In the final view two, as the first has lost its paragraph
    // mark and takes in the second.
    QCOMPARE(doc.body.size(), paragraphs);
    QCOMPARE(textOf(doc.body[0].paragraph), first);
    QStringList kinds;
    for (const DocInline& in : doc.body[0].paragraph.inlines) {
        if (in.kind != DocInline::Text)
            continue;
        // none, inserted, deleted, moved from, moved to: the kinds in their order
        const QChar kind = QLatin1Char("-IDFT"[int(in.props.change)]);
        // The author is added only to runs that have a change, since for others the index says
        // nothing.
        if (in.props.change == RunProps::Change::None)
            kinds << kind;
        else
            kinds << kind + QString::number(in.props.changeAuthor);
    }
    QCOMPARE(kinds.join(QLatin1Char(' ')), changes);
    // Only rows with the markup have three paragraphs; in the final view the inserted paragraph is
    // part of the first and there is nothing to check on its own.
    if (paragraphs == 3) {
        // A paragraph inserted as a whole: its runs are insertions.
        QCOMPARE(textOf(doc.body[1].paragraph), QStringLiteral("last"));
        // value(0) gives a default inline when the list is empty, so a missing run fails the
        // comparison and does not index out of range. The change stands on w:ins around the whole
        // paragraph and has to be handed down to the runs in it.
        QCOMPARE(doc.body[1].paragraph.inlines.value(0).props.change, RunProps::Change::Inserted);
        QCOMPARE(doc.body[1].paragraph.inlines.value(0).props.changeAuthor, 1);
    }
}

void TestDocModel::finalViewJoinsParagraphsWithinOneFlow()
{
    // In the final view a paragraph whose mark was deleted runs on into the next
    // paragraph of its flow, out of a change's container too; never into another
    // cell's paragraph (the next cell here begins with a table whose one cell is
    // empty, so nothing is read between), nor across a table.
    DocxBuilder b;
    b.settings = "<w:revisionView w:insDel=\"0\"/>";
    // Marks the paragraph's own end as deleted: w:del among the run properties of w:pPr concerns
    // the mark, not the text of the paragraph.
    const QByteArray gone = "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>";
    auto p = [&](const char* text, bool markGone) {
        return "<w:p>" + (markGone ? gone : QByteArray()) + "<w:r><w:t>" + QByteArray(text)
            + "</w:t></w:r></w:p>";
    };
    // Opens a cell and leaves it open; each use below appends the content and the closing tag.
    const QByteArray cell = "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>";
    const QByteArray grid = "<w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    const QByteArray emptyTable = "<w:tbl>" + grid + "<w:tr>" + cell + "</w:tc></w:tr></w:tbl>";
    // "a" has lost its mark and stands inside w:ins, and still joins "b" outside it. "c" is the
    // last paragraph of its cell and "e" is followed by a table, so their deleted marks have
    // nothing to join and both stay as they are.
    b.body = "<w:ins w:id=\"2\" w:author=\"A\">" + p("a", true) + "</w:ins>" + p("b", false)
        + "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr>" + cell
        + p("c", true) + "</w:tc>" + cell + emptyTable + p("d", false) + "</w:tc></w:tr></w:tbl>"
        + p("e", true) + "<w:tbl>" + grid + "<w:tr>" + cell + p("f", false) + "</w:tc></w:tr></w:tbl>"
        + p("g", false);
    const DocModel doc = readOrFail(b.build());
    // Writes the body as one line: paragraphs by their text, a table as brackets around the blocks
    // of its cells in reading order. Cell boundaries are not shown, so "[c,table,d]" stands for
    // one cell with c and a second with the inner table and d.
    QStringList blocks;
    for (const DocBlock& block : doc.body) {
        if (!block.isTable()) {
            blocks << textOf(block.paragraph);
            continue;
        }
        QStringList cells;
        for (const DocRow& row : block.table->rows)
            for (const DocCell& c : row.cells)
                for (const DocBlock& inner : c.blocks)
                    cells << (inner.isTable() ? QStringLiteral("table") : textOf(inner.paragraph));
        blocks << QLatin1Char('[') + cells.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    QCOMPARE(blocks.join(QLatin1Char(' ')), QStringLiteral("ab [c,table,d] e [f] g"));
}

// Guide sizes are written in half-points, so 10 gives 5 pt and 9 gives 4.5.
void TestDocModel::phoneticGuides_data()
{
    QTest::addColumn<QByteArray>("rubyPr");
    QTest::addColumn<double>("sizePt");
    QTest::addColumn<int>("align");
    QTest::newRow("size from the ruby's properties, centred")
        << QByteArray("<w:hps w:val=\"10\"/>") << 5.0 << int(RubyAlign::Center);
    // The base is 24 half-points, 12 pt, and half of that is 6. Centred is the result when no
    // alignment is written.
    QTest::newRow("without a size: half the base's") << QByteArray() << 6.0 << int(RubyAlign::Center);
    QTest::newRow("at the start") << QByteArray("<w:rubyAlign w:val=\"left\"/>") << 6.0
                                  << int(RubyAlign::Left);
    QTest::newRow("at the end") << QByteArray("<w:rubyAlign w:val=\"right\"/>") << 6.0
                                << int(RubyAlign::Right);
    QTest::newRow("spread with room at the ends")
        << QByteArray("<w:rubyAlign w:val=\"distributeSpace\"/><w:hps w:val=\"9\"/>") << 4.5
        << int(RubyAlign::DistributeSpace);
    QTest::newRow("spread between letters")
        << QByteArray("<w:rubyAlign w:val=\"distributeLetter\"/>") << 6.0 << int(RubyAlign::DistributeLetter);
}

void TestDocModel::phoneticGuides()
{
    // A guide over a base of two runs, between runs written alike: the base's
    // inlines stay apart from the text around it, so the guide covers just them.
    QFETCH(QByteArray, rubyPr);
    QFETCH(double, sizePt);
    QFETCH(int, align);
    // Used on the base and on the text around it, so that nothing but the guide itself separates
    // them; otherwise different formatting could keep the runs apart and hide a wrong range.
    const QByteArray rpr = "<w:rPr><w:sz w:val=\"24\"/></w:rPr>";
    const DocModel doc = styled(
        "<w:p><w:r>" + rpr + "<w:t>前</w:t></w:r><w:r>" + rpr + "<w:ruby><w:rubyPr>" + rubyPr
        + "</w:rubyPr><w:rt><w:r><w:t>とう</w:t></w:r><w:r><w:t>きょう</w:t></w:r></w:rt>"
          "<w:rubyBase><w:r>"
        + rpr + "<w:t>東</w:t></w:r><w:r>" + rpr + "<w:t>京</w:t></w:r></w:rubyBase></w:ruby></w:r><w:r>"
        + rpr + "<w:t>後</w:t></w:r></w:p>");
    QCOMPARE(doc.body.size(), 1);
    const DocParagraph& p = doc.body[0].paragraph;
    QCOMPARE(textOf(doc.body[0].paragraph), QString::fromUtf8("前東京後"));
    QCOMPARE(p.rubies.size(), 1);
    const DocRuby& ruby = p.rubies[0];
    QString base;
    // first and end are indexes into the paragraph's inlines with end left out. The loop accepts
    // the base as one inline or as two, as long as the range covers exactly its text.
    for (int i = ruby.first; i < ruby.end; ++i)
        base += p.inlines[i].text;
    QCOMPARE(base, QString::fromUtf8("東京"));
    // The guide's two runs are joined into one string.
    QCOMPARE(ruby.text, QString::fromUtf8("とうきょう"));
    QCOMPARE(ruby.props.sizePt, sizePt);
    QCOMPARE(int(ruby.align), align);
}

void TestDocModel::pictures()
{
    DocxBuilder b;
    // Only a few bytes, not a picture that could be drawn: the model hands the part's bytes on
    // unchanged, which is what the comparison below checks.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    b.images = {{"rIdImg1", png}};
    // Three pictures in one paragraph: one in the line, one whose relationship does not exist, and
    // one anchored. Anchor lengths are in EMU, 12700 to the point, so an offset of 127000 is 10 pt
    // and an extent of 254000 by 381000 is 20 by 30 pt.
    b.body = "<w:p>" + DocxBuilder::picture("rIdImg1", 90, 120) + DocxBuilder::picture("rIdMissing", 10, 10)
        + "<w:r><w:drawing><wp:anchor behindDoc=\"1\"><wp:positionH relativeFrom=\"page\"><wp:posOffset>127000</wp:posOffset>"
          "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:align>top</wp:align></wp:positionV>"
          "<wp:extent cx=\"254000\" cy=\"381000\"/><wp:wrapNone/><a:graphic><a:graphicData><pic:pic><pic:blipFill>"
          "<a:blip r:embed=\"rIdImg1\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    const QList<DocInline>& in = doc.body[0].paragraph.inlines;
    QCOMPARE(in.size(), 3);
    QVERIFY(in[0].picture);
    QCOMPARE(in[0].picture->bytes, png);
    QCOMPARE(in[0].picture->widthPt, 90.0);
    QCOMPARE(in[0].picture->heightPt, 120.0);
    QVERIFY(!in[0].picture->floating);
    QVERIFY(in[1].picture->bytes.isEmpty()); // a broken link keeps its place, empty
    const DocPicture& f = *in[2].picture;
    QVERIFY(f.floating);
    QVERIFY(f.behindText);
    // An axis is given either as an offset or as an alignment. Here the horizontal one has an
    // offset from the page and the vertical one the word "top", and each lands in its own field.
    QCOMPARE(f.relativeFromH, QStringLiteral("page"));
    QCOMPARE(f.offsetXPt, 10.0);
    QCOMPARE(f.alignV, QStringLiteral("top"));
    QCOMPARE(f.widthPt, 20.0);
    QCOMPARE(f.heightPt, 30.0);
}

// Which anchored objects leave the flow of the text. Top-and-bottom wrapping alone keeps an object
// in the flow; lying behind the text or being placed on the page makes it float, and the other
// kinds float in each row here.
void TestDocModel::anchoredWrap_data()
{
    QTest::addColumn<QByteArray>("wrap");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<int>("kind");
    QTest::newRow("top and bottom: in the flow")
        << QByteArray("<wp:wrapTopAndBottom/>") << false << int(DocWrap::TopAndBottom);
    // The row needs an attribute on the anchor, outside the markup it supplies. It is appended
    // after a quotation mark, and anchoredWrap() takes it off again and moves it to the right
    // place.
    QTest::newRow("top and bottom behind text")
        << QByteArray("<wp:wrapTopAndBottom/>\" behindDoc=\"1") << true << int(DocWrap::TopAndBottom);
    QTest::newRow("top and bottom placed on the page")
        << QByteArray("<wp:positionV relativeFrom=\"page\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
                      "<wp:wrapTopAndBottom/>")
        << true << int(DocWrap::TopAndBottom);
    QTest::newRow("square") << QByteArray("<wp:wrapSquare wrapText=\"bothSides\"/>") << true
                            << int(DocWrap::Square);
    // Tight wrapping is read as Square; the model has no contour for it in this test.
    QTest::newRow("tight") << QByteArray("<wp:wrapTight/>") << true << int(DocWrap::Square);
    QTest::newRow("none") << QByteArray("<wp:wrapNone/>") << true << int(DocWrap::None);
    // The position is offered twice: as a percentage for readers that support wp14, and as a plain
    // offset in the fallback. The expected 20 pt are the fallback's 254000 EMU, so the Choice
    // branch has to be passed over here.
    QTest::newRow("square, placed through alternate content") << QByteArray(
        "<mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice Requires=\"wp14\"><wp:positionH "
        "relativeFrom=\"page\"><wp14:pctPosHOffset xmlns:wp14=\"urn:wp14\">5900</wp14:pctPosHOffset>"
        "</wp:positionH></mc:Choice><mc:Fallback><wp:positionH relativeFrom=\"page\"><wp:posOffset>"
        "254000</wp:posOffset></wp:positionH></mc:Fallback></mc:AlternateContent><wp:wrapSquare/>")
                                                              << true << int(DocWrap::Square);
}

void TestDocModel::anchoredWrap()
{
    QFETCH(QByteArray, wrap);
    QByteArray behind;
    if (wrap.contains("behindDoc")) {
        behind = " behindDoc=\"1\"";
        // Cuts at the first quotation mark in the string, so a row that carries behindDoc must
        // have no attribute before it, or its markup would be cut short.
        wrap = wrap.left(wrap.indexOf('"'));
    }
    DocxBuilder b;
    // Mixes two spellings of a length on the anchor: 114300 EMU are 9 pt, and "0.5in" is 36 pt.
    b.body = "<w:p><w:r><w:drawing><wp:anchor distL=\"114300\" distT=\"0.5in\"" + behind
        + "><wp:extent cx=\"12700\" cy=\"12700\"/>" + wrap + "</wp:anchor></w:drawing></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.body[0].paragraph.inlines.size(), 1);
    const DocPicture& pic = *doc.body[0].paragraph.inlines[0].picture;
    QTEST(pic.floating, "floating");
    QTEST(int(pic.wrap), "kind");
    // The order is left, top, then the two sides not written, which are 0. This differs from the
    // margins of a table cell, where the top comes first.
    QCOMPARE(pic.wrapDistPt, (std::array<double, 4>{9, 36, 0, 0}));
    if (wrap.contains("AlternateContent")) {
        QCOMPARE(pic.relativeFromH, QStringLiteral("page"));
        QCOMPARE(pic.offsetXPt, 20.0);
    }
}

void TestDocModel::notes()
{
    DocxBuilder b;
    // The separator is stored among the footnotes but is no note, so the model must hold one
    // footnote and not two. Notes are looked up by their w:id.
    b.footnotes =
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"2\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t>note two</w:t></w:r></w:p></w:footnote>";
    b.endnotes = "<w:endnote w:id=\"1\"><w:p><w:r><w:t>end one</w:t></w:r></w:p></w:endnote>"
                 "<w:endnote w:id=\"3\"><w:p><w:r><w:t>end three</w:t></w:r></w:p></w:endnote>";
    // Endnote 3 is referred to before endnote 1, while the part lists them the other way round;
    // endnoteOrder has to follow the references.
    b.body = "<w:p><w:r><w:endnoteReference w:id=\"3\"/></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r>"
             "<w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.footnotes.size(), 1);
    // The w:footnoteRef at the head of the note becomes the mark, the place where the note repeats
    // its own number.
    QCOMPARE(textOf(doc.footnotes.value(2)[0].paragraph), QStringLiteral("<mark>note two"));
    QCOMPARE(doc.endnotes.size(), 2);
    QCOMPARE(doc.endnoteOrder, (QList<int>{3, 1}));
}

// The same properties with and without a unit. A bare number has the property's own unit, twips
// for indents and spacing but half-points for a font size, whereas a unit written out fixes the
// length and must not be divided again.
void TestDocModel::lengthsWithUnits_data()
{
    QTest::addColumn<QByteArray>("pPr");
    QTest::addColumn<QByteArray>("rPr");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("line"); // exact line height, points
    QTest::addColumn<double>("size");
    QTest::newRow("twips and half-points")
        << QByteArray("<w:ind w:left=\"720\"/><w:spacing w:before=\"120\" "
                      "w:line=\"360\" w:lineRule=\"exact\"/>")
        << QByteArray("<w:sz w:val=\"21\"/>") << 36.0 << 6.0 << 18.0 << 10.5;
    // "11pt" is 11 pt; treating it as half-points would give 5.5.
    QTest::newRow("points") << QByteArray(
        "<w:ind w:left=\"36pt\"/><w:spacing w:before=\"6pt\" w:line=\"12pt\" "
        "w:lineRule=\"exact\"/>")
                            << QByteArray("<w:sz w:val=\"11pt\"/>") << 36.0 << 6.0 << 12.0 << 11.0;
    // A pica is 12 pt and is accepted under both "pc" and "pi".
    QTest::newRow("inches and picas") << QByteArray("<w:ind w:left=\"0.5in\"/><w:spacing w:before=\"1pc\" "
                                                    "w:line=\"0.25in\" w:lineRule=\"exact\"/>")
                                      << QByteArray("<w:sz w:val=\"1pi\"/>") << 36.0 << 12.0 << 18.0 << 12.0;
    // 2.54 cm and 25.4 mm are both an inch, 72 pt. The last value is no round number, 4.5 × 72 /
    // 25.4 or about 12.76 pt, and shows that sizes from metric units are not rounded.
    QTest::newRow("centimetres and millimetres")
        << QByteArray("<w:ind w:left=\"2.54cm\"/><w:spacing w:before=\"25.4mm\" w:line=\"1.27cm\" "
                      "w:lineRule=\"exact\"/>")
        << QByteArray("<w:sz w:val=\"4.5mm\"/>") << 72.0 << 72.0 << 36.0 << 4.5 * 72 / 25.4;
}

void TestDocModel::lengthsWithUnits()
{
    QFETCH(QByteArray, pPr);
    QFETCH(QByteArray, rPr);
    const DocModel doc = styled("<w:p><w:pPr>" + pPr + "</w:pPr><w:r><w:rPr>" + rPr
                                + "</w:rPr><w:t>x</w:t></w:r></w:p>");
    const DocParagraph& p = doc.body[0].paragraph;
    QFETCH(double, left);
    QFETCH(double, before);
    QFETCH(double, line);
    QFETCH(double, size);
    // The comparisons allow for rounding in the unit conversion, and print the value found when
    // they fail.
    QVERIFY2(qAbs(p.props.indLeftPt - left) < 1e-9, qPrintable(QString::number(p.props.indLeftPt)));
    QVERIFY2(qAbs(p.props.spaceBeforePt - before) < 1e-9, qPrintable(QString::number(p.props.spaceBeforePt)));
    QCOMPARE(int(p.props.lineRule), int(LineRule::Exact));
    QVERIFY2(qAbs(p.props.line - line) < 1e-9, qPrintable(QString::number(p.props.line)));
    QVERIFY2(qAbs(p.inlines[0].props.sizePt - size) < 1e-9,
             qPrintable(QString::number(p.inlines[0].props.sizePt)));
}

void TestDocModel::shapeText_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<QString>("text");
    // Two paragraphs, so that a row also shows that a box keeps its paragraph breaks.
    const QByteArray box = "<wps:txbx><w:txbxContent><w:p><w:r><w:t>first</w:t></w:r></w:p><w:p><w:r>"
                           "<w:t>second</w:t></w:r></w:p></w:txbxContent></wps:txbx>";
    // The box is written twice, as a drawing and as VML for older readers. Only one of the two may
    // be read; the word "fallback" in the result would mean the wrong branch, or both.
    QTest::newRow("text box, anchored")
        << "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
           "<wp:extent cx=\"127000\" cy=\"127000\"/><wp:wrapNone/><a:graphic><a:graphicData><wps:wsp>"
            + box
            + "<wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
              "<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent><w:p><w:r><w:t>fallback</w:t>"
              "</w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>"
              "</mc:AlternateContent></w:r>"
        << true << "first\nsecond";
    QTest::newRow("text box, inline")
        << "<w:r><w:drawing><wp:inline><wp:extent cx=\"127000\" cy=\"127000\"/><a:graphic><a:graphicData>"
           "<wps:wsp>"
            + box + "</wps:wsp></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"
        << false << "first\nsecond";
    // Here the texts belong to the group's parts, and shapeTextOf puts them together in order: two
    // lines from the first box, one from the second.
    QTest::newRow("group of text boxes")
        << "<w:r><w:drawing><wp:anchor><wp:extent cx=\"127000\" cy=\"127000\"/><a:graphic><a:graphicData>"
           "<wpg:wgp><wps:wsp>"
            + box
            + "</wps:wsp><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>third</w:t>"
              "</w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></wpg:wgp></a:graphicData></a:graphic></wp:anchor>"
              "</w:drawing></w:r>"
        << true << "first\nsecond\nthird";
    // Without position:absolute in its style a VML shape stands in the line like a character.
    QTest::newRow("VML text box in the flow") << QByteArray(
        "<w:r><w:pict><v:shape style=\"width:100pt;height:20pt\"><v:textbox><w:txbxContent><w:p>"
        "<w:r><w:t>old</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>")
                                              << false << "old";
    // Word art has no paragraphs; its text is the string attribute of v:textpath.
    QTest::newRow("word art") << QByteArray(
        "<w:r><w:pict><v:shape style=\"position:absolute;width:200pt;"
        "height:50pt;z-index:-1\"><v:textpath string=\"DRAFT\"/></v:shape>"
        "</w:pict></w:r>") << true
                              << "DRAFT";
}

void TestDocModel::shapeText()
{
    QFETCH(QByteArray, run);
    DocxBuilder b;
    // The same shape again inside a field's instruction: hidden, and the field's
    // reading goes on past it to its result.
    b.body = "<w:p " + kVmlNs + ">" + run + "<w:r><w:t>after</w:t></w:r></w:p><w:p " + kVmlNs
        + "><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>QUOTE </w:instrText></w:r>" + run
        + "<w:r><w:instrText>x</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
          "<w:r><w:t>shown</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.body.size(), 2); // the shape's paragraphs stay in the shape
    // The shape stands for itself as one inline, and the text after it goes on in the same
    // paragraph. In the second paragraph no picture may show, as the shape lies between the
    // field's begin and separate marks.
    QCOMPARE(textOf(doc.body[0].paragraph), QStringLiteral("<pic>after"));
    QCOMPARE(textOf(doc.body[1].paragraph), QStringLiteral("shown"));
    const DocPicture& pic = *doc.body[0].paragraph.inlines[0].picture;
    QTEST(pic.floating, "floating");
    QTEST(shapeTextOf(pic), "text");
}

void TestDocModel::groupParts()
{
    // A group 200 x 100 pt whose own coordinates run 0..1000 x 0..500: its two
    // shapes are placed and sized in points of the group's box.
    DocxBuilder b;
    b.images = {{"rIdImg1", QByteArray::fromHex("89504e470d0a1a0a")}};
    // The outer extent is 2540000 by 1270000 EMU, 200 by 100 pt, while chExt says 1000 by 500
    // units, so one unit is 0.2 pt both ways. The box at 500, 250 sized 500 by 250 is then
    // expected at 100, 50 sized 100 by 50 pt.
    b.body = "<w:p " + kVmlNs
        + "><w:r><w:drawing><wp:anchor><wp:extent cx=\"2540000\" cy=\"1270000\"/><wp:wrapNone/>"
          "<a:graphic><a:graphicData><wpg:wgp><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" "
          "cy=\"1270000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1000\" cy=\"500\"/></a:xfrm></wpg:grpSpPr>"
          "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"500\" y=\"250\"/><a:ext cx=\"500\" cy=\"250\"/></a:xfrm></wps:spPr>"
          "<wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx>"
          "<wps:bodyPr lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"b\"/></wps:wsp>"
          "<pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg1\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
          "y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm></pic:spPr></pic:pic></wpg:wgp></a:graphicData>"
          "</a:graphic></wp:anchor></w:drawing></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    const DocPicture& group = *doc.body[0].paragraph.inlines[0].picture;
    QVERIFY(group.bytes.isEmpty()); // the picture is a part, not the group's fill
    QVERIFY(!group.text);
    QCOMPARE(group.parts.size(), 2);
    const DocPicture& box = *group.parts[0];
    QCOMPARE(QList<double>({box.offsetXPt, box.offsetYPt, box.widthPt, box.heightPt}),
             QList<double>({100, 50, 100, 50}));
    QCOMPARE(shapeTextOf(box), QStringLiteral("boxed"));
    // The four insets are written as 0, which must be kept as zero and not be replaced by a
    // default for insets that are missing.
    QCOMPARE(box.insetsPt, (std::array<double, 4>{0, 0, 0, 0}));
    QCOMPARE(int(box.textAnchor), int(DocPicture::TextAnchor::Bottom));
    const DocPicture& picture = *group.parts[1];
    QVERIFY(!picture.bytes.isEmpty());
    // 100 units at 0.2 pt are 20 pt, from the group's upper left corner.
    QCOMPARE(QList<double>({picture.offsetXPt, picture.offsetYPt, picture.widthPt, picture.heightPt}),
             QList<double>({0, 0, 20, 20}));
}

void TestDocModel::vmlPlacementAndWashout()
{
    DocxBuilder b;
    b.images = {{"rIdImg1", QByteArray::fromHex("89504e470d0a1a0a")}};
    // Three VML shapes: a picture placed absolutely with a washout, the same picture in the line
    // without one, and an oval placed by the page's margins. VML gives all of its placement in one
    // style string, with a unit on each length.
    b.body = "<w:p " + kVmlNs
        + "><w:r><w:pict><v:shape style=\"position:absolute;margin-left:1in;"
          "margin-top:36pt;width:2in;height:5cm;z-index:-251657216;mso-position-horizontal:center;"
          "mso-position-horizontal-relative:margin;mso-position-vertical-relative:page\">"
          "<v:imagedata r:id=\"rIdImg1\" gain=\"19661f\" blacklevel=\"22938f\"/></v:shape></w:pict></w:r>"
          "<w:r><w:pict><v:shape style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"rIdImg1\"/>"
          "</v:shape></w:pict></w:r><w:r><w:pict><v:oval style=\"position:absolute;width:10pt;height:10pt;"
          "mso-position-horizontal-relative:left-margin-area;mso-position-vertical-relative:bottom-margin-area\">"
          "<v:textbox><w:txbxContent><w:p><w:r><w:t>1</w:t></w:r></w:p></w:txbxContent></v:textbox></v:oval>"
          "</w:pict></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    const QList<DocInline>& in = doc.body[0].paragraph.inlines;
    QCOMPARE(in.size(), 3);
    const DocPicture& mark = *in[0].picture;
    QVERIFY(mark.floating);
    // The negative z-index is what puts the shape behind the text.
    QVERIFY(mark.behindText);
    // Comes from the gain and blacklevel on v:imagedata; the second picture uses the same image
    // without them and must stay plain.
    QVERIFY(mark.washout);
    QCOMPARE(mark.offsetXPt, 72.0);
    QCOMPARE(mark.offsetYPt, 36.0);
    QCOMPARE(mark.widthPt, 144.0);
    QVERIFY(qAbs(mark.heightPt - 5 * 72 / 2.54) < 1e-9);
    QCOMPARE(mark.relativeFromH, QStringLiteral("margin"));
    QCOMPARE(mark.relativeFromV, QStringLiteral("page"));
    QCOMPARE(mark.alignH, QStringLiteral("center"));
    const DocPicture& plain = *in[1].picture;
    QVERIFY(!plain.floating);
    QVERIFY(!plain.washout);
    QCOMPARE(plain.widthPt, 10.0);
    // VML names the margins as areas.
    const DocPicture& foot = *in[2].picture;
    // left-margin-area and bottom-margin-area are translated to the names used for drawings, so
    // later code handles one set of names for both kinds of shape.
    QCOMPARE(foot.relativeFromH, QStringLiteral("leftMargin"));
    QCOMPARE(foot.relativeFromV, QStringLiteral("bottomMargin"));
}

void TestDocModel::chartLabels()
{
    // The chart part is read through the relationship of its graphic frame.
    DocxBuilder b;
    // The builder's images serve for any part reached by a relationship, here chart XML. The title
    // is split over two runs that belong together, and the categories are written as B, A with idx
    // 1 and 0, so the expected "A B" shows that idx decides the order.
    b.images = {
        {"rIdChart",
         "<c:chartSpace xmlns:c=\"urn:c\" xmlns:a=\"urn:a\"><c:chart><c:title><c:tx><c:rich>"
         "<a:p><a:r><a:t>Head</a:t></a:r><a:r><a:t>count</a:t></a:r></a:p></c:rich></c:tx>"
         "</c:title><c:plotArea><c:barChart><c:ser><c:tx><c:strRef><c:strCache><c:pt idx=\"0\">"
         "<c:v>Staff</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>"
         "<c:pt idx=\"1\"><c:v>B</c:v></c:pt><c:pt idx=\"0\"><c:v>A</c:v></c:pt></c:strCache>"
         "</c:strRef></c:cat><c:val><c:numRef><c:numCache><c:pt idx=\"0\"><c:v>3</c:v></c:pt>"
         "<c:pt idx=\"1\"><c:v>5.5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
         "</c:barChart><c:catAx><c:delete val=\"0\"/></c:catAx><c:valAx><c:title><c:tx><c:rich><a:p><a:r><a:t>People</a:t></a:r></a:p>"
         "</c:rich></c:tx></c:title></c:valAx></c:plotArea><c:legend/></c:chart>"
         "</c:chartSpace>"}};
    b.body = "<w:p " + kVmlNs
        + "><w:r><w:drawing><wp:inline><wp:extent cx=\"1270000\" cy=\"635000\"/><a:graphic>"
          "<a:graphicData><c:chart r:id=\"rIdChart\"/></a:graphicData></a:graphic></wp:inline></w:drawing>"
          "</w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    const DocPicture& chart = *doc.body[0].paragraph.inlines[0].picture;
    // Title, categories, the value axis's scale (past 5.5 in steps of 1) and
    // title, the legend.
    QCOMPARE(shapeTextOf(chart), QStringLiteral("Headcount\nA B\n0 1 2 3 4 5 6\nPeople\nStaff"));
    // The numbers themselves are kept beside the labels, in the order of their idx.
    QCOMPARE(chart.chartValues, QList<double>({3, 5.5}));
    QCOMPARE(chart.widthPt, 100.0);

    // A title without text over two series says so; values labelled by the chart
    // type show on every series; axes deleted show nothing.
    auto series = [](const char* name, const char* values) {
        // Makes a series with a name and ready-made value points but no categories, so no category
        // labels can appear in the second chart.
        return QByteArray("<c:ser><c:tx><c:strRef><c:strCache><c:pt idx=\"0\"><c:v>") + name
            + "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:val><c:numRef><c:numCache>" + values
            + "</c:numCache></c:numRef></c:val></c:ser>";
    };
    DocxBuilder two;
    // The second value is written with the digits of a binary fraction and has to be shown as 4.4.
    // There is no legend and the value axis is deleted, so neither the names P and Q nor a scale
    // may be in the result.
    two.images = {{"rIdChart",
                   "<c:chartSpace xmlns:c=\"urn:c\"><c:chart><c:title/><c:plotArea><c:lineChart>"
                       + series("P", "<c:pt idx=\"0\"><c:v>0.25</c:v></c:pt>")
                       + series("Q", "<c:pt idx=\"0\"><c:v>4.4000000000000004</c:v></c:pt>")
                       + "<c:dLbls><c:showVal val=\"1\"/></c:dLbls></c:lineChart><c:valAx>"
                         "<c:delete val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>"}};
    // The same frame works again because both packages give the chart part the same relationship
    // id.
    two.body = b.body;
    const DocModel lines = readOrFail(two.build());
    QCOMPARE(shapeTextOf(*lines.body[0].paragraph.inlines[0].picture),
             QStringLiteral("Chart Title\n0.25 4.4"));
}

void TestDocModel::diagramText()
{
    // A diagram's text comes from the drawn form its data part names.
    DocxBuilder b;
    // Two steps lead to the text: the frame's r:dm names the data part, and the relId inside that
    // names the drawing part. The second shape ends with an empty paragraph, which must not add a
    // line to the expected text.
    b.images = {{"rIdDm",
                 "<dgm:dataModel xmlns:dgm=\"urn:dgm\" xmlns:dsp=\"urn:dsp\"><dgm:extLst><a:ext "
                 "xmlns:a=\"urn:a\"><dsp:dataModelExt relId=\"rIdDraw\"/></a:ext></dgm:extLst>"
                 "</dgm:dataModel>"},
                {"rIdDraw",
                 "<dsp:drawing xmlns:dsp=\"urn:dsp\" xmlns:a=\"urn:a\"><dsp:spTree><dsp:sp><dsp:txBody>"
                 "<a:p><a:r><a:t>Plan</a:t></a:r></a:p></dsp:txBody></dsp:sp><dsp:sp><dsp:txBody><a:p>"
                 "<a:r><a:t>Do </a:t></a:r><a:r><a:t>it</a:t></a:r></a:p><a:p/></dsp:txBody></dsp:sp>"
                 "</dsp:spTree></dsp:drawing>"}};
    // Only r:dm has a part behind it; the other three ids on the element lead nowhere, and the
    // diagram must be read all the same.
    b.body = "<w:p " + kVmlNs
        + "><w:r><w:drawing><wp:inline><wp:extent cx=\"1270000\" cy=\"635000\"/><a:graphic>"
          "<a:graphicData><dgm:relIds xmlns:dgm=\"urn:dgm\" r:dm=\"rIdDm\" r:lo=\"x\" r:qs=\"y\" r:cs=\"z\"/>"
          "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(shapeTextOf(*doc.body[0].paragraph.inlines[0].picture), QStringLiteral("Plan\nDo it"));
}

void TestDocModel::columnsAndPageNumbers()
{
    DocxBuilder b;
    // The first section has equal columns, described by their number and one space; the second
    // writes each column with a width of its own.
    b.body = DocxBuilder::para("one")
        + "<w:p><w:pPr><w:sectPr><w:cols w:num=\"3\" w:space=\"360\" w:sep=\"1\"/>"
          "<w:pgNumType w:start=\"5\" w:fmt=\"upperRoman\"/></w:sectPr></w:pPr></w:p>"
        + DocxBuilder::para("two")
        + "<w:sectPr><w:cols w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"2880\" w:space=\"720\"/>"
          "<w:col w:w=\"4320\"/></w:cols></w:sectPr>";
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.sections.size(), 2);
    const DocSection& s1 = doc.sections[0];
    QCOMPARE(s1.columns, 3);
    QCOMPARE(s1.columnSpacePt, 18.0);
    QVERIFY(s1.columnSeparator);
    // Empty means equal columns: their widths follow from the page and the space, and only columns
    // written one by one fill this list.
    QVERIFY(s1.columnWidthsPt.isEmpty());
    QCOMPARE(s1.pageNumberStart, 5);
    QCOMPARE(s1.pageNumberFormat, QStringLiteral("upperRoman"));
    const DocSection& s2 = doc.sections[1];
    QCOMPARE(s2.columns, 2);
    QVERIFY(!s2.columnSeparator);
    QCOMPARE(s2.columnWidthsPt, QList<double>({144, 216}));
    // One entry for each column, 720 twips being 36 pt. The last column writes no space and gets
    // 0, so both lists have the same length.
    QCOMPARE(s2.columnSpacesPt, QList<double>({36, 0}));
    // -1 says that no start was written and the numbering is not set anew here.
    QCOMPARE(s2.pageNumberStart, -1);
}

void TestDocModel::spacingOfCharactersAndListItems()
{
    // Both sides are set to automatic, so the amounts are the reader's to decide and depend on the
    // neighbouring paragraphs.
    const QByteArray autoSpaced = "<w:spacing w:beforeAutospacing=\"1\" w:afterAutospacing=\"1\"/>";
    const QByteArray item = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" + autoSpaced;
    DocxBuilder b;
    b.numbering =
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
        "<w:lvlText w:val=\"-\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/>"
        "</w:num>";
    // a and d are plain paragraphs around the list items b and c, which gives each kind of
    // neighbour once. e carries only character formatting and is checked separately.
    b.body = DocxBuilder::para("a", autoSpaced) + DocxBuilder::para("b", item) + DocxBuilder::para("c", item)
        + DocxBuilder::para("d", autoSpaced)
        + DocxBuilder::para("e", {}, "<w:spacing w:val=\"-4\"/><w:w w:val=\"80\"/><w:smallCaps/>");
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.body.size(), 5);
    // Automatic spacing is 14 pt, and nothing between two items of a list.
    QList<double> before, after;
    for (int i = 0; i < 4; ++i) {
        before.append(doc.body[i].paragraph.props.spaceBeforePt);
        after.append(doc.body[i].paragraph.props.spaceAfterPt);
    }
    // The one gap that closes lies between b and c, so b has nothing after it and c nothing before
    // it. Towards the plain paragraphs a and d both items keep their 14 pt.
    QCOMPARE(before, QList<double>({14, 14, 0, 14}));
    QCOMPARE(after, QList<double>({14, 0, 14, 14}));
    const RunProps& e = doc.body[4].paragraph.inlines[0].props;
    // Within w:rPr the spacing is between letters, in twips: -4 is -0.2 pt, so the letters move
    // closer together.
    QCOMPARE(e.letterSpacingPt, -0.2);
    QCOMPARE(e.scalePercent, 80);
    QVERIFY(e.smallCaps);
    QCOMPARE(doc.body[4].paragraph.inlines[0].text, QStringLiteral("e")); // drawn small, kept as written
}

void TestDocModel::everyBodyRead()
{
    // A damaged writer's second body is read after the first, on a new page, as
    // other readers show it.
    DocxBuilder b;
    // The builder puts this text between the tags of w:body, so closing and opening the element
    // within it yields two bodies in one well-formed document.
    b.body = DocxBuilder::para("first") + "</w:body><w:body>" + DocxBuilder::para("second");
    const DocModel doc = readOrFail(b.build());
    QCOMPARE(doc.body.size(), 2);
    QCOMPARE(textOf(doc.body[1].paragraph), QStringLiteral("second"));
    // The break belongs to the second body's first paragraph alone; the first body starts as any
    // document does.
    QVERIFY(!doc.body[0].paragraph.props.pageBreakBefore);
    QVERIFY(doc.body[1].paragraph.props.pageBreakBefore); // on a page of its own
}

// Each row is a complete input of bytes and the error code it must give, or -1 for damage that
// should not keep the document from being read.
void TestDocModel::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code"); // -1: reads

    QTest::newRow("not a zip") << QByteArray("hello, this is no archive") << int(ErrorCode::NotZip);
    QTest::newRow("empty") << QByteArray() << int(ErrorCode::NotZip);
    // A password-protected document is a compound file whose directory names an
    // "EncryptionInfo" stream (in UTF-16); without it, it is an old binary file.
    QTest::newRow("password-protected")
        << (QByteArray::fromHex("d0cf11e0a1b11ae1000000000000000000")
            + QByteArray(reinterpret_cast<const char*>(u"EncryptionInfo"), 28))
        << int(ErrorCode::Encrypted);
    // The same beginning as the row before, without the stream name, so the two rows differ in
    // nothing but what tells an encrypted file from an old one.
    QTest::newRow("old binary document")
        << QByteArray::fromHex("d0cf11e0a1b11ae1000000000000000000") << int(ErrorCode::OldFormatXls);
    {
        ooxml::ZipWriter zip;
        zip.addFile(QStringLiteral("a.txt"), "x");
        QString e;
        // If the archive could not be written the bytes would be empty, and the result NotZip: the
        // row would fail and not pass by accident.
        QTest::newRow("zip without package")
            << zip.finish(&e).value_or(QByteArray()) << int(ErrorCode::BrokenPackage);
    }
    {
        DocxBuilder b;
        // The paragraph is left open, so the end tag the builder adds for the body does not match
        // and the main part is broken XML.
        b.body = "<w:p><w:r><w:t>unclosed</w:t></w:r>";
        QTest::newRow("main part not well-formed") << b.build() << int(ErrorCode::BrokenXml);
    }
    {
        DocxBuilder b;
        b.body = DocxBuilder::para("ok");
        // The fault lies in the styles alone. They are left out and the document still opens,
        // unlike damage to the main part, which refuses it.
        b.styles = "<w:style w:styleId=\"broken\">";
        QTest::newRow("broken styles: read without") << b.build() << -1;
    }
    {
        DocxBuilder b;
        QByteArray deep;
        // Well-formed XML that is simply too deep: 300 tables, each inside a cell of the one
        // before. The reader has to stop at a limit and report BrokenXml, as following such
        // nesting without one could exhaust the stack.
        for (int i = 0; i < 300; ++i)
            deep += "<w:tbl><w:tr><w:tc>";
        for (int i = 0; i < 300; ++i)
            deep += "</w:tc></w:tr></w:tbl>";
        b.body = deep;
        QTest::newRow("nested too deep") << b.build() << int(ErrorCode::BrokenXml);
    }
}

void TestDocModel::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    EngineError error;
    // Calls the reader directly, because readOrFail would end the program on the refusals that
    // most rows expect.
    const std::optional<DocModel> doc = readDocModel(bytes, &error);
    if (code < 0) {
        QVERIFY2(doc.has_value(), qPrintable(error.detail));
        QCOMPARE(doc->body.size(), 1);
        QCOMPARE(doc->sections.size(), 1);
        // A body without a sectPr still gets one section; its page is 612 pt wide, 8.5 inches.
        QCOMPARE(doc->sections[0].pageWidthPt, 612.0);
    } else {
        QVERIFY(!doc);
        // Compares the names of the codes and not their numbers, so a failure says which error
        // came and which was expected.
        QCOMPARE(errorCodeName(error.code), errorCodeName(ErrorCode(code)));
    }
}

// Needs no windowing system: the tests only read bytes into a model. The .moc include below is
// required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDocModel)
#include "test_doc_model.moc"
