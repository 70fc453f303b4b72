// Filling of one content part, on small XML texts: where tags are looked for, how
// sections nest, and the repairs that keep a filled document readable.

#include "docx/DocumentPartFiller.h"
#include "docx/DocumentValue.h"

#include "test_document_util.h"

#include <QtTest>

using namespace ooxml;

Q_DECLARE_METATYPE(ooxml::DocumentValue)
Q_DECLARE_METATYPE(ooxml::ErrorCode)

namespace {

const char kHead[] =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
const char kTail[] = "<w:sectPr/></w:body></w:document>";

QByteArray body(const char* content)
{
    return QByteArray(kHead) + content + kTail;
}

DocumentValue rec(std::initializer_list<std::pair<const QString, DocumentValue>> fields)
{
    return DocumentValue(DocumentRecord(fields));
}

DocumentValue list(std::initializer_list<DocumentValue> items)
{
    return DocumentValue(DocumentList(items));
}

class FakePictures final : public DocumentPictureStore {
public:
    QList<QByteArray> stored;
    QString embedPicture(const PictureValue& picture) override
    {
        stored.append(picture.source);
        return QStringLiteral("rIdP%1").arg(stored.size());
    }
    quint32 nextDrawingId() override { return ++m_id; }

private:
    quint32 m_id = 40;
};

struct Filled {
    EngineError error;
    pugi::xml_document doc;
    QByteArray xml;
};

void fill(const QByteArray& xml, const DocumentValue& data, Filled& out,
          DocumentPictureStore* pictures = nullptr)
{
    FakePictures none;
    QVERIFY(out.doc.load_buffer(xml.constData(), size_t(xml.size()), kDocumentParseOptions));
    const bool filled = fillDocumentPart(out.doc, data, pictures ? pictures : &none, &out.error);
    QCOMPARE(filled, out.error.ok());
    out.xml = writeDocumentPart(out.doc);
}

} // namespace

class TestDocumentPart : public QObject {
    Q_OBJECT

private slots:
    void onlyRunTextHoldsTags();
    void closingTagCarriedAwayByAJoin();
    void fills_data();
    void fills();
    void joinKeepsEveryChildOfTheSecondPiece();
    void manySectionsInOneRun();
    void pictureMarkup();
    void copiedDrawingsGetUniqueIds_data();
    void copiedDrawingsGetUniqueIds();
    void tableWithoutRowsLeavesReadableDocument_data();
    void tableWithoutRowsLeavesReadableDocument();
    void sectionNesting_data();
    void sectionNesting();
    void otherNamespacePrefix();
    void writesDeclaration();
    void copiesWrittenAtOnceGiveTheSameXml_data();
    void copiesWrittenAtOnceGiveTheSameXml();
};

void TestDocumentPart::onlyRunTextHoldsTags()
{
    // A field instruction, deleted text and an attribute that look like tags.
    const QByteArray xml = body(
        "<w:p><w:r><w:instrText>{x}</w:instrText></w:r>"
        "<w:del w:id=\"1\" w:author=\"{x}\"><w:r><w:delText>{x}</w:delText></w:r></w:del>"
        "<w:fldSimple w:instr=\"{x}\"><w:r><w:t>{x}</w:t></w:r></w:fldSimple></w:p>");
    Filled f;
    fill(xml, rec({{QStringLiteral("x"), "V"}}), f);
    QCOMPARE(f.error.code, ErrorCode::None);
    QCOMPARE(QString::fromUtf8(f.doc.select_node("//w:instrText").node().text().get()),
             QStringLiteral("{x}"));
    QCOMPARE(QString::fromUtf8(f.doc.select_node("//w:delText").node().text().get()), QStringLiteral("{x}"));
    QCOMPARE(QString::fromUtf8(f.doc.select_node("//w:del").node().attribute("w:author").value()),
             QStringLiteral("{x}"));
    QCOMPARE(QString::fromUtf8(f.doc.select_node("//w:fldSimple").node().attribute("w:instr").value()),
             QStringLiteral("{x}"));
    QCOMPARE(QString::fromUtf8(f.doc.select_node("//w:t").node().text().get()), QStringLiteral("V"));
}

