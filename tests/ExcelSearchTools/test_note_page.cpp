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

private:
    NoteBox* noteBox(int tableRow) const;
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

NoteBox* TestNotePage::noteBox(int tableRow) const
{
    return qobject_cast<NoteBox*>(m_ws->pagedTable()->cellWidget(tableRow));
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
    box->setFocus();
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
    NoteBox* box = noteBox(0);
    QTRY_VERIFY(box->isVisible());
    const int oneLine = box->sizeHint().height();
    const int rowBefore = view->rowHeight(0);
    box->setFocus();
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
    noteBox(1)->setFocus();
    typeText(noteBox(1), u"已到"_qs);
    setQuery(m_ws, QString());
    QCOMPARE(noteBox(1)->text(), u"已到"_qs);
    QCOMPARE(noteBox(0)->text(), QString());
}

void TestNotePage::exportRoundTripWithLineBreaks()
{
    pagetest::paste(m_ws, u"姓名\n张三\n李四\n"_qs);
    NoteBox* box = noteBox(0);
    box->setFocus();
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

QTEST_MAIN(TestNotePage)
#include "test_note_page.moc"
