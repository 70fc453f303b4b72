// Typing into the query box, as a user does, on the real page widgets: from
// the key press to the page drawn again (suggestions, filter, model reset, the
// cells of the shown page whatever draws them, the paint of the whole page).
// One iteration is one keystroke of the cycle z, s, Backspace, Backspace.
// Besides the whole time, each run reports in milliseconds per keystroke:
//   box_ms     key press to the typed character painted in the query box (when
//              the box's own paint begins; the box paints in well under 1 ms),
//              what the user waits for to see the key taken;
//   filter_ms  key press to the key handled: suggestions, filter, model reset;
//   paint_ms   the key handled to the whole page drawn (the table included).
// Goal: the results drawn within 50 ms at 100,000 rows, for every page size.
//
// Pasted-table pages at 2,000 and 100,000 rows with 10 and 100 rows a page
// (表格速查 without an own column, 表格标记 with its ticks, 投票统计 with its
// counts, 表格备注 with its notes, 近似查找 ranking every row) and 档案查询
// over a library of 20,000 owners.

#include "ElectronicRecords/RecordsSearcherPage.h"
#include "ElectronicRecords/RecordsStorage.h"
#include "ExcelSearchTools/MarkPage.h"
#include "ExcelSearchTools/NotePage.h"
#include "ExcelSearchTools/SearchPage.h"
#include "ExcelSearchTools/SimilarityPage.h"
#include "ExcelSearchTools/VotePage.h"
#include "host/HeadlessHost.h"
#include "shell/Feedback.h"
#include "shell/Stores.h"
#include "widgets/PasteDialog.h"
#include "widgets/PastedTableWorkspace.h"
#include "widgets/QueryBox.h"
#include "widgets/TablePager.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

class SilentFeedback final : public Feedback {
public:
    void toast(ToastKind, const QString&) override {}
    void notice(const QString&, const QString&, int, int) override {}
    void confirm(const QString&, const QString&, std::function<void()>) override {}
};

const QString kSurnames = QStringLiteral(
    "张王李赵刘陈杨黄周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘");
const QString kGiven = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国红梅志");

// A name for each number: surname, then one or two given characters.
QString personName(int i)
{
    QString name = kSurnames.at(i % kSurnames.size());
    name += kGiven.at((i / kSurnames.size()) % kGiven.size());
    if (i % 3 != 0)
        name += kGiven.at((i / 7) % kGiven.size());
    return name;
}

QString pastedRows(int rows)
{
    QString text = QStringLiteral("姓名\t学号\t班级\t电话\n");
    text.reserve(rows * 32);
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("%1\t2024%2\t三年级%3班\t138%4\n")
                    .arg(personName(i))
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i % 12 + 1)
                    .arg(i, 8, 10, QLatin1Char('0'));
    return text;
}

// When the query box is next painted, from a clock started at the key press.
class BoxPaintClock final : public QObject {
public:
    explicit BoxPaintClock(QWidget* box)
        : m_box(box)
    {
        box->installEventFilter(this);
    }
    ~BoxPaintClock() override { m_box->removeEventFilter(this); }

    void start()
    {
        m_painted = -1;
        m_clock.start();
    }
    qint64 sinceStart() const { return m_clock.nsecsElapsed(); }
    // -1 when the box was not painted since start().
    qint64 painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::Paint && m_painted < 0 && m_clock.isValid())
            m_painted = m_clock.nsecsElapsed();
        return false;
    }

private:
    QWidget* m_box;
    QElapsedTimer m_clock;
    qint64 m_painted = -1;
};

// Nanoseconds of one keystroke's parts, summed over the run.
struct KeyTimes {
    double box = 0, filter = 0, paint = 0;
    qint64 unpainted = 0; // keystrokes after which the box was not painted

    void report(benchmark::State& state) const
    {
        const auto perKey = benchmark::Counter::kAvgIterations;
        state.counters["box_ms"] = benchmark::Counter(box / 1e6, perKey);
        state.counters["filter_ms"] = benchmark::Counter(filter / 1e6, perKey);
        state.counters["paint_ms"] = benchmark::Counter(paint / 1e6, perKey);
        if (unpainted > 0)
            state.counters["box_unpainted"] = double(unpainted);
    }
};

// One keystroke of the cycle and the page drawn again, deferred deletions of
// the left page's widgets included.
void typeOneKey(QueryBox* box, QWidget* page, int step, BoxPaintClock* clock, KeyTimes* times)
{
    clock->start();
    static const int keys[] = {Qt::Key_Z, Qt::Key_S, Qt::Key_Backspace, Qt::Key_Backspace};
    static const char* texts[] = {"z", "s", "", ""};
    const int k = step % 4;
    QKeyEvent press(QEvent::KeyPress, keys[k], Qt::NoModifier, QString::fromLatin1(texts[k]));
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, keys[k], Qt::NoModifier, QString::fromLatin1(texts[k]));
    QApplication::sendEvent(box, &release);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 handled = clock->sinceStart();
    page->repaint();
    const qint64 drawn = clock->sinceStart();
    times->filter += double(handled);
    times->paint += double(drawn - handled);
    if (clock->painted() >= 0)
        times->box += double(clock->painted());
    else
        ++times->unpainted, times->box += double(drawn); // at the latest with the page
}