// A flow section ends in a paragraph that also holds a whole inline section, whose
// closing tag sits in a content control among thousands of runs. Joining the
// paragraphs after the first section moves or drops that paragraph's content: the
// second section must find its closing tag where it is now, not where it was.
void TestDocumentPart::closingTagCarriedAwayByAJoin()
{
    QByteArray control = "<w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr><w:sdtContent>";
    for (int i = 0; i < 3000; ++i) {
        if (i == 1500)
            control += "<w:r><w:t>y{/o}</w:t></w:r>";
        else
            control += "<w:r><w:t>.</w:t></w:r>";
    }
    control += "</w:sdtContent></w:sdt>";
    const QByteArray xml = body(
        ("<w:p><w:r><w:t>{#s}x</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>{/s}</w:t></w:r><w:r><w:t>{v}</w:t></w:r><w:r><w:t>{#o}a</w:t></w:r>"
         + control
         + "<w:r><w:t>z</w:t></w:r></w:p>"
           "<w:p><w:r><w:t>after {name}</w:t></w:r></w:p>")
            .constData());
    QString lines;
    for (int i = 0; i < 2000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    const DocumentValue data = rec({{QStringLiteral("s"), list({1, 2})},
                                    {QStringLiteral("o"), list({1, 2, 3})},
                                    {QStringLiteral("v"), lines},
                                    {QStringLiteral("name"), "N"}});
    Filled f;
    fill(xml, data, f);
    // The join carries the control over, so {#o} finds {/o} in it: three copies of
    // "a" and the control's first half, then its second half and "z".
    QCOMPARE(f.error.code, ErrorCode::None);
    const QString dots(1500, QLatin1Char('.'));
    QString copies;
    for (int i = 0; i < 3; ++i)
        copies += QLatin1Char('a') + dots + QLatin1Char('y');
    QCOMPARE(doctest::paragraphs(f.doc),
             QStringList({QStringLiteral("x"), QStringLiteral("x"),
                          lines + copies + dots.mid(1) + QLatin1Char('z'), QStringLiteral("after N")}));
}

void TestDocumentPart::fills_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<DocumentValue>("data");
    QTest::addColumn<QStringList>("expected");

    const DocumentValue ab = list({rec({{QStringLiteral("n"), "a"}}), rec({{QStringLiteral("n"), "b"}})});
    QTest::newRow("nested lists reach the root")
        << QByteArray("<w:p><w:r><w:t>{#outer}[{#inner}{n}{root}{/inner}]{/outer}</w:t></w:r></w:p>")
        << rec({{QStringLiteral("outer"), list({rec({{QStringLiteral("inner"), ab}}), rec({})})},
                {QStringLiteral("root"), "R"}})
        << QStringList({QStringLiteral("[aRbR][]")});
    QTest::newRow("section named after a picture stays as typed")
        << QByteArray("<w:p><w:r><w:t>{#pic}x{v}{/pic}!{v}</w:t></w:r></w:p>")
        << rec({{QStringLiteral("pic"), PictureValue{"x", QStringLiteral("image/png"), 1, 1}},
                {QStringLiteral("v"), "V"}})
        << QStringList({QStringLiteral("{#pic}x{v}{/pic}!V")});
    QTest::newRow("closing tag matched by depth, not name")
        << QByteArray("<w:p><w:r><w:t>{#a}1{#b}2{/a}3{/b}4</w:t></w:r></w:p>")
        << rec({{QStringLiteral("a"), true}, {QStringLiteral("b"), false}})
        << QStringList({QStringLiteral("134")});
    QTest::newRow("stray closing tags after a section")
        << QByteArray("<w:p><w:r><w:t>{/x}{#a}A{/a}{/a}</w:t></w:r></w:p>") << rec({{QStringLiteral("a"), 1}})
        << QStringList({QStringLiteral("{/x}A{/a}")});
    QTest::newRow("tag around a tab in one run")
        << QByteArray("<w:p><w:r><w:t>x{</w:t><w:tab/><w:t>v}y</w:t></w:r></w:p>")
        << rec({{QStringLiteral("v"), "V"}}) << QStringList({QStringLiteral("xV\ty")});
    QTest::newRow("tag over a hyperlink boundary in one paragraph") << QByteArray(
        "<w:p><w:r><w:t>a{</w:t></w:r><w:hyperlink r:id=\"rId5\"><w:r><w:t>v}b</w:t></w:r></w:hyperlink></w:p>")
                                                                    << rec({{QStringLiteral("v"), "V"}})
                                                                    << QStringList({QStringLiteral("aVb")});
    QTest::newRow("whitespace-only text kept")
        << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>{v}</w:t></w:r></w:p>")
        << rec({{QStringLiteral("v"), " "}}) << QStringList({QStringLiteral("  ")});
    QTest::newRow("section over paragraphs inside a copy of a list")
        << QByteArray("<w:p><w:r><w:t>{#rows}{n}</w:t></w:r></w:p>"
                      "<w:p><w:r><w:t>{#n}yes</w:t></w:r></w:p><w:p><w:r><w:t>{/n}</w:t></w:r></w:p>"
                      "<w:p><w:r><w:t>{/rows}end</w:t></w:r></w:p>")
        << rec({{QStringLiteral("rows"), ab}})
        << QStringList({QStringLiteral("a"), QStringLiteral("yes"), QString(), QStringLiteral("b"),
                        QStringLiteral("yes"), QString(), QStringLiteral("end")});
    const DocumentValue people = rec({{QStringLiteral("r"), ab}});
    QTest::newRow("row whose cell holds a control around the paragraph") << QByteArray(
        "<w:tbl><w:tr><w:tc><w:sdt><w:sdtContent><w:p><w:r><w:t>{#r}{n}</w:t></w:r></w:p></w:sdtContent></w:sdt></w:tc>"
        "<w:customXml><w:tc><w:p><w:r><w:t>-{/r}</w:t></w:r></w:p></w:tc></w:customXml></w:tr></w:tbl><w:p/>")
                                                                         << people
                                                                         << QStringList({QStringLiteral("a"),
                                                                                         QStringLiteral("-"),
                                                                                         QStringLiteral("b"),
                                                                                         QStringLiteral("-"),
                                                                                         QString()});
    QTest::newRow("tag around a picture without text")
        << QByteArray("<w:p><w:r><w:t>{n</w:t></w:r><w:r><w:drawing/></w:r><w:r><w:t>ame}!</w:t></w:r></w:p>")
        << rec({{QStringLiteral("name"), "V"}}) << QStringList({QStringLiteral("V[pic]!")});
    QTest::newRow("unclosed brace in the middle takes the rest")
        << QByteArray("<w:p><w:r><w:t>a {b</w:t></w:r></w:p><w:p><w:r><w:t>{v}</w:t></w:r></w:p>")
        << rec({{QStringLiteral("v"), "V"}}) << QStringList();
}

