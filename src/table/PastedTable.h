#pragma once

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QSharedData>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <memory>
#include <type_traits>
#include <utility>

// The field that holds a row's keyword (see BuildKeyword).
inline const QString KeywordField = QStringLiteral("关键词");
// The key column until the user names another.
inline const QString DefaultKeyColumn = QStringLiteral("姓名");

namespace detail {
// The text of one paste, shared by all rows parsed from it; a row keeps only
// where its line starts, so a big paste costs little more than its text.
struct PasteStore : QSharedData {
    QString text;
    QStringList titles;
    QHash<QString, int> titleIndex;

    // Cell `index` of the line starting at `line` (which has more than index cells).
    QString cell(quint32 line, int index) const;
};
} // namespace detail

// One field of a PastedRow as forEachField shows it, without copying it. A
// pasted cell and 关键词 are text: `text` views it (valid only during the
// visit) and `value` is null. Any other field (a page's own, a cell a page
// replaced) has its value in `value`.
struct PastedField {
    const QString& name;
    QStringView text;
    const QVariant* value = nullptr;

    QVariant toVariant() const { return value ? *value : QVariant(text.toString()); }
};

// One row of a pasted table: an ordered map from field name to value. Pasted
// cells are text; pages add fields of their own (选择, 投票数, 备注, 权重). Setting
// a field that exists keeps its place; a new field goes to the end. An absent
// field is not the same as an empty one.
class PastedRow {
public:
    PastedRow() = default;
    PastedRow(const PastedRow& other);
    PastedRow& operator=(const PastedRow& other);
    PastedRow(PastedRow&&) noexcept = default;
    PastedRow& operator=(PastedRow&&) noexcept = default;
    ~PastedRow() = default;

    int size() const;
    bool isEmpty() const { return size() == 0; }
    QStringList names() const;
    QList<std::pair<QString, QVariant>> fields() const;
    // Calls visit(const PastedField&) for every field, in the order of fields(),
    // reading the pasted line once; for a big table this is much cheaper than
    // fields().
    template <typename F>
    void forEachField(F&& visit) const
    {
        using Visitor = std::remove_reference_t<F>;
        visitFields([](void* visitor, const PastedField& field) { (*static_cast<Visitor*>(visitor))(field); },
                    const_cast<void*>(static_cast<const void*>(std::addressof(visit))));
    }

    bool contains(const QString& name) const;
    // The value, or an invalid QVariant when the field is absent.
    QVariant value(const QString& name) const;
    // The value as text; empty when the field is absent.
    QString text(const QString& name) const;
    void set(const QString& name, const QVariant& value);
    // Returns whether the field was there.
    bool remove(const QString& name);

    // The 关键词 field, fast: empty when absent.
    const QString& keyword() const { return m_keyword; }
    void setKeyword(const QString& keyword);

private:
    friend class PasteParser;
    struct Extra {
        QString name;
        QVariant value;
        int pasted = -1; // index of the pasted cell it replaces, or -1 when appended
        bool removed = false;
    };

    // Index in m_extra of an entry for the pasted cell i, or -1.
    int overrideOf(int pasted) const;
    int extraOf(const QString& name) const;
    // Position of 关键词 among the pasted cells, or -1 when it follows them.
    int keywordCell() const;
    void visitFields(void (*visit)(void* visitor, const PastedField& field), void* visitor) const;

    QString pastedCell(int index) const { return m_store->cell(m_line, index); }
    quint32 pastedCount() const { return m_count & ~kHasKeyword; }
    bool hasKeyword() const { return m_count & kHasKeyword; }
    static constexpr quint32 kHasKeyword = 0x80000000u;

    // Kept small: a big paste has hundreds of thousands of rows.
    QExplicitlySharedDataPointer<const detail::PasteStore> m_store;
    quint32 m_line = 0; // offset of the row's line in the paste
    quint32 m_count = 0; // pasted cells (at most one per title), | kHasKeyword
    QString m_keyword;
    std::unique_ptr<QList<Extra>> m_extra; // fields set after parsing
};

struct PastedTable {
    QStringList titles;
    QList<PastedRow> rows;
};

// Parses text copied from a spreadsheet (tab-separated, first line the titles)
// and gives every row its 关键词 built from the field named keyColumn. Never
// fails: malformed input still gives a table.
PastedTable ParsePastedTable(const QString& text, const QString& keyColumn = DefaultKeyColumn);

// Sets every row's 关键词 from the field named keyColumn (empty when the row has
// no such field or it is empty).
void RebuildKeywords(PastedTable& table, const QString& keyColumn);
