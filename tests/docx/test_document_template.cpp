// Filling of Word templates, checked on templates written by a word processor
// library (tools/make_docx_fixtures.py) by reading the XML of the filled package.

#include "docx/DocumentTemplate.h"
#include "package/Zip.h"
#include "support/Wine.h"

#include "test_document_util.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ooxml;
using doctest::fixture;
using doctest::paragraphsOf;

Q_DECLARE_METATYPE(ooxml::DocumentValue)
Q_DECLARE_METATYPE(ooxml::ErrorCode)

namespace {

DocumentValue rec(std::initializer_list<std::pair<const QString, DocumentValue>> fields)
{
    return DocumentValue(DocumentRecord(fields));
}

DocumentValue list(std::initializer_list<DocumentValue> items)
{
    return DocumentValue(DocumentList(items));
}

QByteArray fillOk(const QString& name, const DocumentValue& data)
{
    const DocumentFillResult r = FillDocumentTemplate(fixture(name), data);
    if (!r.ok())
        qWarning("refused: %s", qPrintable(r.error.detail));
    return r.document;
}

struct Xml {
    pugi::xml_document doc;
    explicit Xml(const std::optional<QByteArray>& bytes)
    {
        if (!bytes || !doctest::parse(*bytes, doc))
            qWarning("part missing or not XML");
    }
    pugi::xml_node body() const { return doc.document_element().child("w:body"); }
    pugi::xml_node paragraph(int index) const
    {
        int i = 0;
        for (pugi::xml_node p = body().child("w:p"); p; p = p.next_sibling("w:p"))
            if (i++ == index)
                return p;
        return {};
    }
};

// Runs of a paragraph as "formatting:text" pieces, formatting being the names of
// the run property elements (b, i, u, color) joined by '+'.
QStringList runsOf(const pugi::xml_node& p)
{
    QStringList out;
    for (pugi::xml_node r = p.child("w:r"); r; r = r.next_sibling("w:r")) {
        QStringList fmt;
        for (pugi::xml_node f = r.child("w:rPr").first_child(); f; f = f.next_sibling())
            fmt.append(QString::fromUtf8(f.name()).mid(2));
        QString text;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (std::strcmp(c.name(), "w:t") == 0)
                text += QString::fromUtf8(c.text().get());
            else if (std::strcmp(c.name(), "w:br") == 0)
                text += QLatin1Char('\n');
        }
        out.append(fmt.join(QLatin1Char('+')) + QLatin1Char(':') + text);
    }
    return out;
}

QString findLibreOffice()
{
    for (const char* name : {"libreoffice", "soffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// The text a reader sees, through LibreOffice's plain-text export.
QStringList readerText(const QByteArray& docx)
{
    const QString office = findLibreOffice();
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("filled.docx")));
    in.open(QIODevice::WriteOnly);
    in.write(docx);
    in.close();
    QProcess p;
    // A profile of its own, so runs in parallel do not wait on each other's lock.
    p.start(office,
            {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), dir.path(),
             in.fileName()});
    if (!p.waitForFinished(120000))
        return {QStringLiteral("<libreoffice did not finish>")};
    QFile out(dir.filePath(QStringLiteral("filled.txt")));
    if (!out.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no text: %1>").arg(QString::fromUtf8(p.readAllStandardError()))};
    QString text = QString::fromUtf8(out.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text of every paragraph of the body (table cells and controls included) as
// python-docx reads it: the runs directly in the paragraph. Empty when Debian's
// python-docx is not there; "<error ...>" when it cannot read the package.
const char kPythonDocxScript[] = R"(
import json, sys
try:
    import docx
    from docx.oxml.ns import qn
    from docx.text.paragraph import Paragraph
except ImportError:
    sys.exit(3)
d = docx.Document(sys.argv[1])
texts = [Paragraph(p, d).text for p in d.element.body.iter(qn('w:p'))]
sys.stdout.write(json.dumps(texts))
)";

std::optional<QStringList> pythonDocxParagraphs(const QByteArray& docx)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        return std::nullopt;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("filled.docx")));
    if (!file.open(QIODevice::WriteOnly) || file.write(docx) != docx.size())
        return QStringList{QStringLiteral("<error: cannot write>")};
    file.close();
    QProcess python;
    python.start(
        debianPython3(),
        {QStringLiteral("-c"), QString::fromUtf8(kPythonDocxScript), pathForUnixProgram(file.fileName())});
    python.waitForFinished(60000);
    if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 3)
        return std::nullopt;
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringList{
            QStringLiteral("<error: %1>").arg(QString::fromUtf8(python.readAllStandardError()))};
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        out.append(v.toString());
    return out;
}

QStringList docPrIds(const QByteArray& docx)
{
    Xml xml(doctest::part(docx, QStringLiteral("word/document.xml")));
    QStringList ids;
    for (pugi::xpath_node d : xml.doc.select_nodes("//wp:docPr"))
        ids.append(QString::fromUtf8(d.node().attribute("id").value()));
    return ids;
}

} // namespace

class TestDocumentTemplate : public QObject {
    Q_OBJECT

private slots:
    void splitTagTakesFirstRunFormatting();
    void textTags_data();
    void textTags();
    void lineFeedsBecomeBreaksInTheRun();
    void carriageReturnAloneIsABreak();
    void splitTagKeepsSurroundingRuns();
    void conditions_data();
    void conditions();
    void numberedParagraphs();
    void flowJoins_data();
    void flowJoins();
    void numberedSection_data();
    void numberedSection();
    void tableRows_data();
    void tableRows();
    void tableLeftWithoutRows();
    void refusals_data();
    void refusals();
    void pictureReusesIdenticalMedia();
    void pictureAddsMediaRelationshipAndType();
    void pictureWithoutSource();
    void headersAndFooters();
    void outputPackage();
    void readerSeesFilledFlow();
    void readerSeesFilledForm();
    void foreignDocuments_data();
    void foreignDocuments();
    void outsideTemplates_data();
    void outsideTemplates();
    void marksInLoopsAreUnique();
    void drawingIdsReadFromXml();
    void officeOpensMarksInLoops();
    void untouchedPartsOfThePackage();
    void templateFilledManyTimes();
};

