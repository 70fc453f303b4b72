#pragma once

#include "table/PastedTable.h"
#include "widgets/PagedTable.h"

#include <QWidget>

#include <functional>

class FlowLayout;
class HostServices;
class KeyColumnBox;
class OwnColumnDelegate;
class PasteDialog;
class QPushButton;
class QueryBox;

// What the pasted-table pages share: the row of controls ("放入表格数据", the
// query box, the key-column box, then the page's own controls; the row wraps),
// the paste dialog, and the result table filtered by the query. It owns the
// table; pages add their own column and react to tableReplaced().
class PastedTableWorkspace final : public QWidget {
    Q_OBJECT
public:
    enum class KeyColumnChange {
        RebuildKeywords, // the keywords of the rows are rebuilt (the default)
        Reparse, // the paste box's current text is parsed again
    };

    explicit PastedTableWorkspace(HostServices* host, QWidget* parent = nullptr);
    ~PastedTableWorkspace() override;

    void setKeyColumnChange(KeyColumnChange change) { m_keyColumnChange = change; }
    // Appends a page's own control to the row of controls.
    void addControl(QWidget* control);
    // The page's export: Ctrl+S presses it.
    void setSaveButton(QPushButton* button);
    // See PagedTable::setOwnColumn.
    void setOwnColumn(const QString& name, PagedTable::CellWidgetFactory factory = {});
    void setOwnColumn(const QString& name, OwnColumnDelegate* delegate);

    const PastedTable& table() const { return m_table; }
    // For pages that change values of their own fields; call refresh() after
    // changing rows in a way the filter or the shown cells depend on.
    PastedTable& table() { return m_table; }
    // Replaces the whole table (as "确定" does) and filters it again.
    void replaceTable(PastedTable table);
    // Filters again and redraws the page (keeps nothing of the pager's page).
    void refresh();

    // The rows to show for a query, in order (indexes into table().rows).
    using RowOrder = std::function<QList<int>(const QString& query)>;
    // For a page that orders the rows itself instead of filtering them by the
    // query: asked whenever the workspace would filter (query, paste, key
    // column, refresh()), after the table and its keywords are up to date.
    // An empty order filters by the query again. Applies at once.
    void setRowOrder(RowOrder order);

    QString keyColumn() const { return m_keyColumn; }
    QString query() const;
    QList<int> shownRows() const { return m_paged->shownRows(); }

    QPushButton* pasteButton() const { return m_pasteButton; }
    QueryBox* queryBox() const { return m_query; }
    KeyColumnBox* keyColumnBox() const { return m_keyBox; }
    PasteDialog* pasteDialog() const { return m_dialog; }
    PagedTable* pagedTable() const { return m_paged; }

signals:
    // The table was replaced by a parse (paste or re-parse); rows are new.
    void tableReplaced();

private:
    void applyKeyColumn(const QString& keyColumn);
    // Parses the paste box's text with the current key column and replaces the table.
    void reparse();
    void filter();
    // The rows whose keyword contains query, from the recent results: a query
    // typed on from an earlier one is looked up among that one's matches only,
    // and Backspace finds its result again. Cleared whenever rows change.
    QList<int> matchingRows(const QString& query);
    void forgetMatches();

    PastedTable m_table;
    RowOrder m_rowOrder;
    QString m_keyColumn = DefaultKeyColumn;
    QString m_parsedText; // the paste text the table was last parsed from
    KeyColumnChange m_keyColumnChange = KeyColumnChange::RebuildKeywords;
    struct Matches {
        QString query;
        QList<int> rows;
    };
    QList<Matches> m_matches; // most recent last
    FlowLayout* m_controls;
    QPushButton* m_pasteButton;
    QueryBox* m_query;
    KeyColumnBox* m_keyBox;
    PasteDialog* m_dialog;
    PagedTable* m_paged;
};
