#pragma once

#include "table/PastedTable.h"

#include <QWidget>

#include <functional>
#include <optional>

class OwnColumnDelegate;
class PagedTableView;
class PastedTableModel;
class QTableView;
class TablePager;

// The result table of the pasted-table pages: a view over one page of the shown
// rows, with a pager below it and "暂无数据" over an empty table. Only the shown
// page is built; a page's own column is painted by its delegate, with an editor
// only for the cell being edited. Tab leaves the table, the arrows move inside
// it, PageUp and PageDown go a page of the pager back and on.
class PagedTable final : public QWidget {
    Q_OBJECT
public:
    // Builds the own-column widget of a table row (index into table->rows).
    using CellWidgetFactory = std::function<QWidget*(int tableRow, QWidget* parent)>;

    explicit PagedTable(QWidget* parent = nullptr);

    // The page's own column (选择, 投票数, 备注, 权重): added after the titles
    // unless a title has that name. With a factory, each shown row gets a widget
    // in that column; without one, the column shows the rows' text.
    void setOwnColumn(const QString& name, CellWidgetFactory factory = {});
    // The page's own column painted by a delegate (owned by the caller): no
    // widget per row; the delegate gets the keys of the focused row and the
    // clicks on its cells, and opens an editor for the one cell being edited.
    void setOwnColumn(const QString& name, OwnColumnDelegate* delegate);
    // One rule for the columns of every page: the own column is at least
    // `width` pixels wide, so that its widgets or numbers fit; whenever the set
    // of columns changes (a paste), each pasted column gets the width of its
    // title and the texts of the first page shown (an 18-digit ID whole),
    // between 80 and 240 pixels; the key and own columns stand first, so
    // they are in view however wide the rest. Widths the user set by hand
    // stay until the columns change again. Long texts are elided, whole in
    // their tooltip.
    void setOwnColumnWidth(int width);
    // The column the rows are found by: shown first, the own column right
    // after it, so that the name is always in view beside its tick, count or
    // note, however many columns were pasted (the export keeps the pasted
    // order).
    void setKeyColumn(const QString& name);
    // The table stays owned by the caller; call again after replacing it.
    void setTable(const PastedTable* table);
    // Indexes into the table's rows, in order; back to the first page.
    void setShownRows(const QList<int>& rows);
    // Redraws the cells and rebuilds the widgets of the page after values changed.
    void refresh();

    QList<int> shownRows() const;
    // Table rows on the current page, in order.
    QList<int> pageRows() const;
    // The own-column widget of a table row on the current page (the open
    // editor where a delegate paints the column), or null.
    QWidget* cellWidget(int tableRow) const;
    // The own cell of a table row on the current page (invalid when the row
    // is not on it), and where it is drawn in the view's viewport.
    QModelIndex ownIndex(int tableRow) const;
    QRect cellRect(int tableRow) const;
    // The text the own cell of a row on the current page shows where its
    // delegate draws text (empty otherwise).
    QString cellText(int tableRow) const;
    // Draws a row's own cell again after its value changed.
    void updateRow(int tableRow);
    // Sets a row's height to what its own cell needs now.
    void fitRow(int tableRow);
    // Lets go of the delegate: called while the page that owns it goes, so
    // that an editor closing as the table is torn down reaches no page code.
    void releaseDelegate();
    QStringList columns() const;
    bool showsEmptyText() const;

    // Where Ctrl+C puts the selected cells (the host's clipboard).
    void setClipboardWriter(std::function<void(const QString&)> writer);
    // The selected cells as tab-separated lines; empty when none is selected.
    QString selectedText() const;

    QTableView* view() const { return m_view; }
    TablePager* pager() const { return m_pager; }
    PagedTableView* pagedView() const { return m_paged; }
    PastedTableModel* model() const { return m_model; }

private:
    // Rows [first, first + count) of the shown rows into the model, the rows
    // the delegate draws taller sized.
    void fillPage(int first, int count);
    void fitColumns();
    // The delegate or the factory's widgets on the column the own column has now.
    void placeOwnColumn();
    bool rowKey(QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    PastedTableModel* m_model;
    PagedTableView* m_paged;
    QTableView* m_view;
    TablePager* m_pager;
    CellWidgetFactory m_factory;
    OwnColumnDelegate* m_delegate = nullptr;
    int m_delegateColumn = -1;
    int m_ownWidth = 0;
    QStringList m_fittedTitles;
    bool m_fittedWithRows = false;
    QString m_keyColumn;
    // Rows given to setShownRows, into the model with the first page.
    std::optional<QList<int>> m_newRows;
    // Puts the key column first and the own column after it.
    void orderColumns();
    std::function<void(const QString&)> m_clipboardWriter;
};
