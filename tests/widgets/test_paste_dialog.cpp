#include "support/FakeHost.h"
#include "widgets/PasteDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The paste dialog as a user drives it: pasting with Ctrl+V, Tab, Ctrl+Enter.
class TestPasteDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pastedTextComesBackExactly_data();
    void pastedTextComesBackExactly();
    void tabGoesToTheButtonsInTheirOrder();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void escapeCancels();
    void ctrlEnterConfirms_data();
    void ctrlEnterConfirms();
    void plainEnterStartsALine();

private:
    void pasteFromClipboard(const QString& text);

    FakeHost* m_host = nullptr;
    QWidget* m_window = nullptr;
    PasteDialog* m_dialog = nullptr;
};

void TestPasteDialog::init()
{
    m_host = new FakeHost;
    m_window = new QWidget;
    m_window->resize(800, 600);
    m_window->show();
    m_dialog = new PasteDialog(m_host, m_window);
    m_dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    m_dialog->textBox()->setFocus();
    QTRY_VERIFY(m_dialog->textBox()->hasFocus());
}

void TestPasteDialog::cleanup()
{
    delete m_window;
    delete m_host;
}

void TestPasteDialog::pasteFromClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(m_dialog->textBox(), Qt::Key_V, Qt::ControlModifier);
}

void TestPasteDialog::pastedTextComesBackExactly_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain rows") << u"姓名\t学号\n张三\t1\n"_qs << u"姓名\t学号\n张三\t1\n"_qs;
    QTest::newRow("non-breaking space in a cell")
        << u"姓名\t备注\n张\u00a0三\ta\u00a0\u00a0b\n"_qs << u"姓名\t备注\n张\u00a0三\ta\u00a0\u00a0b\n"_qs;
    QTest::newRow("line separator in a cell") << u"姓名\t备注\n张三\t第一行\u2028第二行\n李四\t\n"_qs
                                              << u"姓名\t备注\n张三\t第一行\u2028第二行\n李四\t\n"_qs;
    QTest::newRow("CR LF breaks arrive as LF") << u"姓名\r\n张三\r\n"_qs << u"姓名\n张三\n"_qs;
    QTest::newRow("trailing tabs kept") << u"姓名\t\t\n张三\t\t\n"_qs << u"姓名\t\t\n张三\t\t\n"_qs;
}

void TestPasteDialog::pastedTextComesBackExactly()
{
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    pasteFromClipboard(pasted);
    QCOMPARE(m_dialog->text(), expected);
    // And once more from the next opening, as the page keeps the dialog.
    m_dialog->reject();
    m_dialog->open();
    QCOMPARE(m_dialog->text(), expected);
}

void TestPasteDialog::tabGoesToTheButtonsInTheirOrder()
{
    // 取消 stands left of 确定: Tab reaches it first.
    pasteFromClipboard(u"姓名\n张三\n"_qs);
    QTest::keyClick(m_dialog->textBox(), Qt::Key_Tab);
    QCOMPARE(m_dialog->text(), u"姓名\n张三\n"_qs); // no tab, no phantom row
    QCOMPARE(QApplication::focusWidget(), m_dialog->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_dialog->okButton());
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->okButton()->isDefault());
}

void TestPasteDialog::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("取消") << 1 << false;
    QTest::newRow("确定") << 2 << true;
}

void TestPasteDialog::enterPressesTheFocusedButton()
{
    QFETCH(int, tabs);
    QFETCH(bool, accepted);
    QSignalSpy accepts(m_dialog, &QDialog::accepted);
    QSignalSpy rejects(m_dialog, &QDialog::rejected);
    pasteFromClipboard(u"姓名\n张三"_qs);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(accepts.size(), accepted ? 1 : 0);
    QCOMPARE(rejects.size(), accepted ? 0 : 1);
    QVERIFY(!m_dialog->isVisible());
}

void TestPasteDialog::escapeCancels()
{
    QSignalSpy rejects(m_dialog, &QDialog::rejected);
    pasteFromClipboard(u"姓名\n张三"_qs);
    QTest::keyClick(m_dialog->textBox(), Qt::Key_Escape);
    QCOMPARE(rejects.size(), 1);
    QVERIFY(!m_dialog->isVisible());
}

void TestPasteDialog::ctrlEnterConfirms_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
}

void TestPasteDialog::ctrlEnterConfirms()
{
    QFETCH(int, key);
    QSignalSpy accepted(m_dialog, &QDialog::accepted);
    pasteFromClipboard(u"姓名\n张三"_qs);
    QTest::keyClick(m_dialog->textBox(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->text(), u"姓名\n张三"_qs); // no line was added
}

void TestPasteDialog::plainEnterStartsALine()
{
    QSignalSpy accepted(m_dialog, &QDialog::accepted);
    QTest::keyClicks(m_dialog->textBox(), u"ab"_qs);
    QTest::keyClick(m_dialog->textBox(), Qt::Key_Return);
    QTest::keyClicks(m_dialog->textBox(), u"cd"_qs);
    QCOMPARE(m_dialog->text(), u"ab\ncd"_qs);
    QCOMPARE(accepted.size(), 0);
    QVERIFY(m_dialog->isVisible());
}

QTEST_MAIN(TestPasteDialog)
#include "test_paste_dialog.moc"
