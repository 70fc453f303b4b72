#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

// A pager for a table: "共 N 条", previous / page / next, and a page-size chooser
// ("条/页") that appears once more than sizeChooserThreshold rows are shown.
// Knows nothing of the rows; the owner shows rows [first(), first() + pageSize()).
class TablePager final : public QWidget {
    Q_OBJECT
public:
    explicit TablePager(QWidget* parent = nullptr);

    // Default 10, 20, 50, 100 with 10 first; the records query uses 5 … 100.
    void setPageSizes(const QList<int>& sizes, int initial);
    QList<int> pageSizes() const { return m_sizes; }
    // Default 50.
    void setSizeChooserThreshold(int rows);

    // Sets the number of rows and goes back to the first page.
    void setTotal(int rows);
    int total() const { return m_total; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    int page() const { return m_page; } // 0-based
    void setPage(int page);
    int pageCount() const;
    int first() const { return m_page * m_pageSize; }
    // Rows on the current page.
    int shownCount() const;
    bool sizeChooserVisible() const;

signals:
    void pageChanged();

private:
    void update();

    QList<int> m_sizes{10, 20, 50, 100};
    int m_threshold = 50;
    int m_pageSize = 10;
    int m_total = 0;
    int m_page = 0;
    QLabel* m_totalLabel;
    QToolButton* m_previous;
    QLabel* m_pageLabel;
    QToolButton* m_next;
    QComboBox* m_sizeBox;
};
