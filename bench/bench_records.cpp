// The records library: listing a big library (what "更新数据" does) and
// refreshing a long pending list of the categorizer.
#include "ElectronicRecords/CategorizerLogic.h"
#include "ElectronicRecords/CategorizerPage.h"
#include "ElectronicRecords/RecordsQuery.h"
#include "ElectronicRecords/RecordsStorage.h"
#include "host/HeadlessHost.h"
#include "shell/Feedback.h"
#include "shell/Stores.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

class SilentFeedback final : public Feedback {
public:
    void toast(ToastKind, const QString&) override {}
    void notice(const QString&, const QString&, int, int) override {}
    void confirm(const QString&, const QString&, std::function<void()>) override {}
};

void touch(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

const QStringList kTypes{QStringLiteral("默认"), QStringLiteral("身份证"), QStringLiteral("合同")};

// 10,000 owners × 3 types × 3 images, made once per run.
QString library()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        QDir root(dir.path() + QStringLiteral("/electronic-records"));
        for (int o = 0; o < 10000; ++o) {
            const QString owner = root.path() + QStringLiteral("/档案%1").arg(o);
            for (const QString& type : kTypes) {
                const QString folder = owner + QLatin1Char('/') + type;
                QDir().mkpath(folder);
                for (int i = 1; i <= 3; ++i)
                    touch(folder + QStringLiteral("/%1.jpg").arg(i));
            }
        }
        touch(root.path() + QStringLiteral("/config.json"));
    }
    return dir.path();
}

// 5,000 images waiting in the drop folder.
QString dropFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        QDir().mkpath(dir.path() + QStringLiteral("/file-watcher"));
        QDir().mkpath(dir.path() + QStringLiteral("/electronic-records"));
        for (int i = 0; i < 5000; ++i)
            touch(dir.path() + QStringLiteral("/file-watcher/IMG_%1.JPG").arg(i));
    }
    return dir.path();
}

void BM_ListLibrary(benchmark::State& state)
{
    HeadlessHost host(library());
    for (auto _ : state) {
        const auto owners = ListRecordOwners(&host, kRecordsRoot, kTypes);
        benchmark::DoNotOptimize(owners->size());
    }
}
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond)->MinTime(3);

// The whole rebuild without the write: listing, then the cached document.
void BM_ListLibraryToJson(benchmark::State& state)
{
    HeadlessHost host(library());
    for (auto _ : state) {
        const auto owners = ListRecordOwners(&host, kRecordsRoot, kTypes);
        const QByteArray json = OwnersToJson(WithoutConfigEntry(*owners));
        benchmark::DoNotOptimize(json.size());
    }
}
BENCHMARK(BM_ListLibraryToJson)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PendingList(benchmark::State& state)
{
    HeadlessHost host(dropFolder());
    for (auto _ : state) {
        const auto entries = host.readDir(kDropFolder, false);
        const QStringList names = PendingImageNames(*entries);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_PendingList)->Unit(benchmark::kMillisecond);

// The page's refresh: the listing plus filling the choice box.
void BM_CategorizerRefresh(benchmark::State& state)
{
    HeadlessHost host(dropFolder());
    SilentFeedback feedback;
    AppStore app(&host);
    CategorizerPage page(PageContext{&host, &feedback, nullptr, &app});
    for (auto _ : state) {
        page.refreshPending();
        benchmark::DoNotOptimize(page.pending().size());
    }
}
BENCHMARK(BM_CategorizerRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
