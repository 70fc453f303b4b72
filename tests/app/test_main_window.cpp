#include "FakeHost.h"
#include "app/AppPages.h"
#include "shell/MainWindow.h"
#include "shell/Routes.h"
#include "shell/ShellResources.h"
#include "shell/ShellFeedback.h"
#include "shell/SideMenu.h"
#include "shell/Stores.h"
#include "shell/TitleBar.h"
#include "shell/WindowWideHandlers.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QTreeWidget>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerAllPages(); }
    void startState();
    void menuGroupsAndEntries();
    void everyEntryOpensItsTab();
    void pageIsRebuiltOnReturn();
    void closingTabsAndLastTabExit();
    void windowButtons();
    void unknownPathShowsErrorPage();
    void swallowedKeys_data();
    void swallowedKeys();
    void feedbackWidgets();
    void dismissedNoticeLeavesNoGhost();
};

namespace {

QTreeWidgetItem* entryItem(MainWindow& w, const QString& label)
{
    QTreeWidget* tree = w.sideMenu()->tree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
            if (tree->topLevelItem(g)->child(i)->text(0) == label)
                return tree->topLevelItem(g)->child(i);
    return nullptr;
}

void clickItem(MainWindow& w, QTreeWidgetItem* item)
{
    emit w.sideMenu()->tree()->itemClicked(item, 0);
}

QStringList tabTexts(MainWindow& w)
{
    QStringList texts;
    QTabBar* bar = w.titleBar()->tabStrip();
    for (int i = 0; i < bar->count(); ++i)
        texts.append(bar->tabText(i));
    return texts;
}

} // namespace

void TestMainWindow::startState()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    QCOMPARE(w.size(), QSize(800, 600));
    QCOMPARE(w.minimumSize(), QSize(600, 600));
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(tabTexts(w), QStringList{QStringLiteral("欢迎")});
    QCOMPARE(w.manage()->active(), QStringLiteral("/"));
    QVERIFY(w.sideMenu()->tree()->selectedItems().isEmpty());
    QCOMPARE(w.currentPage()->objectName(), QStringLiteral("WelcomePage"));
    // Once on screen: the records folder and its configuration exist.
    QTRY_VERIFY(w.handlersInstalled());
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
    QCOMPARE(groups, (QStringList{QStringLiteral("表格搜索"), QStringLiteral("表格文件处理"),
                                  QStringLiteral("模板生成"), QStringLiteral("电子档案库")}));
    QCOMPARE(entries, (QStringList{QStringLiteral("表格速查"), QStringLiteral("表格标记"),
                                   QStringLiteral("投票统计"), QStringLiteral("表格备注"),
                                   QStringLiteral("近似查找"), QStringLiteral("表格拆分"),
                                   QStringLiteral("表格合并"), QStringLiteral("文档模板生成"),
                                   QStringLiteral("表格模板生成"), QStringLiteral("档案查询"),
                                   QStringLiteral("档案归类"), QStringLiteral("设置")}));
    // A click on a group opens it; several may be open.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    emit tree->itemClicked(tree->topLevelItem(3), 0);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QVERIFY(tree->topLevelItem(3)->isExpanded());
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    QCOMPARE(w.manage()->tabs().size(), 1);
}

void TestMainWindow::everyEntryOpensItsTab()
{
    FakeHost host;
    MainWindow w(&host);
    QStringList expected{QStringLiteral("欢迎")};
    for (const MenuGroup& g : menuTree()) {
        for (const MenuEntry& e : g.entries) {
            clickItem(w, entryItem(w, e.label));
            expected.append(e.title);
            QCOMPARE(w.manage()->active(), e.key);
            QVERIFY(w.currentPage());
            QCOMPARE(w.currentPage()->property("orvanePageKey").toString(), e.key);
            QCOMPARE(w.sideMenu()->tree()->selectedItems().size(), 1);
            QCOMPARE(w.sideMenu()->tree()->selectedItems().first()->text(0), e.label);
        }
    }
    QCOMPARE(tabTexts(w), expected);
    QCOMPARE(w.titleBar()->tabStrip()->currentIndex(), 12);
    QVERIFY(!w.showsErrorPage());
}