void TestDocumentTemplate::splitTagTakesFirstRunFormatting()
{
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), rec({{QStringLiteral("姓名"), "张三"}}));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    // The label keeps its bold run; the value sits in the italic run where "{" was;
    // the red and underlined runs that held the rest of the tag are gone.
    QCOMPARE(runsOf(xml.paragraph(0)), QStringList({QStringLiteral("b:姓名："), QStringLiteral("i:张三")}));
}

void TestDocumentTemplate::textTags_data()
{
    QTest::addColumn<DocumentValue>("data");
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<QString>("expected");

    const DocumentValue empty = rec({});
    QTest::newRow("unknown and empty tags")
        << rec({{QStringLiteral("ghost2"), "x"}}) << 1 << QStringLiteral("[][][]");
    QTest::newRow("stray closing tag stays") << empty << 3 << QStringLiteral("stray {/b} kept");
    QTest::newRow("names of a section are not compared")
        << rec({{QStringLiteral("a"), true}, {QStringLiteral("x"), 1}}) << 4 << QStringLiteral("<in 1>");
    QTest::newRow("section with a missing name")
        << rec({{QStringLiteral("x"), 1}}) << 4 << QStringLiteral("<>");
    QTest::newRow("brace inside a tag, numbers, booleans") << rec({{QStringLiteral("{a"), "Q"},
                                                                   {QStringLiteral("n"), 2.5},
                                                                   {QStringLiteral("t"), true},
                                                                   {QStringLiteral("f"), false}})
                                                           << 5 << QStringLiteral("Q}|2.5|true|false");
    QTest::newRow("whole number") << rec({{QStringLiteral("n"), 1.0}}) << 5 << QStringLiteral("}|1||");
    QTest::newRow("tenth") << rec({{QStringLiteral("n"), 0.1}}) << 5 << QStringLiteral("}|0.1||");
    QTest::newRow("phone number stays digits")
        << rec({{QStringLiteral("n"), 13800138000.0}}) << 5 << QStringLiteral("}|13800138000||");
    QTest::newRow("1e23 in its shortest digits")
        << rec({{QStringLiteral("n"), 1e23}}) << 5 << QStringLiteral("}|100000000000000000000000||");
    QTest::newRow("date serial") << rec({{QStringLiteral("n"), 35113.0}}) << 5 << QStringLiteral("}|35113||");
    QTest::newRow("spaces kept") << rec({{QStringLiteral("v"), "  two  spaces "}}) << 2
                                 << QStringLiteral("X  two  spaces Y");
    QTest::newRow("unclosed brace at the end stays") << empty << 7 << QStringLiteral("price {");
    QTest::newRow("name with surrounding blanks matches")
        << rec({{QStringLiteral("ghost"), "g"}}) << 1 << QStringLiteral("[g][][]");
    QTest::newRow("case counts") << rec({{QStringLiteral("Ghost"), "g"}}) << 1 << QStringLiteral("[][][]");
    QTest::newRow("list renders empty")
        << rec({{QStringLiteral("v"), list({"a"})}}) << 2 << QStringLiteral("XY");
    QTest::newRow("characters XML cannot hold are dropped") << rec({{QStringLiteral("v"),
                                                                     QStringLiteral("a\x01\x0b"
                                                                                    "b")}})
                                                            << 2 << QStringLiteral("XabY");
}

void TestDocumentTemplate::textTags()
{
    QFETCH(DocumentValue, data);
    QFETCH(int, paragraph);
    QFETCH(QString, expected);
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), data);
    QVERIFY(!out.isEmpty());
    const QStringList paras = paragraphsOf(out);
    QVERIFY(paragraph < paras.size());
    QCOMPARE(paras.at(paragraph), expected);
}

void TestDocumentTemplate::lineFeedsBecomeBreaksInTheRun()
{
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), rec({{QStringLiteral("v"), "a\nb\r\nc"}}));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    const pugi::xml_node p = xml.paragraph(2);
    QCOMPARE(runsOf(p), QStringList({QStringLiteral("i:Xa\nb\ncY")}));
    // In order: X, a, break, b, break, c, Y, all in the one italic run.
    QStringList children;
    for (pugi::xml_node c = p.child("w:r").first_child(); c; c = c.next_sibling())
        children.append(QString::fromUtf8(c.name()) + QLatin1Char('=') + QString::fromUtf8(c.text().get()));
    QCOMPARE(children,
             QStringList({QStringLiteral("w:rPr="), QStringLiteral("w:t=X"), QStringLiteral("w:t=a"),
                          QStringLiteral("w:br="), QStringLiteral("w:t=b"), QStringLiteral("w:br="),
                          QStringLiteral("w:t=c"), QStringLiteral("w:t=Y")}));
    QCOMPARE(
        QString::fromUtf8(p.child("w:r").child("w:t").next_sibling("w:t").attribute("xml:space").value()),
        QStringLiteral("preserve"));
}

void TestDocumentTemplate::carriageReturnAloneIsABreak()
{
    // A spreadsheet cell's line end may be a carriage return alone (_x000D_).
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), rec({{QStringLiteral("v"), "a\rb\r"}}));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    QStringList children;
    for (pugi::xml_node c = xml.paragraph(2).child("w:r").first_child(); c; c = c.next_sibling())
        children.append(QString::fromUtf8(c.name()) + QLatin1Char('=') + QString::fromUtf8(c.text().get()));
    QCOMPARE(children,
             QStringList({QStringLiteral("w:rPr="), QStringLiteral("w:t=X"), QStringLiteral("w:t=a"),
                          QStringLiteral("w:br="), QStringLiteral("w:t=b"), QStringLiteral("w:br="),
                          QStringLiteral("w:t="), QStringLiteral("w:t=Y")}));
}

void TestDocumentTemplate::splitTagKeepsSurroundingRuns()
{
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), rec({{QStringLiteral("v"), "V"}}));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    // "a{" bold, "v" italic, "}b" underlined: the value joins the bold run after "a".
    QCOMPARE(runsOf(xml.paragraph(6)), QStringList({QStringLiteral("b:aV"), QStringLiteral("u:b")}));
}

