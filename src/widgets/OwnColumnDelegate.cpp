#include "OwnColumnDelegate.h"

#include "table/PastedTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

OwnColumnDelegate::OwnColumnDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_checkLook(std::make_unique<QCheckBox>())
    , m_boxLook(std::make_unique<QLineEdit>())
    , m_buttonLook(std::make_unique<QToolButton>())
{
    m_buttonLook->setAutoRaise(true);
}

OwnColumnDelegate::~OwnColumnDelegate() = default;

void OwnColumnDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
}

void OwnColumnDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
}

void OwnColumnDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

void OwnColumnDelegate::paintCheck(QPainter* painter, const QRect& rect, bool checked,
                                   const QStyleOptionViewItem& option) const
{
    m_checkLook->ensurePolished();
    QStyleOptionButton box;
    box.initFrom(m_checkLook.get());
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    if (option.state & QStyle::State_MouseOver)
        box.state |= QStyle::State_MouseOver;
    const int width = m_checkLook->style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, m_checkLook.get());
    const int height = m_checkLook->style()->pixelMetric(QStyle::PM_IndicatorHeight, &box, m_checkLook.get());
    box.rect = QRect(rect.center().x() - width / 2, rect.center().y() - height / 2, width, height);
    m_checkLook->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_checkLook.get());
}

QRect OwnColumnDelegate::textBoxContents(const QRect& rect) const
{
    m_boxLook->ensurePolished();
    QStyleOptionFrame frame;
    frame.initFrom(m_boxLook.get());
    frame.rect = rect;
    frame.lineWidth = m_boxLook->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_boxLook.get());
    const QRect inside = m_boxLook->style()->subElementRect(QStyle::SE_LineEditContents, &frame,
                                                            m_boxLook.get());
    const QMargins text = m_boxLook->textMargins();
    // The box's own margin around its text (QLineEdit keeps 2 pixels).
    return inside.marginsRemoved(text).adjusted(2, 1, -2, -1);
}

int OwnColumnDelegate::textBoxHeight() const
{
    m_boxLook->ensurePolished();
    return m_boxLook->sizeHint().height();
}

QFont OwnColumnDelegate::textBoxFont() const
{
    m_boxLook->ensurePolished();
    return m_boxLook->font();
}

QAbstractItemView* OwnColumnDelegate::viewOf(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    return nullptr;
}

void OwnColumnDelegate::paintTextBox(QPainter* painter, const QRect& rect, const QString& text, bool wrap,
                                     const QStyleOptionViewItem&) const
{
    m_boxLook->ensurePolished();
    QStyleOptionFrame frame;
    frame.initFrom(m_boxLook.get());
    frame.rect = rect;
    frame.state |= QStyle::State_Sunken;
    frame.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    frame.lineWidth = m_boxLook->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_boxLook.get());
    m_boxLook->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, painter, m_boxLook.get());
    const QRect inside = textBoxContents(rect);
    painter->save();
    painter->setFont(m_boxLook->font());
    painter->setPen(m_boxLook->palette().color(QPalette::Text));
    painter->setClipRect(inside);
    if (wrap) {
        painter->drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    } else {
        const QString shown = QFontMetrics(m_boxLook->font())
                                  .elidedText(text, Qt::ElideRight, inside.width());
        painter->drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    painter->restore();
}

void OwnColumnDelegate::paintToolButton(QPainter* painter, const QRect& rect, const QString& text,
                                        const QStyleOptionViewItem& option) const
{
    m_buttonLook->ensurePolished();
    QStyleOptionToolButton button;
    button.initFrom(m_buttonLook.get());
    button.rect = rect;
    button.text = text;
    button.toolButtonStyle = Qt::ToolButtonTextOnly;
    button.subControls = QStyle::SC_ToolButton;
    button.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
    Q_UNUSED(option);
    m_buttonLook->style()->drawComplexControl(QStyle::CC_ToolButton, &button, painter, m_buttonLook.get());
}

int OwnColumnDelegate::tableRow(const QModelIndex& index)
{
    const auto* model = qobject_cast<const PastedTableModel*>(index.model());
    return model && index.isValid() ? model->tableRow(index.row()) : -1;
}

QString OwnColumnDelegate::cellText(const QModelIndex&) const
{
    return QString();
}

bool OwnColumnDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        const QString text = cellText(index);
        if (!text.isEmpty()) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool OwnColumnDelegate::rowKeyPress(QAbstractItemView*, const QModelIndex&, QKeyEvent*)
{
    return false;
}

bool OwnColumnDelegate::rowInputMethod(QAbstractItemView*, const QModelIndex&, QInputMethodEvent*)
{
    return false;
}

bool OwnColumnDelegate::cellClick(QAbstractItemView*, const QModelIndex&, const QRect&, QPoint)
{
    return false;
}

int OwnColumnDelegate::rowHeight(int, int) const
{
    return 0;
}

int OwnColumnDelegate::minimumRowHeight() const
{
    return 0;
}

QWidget* OwnColumnDelegate::startEditing(QAbstractItemView* view, const QModelIndex& own)
{
    view->setCurrentIndex(own);
    view->edit(own);
    return view->indexWidget(own);
}

void OwnColumnDelegate::forward(QWidget* editor, QEvent* event)
{
    if (!editor)
        return;
    QWidget* target = editor->focusProxy() ? editor->focusProxy() : editor;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QApplication::sendEvent(target, &copy);
    } else if (event->type() == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        QInputMethodEvent copy(input->preeditString(), input->attributes());
        copy.setCommitString(input->commitString(), input->replacementStart(), input->replacementLength());
        QApplication::sendEvent(target, &copy);
    }
}

bool OwnColumnDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QAbstractItemView* view = viewOf(editor);
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (view) {
                // The focus is back on the table; Tab goes on from there.
                QKeyEvent onward(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                                 back ? Qt::ShiftModifier : Qt::NoModifier);
                QApplication::sendEvent(view, &onward);
            }
            return true;
        }
        // Enter ends a one-line editor; in a note it starts a new line.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !editor->inherits("QTextEdit") && !editor->inherits("QPlainTextEdit");
        if (key->key() == Qt::Key_Escape || enter) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
