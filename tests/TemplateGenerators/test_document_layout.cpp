// Pagination of the document view on small documents built here, its fonts, and
// the view widget driven as a user would (scrolling with keys).

#include "DocxBuilder.h"
#include "WordTemplateSupport.h"
#include "TemplateGenerators/DocumentGeneration.h"
#include "TemplateGenerators/DocumentView.h"
#include "doclayout/DocumentLayout.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

namespace {

// A small page: 200 x 100 pt, 10 pt margins all round, so 80 pt of body; header
// and footer 0 pt from the edges.
const QByteArray kSmallPage =
    "<w:pgSz w:w=\"4000\" w:h=\"2000\"/><w:pgMar w:top=\"200\" w:right=\"200\" w:bottom=\"200\" w:left=\"200\" "
    "w:header=\"0\" w:footer=\"0\"/>";

// A paragraph exactly 20 pt tall: four fit on a small page.
QByteArray line(const QByteArray& text, const QByteArray& extraPPr = {}, const QByteArray& runs = {})
{
    return "<w:p><w:pPr>" + extraPPr
        + "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
          "<w:r><w:t xml:space=\"preserve\">"
        + text + "</w:t></w:r>" + runs + "</w:p>";
}

QByteArray smallSection(const QByteArray& extra = {})
{
    return "<w:sectPr>" + kSmallPage + extra + "</w:sectPr>";
}

std::shared_ptr<const DocumentPages> layout(const DocxBuilder& b)
{
    ooxml::EngineError error;
    auto pages = layoutDocx(b.build(), &error);
    if (!pages)
        qFatal("layout failed: %s", qPrintable(error.detail));
    return pages;
}

// Each page's text without line ends, pages joined by '|'.
QString pagesText(const DocumentPages& pages)
{
    QStringList out;
    for (int i = 0; i < pages.pageCount(); ++i)
        out.append(pages.pageText(i).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestDocumentLayout : public QObject {
    Q_OBJECT
private slots:
    void pagination_data();
    void pagination();
    void sectionPageSizes();
    void tableRowThatDoesNotFit();
    void footnoteMovesItsLine();
    void headersFootersAndPageNumbers();
    void endnotesAtTheEnd();
    void previewShowsTheTrackedChangesTheOutputKeeps();
    void picturesAtTheirExtent();
    void damagedDocument_data();
    void damagedDocument();
    void fontSubstitutes_data();
    void fontSubstitutes();
    void corpusSweep_data();
    void corpusSweep();
    void viewShowsPagesAndScrolls();
    void viewKeepsPagesWhenNewDocumentFails();
    void viewShowsMessageForDamagedFirstDocument();
    void viewDropsStaleLayout();
    void pagesOutliveTheLayoutThread();
    void viewPaintsAfterPoolThreadEnded();
};

void TestDocumentLayout::pagination_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("fits one page") << QByteArray(line("a") + line("b") + line("c") + line("d")
                                                 + smallSection())
                                   << "a b c d";
    QTest::newRow("fifth line flows over")
        << QByteArray(line("a") + line("b") + line("c") + line("d") + line("e") + smallSection())
        << "a b c d|e";
    QTest::newRow("explicit page break in a run")
        << QByteArray(line("a") + line("b", {}, "<w:r><w:br w:type=\"page\"/><w:t>c</w:t></w:r>") + line("d")
                      + smallSection())
        << "a b|c d";
    QTest::newRow("paragraph holding only a break") << QByteArray(
        line("a") + "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" + line("b") + smallSection())
                                                    << "a|b";
    QTest::newRow("page break before")
        << QByteArray(line("a") + line("b", "<w:pageBreakBefore/>") + line("c") + smallSection()) << "a|b c";
    QTest::newRow("page break before on the first paragraph")
        << QByteArray(line("a", "<w:pageBreakBefore/>") + line("b") + smallSection()) << "a b";
    QTest::newRow("section break, next page") << QByteArray(line("a") + "<w:p><w:pPr>" + smallSection()
                                                            + "</w:pPr></w:p>" + line("b") + smallSection())
                                              << "a|b";
    QTest::newRow("section break, continuous")
        << QByteArray(line("a") + "<w:p><w:pPr>" + smallSection() + "</w:pPr></w:p>" + line("b")
                      + smallSection("<w:type w:val=\"continuous\"/>"))
        << "a b";
    // 10 pt text needs less than a 20 pt grid line, and takes one whole: four
    // lines fill the page. Without the grid six would fit.
    QByteArray gridLines;
    for (const char* t : {"g1", "g2", "g3", "g4", "g5"})
        gridLines += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr><w:r><w:t>" + QByteArray(t)
            + "</w:t></w:r></w:p>";
    QTest::newRow("lines snap to the document grid")
        << QByteArray(gridLines + smallSection("<w:docGrid w:type=\"lines\" w:linePitch=\"400\"/>"))
        << "g1 g2 g3 g4|g5";
    QTest::newRow("no grid") << QByteArray(gridLines + smallSection()) << "g1 g2 g3 g4 g5";
    QTest::newRow("keep with next moves the heading") << QByteArray(
        line("a") + line("b") + line("c") + line("h", "<w:keepNext/>") + line("d") + smallSection())
                                                      << "a b c|h d";
    QTest::newRow("orphan line moves") // "x" wraps to two lines; only one would fit
        << QByteArray(
               line("a") + line("b") + line("c")
               + "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
                 "<w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>"
               + smallSection())
        << "a b c|one two";
    QTest::newRow("widow control off keeps a line") << QByteArray(
        line("a") + line("b") + line("c")
        + "<w:p><w:pPr><w:widowControl w:val=\"0\"/><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
          "<w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>"
        + smallSection()) << "a b c one|two";
}

void TestDocumentLayout::pagination()
{
    QFETCH(QByteArray, body);
    DocxBuilder b;
    b.body = body;
    const auto pages = layout(b);
    QTEST(pagesText(*pages), "text");
}

void TestDocumentLayout::sectionPageSizes()
{
    DocxBuilder b;
    b.body = line("a") + "<w:p><w:pPr>" + smallSection() + "</w:pPr></w:p>" + line("b")
        + "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\"/><w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\"/></w:sectPr>";
    const auto pages = layout(b);
    QCOMPARE(pages->pageCount(), 2);
    // Layout pixels: points * 96 / 72.
    QCOMPARE(pages->pageSize(0), QSizeF(200 * 96 / 72.0, 100 * 96 / 72.0));
    QCOMPARE(qRound(pages->pageSize(1).width()), qRound(841.9 * 96 / 72));
    const QImage img = pages->renderPage(0, 96);
    QCOMPARE(img.size(), QSize(267, 133));
}

void TestDocumentLayout::tableRowThatDoesNotFit()
{
    // Two lines, then a table: a heading row (20 pt) and two rows of 30 pt. On an
    // 80 pt page the second body row does not fit: it moves, under the repeated
    // heading row.
    auto row = [](const QByteArray& text, int twips, bool header) {
        return "<w:tr><w:trPr>" + QByteArray(header ? "<w:tblHeader/>" : "") + "<w:trHeight w:val=\""
            + QByteArray::number(twips) + "\" w:hRule=\"exact\"/></w:trPr><w:tc><w:p><w:r><w:t>" + text
            + "</w:t></w:r></w:p></w:tc></w:tr>";
    };
    DocxBuilder b;
    b.body = line("a") + "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>" + row("H", 400, true)
        + row("r1", 600, false) + row("r2", 600, false) + "</w:tbl>" + line("z") + smallSection();
    const auto pages = layout(b);
    QCOMPARE(pagesText(*pages), QStringLiteral("a H r1|H r2 z"));
}

void TestDocumentLayout::footnoteMovesItsLine()
{
    // The fourth line fits alone, not with its 20 pt note and the separator: line
    // and note move to the next page together.
    DocxBuilder b;
    b.footnotes =
        "<w:footnote w:id=\"1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
        "<w:r><w:footnoteRef/></w:r><w:r><w:t>note</w:t></w:r></w:p></w:footnote>";
    const QByteArray ref = "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
    b.body = line("a") + line("b") + line("c") + line("d", {}, ref) + smallSection();
    const auto pages = layout(b);
    QCOMPARE(pagesText(*pages), QStringLiteral("a b c|d1 1note"));

    // Without the note the same line stays.
    DocxBuilder plain;
    plain.body = line("a") + line("b") + line("c") + line("d") + smallSection();
    QCOMPARE(layout(plain)->pageCount(), 1);

    // A note called on the first line stays on the first page with it.
    DocxBuilder early;
    early.footnotes = b.footnotes;
    early.body = line("a", {}, ref) + line("b") + smallSection();
    QCOMPARE(pagesText(*layout(early)), QStringLiteral("a1 b 1note"));
}

void TestDocumentLayout::headersFootersAndPageNumbers()
{
    DocxBuilder b;
    const QByteArray page =
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>9</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    b.stories = {
        {"rIdH1", "<w:p><w:r><w:t>HEAD</w:t></w:r></w:p>"},
        {"rIdH2", "<w:p><w:r><w:t>FIRST</w:t></w:r></w:p>"},
        {"rIdF1",
         "<w:p><w:r><w:t>P</w:t></w:r>" + page
             + "<w:r><w:t>/</w:t></w:r><w:fldSimple w:instr=\"NUMPAGES\"><w:r><w:t>9</w:t></w:r></w:fldSimple></w:p>"}};
    // A roomier page so the header and footer leave body lines.
    b.body = line("a") + line("b", "<w:pageBreakBefore/>") + line("c", "<w:pageBreakBefore/>")
        + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/><w:headerReference w:type=\"first\" r:id=\"rIdH2\"/>"
          "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/><w:titlePg/>"
          "<w:pgSz w:w=\"8000\" w:h=\"6000\"/><w:pgMar w:top=\"1000\" w:right=\"200\" w:bottom=\"1000\" w:left=\"200\" "
          "w:header=\"100\" w:footer=\"100\"/></w:sectPr>";
    const auto pages = layout(b);
    // The first page has its own header and no footer (none named for it).
    QCOMPARE(pagesText(*pages), QStringLiteral("FIRST a|HEAD b P2/3|HEAD c P3/3"));
}

void TestDocumentLayout::endnotesAtTheEnd()
{
    DocxBuilder b;
    b.endnotes =
        "<w:endnote w:id=\"5\"><w:p><w:r><w:endnoteRef/></w:r><w:r><w:t>late</w:t></w:r></w:p></w:endnote>"
        "<w:endnote w:id=\"6\"><w:p><w:r><w:endnoteRef/></w:r><w:r><w:t>later</w:t></w:r></w:p></w:endnote>";
    b.body = line("a", {}, "<w:r><w:endnoteReference w:id=\"6\"/></w:r>")
        + line("b", {}, "<w:r><w:endnoteReference w:id=\"5\"/></w:r>") + line("c") + smallSection();
    const auto pages = layout(b);
    // Endnotes in the order the text calls them, numbered i, ii, after the text.
    QCOMPARE(pagesText(*pages), QStringLiteral("ai bii c|ilater iilate"));
}

void TestDocumentLayout::previewShowsTheTrackedChangesTheOutputKeeps()
{
    // A template holding a tracked deletion and a tag typed as a tracked
    // insertion, in the loop over the rows. The generated document keeps both changes as the template has
    // them, so opened in a word processor it shows the deleted name struck
    // through; the preview, which lays out that document, shows it too, and the
    // inserted tag filled.
    DocxBuilder b;
    b.body =
        "<w:p><w:r><w:t xml:space=\"preserve\">{#loop}姓名：</w:t></w:r>"
        "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>旧名</w:delText></w:r></w:del>"
        "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>{姓名}</w:t></w:r></w:ins><w:r><w:t>{/loop}</w:t></w:r></w:p>"
        + smallSection();
    QList<ooxml::DocumentRecord> rows{{{u"姓名"_qs, ooxml::DocumentValue(u"张三"_qs)}}};
    const GenerationResult r = generateAllRows(b.build(), rows);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const QByteArray xml = zipEntry(r.bytes, u"word/document.xml"_qs);
    QVERIFY(xml.contains("<w:delText>旧名</w:delText>"));
    QVERIFY2(xml.contains("<w:ins "), xml.constData());
    ooxml::EngineError error;
    const auto pages = layoutDocx(r.bytes, &error);
    QVERIFY(pages);
    QCOMPARE(pagesText(*pages), u"姓名：旧名张三"_qs);
}

void TestDocumentLayout::picturesAtTheirExtent()
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "PNG");
    }
    DocxBuilder b;
    b.images = {{"rIdImg1", png}};
    // A 60 x 30 pt picture at the start of the body (10 pt margins).
    b.body = "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>"
        + DocxBuilder::picture("rIdImg1", 60, 30) + "</w:p>" + smallSection();
    const auto pages = layout(b);
    QCOMPARE(pages->pageCount(), 1);
    const QImage img = pages->renderPage(0, 72); // one pixel per point
    QCOMPARE(img.pixelColor(15, 15), QColor(Qt::red));
    QCOMPARE(img.pixelColor(68, 38), QColor(Qt::red));
    QCOMPARE(img.pixelColor(72, 15), QColor(Qt::white)); // right of its 60 pt
    QCOMPARE(img.pixelColor(15, 42), QColor(Qt::white)); // below its 30 pt

    // A tall picture that does not fit after two lines goes to the next page.
    DocxBuilder tall;
    tall.images = b.images;
    tall.body = line("a") + line("b") + "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>"
        + DocxBuilder::picture("rIdImg1", 60, 50) + "</w:p>" + line("c") + smallSection();
    QCOMPARE(pagesText(*layout(tall)), QStringLiteral("a b|c"));
}

