// keywords FILE: one name per line (UTF-8) in, one keyword per line out.
// paste FILE: parses a pasted table from a file (UTF-8) and prints its size; for
// measuring time and peak memory of a big paste.
#include "Driver.h"

#include "table/Keyword.h"
#include "table/PastedTable.h"

#include <QFile>
#include <QStringEncoder>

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

// Writes UTF-8 to stdout through one buffer of its own, flushed when full.
class BufferedOut {
public:
    ~BufferedOut() { flush(); }
    void append(QStringView text)
    {
        // At most three bytes per UTF-16 unit.
        if (m_used + text.size() * 3 + 1 > qsizetype(sizeof m_buffer))
            flush();
        if (text.size() * 3 + 1 > qsizetype(sizeof m_buffer)) {
            const QByteArray bytes = text.toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            return;
        }
        m_used = m_encoder.appendToBuffer(m_buffer + m_used, text) - m_buffer;
    }
    void put(char c)
    {
        if (m_used == qsizetype(sizeof m_buffer))
            flush();
        m_buffer[m_used++] = c;
    }
    void flush()
    {
        std::fwrite(m_buffer, 1, size_t(m_used), stdout);
        m_used = 0;
    }

private:
    // Stateless: each keyword is encoded on its own, as toUtf8() would.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    char m_buffer[1 << 16];
    qsizetype m_used = 0;
};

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
    BufferedOut out;
    for (QStringView line : rest.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        out.append(BuildKeyword(line));
        out.put('\n');
    }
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
