#include "PastedTable.h"

#include "Keyword.h"

PastedRow makePastedRow(std::shared_ptr<const detail::PasteStore> store, quint32 first,
                        quint32 count)
{
    PastedRow row;
    row.m_store = std::move(store);
    row.m_first = first;
    row.m_count = count;
    return row;
}

int PastedRow::overrideOf(int pasted) const
{
    for (int i = 0; i < m_extra.size(); ++i) {
        if (m_extra[i].pasted == pasted)
            return i;
    }
    return -1;
}

int PastedRow::extraOf(const QString& name) const
{
    for (int i = 0; i < m_extra.size(); ++i) {
        if (m_extra[i].pasted < 0 && m_extra[i].name == name)
            return i;
    }
    return -1;
}

int PastedRow::keywordCell() const
{
    if (!m_store)
        return -1;
    const int index = m_store->titleIndex.value(KeywordField, -1);
    return index >= 0 && quint32(index) < m_count ? index : -1;
}

template <typename F>
void PastedRow::forEachField(F&& visit) const
{
    const int keywordAt = keywordCell();
    for (quint32 i = 0; i < m_count; ++i) {
        if (int(i) == keywordAt) {
            if (m_hasKeyword)
                visit(KeywordField, QVariant(m_keyword));
            continue;
        }
        const int o = m_extra.isEmpty() ? -1 : overrideOf(int(i));
        if (o >= 0) {
            if (!m_extra[o].removed)
                visit(m_extra[o].name, m_extra[o].value);
        } else {
            visit(m_store->titles[i], QVariant(m_store->cell(m_first + i).toString()));
        }
    }
    if (keywordAt < 0 && m_hasKeyword)
        visit(KeywordField, QVariant(m_keyword));
    for (const Extra& e : m_extra) {
        if (e.pasted < 0)
            visit(e.name, e.value);
    }
}

int PastedRow::size() const
{
    int n = 0;
    forEachField([&n](const QString&, const QVariant&) { ++n; });
    return n;
}

QStringList PastedRow::names() const
{
    QStringList out;
    forEachField([&out](const QString& name, const QVariant&) { out.append(name); });
    return out;
}

QList<std::pair<QString, QVariant>> PastedRow::fields() const
{
    QList<std::pair<QString, QVariant>> out;
    forEachField([&out](const QString& name, const QVariant& value) { out.append({name, value}); });
    return out;
}

bool PastedRow::contains(const QString& name) const
{
    if (name == KeywordField)
        return m_hasKeyword;
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < m_count) {
        const int o = overrideOf(index);
        return o < 0 || !m_extra[o].removed;
    }
    return extraOf(name) >= 0;
}

QVariant PastedRow::value(const QString& name) const
{
    if (name == KeywordField)
        return m_hasKeyword ? QVariant(m_keyword) : QVariant();
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < m_count) {
        const int o = overrideOf(index);
        if (o < 0)
            return m_store->cell(m_first + quint32(index)).toString();
        return m_extra[o].removed ? QVariant() : m_extra[o].value;
    }
    const int e = extraOf(name);
    return e < 0 ? QVariant() : m_extra[e].value;
}

QString PastedRow::text(const QString& name) const
{
    return value(name).toString();
}

void PastedRow::set(const QString& name, const QVariant& value)
{
    if (name == KeywordField) {
        setKeyword(value.toString());
        return;
    }
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < m_count) {
        const int o = overrideOf(index);
        if (o >= 0) {
            m_extra[o].value = value;
            m_extra[o].removed = false;
        } else {
            m_extra.append({name, value, index, false});
        }
        return;
    }
    const int e = extraOf(name);
    if (e >= 0)
        m_extra[e].value = value;
    else
        m_extra.append({name, value, -1, false});
}

bool PastedRow::remove(const QString& name)
{
    if (name == KeywordField) {
        const bool had = m_hasKeyword;
        m_hasKeyword = false;
        m_keyword.clear();
        return had;
    }
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < m_count) {
        const int o = overrideOf(index);
        if (o < 0) {
            m_extra.append({name, QVariant(), index, true});
            return true;
        }
        const bool had = !m_extra[o].removed;
        m_extra[o].removed = true;
        m_extra[o].value = QVariant();
        return had;
    }
    const int e = extraOf(name);
    if (e < 0)
        return false;
    m_extra.removeAt(e);
    return true;
}

void PastedRow::setKeyword(const QString& keyword)
{
    m_keyword = keyword;
    m_hasKeyword = true;
}

