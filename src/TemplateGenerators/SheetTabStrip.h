#pragma once

// The sheet tabs under the workbook preview grid. A workbook may hold a
// thousand sheets, so the strip keeps only the names: it lays out and paints
// the tabs in view, measures a tab's width the first time it comes into view
// (cached per index), and scrolls a tab at a time with its arrow buttons or the
// mouse wheel. Hidden sheets are tabs like the others.

#include <QList>
#include <QStringList>
#include <QWidget>

class QToolButton;

class SheetTabStrip final : public QWidget {
    Q_OBJECT
public:
    explicit SheetTabStrip(QWidget* parent = nullptr);

    // Replaces every tab; the first becomes current and the strip scrolls to it.
    void setNames(const QStringList& names);
    int count() const { return int(m_names.size()); }
    QString tabText(int index) const;

    int currentIndex() const { return m_current; }
    // Marks a tab as current and scrolls it into view; emits nothing.
    void setCurrentIndex(int index);

    // The first tab in view and scrolling a tab at a time (clamped).
    int firstVisible() const { return m_first; }
    void scrollBy(int tabs);
    void ensureVisible(int index);
    // Where a tab is painted, in the strip's coordinates; empty when out of view.
    // A tab cut at the edge reaches under the arrow buttons.
    QRect tabRect(int index) const;
    int tabAt(const QPoint& pos) const;

    QToolButton* leftButton() const { return m_left; }
    QToolButton* rightButton() const { return m_right; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked another tab.
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int tabWidth(int index) const;
    int tabsWidth() const; // the room left of the arrow buttons
    int lastFirst() const; // the largest useful first tab
    void updateButtons();

    QStringList m_names;
    mutable QList<int> m_widths; // 0 until measured
    int m_current = -1;
    int m_first = 0;
    int m_wheelRest = 0;
    QToolButton* m_left;
    QToolButton* m_right;
};
