#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QTableView;
class TablePager;

// The one paged table of the program: a table view, the pager under it ("共 N
// 条", page turning, the "条/页" chooser), and "暂无数据" over the view while
// there is no row. What a page shows is its own: it gives the model of the view,
// a fill that puts rows [first, first + count) of its rows into that model, and
// per column a factory of the widget a row shows there (a button, a list of
// links). The view pages through the rows: the pager's arrows and chooser,
// PageUp and PageDown on the table (the focus on the same column), Tab leaving
// the table and the arrows moving inside it.
class PagedTableView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagedTableView)

public:
    // Puts rows [first, first + count) of the page's rows into the view's model.
    using PageFill = std::function<void(int first, int count)>;
    // The widget a row (an index into the page's rows) shows in a column, or
    // null for none; the view owns it.
    using CellWidget = std::function<QWidget*(int row)>;
    // Where setRowCount leaves the pager.
    enum class PageAfterCount { First, Kept };

    explicit PagedTableView(QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    TablePager* pager() const { return m_pager; }

    void setPageFill(PageFill fill);
    // A null factory takes the column's widgets away.
    void setCellWidget(int column, CellWidget factory);
    void clearCellWidgets();

    // Sets the number of rows and draws one page, once: the first page, or
    // the page shown until now while it still exists (a row removed on page 2
    // keeps page 2).
    void setRowCount(int rows, PageAfterCount page = PageAfterCount::First);
    // Draws the current page again (values or columns changed).
    void refresh();

    int rowCount() const;
    int page() const; // 0-based
    int pageCount() const;
    int pageSize() const;
    // The first row of the current page and the rows on it.
    int first() const;
    int shownCount() const;
    void setPage(int page);
    void setPageSize(int size);
    bool sizeChooserShown() const;
    // "暂无数据" shows while there is no row to page through.
    bool showsEmptyText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawPage();
    // PageUp and PageDown: a page of the pager back or on.
    void turnPage(bool down);
    void updateEmptyText();

    QTableView* m_view;
    TablePager* m_pager;
    QLabel* m_empty;
    PageFill m_fill;
    QHash<int, CellWidget> m_cellWidgets;
};
