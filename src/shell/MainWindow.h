#pragma once

#include "PageContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppStore;
class ErrorPage;
class HostServices;
class ManageStore;
class QScrollArea;
class QStackedWidget;
class ShellFeedback;
class SideMenu;
class TitleBar;
class WindowWideHandlers;

// The one frameless main window: side menu, title bar with tabs, and the active
// tab's page. Only the active page exists; leaving its tab destroys it.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(HostServices* host, QWidget* parent = nullptr);
    ~MainWindow() override;

    ManageStore* manage() const { return m_manage; }
    AppStore* app() const { return m_app; }
    ShellFeedback* feedback() const { return m_feedback; }
    SideMenu* sideMenu() const { return m_sideMenu; }
    TitleBar* titleBar() const { return m_titleBar; }
    QWidget* currentPage() const { return m_page; }
    bool showsErrorPage() const;
    bool handlersInstalled() const { return m_handlers != nullptr; }

    // Step 3 of the UI start, normally run once the window is on screen.
    void finishStart();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(const QString& key);
    void showError(int statusCode, const QString& message);
    void backHome();
    void updateFrameMargins();
    Qt::Edges edgesAt(const QPoint& pos) const;
    void toggleMaximized();
    // The window-wide keys: the menu (F6, Alt+M) and the tabs (Ctrl+Tab,
    // Ctrl+Shift+Tab, Ctrl+PageDown, Ctrl+PageUp, Ctrl+W, Ctrl+F4).
    void addShortcuts();
    // The page's first field: its query box or first drop zone, else its
    // first Tab stop.
    void focusFirstField(QWidget* page);

    HostServices* m_host;
    ManageStore* m_manage;
    AppStore* m_app;
    ShellFeedback* m_feedback = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_shell = nullptr;
    SideMenu* m_sideMenu = nullptr;
    TitleBar* m_titleBar = nullptr;
    QScrollArea* m_pageArea = nullptr;
    ErrorPage* m_errorPage = nullptr;
    QPointer<QWidget> m_page;
    std::unique_ptr<WindowWideHandlers> m_handlers;
    std::function<void()> m_unlistenResize;
    bool m_started = false;
    // The menu was folded because the window grew too narrow for it.
    bool m_autoCollapsed = false;
    // The folded menu was opened by F6 or Alt+M to pick a page: it folds
    // again once the page is open.
    bool m_menuForKeys = false;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
    bool m_pressPending = false; // pressed on a drag area, not yet moved
    QPoint m_pressGlobal;
};
