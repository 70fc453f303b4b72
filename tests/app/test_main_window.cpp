/*
 * Drives the application's main window against a fake host and checks its start state, menu, tabs,
 * pages, title bar, key filter, feedback widgets and look. Tests that need a window build their
 * own host and window, so tabs and pages do not carry over from one to the next, while the
 * registered pages, the application look and the global thread pool belong to the whole process.
 * Input takes one of two paths: a signal emitted directly, which needs no layout, or a real mouse
 * click at a computed position, which needs a window on screen. Results that arrive through the
 * event loop are awaited with the QTRY macros; the rest are compared at once.
 */
#include "../ExcelFileTools/DropSupport.h"
#include "FakeHost.h"
#include "TemplateGenerators/ExcelTemplateGeneratorPage.h"
#include "app/AppPages.h"
#include "package/Zip.h"
#include "shell/MainWindow.h"
#include "shell/Routes.h"
#include "shell/ShellFeedback.h"
#include "shell/ShellResources.h"
#include "shell/SideMenu.h"
#include "shell/Stores.h"
#include "shell/TitleBar.h"
#include "shell/WindowWideHandlers.h"
#include "widgets/FileDropZone.h"
#include "widgets/PasteDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QTreeWidget>

// Qt Test runs the private slots in the order of their declaration, each on the same object. The
// class has no fields, so the tests share no state through it.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Without it the route table would have no page factories, and
    // both the menu clicks and the tests that read the table directly would fail.
    void initTestCase() { registerAllPages(); }
    void startState();
    void menuGroupsAndEntries();
    void everyEntryOpensItsTab();
    void menuAndPagesAreOneTable();
    void pageIsRebuiltOnReturn();
    void tabSwitchDoesNotWaitForGeneration();
    void closingTabsAndLastTabExit();
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
    // and the test then runs once for each row.
    void closeMarkOfATab_data();
    void closeMarkOfATab();
    void highlightFollowsTheShownPage();
    void windowButtons();
    void unknownPathShowsErrorPage();
    void swallowedKeys_data();
    void swallowedKeys();
    void feedbackWidgets();
    void dismissedNoticeLeavesNoGhost();
    void clicksPassThroughANotice();
    void pageIsUsableUnderFeedback_data();
    void pageIsUsableUnderFeedback();
    void questionBesideItsButton_data();
    void questionBesideItsButton();
    void doubleClickOnTheTitleBarWithoutMoving();
    void simplifiedChineseWhateverTheLocale();
    void menuScrollBarIsDark();
};

