#include "Keyword.h"

#include "Pinyin.h"

#include <string_view>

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
    // Keywords are short: a plain search beats a matcher's set-up per row.
    const std::u16string_view needle(reinterpret_cast<const char16_t*>(query.utf16()), size_t(query.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QString& keyword = rows[i].keyword();
        const std::u16string_view haystack(reinterpret_cast<const char16_t*>(keyword.utf16()),
                                           size_t(keyword.size()));
        if (haystack.find(needle) != std::u16string_view::npos)
            shown.append(i);
    }
    return shown;
}

QList<int> FilterRowsAmong(const QList<PastedRow>& rows, const QList<int>& candidates, const QString& query)
{
    if (query.isEmpty())
        return candidates;
    QList<int> shown;
    const std::u16string_view needle(reinterpret_cast<const char16_t*>(query.utf16()), size_t(query.size()));
    for (int i : candidates) {
        if (i < 0 || i >= rows.size())
            continue;
        const QString& keyword = rows[i].keyword();
        const std::u16string_view haystack(reinterpret_cast<const char16_t*>(keyword.utf16()),
                                           size_t(keyword.size()));
        if (haystack.find(needle) != std::u16string_view::npos)
            shown.append(i);
    }
    return shown;
}

QStringList KeywordSuggestions(const QList<PastedRow>& rows, const QString& keyColumn, const QString& query)
{
    QStringList out;
    if (query.isEmpty())
        return out;
    for (int i : FilterRows(rows, query))
        out.append(rows[i].text(keyColumn));
    return out;
}
