#include "FakeHost.h"
#include "shell/Routes.h"
#include "shell/Stores.h"

#include <QSignalSpy>
#include <QTest>

// Tab operations written as a small script: "j:/a" jumps to /a (named after
// its route), "c:/a" closes /a, "s:/a" clicks the tab /a.
class TestManageStore : public QObject {
    Q_OBJECT

private slots:
    void tabRules_data();
    void tabRules();
    void normalization_data();
    void normalization();
    void jumpWithoutNameIsUnknown();
    void getActiveDoesNotMoveExistingTab();
    void lastTabCloseExitsWithOne();
    void menuEntryTitlesNameTheTabs();
    void menuTreeMatchesRoutes();
    void registerPageFillsTheOneTable();
};

namespace {

QStringList keys(const ManageStore& store)
{
    QStringList list;
    for (const Tab& t : store.tabs())
        list.append(t.key);
    return list;
}

void run(ManageStore& store, const QStringList& script)
{
    for (const QString& step : script) {
        const QString op = step.section(QLatin1Char(':'), 0, 0);
        const QString key = step.section(QLatin1Char(':'), 1);
        if (op == QStringLiteral("j"))
            store.jump(key, routeTitle(ManageStore::normalizeKey(key)));
        else if (op == QStringLiteral("c"))
            store.closeTab(key);
        else if (op == QStringLiteral("s"))
            store.selectTab(key);
    }
}

} // namespace

void TestManageStore::tabRules_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("active");

    const QString w = QStringLiteral("/");
    const QString a = QStringLiteral("/ExcelSearchTools/search");
    const QString b = QStringLiteral("/ExcelSearchTools/marker");
    const QString c = QStringLiteral("/ExcelFileTools/ExcelDivide");
    auto J = [](const QString& k) { return QStringLiteral("j:") + k; };
    auto C = [](const QString& k) { return QStringLiteral("c:") + k; };
    auto S = [](const QString& k) { return QStringLiteral("s:") + k; };

    QTest::newRow("same entry twice gives one tab") << QStringList{J(a), J(a)} << QStringList{w, a} << a;
    QTest::newRow("new entry appends at the right")
        << QStringList{J(a), J(b), J(c)} << QStringList{w, a, b, c} << c;
    QTest::newRow("refocus keeps order") << QStringList{J(a), J(b), J(a)} << QStringList{w, a, b} << a;
    QTest::newRow("closing active activates left neighbour")
        << QStringList{J(a), J(b), J(c), S(b), C(b)} << QStringList{w, a, c} << a;
    QTest::newRow("closing active first activates new first")
        << QStringList{J(a), S(w), C(w)} << QStringList{a} << a;
    QTest::newRow("closing inactive keeps active") << QStringList{J(a), J(b), C(a)} << QStringList{w, b} << b;
    QTest::newRow("trailing slash is the same tab")
        << QStringList{J(a + QStringLiteral("/")), J(a)} << QStringList{w, a} << a;
}

void TestManageStore::tabRules()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, tabs);
    QFETCH(QString, active);

    FakeHost host;
    ManageStore store(&host);
    store.getActive(QStringLiteral("/"), QStringLiteral("欢迎"));
    run(store, script);
    QCOMPARE(keys(store), tabs);
    QCOMPARE(store.active(), active);
    QVERIFY(host.exitCodes.isEmpty());
}

void TestManageStore::normalization_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("normal");
    QTest::newRow("root stays") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("one slash dropped")
        << QStringLiteral("/ExcelSearchTools/search/") << QStringLiteral("/ExcelSearchTools/search");
    QTest::newRow("only one slash dropped") << QStringLiteral("/a//") << QStringLiteral("/a/");
    QTest::newRow("plain key") << QStringLiteral("/a") << QStringLiteral("/a");
}

void TestManageStore::normalization()
{
    QFETCH(QString, key);
    QFETCH(QString, normal);
    QCOMPARE(ManageStore::normalizeKey(key), normal);
}

void TestManageStore::jumpWithoutNameIsUnknown()
{
    FakeHost host;
    ManageStore store(&host);
    QSignalSpy shown(&store, &ManageStore::showRequested);
    store.jump(QStringLiteral("/x/"));
    QCOMPARE(store.tabs(), (QList<Tab>{{QStringLiteral("/x"), QStringLiteral("未知")}}));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().first().toString(), QStringLiteral("/x"));
}

void TestManageStore::getActiveDoesNotMoveExistingTab()
{
    FakeHost host;
    ManageStore store(&host);
    store.getActive(QStringLiteral("/"), QStringLiteral("欢迎"));
    store.jump(QStringLiteral("/a"), QStringLiteral("A"));
    QSignalSpy shown(&store, &ManageStore::showRequested);
    store.getActive(QStringLiteral("/"), QStringLiteral("欢迎"));
    QCOMPARE(store.active(), QStringLiteral("/a"));
    QCOMPARE(store.tabs().size(), 2);
    QCOMPARE(shown.size(), 0);
}

void TestManageStore::lastTabCloseExitsWithOne()
{
    FakeHost host;
    ManageStore store(&host);
    store.getActive(QStringLiteral("/"), QStringLiteral("欢迎"));
    store.jump(QStringLiteral("/ExcelSearchTools/vote"), QStringLiteral("投票统计"));
    store.closeTab(QStringLiteral("/"));
    QVERIFY(host.exitCodes.isEmpty());
    store.closeTab(QStringLiteral("/ExcelSearchTools/vote"));
    QCOMPARE(host.exitCodes, QList<int>{1});
    QVERIFY(store.tabs().isEmpty());
}

void TestManageStore::menuEntryTitlesNameTheTabs()
{
    FakeHost host;
    ManageStore store(&host);
    for (const MenuGroup& g : menuTree())
        for (const MenuEntry& e : g.entries)
            store.jump(e.key, e.title);
    QCOMPARE(store.tabs().size(), 12);
    QCOMPARE(store.tabs().last(),
             (Tab{QStringLiteral("/ElectronicRecords/setting"), QStringLiteral("电子档案库设置")}));
}

void TestManageStore::menuTreeMatchesRoutes()
{
    // Every menu entry has a page and its title is the page's title.
    for (const MenuGroup& g : menuTree()) {
        QVERIFY(routeTitle(g.key).isNull());
        for (const MenuEntry& e : g.entries)
            QCOMPARE(routeTitle(e.key), e.title);
    }
    QCOMPARE(routeTitle(QStringLiteral("/")), QStringLiteral("欢迎"));
}

void TestManageStore::registerPageFillsTheOneTable()
{
    // A page added the way app/AppPages.cpp adds one: one registerPage line.
    const QString path = QStringLiteral("/TemplateGenerators/ExcelTemplateGenerator");
    int built = 0;
    registerPage(path, [&built](const PageContext&) -> QWidget* {
        ++built;
        return nullptr;
    });
    const PageFactory factory = pageFactory(path);
    QVERIFY(factory);
    factory(PageContext{});
    QCOMPARE(built, 1);
    // Its menu entry and title come from the same table, once.
    int entries = 0;
    for (const MenuGroup& g : menuTree())
        for (const MenuEntry& e : g.entries)
            entries += e.key == path;
    QCOMPARE(entries, 1);
    QCOMPARE(routeTitle(path), QStringLiteral("表格模板生成"));
    QCOMPARE(routeTable().size(), 13);
    // The welcome page is in the table too, without a menu entry.
    QVERIFY(pageFactory(QStringLiteral("/")));
}

QTEST_GUILESS_MAIN(TestManageStore)
#include "test_manage_store.moc"