namespace {

// Searches both levels of the menu and returns the first entry with this label, or null when there
// is none. Callers use the result unchecked, so the label must be one the menu really has.
QTreeWidgetItem* entryItem(MainWindow& w, const QString& label)
{
    QTreeWidget* tree = w.sideMenu()->tree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
            if (tree->topLevelItem(g)->child(i)->text(0) == label)
                return tree->topLevelItem(g)->child(i);
    return nullptr;
}

// Emits the tree's signal instead of sending a mouse event. It therefore works on a window that
// was never shown and on an entry whose group is closed, but it bypasses the tree's own mouse
// handling and selection; clickMenuItem covers that path.
void clickItem(MainWindow& w, QTreeWidgetItem* item)
{
    emit w.sideMenu()->tree()->itemClicked(item, 0);
}

// Labels in strip order, so an index in the returned list is also the tab's index in the bar.
QStringList tabTexts(MainWindow& w)
{
    QStringList texts;
    QTabBar* bar = w.titleBar()->tabStrip();
    for (int i = 0; i < bar->count(); ++i)
        texts.append(bar->tabText(i));
    return texts;
}

// The label of the highlighted menu entry; empty when none is.
QString highlightedEntry(MainWindow& w)
{
    const QList<QTreeWidgetItem*> selected = w.sideMenu()->tree()->selectedItems();
    if (selected.isEmpty())
        return QString();
    // Two or more selected entries give a text that matches neither a label nor the empty string,
    // so a comparison fails instead of passing on the first of them.
    return selected.size() == 1 ? selected.first()->text(0) : QStringLiteral("<several>");
}

// A click on the tab with the given label, where a user clicks it.
void clickTab(MainWindow& w, const QString& label)
{
    QTabBar* bar = w.titleBar()->tabStrip();
    QCoreApplication::processEvents(); // the strip is laid out for its tabs
    // The centre of the tab's rectangle keeps the click off the close mark at its right side. A
    // label that no tab has clicks nothing, so callers check the active tab afterwards.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == label)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
}

// A click on an item of the side menu, where a user clicks it.
void clickMenuItem(MainWindow& w, QTreeWidgetItem* item)
{
    QTreeWidget* tree = w.sideMenu()->tree();
    // An entry scrolled out of view has a rectangle outside the viewport, and a click there would
    // miss it. Scrolling must come before the rectangle is read, because it changes the position.
    tree->scrollToItem(item);
    // Item views take mouse input on their viewport, and visualItemRect is given in the viewport's
    // coordinates, so the click goes there and not to the tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Opens an entry through the menu as a user does: its group first, if closed.
void openEntry(MainWindow& w, const QString& label)
{
    QTreeWidgetItem* item = entryItem(w, label);
    // An entry in a closed group has no rectangle to click. The check is needed because a click on
    // a group toggles it: clicking one that is already open would hide the entry.
    if (!item->parent()->isExpanded())
        clickMenuItem(w, item->parent());
    clickMenuItem(w, item);
}

} // namespace

void TestMainWindow::startState()
{
    // Declared before the window, so it is destroyed after it; the window is given its address and
    // must not outlive it. The other tests keep the same order.
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QCOMPARE(w.size(), QSize(800, 600));
    QCOMPARE(w.minimumSize(), QSize(600, 600));
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(tabTexts(w), QStringList{QStringLiteral("欢迎")});
    QCOMPARE(w.manage()->active(), QStringLiteral("/"));
    // The welcome page has no menu entry, so nothing is highlighted while it is shown.
    QVERIFY(w.sideMenu()->tree()->selectedItems().isEmpty());
    QCOMPARE(w.currentPage()->objectName(), QStringLiteral("WelcomePage"));
    // Once on screen: the records folder and its configuration exist.
    QTRY_VERIFY(w.handlersInstalled());
    // Must follow the wait above: the folder and its file are created by the start work that runs
    // after the window is shown, not by the constructor.
    QVERIFY(QFileInfo(host.path(QStringLiteral("electronic-records/config.json"))).isFile());
    QCOMPARE(w.app()->scanImageTypies(), QStringList{QStringLiteral("默认")});
}

void TestMainWindow::menuGroupsAndEntries()
{
    FakeHost host;
    MainWindow w(&host);
    QTreeWidget* tree = w.sideMenu()->tree();
    QStringList groups;
    QStringList entries;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        QVERIFY(!group->isExpanded());
        groups.append(group->text(0));
        for (int i = 0; i < group->childCount(); ++i)
            entries.append(group->child(i)->text(0));
    }
    // The extra parentheses around the lists are needed because QCOMPARE is a macro: it would
    // otherwise take the commas between the braces as separators of its own arguments.
    QCOMPARE(groups,
             (QStringList{QStringLiteral("表格搜索"), QStringLiteral("表格文件处理"),
                          QStringLiteral("模板生成"), QStringLiteral("电子档案库")}));
    QCOMPARE(entries,
             (QStringList{QStringLiteral("表格速查"), QStringLiteral("表格标记"), QStringLiteral("投票统计"),
                          QStringLiteral("表格备注"), QStringLiteral("近似查找"), QStringLiteral("表格拆分"),
                          QStringLiteral("表格合并"), QStringLiteral("文档模板生成"),
                          QStringLiteral("表格模板生成"), QStringLiteral("档案查询"),
                          QStringLiteral("档案归类"), QStringLiteral("设置")}));
    // A click on a group opens it; several may be open.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    emit tree->itemClicked(tree->topLevelItem(3), 0);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QVERIFY(tree->topLevelItem(3)->isExpanded());
    // A second click on the same group closes it again.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    // Clicks on groups only open and close them; the welcome tab is still the only one.
    QCOMPARE(w.manage()->tabs().size(), 1);
}

void TestMainWindow::everyEntryOpensItsTab()
{
    FakeHost host;
    MainWindow w(&host);
    // Grows in step with the clicks. An entry is found by its label but its tab carries its title,
    // so the two fields are used separately here.
    QStringList expected{QStringLiteral("欢迎")};
    for (const MenuGroup& g : menuTree()) {
        for (const MenuEntry& e : g.entries) {
            clickItem(w, entryItem(w, e.label));
            expected.append(e.title);
            QCOMPARE(w.manage()->active(), e.key);
            QVERIFY(w.currentPage());
            // The property ties the page widget to its route: it shows that the page was really
            // swapped, not just that the active key changed.
            QCOMPARE(w.currentPage()->property("orvanePageKey").toString(), e.key);
            // Asks by class name, so the class need not be known here. A placeholder would mean
            // that the entry's key has no page registered for it.
            QVERIFY2(!w.currentPage()->inherits("PlaceholderPage"), qPrintable(e.key));
            QCOMPARE(w.sideMenu()->tree()->selectedItems().size(), 1);
            QCOMPARE(w.sideMenu()->tree()->selectedItems().first()->text(0), e.label);
        }
    }
    QCOMPARE(tabTexts(w), expected);
    // The welcome tab has index 0 and the twelve entries follow it, so the one opened last stands
    // at 12.
    QCOMPARE(w.titleBar()->tabStrip()->currentIndex(), 12);
    QVERIFY(!w.showsErrorPage());
}

void TestMainWindow::menuAndPagesAreOneTable()
{
    // Every menu entry has a page of its own (no placeholder), and every page
    // with a factory but the welcome page has a menu entry.
    QStringList entries;
    // First direction: from each menu entry to a factory. The keys are collected on the way for
    // the opposite direction below.
    for (const MenuGroup& g : menuTree())
        for (const MenuEntry& e : g.entries) {
            entries.append(e.key);
            QVERIFY2(pageFactory(e.key), qPrintable(e.key));
        }
    // Second direction: from each route to a factory and a menu entry. The welcome route is
    // skipped because it is reached without the menu.
    for (const Route& r : routeTable()) {
        if (r.path == RoutePath::Welcome)
            continue;
        QVERIFY2(r.factory, qPrintable(r.path));
        QVERIFY2(entries.contains(r.path), qPrintable(r.path));
    }
    // A misspelt path is refused instead of becoming a page without an entry.
    const qsizetype before = routeTable().size();
    QVERIFY(!registerPage(QStringLiteral("/ExcelSearchTools/serach"),
                          [](const PageContext&) -> QWidget* { return nullptr; }));
    // A refused registration leaves the table as it was, with no half-made row for the wrong path.
    QCOMPARE(routeTable().size(), before);
    QVERIFY(!pageFactory(QStringLiteral("/ExcelSearchTools/serach")));
}

