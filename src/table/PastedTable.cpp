#include "PastedTable.h"

#include "Keyword.h"

#include <climits>

namespace {

inline bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// White space allowed between a closing quote and the tab or break after it.
inline bool isGap(char16_t c)
{
    return c != u'\t' && !isBreak(c) && QChar(c).isSpace();
}

struct Cell {
    qsizetype from = 0;
    qsizetype length = 0;
    bool doubled = false; // holds "" pairs that stand for one quote
    bool unclosed = false; // an opening quote never closed: the text ends here
};

// Reads the cell at pos and leaves pos on the tab or break after it, or at the
// end of the text.
Cell readCell(QStringView s, qsizetype& pos)
{
    const qsizetype n = s.size();
    const char16_t* c = s.utf16();
    Cell cell;
    if (pos < n && c[pos] == u'"') {
        qsizetype q = pos + 1;
        while (true) {
            q = s.indexOf(u'"', q);
            if (q < 0) {
                cell = {pos + 1, n - pos - 1, false, true};
                pos = n;
                return cell;
            }
            if (q + 1 < n && c[q + 1] == u'"') {
                cell.doubled = true;
                q += 2;
                continue;
            }
            qsizetype k = q + 1;
            while (k < n && isGap(c[k]))
                ++k;
            if (q + 1 == n || (k < n && (c[k] == u'\t' || isBreak(c[k])))) {
                cell.from = pos + 1;
                cell.length = q - pos - 1;
                pos = k;
                return cell;
            }
            ++q; // an ordinary quote inside the value
        }
    }
    qsizetype end = pos;
    while (end < n && c[end] != u'\t' && !isBreak(c[end]))
        ++end;
    cell.from = pos;
    cell.length = end - pos;
    pos = end;
    return cell;
}

QString cellText(QStringView s, const Cell& cell)
{
    const QStringView inner = s.mid(cell.from, cell.length);
    if (!cell.doubled)
        return inner.toString();
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        out.append(inner[i]);
        if (inner[i] == u'"' && i + 1 < inner.size() && inner[i + 1] == u'"')
            ++i;
    }
    return out;
}

