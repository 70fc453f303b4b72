#include "SideMenu.h"

#include "Icons.h"
#include "Routes.h"
#include "Stores.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kIsGroupRole = Qt::UserRole + 2;

} // namespace

SideMenu::SideMenu(ManageStore* manage, QWidget* parent)
    : QWidget(parent)
    , m_manage(manage)
    , m_header(new QWidget(this))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("SideMenu"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(200);

    m_header->setObjectName(QStringLiteral("SideMenuHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setFixedHeight(64);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(16, 0, 8, 0);
    headerLayout->setSpacing(10);
    auto* logo = new QLabel(m_header);
    logo->setObjectName(QStringLiteral("SideMenuLogo"));
    logo->setPixmap(shellPicture(u"logo", QSize(32, 32), devicePixelRatioF()));
    logo->setFixedSize(32, 32);
    auto* name = new QLabel(QStringLiteral("Orvane"), m_header);
    name->setObjectName(QStringLiteral("ProductName"));
    // The header is a drag area: its children must let the mouse through.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerLayout->addWidget(logo);
    headerLayout->addWidget(name, 1);

    m_tree->setObjectName(QStringLiteral("MenuTree"));
    // The tree made its scroll bars before it had a name, and the style sheet
    // keeps what it found for them then; looked at again, "#MenuTree QScrollBar"
    // gives the menu its dark bar.
    m_tree->style()->unpolish(m_tree->verticalScrollBar());
    m_tree->style()->polish(m_tree->verticalScrollBar());
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIndentation(16);
    m_tree->setExpandsOnDoubleClick(false);
    // A keyboard tree, the first stop of the window's Tab order.
    m_tree->setFocusPolicy(Qt::StrongFocus);
    m_tree->installEventFilter(this);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const MenuGroup& group : menuTree()) {
        auto* groupItem = new QTreeWidgetItem(m_tree, QStringList{group.label});
        groupItem->setData(0, kKeyRole, group.key);
        groupItem->setData(0, kTitleRole, group.label);
        groupItem->setData(0, kIsGroupRole, true);
        groupItem->setFlags(Qt::ItemIsEnabled);
        for (const MenuEntry& entry : group.entries) {
            auto* item = new QTreeWidgetItem(groupItem, QStringList{entry.label});
            item->setData(0, kKeyRole, entry.key);
            item->setData(0, kTitleRole, entry.title);
            item->setData(0, kIsGroupRole, false);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        groupItem->setExpanded(false);
    }
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
    connect(manage, &ManageStore::activeChanged, this, &SideMenu::highlight);
    // A press on a group (or anywhere the tree selects on its own) changes the
    // tree's selection; the highlight always goes back to the active tab's entry.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { highlight(m_manage->active()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_tree, 1);
    highlight(manage->active());
}

void SideMenu::focusMenu()
{
    QTreeWidgetItem* item = nullptr;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (!selected.isEmpty())
        item = selected.first();
    else if (m_tree->currentItem())
        item = m_tree->currentItem();
    else if (m_tree->topLevelItemCount() > 0)
        item = m_tree->topLevelItem(0);
    if (item)
        m_tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    m_tree->setFocus(Qt::ShortcutFocusReason);
}

bool SideMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Space;
        if (press && !(key->modifiers() & ~Qt::KeypadModifier) && m_tree->currentItem()) {
            itemClicked(m_tree->currentItem());
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::FocusIn && !m_tree->currentItem()
        && m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    return QWidget::eventFilter(watched, event);
}

void SideMenu::itemClicked(QTreeWidgetItem* item)
{
    if (item->data(0, kIsGroupRole).toBool()) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    m_manage->jump(item->data(0, kKeyRole).toString(), item->data(0, kTitleRole).toString());
}

void SideMenu::highlight(const QString& key)
{
    if (m_highlighting)
        return;
    QTreeWidgetItem* match = nullptr;
    for (int g = 0; g < m_tree->topLevelItemCount() && !match; ++g) {
        QTreeWidgetItem* group = m_tree->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->data(0, kKeyRole).toString() == key) {
                match = group->child(i);
                break;
            }
        }
    }
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (match ? selected == QList<QTreeWidgetItem*>{match} : selected.isEmpty())
        return;
    m_highlighting = true;
    m_tree->clearSelection();
    if (match)
        match->setSelected(true);
    m_highlighting = false;
}
