// The document template generator on 1,000 data rows, each with its own in-cell
// picture (WPS Office's form, a 20 KB PNG photo each): reading the data workbook,
// one document with every row, and the per-row ZIP.
//
//   bench_word_template                       run the benchmarks
//   bench_word_template --write-data=DIR      write DIR/data.xlsx and DIR/form.docx
//                                             for orvane-bench gen-docx (memory)

#include "TemplateGenerators/DataWorkbook.h"
#include "TemplateGenerators/DocumentGeneration.h"
#include "package/Zip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

const int kRows = 1000;

QByteArray formTemplate()
{
    const QString path =
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../tests/data/docx/form.docx"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// A photo-like PNG that does not compress: 84 x 84 pixels of noise, about 20 KB.
QByteArray photo(std::mt19937& random)
{
    QImage image(84, 84, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return b.data();
}

QByteArray esc(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

// A workbook as WPS Office writes one with pictures in cells.
QByteArray dataWorkbook()
{
    std::mt19937 random(11);
    const QStringList titles{QStringLiteral("序号"),     QStringLiteral("姓名"),     QStringLiteral("性别"),
                             QStringLiteral("出生日期"), QStringLiteral("学历"),     QStringLiteral("专业"),
                             QStringLiteral("手机"),     QStringLiteral("邮箱"),     QStringLiteral("籍贯"),
                             QStringLiteral("政治面貌"), QStringLiteral("婚姻状况"), QStringLiteral("地址"),
                             QStringLiteral("照片")};
    auto cell = [](int row, int column, const QByteArray& inner) {
        const QByteArray ref = QByteArray(1, char('A' + column)) + QByteArray::number(row);
        return "<c r=\"" + ref + "\"" + inner;
    };
    auto text = [&](int row, int column, const QString& s) {
        return cell(row, column, " t=\"inlineStr\"><is><t>" + esc(s) + "</t></is></c>");
    };
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">";
    for (int c = 0; c < titles.size(); ++c)
        sheet += text(1, c, titles[c]);
    sheet += "</row>";
    QByteArray images = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<etc:cellImages "
                        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                        "xmlns:etc=\"http://www.wps.cn/officeDocument/2017/etCustomData\">";
    QByteArray imageRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    ooxml::ZipWriter media;
    QList<QPair<QString, QByteArray>> pictures;
    for (int i = 1; i <= kRows; ++i) {
        const int r = i + 1;
        const QByteArray n = QByteArray::number(i);
        const QByteArray id = "ID_" + QByteArray::number(0xA000000 + i, 16).toUpper();
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        sheet += text(r, 0, QString::number(i));
        sheet += text(r, 1, QStringLiteral("张三%1").arg(i));
        sheet += text(r, 2, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        sheet += text(r, 3, QStringLiteral("1996-02-18"));
        sheet += text(r, 4, QStringLiteral("本科"));
        sheet += text(r, 5, QStringLiteral("计算机科学与技术"));
        sheet += cell(r, 6, "><v>" + QByteArray::number(13800000000LL + i) + "</v></c>");
        sheet += text(r, 7, QStringLiteral("user%1@example.org").arg(i));
        sheet += text(r, 8, QStringLiteral("江苏南京"));
        sheet += text(r, 9, QStringLiteral("群众"));
        sheet += text(r, 10, QStringLiteral("未婚"));
        sheet += text(r, 11, QStringLiteral("南京市玄武区某某路%1号").arg(i));
        sheet += cell(r, 12,
                      " t=\"str\"><f>_xlfn.DISPIMG(&quot;" + id + "&quot;,1)</f><v>=DISPIMG(&quot;" + id
                          + "&quot;,1)</v></c>");
        sheet += "</row>";
        images += "<etc:cellImage><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + n + "\" name=\"" + id
            + "\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId" + n
            + "\"/></xdr:blipFill><xdr:spPr/></xdr:pic></etc:cellImage>";
        imageRels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image"
            + n + ".png\"/>";
        pictures.append({QStringLiteral("xl/media/image%1.png").arg(i), photo(random)});
    }
    sheet += "</sheetData></worksheet>";
    images += "</etc:cellImages>";
    imageRels += "</Relationships>";

    const QByteArray od = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    ooxml::ZipWriter w;
    w.addFile(
        QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/cellimages.xml\" ContentType=\"application/vnd.wps-officedocument.cellimage+xml\"/></Types>");
    w.addFile(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + od + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    w.addFile(
        QStringLiteral("xl/workbook.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\""
            + od.chopped(1)
            + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    w.addFile(
        QStringLiteral("xl/_rels/workbook.xml.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\""
            + od
            + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://www.wps.cn/officeDocument/2020/cellImage\" Target=\"cellimages.xml\"/></Relationships>");
    w.addFile(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    w.addFile(QStringLiteral("xl/cellimages.xml"), images);
    w.addFile(QStringLiteral("xl/_rels/cellimages.xml.rels"), imageRels);
    for (const auto& p : pictures)
        w.addFile(p.first, p.second, ooxml::ZipWriter::Stored);
    return *w.finish(static_cast<ooxml::EngineError*>(nullptr));
}

const QByteArray& data()
{
    static const QByteArray bytes = dataWorkbook();
    return bytes;
}

const DataTable& table()
{
    static const DataTable t = *readDataWorkbook(data());
    return t;
}

void BM_ReadDataWorkbook(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<DataTable> t = readDataWorkbook(data());
        if (!t || t->rows.size() != kRows)
            state.SkipWithError("data workbook not read");
        benchmark::DoNotOptimize(t);
    }
    state.counters["input_MB"] = double(data().size()) / 1e6;
}

void BM_OneDocument(benchmark::State& state)
{
    const QByteArray tpl = formTemplate();
    qint64 size = 0;
    for (auto _ : state) {
        const GenerationResult r = generateAllRows(tpl, table().rows);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.detail));
        size = r.bytes.size();
    }
    state.counters["output_MB"] = double(size) / 1e6;
}

void BM_ReadAndOneDocument(benchmark::State& state)
{
    const QByteArray tpl = formTemplate();
    for (auto _ : state) {
        const GenerationResult r = generateAllRows(tpl, readDataWorkbook(data())->rows);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.detail));
        benchmark::DoNotOptimize(r.bytes.constData());
    }
}

void BM_PerRowZip(benchmark::State& state)
{
    const QByteArray tpl = formTemplate();
    qint64 size = 0;
    for (auto _ : state) {
        const GenerationResult r = generatePerRow(tpl, table().rows, QStringLiteral("序号"));
        if (!r.ok() || r.entryNames.size() != kRows)
            state.SkipWithError(qPrintable(r.detail));
        size = r.bytes.size();
    }
    state.counters["output_MB"] = double(size) / 1e6;
}

// The preview's share of a refresh with the sample: the sample's data read and the
// form filled with its nine rows (laying out the pages comes on top).
void BM_SamplePreviewFill(benchmark::State& state)
{
    const QString path = QFileInfo(QString::fromUtf8(__FILE__))
                             .dir()
                             .filePath(QStringLiteral("../resources/files/文档模板生成_示例文件.zip"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    ooxml::ZipReader zip;
    QString error;
    const QByteArray archive = f.readAll();
    zip.open(archive, &error);
    const QByteArray tpl = *zip.read(zip.indexOf(QStringLiteral("文档模板.docx")), &error);
    const QByteArray xlsx = *zip.read(zip.indexOf(QStringLiteral("表格数据.xlsx")), &error);
    for (auto _ : state) {
        const GenerationResult r = generateAllRows(tpl, readDataWorkbook(xlsx)->rows);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.detail));
        benchmark::DoNotOptimize(r.bytes.constData());
    }
}

BENCHMARK(BM_SamplePreviewFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDataWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndOneDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PerRowZip)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-data=", 13) == 0) {
            const QDir dir(QString::fromLocal8Bit(argv[i] + 13));
            QFile x(dir.filePath(QStringLiteral("data.xlsx")));
            QFile d(dir.filePath(QStringLiteral("form.docx")));
            if (!x.open(QIODevice::WriteOnly) || !d.open(QIODevice::WriteOnly))
                return 1;
            x.write(data());
            d.write(formTemplate());
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
