// Filling a one-page registration form (a table of 12 labelled cells and a photo
// cell) with 1,000 records, each with its own 20 KB picture: once as one document,
// once as 1,000 documents. Then a table whose one row repeats for 100,000 records,
// and one paragraph holding 40,000 sections.
//
// Memory counters: peakMB is the process's peak resident size after the run,
// fillMB how far filling raised it above the size before (data already built).

#include "docx/DocumentTemplate.h"
#include "package/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <random>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace ooxml;

const int kRecords = 1000;
const int kPictureBytes = 20 * 1024;

QByteArray fixture(const QString& name)
{
    const QString path =
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../tests/data/docx/") + name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

QByteArray formTemplate()
{
    return fixture(QStringLiteral("form.docx"));
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1e3;
}

// A package like `base` whose main document part is `documentXml`.
QByteArray withDocument(const QByteArray& base, const QByteArray& documentXml)
{
    ZipReader in;
    QString error;
    if (!in.open(base, &error))
        qFatal("%s", qPrintable(error));
    ZipWriter out;
    for (int i = 0; i < in.entries().size(); ++i) {
        const QString name = in.entries()[i].name;
        out.addFile(name, name == QLatin1String("word/document.xml") ? documentXml : *in.read(i, &error));
    }
    return *out.finish(&error);
}

// Photos as cameras and scanners give them: compressed, so deflate gains nothing.
QByteArray photo(std::mt19937& random)
{
    QByteArray bytes(kPictureBytes, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    bytes.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    return bytes;
}

std::vector<DocumentValue> records()
{
    std::mt19937 random(7);
    std::vector<DocumentValue> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const QString n = QString::number(i + 1);
        DocumentRecord r{
            {QStringLiteral("姓名"), QStringLiteral("张三%1").arg(n)},
            {QStringLiteral("性别"), QStringLiteral("男")},
            {QStringLiteral("出生日期"), QStringLiteral("1996-02-18")},
            {QStringLiteral("学历"), QStringLiteral("本科")},
            {QStringLiteral("专业"), QStringLiteral("计算机科学与技术")},
            {QStringLiteral("手机"), 13800000000.0 + i},
            {QStringLiteral("邮箱"), QStringLiteral("user%1@example.org").arg(n)},
            {QStringLiteral("籍贯"), QStringLiteral("江苏南京")},
            {QStringLiteral("政治面貌"), QStringLiteral("群众")},
            {QStringLiteral("婚姻状况"), QStringLiteral("未婚")},
            {QStringLiteral("地址"), QStringLiteral("南京市玄武区某某路%1号").arg(n)},
            {QStringLiteral("照片"), PictureValue{photo(random), QStringLiteral("image/jpeg"), 120, 120}},
            {QStringLiteral("next"), i + 1 < kRecords},
        };
        rows.emplace_back(std::move(r));
    }
    return rows;
}

void BM_FillOneDocument(benchmark::State& state)
{
    const QByteArray tpl = formTemplate();
    const DocumentValue data(DocumentRecord{{QStringLiteral("loop"), DocumentValue(records())}});
    qint64 size = 0;
    for (auto _ : state) {
        const DocumentFillResult r = FillDocumentTemplate(tpl, data);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error.detail));
        size = r.document.size();
        benchmark::DoNotOptimize(r.document.constData());
    }
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_FillOneDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillSeparateDocuments(benchmark::State& state)
{
    const QByteArray tpl = formTemplate();
    std::vector<DocumentValue> singles;
    for (const DocumentValue& row : records()) {
        DocumentRecord r = row.record();
        r.insert_or_assign(QStringLiteral("next"), DocumentValue(false));
        singles.emplace_back(
            DocumentRecord{{QStringLiteral("loop"), DocumentValue(DocumentList{DocumentValue(r)})}});
    }
    for (auto _ : state) {
        for (const DocumentValue& data : singles) {
            const DocumentFillResult r = FillDocumentTemplate(tpl, data);
            if (!r.ok())
                state.SkipWithError(qPrintable(r.error.detail));
            benchmark::DoNotOptimize(r.document.constData());
        }
    }
}
BENCHMARK(BM_FillSeparateDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

// A table of a title row and one row that repeats per record, four cells each,
// as a word processor writes it.
void BM_FillTableLoop(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QByteArray cell =
        "<w:tc><w:tcPr><w:tcW w:w=\"2074\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
        "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>%1</w:t></w:r></w:p></w:tc>";
    auto row = [&](const QStringList& texts) {
        QByteArray out = "<w:tr><w:trPr><w:jc w:val=\"center\"/></w:trPr>";
        for (const QString& t : texts)
            out += QString::fromUtf8(cell).arg(t).toUtf8();
        return out + "</w:tr>";
    };
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>人员名单</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/>"
        "<w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2074\"/><w:gridCol w:w=\"2074\"/>"
        "<w:gridCol w:w=\"2074\"/><w:gridCol w:w=\"2074\"/></w:tblGrid>"
        + row(
            {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("部门"), QStringLiteral("手机")})
        + row({QStringLiteral("{#loop}{序号}"), QStringLiteral("{姓名}"), QStringLiteral("{部门}"),
               QStringLiteral("{手机}{/loop}")})
        + "</w:tbl><w:p/><w:sectPr/></w:body></w:document>";
    const QByteArray tpl = withDocument(formTemplate(), xml);
    DocumentList list;
    list.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        list.emplace_back(DocumentRecord{
            {QStringLiteral("序号"), i + 1},
            {QStringLiteral("姓名"), QStringLiteral("张%1").arg(i % 997)},
            {QStringLiteral("部门"), QStringLiteral("第%1科").arg(i % 13)},
            {QStringLiteral("手机"), QStringLiteral("1380013%1").arg(i % 10000, 4, 10, QLatin1Char('0'))}});
    const DocumentValue data(DocumentRecord{{QStringLiteral("loop"), DocumentValue(std::move(list))}});
    const double before = residentMB();
    qint64 size = 0;
    for (auto _ : state) {
        const DocumentFillResult r = FillDocumentTemplate(tpl, data);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error.detail));
        size = r.document.size();
        benchmark::DoNotOptimize(r.document.constData());
    }
    state.counters["MB"] = double(size) / 1e6;
    state.counters["peakMB"] = peakMB();
    state.counters["fillMB"] = peakMB() - before;
}
BENCHMARK(BM_FillTableLoop)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One paragraph of many short sections, {#a}…{/a}: typed in one run (0) or each
// section in a run of its own, as formatting changes split typed text (1).
void BM_FillManySectionsInOneParagraph(benchmark::State& state)
{
    const int sections = int(state.range(0));
    const bool ownRuns = state.range(1) != 0;
    QByteArray p = "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr>";
    if (!ownRuns)
        p += "<w:r><w:t>";
    for (int i = 0; i < sections; ++i) {
        const QByteArray piece = "{#a}" + QByteArray::number(i % 10) + "{v}{/a} ";
        p += ownRuns ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + piece + "</w:t></w:r>"
                     : piece;
    }
    if (!ownRuns)
        p += "</w:t></w:r>";
    p += "</w:p>";
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + p + "<w:sectPr/></w:body></w:document>";
    const QByteArray tpl = withDocument(formTemplate(), xml);
    const DocumentValue data(DocumentRecord{
        {QStringLiteral("a"),
         DocumentValue(DocumentList{DocumentValue(DocumentRecord{}), DocumentValue(DocumentRecord{})})},
        {QStringLiteral("v"), QStringLiteral("值")}});
    for (auto _ : state) {
        const DocumentFillResult r = FillDocumentTemplate(tpl, data);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error.detail));
        benchmark::DoNotOptimize(r.document.constData());
    }
}
BENCHMARK(BM_FillManySectionsInOneParagraph)
    ->Args({40000, 0})
    ->Args({40000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
