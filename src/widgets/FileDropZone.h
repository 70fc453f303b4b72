#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>

class HostServices;
class QLabel;

// The large click-or-drop area through which a page takes files from the user.
// A click (or Enter / Space while focused) opens the system chooser filtered to
// the accepted extension; files chosen there are taken as they are. A drop
// keeps the files whose name ends with the extension in any letter case and
// ignores the others silently. The files taken by one pick or drop form a
// batch; with `multiple` off only the first one is kept. While disabled the
// zone reacts to nothing.
class FileDropZone final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDropZone)

public:
    enum class Icon { Spreadsheet, Document };

    struct Options {
        QString extension = QStringLiteral(".xlsx"); // with the dot
        bool multiple = false;
        QString caption = QStringLiteral("点击或拖拽表格文件");
        Icon icon = Icon::Spreadsheet;
    };

    using FileHandler = std::function<void(const QString& file, const QStringList& batch)>;

    FileDropZone(HostServices* host, const Options& options, QWidget* parent = nullptr);

    const Options& options() const { return m_options; }

    // Called once per file of a batch, in batch order, with the whole batch.
    void setFileHandler(FileHandler handler) { m_fileHandler = std::move(handler); }

    // The files of a drop that the zone takes: names ending with the extension
    // without regard to case, in drop order; only the first when not multiple.
    static QStringList takeDropped(const QStringList& paths, const QString& extension, bool multiple);

    // What a click does; public so keyboard users and tests reach it alike.
    void openChooser();

signals:
    // One pick or drop, after the file handler ran for each file.
    void batchTaken(const QStringList& batch);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void deliver(const QStringList& batch);

    HostServices* m_host;
    Options m_options;
    FileHandler m_fileHandler;
    QLabel* m_iconLabel = nullptr;
};