void TestDocumentLayout::damagedDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");
    QTest::newRow("not a zip") << QByteArray("PK nothing") << "not-zip";
    DocxBuilder b;
    b.body = "<w:p>";
    QTest::newRow("broken body") << b.build() << "broken-xml";
}

void TestDocumentLayout::damagedDocument()
{
    QFETCH(QByteArray, bytes);
    ooxml::EngineError error;
    QVERIFY(!layoutDocx(bytes, &error));
    QTEST(QString::fromLatin1(ooxml::errorCodeName(error.code)), "code");
}

void TestDocumentLayout::fontSubstitutes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("eastAsian");
    QTest::addColumn<QString>("sample");
    const QString chinese = QString::fromUtf8("报名表，姓名");
    QTest::newRow("宋体") << QString::fromUtf8("宋体") << true << chinese;
    QTest::newRow("SimSun") << QStringLiteral("SimSun") << true << chinese;
    QTest::newRow("黑体") << QString::fromUtf8("黑体") << true << chinese;
    QTest::newRow("微软雅黑 as a Latin font") << QString::fromUtf8("微软雅黑") << false << chinese;
    QTest::newRow("Latin name as East Asian font") << QStringLiteral("Times New Roman") << true << chinese;
    QTest::newRow("no name, East Asian") << QString() << true << chinese;
    QTest::newRow("Times New Roman") << QStringLiteral("Times New Roman") << false
                                     << QStringLiteral("Name, 2024");
    QTest::newRow("Calibri") << QStringLiteral("Calibri") << false << QStringLiteral("Name, 2024");
    QTest::newRow("Courier New") << QStringLiteral("Courier New") << false << QStringLiteral("Name, 2024");
    QTest::newRow("unknown") << QStringLiteral("Fancy Script Pro") << false << QStringLiteral("Name, 2024");
}

