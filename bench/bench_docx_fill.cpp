// Filling a one-page registration form (a table of 12 labelled cells and a photo
// cell) with 1,000 records, each with its own 20 KB picture: once as one document,
// once as 1,000 documents.

#include "ooxml/DocumentTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace ooxml;

const int kRecords = 1000;
const int kPictureBytes = 20 * 1024;

QByteArray formTemplate()
{
    const QString path = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
        QStringLiteral("../tests/data/docx/form.docx"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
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
            state.SkipWithError(qPrintable(r.reason));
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
        singles.emplace_back(DocumentRecord{{QStringLiteral("loop"), DocumentValue(DocumentList{DocumentValue(r)})}});
    }
    for (auto _ : state) {
        for (const DocumentValue& data : singles) {
            const DocumentFillResult r = FillDocumentTemplate(tpl, data);
            if (!r.ok())
                state.SkipWithError(qPrintable(r.reason));
            benchmark::DoNotOptimize(r.document.constData());
        }
    }
}
BENCHMARK(BM_FillSeparateDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
