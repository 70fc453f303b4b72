#include "FakeHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

FakeHost::FakeHost()
    : FakeHost(new QTemporaryDir)
{
}

FakeHost::FakeHost(QTemporaryDir* dir)
    : HostServices(dir->path())
    , m_dir(dir)
{
}

FakeHost::~FakeHost()
{
    // Pages never wait for their work when they go; the host, which goes after
    // them, waits for work still reading or writing through it.
    QThreadPool::globalInstance()->waitForDone();
}

FakeHost::FakeHost(const QString& resourceDir)
    : HostServices(resourceDir)
{
}

std::optional<QString> FakeHost::saveDialog(const SaveDialogOptions& options)
{
    saveRequests.append(options);
    if (saveAnswers.isEmpty())
        return std::nullopt;
    return saveAnswers.takeFirst();
}

QStringList FakeHost::openDialog(const OpenDialogOptions& options)
{
    openRequests.append(options);
    if (openAnswers.isEmpty())
        return {};
    return openAnswers.takeFirst();
}

void FakeHost::windowToggleMaximize()
{
    windowCalls.append(QStringLiteral("toggleMaximize"));
    maximized = !maximized;
    sendEvent(kWindowResizedEvent, QString());
}

void RecordingFeedback::notice(const QString& message, const QString& description, int seconds,
                               int maxOnScreen)
{
    notices.append({message, description, seconds});
    shownNotices.append({message, description, seconds});
    while (shownNotices.size() > maxOnScreen)
        shownNotices.removeFirst();
}

void RecordingFeedback::confirm(const QString& title, const QString& content, std::function<void()> onOk)
{
    confirms.append({title, content});
    answer(onOk);
}

void RecordingFeedback::confirmBeside(QWidget* anchor, const QString& content, std::function<void()> onOk)
{
    confirms.append({QString(), content, anchor});
    answer(onOk);
}

void RecordingFeedback::answer(const std::function<void()>& onOk)
{
    const bool ok = confirmAnswers.isEmpty() ? confirmByDefault : confirmAnswers.takeFirst();
    if (ok && onOk)
        onOk();
}

QStringList RecordingFeedback::toastTexts() const
{
    QStringList texts;
    for (const Toast& t : toasts)
        texts.append(t.text);
    return texts;
}

bool FakeHost::putFile(const QString& relative, const QByteArray& bytes) const
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray FakeHost::fileBytes(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