// Shows that a page lives only while it is shown: leaving its tab destroys it, and returning
// builds a new one under the same key.
void TestMainWindow::pageIsRebuiltOnReturn()
{
    FakeHost host;
    MainWindow w(&host);
    clickItem(w, entryItem(w, QStringLiteral("表格速查")));
    // A QPointer turns null when its widget is destroyed, so the test can watch for the deletion
    // without holding a dangling pointer.
    QPointer<QWidget> first = w.currentPage();
    clickItem(w, entryItem(w, QStringLiteral("表格拆分")));
    QTRY_VERIFY(first.isNull()); // the left page is gone
    // The tabs are now 欢迎, 表格速查 and 表格拆分, so index 1 is the page that was left first.
    emit w.titleBar()->tabStrip()->tabBarClicked(1);
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    QVERIFY(w.currentPage());
    QCOMPARE(w.currentPage()->property("orvanePageKey").toString(),
             QStringLiteral("/ExcelSearchTools/search"));
}

void TestMainWindow::tabSwitchDoesNotWaitForGeneration()
{
    // A user starts a long generation on 表格模板生成 and switches to another tab
    // at once: the switch happens while the generation still runs (the page that
    // goes never waits for it), and the result of the page that went is dropped.
    FakeHost host;
    {
        // Takes the template out of the sample archive and hands it to the host as a file, so that
        // it can be dropped on the page by path below. The inner scope closes the archive before
        // the window is built.
        QFile sample(QStringLiteral(ORVANE_TEST_DATA "/../../resources/files/表格模板生成_示例文件.zip"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        ooxml::ZipReader reader;
        QString error;
        QVERIFY(reader.open(sample.readAll(), &error));
        const auto bytes = reader.read(reader.indexOf(QStringLiteral("表格模板.xlsx")), &error);
        QVERIFY(bytes);
        QVERIFY(host.putFile(QStringLiteral("表格模板.xlsx"), *bytes));
    }
    MainWindow w(&host);
    w.show();
    // The clicks that follow are aimed by geometry, so the window has to be exposed and laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openEntry(w, QStringLiteral("表格模板生成"));
    QPointer<QWidget> page = w.currentPage();
    QVERIFY(page);
    QPushButton* pasteButton = nullptr;
    // Found by its visible text, so a change of the caption makes the check below fail.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("放入表格数据"))
            pasteButton = b;
    QVERIFY(pasteButton);
    QTest::mouseClick(pasteButton, Qt::LeftButton);
    // The next steps fill the dialog from this same function, so it has to open without blocking
    // the click that opened it.
    auto* dialog = page->findChild<PasteDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QString rows = QStringLiteral("表名\t姓名\n");
    // arg() replaces both %1 with the same number, so i = 5 gives the row 人5, tab, 人5. Each row
    // has a name of its own, and 3,000 of them keep the generation running long enough to switch
    // tabs meanwhile.
    for (int i = 0; i < 3000; ++i)
        rows += QStringLiteral("人%1\t人%1\n").arg(i);
    dialog->textBox()->setPlainText(rows);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // The rows are already in place, so dropping the template completes the input and the
    // generation starts from here.
    dropFiles(page->findChild<FileDropZone*>(), {host.path(QStringLiteral("表格模板.xlsx"))});
    auto* generator = qobject_cast<ExcelTemplateGeneratorPage*>(page.data());
    QVERIFY(generator);
    // Guards the test itself: if nothing were running now, the switch below would prove nothing.
    QVERIFY(generator->busy());

    clickTab(w, QStringLiteral("欢迎"));
    QCOMPARE(w.manage()->active(), QStringLiteral("/"));
    // The wait ends when the page is destroyed. If the page waited for its worker on the way out,
    // the thread pool would be idle by the check that follows.
    QTRY_VERIFY(page.isNull());
    // The page is gone while its generation of 3,000 sheets still runs.
    QVERIFY(QThreadPool::globalInstance()->activeThreadCount() > 0);
    // The worker must end before the host and the window go out of scope. The limit is 120,000 ms,
    // and waitForDone returns false when it is exceeded.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    // Delivers whatever the finished worker has queued. Only after this does the next check show
    // that a late result leaves the new page alone.
    QCoreApplication::processEvents();
    QCOMPARE(w.currentPage()->objectName(), QStringLiteral("WelcomePage"));
}

// Emits the close signal by index, so no window has to be shown. Indexes shift after each closing,
// which is why 0 is closed twice.
void TestMainWindow::closingTabsAndLastTabExit()
{
    FakeHost host;
    MainWindow w(&host);
    clickItem(w, entryItem(w, QStringLiteral("表格速查")));
    clickItem(w, entryItem(w, QStringLiteral("表格标记")));
    QTabBar* bar = w.titleBar()->tabStrip();
    emit bar->tabCloseRequested(2); // the active one: its left neighbour takes over
    QCOMPARE(tabTexts(w), (QStringList{QStringLiteral("欢迎"), QStringLiteral("表格速查")}));
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    QCOMPARE(bar->currentIndex(), 1);
    // Closes 欢迎, and 表格速查 moves from index 1 to 0 while staying active: the active tab is kept by
    // key, not by position.
    emit bar->tabCloseRequested(0); // inactive
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    // One tab is still left, so the host has not been asked to exit.
    QVERIFY(host.exitCodes.isEmpty());
    // Index 0 is now the last tab. Closing it asks the host to exit, with code 1.
    emit bar->tabCloseRequested(0);
    QCOMPARE(host.exitCodes, QList<int>{1});
    // isVisibleTo asks whether the bar would show if the window did. The window is never shown
    // here, so isVisible would be false in any case and prove nothing.
    QVERIFY(!w.titleBar()->isVisibleTo(&w));
}

void TestMainWindow::closeMarkOfATab_data()
{
    QTest::addColumn<QString>("select"); // the tab clicked before closing
    QTest::addColumn<int>("close"); // the tab whose close mark is clicked
    QTest::addColumn<QStringList>("tabs"); // the tabs that remain
    QTest::addColumn<QString>("active"); // the label of the tab shown afterwards
    const QString welcome = QStringLiteral("欢迎");
    const QString search = QStringLiteral("表格速查");
    const QString marker = QStringLiteral("表格标记");
    // Opened in this order: 欢迎, 表格速查, 表格标记 (the last one shown).
    QTest::newRow("inactive middle") << marker << 1 << QStringList{welcome, marker} << marker;
    QTest::newRow("inactive first") << marker << 0 << QStringList{search, marker} << marker;
    QTest::newRow("inactive last") << search << 2 << QStringList{welcome, search} << search;
    QTest::newRow("active last") << marker << 2 << QStringList{welcome, search} << search;
    // With 表格速查 shown at index 1, its closing hands over to the left neighbour at index 0, not to
    // the tab on its right.
    QTest::newRow("active middle") << search << 1 << QStringList{welcome, marker} << welcome;
    // The first tab has no left neighbour, so the tab that moves into its place is shown: 表格速查
    // goes from index 1 to 0.
    QTest::newRow("active first") << welcome << 0 << QStringList{search, marker} << search;
}

void TestMainWindow::closeMarkOfATab()
{
    QFETCH(QString, select);
    QFETCH(int, close);
    QFETCH(QStringList, tabs);
    QFETCH(QString, active);

    FakeHost host;
    MainWindow w(&host);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The order of these two calls fixes the indexes that the data table relies on: 0 欢迎, 1 表格速查,
    // 2 表格标记.
    openEntry(w, QStringLiteral("表格速查"));
    openEntry(w, QStringLiteral("表格标记"));
    QCOMPARE(tabTexts(w),
             (QStringList{QStringLiteral("欢迎"), QStringLiteral("表格速查"), QStringLiteral("表格标记")}));
    clickTab(w, select);
    QTabBar* bar = w.titleBar()->tabStrip();
    QCOMPARE(bar->tabText(bar->currentIndex()), select);
    // Held weakly: if the page were wrongly destroyed, the later comparison would meet null and
    // fail instead of reading a dead pointer.
    const QPointer<QWidget> shownBefore = w.currentPage();
    // Must be worked out before the click, since closing shifts the indexes. In the row "active
    // first" tab 0 is 欢迎, the selected one, so this is true and the page is expected to change.
    const bool closesShown = bar->tabText(close) == select;

    // Null when the tab has no button on its right side, hence the check before the click.
    auto* mark = bar->tabButton(close, QTabBar::RightSide);
    QVERIFY(mark);
    QTest::mouseClick(mark, Qt::LeftButton, {}, mark->rect().center());

    QCOMPARE(tabTexts(w), tabs);
    QCOMPARE(bar->tabText(bar->currentIndex()), active);
    QString activeKey;
    // Translates the expected label into its route key through the tab list, so the table above
    // can be written in labels alone.
    for (const Tab& tab : w.manage()->tabs())
        if (tab.name == active)
            activeKey = tab.key;
    QCOMPARE(w.manage()->active(), activeKey);
    QVERIFY(w.currentPage());
    QCOMPARE(w.currentPage()->property("orvanePageKey").toString(), activeKey);
    // Closing another tab leaves the shown page alone, with all it holds.
    if (!closesShown)
        QCOMPARE(w.currentPage(), shownBefore.data());
    // The welcome tab has no menu entry, so the highlight is expected to be empty when it takes
    // over.
    QCOMPARE(highlightedEntry(w), active == QStringLiteral("欢迎") ? QString() : active);
    QVERIFY(host.exitCodes.isEmpty());
}

// Uses real clicks throughout, because the tree's own mouse handling could move the selection to a
// clicked group, which an emitted signal would not show.
void TestMainWindow::highlightFollowsTheShownPage()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(highlightedEntry(w), QString());
    openEntry(w, QStringLiteral("表格速查"));
    // Both groups stay open after this, the first from the entry before and the fourth from this
    // one; the group clicks below depend on it.
    openEntry(w, QStringLiteral("档案查询"));
    QCOMPARE(highlightedEntry(w), QStringLiteral("档案查询"));

    clickTab(w, QStringLiteral("表格速查"));
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    QCOMPARE(highlightedEntry(w), QStringLiteral("表格速查"));

    // Opening and closing menu groups leaves the highlight where it is.
    QTreeWidget* tree = w.sideMenu()->tree();
    clickMenuItem(w, tree->topLevelItem(1));
    QVERIFY(tree->topLevelItem(1)->isExpanded());
    QCOMPARE(highlightedEntry(w), QStringLiteral("表格速查"));
    // Closes the group that holds the highlighted entry. The entry is hidden but must stay
    // selected.
    clickMenuItem(w, tree->topLevelItem(0));
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    QCOMPARE(highlightedEntry(w), QStringLiteral("表格速查"));
    clickMenuItem(w, tree->topLevelItem(0));
    QCOMPARE(highlightedEntry(w), QStringLiteral("表格速查"));

    clickTab(w, QStringLiteral("欢迎"));
    QCOMPARE(highlightedEntry(w), QString());
    // The fourth group was open, so this click closes it. With the welcome page shown, the click
    // must not select anything either.
    clickMenuItem(w, tree->topLevelItem(3));
    QCOMPARE(highlightedEntry(w), QString());
    clickTab(w, QStringLiteral("档案查询"));
    QCOMPARE(highlightedEntry(w), QStringLiteral("档案查询"));
}

// Checks that the title bar's buttons go through the host, and that the look of the maximise
// button follows the window state reported back.
void TestMainWindow::windowButtons()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    TitleBar* bar = w.titleBar();
    QVERIFY(!bar->maximizeButton()->property("windowMaximized").toBool());
    bar->maximizeButton()->click();
    // Waits for the state to change and only then reads the button: the mark on it follows the
    // reported state, not the click.
    QTRY_VERIFY(w.app()->maximized());
    QVERIFY(bar->maximizeButton()->property("windowMaximized").toBool());
    bar->maximizeButton()->click();
    QTRY_VERIFY(!w.app()->maximized());
    w.findChild<QToolButton*>(QStringLiteral("WindowMinimizeButton"))->click();
    w.findChild<QToolButton*>(QStringLiteral("WindowCloseButton"))->click();
    // The list is compared whole, so a doubled, dropped or reordered call fails too. The window
    // stays usable after "close", which the fold checks below need.
    QCOMPARE(host.windowCalls,
             (QStringList{QStringLiteral("toggleMaximize"), QStringLiteral("toggleMaximize"),
                          QStringLiteral("minimize"), QStringLiteral("close")}));
    bar->foldButton()->click();
    QVERIFY(w.manage()->collapsed());
    // The fold button acts on the menu inside the window and leaves no call with the host.
    QVERIFY(!w.sideMenu()->isVisibleTo(&w));
    bar->foldButton()->click();
    QVERIFY(w.sideMenu()->isVisibleTo(&w));
}

