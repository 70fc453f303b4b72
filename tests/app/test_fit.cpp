// Every page fits the window at the default size (800×600) and the smallest
// (600×600): each control lies inside the page area from left to right, the
// menu folds itself below 720 pixels, and on the pasted-table pages the key
// column and the page's own column are in view side by side.

#include "../ExcelSearchTools/PageTestSupport.h"
#include "FakeHost.h"
#include "ElectronicRecords/ImageViews.h"
#include "app/AppPages.h"
#include "shell/MainWindow.h"
#include "shell/Routes.h"
#include "shell/ShellFeedback.h"
#include "shell/ShellResources.h"
#include "shell/SideMenu.h"
#include "shell/Stores.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHeaderView>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

class TestFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerAllPages();
        initShellResources();
        applyShellLook();
    }
    void everyControlInside_data();
    void everyControlInside();
    void ownColumnBesideTheKey_data();
    void ownColumnBesideTheKey();
    void narrowWindowFoldsTheMenu();
    void toastsHideNoControl_data();
    void toastsHideNoControl();
    void toastsLeaveThePendingPicture_data();
    void toastsLeaveThePendingPicture();
    void toastsHideNoRow_data();
    void toastsHideNoRow();
};

namespace {

void addSizes(const QString& entry)
{
    for (const QSize size : {QSize(800, 600), QSize(600, 600)})
        QTest::newRow(
            qPrintable(QStringLiteral("%1 at %2×%3").arg(entry).arg(size.width()).arg(size.height())))
            << entry << size;
}

bool showAt(MainWindow& w, QSize size)
{
    w.resize(size);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

bool openEntry(MainWindow& w, const QString& label)
{
    for (const MenuGroup& group : menuTree())
        for (const MenuEntry& e : group.entries)
            if (e.label == label) {
                w.manage()->jump(e.key, e.title);
                return true;
            }
    return false;
}

// A pasted-table page open at a size with the rows of `text` pasted; null
// when it did not open.
PastedTableWorkspace* openPasted(MainWindow& w, QSize size, const QString& entry, const QString& text)
{
    if (!showAt(w, size) || !openEntry(w, entry))
        return nullptr;
    auto* workspace = w.currentPage()->findChild<PastedTableWorkspace*>();
    if (!workspace)
        return nullptr;
    pagetest::paste(workspace, text);
    QApplication::processEvents();
    return workspace;
}

// "[x,y w×h]", for the messages.
QString placeText(const QRect& rect)
{
    return QStringLiteral("[%1,%2 %3×%4]").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

void TestFit::everyControlInside_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QSize>("size");
    for (const MenuGroup& group : menuTree())
        for (const MenuEntry& e : group.entries)
            addSizes(e.label);
}

void TestFit::everyControlInside()
{
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showAt(w, size));
    QCOMPARE(w.sideMenu()->isVisible(), size.width() >= 720);
    QVERIFY(openEntry(w, entry));
    QWidget* page = w.currentPage();
    QVERIFY(page);
    auto* area = w.findChild<QScrollArea*>(QStringLiteral("PageArea"));
    QVERIFY(area);
    QTRY_VERIFY(page->isVisible());
    QApplication::processEvents();
    QWidget* viewport = area->viewport();
    QStringList outside;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(page) || control->isWindow() || control->focusPolicy() == Qt::NoFocus)
            continue;
        const QRect rect(control->mapTo(viewport, QPoint()), control->size());
        if (rect.left() < 0 || rect.right() > viewport->width())
            outside.append(
                QStringLiteral("%1 %2 [%3, %4] of %5")
                    .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName())
                    .arg(rect.left())
                    .arg(rect.right())
                    .arg(viewport->width()));
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u"; "_qs)));
}

void TestFit::ownColumnBesideTheKey_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QSize>("size");
    for (const QString& entry : {u"表格标记"_qs, u"投票统计"_qs, u"表格备注"_qs, u"近似查找"_qs})
        addSizes(entry);
}

