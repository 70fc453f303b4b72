#include "ShellFeedback.h"
#include "ButtonLook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>

#include <algorithm>
#include <optional>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Icons.h"

namespace {

constexpr int kToastTop = 60;
constexpr int kToastGap = 8;
constexpr int kToastMs = 3000;
constexpr int kNoticeMargin = 24;
constexpr int kNoticeWidth = 360;

QIcon kindIcon(ToastKind kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case ToastKind::Success:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case ToastKind::Error:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case ToastKind::Warning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case ToastKind::Info:
        break;
    }
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
}

QString kindName(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Success:
        return QStringLiteral("success");
    case ToastKind::Error:
        return QStringLiteral("error");
    case ToastKind::Warning:
        return QStringLiteral("warning");
    case ToastKind::Info:
        break;
    }
    return QStringLiteral("info");
}

// How far a shadow reaches beyond its widget (blur radius and offset).
constexpr int kShadowReach = 24;

void addShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 40));
    widget->setGraphicsEffect(shadow);
}

} // namespace

ShellFeedback::ShellFeedback(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool ShellFeedback::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        layoutToasts();
        layoutNotices();
    }
    return QObject::eventFilter(watched, event);
}

void ShellFeedback::toast(ToastKind kind, const QString& text)
{
    auto* frame = new QFrame(m_window);
    frame->setObjectName(QStringLiteral("Toast"));
    frame->setProperty("kind", kindName(kind));
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(12, 9, 14, 9);
    layout->setSpacing(8);
    auto* icon = new QLabel(frame);
    icon->setPixmap(kindIcon(kind).pixmap(16, 16));
    auto* label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("ToastText"));
    layout->addWidget(icon);
    layout->addWidget(label);
    addShadow(frame);
    frame->adjustSize();
    m_toasts.append(frame);
    frame->show();
    frame->raise();
    layoutToasts();
    QPointer<QFrame> guard(frame);
    QTimer::singleShot(kToastMs, this, [this, guard] {
        if (guard)
            dismiss(m_toasts, guard);
    });
}

void ShellFeedback::notice(const QString& message, const QString& description, int seconds, int maxOnScreen)
{
    auto* frame = new QFrame(m_window);
    frame->setObjectName(QStringLiteral("Notice"));
    frame->setFixedWidth(kNoticeWidth);
    auto* outer = new QHBoxLayout(frame);
    outer->setContentsMargins(16, 14, 10, 14);
    outer->setSpacing(10);
    auto* icon = new QLabel(frame);
    icon->setPixmap(kindIcon(ToastKind::Info).pixmap(22, 22));
    icon->setAlignment(Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new QLabel(message, frame);
    title->setObjectName(QStringLiteral("NoticeMessage"));
    title->setWordWrap(true);
    auto* body = new QLabel(description, frame);
    body->setObjectName(QStringLiteral("NoticeDescription"));
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    // The notice takes no input at all: the pointer, clicks, the wheel and
    // dropped files reach the page under it by the window system's own routing.
    // Only its close mark takes clicks; it is the window's child, laid over a
    // spot kept free for it in the notice.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spot = new QWidget(frame);
    spot->setObjectName(QStringLiteral("NoticeCloseSpot"));
    auto* close = new QToolButton(m_window);
    close->setObjectName(QStringLiteral("NoticeClose"));
    close->setIcon(shellIcon(ShellIcon::Close, QColor(0, 0, 0, 110)));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus); // it goes by itself; no Tab stop that vanishes
    close->setToolTip(QStringLiteral("关闭"));
    close->adjustSize();
    spot->setFixedSize(close->size());
    m_closeMarks.insert(frame, close);
    connect(frame, &QObject::destroyed, close, &QObject::deleteLater);
    outer->addWidget(icon, 0, Qt::AlignTop);
    outer->addLayout(texts, 1);
    outer->addWidget(spot, 0, Qt::AlignTop);
    addShadow(frame);
    frame->adjustSize();

    m_notices.append(frame);
    // The newest replaces the oldest once the cap is reached.
    m_notices.removeIf([](const QPointer<QFrame>& f) { return f.isNull(); });
    while (m_notices.size() > std::max(1, maxOnScreen)) {
        QPointer<QFrame> oldest = m_notices.takeFirst();
        if (oldest)
            discard(oldest);
    }
    frame->show();
    close->show();
    layoutNotices();

    QPointer<QFrame> guard(frame);
    connect(close, &QToolButton::clicked, this, [this, guard] {
        if (guard)
            dismiss(m_notices, guard);
    });
    QTimer::singleShot(std::max(0, seconds) * 1000, this, [this, guard] {
        if (guard)
            dismiss(m_notices, guard);
    });
}

void ShellFeedback::confirm(const QString& title, const QString& content, std::function<void()> onOk)
{
    makeConfirm(title, content, std::move(onOk))->open();
}