void TestMainWindow::unknownPathShowsErrorPage()
{
    FakeHost host;
    MainWindow w(&host);
    clickItem(w, entryItem(w, QStringLiteral("表格速查")));
    // Goes past the menu, which cannot lead to an unregistered path.
    w.manage()->jump(QStringLiteral("/no/such/page"));
    QVERIFY(w.showsErrorPage());
    auto* code = w.findChild<QLabel*>(QStringLiteral("ErrorCode"));
    auto* title = w.findChild<QLabel*>(QStringLiteral("ErrorTitle"));
    QCOMPARE(code->text(), QStringLiteral("404"));
    QCOMPARE(title->text(), QStringLiteral("Page not found"));
    QPushButton* back = nullptr;
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("回到首页"))
            back = b;
    QVERIFY(back);
    back->click();
    QVERIFY(!w.showsErrorPage());
    // The welcome page is shown; "/" already had a tab, so no tab is added.
    QCOMPARE(w.currentPage()->objectName(), QStringLiteral("WelcomePage"));
    // The three are 欢迎, 表格速查 and the tab that the unknown path was given. Going home does not
    // close that one.
    QCOMPARE(w.manage()->tabs().size(), 3);
}

void TestMainWindow::swallowedKeys_data()
{
    // Keys and modifiers travel through the table as plain integers and are turned back into Qt's
    // types in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("swallowed");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    // Neither the letter alone nor Ctrl with another letter may be caught: the first would break
    // typing, the second copying.
    QTest::newRow("R") << int(Qt::Key_R) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << false;
}

