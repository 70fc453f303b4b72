#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class PagedTableView;
class QStandardItemModel;
class QTableView;
class TablePager;

// The table of the file pages: fixed header, 10 rows a page, the shared pager
// under it (its page-size chooser appears once there are more than 50 rows), and
// "暂无数据" while empty. Rows are given by count and a text function; a column
// may show a widget per row instead of text (the "删除" buttons).
class FileToolsTable final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileToolsTable)

public:
    using CellText = std::function<QString(int row, int column)>;
    using CellWidget = std::function<QWidget*(int row)>;

    explicit FileToolsTable(const QStringList& headers, QWidget* parent = nullptr);

    void setColumnWidget(int column, CellWidget factory);
    void setFixedColumnWidth(int column, int width);
    // A column of one-line texts (file names): a text wider than its column
    // ends in "…", and its tooltip gives it whole.
    void setElidedColumn(int column);
    // Replaces the rows; stays on the current page when it still exists.
    void setRows(int count, CellText text);

    int rowCount() const { return m_count; }
    int page() const; // from 1
    int pageCount() const;
    int pageSize() const;
    void setPage(int page);
    void setPageSize(int size);
    bool pageSizeChooserShown() const;

    QTableView* view() const { return m_view; }
    PagedTableView* pagedView() const { return m_paged; }
    // The text shown in a cell of the current page.
    QString shownText(int pageRow, int column) const;
    // The line painted in a cell: shownText, shortened to the column's width
    // in an elided column.
    QString paintedText(int pageRow, int column) const;
    int shownRows() const;
    QWidget* shownWidget(int pageRow, int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showPage();

    QStringList m_headers;
    QHash<int, CellWidget> m_widgets;
    QHash<int, int> m_fixedWidths;
    QList<int> m_elided;
    CellText m_text;
    int m_count = 0;

    PagedTableView* m_paged = nullptr;
    QTableView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    TablePager* m_pager = nullptr;
};