// The timed loop: one keystroke an iteration, its parts reported.
void typeKeys(benchmark::State& state, QueryBox* box, QWidget* page)
{
    BoxPaintClock clock(box);
    KeyTimes times;
    int step = 0;
    for (auto _ : state)
        typeOneKey(box, page, step++, &clock, &times);
    times.report(state);
}

template <typename Page>
void typingOnPastedTablePage(benchmark::State& state)
{
    QTemporaryDir dir;
    HeadlessHost host(dir.path());
    SilentFeedback feedback;
    AppStore app(&host);
    Page page(PageContext{&host, &feedback, nullptr, &app});
    page.resize(800, 600);
    page.show();
    PastedTableWorkspace* workspace = page.workspace();
    workspace->pasteDialog()->setText(pastedRows(int(state.range(0))));
    workspace->pasteDialog()->accept();
    workspace->pagedTable()->pager()->setPageSize(int(state.range(1)));
    QApplication::processEvents();
    QueryBox* box = workspace->queryBox();
    box->setFocus();
    typeKeys(state, box, &page);
    state.counters["rows"] = double(state.range(0));
    state.counters["page"] = double(state.range(1));
    box->suggestionPopup()->hide();
}

// Rows pasted, rows a page.
void pastedTableArgs(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"rows", "page"});
    for (int rows : {2'000, 100'000})
        for (int page : {10, 100})
            bench->Args({rows, page});
    bench->Unit(benchmark::kMillisecond)->MinTime(2);
}

void BM_TypingSearchPage(benchmark::State& state)
{
    typingOnPastedTablePage<SearchPage>(state);
}
BENCHMARK(BM_TypingSearchPage)->Apply(pastedTableArgs);

void BM_TypingMarkPage(benchmark::State& state)
{
    typingOnPastedTablePage<MarkPage>(state);
}
BENCHMARK(BM_TypingMarkPage)->Apply(pastedTableArgs);

void BM_TypingVotePage(benchmark::State& state)
{
    typingOnPastedTablePage<VotePage>(state);
}
BENCHMARK(BM_TypingVotePage)->Apply(pastedTableArgs);

void BM_TypingNotePage(benchmark::State& state)
{
    typingOnPastedTablePage<NotePage>(state);
}
BENCHMARK(BM_TypingNotePage)->Apply(pastedTableArgs);

void BM_TypingSimilarityPage(benchmark::State& state)
{
    typingOnPastedTablePage<SimilarityPage>(state);
}
BENCHMARK(BM_TypingSimilarityPage)->Apply(pastedTableArgs);

// A library of `owners` owners as its cached listing, the way 档案查询 opens it.
QTemporaryDir* recordsLibrary(int owners)
{
    auto* dir = new QTemporaryDir;
    QDir().mkpath(dir->path() + QStringLiteral("/electronic-records"));
    QList<OwnerEntry> entries;
    entries.reserve(owners);
    for (int i = 0; i < owners; ++i) {
        OwnerEntry entry;
        entry.name = personName(i) + QString::number(i);
        entry.children = {
            TypeImages{QStringLiteral("默认"), {QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}}};
        entries.append(entry);
    }
    QFile map(dir->path() + QLatin1Char('/') + kResourceMapFile);
    if (map.open(QIODevice::WriteOnly))
        map.write(OwnersToJson(entries));
    return dir;
}

bool waitUntilIdle(const RecordsSearcherPage& page)
{
    QElapsedTimer timer;
    timer.start();
    while (page.isBusy() && timer.elapsed() < 60'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !page.isBusy();
}

// Opening 档案查询: what the UI thread is held for until the page is drawn
// (the cached listing may still be loading behind it).
void BM_OpenRecordsSearcher(benchmark::State& state)
{
    std::unique_ptr<QTemporaryDir> dir(recordsLibrary(int(state.range(0))));
    HeadlessHost host(dir->path());
    SilentFeedback feedback;
    AppStore app(&host);
    for (auto _ : state) {
        auto page = std::make_unique<RecordsSearcherPage>(PageContext{&host, &feedback, nullptr, &app});
        page->resize(800, 600);
        page->show();
        page->repaint();
        state.PauseTiming();
        if (!waitUntilIdle(*page))
            state.SkipWithError("the listing did not load");
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["owners"] = double(state.range(0));
}
BENCHMARK(BM_OpenRecordsSearcher)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TypingRecordsSearcher(benchmark::State& state)
{
    std::unique_ptr<QTemporaryDir> dir(recordsLibrary(int(state.range(0))));
    HeadlessHost host(dir->path());
    SilentFeedback feedback;
    AppStore app(&host);
    RecordsSearcherPage page(PageContext{&host, &feedback, nullptr, &app});
    page.resize(800, 600);
    page.show();
    if (!waitUntilIdle(page)) {
        state.SkipWithError("the listing did not load");
        return;
    }
    auto* box = page.findChild<QueryBox*>(QStringLiteral("QueryBox"));
    box->setFocus();
    typeKeys(state, box, &page);
    state.counters["owners"] = double(state.range(0));
    state.counters["rows"] = double(page.rows().size());
    box->suggestionPopup()->hide();
}
BENCHMARK(BM_TypingRecordsSearcher)->Arg(20'000)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