void TestDocumentLayout::fontSubstitutes()
{
    QFETCH(QString, name);
    QFETCH(bool, eastAsian);
    QFETCH(QString, sample);
    const QString family = substituteFontFamily(name, eastAsian);
    // Always an installed family that has every character of the sample: no
    // missing-glyph boxes.
    QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    for (QChar c : sample)
        QVERIFY2(raw.supportsCharacter(c), qPrintable(family + QLatin1String(" lacks ") + c));
}

void TestDocumentLayout::corpusSweep_data()
{
    // Documents written by other programs, hostile ones among them: each one lays
    // out or is refused with a reason, never crashes or hangs (ctest's time limit).
    QTest::addColumn<QString>("path");
    // ORVANE_CORPUS points elsewhere, for checkouts that do not sit beside it.
    const QString corpus = qEnvironmentVariableIsEmpty("ORVANE_CORPUS")
        ? QStringLiteral(ORVANE_SHARED_DIR "/corpus")
        : qEnvironmentVariable("ORVANE_CORPUS");
    QDirIterator it(corpus, {QStringLiteral("*.docx")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    if (paths.isEmpty())
        QTest::newRow("no corpus") << QString();
    for (const QString& p : paths)
        QTest::newRow(qPrintable(QFileInfo(p).fileName())) << p;
}

void TestDocumentLayout::corpusSweep()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("the shared corpus is not there");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    ooxml::EngineError error;
    const auto pages = layoutDocx(f.readAll(), &error);
    if (!pages) {
        QVERIFY(!error.ok());
        QVERIFY(!error.detail.isEmpty());
        return;
    }
    QVERIFY(pages->pageCount() >= 1);
    // The first page paints.
    const QImage img = pages->renderPage(0, 24);
    QVERIFY(!img.isNull());
}

namespace {

QByteArray manyPages(int lines)
{
    DocxBuilder b;
    QByteArray body;
    for (int i = 0; i < lines; ++i)
        body += line("line " + QByteArray::number(i));
    b.body = body + smallSection();
    return b.build();
}

} // namespace

void TestDocumentLayout::viewShowsPagesAndScrolls()
{
    DocumentView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy busy(&view, &DocumentView::busyChanged);
    QSignalSpy shown(&view, &DocumentView::documentShown);
    view.setDocument(manyPages(80)); // 20 pages
    QVERIFY(view.isBusy());
    QVERIFY(shown.wait(10000));
    QCOMPARE(shown.first().first().toInt(), 20);
    QVERIFY(!view.isBusy());
    QCOMPARE(busy.size(), 2);
    QCOMPARE(view.pageCount(), 20);
    // Pages fill the width less the margins; at this width about three show.
    const QList<int> top = view.pagesInView();
    QVERIFY(!top.isEmpty());
    QCOMPARE(top.first(), 0);
    QVERIFY2(top.size() < 6, qPrintable(QString::number(top.size())));
    QCOMPARE(qRound(view.pageRect(0).width()), view.viewport()->width() - 32);
    // Page Down as a user presses it, until the end.
    view.setFocus();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view.viewport(), Qt::Key_PageDown);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    const QList<int> bottom = view.pagesInView();
    QCOMPARE(bottom.last(), 19);
    QVERIFY(!bottom.contains(0));
}