void TestDocumentTemplate::conditions_data()
{
    QTest::addColumn<DocumentValue>("flag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty text") << DocumentValue("") << QStringLiteral("|");
    QTest::newRow("number 0") << DocumentValue(0) << QStringLiteral("|");
    QTest::newRow("missing") << DocumentValue() << QStringLiteral("|");
    QTest::newRow("false") << DocumentValue(false) << QStringLiteral("|");
    QTest::newRow("text 0") << DocumentValue("0") << QStringLiteral("(A)|");
    QTest::newRow("text yes") << DocumentValue("yes") << QStringLiteral("(A)|");
    QTest::newRow("number -1") << DocumentValue(-1) << QStringLiteral("(A)|");
    QTest::newRow("true") << DocumentValue(true) << QStringLiteral("(A)|");
    QTest::newRow("empty record") << rec({}) << QStringLiteral("(A)|");
    QTest::newRow("empty list") << list({}) << QStringLiteral("|");
}

void TestDocumentTemplate::conditions()
{
    QFETCH(DocumentValue, flag);
    QFETCH(QString, expected);
    DocumentRecord row{{QStringLiteral("name"), "A"}};
    if (!flag.isNothing())
        row.insert({QStringLiteral("flag"), flag});
    // The root has a name too: inside the condition the item's name must win.
    const DocumentValue data = rec({{QStringLiteral("name"), "ROOT"}, {QStringLiteral("rows"), list({row})}});
    const QByteArray out = fillOk(QStringLiteral("sections.docx"), data);
    QCOMPARE(paragraphsOf(out).value(0), expected);
}

void TestDocumentTemplate::numberedParagraphs()
{
    const DocumentValue data = rec(
        {{QStringLiteral("rows"),
          list({rec({{QStringLiteral("name"), "A"}}), rec({{QStringLiteral("name"), "B"}})})}});
    const QByteArray out = fillOk(QStringLiteral("sections.docx"), data);
    // Numbering from the paragraph's style only: copies stay inline. Numbering of the
    // paragraph's own: one paragraph per item, each still numbered.
    QCOMPARE(paragraphsOf(out),
             QStringList({QStringLiteral("||"), QStringLiteral("A;B;"), QStringLiteral("item A"),
                          QStringLiteral("item B"), QStringLiteral("end")}));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    QVERIFY(xml.paragraph(2).child("w:pPr").child("w:numPr"));
    QVERIFY(xml.paragraph(3).child("w:pPr").child("w:numPr"));
}

void TestDocumentTemplate::flowJoins_data()
{
    QTest::addColumn<DocumentValue>("items");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("centred"); // paragraphs with the closing paragraph's alignment

    QTest::newRow("two items")
        << list({rec({{QStringLiteral("name"), "A"}}), rec({{QStringLiteral("name"), "B"}})})
        << QStringList({QStringLiteral("title"), QStringLiteral("before start A"), QStringLiteral("middle A"),
                        QStringLiteral("end Astart B"), QStringLiteral("middle B"),
                        QStringLiteral("end B after"), QStringLiteral("tail")})
        << QStringList({QStringLiteral("end Astart B"), QStringLiteral("end B after")});
    QTest::newRow("one item") << list({rec({{QStringLiteral("name"), "A"}})})
                              << QStringList({QStringLiteral("title"), QStringLiteral("before start A"),
                                              QStringLiteral("middle A"), QStringLiteral("end A after"),
                                              QStringLiteral("tail")})
                              << QStringList({QStringLiteral("end A after")});
    QTest::newRow("no items") << list(
        {}) << QStringList({QStringLiteral("title"), QStringLiteral("before  after"), QStringLiteral("tail")})
                              << QStringList();
    QTest::newRow("condition true") << DocumentValue(true)
                                    << QStringList({QStringLiteral("title"),
                                                    QStringLiteral("before start ROOT"),
                                                    QStringLiteral("middle ROOT"),
                                                    QStringLiteral("end ROOT after"), QStringLiteral("tail")})
                                    << QStringList({QStringLiteral("end ROOT after")});
}

void TestDocumentTemplate::flowJoins()
{
    QFETCH(DocumentValue, items);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, centred);
    const QByteArray out = fillOk(QStringLiteral("flow.docx"),
                                  rec({{QStringLiteral("items"), items}, {QStringLiteral("name"), "ROOT"}}));
    QCOMPARE(paragraphsOf(out), expected);
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    QStringList centredSeen;
    for (pugi::xml_node p = xml.body().child("w:p"); p; p = p.next_sibling("w:p"))
        if (QByteArray(p.child("w:pPr").child("w:jc").attribute("w:val").value()) == "center")
            centredSeen.append(doctest::paragraphText(p));
    QCOMPARE(centredSeen, centred);
    // The text after the closing tag keeps its own italic run.
    const pugi::xml_node joined = xml.paragraph(expected.size() - 2);
    QCOMPARE(runsOf(joined).constLast(), QStringLiteral("i: after"));
}

void TestDocumentTemplate::numberedSection_data()
{
    QTest::addColumn<DocumentValue>("items");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two items") << list({rec({{QStringLiteral("name"), "A"}, {QStringLiteral("age"), 1}}),
                                        rec({{QStringLiteral("name"), "B"}, {QStringLiteral("age"), 2}})})
                               << QStringList({QStringLiteral("head"), QStringLiteral("keep A"),
                                               QStringLiteral("age 1"), QStringLiteral("keep B"),
                                               QStringLiteral("age 2"), QStringLiteral("foot")});
    QTest::newRow("no items") << list({}) << QStringList({QStringLiteral("head"), QStringLiteral("foot")});
    QTest::newRow("false") << DocumentValue(false)
                           << QStringList({QStringLiteral("head"), QStringLiteral("foot")});
}

void TestDocumentTemplate::numberedSection()
{
    QFETCH(DocumentValue, items);
    QFETCH(QStringList, expected);
    const QByteArray out = fillOk(QStringLiteral("numbered.docx"), rec({{QStringLiteral("items"), items}}));
    QCOMPARE(paragraphsOf(out), expected);
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    for (int i = 1; i + 1 < expected.size(); ++i)
        QVERIFY2(xml.paragraph(i).child("w:pPr").child("w:numPr"), qPrintable(expected.at(i)));
}