void TestFit::ownColumnBesideTheKey()
{
    // Five pasted columns, one an 18-digit ID; the key column is not the first.
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    FakeHost host;
    MainWindow w(&host);
    PastedTableWorkspace* workspace = openPasted(
        w, size, entry,
        u"学号\t身份证号\t姓名\t班级\t住址\n1\t110101199001010011\t张三\t三年级一班\t北京市海淀区中关村大街一号院\n"_qs);
    QVERIFY(workspace);
    QTableView* view = workspace->pagedTable()->view();
    QHeaderView* header = view->horizontalHeader();
    const int own = workspace->pagedTable()->model()->ownColumnIndex();
    const int key = int(workspace->pagedTable()->columns().indexOf(u"姓名"_qs));
    QVERIFY(own >= 0 && key >= 0);
    QCOMPARE(header->visualIndex(own), header->visualIndex(key) + 1);
    for (int column : {key, own}) {
        const int left = header->sectionViewportPosition(column);
        QVERIFY2(left >= 0 && left + header->sectionSize(column) <= view->viewport()->width(),
                 qPrintable(QStringLiteral("column %1 at [%2, %3] of %4")
                                .arg(column)
                                .arg(left)
                                .arg(left + header->sectionSize(column))
                                .arg(view->viewport()->width())));
    }
    // The ID is shown whole.
    const int id = int(workspace->pagedTable()->columns().indexOf(u"身份证号"_qs));
    const int idWidth = view->fontMetrics().horizontalAdvance(u"110101199001010011"_qs);
    QVERIFY2(header->sectionSize(id) >= idWidth + 8,
             qPrintable(QStringLiteral("%1 for %2").arg(header->sectionSize(id)).arg(idWidth)));
    // Switched to another key column, the own column follows it.
    workspace->keyColumnBox()->setFocus();
    workspace->keyColumnBox()->setText(u"班级"_qs);
    workspace->queryBox()->setFocus();
    QTRY_COMPARE(workspace->keyColumn(), u"班级"_qs);
    const int newKey = int(workspace->pagedTable()->columns().indexOf(u"班级"_qs));
    QCOMPARE(header->visualIndex(newKey), 0);
    QCOMPARE(header->visualIndex(own), 1);
}

void TestFit::narrowWindowFoldsTheMenu()
{
    FakeHost host;
    MainWindow w(&host);
    w.resize(800, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.sideMenu()->isVisible());
    w.resize(700, 600);
    QTRY_VERIFY(!w.sideMenu()->isVisible());
    QVERIFY(w.manage()->collapsed());
    // F6 opens it to pick a page; once the page is open it folds again.
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY(w.sideMenu()->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.sideMenu()->tree());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w.manage()->active(), RoutePath::Search);
    QVERIFY(!w.sideMenu()->isVisible());
    // Wide again, it opens by itself; folded by hand, it stays folded.
    w.resize(900, 600);
    QTRY_VERIFY(w.sideMenu()->isVisible());
    w.manage()->setCollapsed(true);
    w.resize(650, 600);
    w.resize(900, 600);
    QApplication::processEvents();
    QVERIFY(!w.sideMenu()->isVisible());
}

void TestFit::toastsHideNoControl_data()
{
    everyControlInside_data();
}

