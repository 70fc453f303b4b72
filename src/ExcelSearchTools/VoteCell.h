#pragma once

#include "VoteCount.h"

#include "widgets/OwnColumnDelegate.h"

#include <QLineEdit>

#include <functional>

class HostServices;

// The number box of a vote cell: 120 pixels wide, no spin arrows. A number
// typed into it becomes the count at each keystroke ("1,000" and "5票" count);
// other text leaves the count alone and is replaced by the count when the box
// loses focus; an empty box makes the count empty. Up and Down add or take 1.
class VoteCountBox final : public QLineEdit {
    Q_OBJECT
public:
    explicit VoteCountBox(HostServices* host, QWidget* parent = nullptr);

    VoteCount count() const { return m_count; }
    // Shows a count set from outside (the minus and plus controls).
    void setCount(const VoteCount& count);

signals:
    // Typing or the arrow keys changed the count.
    void countEdited(const VoteCount& count);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void takeText(const QString& text);

    VoteCount m_count;
};

// The cells of the 投票数 column, painted: a minus control, the number box and
// a plus control in one row. A click on minus or plus steps the count; a click
// on the box opens a VoteCountBox over it for typing. On a focused row "+" and
// "-" step the count, a digit starts typing a new count, Enter or F2 edits it.
class VoteDelegate final : public OwnColumnDelegate {
public:
    using CountOf = std::function<VoteCount(int tableRow)>;
    // step is -1 or +1 for the controls, 0 for typing or the arrow keys.
    using CountChanged = std::function<void(int tableRow, const VoteCount& count, int step)>;

    VoteDelegate(HostServices* host, CountOf count, CountChanged changed, QObject* parent);

    // The cell's width: the controls and a margin.
    static int cellWidth();
    static QRect minusRect(const QRect& cell, int height);
    static QRect boxRect(const QRect& cell, int height);
    static QRect plusRect(const QRect& cell, int height);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool rowKeyPress(QAbstractItemView* view, const QModelIndex& own, QKeyEvent* event) override;
    bool cellClick(QAbstractItemView* view, const QModelIndex& own, const QRect& cell, QPoint pos) override;
    int minimumRowHeight() const override;

private:
    void step(QAbstractItemView* view, const QModelIndex& own, int delta);

    HostServices* m_host;
    CountOf m_count;
    CountChanged m_changed;
};