void TestDocumentTemplate::tableRows_data()
{
    QTest::addColumn<DocumentValue>("people");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("rows"); // rows of the first table

    const QStringList head{QStringLiteral("T"), QStringLiteral("Name"), QStringLiteral("Age")};
    const QStringList foot{QStringLiteral("total"), QStringLiteral("2"), QStringLiteral("between")};
    QTest::newRow("two items, three rows each")
        << list({rec({{QStringLiteral("name"), "A"}, {QStringLiteral("age"), 1}}),
                 rec({{QStringLiteral("name"), "B"}, {QStringLiteral("age"), 2}})})
        << head
            + QStringList({QStringLiteral("A"), QStringLiteral("first"), QStringLiteral("1"),
                           QStringLiteral("ACME"), QStringLiteral("last"), QStringLiteral("xy"),
                           QStringLiteral("B"), QStringLiteral("first"), QStringLiteral("2"),
                           QStringLiteral("ACME"), QStringLiteral("last"), QStringLiteral("xy")})
            + foot + QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("end")})
        << 8;
    QTest::newRow("item shadows the root")
        << list({rec({{QStringLiteral("name"), "A"}, {QStringLiteral("company"), "OWN"}})})
        << head
            + QStringList({QStringLiteral("A"), QStringLiteral("first"), QString(), QStringLiteral("OWN"),
                           QStringLiteral("last"), QStringLiteral("xy")})
            + foot + QStringList({QStringLiteral("A"), QStringLiteral("end")})
        << 5;
}

void TestDocumentTemplate::tableRows()
{
    QFETCH(DocumentValue, people);
    QFETCH(QStringList, expected);
    QFETCH(int, rows);
    const DocumentValue data = rec({{QStringLiteral("people"), people},
                                    {QStringLiteral("company"), "ACME"},
                                    {QStringLiteral("title"), "T"},
                                    {QStringLiteral("count"), 2}});
    const QByteArray out = fillOk(QStringLiteral("rows.docx"), data);
    QCOMPARE(paragraphsOf(out), expected);
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    const pugi::xml_node table = xml.body().child("w:tbl");
    int count = 0;
    for (pugi::xml_node tr = table.child("w:tr"); tr; tr = tr.next_sibling("w:tr"))
        ++count;
    QCOMPARE(count, rows);
    // The value keeps the bold of the run that held its tag.
    QCOMPARE(runsOf(table.child("w:tr").next_sibling("w:tr").child("w:tc").child("w:p")),
             QStringList({QStringLiteral("b:A")}));
}

void TestDocumentTemplate::tableLeftWithoutRows()
{
    const QByteArray out = fillOk(QStringLiteral("rows_alone.docx"),
                                  rec({{QStringLiteral("people"), list({})}}));
    QVERIFY(!out.isEmpty());
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    // The table whose only row repeated is gone; so is the nested one, and the outer
    // cell still holds a paragraph.
    QCOMPARE(int(xml.body().select_nodes("w:tbl").size()), 1);
    QCOMPARE(int(xml.doc.select_nodes("//w:tbl").size()), 1);
    QVERIFY(xml.body().child("w:tbl").child("w:tr").child("w:tc").child("w:p"));
    QCOMPARE(paragraphsOf(out),
             QStringList({QStringLiteral("head"), QString(), QString(), QStringLiteral("foot")}));

    // With two people every table keeps its rows.
    const DocumentValue two = rec(
        {{QStringLiteral("people"),
          list({rec({{QStringLiteral("name"), "A"}}), rec({{QStringLiteral("name"), "B"}})})}});
    QCOMPARE(paragraphsOf(fillOk(QStringLiteral("rows_alone.docx"), two)),
             QStringList({QStringLiteral("head"), QStringLiteral("A"), QStringLiteral("B"), QString(),
                          QStringLiteral("A"), QStringLiteral("B"), QString(), QStringLiteral("foot")}));
}

void TestDocumentTemplate::refusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<DocumentValue>("data");
    QTest::addColumn<ErrorCode>("refusal");

    const DocumentValue empty = rec({});
    const DocumentValue people = rec({{QStringLiteral("people"), list({rec({})})},
                                      {QStringLiteral("items"), list({rec({})})},
                                      {QStringLiteral("a"), true}});
    QTest::newRow("not a zip") << QStringLiteral("not_a_document.docx") << empty << ErrorCode::NotZip;
    QTest::newRow("no officeDocument")
        << QStringLiteral("refuse_no_document.docx") << empty << ErrorCode::NotDocument;
    QTest::newRow("tag across paragraphs")
        << QStringLiteral("refuse_across.docx") << empty << ErrorCode::TagAcrossParagraphs;
    QTest::newRow("unmatched opening tag")
        << QStringLiteral("refuse_unmatched.docx") << empty << ErrorCode::UnmatchedOpeningTag;
    QTest::newRow("paragraph and cell")
        << QStringLiteral("refuse_not_siblings.docx") << people << ErrorCode::SectionNotSiblings;
    QTest::newRow("paragraph and cell, false")
        << QStringLiteral("refuse_not_siblings.docx") << empty << ErrorCode::SectionNotSiblings;
    QTest::newRow("rows of two tables")
        << QStringLiteral("refuse_two_tables.docx") << people << ErrorCode::SectionNotSiblings;
    QTest::newRow("list paragraph and cell")
        << QStringLiteral("refuse_list_not_siblings.docx") << people << ErrorCode::SectionNotSiblings;
    QTest::newRow("text at depth 20")
        << QStringLiteral("depth20.docx") << rec({{QStringLiteral("v"), "x"}}) << ErrorCode::None;
    QTest::newRow("text at depth 21") << QStringLiteral("depth21.docx") << empty << ErrorCode::TooDeep;
    QTest::newRow("table six deep") << QStringLiteral("depth23.docx") << empty << ErrorCode::TooDeep;
    PictureValue pic{doctest::fixture(QStringLiteral("red.png")), QStringLiteral("image/png"), 10, 10};
    QTest::newRow("picture deep in tables")
        << QStringLiteral("depth20.docx") << rec({{QStringLiteral("v"), DocumentValue(pic)}})
        << ErrorCode::TooDeep;
    PictureValue tiff = pic;
    tiff.format = QStringLiteral("image/tiff");
    QTest::newRow("picture format") << QStringLiteral("pictures.docx")
                                    << rec({{QStringLiteral("photo"), DocumentValue(tiff)}})
                                    << ErrorCode::PictureFormat;
    QTest::newRow("picture format is case-exact")
        << QStringLiteral("pictures.docx")
        << rec({{QStringLiteral("photo"),
                 DocumentValue(PictureValue{pic.source, QStringLiteral("image/PNG"), 1, 1})}})
        << ErrorCode::PictureFormat;
}

