#include "Keyword.h"

#include "package/Threads.h"
#include "pinyin/PinyinText.h"

#include <string>
#include <string_view>

namespace {

std::u16string_view utf16View(QStringView text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Keywords are short: a plain search beats a matcher's set-up per row.
bool keywordHas(const PastedRow& row, std::u16string_view needle)
{
    return utf16View(row.keyword()).find(needle) != std::u16string_view::npos;
}

} // namespace

QString BuildKeyword(QStringView value)
{
    // A scratch buffer, so that each keyword is allocated once at its exact
    // size: a big table holds hundreds of thousands of them.
    std::u16string& keyword = ooxml::perThread<std::u16string>([] { return std::u16string(); });
    keyword.clear();
    pinyin::AppendKeyword(utf16View(value), keyword);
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
    const std::u16string_view needle = utf16View(query);
    for (int i = 0; i < rows.size(); ++i)
        if (keywordHas(rows[i], needle))
            shown.append(i);
    return shown;
}

QList<int> FilterRowsAmong(const QList<PastedRow>& rows, const QList<int>& candidates, const QString& query)
{
    if (query.isEmpty())
        return candidates;
    QList<int> shown;
    const std::u16string_view needle = utf16View(query);
    for (int i : candidates)
        if (i >= 0 && i < rows.size() && keywordHas(rows[i], needle))
            shown.append(i);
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
