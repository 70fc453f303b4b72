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

    m_workspace->setOwnColumn(kNoteField, [this](int tableRow, QWidget* parent) {
        auto* box = new NoteBox(m_workspace->table().rows.at(tableRow).text(kNoteField), m_host, parent);
        connect(box, &NoteBox::noteEdited, this,
                [this, tableRow](const QString& text) { setNote(tableRow, text); });
        connect(box, &NoteBox::heightChanged, this, [this, tableRow] { fitRow(tableRow); });
        return box;
    });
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
}

void NotePage::fitRow(int tableRow)
{
    PagedTable* table = m_workspace->pagedTable();
    const PastedTableModel* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->tableRow(r) == tableRow) {
            table->view()->resizeRowToContents(r);
            return;
        }
}

QWidget* createNotePage(const PageContext& context)
{
    return new NotePage(context);
}
