#include "MarkPage.h"

#include "PageExport.h"
#include "RowNotice.h"

#include "shell/Feedback.h"
#include "shell/PageContext.h"
#include "widgets/PagedTable.h"
#include "widgets/OwnColumnDelegate.h"
#include "widgets/PastedTableWorkspace.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMarkField = QStringLiteral("选择");

bool isTicked(const PastedRow& row)
{
    return row.value(kMarkField).toBool();
}

// The check box of each row, painted centred in its cell. A click on the
// cell or Space on the row toggles it.
class MarkDelegate final : public OwnColumnDelegate {
public:
    MarkDelegate(MarkPage* page)
        : OwnColumnDelegate(page)
        , m_page(page)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintBackground(painter, option, index);
        const int row = tableRow(index);
        const QList<PastedRow>& rows = m_page->workspace()->table().rows;
        if (row >= 0 && row < rows.size())
            paintCheck(painter, option.rect, isTicked(rows[row]), option);
    }

    bool rowKeyPress(QAbstractItemView*, const QModelIndex& own, QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Space || event->modifiers() & ~Qt::KeypadModifier)
            return false;
        toggle(tableRow(own));
        return true;
    }

    bool cellClick(QAbstractItemView*, const QModelIndex& own, const QRect&, QPoint) override
    {
        toggle(tableRow(own));
        return true;
    }

private:
    void toggle(int row)
    {
        const QList<PastedRow>& rows = m_page->workspace()->table().rows;
        if (row >= 0 && row < rows.size())
            m_page->setMark(row, !isTicked(rows[row]));
    }

    MarkPage* m_page;
};

} // namespace

MarkPage::MarkPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_feedback(context.feedback)
    , m_workspace(new PastedTableWorkspace(context.host, this))
{
    m_export = makeExportButton(this, context, m_workspace, QStringLiteral("表格标记.xlsx"),
                                [](PastedRow& row) { row.set(kMarkField, markText(isTicked(row))); });
    m_feedbackSwitch = new QCheckBox(QStringLiteral("标记变动反馈"), this);
    m_feedbackSwitch->setChecked(false);
    m_workspace->addControl(m_export);
    m_workspace->addControl(m_feedbackSwitch);

    m_workspace->setOwnColumn(kMarkField, new MarkDelegate(this));
    m_workspace->pagedTable()->setOwnColumnWidth(72);
    connect(m_workspace, &PastedTableWorkspace::tableReplaced, this, &MarkPage::markPastedRows);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

void MarkPage::markPastedRows()
{
    for (PastedRow& row : m_workspace->table().rows) {
        const QVariant pasted = row.value(kMarkField);
        row.set(kMarkField,
                pastedMark(pasted.isValid() ? std::optional<QString>(pasted.toString()) : std::nullopt));
    }
}

void MarkPage::setMark(int tableRow, bool ticked)
{
    QList<PastedRow>& rows = m_workspace->table().rows;
    if (tableRow < 0 || tableRow >= rows.size())
        return;
    PastedRow& row = rows[tableRow];
    row.set(kMarkField, ticked);
    m_workspace->pagedTable()->updateRow(tableRow);
    if (!m_feedbackSwitch->isChecked() || !m_feedback)
        return;
    const QString keyColumn = m_workspace->keyColumn();
    const QVariant key = row.value(keyColumn);
    m_feedback->notice(
        rowNoticeMessage(keyColumn, key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt),
        markNoticeDescription(ticked), 3, 3);
}

MarkPage::~MarkPage()
{
    // The focus leaves the table's editor while the page goes (before its
    // children do): by then the cells must no longer ask this page.
    m_workspace->pagedTable()->releaseDelegate();
}

QWidget* createMarkPage(const PageContext& context)
{
    return new MarkPage(context);
}
