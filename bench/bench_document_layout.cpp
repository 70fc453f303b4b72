// Document view: layout of a long document (about 100 A4 pages of Chinese and
// Latin text with tables, a header and a page-number footer), nine one-page
// registration forms, the memory the laid-out pages hold, and painting one page;
// also the long document's text in two columns with text boxes.
//
// Targets: 100 pages laid out in under 300 ms; nine forms in under 100 ms; under
// 50 MB for 100 pages.

#include "doclayout/DocumentLayout.h"
#include "docx/DocModel.h"
#include "package/Zip.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

const QByteArray kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

QByteArray package(const QByteArray& body, bool withHeader, const QByteArray& sectExtra = {})
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ooxml::ZipWriter zip;
    zip.addFile(
        QStringLiteral("[Content_Types].xml"),
        head
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.addFile(
        QStringLiteral("_rels/.rels"),
        head
            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    zip.addFile(QStringLiteral("word/_rels/document.xml.rels"),
                head
                    + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rIdS\" Type=\""
                    + rel
                    + "styles\" Target=\"styles.xml\"/>"
                      "<Relationship Id=\"rIdH\" Type=\""
                    + rel
                    + "header\" Target=\"header1.xml\"/>"
                      "<Relationship Id=\"rIdF\" Type=\""
                    + rel + "footer\" Target=\"footer1.xml\"/></Relationships>");
    zip.addFile(
        QStringLiteral("word/styles.xml"),
        head + "<w:styles " + kNs
            + "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
              "w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
              "<w:spacing w:after=\"120\" w:line=\"300\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
              "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
              "<w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
              "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
              "<w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:style></w:styles>");
    zip.addFile(
        QStringLiteral("word/header1.xml"),
        head + "<w:hdr " + kNs
            + "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>人员登记资料汇编</w:t></w:r></w:p></w:hdr>");
    zip.addFile(
        QStringLiteral("word/footer1.xml"),
        head + "<w:ftr " + kNs
            + "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>第 </w:t></w:r>"
              "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple><w:r><w:t> 页</w:t></w:r></w:p></w:ftr>");
    const QByteArray sect = QByteArray("<w:sectPr>")
        + (withHeader ? "<w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
                        "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/>"
                      : "")
        + "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
          "w:left=\"1800\" w:header=\"851\" w:footer=\"992\"/>"
        + sectExtra + "</w:sectPr>";
    zip.addFile(QStringLiteral("word/document.xml"),
                head + "<w:document " + kNs + "><w:body>" + body + sect + "</w:body></w:document>");
    QString error;
    return zip.finish(&error).value_or(QByteArray());
}

QByteArray table(int rows)
{
    QByteArray t =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1500\"/>"
        "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1800\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>";
    for (int r = 0; r < rows; ++r) {
        t += "<w:tr>";
        for (int c = 0; c < 5; ++c) {
            if (c == 4 && r > 0) {
                t += "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>";
                continue;
            }
            t += "<w:tc>" + QByteArray(c == 4 ? "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" : "")
                + "<w:p><w:r><w:t>"
                + (c % 2 == 0 ? QByteArray("出生日期") : QByteArray("张三 Zhang San 1996-02-18"))
                + "</w:t></w:r></w:p></w:tc>";
        }
        t += "</w:tr>";
    }
    return t + "</w:tbl>";
}

// One paragraph's text of the long documents.
const QByteArray kEntryText =
    "根据本单位人员管理规定，现将报名人员的基本情况登记如下，请各部门认真核对姓名、性别、出生日期、学历、"
    "专业和联系方式等信息 (Registration 2024, No. 12345)，如有错误请及时告知办公室更正。";

// About 100 A4 pages of flowing text with a table every twenty paragraphs.
const QByteArray& longDocument()
{
    static const QByteArray doc = [] {
        QByteArray body;
        for (int i = 0; i < 1100; ++i) {
            body += "<w:p><w:pPr><w:ind w:firstLineChars=\"200\"/><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>"
                + QByteArray::number(i + 1) + ". " + kEntryText + "</w:t></w:r>"
                + (i % 7 == 0 ? QByteArray(
                       "<w:r><w:rPr><w:b/><w:color w:val=\"C00000\"/></w:rPr><w:t>重要</w:t></w:r>")
                              : QByteArray())
                + "</w:p>";
            if (i % 20 == 19)
                body += table(4);
        }
        return package(body, true);
    }();
    return doc;
}

// The long document's text in two columns with a line between them, and a text
// box of two paragraphs anchored to every twentieth paragraph.
const QByteArray& columnsDocument()
{
    static const QByteArray doc = [] {
        QByteArray body;
        const QByteArray box =
            "<w:r><w:drawing><wp:anchor behindDoc=\"0\"><wp:positionH relativeFrom=\"column\"><wp:posOffset>0"
            "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"
            "</wp:positionV><wp:extent cx=\"1270000\" cy=\"635000\"/><wp:wrapNone/><a:graphic><a:graphicData>"
            "<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>备注：张三 Zhang San</w:t></w:r></w:p><w:p><w:r>"
            "<w:t>联系电话 13800000000</w:t></w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>"
            "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
        for (int i = 0; i < 1100; ++i)
            body += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>" + QByteArray::number(i + 1) + ". "
                + kEntryText + "</w:t></w:r>" + (i % 20 == 0 ? box : QByteArray()) + "</w:p>";
        return package(body, true, "<w:cols w:num=\"2\" w:space=\"425\" w:sep=\"1\"/>");
    }();
    return doc;
}

// Nine filled registration forms, a page break between them.
const QByteArray& nineForms()
{
    static const QByteArray doc = [] {
        QByteArray body;
        for (int i = 0; i < 9; ++i) {
            body +=
                "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr><w:t>报名表</w:t></w:r></w:p>";
            body += table(7);
            if (i < 8)
                body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        }
        return package(body, false);
    }();
    return doc;
}

// Lays out a document read once before, as often as the benchmark asks.
void layoutRead(benchmark::State& state, const QByteArray& docx)
{
    ooxml::EngineError error;
    const std::optional<ooxml::DocModel> model = ooxml::readDocModel(docx, &error);
    int pages = 0;
    for (auto _ : state) {
        auto laid = layoutDocument(*model);
        pages = laid->pageCount();
        benchmark::DoNotOptimize(laid);
    }
    state.counters["pages"] = pages;
}

void layoutLong(benchmark::State& state)
{
    layoutRead(state, longDocument());
}

void layoutColumnsAndTextBoxes(benchmark::State& state)
{
    layoutRead(state, columnsDocument());
}

void readAndLayoutLong(benchmark::State& state)
{
    for (auto _ : state) {
        ooxml::EngineError error;
        auto laid = layoutDocx(longDocument(), &error);
        benchmark::DoNotOptimize(laid);
    }
}

void readAndLayoutNineForms(benchmark::State& state)
{
    int pages = 0;
    for (auto _ : state) {
        ooxml::EngineError error;
        auto laid = layoutDocx(nineForms(), &error);
        pages = laid->pageCount();
    }
    state.counters["pages"] = pages;
}

// Heap held by the laid-out pages of the long document (and its model, read
// inside), measured as the allocator's bytes in use before and after.
void memoryLong(benchmark::State& state)
{
    double mb = 0;
    int pages = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        ooxml::EngineError error;
        auto laid = layoutDocx(longDocument(), &error);
        // Painting fills the text layouts' glyph caches: count them too.
        QImage img(800, 1100, QImage::Format_RGB32);
        for (int i = 0; i < laid->pageCount(); ++i) {
            QPainter p(&img);
            laid->paint(i, &p);
        }
        const size_t after = mallinfo2().uordblks;
        mb = double(after - before) / (1024.0 * 1024.0);
        pages = laid->pageCount();
    }
    state.counters["MB"] = mb;
    state.counters["pages"] = pages;
}

void paintOnePage(benchmark::State& state)
{
    ooxml::EngineError error;
    auto laid = layoutDocx(longDocument(), &error);
    for (auto _ : state) {
        QImage img = laid->renderPage(int(state.range(0)), 96);
        benchmark::DoNotOptimize(img);
    }
}

// The first paint of a page: its text is shaped again on the painting thread
// (the worker's shaping stays with the worker).
void paintOnePageFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ooxml::EngineError error;
        auto laid = layoutDocx(longDocument(), &error);
        state.ResumeTiming();
        QImage img = laid->renderPage(int(state.range(0)), 96);
        benchmark::DoNotOptimize(img);
    }
}

} // namespace

BENCHMARK(layoutLong)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(layoutColumnsAndTextBoxes)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readAndLayoutLong)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(readAndLayoutNineForms)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(memoryLong)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(paintOnePage)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(paintOnePageFirstTime)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
