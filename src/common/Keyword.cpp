#include "Keyword.h"

#include "pinyin/PinyinText.h"

#include <string>
#include <string_view>

QString BuildKeyword(QStringView value)
{
    // A scratch buffer, so that each keyword is allocated once at its exact
    // size: a big table holds hundreds of thousands of them.
    thread_local std::u16string keyword;
    keyword.clear();
    pinyin::AppendKeyword(
        std::u16string_view(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())), keyword);
    return QString(reinterpret_cast<const QChar*>(keyword.data()), qsizetype(keyword.size()));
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

QStringList KeywordSuggestions(const QList<PastedRow>& rows, const QString& keyColumn, const QString& query)
{
    QStringList out;
    if (query.isEmpty())
        return out;
    for (int i : FilterRows(rows, query))
        out.append(rows[i].text(keyColumn));
    return out;
}