void TestDocumentTemplate::refusals()
{
    QFETCH(QString, file);
    QFETCH(DocumentValue, data);
    QFETCH(ErrorCode, refusal);
    const DocumentFillResult r = FillDocumentTemplate(fixture(file), data);
    QCOMPARE(r.error.code, refusal);
    QCOMPARE(r.refusal, documentRefusalOf(refusal)); // the earlier name says the same
    QCOMPARE(r.reason, r.error.detail);
    QCOMPARE(r.document.isEmpty(), refusal != ErrorCode::None);
    QCOMPARE(r.error.detail.isEmpty(), refusal == ErrorCode::None);
    if (r.ok())
        QVERIFY(paragraphsOf(r.document).contains(QStringLiteral("deep x")));
    // The page names what the user typed: the tag, or the picture's format.
    const QHash<QString, QString> subjects{
        {QStringLiteral("unmatched opening tag"), QStringLiteral("{#loop}")},
        {QStringLiteral("tag across paragraphs"), QStringLiteral("{na")},
        {QStringLiteral("rows of two tables"), QStringLiteral("{#people}")},
        {QStringLiteral("picture format"), QStringLiteral("image/tiff")},
    };
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    if (subjects.contains(row))
        QCOMPARE(r.error.subject, subjects.value(row));
}

void TestDocumentTemplate::pictureReusesIdenticalMedia()
{
    const QByteArray red = fixture(QStringLiteral("red.png"));
    const QByteArray tpl = fixture(QStringLiteral("pictures.docx"));
    const QByteArray out = fillOk(
        QStringLiteral("pictures.docx"),
        rec({{QStringLiteral("photo"), PictureValue{red, QStringLiteral("image/png"), 4, 2}}}));
    ZipReader before, after;
    QString error;
    QVERIFY(before.open(tpl, &error));
    QVERIFY(after.open(out, &error));
    QCOMPARE(after.entries().size(), before.entries().size()); // no media part added
    QCOMPARE(*doctest::part(out, QStringLiteral("word/_rels/document.xml.rels")),
             *doctest::part(tpl, QStringLiteral("word/_rels/document.xml.rels")));
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    const pugi::xpath_node_set blips = xml.doc.select_nodes("//a:blip");
    QCOMPARE(int(blips.size()), 2);
    QCOMPARE(QString::fromUtf8(blips[1].node().attribute("r:embed").value()), QStringLiteral("rId9"));
    QCOMPARE(paragraphsOf(out).value(2), QStringLiteral("photo [[pic]] end"));
}

void TestDocumentTemplate::pictureAddsMediaRelationshipAndType()
{
    const QByteArray blue = fixture(QStringLiteral("blue.png"));
    // A JPEG: the thumbnail the template's package carries.
    const QByteArray jpeg = *doctest::part(fixture(QStringLiteral("pictures.docx")),
                                           QStringLiteral("docProps/thumbnail.jpeg"));
    const QByteArray out = fillOk(
        QStringLiteral("pictures.docx"),
        rec({{QStringLiteral("photo"), PictureValue{blue, QStringLiteral("image/png"), 120, 80.5}},
             {QStringLiteral("photo2"), PictureValue{jpeg, QStringLiteral("image/jpeg"), 3, 3}}}));
    QCOMPARE(doctest::part(out, QStringLiteral("word/media/media1.png")).value_or(QByteArray()), blue);
    QCOMPARE(doctest::part(out, QStringLiteral("word/media/media1.jpg")).value_or(QByteArray()), jpeg);

    Xml rels(doctest::part(out, QStringLiteral("word/_rels/document.xml.rels")));
    QStringList added;
    for (pugi::xml_node r = rels.doc.document_element().first_child(); r; r = r.next_sibling())
        if (QByteArray(r.attribute("Target").value()).startsWith("media/media"))
            added.append(QString::fromUtf8(r.attribute("Id").value()) + QLatin1Char('=')
                         + QString::fromUtf8(r.attribute("Target").value()));
    QCOMPARE(
        added,
        QStringList({QStringLiteral("rId10=media/media1.png"), QStringLiteral("rId11=media/media1.jpg")}));

    Xml types(doctest::part(out, QStringLiteral("[Content_Types].xml")));
    QStringList defaults;
    for (pugi::xml_node d = types.doc.document_element().child("Default"); d; d = d.next_sibling("Default"))
        defaults.append(QString::fromUtf8(d.attribute("Extension").value()) + QLatin1Char('=')
                        + QString::fromUtf8(d.attribute("ContentType").value()));
    defaults.sort();
    // jpg added beside jpeg; png was already declared for the template's own picture.
    QCOMPARE(defaults,
             QStringList({QStringLiteral("jpeg=image/jpeg"), QStringLiteral("jpg=image/jpeg"),
                          QStringLiteral("png=image/png"),
                          QStringLiteral("rels=application/vnd.openxmlformats-package.relationships+xml"),
                          QStringLiteral("xml=application/xml")}));

    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    const pugi::xml_node inl = xml.doc.select_node("//w:p[3]//wp:inline").node();
    QVERIFY(inl);
    QCOMPARE(QByteArray(inl.child("wp:extent").attribute("cx").value()), QByteArray("1143000"));
    QCOMPARE(QByteArray(inl.child("wp:extent").attribute("cy").value()),
             QByteArray("766763")); // 80.5 × 9525 rounded
    QCOMPARE(QByteArray(inl.child("wp:cNvGraphicFramePr")
                            .child("a:graphicFrameLocks")
                            .attribute("noChangeAspect")
                            .value()),
             QByteArray("1"));
    QVERIFY(inl.select_node(".//a:stretch/a:fillRect"));
    QVERIFY(inl.select_node(".//adec:decorative[@val='1']"));
    QCOMPARE(QByteArray(inl.select_node(".//a:blip").node().attribute("r:embed").value()),
             QByteArray("rId10"));
    // Drawing ids: the template's picture has 1; new ones follow, each named after it.
    QStringList ids;
    for (pugi::xpath_node d : xml.doc.select_nodes("//wp:docPr"))
        ids.append(QString::fromUtf8(d.node().attribute("id").value()) + QLatin1Char(':')
                   + QString::fromUtf8(d.node().attribute("name").value()));
    QCOMPARE(ids,
             QStringList({QStringLiteral("1:Picture 1"), QStringLiteral("2:Picture 2"),
                          QStringLiteral("3:Picture 3")}));

    // The same new picture twice: one media part, one relationship.
    const QByteArray twice = fillOk(
        QStringLiteral("pictures.docx"),
        rec({{QStringLiteral("photo"), PictureValue{blue, QStringLiteral("image/png"), 1, 1}},
             {QStringLiteral("photo2"), PictureValue{blue, QStringLiteral("image/png"), 2, 2}}}));
    QVERIFY(doctest::part(twice, QStringLiteral("word/media/media1.png")));
    QVERIFY(!doctest::part(twice, QStringLiteral("word/media/media2.png")));
    Xml xml2(doctest::part(twice, QStringLiteral("word/document.xml")));
    const pugi::xpath_node_set blips = xml2.doc.select_nodes("//a:blip");
    QCOMPARE(int(blips.size()), 3);
    QCOMPARE(QByteArray(blips[1].node().attribute("r:embed").value()), QByteArray("rId10"));
    QCOMPARE(QByteArray(blips[2].node().attribute("r:embed").value()), QByteArray("rId10"));
}