void ShellFeedback::confirmBeside(QWidget* anchor, const QString& content, std::function<void()> onOk)
{
    QDialog* dialog = makeConfirm(QString(), content, std::move(onOk));
    QPointer<QWidget> button = anchor;
    // Under the button, its right edges in line; above it when the window has
    // no room below; always inside the window.
    auto place = [this, dialog, button] {
        if (!button || !button->isVisible())
            return;
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect area(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
        const QSize size = dialog->frameGeometry().size().expandedTo(dialog->size());
        const QPoint offset = dialog->geometry().topLeft() - dialog->frameGeometry().topLeft();
        constexpr int kGap = 6;
        QPoint to(at.right() + 1 - size.width(), at.bottom() + 1 + kGap);
        if (to.y() + size.height() > area.bottom() + 1)
            to.setY(at.top() - kGap - size.height());
        to.setX(std::clamp(to.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        to.setY(std::clamp(to.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        dialog->move(to + offset);
    };
    dialog->ensurePolished();
    dialog->adjustSize();
    place();
    dialog->open();
    // Shown, the dialog has its final size (and frame): place it once more.
    place();
}

QDialog* ShellFeedback::makeConfirm(const QString& title, const QString& content, std::function<void()> onOk)
{
    auto* dialog = new QDialog(m_window);
    dialog->setObjectName(QStringLiteral("ConfirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* head = new QHBoxLayout;
    // A titled confirm is a warning (a file would be overwritten); one without
    // a title is a plain question.
    auto* icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("ConfirmIcon"));
    const bool warning = !title.isEmpty();
    icon->setProperty("kind", warning ? QStringLiteral("warning") : QStringLiteral("question"));
    icon->setPixmap(warning
                        ? kindIcon(ToastKind::Warning).pixmap(22, 22)
                        : QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(22, 22));
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("ConfirmTitle"));
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(heading, 1);
    auto* text = new QLabel(content, dialog);
    text->setObjectName(QStringLiteral("ConfirmContent"));
    text->setWordWrap(true);
    if (title.isEmpty()) {
        // A question without a title: it stands beside the icon, with no
        // empty title row above it.
        heading->hide();
        head->addWidget(text, 1);
        text->setContentsMargins(4, 2, 0, 12);
    } else {
        text->setContentsMargins(32, 4, 0, 12);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("ConfirmCancel"));
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("ConfirmOk"));
    markPrimary(ok);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(head);
    if (!title.isEmpty())
        layout->addWidget(text);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(400);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, ok, cancel, onOk] {
        ok->setEnabled(false);
        cancel->setEnabled(false);
        if (onOk)
            onOk();
        dialog->accept();
    });
    return dialog;
}

QList<QFrame*> ShellFeedback::visibleToasts() const
{
    QList<QFrame*> list;
    for (const auto& f : m_toasts)
        if (f)
            list.append(f);
    return list;
}

QList<QFrame*> ShellFeedback::visibleNotices() const
{
    QList<QFrame*> list;
    for (const auto& f : m_notices)
        if (f)
            list.append(f);
    return list;
}

QToolButton* ShellFeedback::closeMarkOf(const QFrame* notice) const
{
    return m_closeMarks.value(notice);
}

void ShellFeedback::dismiss(QList<QPointer<QFrame>>& list, QFrame* frame)
{
    list.removeIf([frame](const QPointer<QFrame>& f) { return f.isNull() || f == frame; });
    // The shadow reaches outside the frame; repaint all it covered.
    discard(frame);
    layoutToasts();
    layoutNotices();
}

// A frame's shadow is painted outside its geometry, and Qt repaints only the
// geometry when the frame moves or goes; without help the shadow, or the
// whole frame, stays behind as a ghost on the page.
QRect ShellFeedback::shadowedArea(const QFrame* frame)
{
    return frame->geometry().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
}

void ShellFeedback::discard(QFrame* frame)
{
    const QRect covered = shadowedArea(frame);
    if (QPointer<QToolButton> close = m_closeMarks.take(frame))
        close->hide();
    frame->hide();
    frame->deleteLater();
    m_window->update(covered);
}

void ShellFeedback::moveFrame(QFrame* frame, const QPoint& to)
{
    if (frame->pos() == to)
        return;
    m_window->update(shadowedArea(frame));
    frame->move(to);
}

namespace {

// A widget of its own kind with nothing inside it draws what it shows (a
// picture, a mark); a plain widget or frame only holds others.
bool drawsItself(const QWidget* widget)
{
    const QMetaObject* kind = widget->metaObject();
    if (kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject)
        return false;
    const QList<QWidget*> inside = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::none_of(inside.cbegin(), inside.cend(),
                        [](const QWidget* child) { return child->isVisible() && !child->isWindow(); });
}

} // namespace

QList<QRect> ShellFeedback::pageControls(const QRect& area) const
{
    // Where the page shows something a toast would hide: its texts and
    // pictures, its buttons and fields, the titles and rows of its tables
    // (not the empty space under the last row).
    QList<QRect> rects;
    auto add = [&](const QWidget* widget, QRect rect) {
        rect = QRect(widget->mapTo(m_window, rect.topLeft()), rect.size()) & area;
        if (!rect.isEmpty())
            rects.append(rect);
    };
    const QWidget* page = m_window->findChild<QScrollArea*>(QStringLiteral("PageArea"));
    if (page)
        page = static_cast<const QScrollArea*>(page)->widget();
    if (!page)
        return rects;
    for (const QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        // The widgets in a table's cells count as its rows (below); an empty
        // table's own text counts for itself.
        bool inRows = false;
        for (const QWidget* up = widget->parentWidget(); up && up != page && !inRows; up = up->parentWidget())
            if (const auto* view = qobject_cast<const QAbstractItemView*>(up->parentWidget());
                view && up == view->viewport())
                inRows = view->model() && view->model()->rowCount(view->rootIndex()) > 0;
        if (inRows)
            continue;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget);
            view && !qobject_cast<const QHeaderView*>(widget)) {
            const QAbstractItemModel* model = view->model();
            const int rows = model ? model->rowCount(view->rootIndex()) : 0;
            if (rows > 0) {
                const QRect last = view->visualRect(model->index(rows - 1, 0, view->rootIndex()));
                QRect used = view->viewport()->rect();
                if (last.isValid())
                    used.setBottom(std::min(used.bottom(), last.bottom()));
                add(view->viewport(), used);
            }
            continue;
        }
        // A scrolling frame holds controls; it is none itself.
        if (qobject_cast<const QScrollArea*>(widget))
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        const bool shows = label
            ? !label->text().isEmpty() || !label->pixmap().isNull() || label->movie()
            : widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(widget)
                || qobject_cast<const QHeaderView*>(widget) || drawsItself(widget);
        if (shows)
            add(widget, widget->rect());
    }
    return rects;
}

