#pragma once

#include "widgets/OwnColumnDelegate.h"

#include <QTextEdit>

#include <functional>

class HostServices;

// The note box of one row: plain multi-line text that grows in height with its
// content instead of scrolling; line breaks may be typed.
class NoteBox final : public QTextEdit {
    Q_OBJECT
public:
    NoteBox(const QString& text, HostServices* host, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text; it is given whole.
    void noteEdited(const QString& text);
    // The height the box wants changed (more or fewer lines).
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight() const;
    void checkHeight();

    QString m_last;
    int m_lastHeight = -1;
};

// The cells of the 备注 column, painted as boxes with their whole note wrapped
// (the row as tall as the note). A click on a cell, Enter or F2 on its row, or
// typing on it opens a NoteBox over the cell, the caret after the note; Escape
// or Tab ends the editing.
class NoteDelegate final : public OwnColumnDelegate {
public:
    using NoteOf = std::function<QString(int tableRow)>;
    using NoteEdited = std::function<void(int tableRow, const QString& text)>;

    NoteDelegate(HostServices* host, NoteOf note, NoteEdited edited, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool rowKeyPress(QAbstractItemView* view, const QModelIndex& own, QKeyEvent* event) override;
    bool rowInputMethod(QAbstractItemView* view, const QModelIndex& own, QInputMethodEvent* event) override;
    bool cellClick(QAbstractItemView* view, const QModelIndex& own, const QRect& cell, QPoint pos) override;
    int rowHeight(int tableRow, int width) const override;
    int minimumRowHeight() const override;

private:
    NoteBox* edit(QAbstractItemView* view, const QModelIndex& own) const;

    HostServices* m_host;
    NoteOf m_note;
    NoteEdited m_edited;
};