void TestDocumentTemplate::pictureWithoutSource()
{
    const QByteArray out = fillOk(
        QStringLiteral("pictures.docx"),
        rec({{QStringLiteral("photo"), PictureValue{{}, QStringLiteral("image/png"), 9, 9}}}));
    QCOMPARE(paragraphsOf(out).value(2), QStringLiteral("photo [] end"));
    QVERIFY(!doctest::part(out, QStringLiteral("word/media/media1.png")));
}

void TestDocumentTemplate::headersAndFooters()
{
    const QByteArray tpl = fixture(QStringLiteral("headers.docx"));
    const QByteArray out = fillOk(QStringLiteral("headers.docx"),
                                  rec({{QStringLiteral("h"), "H"}, {QStringLiteral("f"), "F"}}));
    // The empty paragraph in between carries the first section's break.
    QCOMPARE(paragraphsOf(out),
             QStringList({QStringLiteral("first section H"), QString(), QStringLiteral("second section H")}));
    QStringList seen;
    ZipReader zip;
    QString error;
    QVERIFY(zip.open(out, &error));
    for (const ZipEntryInfo& e : zip.entries())
        if (e.name.startsWith(QLatin1String("word/header"))
            || e.name.startsWith(QLatin1String("word/footer")))
            seen += paragraphsOf(out, e.name);
    seen.sort();
    // The first section's own header is not filled: only the last section's are.
    QCOMPARE(seen,
             QStringList({QStringLiteral("even H"), QStringLiteral("first H"), QStringLiteral("footer F"),
                          QStringLiteral("header H"), QStringLiteral("old header {h}")}));
}

