#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class PagedTableView;
class QStandardItemModel;
class QTableView;

// What the file pages show in the one paged table (PagedTableView, which pages
// through the rows: 10 a page, its page-size chooser once there are more than
// 50 rows, "暂无数据" while empty): fixed titles, rows given by count and a text
// function, lines wrapped; a column may show a widget per row instead of text
// (the "删除" buttons).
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
    // Rows [first, first + count) into the model.
    void fillPage(int first, int count);

    QStringList m_headers;
    QHash<int, int> m_fixedWidths;
    QList<int> m_elided;
    CellText m_text;

    PagedTableView* m_paged = nullptr;
    QTableView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
};
