#pragma once

// The read-only grid of the workbook preview: a table view over one sheet of
// the grid model at a time, sheet tabs at the bottom (hidden sheets included),
// merged cells as spans, per-row heights and per-column widths in pixels, and a
// delegate that paints fills, fonts, alignment, wrapping and borders. The model
// answers only for the cells in view; each distinct style is resolved once.

#include "WorkbookGrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

class SheetTabStrip;
class QTableView;
class BusyCover;

namespace ooxml {
class Workbook;
}

// One grid sheet as a table model.
class GridSheetModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Resolved once per style: what the delegate paints with.
    struct Paint {
        std::optional<QColor> fill, ink;
        QFont font;
        int alignment = 0;
        bool wrap = false;
        QPen pens[4]; // top, right, bottom, left; Qt::NoPen when absent
    };
    static constexpr int kPaintRole = Qt::UserRole + 1;

    explicit GridSheetModel(QObject* parent = nullptr);

    void setSheet(std::shared_ptr<const GridSheet> sheet);
    const GridSheet* sheet() const { return m_sheet.get(); }
    const Paint* paintOf(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const GridSheet> m_sheet;
    QList<Paint> m_paints;
};

class GridView final : public QWidget {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // Parses and shows a workbook on a worker thread; nothing shows an empty grid.
    // The newest bytes win over a load still running.
    void setBytes(const std::optional<QByteArray>& bytes);
    bool loading() const { return m_loading; }
    int sheetCount() const;
    int currentSheet() const;
    void showSheet(int index);

    QTableView* view() const { return m_view; }
    SheetTabStrip* tabs() const { return m_tabs; }
    GridSheetModel* model() const { return m_model; }

signals:
    // A load ended (shown or failed).
    void loaded();

private:
    struct Loaded;
    void apply(const std::shared_ptr<Loaded>& result);
    void showGrid(const std::shared_ptr<const GridSheet>& sheet);
    void setLoading(bool loading);

    QTableView* m_view;
    SheetTabStrip* m_tabs;
    GridSheetModel* m_model;
    BusyCover* m_cover;
    std::shared_ptr<Loaded> m_current;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_firstLoadDone = false;
};
