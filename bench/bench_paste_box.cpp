// Pasting a whole sheet into the paste dialog's box with Ctrl+V, against a
// plain text box that does not wrap either: the time the dialog is frozen
// while the text goes in.

#include "widgets/PasteDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

namespace {

QString sheetText(qsizetype chars)
{
    QString text = QStringLiteral("姓名\t班级\t学号\t电话\t备注\n");
    for (int i = 0; text.size() < chars; ++i)
        text += QStringLiteral("张三%1\t三年级二班\t2024%1\t1380013%1\t这是一条备注内容\n").arg(i);
    return text;
}

template <typename MakeBox>
void pasteInto(benchmark::State& state, MakeBox makeBox)
{
    QApplication::clipboard()->setText(sheetText(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto holder = makeBox();
        QPlainTextEdit* box = holder.second;
        box->show();
        QApplication::processEvents();
        state.ResumeTiming();
        box->paste();
        QApplication::processEvents();
        state.PauseTiming();
        delete holder.first;
        state.ResumeTiming();
    }
    state.counters["chars"] = double(state.range(0));
}

void plainBox(benchmark::State& state)
{
    pasteInto(state, [] {
        auto* box = new QPlainTextEdit;
        box->setLineWrapMode(QPlainTextEdit::NoWrap); // as the dialog's box
        return std::pair<QWidget*, QPlainTextEdit*>(box, box);
    });
}

void pasteDialogBox(benchmark::State& state)
{
    pasteInto(state, [] {
        auto* dialog = new PasteDialog(nullptr);
        return std::pair<QWidget*, QPlainTextEdit*>(dialog, dialog->textBox());
    });
}

} // namespace

BENCHMARK(plainBox)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pasteDialogBox)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