QStringList uniqueTitles(const QStringList& raw)
{
    QStringList out;
    QHash<QString, int> taken;
    QHash<QString, int> repeats;
    for (const QString& title : raw) {
        QString name = title;
        // A title already used to its left, whether as it stood or as a renamed
        // repeat, gets a suffix, so that no two columns share a field.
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

QString detail::PasteStore::cell(quint32 line, int index) const
{
    const QStringView s(text);
    qsizetype pos = line;
    for (int i = 0;; ++i) {
        const Cell c = readCell(s, pos);
        if (i == index)
            return cellText(s, c);
        if (c.unclosed || pos >= s.size() || s[pos] != u'\t')
            return QString();
        ++pos;
    }
}

PastedRow::PastedRow(const PastedRow& other)
    : m_store(other.m_store)
    , m_line(other.m_line)
    , m_count(other.m_count)
    , m_keyword(other.m_keyword)
    , m_extra(other.m_extra ? std::make_unique<QList<Extra>>(*other.m_extra) : nullptr)
{
}

PastedRow& PastedRow::operator=(const PastedRow& other)
{
    if (this != &other) {
        PastedRow copy(other);
        *this = std::move(copy);
    }
    return *this;
}

int PastedRow::overrideOf(int pasted) const
{
    if (!m_extra)
        return -1;
    for (int i = 0; i < m_extra->size(); ++i) {
        if (m_extra->at(i).pasted == pasted)
            return i;
    }
    return -1;
}

int PastedRow::extraOf(const QString& name) const
{
    if (!m_extra)
        return -1;
    for (int i = 0; i < m_extra->size(); ++i) {
        if (m_extra->at(i).pasted < 0 && m_extra->at(i).name == name)
            return i;
    }
    return -1;
}

int PastedRow::keywordCell() const
{
    if (!m_store)
        return -1;
    const int index = m_store->titleIndex.value(KeywordField, -1);
    return index >= 0 && quint32(index) < pastedCount() ? index : -1;
}

void PastedRow::visitFields(void (*visit)(void* visitor, const PastedField& field), void* visitor) const
{
    const int keywordAt = keywordCell();
    const quint32 count = pastedCount();
    if (count > 0) {
        // The cells are read in one pass along the line (a lone cell is read
        // from the line's start); a line that ends early gives empty cells.
        const QStringView s(m_store->text);
        qsizetype pos = m_line;
        bool more = true;
        QString unquoted;
        for (quint32 i = 0; i < count; ++i) {
            QStringView text;
            if (more) {
                const Cell cell = readCell(s, pos);
                if (cell.doubled) {
                    unquoted = cellText(s, cell);
                    text = unquoted;
                } else {
                    text = s.mid(cell.from, cell.length);
                }
                more = !cell.unclosed && pos < s.size() && s[pos] == u'\t';
                if (more)
                    ++pos;
            }
            if (int(i) == keywordAt) {
                if (hasKeyword())
                    visit(visitor, {KeywordField, m_keyword, nullptr});
                continue;
            }
            const int o = overrideOf(int(i));
            if (o >= 0) {
                const Extra& e = m_extra->at(o);
                if (!e.removed)
                    visit(visitor, {e.name, {}, &e.value});
            } else {
                visit(visitor, {m_store->titles[i], text, nullptr});
            }
        }
    }
    if (keywordAt < 0 && hasKeyword())
        visit(visitor, {KeywordField, m_keyword, nullptr});
    if (m_extra) {
        for (const Extra& e : *m_extra) {
            if (e.pasted < 0)
                visit(visitor, {e.name, {}, &e.value});
        }
    }
}

int PastedRow::size() const
{
    int n = 0;
    forEachField([&n](const PastedField&) { ++n; });
    return n;
}

QStringList PastedRow::names() const
{
    QStringList out;
    forEachField([&out](const PastedField& field) { out.append(field.name); });
    return out;
}

QList<std::pair<QString, QVariant>> PastedRow::fields() const
{
    QList<std::pair<QString, QVariant>> out;
    forEachField([&out](const PastedField& field) { out.append({field.name, field.toVariant()}); });
    return out;
}

bool PastedRow::contains(const QString& name) const
{
    if (name == KeywordField)
        return hasKeyword();
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < pastedCount()) {
        const int o = overrideOf(index);
        return o < 0 || !m_extra->at(o).removed;
    }
    return extraOf(name) >= 0;
}

QVariant PastedRow::value(const QString& name) const
{
    if (name == KeywordField)
        return hasKeyword() ? QVariant(m_keyword) : QVariant();
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < pastedCount()) {
        const int o = overrideOf(index);
        if (o < 0)
            return pastedCell(index);
        return m_extra->at(o).removed ? QVariant() : m_extra->at(o).value;
    }
    const int e = extraOf(name);
    return e < 0 ? QVariant() : m_extra->at(e).value;
}

QString PastedRow::text(const QString& name) const
{
    if (name != KeywordField && m_store && !m_extra) {
        // The common case, without going through QVariant.
        const int index = m_store->titleIndex.value(name, -1);
        if (index >= 0 && quint32(index) < pastedCount())
            return pastedCell(index);
    }
    return value(name).toString();
}

void PastedRow::set(const QString& name, const QVariant& value)
{
    if (name == KeywordField) {
        setKeyword(value.toString());
        return;
    }
    if (!m_extra)
        m_extra = std::make_unique<QList<Extra>>();
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < pastedCount()) {
        const int o = overrideOf(index);
        if (o >= 0) {
            (*m_extra)[o].value = value;
            (*m_extra)[o].removed = false;
        } else {
            m_extra->append({name, value, index, false});
        }
        return;
    }
    const int e = extraOf(name);
    if (e >= 0)
        (*m_extra)[e].value = value;
    else
        m_extra->append({name, value, -1, false});
}