void TestDocumentPart::fills()
{
    QFETCH(QByteArray, content);
    QFETCH(DocumentValue, data);
    QFETCH(QStringList, expected);
    Filled f;
    fill(body(content.constData()), data, f);
    if (expected.isEmpty()) {
        // "{b" and "{v}" lie in different paragraphs: the first brace opens a tag
        // that the "}" of the second paragraph closes.
        QCOMPARE(f.error.code, ErrorCode::TagAcrossParagraphs);
        return;
    }
    QCOMPARE(f.error.code, ErrorCode::None);
    QCOMPARE(doctest::paragraphs(f.doc), expected);
}

void TestDocumentPart::joinKeepsEveryChildOfTheSecondPiece()
{
    const QByteArray xml = body(
        "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"a\"/>"
        "<w:r><w:t>A{#x}B</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>C{/x}D</w:t></w:r>"
        "<w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r></w:hyperlink><w:r><w:t>E</w:t></w:r></w:p>");
    Filled f;
    fill(xml, rec({}), f);
    QCOMPARE(f.error.code, ErrorCode::None);
    // No copy: before and after become one paragraph with the first one's
    // properties and bookmark, and the second piece's link in its place.
    QCOMPARE(doctest::paragraphs(f.doc), QStringList({QStringLiteral("ADlinkE")}));
    QCOMPARE(QByteArray(f.doc.select_node("//w:jc").node().attribute("w:val").value()), QByteArray("left"));
    QCOMPARE(int(f.doc.select_nodes("//w:pPr").size()), 1);
    QVERIFY(f.doc.select_node("//w:bookmarkStart"));
    QCOMPARE(QByteArray(f.doc.select_node("//w:p/w:hyperlink").node().attribute("r:id").value()),
             QByteArray("rId9"));

    Filled two;
    fill(xml, rec({{QStringLiteral("x"), list({rec({}), rec({})})}}), two);
    QCOMPARE(doctest::paragraphs(two.doc),
             QStringList({QStringLiteral("AB"), QStringLiteral("CB"), QStringLiteral("CDlinkE")}));
    QStringList aligns;
    for (pugi::xpath_node jc : two.doc.select_nodes("//w:p/w:pPr/w:jc"))
        aligns.append(QString::fromUtf8(jc.node().attribute("w:val").value()));
    QCOMPARE(aligns, QStringList({QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("right")}));
}

