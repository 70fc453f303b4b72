#include "MainWindow.h"

#include "EnterPressesButtons.h"
#include "Routes.h"
#include "ShellFeedback.h"
#include "ShellResources.h"
#include "SideMenu.h"
#include "StartPages.h"
#include "Stores.h"
#include "TitleBar.h"
#include "WindowWideHandlers.h"
#include "host/HostServices.h"

#include <QHBoxLayout>
#include <cstdio>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Width of the band along the window's edges that resizes the frameless window.
constexpr int kResizeBand = 5;
// Along the top of the drag areas (and the left of the side-menu header) a band
// is left for resizing, not moving.
constexpr int kNoDragBand = 4;
// How far the pointer moves with the button down before the window follows.
constexpr int kMoveThreshold = 4;
// Below this window width the side menu folds by itself (and opens again
// above it, unless the user folded it).
constexpr int kMenuFoldWidth = 720;

} // namespace

MainWindow::MainWindow(HostServices* host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_manage(new ManageStore(host, this))
    , m_app(new AppStore(host, this))
{
    initShellResources();
    setObjectName(QStringLiteral("MainRoot"));
    setWindowTitle(QStringLiteral("Orvane"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_StyledBackground);
    setMouseTracking(true);
    resize(800, 600);
    setMinimumSize(600, 600);

    m_stack = new QStackedWidget(this);
    m_shell = new QWidget(m_stack);
    m_sideMenu = new SideMenu(m_manage, m_shell);
    m_titleBar = new TitleBar(m_manage, m_app, host, m_shell);
    m_pageArea = new QScrollArea(m_shell);
    m_pageArea->setObjectName(QStringLiteral("PageArea"));
    m_pageArea->setWidgetResizable(true);
    m_pageArea->setFrameShape(QFrame::NoFrame);
    m_pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the page's controls; the frame around them shows no focus.
    m_pageArea->setFocusPolicy(Qt::NoFocus);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_titleBar);
    right->addWidget(m_pageArea, 1);
    auto* shellLayout = new QHBoxLayout(m_shell);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    shellLayout->setSpacing(0);
    shellLayout->addWidget(m_sideMenu);
    shellLayout->addLayout(right, 1);

    m_errorPage = new ErrorPage(m_stack);
    m_stack->addWidget(m_shell);
    m_stack->addWidget(m_errorPage);
    auto* root = new QVBoxLayout(this);
    root->setSpacing(0);
    root->addWidget(m_stack);
    updateFrameMargins();

    m_feedback = new ShellFeedback(this);

    for (QWidget* area : {m_sideMenu->header(), m_titleBar->dragArea()})
        area->installEventFilter(this);

    connect(m_manage, &ManageStore::showRequested, this, &MainWindow::showPage);
    connect(m_manage, &ManageStore::collapsedChanged, this, [this](bool collapsed) {
        if (!collapsed && !m_menuForKeys)
            m_autoCollapsed = false;
        m_sideMenu->setVisible(!collapsed);
        // The resize band beside the menu takes the menu's colour (see
        // paintEvent): repaint it whole, or strips of the old look stay.
        update();
    });
    connect(m_errorPage, &ErrorPage::backHomeRequested, this, &MainWindow::backHome);
    addShortcuts();
    installEnterPressesButtons(QCoreApplication::instance());

    // UI start, steps 1 and 2: follow the window's size, then the first tab.
    m_unlistenResize = m_host->listenEvent(kWindowResizedEvent, [this](const QString&, const QString&) {
        if (const auto maximized = m_host->windowIsMaximized())
            m_app->setMaximized(*maximized);
    });
    m_manage->getActive(QStringLiteral("/"), routeTitle(QStringLiteral("/")));
    showPage(m_manage->active());
}

MainWindow::~MainWindow()
{
    if (m_unlistenResize)
        m_unlistenResize();
    // Window-wide handlers go with the UI.
    m_handlers.reset();
}

bool MainWindow::showsErrorPage() const
{
    return m_stack->currentWidget() == m_errorPage;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &MainWindow::finishStart);
    }
}

void MainWindow::finishStart()
{
    m_started = true;
    const auto maximized = m_host->windowIsMaximized();
    if (!maximized)
        return;
    m_app->setMaximized(*maximized);
    ooxml::EngineError error;
    if (!m_app->makesureElectronicRecordsFolderExist(&error)) {
        std::fprintf(stderr, "%s\n", error.detail.toUtf8().constData()); // for logs: the system's words
        return;
    }
    m_app->reloadScanImageTypies();
    if (!m_handlers)
        m_handlers = std::make_unique<WindowWideHandlers>();
}