void TestDocumentLayout::viewKeepsPagesWhenNewDocumentFails()
{
    DocumentView view;
    view.resize(300, 400);
    QSignalSpy shown(&view, &DocumentView::documentShown);
    QSignalSpy failed(&view, &DocumentView::documentFailed);
    view.setDocument(manyPages(8));
    QVERIFY(shown.wait(10000));
    QCOMPARE(view.pageCount(), 2);
    view.setDocument(QByteArray("not a document"));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().value<ooxml::ErrorCode>(), ooxml::ErrorCode::NotZip);
    QCOMPARE(view.pageCount(), 2);
    QVERIFY(view.message().isEmpty());
    QVERIFY(!view.isBusy());
}

void TestDocumentLayout::viewShowsMessageForDamagedFirstDocument()
{
    DocumentView view;
    view.resize(300, 400);
    QSignalSpy failed(&view, &DocumentView::documentFailed);
    view.setDocument(QByteArray("not a document"));
    QVERIFY(failed.wait(10000));
    QCOMPARE(view.pageCount(), 0);
    QCOMPARE(view.message(), QString::fromUtf8("无法预览：这不是有效的 Word 文档（.docx）"));
    // A good document afterwards replaces the message with pages.
    QSignalSpy shown(&view, &DocumentView::documentShown);
    view.setDocument(manyPages(4));
    QVERIFY(shown.wait(10000));
    QVERIFY(view.message().isEmpty());
    QCOMPARE(view.pageCount(), 1);
}

