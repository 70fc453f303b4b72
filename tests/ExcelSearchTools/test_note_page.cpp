#include "ExcelSearchTools/NoteBox.h"
#include "ExcelSearchTools/NotePage.h"
#include "PageTestSupport.h"
#include "shell/PageContext.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace pagetest;

class TestNotePage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noNotesNoColumn();
    void fieldCreatedAtFirstEditAndKept();
    void pastedNotes();
    void boxGrowsWithItsLines();
    void notesSurviveFiltering();
    void exportRoundTripWithLineBreaks();
    void tooLongNoteStopsBeforeTheDialog();
    void noteByKeys();
    void paintedRowFitsItsNote();

private:
    // Clicks a row's 备注 cell: its editor opens there and is returned.
    NoteBox* noteBox(int tableRow);
    QByteArray exportNow();

    FakeHost* m_host = nullptr;
    RecordingFeedback* m_feedback = nullptr;
    NotePage* m_page = nullptr;
    PastedTableWorkspace* m_ws = nullptr;
};

void TestNotePage::init()
{
    QVERIFY(pagetest::openPage(m_host, m_feedback, m_page, m_ws, QSize(900, 700)));
}

void TestNotePage::cleanup()
{
    pagetest::closePage(m_host, m_feedback, m_page);
}

NoteBox* TestNotePage::noteBox(int tableRow)
{
    if (!clickOwnCell(m_ws, tableRow))
        return nullptr;
    auto* box = qobject_cast<NoteBox*>(m_ws->pagedTable()->cellWidget(tableRow));
    return box && box->hasFocus() ? box : nullptr;
}

QByteArray TestNotePage::exportNow()
{
    return pagetest::exportThrough(m_host, m_page->exportButton(), QStringLiteral("notes.xlsx"));
}

void TestNotePage::noNotesNoColumn()
{
    pagetest::paste(m_ws, u"姓名\t学号\n张三\t1\n"_qs);
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"姓名"_qs, u"学号"_qs, u"备注"_qs}));
    QVERIFY(noteBox(0));
    QCOMPARE(noteBox(0)->text(), QString());
    QCOMPARE(m_ws->table().rows[0].contains(u"备注"_qs), false);
    const ReadBack read = readExport(exportNow());
    QCOMPARE(m_host->saveRequests.last().defaultPath, u"表格备注.xlsx"_qs);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cells,
             (QStringList{cell(u"A1"_qs, 's', u"姓名"_qs), cell(u"B1"_qs, 's', u"学号"_qs),
                          cell(u"A2"_qs, 's', u"张三"_qs), cell(u"B2"_qs, 's', u"1"_qs)}));
}

void TestNotePage::fieldCreatedAtFirstEditAndKept()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n王五\n"_qs);
    NoteBox* box = noteBox(1);
    QVERIFY(box);
    typeText(box, u"ab"_qs);
    QCOMPARE(m_ws->table().rows[1].text(u"备注"_qs), u"ab"_qs);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(m_ws->table().rows[1].contains(u"备注"_qs), true);
    QCOMPARE(m_ws->table().rows[1].text(u"备注"_qs), QString());
    QCOMPARE(m_ws->table().rows[0].contains(u"备注"_qs), false);
    const ReadBack read = readExport(exportNow());
    QCOMPARE(read.error, QString());
    QCOMPARE(read.cells,
             (QStringList{cell(u"A1"_qs, 's', u"姓名"_qs), cell(u"B1"_qs, 's', u"备注"_qs),
                          cell(u"A2"_qs, 's', u"张三"_qs), cell(u"A3"_qs, 's', u"李四"_qs),
                          cell(u"B3"_qs, 's', QString()), cell(u"A4"_qs, 's', u"王五"_qs)}));
}

void TestNotePage::pastedNotes()
{
    pagetest::paste(m_ws, u"备注\t姓名\n\"一行\n两行\"\t张三\n\t李四\n"_qs);
    QCOMPARE(m_ws->pagedTable()->columns(), (QStringList{u"备注"_qs, u"姓名"_qs}));
    QCOMPARE(noteBox(0)->text(), u"一行\n两行"_qs);
    QCOMPARE(noteBox(1)->text(), QString());
    // Showing a note is no edit.
    QCOMPARE(m_ws->table().rows[1].text(u"备注"_qs), QString());
    QCOMPARE(m_ws->table().rows[0].names(), (QStringList{u"备注"_qs, u"姓名"_qs, u"关键词"_qs}));
}

void TestNotePage::boxGrowsWithItsLines()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    QTableView* view = m_ws->pagedTable()->view();
    const int rowBefore = view->rowHeight(0);
    NoteBox* box = noteBox(0);
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    const int oneLine = box->sizeHint().height();
    typeText(box, u"一"_qs);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(box, Qt::Key_Return);
        typeText(box, u"行"_qs);
    }
    QCOMPARE(m_ws->table().rows[0].text(u"备注"_qs), u"一\n行\n行\n行"_qs);
    QVERIFY2(box->sizeHint().height() > oneLine * 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(box->sizeHint().height()).arg(oneLine)));
    QTRY_VERIFY(view->rowHeight(0) >= box->sizeHint().height());
    QVERIFY(view->rowHeight(0) > rowBefore);
    QCOMPARE(view->rowHeight(1), rowBefore);
}