void TestMainWindow::swallowedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, swallowed);
    // Tests the bare rule first, without a window, so a failure here is told apart from a failure
    // of the installed handler below.
    QCOMPARE(WindowWideHandlers::isSwallowedKey(key, Qt::KeyboardModifiers(modifiers)), swallowed);

    // Through the installed handler: no widget ever sees a swallowed key.
    struct KeyCounter : QWidget {
        int key = 0;
        int presses = 0;
        // Counts only the key under test. QTest also sends presses for the modifier keys
        // themselves, so Ctrl+C would otherwise count twice. The comparison binds tighter than +=,
        // so 0 or 1 is added.
        void keyPressEvent(QKeyEvent* e) override { presses += e->key() == key; }
    };
    FakeHost host;
    MainWindow w(&host);
    // Called by hand because this window is never shown, and the start work otherwise runs once it
    // is on screen.
    w.finishStart();
    QVERIFY(w.handlersInstalled());
    // Not a child of the main window, so a swallowed key here shows that the handler acts on the
    // whole application and not just on the window's own widgets.
    KeyCounter target;
    target.key = key;
    QTest::keyClick(&target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(target.presses, swallowed ? 0 : 1);
}

void TestMainWindow::feedbackWidgets()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    ShellFeedback* fb = w.feedback();
    fb->toast(ToastKind::Success, QStringLiteral("归类成功！"));
    fb->toast(ToastKind::Error, QStringLiteral("保存失败："));
    const QList<QFrame*> toasts = fb->visibleToasts();
    QCOMPARE(toasts.size(), 2);
    // Where the page shows nothing (the welcome page's top): at the top of
    // the page, in its middle; the newest below.
    auto* area = w.findChild<QScrollArea*>(QStringLiteral("PageArea"));
    QVERIFY(area);
    // The visible part of the page in window coordinates, the same system in which the toasts'
    // geometry is compared.
    const QRect page(area->viewport()->mapTo(&w, QPoint()), area->viewport()->size());
    QCOMPARE(toasts[0]->y(), page.top() + 8);
    QCOMPARE(toasts[0]->geometry().center().x(), page.center().x());
    // Toasts are listed oldest first, so the second one has to start below the bottom of the
    // first.
    QVERIFY(toasts[1]->y() > toasts[0]->y() + toasts[0]->height());
    // Four notices are asked for and three remain, so the number on screen is limited and does not
    // grow with the calls.
    for (int i = 0; i < 4; ++i)
        fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("当前标记为：是"), 3, 3);
    QCOMPARE(fb->visibleNotices().size(), 3);
    // Nobody closes the toasts: both have to go by themselves within five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(fb->visibleToasts().size(), 0, 5000);
}

