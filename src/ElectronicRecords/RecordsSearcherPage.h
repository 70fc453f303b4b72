#pragma once

#include "RecordsQuery.h"

#include "shell/PageContext.h"

#include <QFrame>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class PagedTableView;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QueryBox;
class RecordImageView;
class BusyOverlay;

// An image name in a type cell: hovering previews it, clicking exports it.
class RecordImageLink final : public QLabel {
    Q_OBJECT
public:
    RecordImageLink(const QString& owner, const QString& type, const QString& image,
                    QWidget* parent = nullptr);
    const QString owner;
    const QString type;
    const QString image;

signals:
    void hovered(RecordImageLink* link);
    void left(RecordImageLink* link);
    void clicked(RecordImageLink* link);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// "档案查询": the library as a table of owners by record type, fed from the cached
// listing resource.map.json, which "更新数据" rebuilds.
class RecordsSearcherPage final : public QWidget {
    Q_OBJECT
public:
    static inline const QList<int> kPageSizes{5, 10, 20, 50, 100};

    explicit RecordsSearcherPage(const PageContext& context, QWidget* parent = nullptr);

    const QStringList& columns() const { return m_columns; }
    const QList<RecordRow>& rows() const { return m_rows; }
    // Positions in rows() of the rows on the current page.
    const QList<int>& pageRows() const { return m_pageRows; }
    // The table and its pager.
    PagedTableView* pagedView() const { return m_paged; }
    bool isBusy() const { return m_busy; }
    bool isPreviewLoading() const;
    // What the preview says instead of a picture (empty while it shows one),
    // and the size the preview takes.
    QString previewMessage() const;
    QSize previewSize() const;
    const QImage& previewImage() const;

    void rebuild();
    void preview(const QString& owner, const QString& type, const QString& image);
    void exportImage(const QString& owner, const QString& type, const QString& image);

private:
    void loadCache();
    void setRows(QList<RecordRow> rows);
    void applyFilter();
    // Positions in rows() whose keyword contains query.
    QList<int> matchingRows(const QString& query) const;
    // The owners of rows [first, first + count) of the shown ones into the model.
    void fillPage(int first, int count);
    void setBusy(bool busy);
    QWidget* typeCell(const RecordRow& row, const QString& type);
    std::optional<QString> imagePath(const QString& owner, const QString& type, const QString& image) const;

    PageContext m_context;
    QStringList m_columns;
    QList<RecordRow> m_rows;
    QList<int> m_shown;
    QString m_shownQuery; // the query m_shown was found for
    bool m_shownValid = false;
    QList<int> m_pageRows;
    bool m_busy = false;
    quint64 m_previewToken = 0;

    QPushButton* m_updateButton = nullptr;
    BusyOverlay* m_updateSpinner = nullptr;
    QueryBox* m_query = nullptr;
    PagedTableView* m_paged = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QFrame* m_popup = nullptr;
    // Said in the preview instead of a picture that cannot be shown.
    QLabel* m_popupMessage = nullptr;
    RecordImageView* m_popupImage = nullptr;
};

QWidget* createRecordsSearcherPage(const PageContext& context);
