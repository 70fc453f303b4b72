#include "host/DesktopHost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

// The program's file dialogs, answered the way a user does: they open in the
// folder last used by a dialog of the same kind, at a size that shows the
// file list's columns.
class TestDesktopHostDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void foldersAreRememberedPerKind();
    void sizeShowsTheColumns();
    void cancelRemembersNothing();
    void fileListInProgramLanguage();

private:
    struct Seen {
        QString folder;
        QSize size;
        QFileDialog::ViewMode view = QFileDialog::List;
        QString selected;
    };
    // Runs `open` with a dialog answered by choosing `choose` (empty: cancel).
    Seen answer(const QString& choose, const std::function<void()>& open);

    QTemporaryDir* m_dir = nullptr;
    DesktopHost* m_host = nullptr;
    QWidget* m_window = nullptr;
};

void TestDesktopHostDialogs::init()
{
    m_dir = new QTemporaryDir;
    m_host = new DesktopHost(m_dir->path());
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_window->show();
    m_host->setWindow(m_window);
    for (const char* folder : {"exports", "inputs"})
        QDir(m_dir->path()).mkpath(QString::fromLatin1(folder));
    QFile input(m_dir->path() + QStringLiteral("/inputs/甲.xlsx"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write("x");
}

void TestDesktopHostDialogs::cleanup()
{
    delete m_window;
    delete m_host;
    delete m_dir;
}

TestDesktopHostDialogs::Seen TestDesktopHostDialogs::answer(const QString& choose,
                                                            const std::function<void()>& open)
{
    Seen seen;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.folder = dialog->directory().absolutePath();
        seen.size = dialog->size();
        seen.view = dialog->viewMode();
        seen.selected = dialog->selectedFiles().value(0);
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choose);
            QMetaObject::invokeMethod(dialog, "accept"); // as its 保存/打开 button does
        }
    });
    open();
    return seen;
}

void TestDesktopHostDialogs::foldersAreRememberedPerKind()
{
    const QString exports = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("exports"));
    const QString inputs = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("inputs"));
    SaveDialogOptions xlsx{QStringLiteral("表格标记.xlsx"),
                           QStringLiteral("导出文件"),
                           {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}}};
    SaveDialogOptions zip{QStringLiteral("表格拆分.zip"),
                          QStringLiteral("导出文件"),
                          {FileFilter{QStringLiteral("zip"), {QStringLiteral("zip")}}}};
    OpenDialogOptions pick{
        QStringLiteral("选择文件"), {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}}, false};

    // The first time: not the program's own folder; the default name is offered.
    std::optional<QString> saved;
    Seen first = answer(exports + QStringLiteral("/标记.xlsx"), [&] { saved = m_host->saveDialog(xlsx); });
    QVERIFY(!first.folder.isEmpty());
    QVERIFY(first.folder != QDir(m_dir->path()).absolutePath());
    QCOMPARE(QFileInfo(first.selected).fileName(), QStringLiteral("表格标记.xlsx"));
    QCOMPARE(saved.value_or(QString()), QDir::toNativeSeparators(exports + QStringLiteral("/标记.xlsx")));

    // The next save of the same kind opens where the last one went.
    Seen second = answer(QString(), [&] { saved = m_host->saveDialog(xlsx); });
    QCOMPARE(second.folder, exports);
    QCOMPARE(second.selected, exports + QStringLiteral("/表格标记.xlsx"));
    QVERIFY(!saved);

    // Another kind keeps its own folder.
    Seen other = answer(QString(), [&] { m_host->saveDialog(zip); });
    QVERIFY(other.folder != exports);
    QStringList picked;
    Seen opened = answer(inputs + QStringLiteral("/甲.xlsx"), [&] { picked = m_host->openDialog(pick); });
    QVERIFY(opened.folder != exports);
    QCOMPARE(picked, QStringList{QDir::toNativeSeparators(inputs + QStringLiteral("/甲.xlsx"))});
    Seen reopened = answer(QString(), [&] { m_host->openDialog(pick); });
    QCOMPARE(reopened.folder, inputs);
    Seen saveAgain = answer(QString(), [&] { m_host->saveDialog(xlsx); });
    QCOMPARE(saveAgain.folder, exports);
}

void TestDesktopHostDialogs::sizeShowsTheColumns()
{
    OpenDialogOptions pick{QString(), {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}}, true};
    const Seen seen = answer(QString(), [&] { m_host->openDialog(pick); });
    QCOMPARE(seen.view, QFileDialog::Detail);
    const QSize room = m_window->screen()->availableGeometry().size() * 9 / 10;
    QCOMPARE(seen.size, QSize(880, 560).boundedTo(room));
    QVERIFY(seen.size.width() > 600 || seen.size.width() == room.width());
}

void TestDesktopHostDialogs::cancelRemembersNothing()
{
    SaveDialogOptions xlsx{
        QStringLiteral("a.xlsx"), QString(), {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}}};
    const Seen first = answer(QString(), [&] { m_host->saveDialog(xlsx); });
    const Seen second = answer(QString(), [&] { m_host->saveDialog(xlsx); });
    QCOMPARE(second.folder, first.folder);
}

// The detail list reads in the program's language: a folder's type is Chinese
// and dates are written the Chinese way, whatever the system's locale (the
// tests run under C.UTF-8, where Qt's own list says "Folder" and "17 Dec").
void TestDesktopHostDialogs::fileListInProgramLanguage()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); // as the program does at start
    const QString exports = QDir(m_dir->path()).absoluteFilePath(QStringLiteral("exports"));
    QStringList row; // name, size, type, date of "exports" as the list shows them
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setDirectory(m_dir->path());
        auto* view = dialog->findChild<QTreeView*>();
        QAbstractItemModel* model = view ? view->model() : nullptr;
        if (model) {
            // Rows come in as the folder is read; an empty `row` fails below.
            (void)QTest::qWaitFor(
                [&] {
                    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                        const QModelIndex name = model->index(r, 0, view->rootIndex());
                        if (name.data().toString() != QStringLiteral("exports"))
                            continue;
                        row.clear();
                        for (int c = 0; c < 4; ++c)
                            row << model->index(r, c, view->rootIndex()).data().toString();
                        return !row[3].isEmpty();
                    }
                    return false;
                },
                10000);
        }
        dialog->reject();
    });
    OpenDialogOptions pick{QString(), {FileFilter{QStringLiteral("xlsx"), {QStringLiteral("xlsx")}}}, false};
    m_host->openDialog(pick);
    QLocale::setDefault(before);

    QCOMPARE(row.size(), 4);
    QCOMPARE(row[2], QStringLiteral("文件夹"));
    const QDateTime modified = QFileInfo(exports).lastModified();
    QCOMPARE(row[3], QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!row[3].contains(latin), qPrintable(row[3]));
}

QTEST_MAIN(TestDesktopHostDialogs)
#include "test_desktop_host_dialogs.moc"
