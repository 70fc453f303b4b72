// The program by keyboard alone: from the window having the focus, only key
// events (QTest key clicks on whatever has the focus) open pages, switch and
// close tabs, paste, find, tick, vote, note and export.

#include "../ExcelSearchTools/PageTestSupport.h"
#include "FakeHost.h"
#include "app/AppPages.h"
#include "shell/MainWindow.h"
#include "shell/Routes.h"
#include "shell/SideMenu.h"
#include "shell/Stores.h"
#include "shell/TitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerAllPages(); }
    void menuOpensPagesByKeys();
    void tabsByKeys();
    void tabReachesMenuTabsAndWindowButtons();
    void pastedTablePageByKeysOnly_data();
    void pastedTablePageByKeysOnly();
    void pasteKeyOutsideTextBoxes();
    void saveKeyPressesTheMainAction_data();
    void saveKeyPressesTheMainAction();
    void tabOrderFollowsTheLayout_data();
    void tabOrderFollowsTheLayout();
};

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused() ? focused() : window, key, modifiers);
}

void type(QWidget* window, const QString& text)
{
    pagetest::typeText(focused() ? focused() : window, text);
}

bool showWindow(MainWindow& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

QString currentMenuText(MainWindow& w)
{
    QTreeWidgetItem* item = w.sideMenu()->tree()->currentItem();
    return item ? item->text(0) : QString();
}

// What a Tab stop is, as a user reads it: its text, or its kind and name.
QString describe(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (widget->parentWidget() && !widget->parentWidget()->objectName().isEmpty())
        return widget->parentWidget()->objectName() + QLatin1Char('/')
            + QString::fromLatin1(widget->metaObject()->className());
    return QString::fromLatin1(widget->metaObject()->className());
}

// The Tab stops from the focused widget round to it again (at most 80).
QList<QWidget*> tabCycle(QWidget* window)
{
    QList<QWidget*> stops;
    QWidget* start = focused();
    for (int i = 0; i < 80; ++i) {
        stops.append(focused());
        press(window, Qt::Key_Tab);
        if (focused() == start)
            break;
    }
    return stops;
}

// Opens a menu entry by keys: F6, then the arrows to it, then Enter.
bool openByKeys(MainWindow& w, const QString& label)
{
    press(&w, Qt::Key_F6);
    if (focused() != w.sideMenu()->tree())
        return false;
    // Fold every group first: Home, then Left on each group going down.
    press(&w, Qt::Key_Home);
    for (int i = 0; i < 40 && currentMenuText(w) != label; ++i) {
        QTreeWidgetItem* item = w.sideMenu()->tree()->currentItem();
        if (item && item->childCount() > 0 && !item->isExpanded())
            press(&w, Qt::Key_Right);
        else
            press(&w, Qt::Key_Down);
    }
    if (currentMenuText(w) != label)
        return false;
    press(&w, Qt::Key_Return);
    return true;
}

} // namespace

void TestKeyboard::menuOpensPagesByKeys()
{
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showWindow(w));

    press(&w, Qt::Key_F6);
    QCOMPARE(focused(), w.sideMenu()->tree());
    QCOMPARE(currentMenuText(w), u"表格搜索"_qs);
    press(&w, Qt::Key_Right); // opens the group
    press(&w, Qt::Key_Down);
    QCOMPARE(currentMenuText(w), u"表格速查"_qs);
    press(&w, Qt::Key_Down);
    press(&w, Qt::Key_Return);
    QCOMPARE(w.manage()->active(), RoutePath::Marker);
    // The page's first field has the focus: its query box.
    QVERIFY(focused());
    QCOMPARE(focused()->objectName(), u"QueryBox"_qs);

    // Alt+M: back in the menu, on the open page's entry; Left goes up to the
    // group, Left again folds it, Down and Space open the next group.
    press(&w, Qt::Key_M, Qt::AltModifier);
    QCOMPARE(focused(), w.sideMenu()->tree());
    QCOMPARE(currentMenuText(w), u"表格标记"_qs);
    press(&w, Qt::Key_Left);
    QCOMPARE(currentMenuText(w), u"表格搜索"_qs);
    press(&w, Qt::Key_Left);
    QVERIFY(!w.sideMenu()->tree()->currentItem()->isExpanded());
    press(&w, Qt::Key_Down);
    QCOMPARE(currentMenuText(w), u"表格文件处理"_qs);
    press(&w, Qt::Key_Space);
    QVERIFY(w.sideMenu()->tree()->currentItem()->isExpanded());
    press(&w, Qt::Key_Down);
    press(&w, Qt::Key_Return);
    QCOMPARE(w.manage()->active(), RoutePath::ExcelDivide);
    QVERIFY(focused());
    QCOMPARE(focused()->objectName(), u"fileDropZone"_qs);
    // Opening a page by keys highlights its entry, as a click does.
    QCOMPARE(w.sideMenu()->tree()->selectedItems().size(), 1);
    QCOMPARE(w.sideMenu()->tree()->selectedItems().first()->text(0), u"表格拆分"_qs);
}

