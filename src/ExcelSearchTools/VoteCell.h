#pragma once

#include "VoteCount.h"

#include <QLineEdit>
#include <QWidget>

class HostServices;
class QToolButton;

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

// One cell of the 投票数 column: a minus control, the number box and a plus
// control, in one row.
class VoteCell final : public QWidget {
    Q_OBJECT
public:
    VoteCell(const VoteCount& count, HostServices* host, QWidget* parent = nullptr);

    VoteCount count() const { return m_box->count(); }
    VoteCountBox* box() const { return m_box; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

signals:
    // The count changed: by the minus or plus control (step -1 or +1), or by
    // typing or the arrow keys in the box (step 0).
    void countChanged(const VoteCount& count, int step);

private:
    void step(int delta);

    QToolButton* m_minus;
    VoteCountBox* m_box;
    QToolButton* m_plus;
};