void TestFit::toastsHideNoControl()
{
    // Two toasts at once, a short one and a long one, as a page gives them
    // after an update or a failed preview: neither lies over a label, a
    // button or a field the page shows, and both are inside the window.
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    FakeHost host;
    MainWindow w(&host);
    QVERIFY(showAt(w, size));
    QVERIFY(openEntry(w, entry));
    QWidget* page = w.currentPage();
    QVERIFY(page);
    QTRY_VERIFY(page->isVisible());
    QApplication::processEvents();
    w.feedback()->toast(ToastKind::Success, u"更新成功！"_qs);
    w.feedback()->toast(ToastKind::Error, u"预览失败，请点击更新数据后再试"_qs);
    const QList<QFrame*> toasts = w.feedback()->visibleToasts();
    QCOMPARE(toasts.size(), 2);
    auto* area = w.findChild<QScrollArea*>(QStringLiteral("PageArea"));
    QVERIFY(area);
    const QRect seen(area->viewport()->mapTo(&w, QPoint()), area->viewport()->size());
    QStringList hidden;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisible() || control->isWindow())
            continue;
        const auto* label = qobject_cast<QLabel*>(control);
        const bool counts = (label && (!label->text().isEmpty() || !label->pixmap().isNull()))
            || qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
            || qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control)
            || qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control);
        if (!counts)
            continue;
        // The part of it in view.
        const QRect rect = QRect(control->mapTo(&w, QPoint()), control->size()) & seen;
        for (const QFrame* toast : toasts)
            if (rect.intersects(toast->geometry()))
                hidden.append(QStringLiteral("%1 \"%2\" %3 under a toast at %4")
                                  .arg(QString::fromLatin1(control->metaObject()->className()),
                                       label ? label->text() : control->objectName(), placeText(rect),
                                       placeText(toast->geometry())));
    }
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u"; "_qs)));
    for (const QFrame* toast : toasts)
        QVERIFY(w.rect().contains(toast->geometry()));
    QVERIFY(!toasts[0]->geometry().intersects(toasts[1]->geometry()));
}

void TestFit::toastsLeaveThePendingPicture_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QSize>("size");
    addSizes(u"档案归类"_qs);
}

void TestFit::toastsLeaveThePendingPicture()
{
    // 档案归类 with an image to file: its picture stays in view under the
    // toasts that filing gives.
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    FakeHost host;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    QVERIFY(host.putFile(u"file-watcher/1.png"_qs, bytes));
    MainWindow w(&host);
    QVERIFY(showAt(w, size));
    QVERIFY(openEntry(w, entry));
    QWidget* page = w.currentPage();
    QVERIFY(page);
    auto* picture = page->findChild<RecordImageView*>();
    QVERIFY(picture);
    QTRY_VERIFY(picture->isVisible() && !picture->image().isNull());
    for (int i = 0; i < 3; ++i)
        w.feedback()->toast(ToastKind::Success, u"归类成功！"_qs);
    const QRect shown(picture->mapTo(&w, QPoint()), picture->size());
    for (const QFrame* toast : w.feedback()->visibleToasts())
        QVERIFY2(
            !toast->geometry().intersects(shown),
            qPrintable(u"toast at %1, picture at %2"_qs.arg(placeText(toast->geometry()), placeText(shown))));
}

void TestFit::toastsHideNoRow_data()
{
    ownColumnBesideTheKey_data();
}

void TestFit::toastsHideNoRow()
{
    // With rows in the table, a toast hides neither them nor their titles.
    QFETCH(QString, entry);
    QFETCH(QSize, size);
    FakeHost host;
    MainWindow w(&host);
    PastedTableWorkspace* workspace = openPasted(w, size, entry,
                                                 u"姓名\t班级\n张三\t一班\n李四\t二班\n王五\t三班\n"_qs);
    QVERIFY(workspace);
    // More than the room beside the controls takes.
    for (int i = 0; i < 4; ++i)
        w.feedback()->toast(ToastKind::Success, u"导出成功！"_qs);
    QTableView* view = workspace->pagedTable()->view();
    QCOMPARE(view->model()->rowCount(), 3);
    const QRect last = view->visualRect(view->model()->index(2, 0));
    const QRect rows(
        view->horizontalHeader()->mapTo(&w, QPoint()),
        QPoint(view->viewport()->mapTo(&w, QPoint(view->viewport()->width() - 1, last.bottom()))));
    const QList<QFrame*> toasts = w.feedback()->visibleToasts();
    QCOMPARE(toasts.size(), 4);
    for (const QFrame* toast : toasts) {
        QVERIFY2(
            !toast->geometry().intersects(rows),
            qPrintable(u"toast at %1, rows at %2"_qs.arg(placeText(toast->geometry()), placeText(rows))));
        QVERIFY(w.rect().contains(toast->geometry()));
    }
}

QTEST_MAIN(TestFit)
#include "test_fit.moc"