void TestKeyboard::tabsByKeys()
{
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, u"表格标记"_qs));
    QVERIFY(openByKeys(w, u"表格拆分"_qs));
    const auto activeTitle = [&w] {
        for (const Tab& tab : w.manage()->tabs())
            if (tab.key == w.manage()->active())
                return tab.name;
        return QString();
    };
    QCOMPARE(activeTitle(), u"表格拆分"_qs);
    press(&w, Qt::Key_Tab, Qt::ControlModifier); // round to the first
    QCOMPARE(activeTitle(), u"欢迎"_qs);
    press(&w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(activeTitle(), u"表格拆分"_qs);
    press(&w, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(activeTitle(), u"表格标记"_qs);
    press(&w, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(activeTitle(), u"表格拆分"_qs);
    press(&w, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(w.manage()->tabs().size(), 2);
    QCOMPARE(activeTitle(), u"表格标记"_qs);
    press(&w, Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(w.manage()->tabs().size(), 1);
    QCOMPARE(activeTitle(), u"欢迎"_qs);
    QCOMPARE(host.exitCodes.size(), 0);
}

void TestKeyboard::tabReachesMenuTabsAndWindowButtons()
{
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, u"表格备注"_qs));
    const QList<QWidget*> stops = tabCycle(&w);
    QStringList names;
    for (QWidget* stop : stops) {
        names.append(describe(stop));
        QVERIFY2(stop && stop->isVisible(), qPrintable(u"invisible stop: "_qs + describe(stop)));
    }
    for (const QString& expected :
         {u"MenuTree"_qs, u"TabStrip"_qs, u"FoldButton"_qs, u"WindowMinimizeButton"_qs,
          u"WindowMaximizeButton"_qs, u"WindowCloseButton"_qs, u"QueryBox"_qs})
        QVERIFY2(names.contains(expected), qPrintable(names.join(u", "_qs)));
    // The tab strip's arrows move between the tabs.
    QVERIFY(tabCycle(&w).size() == stops.size());
    while (focused() != w.titleBar()->tabStrip())
        press(&w, Qt::Key_Tab);
    press(&w, Qt::Key_Left);
    QCOMPARE(w.manage()->active(), RoutePath::Welcome);
}

void TestKeyboard::pastedTablePageByKeysOnly_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("keys"); // typed on the focused row: "+", " ", or text then Escape
    QTest::addColumn<QString>("cell"); // the exported cell of 李四's own column

    QTest::newRow("表格标记: Space ticks") << u"表格标记"_qs << u" "_qs << u"C3|s|是"_qs;
    QTest::newRow("投票统计: + votes") << u"投票统计"_qs << u"++"_qs << u"C3|n|2"_qs;
    QTest::newRow("投票统计: digits type a count") << u"投票统计"_qs << u"42\n"_qs << u"C3|n|42"_qs;
    QTest::newRow("表格备注: typing writes a note") << u"表格备注"_qs << u"到了\x1b"_qs << u"C3|s|到了"_qs;
}

void TestKeyboard::pastedTablePageByKeysOnly()
{
    // Open, paste (Ctrl+Shift+V, Ctrl+V, Tab to 确定, Enter), find (Ctrl+F,
    // typing), into the table (Tab), act on the row, export (Ctrl+S).
    QFETCH(QString, entry);
    QFETCH(QString, keys);
    QFETCH(QString, cell);
    FakeHost host;
    QGuiApplication::clipboard()->setText(u"姓名\t学号\n张三\t1\n李四\t2\n王五\t3\n"_qs);
    host.saveAnswers = {host.path(u"out.xlsx"_qs)};
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, entry));

    press(&w, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    auto* dialog = qobject_cast<PasteDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // The window system makes the new dialog the active window, and the main
    // window again once the dialog is gone.
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(focused(), dialog->textBox()); // the box to paste into
    press(dialog, Qt::Key_V, Qt::ControlModifier);
    press(dialog, Qt::Key_Tab);
    press(dialog, Qt::Key_Tab);
    QCOMPARE(focused(), dialog->okButton());
    press(dialog, Qt::Key_Return);
    QVERIFY(!dialog->isVisible());
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(focused() && w.isAncestorOf(focused()));

    press(&w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(focused()->objectName(), u"QueryBox"_qs);
    type(&w, u"ls"_qs);
    auto* workspace = w.currentPage()->findChild<PastedTableWorkspace*>();
    QVERIFY(workspace);
    QCOMPARE(workspace->shownRows(), QList<int>{1});
    press(&w, Qt::Key_Escape); // the suggestions close
    QVERIFY(pagetest::tabTo(workspace->pagedTable()->view()));

    for (QChar c : keys) {
        if (c == QLatin1Char('\x1b'))
            press(&w, Qt::Key_Escape);
        else if (c == QLatin1Char('\n'))
            press(&w, Qt::Key_Return);
        else if (c == QLatin1Char(' '))
            press(&w, Qt::Key_Space);
        else
            type(&w, QString(c));
    }
    press(&w, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(host.readBinaryFile(host.path(u"out.xlsx"_qs)).has_value());
    const pagetest::ReadBack read = pagetest::readExport(
        host.readBinaryFile(host.path(u"out.xlsx"_qs)).value());
    QCOMPARE(read.error, QString());
    QVERIFY2(read.cells.contains(cell), qPrintable(read.cells.join(u", "_qs)));
}

void TestKeyboard::pasteKeyOutsideTextBoxes()
{
    // Ctrl+V opens the paste dialog from the table or a button; in the query
    // box it pastes text into the box, as in any text box.
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, u"表格速查"_qs));
    auto* workspace = w.currentPage()->findChild<PastedTableWorkspace*>();
    QVERIFY(workspace);
    QGuiApplication::clipboard()->setText(u"zs"_qs);
    QCOMPARE(focused(), workspace->queryBox());
    press(&w, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(workspace->queryBox()->text(), u"zs"_qs);
    QVERIFY(!workspace->pasteDialog()->isVisible());
    QVERIFY(workspace->pasteButton()->toolTip().contains(u"Ctrl+Shift+V"_qs));
    QVERIFY(workspace->queryBox()->toolTip().contains(u"Ctrl+F"_qs));

    QVERIFY(pagetest::tabTo(workspace->pagedTable()->view()));
    press(&w, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(workspace->pasteDialog()->isVisible());
    workspace->pasteDialog()->reject();
}

void TestKeyboard::saveKeyPressesTheMainAction_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("button");
    QTest::newRow("表格拆分") << u"表格拆分"_qs << u"点击生成"_qs;
    QTest::newRow("表格合并") << u"表格合并"_qs << u"点击生成"_qs;
    QTest::newRow("文档模板生成") << u"文档模板生成"_qs << u"点击下载"_qs;
    QTest::newRow("表格模板生成") << u"表格模板生成"_qs << u"下载"_qs;
    QTest::newRow("设置") << u"设置"_qs << u"保存"_qs;
    QTest::newRow("表格标记") << u"表格标记"_qs << u"导出"_qs;
}

void TestKeyboard::saveKeyPressesTheMainAction()
{
    // Ctrl+S presses the page's download or save button, and only while it
    // can be pressed; its tooltip names the key.
    QFETCH(QString, entry);
    QFETCH(QString, button);
    FakeHost host;
    host.saveAnswers = {std::nullopt}; // an export asks where, and is cancelled
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, entry));
    QPushButton* action = nullptr;
    for (QPushButton* b : w.currentPage()->findChildren<QPushButton*>())
        if (b->text() == button)
            action = b;
    QVERIFY(action);
    QVERIFY2(action->toolTip().contains(u"Ctrl+S"_qs), qPrintable(action->toolTip()));
    QSignalSpy clicks(action, &QPushButton::clicked);
    const bool enabled = action->isEnabled();
    press(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(clicks.size(), enabled ? 1 : 0);
}

