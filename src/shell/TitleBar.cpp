#include "TitleBar.h"

#include "Icons.h"
#include "Stores.h"
#include "host/HostServices.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

namespace {

QToolButton* windowButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(40, 48);
    button->setIconSize(QSize(16, 16));
    // Reached by Tab, not taken by a click.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TitleBar::TitleBar(ManageStore* manage, AppStore* app, HostServices* host, QWidget* parent)
    : QWidget(parent)
    , m_manage(manage)
    , m_app(app)
    , m_fold(windowButton(QStringLiteral("FoldButton"), this))
    , m_tabs(new QTabBar(this))
    , m_dragArea(new QWidget(this))
    , m_minimize(windowButton(QStringLiteral("WindowMinimizeButton"), this))
    , m_maximize(windowButton(QStringLiteral("WindowMaximizeButton"), this))
    , m_close(windowButton(QStringLiteral("WindowCloseButton"), this))
{
    setObjectName(QStringLiteral("TitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(48);
    m_fold->setFixedWidth(48);

    m_tabs->setObjectName(QStringLiteral("TabStrip"));
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(false);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideNone);
    // Left and Right go from tab to tab once Tab has reached the strip.
    m_tabs->setFocusPolicy(Qt::TabFocus);
    m_dragArea->setObjectName(QStringLiteral("TitleDragArea"));

    m_minimize->setIcon(shellIcon(ShellIcon::Minimize));
    m_minimize->setToolTip(QStringLiteral("最小化"));
    m_close->setIcon(shellIcon(ShellIcon::Close));
    m_close->setToolTip(QStringLiteral("关闭"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_fold);
    layout->addWidget(m_tabs, 0, Qt::AlignBottom);
    layout->addWidget(m_dragArea, 1);
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);

    connect(m_fold, &QToolButton::clicked, this, [this] { m_manage->setCollapsed(!m_manage->collapsed()); });
    connect(m_minimize, &QToolButton::clicked, this, [this, host] {
        // The window goes away under the pointer and no leave event follows:
        // without this the button comes back still looking hovered.
        m_minimize->setAttribute(Qt::WA_UnderMouse, false);
        m_minimize->update();
        host->windowMinimize();
    });
    connect(m_maximize, &QToolButton::clicked, this, [host] { host->windowToggleMaximize(); });
    connect(m_close, &QToolButton::clicked, this, [host] { host->windowClose(); });

    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index < m_manage->tabs().size()) {
            const QString key = m_manage->tabs().at(index).key;
            m_manage->selectTab(key);
        }
    });
    // The tab the arrow keys make current (syncs are blocked from this).
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_manage->tabs().size())
            m_manage->selectTab(m_manage->tabs().at(index).key);
    });
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && index < m_manage->tabs().size()) {
            // A copy of the key: closing removes the entry it comes from.
            const QString key = m_manage->tabs().at(index).key;
            m_manage->closeTab(key);
        }
    });
    connect(manage, &ManageStore::tabsChanged, this, &TitleBar::syncTabs);
    connect(manage, &ManageStore::activeChanged, this, &TitleBar::syncActive);
    connect(manage, &ManageStore::collapsedChanged, this, &TitleBar::syncFold);
    connect(app, &AppStore::maximizedChanged, this, &TitleBar::syncMaximize);

    syncTabs();
    syncFold();
    syncMaximize();
}

void TitleBar::selectNeighbourTab(int step)
{
    const QList<Tab>& tabs = m_manage->tabs();
    if (tabs.isEmpty())
        return;
    int active = 0;
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].key == m_manage->active())
            active = i;
    const int count = int(tabs.size());
    const int next = ((active + step) % count + count) % count;
    // A copy: selecting may change the list the key comes from.
    const QString key = tabs.at(next).key;
    m_manage->selectTab(key);
}

void TitleBar::closeActiveTab()
{
    const QString key = m_manage->active();
    if (!key.isEmpty())
        m_manage->closeTab(key);
}

void TitleBar::syncTabs()
{
    const QSignalBlocker block(m_tabs);
    const QList<Tab>& tabs = m_manage->tabs();
    while (m_tabs->count() > tabs.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < tabs.size(); ++i) {
        if (i < m_tabs->count())
            m_tabs->setTabText(i, tabs[i].name);
        else
            m_tabs->addTab(tabs[i].name);
        m_tabs->setTabData(i, tabs[i].key);
    }
    // The row is shown only while there are tabs.
    setVisible(!tabs.isEmpty());
    syncActive();
}

void TitleBar::syncActive()
{
    const QSignalBlocker block(m_tabs);
    const QList<Tab>& tabs = m_manage->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].key == m_manage->active()) {
            m_tabs->setCurrentIndex(i);
            return;
        }
    }
}

void TitleBar::syncFold()
{
    const bool collapsed = m_manage->collapsed();
    m_fold->setIcon(shellIcon(collapsed ? ShellIcon::Unfold : ShellIcon::Fold));
    m_fold->setToolTip(collapsed ? QStringLiteral("展开菜单") : QStringLiteral("收起菜单"));
    m_fold->setProperty("collapsed", collapsed);
}

void TitleBar::syncMaximize()
{
    const bool maximized = m_app->maximized();
    m_maximize->setIcon(shellIcon(maximized ? ShellIcon::Restore : ShellIcon::Maximize));
    m_maximize->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    m_maximize->setProperty("windowMaximized", maximized);
}
