#include "PastedTableWorkspace.h"
#include "shell/ButtonLook.h"

#include "common/FlowLayout.h"
#include "common/KeyColumnBox.h"
#include "common/Keyword.h"
#include "common/PasteDialog.h"
#include "common/PastedTableModel.h"
#include "common/QueryBox.h"
#include "host/HostServices.h"

#include <QPushButton>
#include <QVBoxLayout>

PastedTableWorkspace::PastedTableWorkspace(HostServices* host, QWidget* parent)
    : QWidget(parent)
    , m_pasteButton(new QPushButton(QStringLiteral("放入表格数据"), this))
    , m_query(new QueryBox(host, this))
    , m_keyBox(new KeyColumnBox(host, this))
    , m_dialog(new PasteDialog(host, this))
    , m_paged(new PagedTable(this))
{
    m_pasteButton->setObjectName(QStringLiteral("PasteButton"));
    markPrimary(m_pasteButton);

    auto* controls = new QWidget(this);
    m_controls = new FlowLayout(controls);
    m_controls->addWidget(m_pasteButton);
    m_controls->addWidget(m_query);
    m_controls->addWidget(m_keyBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls);
    layout->addWidget(m_paged, 1);

    m_paged->setTable(&m_table);
    m_paged->setClipboardWriter([host](const QString& text) { host->writeClipboardText(text); });
    m_query->setSuggestionSource(
        [this](const QString& text) { return KeywordSuggestions(m_table.rows, m_keyColumn, text); });

    connect(m_pasteButton, &QPushButton::clicked, m_dialog, &QDialog::open);
    connect(m_dialog, &QDialog::accepted, this, &PastedTableWorkspace::reparse);
    connect(m_query, &QueryBox::queryChanged, this, &PastedTableWorkspace::filter);
    connect(m_keyBox, &KeyColumnBox::keyColumnCommitted, this, &PastedTableWorkspace::applyKeyColumn);
    filter();
}

PastedTableWorkspace::~PastedTableWorkspace()
{
    // The children outlive this part of the object; a focus change while they
    // are torn down must not reach the table.
    disconnect(m_keyBox, nullptr, this, nullptr);
    disconnect(m_query, nullptr, this, nullptr);
}

void PastedTableWorkspace::addControl(QWidget* control)
{
    m_controls->addWidget(control);
}

void PastedTableWorkspace::setOwnColumn(const QString& name, PagedTable::CellWidgetFactory factory)
{
    m_paged->setOwnColumn(name, std::move(factory));
}

void PastedTableWorkspace::replaceTable(PastedTable table)
{
    m_table = std::move(table);
    m_paged->setTable(&m_table);
    emit tableReplaced();
    filter();
}

void PastedTableWorkspace::reparse()
{
    m_parsedText = m_dialog->text();
    replaceTable(ParsePastedTable(m_parsedText, m_keyColumn));
}

void PastedTableWorkspace::refresh()
{
    filter();
}

void PastedTableWorkspace::setRowOrder(RowOrder order)
{
    m_rowOrder = std::move(order);
    filter();
}

QString PastedTableWorkspace::query() const
{
    return m_query->text();
}

void PastedTableWorkspace::applyKeyColumn(const QString& keyColumn)
{
    // The box commits on every focus loss. The click that took the focus is on
    // its way to a widget of the shown page: unless the key column really
    // changed, that page and its widgets must stay as they are.
    if (m_keyColumnChange == KeyColumnChange::Reparse) {
        // The page re-parses what the paste box holds now, confirmed or not;
        // with the same text and key column that gives the same table.
        if (keyColumn == m_keyColumn && m_dialog->text() == m_parsedText)
            return;
        m_keyColumn = keyColumn;
        reparse();
    } else {
        if (keyColumn == m_keyColumn)
            return;
        m_keyColumn = keyColumn;
        RebuildKeywords(m_table, m_keyColumn);
        const QString query = m_query->text();
        const QList<int> rows = m_rowOrder ? m_rowOrder(query) : FilterRows(m_table.rows, query);
        if (rows == m_paged->shownRows())
            m_paged->model()->refresh(); // same rows: keep the page, redraw the keywords
        else
            m_paged->setShownRows(rows);
    }
}
void PastedTableWorkspace::filter()
{
    const QString query = m_query->text();
    m_paged->setShownRows(m_rowOrder ? m_rowOrder(query) : FilterRows(m_table.rows, query));
}
