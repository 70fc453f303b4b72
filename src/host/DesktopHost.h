#pragma once

#include "HostServices.h"
#include "ResourceDir.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

// The host services of the running program: real dialogs, clipboard and the
// main window.
class QFileDialog;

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

    // Dialogs of one kind (save or open, and the file types offered) open in
    // the folder last chosen in one of them, for as long as the program runs.
    static QString dialogKind(const QString& operation, const QList<FileFilter>& filters);
    QString startFolder(const QString& kind) const;
    QSize dialogSize() const;

private:
    QStringList runFileDialog(QFileDialog& dialog, const QString& kind);

    QPointer<QWidget> m_window;
    QHash<QString, QString> m_lastFolders;
};