void TestDocumentLayout::viewDropsStaleLayout()
{
    DocumentView view;
    view.resize(300, 400);
    QSignalSpy shown(&view, &DocumentView::documentShown);
    QSignalSpy busy(&view, &DocumentView::busyChanged);
    // The long document is asked for first; its layout finishes after the second
    // request and must not replace the second one's pages.
    view.setDocument(manyPages(2000));
    view.setDocument(manyPages(4));
    QTRY_VERIFY_WITH_TIMEOUT(!view.isBusy(), 20000);
    QCOMPARE(view.pageCount(), 1);
    QTest::qWait(200);
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 20000);
    QCOMPARE(view.pageCount(), 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(busy.size(), 2); // on once, off once
}

namespace {

// Latin and Chinese text in several faces, a table and a footnote: every kind of
// font the layout resolves.
QByteArray mixedFontsDocument()
{
    DocxBuilder b;
    QByteArray body;
    for (int i = 0; i < 30; ++i)
        body += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"SimSun\"/><w:b/></w:rPr>"
                "<w:t>Row "
            + QByteArray::number(i)
            + " 张三 李四 王五 mixed text that wraps over the line end</w:t></w:r>"
              "<w:r><w:rPr><w:rFonts w:ascii=\"Courier New\"/><w:i/><w:sz w:val=\"30\"/></w:rPr>"
              "<w:t xml:space=\"preserve\"> code 赵六</w:t></w:r></w:p>";
    body +=
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr>"
        "<w:tc><w:p><w:r><w:t>单元格</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\"/></w:rPr><w:t>cell</w:t></w:r></w:p></w:tc>"
        "</w:tr></w:tbl>";
    b.body = body;
    return b.build();
}

} // namespace

