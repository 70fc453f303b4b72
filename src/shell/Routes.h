#pragma once

#include "PageContext.h"

#include <QList>
#include <QString>

// One page of the program: its path, its title (the tab's name), its entry in
// the side menu and the factory that builds it. A page without a menu label has
// no menu entry (the welcome page); a page without a factory shows a
// placeholder with its title.
struct Route {
    QString path;
    QString title;
    QString menuGroup; // key of the menu group the entry stands in; empty: none
    QString menuLabel; // the entry's label; empty: no menu entry
    PageFactory factory;
};

// The path of every page, spelled once: the route table and the page
// registrations (app/AppPages.cpp) both take them from here.
namespace RoutePath {
inline const QString Welcome = QStringLiteral("/");
inline const QString Search = QStringLiteral("/ExcelSearchTools/search");
inline const QString Marker = QStringLiteral("/ExcelSearchTools/marker");
inline const QString Vote = QStringLiteral("/ExcelSearchTools/vote");
inline const QString Note = QStringLiteral("/ExcelSearchTools/note");
inline const QString Similarity = QStringLiteral("/ExcelSearchTools/similarity");
inline const QString ExcelDivide = QStringLiteral("/ExcelFileTools/ExcelDivide");
inline const QString ExcelContact = QStringLiteral("/ExcelFileTools/ExcelContact");
inline const QString WordTemplateGenerator = QStringLiteral("/TemplateGenerators/WordTemplateGenerator");
inline const QString ExcelTemplateGenerator = QStringLiteral("/TemplateGenerators/ExcelTemplateGenerator");
inline const QString RecordsSearcher = QStringLiteral("/ElectronicRecords/searcher");
inline const QString RecordsCategorizer = QStringLiteral("/ElectronicRecords/categorizer");
inline const QString RecordsSetting = QStringLiteral("/ElectronicRecords/setting");
} // namespace RoutePath

struct MenuEntry {
    QString key;
    QString label;
    QString title;
};

struct MenuGroup {
    QString key;
    QString label; // also its title
    QList<MenuEntry> entries;
};

// The pages of the program by path, in menu order: the one table the menu, the
// tab names and the pages come from.
const QList<Route>& routeTable();
// The side menu, derived from the route table.
QList<MenuGroup> menuTree();
// The title of the page at path; empty when there is no such page.
QString routeTitle(const QString& path);

// Gives the page at path its factory (one line per page in app/AppPages.cpp).
// A path the table does not know is refused (false): every page is in the
// table, with its title and menu entry, before it can be registered.
bool registerPage(const QString& path, PageFactory factory);
PageFactory pageFactory(const QString& path);