void TestKeyboard::tabOrderFollowsTheLayout_data()
{
    QTest::addColumn<QString>("entry");
    for (const MenuGroup& group : menuTree())
        for (const MenuEntry& e : group.entries)
            QTest::newRow(qPrintable(e.label)) << e.label;
}

void TestKeyboard::tabOrderFollowsTheLayout()
{
    // From the page's first field, Tab goes left to right, then down, over
    // visible controls only, and comes round through the menu and the tabs.
    QFETCH(QString, entry);
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showWindow(w));
    QVERIFY(openByKeys(w, entry));
    QWidget* page = w.currentPage();
    QVERIFY(focused() && page->isAncestorOf(focused()));
    // Back to the page's first stop.
    while (true) {
        QWidget* before = focused();
        press(&w, Qt::Key_Backtab, Qt::ShiftModifier);
        if (!page->isAncestorOf(focused())) {
            press(&w, Qt::Key_Tab);
            break;
        }
        QVERIFY(focused() != before);
    }
    const QList<QWidget*> stops = tabCycle(&w);
    QList<QWidget*> onPage;
    for (QWidget* stop : stops) {
        QVERIFY2(stop && stop->isVisible() && stop->isEnabled(), qPrintable(describe(stop)));
        if (page->isAncestorOf(stop))
            onPage.append(stop);
    }
    QVERIFY(!onPage.isEmpty());
    QStringList order;
    for (QWidget* stop : onPage)
        order.append(describe(stop));
    for (int i = 1; i < onPage.size(); ++i) {
        const QRect a(onPage[i - 1]->mapTo(page, QPoint()), onPage[i - 1]->size());
        const QRect b(onPage[i]->mapTo(page, QPoint()), onPage[i]->size());
        // On one line when their middles are within half the lower one's height.
        const bool sameLine = std::abs(a.center().y() - b.center().y())
            < std::min(a.height(), b.height()) / 2;
        const bool inOrder = sameLine ? b.left() > a.left() : b.top() >= a.center().y();
        QVERIFY2(inOrder, qPrintable(order.join(u" → "_qs) + u" at "_qs + order[i]));
    }
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