namespace {

using detail::PasteStore;

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// White space allowed between a closing quote and the tab or break after it.
bool isGap(QChar c)
{
    return c != u'\t' && !isBreak(c) && c.isSpace();
}

// Where a quoted cell opened at `open` ends: the index of its closing quote, or
// -1 when it never closes. `doubled` tells whether it holds "" pairs.
qsizetype closingQuote(QStringView s, qsizetype open, bool& doubled)
{
    const qsizetype n = s.size();
    qsizetype q = open + 1;
    doubled = false;
    while (true) {
        q = s.indexOf(u'"', q);
        if (q < 0)
            return -1;
        if (q + 1 < n && s[q + 1] == u'"') {
            doubled = true;
            q += 2;
            continue;
        }
        if (q + 1 == n)
            return q;
        qsizetype k = q + 1;
        while (k < n && isGap(s[k]))
            ++k;
        if (k < n && (s[k] == u'\t' || isBreak(s[k])))
            return q;
        ++q; // an ordinary quote inside the value
    }
}

QStringList uniqueTitles(const QStringList& raw)
{
    QStringList out;
    QHash<QString, int> taken;
    QHash<QString, int> repeats;
    for (const QString& title : raw) {
        QString name = title;
        if (taken.contains(name)) {
            const QString suffix = QStringLiteral("_%1").arg(++repeats[title]);
            name += suffix;
            while (taken.contains(name))
                name += suffix;
        }
        taken.insert(name, 1);
        out.append(name);
    }
    return out;
}

} // namespace

PastedTable ParsePastedTable(const QString& text, const QString& keyColumn)
{
    auto store = std::make_shared<PasteStore>();
    store->text = text; // shares the caller's buffer
    QStringView s(store->text);
    qsizetype pos = 0;
    const qsizetype n = s.size();
    if (n > 0 && s[0] == QChar(0xFEFF))
        pos = 1;

    // Upper bounds, so the cell and row lists are allocated once.
    qsizetype separators = 0;
    for (QChar c : s) {
        if (c == u'\t' || isBreak(c))
            ++separators;
    }
    store->cells.reserve(size_t(separators) + 1);

    PastedTable table;
    std::vector<std::pair<quint32, quint32>> rowCells; // first cell, count
    rowCells.reserve(size_t(separators) + 1);
    bool haveTitles = false;
    int titleCount = 0;
    QStringList rawTitles;

    auto addCell = [&](qsizetype from, qsizetype length) {
        store->cells.push_back({quint32(from), quint32(length)});
    };

    bool ended = false;
    while (pos < n && !ended) {
        if (isBreak(s[pos])) { // an empty line
            pos += (s[pos] == u'\r' && pos + 1 < n && s[pos + 1] == u'\n') ? 2 : 1;
            continue;
        }
        const auto first = quint32(store->cells.size());
        int cellsInLine = 0;
        const int keep = haveTitles ? titleCount : INT_MAX;
        while (true) {
            // One cell starting at pos.
            const bool kept = cellsInLine < keep;
            if (pos < n && s[pos] == u'"') {
                bool doubled = false;
                const qsizetype q = closingQuote(s, pos, doubled);
                if (q < 0) {
                    // Never closed: the rest of the text, unchanged, and the end.
                    if (kept)
                        addCell(pos + 1, n - pos - 1);
                    ++cellsInLine;
                    pos = n;
                    ended = true;
                    break;
                }
                if (kept) {
                    const QStringView inner = s.mid(pos + 1, q - pos - 1);
                    if (doubled) {
                        const auto offset = quint32(store->unescaped.size());
                        for (qsizetype i = 0; i < inner.size(); ++i) {
                            store->unescaped.append(inner[i]);
                            if (inner[i] == u'"' && i + 1 < inner.size() && inner[i + 1] == u'"')
                                ++i;
                        }
                        store->cells.push_back(
                            {offset, quint32(store->unescaped.size() - offset) | PasteStore::kUnescaped});
                    } else {
                        addCell(pos + 1, inner.size());
                    }
                }
                ++cellsInLine;
                pos = q + 1;
                while (pos < n && isGap(s[pos]))
                    ++pos;
            } else {
                qsizetype end = pos;
                while (end < n && s[end] != u'\t' && !isBreak(s[end]))
                    ++end;
                if (kept)
                    addCell(pos, end - pos);
                ++cellsInLine;
                pos = end;
            }
            if (pos < n && s[pos] == u'\t') {
                ++pos;
                continue;
            }
            break;
        }
        if (pos < n && isBreak(s[pos]))
            pos += (s[pos] == u'\r' && pos + 1 < n && s[pos + 1] == u'\n') ? 2 : 1;

        const auto count = quint32(store->cells.size()) - first;
        if (!haveTitles) {
            haveTitles = true;
            for (quint32 i = 0; i < count; ++i)
                rawTitles.append(store->cell(first + i).toString());
            store->cells.resize(first);
            table.titles = uniqueTitles(rawTitles);
            titleCount = int(table.titles.size());
        } else {
            rowCells.push_back({first, count});
        }
    }

    store->titles = table.titles;
    for (int i = 0; i < store->titles.size(); ++i)
        store->titleIndex.insert(store->titles[i], i);
    store->unescaped.squeeze();

    const std::shared_ptr<const PasteStore> shared = store;
    table.rows.reserve(qsizetype(rowCells.size()));
    for (const auto& [first, count] : rowCells)
        table.rows.append(makePastedRow(shared, first, count));
    RebuildKeywords(table, keyColumn);
    return table;
}

void RebuildKeywords(PastedTable& table, const QString& keyColumn)
{
    for (PastedRow& row : table.rows) {
        const QString value = row.text(keyColumn);
        row.setKeyword(value.isEmpty() ? QString() : BuildKeyword(value));
    }
}
