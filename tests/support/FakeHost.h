#pragma once

#include "host/HostServices.h"
#include "shell/Feedback.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A host for tests: files live in a temporary folder that serves as the
// resource folder; dialogs answer from a script; window calls and exit codes
// are recorded instead of acted on.
class FakeHost final : public HostServices {
public:
    FakeHost();
    explicit FakeHost(const QString& resourceDir);
    ~FakeHost() override;

    // Answers of the next save dialogs, in order; nothing = cancelled. When the
    // script is empty the dialog is cancelled.
    QList<std::optional<QString>> saveAnswers;
    QList<SaveDialogOptions> saveRequests;
    QList<QStringList> openAnswers;
    QList<OpenDialogOptions> openRequests;

    std::optional<QString> clipboard;
    QList<int> exitCodes;
    QStringList windowCalls; // "minimize", "toggleMaximize", "close"
    bool maximized = false;

    // Absolute path of a file in the temporary resource folder.
    QString path(const QString& relative) const { return resolveResource(relative); }
    // Writes a file in the resource folder directly (not through the host's
    // services), creating its folders; false when it cannot be written.
    bool putFile(const QString& relative, const QByteArray& bytes) const;
    // A file's bytes read directly, or "<missing>" when it cannot be read.
    QByteArray fileBytes(const QString& relative) const;

    std::optional<QString> saveDialog(const SaveDialogOptions& options) override;
    QStringList openDialog(const OpenDialogOptions& options) override;
    std::optional<QString> readClipboardText() override { return clipboard; }
    void writeClipboardText(const QString& text) override { clipboard = text; }
    void exitProcess(int code) override { exitCodes.append(code); }
    void windowMinimize() override { windowCalls.append(QStringLiteral("minimize")); }
    void windowToggleMaximize() override;
    void windowClose() override { windowCalls.append(QStringLiteral("close")); }
    std::optional<bool> windowIsMaximized() override { return maximized; }

private:
    explicit FakeHost(QTemporaryDir* dir);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Records what pages told the user. A confirm runs its action when
// confirmAnswers' next entry is true (or the list is empty and
// confirmByDefault is set).
class RecordingFeedback final : public Feedback {
public:
    struct Toast {
        ToastKind kind;
        QString text;
    };
    struct Notice {
        QString message;
        QString description;
        int seconds;
    };
    struct Confirm {
        QString title;
        QString content;
        const QWidget* anchor = nullptr; // the button it was shown beside
    };

    QList<Toast> toasts;
    QList<Notice> notices;
    QList<Confirm> confirms;
    QList<bool> confirmAnswers;
    bool confirmByDefault = true;

    void toast(ToastKind kind, const QString& text) override { toasts.append({kind, text}); }
    void notice(const QString& message, const QString& description, int seconds, int maxOnScreen) override;
    void confirm(const QString& title, const QString& content, std::function<void()> onOk) override;
    void confirmBeside(QWidget* anchor, const QString& content, std::function<void()> onOk) override;

    QStringList toastTexts() const;

private:
    void answer(const std::function<void()>& onOk);

public:
    // Notices that would still be on screen given the cap of the last call.
    QList<Notice> shownNotices;
};
