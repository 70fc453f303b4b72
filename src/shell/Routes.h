#pragma once

#include "PageContext.h"

#include <QList>
#include <QString>

struct Route {
    QString path;
    QString title;
};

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

// The pages of the program by path, and the side menu.
const QList<Route>& routeTable();
const QList<MenuGroup>& menuTree();
// The title of the page at path; empty when there is no such page.
QString routeTitle(const QString& path);

// Pages register their factory under their path; a route without a factory shows
// a placeholder with its title.
void registerPage(const QString& path, PageFactory factory);
PageFactory pageFactory(const QString& path);