void TestNotePage::notesSurviveFiltering()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    setQuery(m_ws, u"lisi"_qs);
    QCOMPARE(m_ws->shownRows(), QList<int>{1});
    NoteBox* box = noteBox(1);
    QVERIFY(box);
    typeText(box, u"已到"_qs);
    setQuery(m_ws, QString());
    QCOMPARE(noteBox(1)->text(), u"已到"_qs);
    QCOMPARE(noteBox(0)->text(), QString());
}

void TestNotePage::exportRoundTripWithLineBreaks()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    NoteBox* box = noteBox(0);
    QVERIFY(box);
    typeText(box, u"说\"好\""_qs);
    QTest::keyClick(box, Qt::Key_Return);
    typeText(box, u"第二行"_qs);
    const ReadBack read = readExport(exportNow());
    QCOMPARE(read.error, QString());
    QVERIFY(read.cells.contains(cell(u"B2"_qs, 's', u"说\"好\"\n第二行"_qs)));
    pagetest::paste(m_ws, read.pasteText);
    QCOMPARE(columnTexts(m_ws, u"备注"_qs), (QStringList{u"说\"好\"\n第二行"_qs, QString()}));
    QCOMPARE(noteBox(0)->text(), u"说\"好\"\n第二行"_qs);
}

void TestNotePage::tooLongNoteStopsBeforeTheDialog()
{
    pagetest::paste(m_ws, u"姓名\n张三\n"_qs);
    m_page->setNote(0, QString(32768, QLatin1Char('x')));
    m_host->saveAnswers = {m_host->path(u"x.xlsx"_qs)};
    m_page->exportButton()->click();
    QTRY_VERIFY(m_page->exportButton()->isEnabled());
    QCOMPARE(m_host->saveRequests.size(), 0);
    QCOMPARE(m_feedback->toasts.size(), 0);

    m_page->setNote(0, QString(32767, QLatin1Char('x')));
    m_page->exportButton()->click();
    QTRY_VERIFY(m_page->exportButton()->isEnabled());
    QCOMPARE(m_host->saveRequests.size(), 1);
}

void TestNotePage::noteByKeys()
{
    // Keys only, from the query box: into the table, typing on a row starts
    // its note (after what it holds), Enter in the note is a new line, Escape
    // ends the editing, Enter on a row edits its note again.
    pagetest::paste(m_ws, u"姓名\t备注\n张三\t\n李四\t旧\n"_qs);
    QWidget* view = m_ws->pagedTable()->view();
    m_ws->queryBox()->setFocus();
    QVERIFY(tabTo(view));
    QTest::keyClick(view, Qt::Key_Down);
    typeText(view, u"a"_qs);
    auto* box = qobject_cast<NoteBox*>(QApplication::focusWidget());
    QVERIFY(box);
    typeText(box, u"b"_qs);
    QTest::keyClick(box, Qt::Key_Return);
    // A character from an input method, then the editing ends.
    QInputMethodEvent chinese;
    chinese.setCommitString(u"到"_qs);
    QApplication::sendEvent(box, &chinese);
    QCOMPARE(m_ws->table().rows[1].text(u"备注"_qs), u"旧ab\n到"_qs);
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(currentTableRow(m_ws), 1);

    // On the first row, a Chinese character starts the note.
    QTest::keyClick(view, Qt::Key_Up);
    QInputMethodEvent first;
    first.setCommitString(u"请"_qs);
    QApplication::sendEvent(view, &first);
    box = qobject_cast<NoteBox*>(QApplication::focusWidget());
    QVERIFY(box);
    QCOMPARE(m_ws->table().rows[0].text(u"备注"_qs), u"请"_qs);
    // Tab ends the editing and leaves the table.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != view);
    QVERIFY(!view->isAncestorOf(QApplication::focusWidget()));

    QVERIFY(tabTo(view, true));
    QTest::keyClick(view, Qt::Key_Return);
    box = qobject_cast<NoteBox*>(QApplication::focusWidget());
    QVERIFY(box);
    QCOMPARE(box->text(), u"请"_qs);
}

void TestNotePage::paintedRowFitsItsNote()
{
    // A note of several lines makes its row taller when drawn, not edited.
    pagetest::paste(m_ws, u"姓名\t备注\n张三\t\"一\n二\n三\"\n李四\t\n"_qs);
    QTableView* view = m_ws->pagedTable()->view();
    QVERIFY2(view->rowHeight(0) > view->rowHeight(1) + 2 * view->fontMetrics().height() - 4,
             qPrintable(QStringLiteral("%1 vs %2").arg(view->rowHeight(0)).arg(view->rowHeight(1))));
    QCOMPARE(m_ws->pagedTable()->cellWidget(0), nullptr);
    // Emptied by its editor, the row is as tall as the others once editing ends.
    NoteBox* box = noteBox(0);
    QVERIFY(box);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(view->rowHeight(0), view->rowHeight(1));
}

QTEST_MAIN(TestNotePage)
#include "test_note_page.moc"
