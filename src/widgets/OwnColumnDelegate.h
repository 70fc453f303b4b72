#pragma once

#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;
class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QToolButton;

// How a pasted-table page draws its own column (选择, 投票数, 备注): every cell
// is painted, none is a widget, so a page of 100 rows costs a paint and
// nothing more; only the cell being edited gets an editor, made when editing
// starts and gone when it ends. The result table hands a page the keys and
// clicks of its rows: a key pressed on any cell of a row (while no editor is
// open) and a click on the row's own cell.
class OwnColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OwnColumnDelegate(QObject* parent = nullptr);
    ~OwnColumnDelegate() override;

    // Index into the page's table rows of a cell of the result table.
    static int tableRow(const QModelIndex& index);

    // The text a cell shows, as its tooltip and as Ctrl+C copies it; empty
    // for the row's own value (a tick copies as 是 or 否).
    virtual QString cellText(const QModelIndex& index) const;

    // A key pressed on a row, `own` being that row's own cell; true when it
    // was used. Moving keys (arrows, Home, End, PageUp, PageDown) and Tab
    // never come here.
    virtual bool rowKeyPress(QAbstractItemView* view, const QModelIndex& own, QKeyEvent* event);
    // Text from an input method arriving on a row (a Chinese character).
    virtual bool rowInputMethod(QAbstractItemView* view, const QModelIndex& own, QInputMethodEvent* event);
    // A left click released at `pos` (viewport coordinates) in the own cell,
    // whose rectangle is `cell`; true when it was used.
    virtual bool cellClick(QAbstractItemView* view, const QModelIndex& own, const QRect& cell, QPoint pos);
    // The height a row needs for its own cell at that width; 0 when the
    // table's row height does.
    virtual int rowHeight(int tableRow, int width) const;
    // The height every row gets at least, so that the painted controls fit.
    virtual int minimumRowHeight() const;

    // The page keeps the values: an editor writes them as the user types.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The cell's background as the table draws it (selection, current cell).
    void paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;
    // Controls drawn by the style exactly as the widgets they stand for, the
    // style sheet's rules included: a check box's mark, a text box with its
    // text (wrapped when asked), a flat tool button with its text.
    void paintCheck(QPainter* painter, const QRect& rect, bool checked,
                    const QStyleOptionViewItem& option) const;
    void paintTextBox(QPainter* painter, const QRect& rect, const QString& text, bool wrap,
                      const QStyleOptionViewItem& option) const;
    void paintToolButton(QPainter* painter, const QRect& rect, const QString& text,
                         const QStyleOptionViewItem& option) const;
    // Inside a text box's frame and padding, where its text goes.
    QRect textBoxContents(const QRect& rect) const;
    // A one-line text box's height, as the style sheet makes it.
    int textBoxHeight() const;
    QFont textBoxFont() const;
    // The result table a cell's editor (or a paint) belongs to.
    static QAbstractItemView* viewOf(const QWidget* editorOrViewport);

    // Opens the cell's editor (focus goes into it); the open editor or null.
    static QWidget* startEditing(QAbstractItemView* view, const QModelIndex& own);
    // Gives the key to the open editor, as if typed there.
    static void forward(QWidget* editor, QEvent* event);

    // Tab and Shift+Tab in an editor end the editing and leave the table, as
    // they do on its rows; Escape and Enter end it and keep the row focused.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    // Never shown: the style draws the cells as it draws these.
    std::unique_ptr<QCheckBox> m_checkLook;
    std::unique_ptr<QLineEdit> m_boxLook;
    std::unique_ptr<QToolButton> m_buttonLook;
};
