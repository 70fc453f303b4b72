// The workbook preview's grid model over merged ranges:
// - tests/data/xlsx/many_merges.xlsx (19 KB: 640 ranges of 100 × 999 cells), from
//   the bytes to the grid of every sheet, with the growth of the resident set;
// - the same layout made here with more ranges, taller and wider ones: the time
//   follows the number of ranges and cells, not the area the ranges claim;
// - the preview switching to such a sheet (converted on the pool) until painted;
// - the preview of a sheet whose two cells lie at A1 and XFD1048576;
// - the preview of 12,000 cells sharing a text of a million characters.

#include "TemplateGenerators/GridView.h"
#include "XlsxBuilder.h"
#include "xlsx/Workbook.h"
#include "xlsx/WorkbookGrid.h"

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QThread>

#include <functional>

namespace {

// The fixture beside this source. The compiler may be given the source's path
// relative to the build folder (ccache's base_dir), which holds bench/ with
// this program.
QByteArray manyMergesFixture()
{
    const QString path = QFileInfo(QString::fromUtf8(__FILE__))
                             .dir()
                             .filePath(QStringLiteral("../tests/data/xlsx/many_merges.xlsx"));
    QFile f(path);
    if (!f.exists() && QFileInfo(path).isRelative())
        f.setFileName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray columnLetters(int column)
{
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters;
}

// `ranges` merged ranges of `height` rows × `width` columns stacked down the
// sheet, a text in each range's first cell and a number in a cell it covers.
QByteArray stackedMergesSheet(int ranges, int height, int width)
{
    QByteArray rows, merges;
    const QByteArray last = columnLetters(width - 1);
    for (int k = 0; k < ranges; ++k) {
        const QByteArray top = QByteArray::number(qint64(k) * height + 1);
        const QByteArray second = QByteArray::number(qint64(k) * height + 2);
        rows += "<row r=\"" + top + "\"><c r=\"A" + top + "\" t=\"inlineStr\"><is><t>块"
            + QByteArray::number(k) + "</t></is></c></row><row r=\"" + second + "\"><c r=\"B" + second
            + "\"><v>" + QByteArray::number(k) + "</v></c></row>";
        merges += "<mergeCell ref=\"A" + top + ":" + last + QByteArray::number(qint64(k + 1) * height)
            + "\"/>";
    }
    return XlsxBuilder::cells(rows) + "<mergeCells count=\"" + QByteArray::number(ranges) + "\">" + merges
        + "</mergeCells>";
}

// The process's resident set in KiB: now, or its peak since the last reset.
qint64 residentKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Sets the peak resident set back to the current one (Linux 4.0 and later).
bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// From the bytes to the grid of every sheet; peakMiB is what the resident set
// grew by at its highest during one run.
void convertAll(benchmark::State& state, const QByteArray& bytes)
{
    qint64 growth = -1;
    int merges = 0;
    for (auto _ : state) {
        state.PauseTiming();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const bool measured = resetPeakResident();
        const qint64 before = residentKiB("VmRSS:");
        state.ResumeTiming();
        ooxml::Workbook wb;
        QString error;
        if (!wb.load(bytes, &error)) {
            state.SkipWithError("not a workbook");
            break;
        }
        const std::optional<QList<GridSheet>> grid = WorkbookToGrid(wb, {}, &error);
        if (!grid) {
            state.SkipWithError("no grid");
            break;
        }
        merges = int(grid->first().merges.size());
        benchmark::DoNotOptimize(grid->first().rows.size());
        state.PauseTiming();
        if (measured && before > 0)
            growth = qMax(growth, residentKiB("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["merges"] = merges;
    state.counters["fileKiB"] = double(bytes.size()) / 1024;
    if (growth >= 0)
        state.counters["peakMiB"] = double(growth) / 1024;
}

void BM_GridManyMergesFixture(benchmark::State& state)
{
    static const QByteArray bytes = manyMergesFixture();
    if (bytes.isEmpty()) {
        state.SkipWithError("tests/data/xlsx/many_merges.xlsx is missing");
        return;
    }
    convertAll(state, bytes);
}

// Arguments: ranges, rows per range, columns per range.
void BM_GridStackedMerges(benchmark::State& state)
{
    XlsxBuilder b;
    b.sheet(QStringLiteral("合并块"),
            stackedMergesSheet(int(state.range(0)), int(state.range(1)), int(state.range(2))));
    convertAll(state, b.build());
    state.counters["claimedCells"] = double(state.range(0)) * double(state.range(1)) * double(state.range(2));
}

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Switching the preview from a small sheet to the 640-range one until it is
// painted (each run on a freshly loaded workbook, so the sheet is converted).
void BM_PreviewSwitchToManyMerges(benchmark::State& state)
{
    XlsxBuilder b;
    b.sheet(QStringLiteral("封面"), XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    b.sheet(QStringLiteral("合并块"), stackedMergesSheet(640, 100, 999));
    const QByteArray bytes = b.build();
    GridView grid;
    grid.resize(1200, 800);
    grid.show();
    for (auto _ : state) {
        state.PauseTiming();
        grid.setBytes(bytes);
        if (!waitFor([&] { return !grid.loading() && grid.sheetCount() == 2 && !grid.converting(); })) {
            state.SkipWithError("no load");
            break;
        }
        state.ResumeTiming();
        grid.showSheet(1);
        if (!waitFor([&] { return !grid.converting(); })) {
            state.SkipWithError("no sheet");
            break;
        }
        grid.view()->viewport()->repaint();
    }
    state.counters["rowSpan"] = grid.view()->rowSpan(0, 0);
}

// A sheet of two cells, A1 and XFD1048576 (the last cell a sheet has), under a
// merged range over all of it: the grid offers every row and column, from the
// bytes to the first paint; peakMiB is the growth of the resident set.
void BM_PreviewFarCell(benchmark::State& state)
{
    XlsxBuilder b;
    b.sheet(QStringLiteral("远"),
            XlsxBuilder::cells("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                               "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")
                + "<mergeCells count=\"1\"><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>");
    const QByteArray bytes = b.build();
    qint64 growth = -1;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const bool measured = resetPeakResident();
        const qint64 before = residentKiB("VmRSS:");
        state.ResumeTiming();
        {
            GridView grid;
            grid.resize(1200, 800);
            grid.show();
            grid.setBytes(bytes);
            if (!waitFor([&] { return !grid.loading() && grid.sheetCount() == 1; })) {
                state.SkipWithError("no load");
                break;
            }
            grid.view()->viewport()->repaint();
            rows = grid.model()->rowCount();
            state.PauseTiming();
            if (measured && before > 0)
                growth = qMax(growth, residentKiB("VmHWM:") - before);
            state.ResumeTiming();
        }
    }
    state.counters["rows"] = rows;
    if (growth >= 0)
        state.counters["peakMiB"] = double(growth) / 1024;
}

// 4,000 rows of three cells that all show one shared text of a million
// characters (a 1 MB string table, compressed to a few KB): from the bytes to
// the first paint, then repainting the sheet in view. Each cell lays out only
// what fits in it.
void BM_PreviewLongSharedText(benchmark::State& state)
{
    XlsxBuilder b;
    b.strings = {"<t>" + QByteArray(1000000, 'x') + "</t>"};
    QByteArray rows;
    for (int r = 1; r <= 4000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\">";
        for (const char* c : {"A", "B", "C"})
            rows += "<c r=\"" + QByteArray(c) + n + "\" t=\"s\"><v>0</v></c>";
        rows += "</row>";
    }
    b.sheet(QStringLiteral("长文本"), XlsxBuilder::cells(rows));
    const QByteArray bytes = b.build();
    for (auto _ : state) {
        GridView grid;
        grid.resize(1200, 800);
        grid.show();
        grid.setBytes(bytes);
        if (!waitFor([&] { return !grid.loading() && grid.sheetCount() == 1; })) {
            state.SkipWithError("no load");
            break;
        }
        for (int k = 0; k < 5; ++k)
            grid.view()->viewport()->repaint();
    }
    state.counters["fileKiB"] = double(bytes.size()) / 1024;
}

BENCHMARK(BM_GridManyMergesFixture)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridStackedMerges)
    ->Args({160, 100, 999})
    ->Args({640, 100, 999})
    ->Args({640, 1000, 16384})
    ->Args({10000, 100, 999})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PreviewSwitchToManyMerges)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PreviewFarCell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewLongSharedText)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
