#pragma once

#include "HostServices.h"
#include "ResourceDir.h"

#include <QPointer>
#include <QWidget>

// The host services of the running program: real dialogs, clipboard and the
// main window.
class DesktopHost final : public HostServices {
public:
    explicit DesktopHost(const QString& resourceDir);

    void setWindow(QWidget* window) { m_window = window; }

    std::optional<QString> saveDialog(const SaveDialogOptions& options) override;
    QStringList openDialog(const OpenDialogOptions& options) override;
    std::optional<QString> readClipboardText() override;
    void writeClipboardText(const QString& text) override;
    void exitProcess(int code) override;
    void windowMinimize() override;
    void windowToggleMaximize() override;
    void windowClose() override;
    std::optional<bool> windowIsMaximized() override;

    // "name (*.a *.b);;name2 (*.c)"
    static QString dialogFilter(const QList<FileFilter>& filters);

private:
    QPointer<QWidget> m_window;
};
