// Approximate lookup: ranking a big table again on every keystroke.
#include "ExcelSearchTools/Similarity.h"
#include "table/PastedTable.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

const QString kSurnames = QStringLiteral(
    "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕苏卢蒋蔡贾丁魏薛叶阎余潘杜戴夏钟汪田任姜范方石姚谭廖邹熊金陆");
const QString kGiven = QStringLiteral(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华玉萍红娥玲芬燕彬鑫波斌宇浩凯健俊帆帅旭宁龙林欢阳建国志海春梅晓东子涵梓轩一诺欣怡雨桐然思远");

PastedTable makeTable(int rows)
{
    QRandomGenerator random(20261215);
    QString paste = QStringLiteral("姓名\t学号\t班级\n");
    for (int i = 0; i < rows; ++i) {
        paste += kSurnames[random.bounded(int(kSurnames.size()))];
        for (int k = 0, n = 1 + random.bounded(2); k < n; ++k)
            paste += kGiven[random.bounded(int(kGiven.size()))];
        paste += QStringLiteral("\t%1\t%2班\n").arg(i).arg(i % 40);
    }
    return ParsePastedTable(paste);
}

const QString kName = QStringLiteral("姓名");

// One keystroke with the table's index already built: weights written onto the
// rows, then the view order.
void rankKeystroke(benchmark::State& state)
{
    const bool pinyin = state.range(1) != 0;
    PastedTable table = makeTable(int(state.range(0)));
    const SimilarityIndex index(similarityTexts(table.rows, kName, pinyin));
    const QString query = similarityQuery(QStringLiteral("张晓明"), pinyin);
    for (auto _ : state) {
        std::vector<qsizetype> order = applyWeights(table.rows, index, query);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(rankKeystroke)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// A change of rows, key column or switch: the index is built again, then ranked.
void rebuildAndRank(benchmark::State& state)
{
    const bool pinyin = state.range(1) != 0;
    PastedTable table = makeTable(int(state.range(0)));
    const QString query = similarityQuery(QStringLiteral("张晓明"), pinyin);
    for (auto _ : state) {
        const SimilarityIndex index(similarityTexts(table.rows, kName, pinyin));
        std::vector<qsizetype> order = applyWeights(table.rows, index, query);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(rebuildAndRank)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