void TestDocumentPart::manySectionsInOneRun()
{
    // Splitting the run at each tag moves its shorter half; either way every piece
    // keeps the run's formatting and the text stays in order.
    QByteArray text;
    for (int i = 0; i < 9; ++i)
        text += "<w:t>{#a}" + QByteArray::number(i) + "{/a}</w:t><w:tab/>";
    Filled f;
    fill(body(("<w:p><w:r><w:rPr><w:b/></w:rPr>" + text + "</w:r></w:p>").constData()),
         rec({{QStringLiteral("a"), list({rec({}), rec({})})}}), f);
    QCOMPARE(f.error.code, ErrorCode::None);
    QString doubled;
    for (int i = 0; i < 9; ++i)
        doubled += QString::number(i) + QString::number(i) + QLatin1Char('\t');
    QCOMPARE(doctest::paragraphs(f.doc), QStringList({doubled}));
    for (pugi::xpath_node r : f.doc.select_nodes("//w:r"))
        QVERIFY(r.node().child("w:rPr").child("w:b"));
}

void TestDocumentPart::pictureMarkup()
{
    FakePictures pictures;
    Filled f;
    const PictureValue pic{QByteArray("GIF89a"), QStringLiteral("image/gif"), 33.3, 0.5};
    fill(body("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a{p}b</w:t></w:r></w:p>"),
         rec({{QStringLiteral("p"), pic}}), f, &pictures);
    QCOMPARE(f.error.code, ErrorCode::None);
    QCOMPARE(pictures.stored, QList<QByteArray>({QByteArray("GIF89a")}));
    QCOMPARE(doctest::paragraphs(f.doc), QStringList({QStringLiteral("a[pic]b")}));
    const pugi::xml_node r = f.doc.select_node("//w:r").node();
    QVERIFY(r.child("w:rPr").child("w:b"));
    const pugi::xml_node inl = r.child("w:drawing").child("wp:inline");
    QVERIFY(inl);
    QCOMPARE(QByteArray(inl.child("wp:extent").attribute("cx").value()), QByteArray("317183")); // 33.3 × 9525
    QCOMPARE(QByteArray(inl.child("wp:extent").attribute("cy").value()), QByteArray("4763"));
    QCOMPARE(QByteArray(inl.child("wp:docPr").attribute("id").value()), QByteArray("41"));
    QCOMPARE(QByteArray(inl.child("wp:docPr").attribute("name").value()), QByteArray("Picture 41"));
    QVERIFY(!inl.child("wp:docPr").attribute("descr"));
    QCOMPARE(QByteArray(inl.select_node(".//a:blip").node().attribute("r:embed").value()),
             QByteArray("rIdP1"));
    QVERIFY(inl.select_node(".//pic:spPr/a:ln/a:noFill"));
    QVERIFY(inl.select_node(".//pic:spPr/a:noFill"));
    QVERIFY(inl.select_node(".//pic:cNvPicPr/a:picLocks[@noChangeAspect='1']"));
}

