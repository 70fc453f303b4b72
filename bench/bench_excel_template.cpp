// The spreadsheet template generator and its preview:
// - filling 1,000 rows into a one-page form template (merged cells, borders, a
//   picture), the whole GenerateWorkbook run;
// - the preview of that 1,000-sheet output: from the bytes to the first sheet
//   painted, and switching to another sheet until it is converted (on the
//   pool) and painted;
// - scrolling a 10,000-row × 50-column sheet a screen at a time, each step
//   painted (the model answers only for the cells in view).
// The form and its data come from tools/make_excel_template_sample.py, the
// generator of the sample archive.

#include "TemplateGenerators/ExcelTemplateGeneration.h"
#include "TemplateGenerators/GridView.h"
#include "TemplateGenerators/SheetTabStrip.h"
#include "package/Zip.h"

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>

#include <optional>

namespace {

const QByteArray& formWithLogo()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString tool = QFileInfo(QString::fromUtf8(__FILE__))
                                 .dir()
                                 .filePath(QStringLiteral("../tools/make_excel_template_sample.py"));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {tool, QStringLiteral("--form"), dir.filePath(QStringLiteral("f.xlsx")),
                 QStringLiteral("--logo")});
        p.waitForFinished(120000);
        QFile f(dir.filePath(QStringLiteral("f.xlsx")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

PastedTable rows(int count)
{
    QProcess p;
    QTemporaryDir dir;
    const QString tool = QFileInfo(QString::fromUtf8(__FILE__))
                             .dir()
                             .filePath(QStringLiteral("../tools/make_excel_template_sample.py"));
    p.start(QStringLiteral("/usr/bin/python3"),
            {tool, QStringLiteral("--data"), dir.filePath(QStringLiteral("d.txt")), QString::number(count)});
    p.waitForFinished(120000);
    QFile f(dir.filePath(QStringLiteral("d.txt")));
    f.open(QIODevice::ReadOnly);
    return ParsePastedTable(QString::fromUtf8(f.readAll()));
}

const QByteArray& thousandSheets()
{
    static const QByteArray bytes = [] {
        const GenerateResult r = GenerateWorkbook(formWithLogo(), rows(1000), {});
        if (!r.bytes)
            qFatal("generation failed");
        return *r.bytes;
    }();
    return bytes;
}

// A sheet of 10,000 rows × 50 columns: numbers and texts under a few styles.
QByteArray bigSheet()
{
    QByteArray data;
    data.reserve(40 << 20);
    for (int r = 1; r <= 10000; ++r) {
        data += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 50; ++c) {
            QByteArray ref;
            for (int k = c + 1; k > 0; k = (k - 1) / 26)
                ref.prepend(char('A' + (k - 1) % 26));
            ref += QByteArray::number(r);
            const QByteArray s = QByteArray::number((r + c) % 3);
            if (c % 2)
                data += "<c r=\"" + ref + "\" s=\"" + s + "\"><v>" + QByteArray::number(r * 1.5 + c)
                    + "</v></c>";
            else
                data += "<c r=\"" + ref + "\" s=\"" + s + "\" t=\"inlineStr\"><is><t>张三"
                    + QByteArray::number(r) + "</t></is></c>";
        }
        data += "</row>";
    }
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    ooxml::ZipWriter w;
    w.addFile(
        QStringLiteral("[Content_Types].xml"),
        head
            + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    w.addFile(QStringLiteral("_rels/.rels"),
              head
                  + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\""
                  + relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    w.addFile(QStringLiteral("xl/workbook.xml"),
              head + "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + relNs
                  + "\"><sheets><sheet name=\"大表\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    w.addFile(QStringLiteral("xl/_rels/workbook.xml.rels"),
              head
                  + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\""
                  + relNs
                  + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "<Relationship Id=\"rId2\" Type=\""
                  + relNs + "/styles\" Target=\"styles.xml\"/></Relationships>");
    w.addFile(
        QStringLiteral("xl/styles.xml"),
        head + "<styleSheet xmlns=\"" + ns
            + "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"宋体\"/></font>"
              "<font><b/><sz val=\"11\"/><color theme=\"4\" tint=\"0.4\"/><name val=\"宋体\"/></font></fonts>"
              "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
              "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFF2CC\"/></patternFill></fill></fills>"
              "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
              "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thin\"/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
              "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\"/>"
              "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\"><alignment horizontal=\"center\"/></xf></cellXfs></styleSheet>");
    w.addFile(QStringLiteral("xl/worksheets/sheet1.xml"),
              head + "<worksheet xmlns=\"" + ns + "\"><sheetData>" + data + "</sheetData></worksheet>");
    return *w.finish(static_cast<ooxml::EngineError*>(nullptr));
}

bool waitLoaded(GridView& grid)
{
    QElapsedTimer timer;
    timer.start();
    while (grid.loading() || grid.sheetCount() == 0) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// The process's resident set in KiB: now, or its peak since the last reset.
// Linux only; 0 elsewhere.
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

// The whole generation, as the page's worker runs it (the paste is parsed
// before, when it is pasted). peakMiB is what the resident set grew by at its
// highest during one run, output included; peakPerOutput divides it by the
// output's uncompressed size.
void BM_GenerateThousandRows(benchmark::State& state)
{
    const QByteArray& form = formWithLogo();
    const PastedTable data = rows(int(state.range(0)));
    qint64 size = 0;
    qint64 growth = -1;
    std::optional<QByteArray> last;
    for (auto _ : state) {
        state.PauseTiming();
        last.reset();
#ifdef __GLIBC__
        // Freed memory goes back to the system, so that a run reusing it counts.
        malloc_trim(0);
#endif
        const bool measured = resetPeakResident();
        const qint64 before = residentKiB("VmRSS:");
        state.ResumeTiming();
        GenerateResult r = GenerateWorkbook(form, data, {});
        state.PauseTiming();
        if (measured && before > 0)
            growth = qMax(growth, residentKiB("VmHWM:") - before);
        state.ResumeTiming();
        if (!r.bytes || r.changed != state.range(0))
            state.SkipWithError("generation failed");
        size = r.bytes ? r.bytes->size() : 0;
        last = std::move(r.bytes);
    }
    state.counters["outputKiB"] = double(size) / 1024;
    if (last && growth >= 0) {
        ooxml::ZipReader zip;
        qint64 uncompressed = 0;
        if (zip.open(*last, static_cast<ooxml::EngineError*>(nullptr)))
            for (const ooxml::ZipEntryInfo& e : zip.entries())
                uncompressed += e.size;
        state.counters["outputUncompressedMiB"] = double(uncompressed) / (1 << 20);
        state.counters["peakMiB"] = double(growth) / 1024;
        if (uncompressed > 0)
            state.counters["peakPerOutput"] = double(growth) * 1024 / double(uncompressed);
    }
}

// From the bytes of the 1,000-sheet output to its first sheet painted.
void BM_PreviewFirstPaint(benchmark::State& state)
{
    const QByteArray& bytes = thousandSheets();
    for (auto _ : state) {
        GridView grid;
        grid.resize(1200, 800);
        grid.show();
        grid.setBytes(bytes);
        if (!waitLoaded(grid))
            state.SkipWithError("no load");
        grid.view()->viewport()->repaint();
        grid.tabs()->repaint();
        state.PauseTiming();
        grid.hide();
        state.ResumeTiming();
    }
}

// Switching to another sheet of the 1,000-sheet output until it is painted.
void BM_PreviewSwitchSheet(benchmark::State& state)
{
    GridView grid;
    grid.resize(1200, 800);
    grid.show();
    grid.setBytes(thousandSheets());
    waitLoaded(grid);
    int next = 1;
    for (auto _ : state) {
        grid.showSheet(next);
        // The sheet is converted on the pool; it is shown when the result comes.
        while (grid.converting()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(50);
        }
        grid.view()->viewport()->repaint();
        grid.tabs()->repaint();
        next = next % 999 + 1;
    }
}

// One screen further down a 10,000 × 50 sheet, painted; the first load outside.
void BM_PreviewScrollBigSheet(benchmark::State& state)
{
    static const QByteArray bytes = bigSheet();
    GridView grid;
    grid.resize(1200, 800);
    grid.show();
    grid.setBytes(bytes);
    waitLoaded(grid);
    QScrollBar* bar = grid.view()->verticalScrollBar();
    QScrollBar* across = grid.view()->horizontalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step * grid.view()->viewport()->height()) % qMax(1, bar->maximum()));
        across->setValue((step * 200) % qMax(1, across->maximum()));
        grid.view()->viewport()->repaint();
        ++step;
    }
    state.counters["rows"] = grid.model()->rowCount();
    state.counters["columns"] = grid.model()->columnCount();
}

// Loading the 10,000 × 50 sheet into the preview (parse, convert, first paint).
void BM_PreviewLoadBigSheet(benchmark::State& state)
{
    static const QByteArray bytes = bigSheet();
    for (auto _ : state) {
        GridView grid;
        grid.resize(1200, 800);
        grid.show();
        grid.setBytes(bytes);
        waitLoaded(grid);
        grid.view()->viewport()->repaint();
    }
}

BENCHMARK(BM_GenerateThousandRows)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewSwitchSheet)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PreviewScrollBigSheet)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PreviewLoadBigSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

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
