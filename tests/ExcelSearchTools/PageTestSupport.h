#pragma once

// Small helpers shared by the tests of the pasted-table pages: pasting through
// the dialog, reading an exported workbook back with the workbook engine, and
// turning it into the text a spreadsheet would copy, for pasting it back.

#include "ExcelSearchTools/DecimalText.h"
#include "shell/PageContext.h"
#include "table/PastedTableModel.h"
#include "support/FakeHost.h"
#include "widgets/KeyColumnBox.h"
#include "widgets/PagedTable.h"
#include "widgets/PasteDialog.h"
#include "widgets/PastedTableWorkspace.h"
#include "widgets/QueryBox.h"
#include "widgets/TablePager.h"
#include "xlsx/Workbook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QStringList>
#include <QTableView>

#include <functional>

namespace pagetest {

// Builds a page on a fresh fake host and shows it as the active window, as the
// shell would; closePage undoes it.
template <typename Page>
bool openPage(FakeHost*& host, RecordingFeedback*& feedback, Page*& page, PastedTableWorkspace*& workspace,
              QSize size = QSize(900, 600))
{
    host = new FakeHost;
    feedback = new RecordingFeedback;
    PageContext context;
    context.host = host;
    context.feedback = feedback;
    page = new Page(context);
    workspace = page->workspace();
    page->resize(size);
    page->show();
    QApplication::setActiveWindow(page);
    return QTest::qWaitForWindowActive(page);
}

template <typename Page>
void closePage(FakeHost*& host, RecordingFeedback*& feedback, Page*& page)
{
    delete page;
    delete feedback;
    delete host;
    page = nullptr;
    feedback = nullptr;
    host = nullptr;
}

inline void paste(PastedTableWorkspace* workspace, const QString& text)
{
    workspace->pasteDialog()->setText(text);
    workspace->pasteDialog()->accept();
}

inline void setQuery(PastedTableWorkspace* workspace, const QString& query)
{
    workspace->queryBox()->setText(query);
}

// Types text key by key; characters without a key (Chinese) arrive as the
// text of an unnamed key, as an input method delivers them.
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80 && c.unicode() >= 0x20)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Goes to a page of the result table (0-based) with the pager's next button.
inline bool goToPage(PastedTableWorkspace* workspace, int page)
{
    QToolButton* next = nullptr;
    for (QToolButton* button : workspace->pagedTable()->pager()->findChildren<QToolButton*>())
        if (button->toolTip() == QStringLiteral("下一页"))
            next = button;
    if (!next)
        return false;
    while (workspace->pagedTable()->pager()->page() < page && next->isEnabled())
        QTest::mouseClick(next, Qt::LeftButton);
    return workspace->pagedTable()->pager()->page() == page;
}

// Clicks into the key-column box and types there, leaving the focus in it.
inline void typeIntoKeyBox(PastedTableWorkspace* workspace, const QString& text)
{
    KeyColumnBox* box = workspace->keyColumnBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    box->selectAll();
    if (!text.isEmpty())
        typeText(box, text);
}

// Clicks the own cell of a table row on the shown page, at the centre of the
// part that `part` gives of the cell rectangle (the whole cell by default), as
// the mouse does. False when the cell is not in view.
inline bool clickOwnCell(PastedTableWorkspace* workspace, int tableRow,
                         const std::function<QRect(const QRect&)>& part = {})
{
    PagedTable* table = workspace->pagedTable();
    const QRect cell = table->cellRect(tableRow);
    const QPoint at = part ? part(cell).center() : cell.center();
    if (!cell.isValid() || !table->view()->viewport()->rect().contains(at))
        return false;
    QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Presses Tab (or Shift+Tab) on the focused widget until `target` has the
// focus, at most `limit` times; false when it never does.
inline bool tabTo(QWidget* target, bool back = false, int limit = 16)
{
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
    return QApplication::focusWidget() == target;
}

// The table row of the result table's current cell, -1 for none.
inline int currentTableRow(PastedTableWorkspace* workspace)
{
    PagedTable* table = workspace->pagedTable();
    const QModelIndex current = table->view()->currentIndex();
    return current.isValid() ? table->model()->tableRow(current.row()) : -1;
}

// Rows of a pasted table with a 姓名 and a 学号 column: 姓名0/S0, 姓名1/S1, ...
inline QString numberedRows(int count)
{
    QString text = QStringLiteral("姓名\t学号\n");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("张%1\tS%1\n").arg(i);
    return text;
}

inline QStringList columnTexts(const PastedTableWorkspace* workspace, const QString& column)
{
    QStringList out;
    for (const PastedRow& row : workspace->table().rows)
        out.append(row.text(column));
    return out;
}

struct ReadBack {
    QString error;
    // "A1|s|姓名", "B2|n|3": every cell, row by row (s text, n number, ? other).
    QStringList cells;
    // The sheet as a spreadsheet copies it: tab-separated, quoted where needed.
    QString pasteText;
};

inline QString cellRef(int row, int column)
{
    return ooxml::cellReference(row, column);
}

inline ReadBack readExport(const QByteArray& bytes)
{
    ReadBack read;
    ooxml::Workbook book;
    if (!book.load(bytes, &read.error))
        return read;
    if (book.sheetNames() != QStringList{QStringLiteral("Sheet1")}) {
        read.error = QStringLiteral("sheets: ") + book.sheetNames().join(QLatin1Char(','));
        return read;
    }
    const std::optional<ooxml::SheetData> sheet = book.readSheet(0, &read.error);
    if (!sheet)
        return read;
    QMap<int, QMap<int, QString>> grid;
    int columns = 0;
    for (const ooxml::Cell& cell : sheet->cells) {
        QString text;
        QChar type = QLatin1Char('?');
        if (cell.value.type == ooxml::CellValue::Type::Text) {
            type = QLatin1Char('s');
            text = cell.value.text;
        } else if (cell.value.type == ooxml::CellValue::Type::Number) {
            type = QLatin1Char('n');
            text = shortestDecimal(cell.value.number);
        }
        read.cells.append(cellRef(cell.row, cell.column) + QLatin1Char('|') + type + QLatin1Char('|') + text);
        grid[cell.row][cell.column] = text;
        columns = std::max(columns, cell.column + 1);
    }
    for (auto row = grid.cbegin(); row != grid.cend(); ++row) {
        QStringList line;
        for (int c = 0; c < columns; ++c) {
            QString text = row->value(c);
            if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))
                || text.contains(QLatin1Char('"')))
                text = QLatin1Char('"') + text.replace(QStringLiteral("\""), QStringLiteral("\"\""))
                    + QLatin1Char('"');
            line.append(text);
        }
        read.pasteText += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return read;
}

inline QString cell(const QString& ref, char type, const QString& text)
{
    return ref + QLatin1Char('|') + QLatin1Char(type) + QLatin1Char('|') + text;
}

// Clicks a page's export button, answers the save dialog with `fileName` in
// the host's folder and returns the written bytes once the button is enabled
// again (empty when nothing was written).
inline QByteArray exportThrough(FakeHost* host, QPushButton* exportButton, const QString& fileName)
{
    const QString target = host->path(fileName);
    host->removeFile(target);
    host->saveAnswers = {target};
    exportButton->click();
    if (!QTest::qWaitFor([&] { return exportButton->isEnabled(); }, 10000))
        return {};
    return host->readBinaryFile(target).value_or(QByteArray());
}

} // namespace pagetest
