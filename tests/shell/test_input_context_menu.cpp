#include "FakeHost.h"
#include "shell/InputContextMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

class TestInputContextMenu : public QObject {
    Q_OBJECT

private slots:
    void enabling_data();
    void enabling();
    void menuOnLineEdit();
    void actionsOnPlainTextEdit();
};

void TestInputContextMenu::enabling_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("clipboardHasText");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("enabled"); // cut copy paste delete undo as 1/0

    QTest::newRow("selection and clipboard text")
        << QStringLiteral("张") << true << QStringLiteral("x") << QStringLiteral("11111");
    QTest::newRow("selection, image on clipboard")
        << QStringLiteral("张") << false << QString() << QStringLiteral("11011");
    QTest::newRow("no selection, clipboard text")
        << QString() << true << QStringLiteral("x") << QStringLiteral("00101");
    QTest::newRow("no selection, empty clipboard text")
        << QString() << true << QString() << QStringLiteral("00101");
    QTest::newRow("no selection, no text") << QString() << false << QString() << QStringLiteral("00001");
}

void TestInputContextMenu::enabling()
{
    QFETCH(QString, selected);
    QFETCH(bool, clipboardHasText);
    QFETCH(QString, clipboard);
    QFETCH(QString, enabled);
    const std::optional<QString> clip = clipboardHasText ? std::optional<QString>(clipboard) : std::nullopt;
    const InputMenuState s = inputMenuState(selected, clip);
    const QString got = QString::number(s.cut) + QString::number(s.copy) + QString::number(s.paste)
        + QString::number(s.remove) + QString::number(s.undo);
    QCOMPARE(got, enabled);
}

namespace {

QMenu* openMenu(QWidget* box)
{
    emit box->customContextMenuRequested(QPoint(2, 2));
    return box->findChild<QMenu*>(QStringLiteral("inputContextMenu"));
}

QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

void TestInputContextMenu::menuOnLineEdit()
{
    FakeHost host;
    QLineEdit edit;
    installInputContextMenu(&edit, &host);
    QCOMPARE(edit.contextMenuPolicy(), Qt::CustomContextMenu);
    edit.setText(QStringLiteral("张三丰"));
    edit.setSelection(1, 1);
    host.clipboard = QStringLiteral("四");

    QMenu* menu = openMenu(&edit);
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts.append(a->text());
    QCOMPARE(texts,
             (QStringList{QStringLiteral("剪切"), QStringLiteral("复制"), QStringLiteral("粘贴"),
                          QStringLiteral("删除"), QStringLiteral("撤销")}));
    item(menu, QStringLiteral("粘贴"))->trigger();
    QCOMPARE(edit.text(), QStringLiteral("张四丰"));
    menu->close();
    delete menu;

    edit.setSelection(0, 1);
    menu = openMenu(&edit);
    item(menu, QStringLiteral("剪切"))->trigger();
    QCOMPARE(edit.text(), QStringLiteral("四丰"));
    QCOMPARE(host.clipboard.value(), QStringLiteral("张"));
    delete menu;

    menu = openMenu(&edit);
    QVERIFY(!item(menu, QStringLiteral("删除"))->isEnabled());
    item(menu, QStringLiteral("撤销"))->trigger();
    QCOMPARE(edit.text(), QStringLiteral("张四丰"));
    delete menu;
}

void TestInputContextMenu::actionsOnPlainTextEdit()
{
    FakeHost host;
    QPlainTextEdit edit;
    installInputContextMenu(&edit, &host);
    edit.setPlainText(QStringLiteral("a\nb"));
    edit.selectAll();
    host.clipboard.reset();

    QMenu* menu = openMenu(&edit);
    QVERIFY(!item(menu, QStringLiteral("粘贴"))->isEnabled());
    item(menu, QStringLiteral("复制"))->trigger();
    QCOMPARE(host.clipboard.value(), QStringLiteral("a\nb"));
    delete menu;

    menu = openMenu(&edit);
    item(menu, QStringLiteral("删除"))->trigger();
    QCOMPARE(edit.toPlainText(), QString());
    delete menu;
}

QTEST_MAIN(TestInputContextMenu)
#include "test_input_context_menu.moc"
