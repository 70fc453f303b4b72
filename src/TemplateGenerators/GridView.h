#pragma once

// The read-only grid of the workbook preview: a table view over one sheet of
// the grid model at a time, sheet tabs at the bottom (hidden sheets included),
// merged cells as spans, per-row heights and per-column widths in pixels, and a
// delegate that paints fills, fonts, alignment, wrapping and borders. The model
// answers only for the cells in view; each distinct style is resolved once.
//
// Every sheet is read and converted on the pool, one at a time per workbook: the
// worker is handed the workbook (shared, used by no other thread meanwhile) and
// hands back plain grid data; fonts, pens and colours are made here, on the UI
// thread. A sheet beyond the preview's bounds (kPreviewMaxCells,
// kPreviewMaxSpanWork) or one that cannot be read shows a short notice instead.

#include "xlsx/WorkbookGrid.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

class SheetTabStrip;
class QLabel;
class QStackedWidget;
class QTableView;
class QTimer;
class BusyOverlay;

namespace ooxml {
class Workbook;
}

// The part of a cell's text the grid lays out and paints in a cell of the given
// size: no more characters than fit in it at one pixel wide and six tall each.
// The rest would only be clipped away, and laying out a long text (a million
// characters, which a small file may give every cell) would hold up each paint.
QString gridPaintedText(const QString& text, const QSize& size);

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
    // Makes a sheet current: shown at once when converted before, otherwise
    // converted on the pool while the grid in view stays (converting() is true).
    void showSheet(int index);
    // The current sheet is being converted.
    bool converting() const { return m_converting; }

    QTableView* view() const { return m_view; }
    SheetTabStrip* tabs() const { return m_tabs; }
    GridSheetModel* model() const { return m_model; }
    // The text shown in place of the grid (a sheet too large or unreadable).
    QLabel* notice() const { return m_notice; }
    bool showsNotice() const;

signals:
    // A load ended (shown or failed).
    void loaded();
    // The current sheet is in view: its grid, or the notice in its place.
    void sheetShown(int index);

private:
    struct Loaded;
    void apply(const std::shared_ptr<Loaded>& result);
    void convert(const std::shared_ptr<Loaded>& loaded, int index);
    void present(int index);
    void showGrid(const std::shared_ptr<const GridSheet>& sheet);
    void showNotice(const QString& text);
    void setLoading(bool loading);
    void setConverting(bool converting);
    void updateCover();

    QStackedWidget* m_body;
    QTableView* m_view;
    QLabel* m_notice;
    SheetTabStrip* m_tabs;
    GridSheetModel* m_model;
    BusyOverlay* m_cover;
    QTimer* m_coverDelay;
    std::shared_ptr<Loaded> m_current;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_firstLoadDone = false;
    bool m_converting = false;
};
