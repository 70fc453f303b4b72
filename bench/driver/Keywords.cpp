// keywords FILE: one name per line (UTF-8) in, one keyword per line out.
// paste FILE: parses a pasted table from a file (UTF-8) and prints its size; for
// measuring time and peak memory of a big paste.
#include "Driver.h"

#include "common/Keyword.h"
#include "common/PastedTable.h"

#include <QFile>

#include <cstdio>

namespace {

bool readText(const QStringList& args, QString& text)
{
    if (args.size() != 1) {
        driverError(QStringLiteral("expected one FILE"));
        return false;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        driverError(QStringLiteral("cannot read %1: %2").arg(args.first(), file.errorString()));
        return false;
    }
    text = QString::fromUtf8(file.readAll());
    return true;
}

int runKeywords(const QStringList& args)
{
    QString text;
    if (!readText(args, text))
        return 1;
    QStringView rest(text);
    if (rest.endsWith(u'\n'))
        rest.chop(1);
    if (rest.isEmpty())
        return 0;
    QByteArray out;
    for (QStringView line : rest.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        out += BuildKeyword(line).toUtf8();
        out += '\n';
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int runPaste(const QStringList& args)
{
    QString text;
    if (!readText(args, text))
        return 1;
    const PastedTable table = ParsePastedTable(text);
    std::printf("%lld titles, %lld rows\n", static_cast<long long>(table.titles.size()),
                static_cast<long long>(table.rows.size()));
    return 0;
}

const DriverCommand kKeywords(QStringLiteral("keywords"), QStringLiteral("FILE"), runKeywords);
const DriverCommand kPaste(QStringLiteral("paste"), QStringLiteral("FILE"), runPaste);

} // namespace
