#include "PastedTableWorkspace.h"

#include "common/FlowLayout.h"
#include "common/KeyColumnBox.h"
#include "common/Keyword.h"
#include "common/PasteDialog.h"
#include "common/QueryBox.h"

#include <QPushButton>
#include <QVBoxLayout>

PastedTableWorkspace::PastedTableWorkspace(HostServices* host, QWidget* parent)
    : QWidget(parent),
      m_pasteButton(new QPushButton(QStringLiteral("放入表格数据"), this)),
      m_query(new QueryBox(host, this)),
      m_keyBox(new KeyColumnBox(host, this)),
      m_dialog(new PasteDialog(host, this)),
      m_paged(new PagedTable(this))
{
    m_pasteButton->setObjectName(QStringLiteral("primary"));

    auto* controls = new QWidget(this);
    m_controls = new FlowLayout(controls);
    m_controls->addWidget(m_pasteButton);
    m_controls->addWidget(m_query);
    m_controls->addWidget(m_keyBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls);
    layout->addWidget(m_paged, 1);

    m_paged->setTable(&m_table);
    m_query->setSuggestionSource([this](const QString& text) {
        return KeywordSuggestions(m_table.rows, m_keyColumn, text);
    });

    connect(m_pasteButton, &QPushButton::clicked, m_dialog, &QDialog::open);
    connect(m_dialog, &QDialog::accepted, this,
            [this] { replaceTable(ParsePastedTable(m_dialog->text(), m_keyColumn)); });
    connect(m_query, &QueryBox::queryChanged, this, &PastedTableWorkspace::filter);
    connect(m_keyBox, &KeyColumnBox::keyColumnCommitted, this,
            &PastedTableWorkspace::applyKeyColumn);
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
    m_keyColumn = keyColumn;
    if (m_keyColumnChange == KeyColumnChange::Reparse) {
        replaceTable(ParsePastedTable(m_dialog->text(), m_keyColumn));
    } else {
        RebuildKeywords(m_table, m_keyColumn);
        filter();
    }
    emit keyColumnChanged(m_keyColumn);
}

void PastedTableWorkspace::filter()
{
    const QString query = m_query->text();
    m_paged->setShownRows(m_rowOrder ? m_rowOrder(query) : FilterRows(m_table.rows, query));
}
