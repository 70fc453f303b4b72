// Table export: building the workbook of a big pasted table.
#include "table/PastedTable.h"
#include "table/TableExport.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

const QString kChars = QStringLiteral(
    "王李张刘陈杨赵黄周吴徐孙胡朱高林伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超0123456789abcdef");

// Ten columns: nine of short texts, as a class list or a staff list would have,
// and a vote count on every row.
PastedTable makeTable(int rows)
{
    QRandomGenerator random(42);
    QString paste;
    for (int c = 0; c < 9; ++c)
        paste += QStringLiteral("列%1").arg(c) + (c < 8 ? QLatin1Char('\t') : QLatin1Char('\n'));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 9; ++c) {
            for (int k = 0, n = 2 + random.bounded(6); k < n; ++k)
                paste += kChars[random.bounded(int(kChars.size()))];
            paste += c < 8 ? QLatin1Char('\t') : QLatin1Char('\n');
        }
    }
    PastedTable table = ParsePastedTable(paste, QStringLiteral("列0"));
    for (int r = 0; r < table.rows.size(); ++r)
        table.rows[r].set(QStringLiteral("投票数"), double(r % 50));
    return table;
}

// Everything ExportTable does before the save dialog.
void exportWorkbook(benchmark::State& state)
{
    const PastedTable table = makeTable(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        std::optional<QByteArray> workbook = buildExportWorkbook(table.rows);
        bytes = workbook ? workbook->size() : -1;
        benchmark::DoNotOptimize(workbook);
    }
    state.counters["xlsx_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(exportWorkbook)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts of it: rows to cells, and cells to the packed workbook.
void exportRowsOnly(benchmark::State& state)
{
    const PastedTable table = makeTable(int(state.range(0)));
    for (auto _ : state) {
        QList<ExportRow> rows = exportRows(table.rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(exportRowsOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void packOnly(benchmark::State& state)
{
    const QList<ExportRow> rows = exportRows(makeTable(int(state.range(0))).rows);
    qint64 bytes = 0;
    for (auto _ : state) {
        std::optional<QByteArray> workbook = buildTableWorkbook(rows, nullptr, int(state.range(1)));
        bytes = workbook ? workbook->size() : -1;
        benchmark::DoNotOptimize(workbook);
    }
    state.counters["xlsx_bytes"] = double(bytes);
}
BENCHMARK(packOnly)
    ->Args({100000, 6})
    ->Args({100000, 3})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
