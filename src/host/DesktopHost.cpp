#include "DesktopHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

DesktopHost::DesktopHost(const QString& resourceDir)
    : HostServices(resourceDir)
{
}

QString DesktopHost::dialogFilter(const QList<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& ext : f.extensions)
            patterns.append(ext == QStringLiteral("*") ? QStringLiteral("*") : QStringLiteral("*.") + ext);
        parts.append(QStringLiteral("%1 (%2)").arg(f.name, patterns.join(QLatin1Char(' '))));
    }
    return parts.join(QStringLiteral(";;"));
}

std::optional<QString> DesktopHost::saveDialog(const SaveDialogOptions& options)
{
    const QString path = QFileDialog::getSaveFileName(m_window, options.title, options.defaultPath,
                                                      dialogFilter(options.filters));
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

QStringList DesktopHost::openDialog(const OpenDialogOptions& options)
{
    const QString filter = dialogFilter(options.filters);
    QStringList paths;
    if (options.multiple) {
        paths = QFileDialog::getOpenFileNames(m_window, options.title, QString(), filter);
    } else {
        const QString one = QFileDialog::getOpenFileName(m_window, options.title, QString(), filter);
        if (!one.isEmpty())
            paths.append(one);
    }
    for (QString& p : paths)
        p = QDir::toNativeSeparators(p);
    return paths;
}

std::optional<QString> DesktopHost::readClipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void DesktopHost::writeClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void DesktopHost::exitProcess(int code)
{
    // Leaves the event loop at once; main returns this code.
    if (m_window)
        m_window->hide();
    QCoreApplication::exit(code);
}

void DesktopHost::windowMinimize()
{
    if (m_window)
        m_window->showMinimized();
}

void DesktopHost::windowToggleMaximize()
{
    if (!m_window)
        return;
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void DesktopHost::windowClose()
{
    if (m_window)
        m_window->close();
}

std::optional<bool> DesktopHost::windowIsMaximized()
{
    if (!m_window)
        return std::nullopt;
    return m_window->isMaximized();
}