void TestDocumentPart::copiedDrawingsGetUniqueIds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<DocumentValue>("data");
    QTest::addColumn<int>("drawings");

    // A drawing of the template itself (id 7) inside the repeated part.
    const QByteArray drawing =
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"7\" name=\"Logo\"/></wp:inline></w:drawing></w:r>";
    const DocumentValue three = rec({{QStringLiteral("a"), list({rec({}), rec({}), rec({})})}});
    QTest::newRow("paragraph flow") << "<w:p><w:r><w:t>{#a}</w:t></w:r>" + drawing
            + "<w:r><w:t>{/a}</w:t></w:r></w:p>"
                                    << three << 3;
    QTest::newRow("paragraphs") << "<w:p><w:r><w:t>{#a}</w:t></w:r></w:p><w:p>" + drawing
            + "</w:p><w:p><w:r><w:t>{/a}</w:t></w:r></w:p>"
                                << three << 3;
    QTest::newRow("table rows") << "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#a}</w:t></w:r>" + drawing
            + "<w:r><w:t>{/a}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                                << three << 3;
    const DocumentValue nested = rec({{QStringLiteral("a"),
                                       list({rec({{QStringLiteral("b"), list({rec({}), rec({})})}}),
                                             rec({{QStringLiteral("b"), list({rec({}), rec({})})}})})}});
    QTest::newRow("nested sections") << "<w:p><w:r><w:t>{#a}{#b}</w:t></w:r>" + drawing
            + "<w:r><w:t>{/b}{/a}</w:t></w:r></w:p>"
                                     << nested << 4;
    const DocumentValue withPicture = rec(
        {{QStringLiteral("a"),
          list({rec({{QStringLiteral("p"),
                      PictureValue{QByteArray("GIF89a"), QStringLiteral("image/gif"), 1, 1}}}),
                rec({{QStringLiteral("p"),
                      PictureValue{QByteArray("GIF89a"), QStringLiteral("image/gif"), 1, 1}}})})}});
    QTest::newRow("beside new pictures")
        << "<w:p><w:r><w:t>{#a}{p}</w:t></w:r>" + drawing + "<w:r><w:t>{/a}</w:t></w:r></w:p>" << withPicture
        << 4;
}

void TestDocumentPart::copiedDrawingsGetUniqueIds()
{
    QFETCH(QByteArray, content);
    QFETCH(DocumentValue, data);
    QFETCH(int, drawings);
    FakePictures pictures;
    Filled f;
    fill(body(content.constData()), data, f, &pictures);
    QCOMPARE(f.error.code, ErrorCode::None);
    QStringList ids;
    for (pugi::xpath_node d : f.doc.select_nodes("//wp:docPr"))
        ids.append(QString::fromUtf8(d.node().attribute("id").value()));
    QCOMPARE(ids.size(), drawings);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), drawings);
    QCOMPARE(ids.count(QStringLiteral("7")), 1); // the first copy keeps the template's id
}