void TestDocumentTemplate::outputPackage()
{
    const QByteArray tpl = fixture(QStringLiteral("tags.docx"));
    const QByteArray out = fillOk(QStringLiteral("tags.docx"), rec({}));
    const QByteArray doc = doctest::part(out, QStringLiteral("word/document.xml")).value_or(QByteArray());
    QVERIFY(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    QVERIFY(!doc.contains("orvane"));
    ZipReader a, b;
    QString error;
    QVERIFY(a.open(tpl, &error));
    QVERIFY(b.open(out, &error));
    QCOMPARE(b.entries().size(), a.entries().size());
    for (int i = 0; i < a.entries().size(); ++i) {
        const QString name = a.entries()[i].name;
        QCOMPARE(b.entries()[i].name, name); // same order
        QCOMPARE(b.entries()[i].method, 8);
        if (name != QLatin1String("word/document.xml"))
            QCOMPARE(*b.read(i, &error), *a.read(i, &error));
    }
}

void TestDocumentTemplate::readerSeesFilledFlow()
{
    if (findLibreOffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    const DocumentValue data = rec(
        {{QStringLiteral("items"),
          list({rec({{QStringLiteral("name"), "A"}}), rec({{QStringLiteral("name"), "B"}})})}});
    QCOMPARE(
        readerText(fillOk(QStringLiteral("flow.docx"), data)),
        QStringList({QStringLiteral("title"), QStringLiteral("before start A"), QStringLiteral("middle A"),
                     QStringLiteral("end Astart B"), QStringLiteral("middle B"),
                     QStringLiteral("end B after"), QStringLiteral("tail")}));
    // A table left without rows is removed, and the document still opens.
    QCOMPARE(
        readerText(fillOk(QStringLiteral("rows_alone.docx"), rec({{QStringLiteral("people"), list({})}}))),
        QStringList({QStringLiteral("head"), QString(), QString(), QStringLiteral("foot")}));
}

void TestDocumentTemplate::readerSeesFilledForm()
{
    if (findLibreOffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    const PictureValue photo{fixture(QStringLiteral("red.png")), QStringLiteral("image/png"), 120, 120};
    auto person = [&](const char* name, const char* phone, bool next) {
        return rec({{QStringLiteral("姓名"), name},
                    {QStringLiteral("手机"), phone},
                    {QStringLiteral("照片"), photo},
                    {QStringLiteral("next"), next}});
    };
    const QByteArray out = fillOk(
        QStringLiteral("form.docx"),
        rec({{QStringLiteral("loop"),
              list({person("张三", "13800000001", true), person("李四", "13800000002", false)})}}));
    const QStringList lines = readerText(out);
    const QString all = lines.join(QLatin1Char('\n'));
    QCOMPARE(all.count(QStringLiteral("报名表")), 2);
    QVERIFY2(all.contains(QStringLiteral("张三")) && all.contains(QStringLiteral("李四")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("13800000002")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1Char('{')), qPrintable(all));
    // One page break between the two forms, none after the last.
    Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
    QCOMPARE(int(xml.doc.select_nodes("//w:br[@w:type='page']").size()), 1);
    QCOMPARE(int(xml.doc.select_nodes("//w:drawing").size()), 2);
}

void TestDocumentTemplate::foreignDocuments_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(ORVANE_SHARED_DIR "/corpus/poi-docx"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no document corpus here");
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

// Documents from other programs, hostile ones among them, filled with an empty
// record: each gives a package that opens again, or a refusal with a reason.
void TestDocumentTemplate::foreignDocuments()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const DocumentFillResult r = FillDocumentTemplate(f.readAll(), rec({}));
    if (!r.ok()) {
        QVERIFY(!r.error.detail.isEmpty());
        QVERIFY(r.document.isEmpty());
        return;
    }
    ZipReader zip;
    QString error;
    QVERIFY2(zip.open(r.document, &error), qPrintable(error));
    std::optional<QByteArray> rels = doctest::part(r.document, QStringLiteral("_rels/.rels"));
    QVERIFY(rels);
    QVERIFY(rels->contains("officeDocument"));
}

// Template shapes found outside: each filled and read back twice, as XML and by
// python-docx.
void TestDocumentTemplate::outsideTemplates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<DocumentValue>("data");
    QTest::addColumn<ErrorCode>("refusal");
    QTest::addColumn<QStringList>("paragraphs"); // as the XML holds them
    QTest::addColumn<QStringList>("read"); // as python-docx reads them

    QString lines;
    for (int i = 0; i < 2000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    const QString dots = QString(1500, QLatin1Char('.'));
    QString inlineCopies;
    for (int i = 0; i < 3; ++i)
        inlineCopies += QLatin1Char('a') + dots + QLatin1Char('y');
    QTest::newRow("join carries a closing tag in a control")
        << QStringLiteral("flow_join_control.docx")
        << rec({{QStringLiteral("s"), list({1, 2})},
                {QStringLiteral("o"), list({1, 2, 3})},
                {QStringLiteral("v"), lines},
                {QStringLiteral("name"), "N"}})
        << ErrorCode::None
        << QStringList({QStringLiteral("x"), QStringLiteral("x"),
                        lines + inlineCopies + dots.mid(1) + QLatin1Char('z'), QStringLiteral("after N")})
        << QStringList({QStringLiteral("x"), QStringLiteral("x"), lines + QStringLiteral("aaaz"),
                        QStringLiteral("after N")});

    const DocumentValue people = rec(
        {{QStringLiteral("people"),
          list({rec({{QStringLiteral("name"), "A"}, {QStringLiteral("age"), 1}}),
                rec({{QStringLiteral("name"), "B"}, {QStringLiteral("age"), 2}})})}});
    const QStringList rows({QStringLiteral("Name"), QStringLiteral("Age"), QStringLiteral("A"),
                            QStringLiteral("1"), QStringLiteral("B"), QStringLiteral("2"),
                            QStringLiteral("end")});
    QTest::newRow("row whose cells sit in a control and custom XML")
        << QStringLiteral("row_in_control.docx") << people << ErrorCode::None << rows << rows;

    QTest::newRow("pretty-printed text keeps what it showed")
        << QStringLiteral("pretty_text.docx")
        << rec({{QStringLiteral("name"), "V"}, {QStringLiteral("age"), 3}}) << ErrorCode::None
        << QStringList({QStringLiteral("Name: V"), QStringLiteral("[V]   and   3")})
        << QStringList({QStringLiteral("Name: V"), QStringLiteral("[V]   and   3")});

    QTest::newRow("tag around a text box")
        << QStringLiteral("tag_around_text_box.docx") << rec({{QStringLiteral("name"), "V"}})
        << ErrorCode::TagAcrossParagraphs << QStringList() << QStringList();

    QTest::newRow("join keeps a link, no items")
        << QStringLiteral("joined_hyperlink.docx") << rec({{QStringLiteral("items"), list({})}})
        << ErrorCode::None << QStringList({QStringLiteral("before  after link end")})
        << QStringList({QStringLiteral("before  after  end")});
    QTest::newRow("join keeps a link, two items")
        << QStringLiteral("joined_hyperlink.docx")
        << rec({{QStringLiteral("items"),
                 list({rec({{QStringLiteral("name"), "A"}}), rec({{QStringLiteral("name"), "B"}})})}})
        << ErrorCode::None
        << QStringList({QStringLiteral("before A"), QStringLiteral("B"), QStringLiteral(" after link end")})
        << QStringList({QStringLiteral("before A"), QStringLiteral("B"), QStringLiteral(" after  end")});

    const QStringList marks({QStringLiteral("head"), QStringLiteral("name: A"), QStringLiteral("age 1"),
                             QStringLiteral("name: B"), QStringLiteral("age 2"), QStringLiteral("end")});
    QTest::newRow("comment and bookmarks in a loop")
        << QStringLiteral("marks_in_loop.docx")
        << rec({{QStringLiteral("items"),
                 list({rec({{QStringLiteral("name"), "A"}, {QStringLiteral("age"), 1}}),
                       rec({{QStringLiteral("name"), "B"}, {QStringLiteral("age"), 2}})})}})
        << ErrorCode::None << marks << marks;
}

void TestDocumentTemplate::outsideTemplates()
{
    QFETCH(QString, file);
    QFETCH(DocumentValue, data);
    QFETCH(ErrorCode, refusal);
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, read);
    const DocumentFillResult r = FillDocumentTemplate(fixture(file), data);
    QVERIFY2(r.error.code == refusal, qPrintable(r.error.detail));
    if (!r.ok())
        return;
    QCOMPARE(paragraphsOf(r.document), paragraphs);
    SKIP_SECOND_READER_UNDER_WINE();
    const std::optional<QStringList> python = pythonDocxParagraphs(r.document);
    if (!python)
        QSKIP("python-docx is not installed");
    QCOMPARE(*python, read);
}

// Copies of a loop anchor the template's comment once and give every bookmark a
// name and id of its own; each bookmark end closes a bookmark of the document.
void TestDocumentTemplate::marksInLoopsAreUnique()
{
    for (int items : {0, 1, 3}) {
        DocumentList rows;
        for (int i = 0; i < items; ++i)
            rows.push_back(rec({{QStringLiteral("name"), QString::number(i)}}));
        const QByteArray out = fillOk(QStringLiteral("marks_in_loop.docx"),
                                      rec({{QStringLiteral("items"), DocumentValue(rows)}}));
        QVERIFY(!out.isEmpty());
        Xml xml(doctest::part(out, QStringLiteral("word/document.xml")));
        const int anchors = items > 0 ? 1 : 0;
        QCOMPARE(int(xml.doc.select_nodes("//w:commentRangeStart").size()), anchors);
        QCOMPARE(int(xml.doc.select_nodes("//w:commentRangeEnd").size()), anchors);
        QCOMPARE(int(xml.doc.select_nodes("//w:commentReference").size()), anchors);
        QSet<QString> names, ids;
        for (pugi::xpath_node b : xml.doc.select_nodes("//w:bookmarkStart")) {
            names.insert(QString::fromUtf8(b.node().attribute("w:name").value()));
            ids.insert(QString::fromUtf8(b.node().attribute("w:id").value()));
            QVERIFY(QString::fromUtf8(b.node().attribute("w:name").value()).size() <= 40);
        }
        QCOMPARE(int(names.size()), 2 * items);
        QCOMPARE(int(ids.size()), 2 * items);
        QSet<QString> ends;
        for (pugi::xpath_node e : xml.doc.select_nodes("//w:bookmarkEnd"))
            ends.insert(QString::fromUtf8(e.node().attribute("w:id").value()));
        QCOMPARE(ends, ids);
        if (items > 0)
            QVERIFY(names.contains(QStringLiteral("_GoBack")) && names.contains(QStringLiteral("total")));
        // The comment itself is left as it was.
        QCOMPARE(*doctest::part(out, QStringLiteral("word/comments.xml")),
                 *doctest::part(fixture(QStringLiteral("marks_in_loop.docx")),
                                QStringLiteral("word/comments.xml")));
    }
}

// The template writes its picture's id in single quotes after a line break: the
// copies and the added pictures still get ids of their own.
void TestDocumentTemplate::drawingIdsReadFromXml()
{
    const PictureValue red{fixture(QStringLiteral("red.png")), QStringLiteral("image/png"), 4, 2};
    const PictureValue blue{fixture(QStringLiteral("blue.png")), QStringLiteral("image/png"), 3, 3};
    const QByteArray out = fillOk(
        QStringLiteral("drawing_ids.docx"),
        rec({{QStringLiteral("items"),
              list({rec({{QStringLiteral("photo"), red}}), rec({{QStringLiteral("photo"), blue}})})}}));
    const QStringList ids = docPrIds(out);
    QCOMPARE(ids.size(), 4);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 4);
    QVERIFY(ids.contains(QStringLiteral("1"))); // the template's own picture keeps its id
    QCOMPARE(paragraphsOf(out),
             QStringList({QString(), QStringLiteral("[pic]"), QStringLiteral("photo [pic]"),
                          QStringLiteral("[pic]"), QStringLiteral("photo [pic]")}));
}

// LibreOffice opens a comment and bookmarks repeated by a loop (it refuses a
// comment anchored twice).
void TestDocumentTemplate::officeOpensMarksInLoops()
{
    const QString office = findLibreOffice();
    if (office.isEmpty())
        QSKIP("LibreOffice is not installed");
    const QByteArray out = fillOk(
        QStringLiteral("marks_in_loop.docx"),
        rec({{QStringLiteral("items"),
              list({rec({{QStringLiteral("name"), "甲"}}), rec({{QStringLiteral("name"), "乙"}}),
                    rec({{QStringLiteral("name"), "丙"}})})}}));
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("filled.docx")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(out);
    in.close();
    QProcess p;
    p.start(office,
            {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
             QStringLiteral("--outdir"), dir.path(), in.fileName()});
    QVERIFY(p.waitForFinished(180000));
    QFile pdf(dir.filePath(QStringLiteral("filled.pdf")));
    QVERIFY2(pdf.open(QIODevice::ReadOnly), p.readAllStandardError().constData());
    QVERIFY(pdf.readAll().startsWith("%PDF"));
    QCOMPARE(readerText(out),
             QStringList({QStringLiteral("head"), QStringLiteral("name: 甲"), QStringLiteral("age "),
                          QStringLiteral("name: 乙"), QStringLiteral("age "), QStringLiteral("name: 丙"),
                          QStringLiteral("age "), QStringLiteral("end")}));
}

// Parts the filler does not fill are neither read nor rewritten: a relationship
// part of a custom XML item that is not well-formed is carried over as it was.
void TestDocumentTemplate::untouchedPartsOfThePackage()
{
    const QString broken = QStringLiteral("customXml/_rels/item1.xml.rels");
    ZipReader in;
    QString error;
    QVERIFY(in.open(fixture(QStringLiteral("tags.docx")), &error));
    ZipWriter w;
    for (int i = 0; i < in.entries().size(); ++i) {
        const QString name = in.entries()[i].name;
        if (name == broken)
            w.addFile(name, "<Relationships><Relationship Id=");
        else
            w.addRaw(name, *in.readRaw(i, &error));
    }
    const QByteArray tpl = *w.finish(&error);
    const DocumentFillResult r = FillDocumentTemplate(tpl, rec({{QStringLiteral("name"), "V"}}));
    QVERIFY2(r.ok(), qPrintable(r.error.detail));
    ZipReader before, after;
    QVERIFY(before.open(tpl, &error));
    QVERIFY(after.open(r.document, &error));
    for (const QString& name :
         {broken, QStringLiteral("word/styles.xml"), QStringLiteral("docProps/thumbnail.jpeg")})
        QCOMPARE(after.readRaw(after.indexOf(name), &error)->data,
                 before.readRaw(before.indexOf(name), &error)->data);
}

// One template opened once and filled again and again gives, each time, what a
// fill from the bytes gives: nothing one fill adds shows up in the next.
void TestDocumentTemplate::templateFilledManyTimes()
{
    const QByteArray tpl = fixture(QStringLiteral("pictures.docx"));
    const QByteArray blue = fixture(QStringLiteral("blue.png"));
    const QList<DocumentValue> data{
        rec({{QStringLiteral("photo"), PictureValue{blue, QStringLiteral("image/png"), 4, 4}}}),
        rec({}),
        rec({{QStringLiteral("photo2"), PictureValue{blue, QStringLiteral("image/png"), 5, 5}}}),
    };
    const DocumentTemplate form(tpl);
    for (const DocumentValue& d : data) {
        const DocumentFillResult once = FillDocumentTemplate(tpl, d);
        const DocumentFillResult again = form.fill(d);
        QVERIFY2(again.ok(), qPrintable(again.error.detail));
        QCOMPARE(again.document, once.document);
    }
    QVERIFY(!doctest::part(form.fill(data[1]).document, QStringLiteral("word/media/media1.png")));

    const DocumentTemplate broken(fixture(QStringLiteral("not_a_document.docx")));
    for (int i = 0; i < 2; ++i) {
        const DocumentFillResult r = broken.fill(rec({}));
        QCOMPARE(r.error.code, ErrorCode::NotZip);
        QVERIFY(r.document.isEmpty());
        QVERIFY(!r.reason.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDocumentTemplate)
#include "test_document_template.moc"
