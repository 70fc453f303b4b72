// Keyword building, filtering and paste parsing over big tables.
#include "table/Keyword.h"
#include "table/PastedTable.h"
#include "table/Pinyin.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kSurnames = QStringLiteral(
    "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕苏卢蒋蔡贾丁魏薛叶阎余潘杜戴夏钟汪田任姜范方石姚谭廖邹熊金陆郝孔白崔康毛邱秦江史顾侯邵孟龙万段漕钱汤尹黎易常武乔贺赖龚文单解仇");
const QString kGiven = QStringLiteral(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鑫波斌宇浩凯健俊帆帅旭宁龙林欢阳建国建华建平志强志明海燕春梅晓东晓明子涵梓轩一诺欣怡雨桐浩然思远重庆银行长乐");

QStringList makeNames(int count)
{
    QRandomGenerator random(20261215);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        name += kSurnames[random.bounded(int(kSurnames.size()))];
        const int given = 1 + random.bounded(2);
        for (int k = 0; k < given; ++k)
            name += kGiven[random.bounded(int(kGiven.size()))];
        if (i % 97 == 0)
            name = QStringLiteral("买买提·") + name;
        names.append(name);
    }
    return names;
}

QString makePaste(qsizetype targetBytes)
{
    QRandomGenerator random(7);
    const QStringList names = makeNames(5000);
    QString text = QStringLiteral("姓名\t学号\t性别\t班级\t电话\t备注\n");
    qsizetype bytes = text.toUtf8().size();
    for (int i = 0; bytes < targetBytes; ++i) {
        const QString line = names[i % names.size()] + u'\t' + QString::number(20240000 + i) + u'\t'
            + (random.bounded(2) ? QStringLiteral("男") : QStringLiteral("女")) + u'\t'
            + QStringLiteral("%1年级%2班").arg(1 + i % 6).arg(1 + i % 9) + u'\t'
            + QString::number(13800000000LL + random.bounded(99999999)) + u'\t'
            + (i % 5 == 0 ? QStringLiteral("\"转学\n待定\"") : QString()) + u'\n';
        bytes += line.toUtf8().size();
        text += line;
    }
    return text;
}

PastedTable makeTable(int rows)
{
    return ParsePastedTable(QStringLiteral("姓名\n") + makeNames(rows).join(u'\n'));
}

void BM_BuildKeywords(benchmark::State& state)
{
    const QStringList names = makeNames(int(state.range(0)));
    BuildKeyword(names.first()); // load the tables outside the timing
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(BuildKeyword(name));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_BuildKeywords)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FilterRows(benchmark::State& state, const QString& query)
{
    static const PastedTable table = makeTable(100000);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<int> shown = FilterRows(table.rows, query);
        found = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["found"] = double(found);
}
BENCHMARK_CAPTURE(BM_FilterRows, z, QStringLiteral("z"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterRows, zs, QStringLiteral("zs"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterRows, wan, QStringLiteral("wan"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterRows, 张, QStringLiteral("张"))->Unit(benchmark::kMillisecond);

void BM_ParsePaste(benchmark::State& state)
{
    const QString text = makePaste(state.range(0) << 20);
    BuildKeyword(QStringLiteral("张")); // load the tables outside the timing
    qsizetype rows = 0;
    for (auto _ : state) {
        const PastedTable table = ParsePastedTable(text);
        rows = table.rows.size();
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(state.range(0));
}
BENCHMARK(BM_ParsePaste)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