void TestDocumentPart::tableWithoutRowsLeavesReadableDocument_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("check");
    QTest::newRow("table removed at the end of the body")
        << QByteArray(
               "<w:p><w:r><w:t>x</w:t></w:r></w:p>"
               "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#rows}{n}{/rows}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        << QStringList({QStringLiteral("x")})
        << QStringLiteral("/w:document/w:body/w:p[1]/following-sibling::w:sectPr");
    QTest::newRow("cell held only the emptied table")
        << QByteArray(
               "<w:tbl><w:tr><w:tc><w:tcPr/>"
               "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#rows}{n}{/rows}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
               "</w:tc></w:tr></w:tbl><w:p/>")
        << QStringList({QString(), QString()}) << QStringLiteral("/w:document/w:body/w:tbl/w:tr/w:tc/w:p");
    QTest::newRow("body left with no paragraph")
        << QByteArray("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#rows}{n}</w:t></w:r></w:p></w:tc></w:tr>"
                      "<w:tr><w:tc><w:p><w:r><w:t>{/rows}</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        << QStringList({QString()}) << QStringLiteral("/w:document/w:body/w:p");
}

void TestDocumentPart::tableWithoutRowsLeavesReadableDocument()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, check);
    Filled f;
    fill(body(content.constData()), rec({{QStringLiteral("rows"), list({})}}), f);
    QCOMPARE(f.error.code, ErrorCode::None);
    QCOMPARE(doctest::paragraphs(f.doc), expected);
    QVERIFY2(f.doc.select_node(check.toUtf8().constData()), f.xml.constData());
    // Every table left has a row.
    for (pugi::xpath_node t : f.doc.select_nodes("//w:tbl"))
        QVERIFY(t.node().child("w:tr"));
}

void TestDocumentPart::sectionNesting_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<ErrorCode>("refusal");
    QTest::newRow("at the limit") << kMaxSectionDepth << ErrorCode::None;
    QTest::newRow("one past") << kMaxSectionDepth + 1 << ErrorCode::TooDeep;
}

void TestDocumentPart::sectionNesting()
{
    QFETCH(int, depth);
    QFETCH(ErrorCode, refusal);
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "{#a}";
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += "{/a}";
    Filled f;
    fill(body(("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>").constData()),
         rec({{QStringLiteral("a"), true}}), f);
    QCOMPARE(f.error.code, refusal);
    if (refusal == ErrorCode::None)
        QCOMPARE(doctest::paragraphs(f.doc), QStringList({QStringLiteral("x")}));
}