void MainWindow::showPage(const QString& key)
{
    if (routeTitle(key).isNull()) {
        showError(404, QString());
        return;
    }
    m_stack->setCurrentWidget(m_shell);
    if (m_page && m_page->property("orvanePageKey").toString() == key)
        return;
    QWidget* page = nullptr;
    if (const PageFactory factory = pageFactory(key))
        page = factory(PageContext{m_host, m_feedback, m_manage, m_app});
    if (!page)
        page = new PlaceholderPage(routeTitle(key));
    page->setProperty("orvanePageKey", key);
    // setWidget deletes the page shown before: nothing of it survives the switch.
    m_pageArea->setWidget(page);
    m_page = page;
    if (m_menuForKeys) {
        m_menuForKeys = false;
        if (m_autoCollapsed && width() < kMenuFoldWidth)
            m_manage->setCollapsed(true);
    }
    focusFirstField(page);
}

void MainWindow::focusFirstField(QWidget* page)
{
    QWidget* first = nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !w->isEnabled() || !w->isVisibleTo(page)
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        const QString name = w->objectName();
        if (name == QStringLiteral("QueryBox") || name == QStringLiteral("fileDropZone")) {
            first = w;
            break;
        }
        if (!first)
            first = w;
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void MainWindow::addShortcuts()
{
    const auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto toMenu = [this] {
        if (m_manage->collapsed()) {
            m_menuForKeys = m_autoCollapsed;
            m_manage->setCollapsed(false);
        }
        m_sideMenu->focusMenu();
    };
    add(QKeySequence(Qt::Key_F6), toMenu);
    add(QKeySequence(Qt::ALT | Qt::Key_M), toMenu);
    const auto next = [this] { m_titleBar->selectNeighbourTab(+1); };
    const auto previous = [this] { m_titleBar->selectNeighbourTab(-1); };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), next);
    add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), next);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), previous);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), previous);
    add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), previous);
    const auto close = [this] { m_titleBar->closeActiveTab(); };
    add(QKeySequence(Qt::CTRL | Qt::Key_W), close);
    add(QKeySequence(Qt::CTRL | Qt::Key_F4), close);
}

void MainWindow::showError(int statusCode, const QString& message)
{
    m_errorPage->setError(statusCode, message);
    m_stack->setCurrentWidget(m_errorPage);
}

void MainWindow::backHome()
{
    // Start the UI again at "/": existing tabs stay; a "/" tab is added and made
    // active only when no tab has it.
    m_stack->setCurrentWidget(m_shell);
    m_manage->getActive(QStringLiteral("/"), routeTitle(QStringLiteral("/")));
    showPage(QStringLiteral("/"));
    finishStart();
}

void MainWindow::toggleMaximized()
{
    m_host->windowToggleMaximize();
}

void MainWindow::updateFrameMargins()
{
    const int band = isMaximized() || isFullScreen() ? 0 : kResizeBand;
    layout()->setContentsMargins(band, band, band, band);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() < kMenuFoldWidth && !m_manage->collapsed()) {
        m_autoCollapsed = true;
        m_manage->setCollapsed(true);
    } else if (width() >= kMenuFoldWidth && m_autoCollapsed) {
        m_autoCollapsed = false;
        if (m_manage->collapsed())
            m_manage->setCollapsed(false);
    }
    m_host->sendEvent(kWindowResizedEvent, QString());
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateFrameMargins();
        m_host->sendEvent(kWindowResizedEvent, QString());
    }
}

Qt::Edges MainWindow::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen())
        return edges;
    if (pos.x() < kResizeBand)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kResizeBand)
        edges |= Qt::RightEdge;
    if (pos.y() < kResizeBand)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        // A frameless window has no system border: hand the resize to the window system.
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge)
             || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The resize band beside the side menu takes the menu's colour, so the
    // band reads as part of the menu rather than as a white frame around it.
    if (!m_sideMenu->isVisible() || m_stack->currentWidget() != m_shell)
        return;
    const int band = layout()->contentsMargins().left();
    if (band <= 0)
        return;
    const int right = m_sideMenu->mapTo(this, QPoint(m_sideMenu->width(), 0)).x();
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, right, height()), m_sideMenu->palette().color(m_sideMenu->backgroundRole()));
}

void MainWindow::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* area = qobject_cast<QWidget*>(watched);
    if (!area)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const bool header = area == m_sideMenu->header();
        if (mouse->button() != Qt::LeftButton || pos.y() < kNoDragBand || (header && pos.x() < kNoDragBand))
            break;
        // The move starts only once the pointer has moved a little: a window
        // manager takes the pointer for a system move, and a double click
        // started with it would never arrive.
        m_pressPending = true;
        m_pressGlobal = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressPending && (mouse->buttons() & Qt::LeftButton)
            && (mouse->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= kMoveThreshold) {
            m_pressPending = false;
            if (!windowHandle() || !windowHandle()->startSystemMove()) {
                // No system move (some X servers without a window manager): move by hand.
                m_manualDrag = true;
                m_dragOffset = m_pressGlobal - frameGeometry().topLeft();
            }
        }
        if (m_manualDrag) {
            if (!isMaximized())
                move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressPending = false;
        m_manualDrag = false;
        break;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().y() >= kNoDragBand) {
            m_manualDrag = false;
            m_pressPending = false;
            toggleMaximized();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
