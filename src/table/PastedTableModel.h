#pragma once

#include "table/PastedTable.h"

#include <QAbstractTableModel>

// One page of a pasted table's shown rows: one column per title, then the page's
// own column unless a title has its name. Cells are the rows' texts (blank for
// absent fields); a title "关键词" shows the computed keywords. Only the rows of
// the current page exist as model rows, however big the table.
class PastedTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PastedTableModel(QObject* parent = nullptr);

    // The table stays owned by the caller and must outlive its use here; call
    // setTable again after replacing it.
    void setTable(const PastedTable* table);
    // The page's own column (empty for none). With textless set, its cells show
    // no text (a widget covers them).
    void setOwnColumn(const QString& name, bool textless);
    // Indexes into table->rows, in order, and the page of them to show.
    void setShownRows(const QList<int>& rows);
    // The rows and the first `count` of them as the page, in one reset.
    void setShownRows(const QList<int>& rows, int count);
    void setPage(int first, int count);

    QStringList columns() const { return m_columns; }
    int ownColumnIndex() const;
    const QList<int>& shownRows() const { return m_shown; }
    // Index into table->rows of a model row.
    int tableRow(int modelRow) const { return m_shown.value(m_first + modelRow, -1); }
    // A cell's text as copied: the row's value, also in the own column.
    QString copyText(const QModelIndex& index) const;
    // Cells changed (a page changed values in its rows).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The own column is editable where no text stands in it (an editor of the
    // page opens there).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuildColumns();

    const PastedTable* m_table = nullptr;
    QString m_own;
    bool m_ownTextless = false;
    QStringList m_columns;
    QList<int> m_shown;
    int m_first = 0;
    int m_count = 0;
};
