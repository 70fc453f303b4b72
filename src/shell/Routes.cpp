#include "Routes.h"

#include "StartPages.h"

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

const QString kSearchGroup = QStringLiteral("/ExcelSearchTools");
const QString kFileGroup = QStringLiteral("/ExcelFileTools");
const QString kTemplateGroup = QStringLiteral("/TemplateGenerators");
const QString kRecordsGroup = QStringLiteral("/ElectronicRecords");

// Menu groups are no pages: only their key and label.
struct Group {
    QString key;
    QString label;
};

const QList<Group>& groups()
{
    static const QList<Group> list{
        {kSearchGroup, s(u"表格搜索")},
        {kFileGroup, s(u"表格文件处理")},
        {kTemplateGroup, s(u"模板生成")},
        {kRecordsGroup, s(u"电子档案库")},
    };
    return list;
}

QList<Route>& routes()
{
    // path, title, menu group, menu label; factories come from registerPage.
    static QList<Route> table{
        {RoutePath::Welcome,
         s(u"欢迎"),
         {},
         {},
         [](const PageContext&) -> QWidget* { return new WelcomePage; }},
        {RoutePath::Search, s(u"表格速查"), kSearchGroup, s(u"表格速查"), {}},
        {RoutePath::Marker, s(u"表格标记"), kSearchGroup, s(u"表格标记"), {}},
        {RoutePath::Vote, s(u"投票统计"), kSearchGroup, s(u"投票统计"), {}},
        {RoutePath::Note, s(u"表格备注"), kSearchGroup, s(u"表格备注"), {}},
        {RoutePath::Similarity, s(u"近似查找"), kSearchGroup, s(u"近似查找"), {}},
        {RoutePath::ExcelDivide, s(u"表格拆分"), kFileGroup, s(u"表格拆分"), {}},
        {RoutePath::ExcelContact, s(u"表格合并"), kFileGroup, s(u"表格合并"), {}},
        {RoutePath::WordTemplateGenerator, s(u"文档模板生成"), kTemplateGroup, s(u"文档模板生成"), {}},
        {RoutePath::ExcelTemplateGenerator, s(u"表格模板生成"), kTemplateGroup, s(u"表格模板生成"), {}},
        {RoutePath::RecordsSearcher, s(u"档案查询"), kRecordsGroup, s(u"档案查询"), {}},
        {RoutePath::RecordsCategorizer, s(u"档案归类"), kRecordsGroup, s(u"档案归类"), {}},
        {RoutePath::RecordsSetting, s(u"电子档案库设置"), kRecordsGroup, s(u"设置"), {}},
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

bool registerPage(const QString& path, PageFactory factory)
{
    Route* r = findRoute(path);
    if (!r)
        return false;
    r->factory = std::move(factory);
    return true;
}

PageFactory pageFactory(const QString& path)
{
    const Route* r = findRoute(path);
    return r ? r->factory : PageFactory();
}