void ShellFeedback::layoutToasts()
{
    // Toasts stand over the page where they hide none of its controls: the
    // first free place from the top, as near the middle as it can be, each
    // toast apart from the others. When they do not all find room in the
    // order shown, the widest look first; where the page leaves no room, a
    // toast stands at the top of the page.
    const auto* pageArea = m_window->findChild<QScrollArea*>(QStringLiteral("PageArea"));
    const QRect area = pageArea && pageArea->isVisible()
        ? QRect(pageArea->viewport()->mapTo(m_window, QPoint()), pageArea->viewport()->size())
        : m_window->rect().adjusted(0, kToastTop, 0, 0);
    const QList<QRect> controls = pageControls(area);
    QList<QFrame*> toasts;
    for (const auto& f : std::as_const(m_toasts))
        if (f) {
            f->adjustSize();
            toasts.append(f);
        }
    constexpr int kMargin = 8;
    constexpr int kStep = 4;
    auto freePlace = [&](const QSize& size, const QList<QRect>& taken) -> std::optional<QPoint> {
        const int middle = area.left() + (area.width() - size.width()) / 2;
        for (int y = area.top() + kMargin; y + size.height() <= area.bottom() + 1 - kMargin; y += kStep) {
            for (int dx = 0; middle - dx >= area.left() + kMargin; dx += 2 * kStep) {
                for (const int x : {middle - dx, middle + dx}) {
                    if (x + size.width() > area.right() + 1 - kMargin)
                        continue;
                    const QRect spaced = QRect(QPoint(x, y), size).adjusted(-2, -2, 2, 2);
                    if (std::none_of(taken.cbegin(), taken.cend(),
                                     [&spaced](const QRect& r) { return r.intersects(spaced); }))
                        return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    };
    // Places in `order`; false when one found no room.
    QHash<QFrame*, QPoint> places;
    auto placeAll = [&](const QList<QFrame*>& order) {
        places.clear();
        QList<QRect> taken = controls;
        bool all = true;
        int fallbackY = area.top() + kMargin;
        for (QFrame* f : order) {
            std::optional<QPoint> at = freePlace(f->size(), taken);
            if (!at) {
                all = false;
                at = QPoint(area.left() + (area.width() - f->width()) / 2, fallbackY);
                fallbackY += f->height() + kToastGap;
            }
            places.insert(f, *at);
            taken.append(QRect(*at, f->size()).adjusted(0, 0, 0, kToastGap));
        }
        return all;
    };
    if (!placeAll(toasts)) {
        QList<QFrame*> widest = toasts;
        std::stable_sort(widest.begin(), widest.end(),
                         [](const QFrame* a, const QFrame* b) { return a->width() > b->width(); });
        if (!placeAll(widest))
            placeAll(toasts);
    }
    for (QFrame* f : std::as_const(toasts)) {
        moveFrame(f, places.value(f));
        f->raise();
    }
}

void ShellFeedback::layoutNotices()
{
    // Newest at the bottom, older ones above it.
    int bottom = m_window->height() - kNoticeMargin;
    for (auto it = m_notices.crbegin(); it != m_notices.crend(); ++it) {
        QFrame* f = *it;
        if (!f)
            continue;
        f->adjustSize();
        moveFrame(f, QPoint(m_window->width() - f->width() - kNoticeMargin, bottom - f->height()));
        f->raise();
        if (QToolButton* close = m_closeMarks.value(f)) {
            if (const auto* spot = f->findChild<QWidget*>(QStringLiteral("NoticeCloseSpot")))
                close->move(spot->mapTo(m_window, QPoint(0, 0)));
            close->raise();
        }
        bottom -= f->height() + 12;
    }
}
