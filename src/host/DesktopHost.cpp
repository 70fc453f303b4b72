#include "DesktopHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>

namespace {

// The dialog's file list in the program's language. Qt's file model writes
// dates and sizes in the system's locale (English months under a C locale) and
// names a folder's type with a text its Chinese translation lacks ("Folder");
// here they follow the program's locale (QLocale(), Chinese from the start).
class FileListInProgramLocale final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1: // size; none for a folder
            if (!files->isDir(source))
                return QLocale().formattedDataSize(files->size(source), 2,
                                                   QLocale::DataSizeTraditionalFormat);
            break;
        case 2: // type; a file's comes from the type database, in the program's language already
            if (files->isDir(source))
                return QStringLiteral("文件夹");
            break;
        case 3: // date modified
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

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

QString DesktopHost::dialogKind(const QString& operation, const QList<FileFilter>& filters)
{
    QStringList extensions;
    for (const FileFilter& f : filters)
        extensions.append(f.extensions);
    return operation + QLatin1Char(':') + extensions.join(QLatin1Char(','));
}

QString DesktopHost::startFolder(const QString& kind) const
{
    const QString last = m_lastFolders.value(kind);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // The first time: the user's documents, not the program's own folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QSize DesktopHost::dialogSize() const
{
    // Wide enough for the name, size, type and date columns, within the screen.
    QSize size(880, 560);
    const QScreen* screen = m_window ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    return size;
}

QStringList DesktopHost::runFileDialog(QFileDialog& dialog, const QString& kind)
{
    // Only Qt's own dialog shows this list; a system dialog is in the system's language.
    dialog.setProxyModel(new FileListInProgramLocale(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* list = dialog.findChild<QTreeView*>()) {
        // Wide enough for a whole date and a usual type; the name takes the rest.
        const QFontMetrics metrics(list->font());
        const QString longDate = QLocale().toString(QDateTime(QDate(2024, 12, 31), QTime(23, 59)),
                                                    QLocale::ShortFormat);
        QHeaderView* header = list->header();
        header->resizeSection(2, metrics.horizontalAdvance(QStringLiteral("Excel 2007 电子表格")) + 24);
        header->resizeSection(3, metrics.horizontalAdvance(longDate) + 24);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    dialog.resize(dialogSize());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList paths = dialog.selectedFiles();
    if (!paths.isEmpty())
        m_lastFolders.insert(kind, QFileInfo(paths.first()).absolutePath());
    for (QString& p : paths)
        p = QDir::toNativeSeparators(p);
    return paths;
}

std::optional<QString> DesktopHost::saveDialog(const SaveDialogOptions& options)
{
    const QString kind = dialogKind(QStringLiteral("save"), options.filters);
    const QString name = QFileInfo(options.defaultPath).isAbsolute()
        ? options.defaultPath
        : QDir(startFolder(kind)).filePath(options.defaultPath);
    QFileDialog dialog(m_window, options.title, QString(), dialogFilter(options.filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QFileInfo(name).absolutePath());
    dialog.selectFile(name);
    const QStringList paths = runFileDialog(dialog, kind);
    if (paths.isEmpty() || paths.first().isEmpty())
        return std::nullopt;
    return paths.first();
}

QStringList DesktopHost::openDialog(const OpenDialogOptions& options)
{
    const QString kind = dialogKind(QStringLiteral("open"), options.filters);
    QFileDialog dialog(m_window, options.title, startFolder(kind), dialogFilter(options.filters));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return runFileDialog(dialog, kind);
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
