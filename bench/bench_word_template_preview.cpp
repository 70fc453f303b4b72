// The preview of the document template generator page with its sample: from the
// template taken (data already held) to the new pages shown in the view, and the
// first paint of the page afterwards. Runs offscreen.

#include "TemplateGenerators/DocumentView.h"
#include "TemplateGenerators/WordTemplateGeneratorPage.h"
#include "host/HeadlessHost.h"
#include "package/Zip.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

QByteArray sampleEntry(const QString& name)
{
    QFile f(QFileInfo(QString::fromUtf8(__FILE__))
                .dir()
                .filePath(QStringLiteral("../resources/files/文档模板生成_示例文件.zip")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("sample archive missing");
    const QByteArray zip = f.readAll();
    ooxml::ZipReader reader;
    QString error;
    reader.open(zip, &error);
    return reader.read(reader.indexOf(name), &error).value_or(QByteArray());
}

bool waitFor(QObject* sender, const char* signal, int ms = 30000)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&] { loop.exit(1); });
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    return loop.exec() == 0;
}

void BM_SamplePreviewRefresh(benchmark::State& state)
{
    QTemporaryDir dir;
    HeadlessHost host(dir.path());
    const QString data = dir.filePath(QStringLiteral("表格数据.xlsx"));
    const QString form = dir.filePath(QStringLiteral("文档模板.docx"));
    for (const auto& [path, name] : {std::pair{data, QStringLiteral("表格数据.xlsx")},
                                     std::pair{form, QStringLiteral("文档模板.docx")}}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(sampleEntry(name));
    }
    WordTemplateGeneratorPage page({&host, nullptr, nullptr, nullptr});
    page.resize(800, 600);
    page.show();
    page.findChild<QCheckBox*>(QStringLiteral("previewSwitch"))->setChecked(true);
    page.pickData(data);
    waitFor(&page, SIGNAL(busyChanged(bool)));
    for (auto _ : state) {
        page.pickTemplate(form); // the second file taken
        if (!waitFor(&page, SIGNAL(previewRefreshed())))
            state.SkipWithError("no refresh");
        page.grab(); // paint the page with its new pages
    }
    auto* view = page.findChild<DocumentView*>();
    state.counters["pages"] = view ? view->pageCount() : 0;
}

BENCHMARK(BM_SamplePreviewRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