void TestDocumentLayout::pagesOutliveTheLayoutThread()
{
    // The pages are laid out on a thread that then ends and takes its font cache
    // with it (as the pool ends an idle thread); painting them afterwards must not
    // reach anything of that thread's, and must look as a layout made here does.
    const QByteArray docx = mixedFontsDocument();
    std::shared_ptr<const DocumentPages> pages;
    QThread* worker = QThread::create([&] {
        ooxml::EngineError error;
        pages = layoutDocx(docx, &error);
    });
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
    QVERIFY(pages);

    ooxml::EngineError error;
    const auto reference = layoutDocx(docx, &error);
    QVERIFY(reference);
    QCOMPARE(pages->pageCount(), reference->pageCount());
    QVERIFY(pages->pageCount() >= 1);
    for (int i = 0; i < pages->pageCount(); ++i) {
        QCOMPARE(pages->pageText(i), reference->pageText(i));
        const QImage expected = reference->renderPage(i, 96);
        QCOMPARE(pages->renderPage(i, 96), expected);
        // Again, now from the layouts kept for painting.
        QCOMPARE(pages->renderPage(i, 96), expected);
    }
}

void TestDocumentLayout::viewPaintsAfterPoolThreadEnded()
{
    // As a user who ticks the preview and comes back later: the pool thread that
    // laid the pages out is gone by the time they are painted and scrolled.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int expiry = pool->expiryTimeout();
    pool->setExpiryTimeout(0);
    auto restore = qScopeGuard([&] { pool->setExpiryTimeout(expiry); });
    DocumentView view;
    view.resize(400, 500);
    QSignalSpy shown(&view, &DocumentView::documentShown);
    view.setDocument(mixedFontsDocument());
    QVERIFY(shown.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), 0, 20000);
    QTest::qWait(100); // the idle thread ends at once with no expiry time
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(view.viewport(), Qt::Key_PageDown);
    const QImage shot = view.viewport()->grab().toImage();
    // Text was drawn: some pixels are dark.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100)
                ++dark;
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
}

QTEST_MAIN(TestDocumentLayout)
#include "test_document_layout.moc"
