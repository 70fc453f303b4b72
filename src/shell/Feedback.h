#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class ToastKind { Success, Error, Warning, Info };

// How pages tell the user things. The shell implements it with widgets; tests
// record what was said.
class Feedback {
public:
    virtual ~Feedback() = default;

    // A one-line message, top centre, closing by itself after 3 seconds.
    virtual void toast(ToastKind kind, const QString& text) = 0;
    // A notification box in the bottom-right corner, closing after `seconds` or
    // when the user closes it. At most `maxOnScreen` are shown; a further one
    // replaces the oldest.
    virtual void notice(const QString& message, const QString& description, int seconds = 3,
                        int maxOnScreen = 3) = 0;
    // A modal question with "取消" and "确定". "确定" runs onOk, then closes.
    virtual void confirm(const QString& title, const QString& content, std::function<void()> onOk) = 0;
    // The same question without a title, shown beside `anchor` (the button
    // that asks it) rather than in the middle of the window.
    virtual void confirmBeside(QWidget* anchor, const QString& content, std::function<void()> onOk)
    {
        (void)anchor;
        confirm(QString(), content, std::move(onOk));
    }
};
