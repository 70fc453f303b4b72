#include "Keyword.h"

#include "Pinyin.h"

#include <QStringMatcher>

QString BuildKeyword(QStringView value)
{
    static constexpr QChar kDot(0x00B7);
    // Scratch buffers, so that each keyword is allocated once at its exact size:
    // a big table holds hundreds of thousands of them.
    thread_local QString full;
    thread_local QString initials;
    full.resize(0);
    initials.resize(0);

    const qsizetype dot = value.indexOf(kDot);
    if (dot < 0) {
        AppendPinyin(value, full, initials);
    } else {
        // Only the first dot goes: it joins a transcribed given name to the
        // family name, and the pinyin should read as one word (phrases may
        // span the gap).
        thread_local QString joined;
        joined.resize(0);
        joined.append(value.left(dot));
        joined.append(value.mid(dot + 1));
        AppendPinyin(joined, full, initials);
    }

    QString keyword(value.size() + full.size() + initials.size() + 2, Qt::Uninitialized);
    QChar* out = keyword.data();
    auto put = [&out](QStringView part) {
        std::copy(part.begin(), part.end(), out);
        out += part.size();
    };
    put(value);
    *out++ = u'|';
    put(full);
    *out++ = u'|';
    put(initials);
    return keyword;
}

QList<int> FilterRows(const QList<PastedRow>& rows, const QString& query)
{
    QList<int> shown;
    if (query.isEmpty()) {
        shown.resize(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            shown[i] = i;
        return shown;
    }
    const QStringMatcher matcher(query, Qt::CaseSensitive);
    for (int i = 0; i < rows.size(); ++i) {
        const QString& keyword = rows[i].keyword();
        if (keyword.size() >= query.size() && matcher.indexIn(keyword) >= 0)
            shown.append(i);
    }
    return shown;
}

QStringList KeywordSuggestions(const QList<PastedRow>& rows, const QString& keyColumn,
                               const QString& query)
{
    QStringList out;
    if (query.isEmpty())
        return out;
    for (int i : FilterRows(rows, query))
        out.append(rows[i].text(keyColumn));
    return out;
}