void TestMainWindow::dismissedNoticeLeavesNoGhost()
{
    // What the window system shows is the backing store; a notice that is gone
    // must be gone from it too, shadow and all. The shell's look gives the
    // notice its painted background.
    initShellResources();
    applyShellLook();
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Grabbing from the screen matters: rendering the widget anew would repaint it cleanly and
    // hide any remains of the notice.
    QScreen* screen = w.windowHandle()->screen();
    // Lets pending paint events run, then gives the window system 50 ms to bring the result to the
    // screen, before the picture is taken.
    auto shot = [&] {
        QCoreApplication::processEvents();
        QTest::qWait(50);
        return screen->grabWindow(w.winId()).toImage();
    };
    // Taken before any notice exists, as the picture that the window has to return to.
    const QImage before = shot();
    ShellFeedback* fb = w.feedback();
    fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("投票+1，当前票数1"), 30, 3);
    QCOMPARE(fb->visibleNotices().size(), 1);
    QFrame* notice = fb->visibleNotices().first();
    // The shadow lies outside the notice's own geometry, so the area is widened by 24 pixels on
    // each side and then cut to the window.
    const QRect area = notice->geometry().adjusted(-24, -24, 24, 24) & w.rect();
    QVERIFY(shot().copy(area) != before.copy(area)); // it was drawn
    QToolButton* close = fb->closeMarkOf(notice);
    QVERIFY(close);
    close->click();
    QTRY_COMPARE(fb->visibleNotices().size(), 0);
    // Leaving the list and leaving the screen are separate events, so the pixels get a wait of
    // their own; each try takes a fresh picture.
    QTRY_VERIFY(shot().copy(area) == before.copy(area));
}

void TestMainWindow::clicksPassThroughANotice()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ShellFeedback* fb = w.feedback();
    fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("当前标记为：是"), 30, 3);
    QFrame* notice = fb->visibleNotices().first();
    // A check box and a text box of the page, right under the notice.
    auto* tick = new QCheckBox(QStringLiteral("选择"), w.currentPage());
    auto* box = new QLineEdit(w.currentPage());
    // The two points keep the controls apart: around the notice's centre the check box covers
    // about 70 to 51 pixels to the left, and the text box 0 to 79 to the right.
    const QPoint tickAt = notice->geometry().center() - QPoint(60, 0);
    const QPoint boxAt = notice->geometry().center() + QPoint(40, 0);
    // The controls are children of the page, so the window point is mapped into the page first.
    // Half of each size is then taken off, which puts the control's centre on that point.
    tick->setGeometry(QRect(w.currentPage()->mapFrom(&w, tickAt) - QPoint(10, 10), QSize(20, 20)));
    box->setGeometry(QRect(w.currentPage()->mapFrom(&w, boxAt) - QPoint(40, 12), QSize(80, 24)));
    tick->show();
    box->show();
    notice->raise();
    // If the notice were too narrow to cover both points, the clicks below would reach the
    // controls anyway and prove nothing.
    QVERIFY(notice->geometry().contains(tickAt));
    QVERIFY(notice->geometry().contains(boxAt));

    // Sent to the native window, not to the check box, so Qt itself picks the receiver under the
    // point. A click sent straight to the widget would bypass the notice.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, tickAt);
    QVERIFY(tick->isChecked());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, tickAt);
    QVERIFY(!tick->isChecked());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, boxAt);
    QCOMPARE(QApplication::focusWidget(), box);
    // Typed into whichever widget has the focus, to show that the click carried the keyboard focus
    // through as well.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(fb->visibleNotices().size(), 1);

    // The close mark still closes it.
    QToolButton* close = fb->closeMarkOf(notice);
    QVERIFY(close);
    // The mark's centre is mapped to the window because this click, too, is routed from the native
    // window.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, close->mapTo(&w, close->rect().center()));
    QTRY_COMPARE(fb->visibleNotices().size(), 0);
    // The click that closed the notice was used up by the mark and did not also reach the check
    // box.
    QVERIFY(!tick->isChecked());
}