void TestMainWindow::pageIsRebuiltOnReturn()
{
    FakeHost host;
    MainWindow w(&host);
    clickItem(w, entryItem(w, QStringLiteral("表格速查")));
    QPointer<QWidget> first = w.currentPage();
    clickItem(w, entryItem(w, QStringLiteral("表格拆分")));
    QTRY_VERIFY(first.isNull()); // the left page is gone
    emit w.titleBar()->tabStrip()->tabBarClicked(1);
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    QVERIFY(w.currentPage());
    QCOMPARE(w.currentPage()->property("orvanePageKey").toString(), QStringLiteral("/ExcelSearchTools/search"));
}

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
    emit bar->tabCloseRequested(0); // inactive
    QCOMPARE(w.manage()->active(), QStringLiteral("/ExcelSearchTools/search"));
    QVERIFY(host.exitCodes.isEmpty());
    emit bar->tabCloseRequested(0);
    QCOMPARE(host.exitCodes, QList<int>{1});
    QVERIFY(!w.titleBar()->isVisibleTo(&w));
}

void TestMainWindow::windowButtons()
{
    FakeHost host;
    MainWindow w(&host);
    w.show();
    TitleBar* bar = w.titleBar();
    QVERIFY(!bar->maximizeButton()->property("windowMaximized").toBool());
    bar->maximizeButton()->click();
    QTRY_VERIFY(w.app()->maximized());
    QVERIFY(bar->maximizeButton()->property("windowMaximized").toBool());
    bar->maximizeButton()->click();
    QTRY_VERIFY(!w.app()->maximized());
    w.findChild<QToolButton*>(QStringLiteral("WindowMinimizeButton"))->click();
    w.findChild<QToolButton*>(QStringLiteral("WindowCloseButton"))->click();
    QCOMPARE(host.windowCalls, (QStringList{QStringLiteral("toggleMaximize"), QStringLiteral("toggleMaximize"),
                                            QStringLiteral("minimize"), QStringLiteral("close")}));
    bar->foldButton()->click();
    QVERIFY(w.manage()->collapsed());
    QVERIFY(!w.sideMenu()->isVisibleTo(&w));
    bar->foldButton()->click();
    QVERIFY(w.sideMenu()->isVisibleTo(&w));
}

void TestMainWindow::unknownPathShowsErrorPage()
{
    FakeHost host;
    MainWindow w(&host);
    clickItem(w, entryItem(w, QStringLiteral("表格速查")));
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
    QCOMPARE(w.manage()->tabs().size(), 3);
}

void TestMainWindow::swallowedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("swallowed");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("R") << int(Qt::Key_R) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << false;
}

void TestMainWindow::swallowedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, swallowed);
    QCOMPARE(WindowWideHandlers::isSwallowedKey(key, Qt::KeyboardModifiers(modifiers)), swallowed);

    // Through the installed handler: no widget ever sees a swallowed key.
    struct KeyCounter : QWidget {
        int key = 0;
        int presses = 0;
        void keyPressEvent(QKeyEvent* e) override { presses += e->key() == key; }
    };
    FakeHost host;
    MainWindow w(&host);
    w.finishStart();
    QVERIFY(w.handlersInstalled());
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
    QCOMPARE(toasts[0]->y(), 60 + 0);
    QVERIFY(toasts[1]->y() > toasts[0]->y()); // newest below
    for (int i = 0; i < 4; ++i)
        fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("当前标记为：是"), 3, 3);
    QCOMPARE(fb->visibleNotices().size(), 3);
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
    QScreen* screen = w.windowHandle()->screen();
    auto shot = [&] {
        QCoreApplication::processEvents();
        QTest::qWait(50);
        return screen->grabWindow(w.winId()).toImage();
    };
    const QImage before = shot();
    ShellFeedback* fb = w.feedback();
    fb->notice(QStringLiteral("姓名:张三"), QStringLiteral("投票+1，当前票数1"), 30, 3);
    QCOMPARE(fb->visibleNotices().size(), 1);
    QFrame* notice = fb->visibleNotices().first();
    const QRect area = notice->geometry().adjusted(-24, -24, 24, 24) & w.rect();
    QVERIFY(shot().copy(area) != before.copy(area)); // it was drawn
    QToolButton* close = notice->findChild<QToolButton*>(QStringLiteral("NoticeClose"));
    QVERIFY(close);
    close->click();
    QTRY_COMPARE(fb->visibleNotices().size(), 0);
    QTRY_VERIFY(shot().copy(area) == before.copy(area));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
