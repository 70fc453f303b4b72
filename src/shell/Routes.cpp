#include "Routes.h"

#include <QHash>

namespace {

QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QHash<QString, PageFactory>& factories()
{
    static QHash<QString, PageFactory> table;
    return table;
}

} // namespace

const QList<Route>& routeTable()
{
    static const QList<Route> routes{
        {s(u"/"), s(u"欢迎")},
        {s(u"/ExcelSearchTools/search"), s(u"表格速查")},
        {s(u"/ExcelSearchTools/marker"), s(u"表格标记")},
        {s(u"/ExcelSearchTools/vote"), s(u"投票统计")},
        {s(u"/ExcelSearchTools/note"), s(u"表格备注")},
        {s(u"/ExcelSearchTools/similarity"), s(u"近似查找")},
        {s(u"/ExcelFileTools/ExcelDivide"), s(u"表格拆分")},
        {s(u"/ExcelFileTools/ExcelContact"), s(u"表格合并")},
        {s(u"/TemplateGenerators/WordTemplateGenerator"), s(u"文档模板生成")},
        {s(u"/TemplateGenerators/ExcelTemplateGenerator"), s(u"表格模板生成")},
        {s(u"/ElectronicRecords/searcher"), s(u"档案查询")},
        {s(u"/ElectronicRecords/categorizer"), s(u"档案归类")},
        {s(u"/ElectronicRecords/setting"), s(u"电子档案库设置")},
    };
    return routes;
}

const QList<MenuGroup>& menuTree()
{
    static const QList<MenuGroup> tree{
        {s(u"/ExcelSearchTools"), s(u"表格搜索"),
         {
             {s(u"/ExcelSearchTools/search"), s(u"表格速查"), s(u"表格速查")},
             {s(u"/ExcelSearchTools/marker"), s(u"表格标记"), s(u"表格标记")},
             {s(u"/ExcelSearchTools/vote"), s(u"投票统计"), s(u"投票统计")},
             {s(u"/ExcelSearchTools/note"), s(u"表格备注"), s(u"表格备注")},
             {s(u"/ExcelSearchTools/similarity"), s(u"近似查找"), s(u"近似查找")},
         }},
        {s(u"/ExcelFileTools"), s(u"表格文件处理"),
         {
             {s(u"/ExcelFileTools/ExcelDivide"), s(u"表格拆分"), s(u"表格拆分")},
             {s(u"/ExcelFileTools/ExcelContact"), s(u"表格合并"), s(u"表格合并")},
         }},
        {s(u"/TemplateGenerators"), s(u"模板生成"),
         {
             {s(u"/TemplateGenerators/WordTemplateGenerator"), s(u"文档模板生成"), s(u"文档模板生成")},
             {s(u"/TemplateGenerators/ExcelTemplateGenerator"), s(u"表格模板生成"), s(u"表格模板生成")},
         }},
        {s(u"/ElectronicRecords"), s(u"电子档案库"),
         {
             {s(u"/ElectronicRecords/searcher"), s(u"档案查询"), s(u"档案查询")},
             {s(u"/ElectronicRecords/categorizer"), s(u"档案归类"), s(u"档案归类")},
             {s(u"/ElectronicRecords/setting"), s(u"设置"), s(u"电子档案库设置")},
         }},
    };
    return tree;
}

QString routeTitle(const QString& path)
{
    for (const Route& r : routeTable())
        if (r.path == path)
            return r.title;
    return QString();
}

void registerPage(const QString& path, PageFactory factory)
{
    factories().insert(path, std::move(factory));
}

PageFactory pageFactory(const QString& path)
{
    return factories().value(path);
}
