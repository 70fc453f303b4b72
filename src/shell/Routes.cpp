#include "Routes.h"

#include "StartPages.h"

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Menu groups are no pages: only their key and label.
struct Group {
    QString key;
    QString label;
};

const QList<Group>& groups()
{
    static const QList<Group> list{
        {s(u"/ExcelSearchTools"), s(u"表格搜索")},
        {s(u"/ExcelFileTools"), s(u"表格文件处理")},
        {s(u"/TemplateGenerators"), s(u"模板生成")},
        {s(u"/ElectronicRecords"), s(u"电子档案库")},
    };
    return list;
}

QList<Route>& routes()
{
    // path, title, menu group, menu label; factories come from registerPage.
    static QList<Route> table{
        {s(u"/"), s(u"欢迎"), {}, {}, [](const PageContext&) -> QWidget* { return new WelcomePage; }},
        {s(u"/ExcelSearchTools/search"), s(u"表格速查"), s(u"/ExcelSearchTools"), s(u"表格速查"), {}},
        {s(u"/ExcelSearchTools/marker"), s(u"表格标记"), s(u"/ExcelSearchTools"), s(u"表格标记"), {}},
        {s(u"/ExcelSearchTools/vote"), s(u"投票统计"), s(u"/ExcelSearchTools"), s(u"投票统计"), {}},
        {s(u"/ExcelSearchTools/note"), s(u"表格备注"), s(u"/ExcelSearchTools"), s(u"表格备注"), {}},
        {s(u"/ExcelSearchTools/similarity"), s(u"近似查找"), s(u"/ExcelSearchTools"), s(u"近似查找"), {}},
        {s(u"/ExcelFileTools/ExcelDivide"), s(u"表格拆分"), s(u"/ExcelFileTools"), s(u"表格拆分"), {}},
        {s(u"/ExcelFileTools/ExcelContact"), s(u"表格合并"), s(u"/ExcelFileTools"), s(u"表格合并"), {}},
        {s(u"/TemplateGenerators/WordTemplateGenerator"),
         s(u"文档模板生成"),
         s(u"/TemplateGenerators"),
         s(u"文档模板生成"),
         {}},
        {s(u"/TemplateGenerators/ExcelTemplateGenerator"),
         s(u"表格模板生成"),
         s(u"/TemplateGenerators"),
         s(u"表格模板生成"),
         {}},
        {s(u"/ElectronicRecords/searcher"), s(u"档案查询"), s(u"/ElectronicRecords"), s(u"档案查询"), {}},
        {s(u"/ElectronicRecords/categorizer"), s(u"档案归类"), s(u"/ElectronicRecords"), s(u"档案归类"), {}},
        {s(u"/ElectronicRecords/setting"), s(u"电子档案库设置"), s(u"/ElectronicRecords"), s(u"设置"), {}},
    };
    return table;
}

Route* findRoute(const QString& path)
{
    for (Route& r : routes())
        if (r.path == path)
            return &r;
    return nullptr;
}

} // namespace

const QList<Route>& routeTable()
{
    return routes();
}

QList<MenuGroup> menuTree()
{
    QList<MenuGroup> tree;
    for (const Group& g : groups()) {
        MenuGroup group{g.key, g.label, {}};
        for (const Route& r : routes())
            if (r.menuGroup == g.key && !r.menuLabel.isEmpty())
                group.entries.append(MenuEntry{r.path, r.menuLabel, r.title});
        tree.append(group);
    }
    return tree;
}

QString routeTitle(const QString& path)
{
    const Route* r = findRoute(path);
    return r ? r->title : QString();
}

void registerPage(const QString& path, PageFactory factory)
{
    if (Route* r = findRoute(path)) {
        r->factory = std::move(factory);
        return;
    }
    routes().append(Route{path, path.section(QLatin1Char('/'), -1), {}, {}, std::move(factory)});
}

PageFactory pageFactory(const QString& path)
{
    const Route* r = findRoute(path);
    return r ? r->factory : PageFactory();
}
