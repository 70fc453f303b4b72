#pragma once

#include <QWidget>

class QLabel;
class QTableView;
class TablePager;

// The one shape of every paged table: a table view, the pager under it, and
// "暂无数据" over the view while the table has no rows. The owner fills the
// view's model with the rows of the pager's current page whenever pageChanged
// is emitted (or after it changed the total itself).
class PagedTableView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagedTableView)

public:
    explicit PagedTableView(QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    TablePager* pager() const { return m_pager; }

    // Sets the number of rows and goes back to the first page without
    // emitting pageChanged: the owner draws that page itself, once.
    void setTotalQuietly(int rows);
    // "暂无数据" shows while there is no row to page through.
    bool showsEmptyText() const;

signals:
    // The user (or the owner) went to another page or page size.
    void pageChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateEmptyText();

    QTableView* m_view;
    TablePager* m_pager;
    QLabel* m_empty;
};