void TestDocumentPart::otherNamespacePrefix()
{
    const QByteArray xml(
        "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body>"
        "<p><r><t>{#rows}{n}{/rows}</t></r></p><sectPr/></body></document>");
    Filled f;
    fill(xml,
         rec({{QStringLiteral("rows"),
               list({rec({{QStringLiteral("n"), "a"}}), rec({{QStringLiteral("n"), "b"}})})}}),
         f);
    QCOMPARE(f.error.code, ErrorCode::None);
    QStringList texts;
    for (pugi::xpath_node t : f.doc.select_nodes("//t"))
        texts.append(QString::fromUtf8(t.node().text().get()));
    QCOMPARE(texts, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

void TestDocumentPart::writesDeclaration()
{
    Filled f;
    fill(body("<w:p><w:r><w:t>{v}</w:t></w:r></w:p>"), rec({{QStringLiteral("v"), "<a & \"b\" 'c'>"}}), f);
    QVERIFY(f.xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    QVERIFY2(f.xml.contains("&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"), f.xml.constData());
    // The text reads back as it was given.
    pugi::xml_document back;
    QVERIFY(back.load_buffer(f.xml.constData(), size_t(f.xml.size())));
    QCOMPARE(QString::fromUtf8(back.select_node("//w:t").node().text().get()),
             QStringLiteral("<a & \"b\" 'c'>"));
}

void TestDocumentPart::copiesWrittenAtOnceGiveTheSameXml_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray row =
        "<w:tr><w:tc><w:p><w:r><w:t>{#rows}{n}</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#none}x{/none}</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc>"
        "<w:tc><w:p><w:r><w:t>{/rows}</w:t></w:r></w:p></w:tc></w:tr>";
    QTest::newRow("rows whose inner table empties") << "<w:tbl>" + row + "</w:tbl><w:p/>";
    QTest::newRow("numbered paragraphs") << QByteArray(
        "<w:p><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>{#rows}{n}</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>&amp;{/rows}</w:t></w:r></w:p><w:p><w:r><w:t>end</w:t></w:r></w:p>");
    QTest::newRow("rows in a loop over paragraphs") << "<w:p><w:r><w:t>{#rows}</w:t></w:r></w:p><w:tbl>" + row
            + "</w:tbl><w:p><w:r><w:t>{/rows}</w:t></w:r></w:p>";
    QTest::newRow("rows with a picture and a stray tag") << QByteArray(
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#rows}{p}{/x}{/rows}</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>");
    QByteArray deep = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>{#rows}</w:t></w:r></w:p>";
    for (int i = 0; i < 4; ++i)
        deep += "<w:tbl><w:tr><w:tc>";
    deep += "<w:p><w:r><w:t>{p}</w:t></w:r></w:p>";
    for (int i = 0; i < 4; ++i)
        deep += "</w:tc></w:tr></w:tbl>";
    deep += "<w:p><w:r><w:t>{/rows}</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>";
    QTest::newRow("rows too deep once filled") << deep;
}

// Copies of a section in the document itself may be written out as XML while
// filling; the part then reads exactly as if they had stayed nodes.
void TestDocumentPart::copiesWrittenAtOnceGiveTheSameXml()
{
    QFETCH(QByteArray, content);
    const PictureValue pic{QByteArray("GIF89a"), QStringLiteral("image/gif"), 2, 2};
    const DocumentValue data = rec({{QStringLiteral("rows"),
                                     list({rec({{QStringLiteral("n"), "a<"}, {QStringLiteral("p"), pic}}),
                                           rec({{QStringLiteral("n"), "b"}}), rec({})})}});
    const QByteArray xml = body(content.constData());
    FakePictures pictures1, pictures2;
    pugi::xml_document nodes, written;
    QVERIFY(nodes.load_buffer(xml.constData(), size_t(xml.size()), kDocumentParseOptions));
    QVERIFY(written.load_buffer(xml.constData(), size_t(xml.size()), kDocumentParseOptions));
    EngineError e1, e2;
    DocumentFrozenText frozen;
    const bool ok1 = fillDocumentPart(nodes, data, &pictures1, &e1);
    const bool ok2 = fillDocumentPart(written, data, &pictures2, &e2, &frozen);
    QCOMPARE(ok2, ok1);
    QCOMPARE(e2.code, e1.code);
    if (!ok1) {
        QCOMPARE(e1.code, ErrorCode::TooDeep);
        return;
    }
    QVERIFY(QTest::currentDataTag() == QByteArray("rows in a loop over paragraphs")
            || !frozen.pieces.empty());
    const QByteArray expected = writeDocumentPart(nodes);
    QCOMPARE(writeDocumentPart(written, &frozen), expected);
    // Deflated as it is written: the entry inflates to the same text.
    const std::optional<ZipRawEntry> entry = writeDocumentPartDeflated(written, &frozen, 6);
    QVERIFY(entry);
    ZipWriter zip;
    zip.addRaw(QStringLiteral("part.xml"), *entry);
    QString error;
    const std::optional<QByteArray> archive = zip.finish(&error);
    QVERIFY(archive);
    QCOMPARE(doctest::part(*archive, QStringLiteral("part.xml")).value_or(QByteArray()), expected);
}

QTEST_GUILESS_MAIN(TestDocumentPart)
#include "test_document_part.moc"
