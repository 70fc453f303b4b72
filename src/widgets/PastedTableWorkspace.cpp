#include "PastedTableWorkspace.h"
#include "shell/ButtonLook.h"

#include "host/HostServices.h"
#include "table/Keyword.h"
#include "table/PastedTableModel.h"
#include "widgets/FlowLayout.h"
#include "widgets/KeyColumnBox.h"
#include "widgets/PageShortcuts.h"
#include "widgets/PasteDialog.h"
#include "widgets/QueryBox.h"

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
    m_paged->setKeyColumn(m_keyColumn);
    m_paged->setClipboardWriter([host](const QString& text) { host->writeClipboardText(text); });
    // One suggestion per matching row, its key value read only when drawn.
    m_query->setSuggestionSource(QueryBox::SuggestionRowsSource([this](const QString& text) {
        const QList<int> rows = matchingRows(text);
        const QString keyColumn = m_keyColumn;
        return QueryBox::SuggestionRows{int(rows.size()), [this, rows, keyColumn](int i) {
                                            const int row = rows.at(i);
                                            return row < m_table.rows.size()
                                                ? m_table.rows[row].text(keyColumn)
                                                : QString();
                                        }};
    }));

    connect(m_pasteButton, &QPushButton::clicked, m_dialog, &QDialog::open);
    // Ctrl+F finds, Ctrl+Shift+V pastes a table (so does Ctrl+V where no
    // text box takes it: text boxes paste text themselves).
    bindFocusShortcut(this, QKeySequence::Find, m_query);
    bindButtonShortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), m_pasteButton);
    bindButtonShortcut(this, QKeySequence::Paste, m_pasteButton, false);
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
    // The page that made the own column's delegate is gone already; an editor
    // that closes when the table goes must not call back into it.
    m_paged->releaseDelegate();
}

void PastedTableWorkspace::addControl(QWidget* control)
{
    m_controls->addWidget(control);
    // Tab goes along the row of controls, then into the table.
    QWidget* previous = m_keyBox;
    for (int i = 0; i < m_controls->count(); ++i)
        if (QWidget* widget = m_controls->itemAt(i)->widget(); widget && widget != control)
            previous = widget;
    QWidget::setTabOrder(previous, control);
}

void PastedTableWorkspace::setOwnColumn(const QString& name, PagedTable::CellWidgetFactory factory)
{
    m_paged->setOwnColumn(name, std::move(factory));
}

void PastedTableWorkspace::setSaveButton(QPushButton* button)
{
    bindButtonShortcut(this, QKeySequence::Save, button);
}

void PastedTableWorkspace::setOwnColumn(const QString& name, OwnColumnDelegate* delegate)
{
    m_paged->setOwnColumn(name, delegate);
}

void PastedTableWorkspace::replaceTable(PastedTable table)
{
    m_table = std::move(table);
    forgetMatches();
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
    forgetMatches();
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
        m_paged->setKeyColumn(m_keyColumn);
        reparse();
    } else {
        if (keyColumn == m_keyColumn)
            return;
        m_keyColumn = keyColumn;
        m_paged->setKeyColumn(m_keyColumn);
        RebuildKeywords(m_table, m_keyColumn);
        forgetMatches();
        const QString query = m_query->text();
        const QList<int> rows = m_rowOrder ? m_rowOrder(query) : matchingRows(query);
        if (rows == m_paged->shownRows())
            m_paged->model()->refresh(); // same rows: keep the page, redraw the keywords
        else
            m_paged->setShownRows(rows);
    }
}
void PastedTableWorkspace::filter()
{
    const QString query = m_query->text();
    m_paged->setShownRows(m_rowOrder ? m_rowOrder(query) : matchingRows(query));
}

QList<int> PastedTableWorkspace::matchingRows(const QString& query)
{
    if (query.isEmpty())
        return FilterRows(m_table.rows, query);
    // The longest earlier query that this one contains: every row matching
    // this one matches that one too.
    const Matches* base = nullptr;
    for (const Matches& m : m_matches) {
        if (m.query == query)
            return m.rows;
        if (query.contains(m.query) && (!base || m.query.size() > base->query.size()))
            base = &m;
    }
    QList<int> rows = base ? FilterRowsAmong(m_table.rows, base->rows, query)
                           : FilterRows(m_table.rows, query);
    constexpr int kKept = 16;
    if (m_matches.size() >= kKept)
        m_matches.removeFirst();
    m_matches.append(Matches{query, rows});
    return rows;
}

void PastedTableWorkspace::forgetMatches()
{
    m_matches.clear();
}