bool PastedRow::remove(const QString& name)
{
    if (name == KeywordField) {
        const bool had = hasKeyword();
        m_count &= ~kHasKeyword;
        m_keyword.clear();
        return had;
    }
    const int index = m_store ? m_store->titleIndex.value(name, -1) : -1;
    if (index >= 0 && quint32(index) < pastedCount()) {
        const int o = overrideOf(index);
        if (o < 0) {
            if (!m_extra)
                m_extra = std::make_unique<QList<Extra>>();
            m_extra->append({name, QVariant(), index, true});
            return true;
        }
        Extra& e = (*m_extra)[o];
        const bool had = !e.removed;
        e.removed = true;
        e.value = QVariant();
        return had;
    }
    const int e = extraOf(name);
    if (e < 0)
        return false;
    m_extra->removeAt(e);
    return true;
}

void PastedRow::setKeyword(const QString& keyword)
{
    m_keyword = keyword;
    m_count |= kHasKeyword;
}

class PasteParser {
public:
    static PastedTable parse(const QString& text, const QString& keyColumn);
};

PastedTable PasteParser::parse(const QString& text, const QString& keyColumn)
{
    auto* store = new detail::PasteStore;
    QExplicitlySharedDataPointer<const detail::PasteStore> shared(store);
    store->text = text; // shares the caller's buffer
    const QStringView s(store->text);
    const qsizetype n = s.size();
    qsizetype pos = (n > 0 && s[0] == QChar(0xFEFF)) ? 1 : 0;

    PastedTable table;
    {
        // Upper bound of the rows, so that the list is allocated once.
        qsizetype lines = 1;
        const char16_t* c = s.utf16();
        for (qsizetype i = 0; i < n; ++i)
            lines += c[i] == u'\n' || (c[i] == u'\r' && (i + 1 == n || c[i + 1] != u'\n'));
        table.rows.reserve(lines);
    }

    bool haveTitles = false;
    int keyIndex = -1;
    QStringList rawTitles;
    while (pos < n) {
        if (isBreak(s[pos].unicode())) { // an empty line
            pos += (s[pos] == u'\r' && pos + 1 < n && s[pos + 1] == u'\n') ? 2 : 1;
            continue;
        }
        const qsizetype line = pos;
        const int keep = haveTitles ? int(table.titles.size()) : INT_MAX;
        int cells = 0;
        bool ended = false;
        QString keyword;
        while (true) {
            const Cell cell = readCell(s, pos);
            if (!haveTitles) {
                rawTitles.append(cellText(s, cell));
            } else if (cells == keyIndex && cell.length > 0) {
                keyword = cell.doubled ? BuildKeyword(cellText(s, cell))
                                       : BuildKeyword(s.mid(cell.from, cell.length));
            }
            if (cells < keep)
                ++cells;
            if (cell.unclosed) {
                ended = true;
                break;
            }
            if (pos < n && s[pos] == u'\t') {
                ++pos;
                continue;
            }
            break;
        }
        if (pos < n)
            pos += (s[pos] == u'\r' && pos + 1 < n && s[pos + 1] == u'\n') ? 2 : 1;

        if (!haveTitles) {
            haveTitles = true;
            table.titles = uniqueTitles(rawTitles);
            store->titles = table.titles;
            for (int i = 0; i < store->titles.size(); ++i)
                store->titleIndex.insert(store->titles[i], i);
            keyIndex = store->titleIndex.value(keyColumn, -1);
        } else {
            PastedRow& row = table.rows.emplace_back();
            row.m_store = shared;
            row.m_line = quint32(line);
            row.m_count = quint32(cells);
            row.setKeyword(keyword);
        }
        if (ended)
            break;
    }
    return table;
}

PastedTable ParsePastedTable(const QString& text, const QString& keyColumn)
{
    return PasteParser::parse(text, keyColumn);
}

void RebuildKeywords(PastedTable& table, const QString& keyColumn)
{
    for (PastedRow& row : table.rows) {
        const QString value = row.text(keyColumn);
        row.setKeyword(value.isEmpty() ? QString() : BuildKeyword(value));
    }
}
