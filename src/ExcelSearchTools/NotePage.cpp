#include "NotePage.h"

#include "NoteBox.h"
#include "PageExport.h"

#include "shell/PageContext.h"
#include "table/PastedTableModel.h"
#include "widgets/PagedTable.h"
#include "widgets/PastedTableWorkspace.h"

#include <QTableView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNoteField = QStringLiteral("备注");

} // namespace

NotePage::NotePage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_host(context.host)
    , m_workspace(new PastedTableWorkspace(context.host, this))
{
    m_export = makeExportButton(this, context, m_workspace, QStringLiteral("表格备注.xlsx"));
    m_workspace->addControl(m_export);

    m_workspace->setOwnColumn(
        kNoteField,
        new NoteDelegate(
            m_host,
            [this](int tableRow) {
                const QList<PastedRow>& rows = m_workspace->table().rows;
                return tableRow >= 0 && tableRow < rows.size() ? rows[tableRow].text(kNoteField) : QString();
            },
            [this](int tableRow, const QString& text) { setNote(tableRow, text); }, this));
    m_workspace->pagedTable()->setOwnColumnWidth(240);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

void NotePage::setNote(int tableRow, const QString& text)
{
    QList<PastedRow>& rows = m_workspace->table().rows;
    if (tableRow < 0 || tableRow >= rows.size())
        return;
    rows[tableRow].set(kNoteField, text);
    // The editor shows the text; the painted cell is drawn once editing ends,
    // and when the note is set from outside.
    if (!m_workspace->pagedTable()->cellWidget(tableRow)) {
        m_workspace->pagedTable()->fitRow(tableRow);
        m_workspace->pagedTable()->updateRow(tableRow);
    }
}

NotePage::~NotePage()
{
    // The focus leaves the table's editor while the page goes (before its
    // children do): by then the cells must no longer ask this page.
    m_workspace->pagedTable()->releaseDelegate();
}

QWidget* createNotePage(const PageContext& context)
{
    return new NotePage(context);
}