void TestMainWindow::pageIsUsableUnderFeedback_data()
{
    QTest::addColumn<bool>("isToast");
    QTest::newRow("toast") << true;
    QTest::newRow("notice") << false;
}

// A toast or a notice over the page takes nothing from it: the pointer, hover,
// the click and the focus reach the page's control under it, by the window
// system's own routing.
void TestMainWindow::pageIsUsableUnderFeedback()
{
    QFETCH(bool, isToast);
    initShellResources();
    applyShellLook();
    FakeHost host;
    MainWindow w(&host);
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ShellFeedback* fb = w.feedback();
    if (isToast)
        fb->toast(ToastKind::Success, QStringLiteral("归类成功！已归入 12 份档案"));
    else
        fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("当前标记为：是"), 30, 3);
    QFrame* frame = isToast ? fb->visibleToasts().first() : fb->visibleNotices().first();
    const QPoint at = frame->geometry().center();

    auto* button = new QPushButton(QStringLiteral("放入表格数据"), w.currentPage());
    // A button of 100 by 24 pixels, centred on the middle of the toast or notice.
    button->setGeometry(QRect(w.currentPage()->mapFrom(&w, at) - QPoint(50, 12), QSize(100, 24)));
    button->show();
    int clicks = 0;
    connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
    frame->raise();
    // raise() orders a widget among its siblings, so the frame goes up first and the close mark,
    // where there is one, after it.
    if (QToolButton* close = fb->closeMarkOf(frame))
        close->raise();
    QVERIFY(frame->isVisible());
    QVERIFY(frame->geometry().contains(at));

    // The window's own hit test has to name the button, although the frame is visible and covers
    // the same point.
    QCOMPARE(w.childAt(at), button);
    QTest::mouseMove(w.windowHandle(), at);
    QTRY_VERIFY(button->underMouse());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(clicks, 1);
    // 20 pixels to the right is still inside the button, which reaches 50 from its centre. A
    // second count shows that the first click did not just get through once.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at + QPoint(20, 0));
    QCOMPARE(clicks, 2);
    // The clicks on the page did not dismiss the toast or notice.
    QCOMPARE(isToast ? fb->visibleToasts().size() : fb->visibleNotices().size(), 1);
}

void TestMainWindow::questionBesideItsButton_data()
{
    QTest::addColumn<QPoint>(
        "buttonAt"); // in the window, from its top left (negative: from its bottom right)
    QTest::addColumn<bool>("below");
    QTest::newRow("room below") << QPoint(300, 120) << true;
    // In a window of 800 by 600 this puts the button of 80 by 32 at x = 800 - 20 - 80 = 700 and y
    // = 600 - 20 - 32 = 548. Only 20 pixels are left below it, so the question has to open above.
    QTest::newRow("bottom right corner") << QPoint(-20, -20) << false;
}

void TestMainWindow::questionBesideItsButton()
{
    QFETCH(QPoint, buttonAt);
    QFETCH(bool, below);
    FakeHost host;
    MainWindow w(&host);
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* page = w.currentPage();
    auto* button = new QPushButton(QStringLiteral("删除"), page);
    button->resize(80, 32);
    // Placed by the window's corners (the page may be taller than the window).
    const QPoint topLeft(buttonAt.x() >= 0 ? buttonAt.x() : w.width() + buttonAt.x() - button->width(),
                         buttonAt.y() >= 0 ? buttonAt.y() : w.height() + buttonAt.y() - button->height());
    button->move(page->mapFrom(&w, topLeft));
    button->show();
    bool done = false;
    // Returns without waiting for an answer: the callback sets the flag once the question is
    // confirmed.
    w.feedback()->confirmBeside(button, QStringLiteral("确定要删除此图片吗？"), [&done] { done = true; });
    QDialog* dialog = w.findChild<QDialog*>(QStringLiteral("ConfirmDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // A dialog is a window of its own with its geometry in screen coordinates, so the button and
    // the main window are converted to the same system.
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect shown = dialog->geometry();
    const QRect window(w.mapToGlobal(QPoint(0, 0)), w.size());
    auto where = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // Put into the failure messages, since the bare condition would not tell where the dialog
    // really was.
    const QString seen = where(shown) + QStringLiteral(" beside ") + where(buttonRect)
        + QStringLiteral(" in ") + where(window);
    QVERIFY2(window.contains(shown), qPrintable(seen));
    if (below) {
        // QRect's bottom() is the last row inside the rectangle. A button at y = 120 with height
        // 32 ends at 151, so the dialog may start at 152 to 167, counted from the window's top.
        QVERIFY2(shown.top() > buttonRect.bottom(), qPrintable(seen));
        QVERIFY2(shown.top() - buttonRect.bottom() <= 16, qPrintable(seen));
    } else {
        QVERIFY2(shown.bottom() < buttonRect.top(), qPrintable(seen));
        QVERIFY2(buttonRect.top() - shown.bottom() <= 16, qPrintable(seen));
    }
    // Side by side in width: the question's right edge is over the button.
    QVERIFY(shown.left() <= buttonRect.right());
    // Together with the line above this is the usual overlap test for two ranges: neither
    // rectangle lies wholly to one side of the other.
    QVERIFY(shown.right() >= buttonRect.left());
    // The question form: no title row, a question mark, not a warning.
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("ConfirmIcon"));
    QVERIFY(icon);
    QCOMPARE(icon->property("kind").toString(), QStringLiteral("question"));
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("ConfirmTitle"))->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("ConfirmContent"))->text(),
             QStringLiteral("确定要删除此图片吗？"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ConfirmOk")), Qt::LeftButton);
    // Read straight after the click, so the callback has to run while the click is handled, not
    // later.
    QVERIFY(done);
}

