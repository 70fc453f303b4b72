// The rewrite of a large sheet copied into another workbook (merge), without the
// reading and compressing around it: 20,000 rows of 10 cells (strings, numbers,
// dates, formulas, each with a format), about 8 MB of XML, copied behind a book
// with the source's own strings and formats (every number stays) and behind one
// with others (every string and format number moves).

#include "XlsxBuilder.h"
#include "xlsx/Workbook.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr int kRows = 20000;

XlsxBuilder tables(bool other)
{
    XlsxBuilder b;
    for (int i = 0; i < 2000; ++i)
        b.strings.append("<t>" + QByteArray(other ? "\xe5\x88\xab" : "\xe5\x90\x8d") + QByteArray::number(i)
                         + "</t>");
    b.fonts.append("<font><b/><sz val=\"11\"/><name val=\"Arial\"/></font>");
    b.numFmts = {{164, "yyyy-mm-dd"}};
    for (const char* f : {"0", "2", "4", "164"})
        b.xfs.append(QByteArray("<xf numFmtId=\"") + f + "\" fontId=\"" + (other ? "1" : "0")
                     + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>");
    return b;
}

QByteArray sourceBook()
{
    XlsxBuilder b = tables(false);
    QByteArray rows;
    rows.reserve(kRows * 420);
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\">";
        for (int c = 0; c < 10; ++c) {
            const QByteArray ref = QByteArray(1, char('A' + c)) + n;
            switch (c % 4) {
            case 0:
                rows += "<c r=\"" + ref + "\" s=\"1\" t=\"s\"><v>" + QByteArray::number((r * 7 + c) % 2000)
                    + "</v></c>";
                break;
            case 1:
                rows += "<c r=\"" + ref + "\" s=\"2\"><v>" + QByteArray::number(r * 1.25) + "</v></c>";
                break;
            case 2:
                rows += "<c r=\"" + ref + "\" s=\"4\"><v>" + QByteArray::number(45000 + r % 365) + "</v></c>";
                break;
            default:
                rows += "<c r=\"" + ref + "\" s=\"3\"><f>B" + n + "*2</f><v>" + QByteArray::number(r * 2.5)
                    + "</v></c>";
            }
        }
        rows += "</row>";
    }
    b.sheet(QStringLiteral("源"), XlsxBuilder::cells(rows));
    return b.build();
}

void copyBehind(benchmark::State& state, bool otherTables)
{
    ooxml::Workbook src;
    ooxml::EngineError error;
    if (!src.load(sourceBook(), &error)) {
        state.SkipWithError("the source does not load");
        return;
    }
    XlsxBuilder t = tables(otherTables);
    t.sheet(QStringLiteral("底"), XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    const QByteArray target = t.build();
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ooxml::Workbook> dst;
        dst.emplace();
        dst->load(target, &error);
        ooxml::SheetCopyBuffers buffers;
        buffers.xml = src.sheetXml(0, &error);
        bytes += buffers.xml ? buffers.xml->size() : 0;
        state.ResumeTiming();
        if (dst->copySheet(src, 0, QStringLiteral("副本"), &error, &buffers) != 1) {
            state.SkipWithError("the copy failed");
            return;
        }
        state.PauseTiming();
        dst.reset(); // not timed: the copy's memory going
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}

void BM_CopySheetSameTables(benchmark::State& state)
{
    copyBehind(state, false);
}

void BM_CopySheetOtherTables(benchmark::State& state)
{
    copyBehind(state, true);
}

} // namespace

BENCHMARK(BM_CopySheetSameTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySheetOtherTables)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
