#pragma once

#include <QWidget>

class AppStore;
class HostServices;
class ManageStore;
class QTabBar;
class QToolButton;

// The 48-pixel row above the page: menu fold button, tab strip, a free drag area
// and the three window buttons.
class TitleBar final : public QWidget {
    Q_OBJECT
public:
    TitleBar(ManageStore* manage, AppStore* app, HostServices* host, QWidget* parent = nullptr);

    QTabBar* tabStrip() const { return m_tabs; }
    QWidget* dragArea() const { return m_dragArea; }
    QToolButton* foldButton() const { return m_fold; }
    QToolButton* maximizeButton() const { return m_maximize; }

    // The tab `step` places after the active one (before it for a negative
    // step), going round; and closing the active tab.
    void selectNeighbourTab(int step);
    void closeActiveTab();

private:
    void syncTabs();
    void syncActive();
    void syncFold();
    void syncMaximize();

    ManageStore* m_manage;
    AppStore* m_app;
    QToolButton* m_fold;
    QTabBar* m_tabs;
    QWidget* m_dragArea;
    QToolButton* m_minimize;
    QToolButton* m_maximize;
    QToolButton* m_close;
};