void TestMainWindow::doubleClickOnTheTitleBarWithoutMoving()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* area = w.titleBar()->dragArea();
    const QPoint at = area->rect().center();
    const QPoint before = w.pos();
    // Sends the events straight to the drag area, with full control over each position. A move
    // carries no button of its own, only the held ones, which is why the fourth argument depends
    // on the type. The screen position is worked out at the moment of sending.
    auto send = [&](QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, area->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(area, &event);
    };
    // A press and a jitter of a pixel or two do not move the window...
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(1, 1), Qt::LeftButton);
    // A move of the window may arrive late, so the position is compared only after a short pause.
    QTest::qWait(50);
    QCOMPARE(w.pos(), before);
    send(QEvent::MouseButtonRelease, at + QPoint(1, 1), Qt::NoButton);
    // ...so the double click that follows arrives and toggles maximised.
    QTest::mouseDClick(area, Qt::LeftButton, {}, at);
    // Exactly one call: the press, jitter and release before it must not have toggled anything.
    QCOMPARE(host.windowCalls, QStringList{QStringLiteral("toggleMaximize")});

    // A real drag moves the window by as much as the pointer went.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(30, 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(30, 20), Qt::NoButton);
    // True where the platform can move a window by itself. The window then need not follow these
    // synthetic events, so the last comparison is skipped there.
    if (w.windowHandle()->startSystemMove())
        QSKIP("the window system moves the window itself here");
    QTRY_COMPARE(w.pos(), before + QPoint(30, 20));
}

void TestMainWindow::simplifiedChineseWhateverTheLocale()
{
    // The tests run under C.UTF-8, where the system would pick a Japanese
    // family for Han characters.
    applyShellLook();
    // A default-constructed QLocale is the application's default locale, so this reads what the
    // look has set, whatever the environment says.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().script(), QLocale::SimplifiedHanScript);
    QCOMPARE(QLocale().territory(), QLocale::China);
    // The order of the list is the order in which Qt tries the families, so the first is the
    // preferred one and the others serve systems without it.
    const QStringList families = QApplication::font().families();
    QVERIFY(!families.isEmpty());
    QCOMPARE(families.first(), QStringLiteral("Noto Sans CJK SC"));
    QVERIFY(families.contains(QStringLiteral("Microsoft YaHei")));
    QVERIFY(families.contains(QStringLiteral("PingFang SC")));
    // Where the Noto family is installed (the test machines), it is the one used.
    QLabel label(QStringLiteral("直骨复"));
    // QFontInfo tells which font is really used, while QFont holds only what was asked for. The
    // condition keeps the test valid where the family is not installed.
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Noto Sans CJK SC"));
}

void TestMainWindow::menuScrollBarIsDark()
{
    // With every group open in a low window the menu scrolls; its bar is the
    // style sheet's thin dark one, not the light bar of the widget style.
    initShellResources();
    applyShellLook();
    FakeHost host;
    MainWindow w(&host);
    // Wide enough to keep the menu open (it folds itself below 720 pixels).
    w.resize(800, 420);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidget* tree = w.sideMenu()->tree();
    // Only closed groups are clicked, because a click on an open one would close it and shorten
    // the menu again.
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        if (!tree->topLevelItem(g)->isExpanded())
            clickMenuItem(w, tree->topLevelItem(g));
    QScrollBar* bar = tree->verticalScrollBar();
    // The bar appears only when the entries no longer fit, so this also confirms that the menu
    // really scrolls.
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), 8);
    const QImage shot = bar->grab().toImage();
    // Takes one pixel in the middle column, two rows above the bottom end of the bar.
    const QColor track = shot.pixelColor(shot.width() / 2, shot.height() - 2);
    // Lightness runs from 0 for black to 255 for white. The colour's name is printed on failure.
    QVERIFY2(track.lightness() < 60, qPrintable(track.name()));
}

// Supplies main(), which creates the QApplication that widgets need and runs the slots. The
// include after it is required because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
