#pragma once

#include "Feedback.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QFrame;
class QRect;
class QToolButton;
class QWidget;

// Toasts, notices and confirm dialogs drawn over the main window.
class ShellFeedback final : public QObject, public Feedback {
    Q_OBJECT
public:
    explicit ShellFeedback(QWidget* window);

    void toast(ToastKind kind, const QString& text) override;
    void notice(const QString& message, const QString& description, int seconds = 3,
                int maxOnScreen = 3) override;
    void confirm(const QString& title, const QString& content, std::function<void()> onOk) override;
    void confirmBeside(QWidget* anchor, const QString& content, std::function<void()> onOk) override;

    // What is on screen now, for tests.
    QList<QFrame*> visibleToasts() const;
    QList<QFrame*> visibleNotices() const;
    // The close mark of a notice on screen (nullptr for a toast).
    QToolButton* closeMarkOf(const QFrame* notice) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* makeConfirm(const QString& title, const QString& content, std::function<void()> onOk);
    void layoutToasts();
    // Where the page's texts, buttons, fields and table rows are inside `area`
    // (window coordinates).
    QList<QRect> pageControls(const QRect& area) const;
    void layoutNotices();
    void dismiss(QList<QPointer<QFrame>>& list, QFrame* frame);
    static QRect shadowedArea(const QFrame* frame);
    void discard(QFrame* frame);
    void moveFrame(QFrame* frame, const QPoint& to);

    QWidget* m_window;
    QList<QPointer<QFrame>> m_toasts; // oldest first
    QList<QPointer<QFrame>> m_notices; // oldest first
    QHash<const QFrame*, QPointer<QToolButton>> m_closeMarks; // a notice's close mark
};
