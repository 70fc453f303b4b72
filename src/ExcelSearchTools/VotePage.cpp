#include "VotePage.h"

#include "PageExport.h"
#include "RowNotice.h"
#include "VoteCell.h"

#include "shell/Feedback.h"
#include "shell/PageContext.h"
#include "widgets/PagedTable.h"
#include "widgets/PastedTableWorkspace.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kVoteField = QStringLiteral("投票数");

// A count as a row field: a number, or an empty number that exports no cell.
QVariant countValue(const VoteCount& count)
{
    return count ? QVariant(*count) : QVariant(QMetaType::fromType<double>());
}

} // namespace

VotePage::VotePage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_host(context.host)
    , m_feedback(context.feedback)
    , m_workspace(new PastedTableWorkspace(context.host, this))
{
    m_export = makeExportButton(this, context, m_workspace, QStringLiteral("投票统计.xlsx"));
    m_feedbackSwitch = new QCheckBox(QStringLiteral("投票变动反馈"), this);
    m_feedbackSwitch->setChecked(true);
    m_workspace->addControl(m_export);
    m_workspace->addControl(m_feedbackSwitch);

    m_workspace->setOwnColumn(
        kVoteField,
        new VoteDelegate(
            m_host, [this](int tableRow) { return count(tableRow); },
            [this](int tableRow, const VoteCount& count, int step) { setCount(tableRow, count, step); },
            this));
    m_workspace->pagedTable()->setOwnColumnWidth(VoteDelegate::cellWidth());
    connect(m_workspace, &PastedTableWorkspace::tableReplaced, this, &VotePage::countPastedRows);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

VoteCount VotePage::count(int tableRow) const
{
    const QList<PastedRow>& rows = m_workspace->table().rows;
    if (tableRow < 0 || tableRow >= rows.size())
        return std::nullopt;
    const QVariant value = rows[tableRow].value(kVoteField);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDouble();
}

void VotePage::countPastedRows()
{
    for (PastedRow& row : m_workspace->table().rows)
        row.set(kVoteField, pastedVoteCount(row.text(kVoteField)));
}

void VotePage::setCount(int tableRow, const VoteCount& count, int step)
{
    QList<PastedRow>& rows = m_workspace->table().rows;
    if (tableRow < 0 || tableRow >= rows.size())
        return;
    PastedRow& row = rows[tableRow];
    row.set(kVoteField, countValue(count));
    m_workspace->pagedTable()->updateRow(tableRow);
    if (step == 0 || !m_feedbackSwitch->isChecked() || !m_feedback)
        return;
    const QString keyColumn = m_workspace->keyColumn();
    const QVariant key = row.value(keyColumn);
    m_feedback->notice(
        rowNoticeMessage(keyColumn, key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt),
        voteNoticeDescription(step, count.value_or(0)), 3, 3);
}

VotePage::~VotePage()
{
    // The focus leaves the table's editor while the page goes (before its
    // children do): by then the cells must no longer ask this page.
    m_workspace->pagedTable()->releaseDelegate();
}

QWidget* createVotePage(const PageContext& context)
{
    return new VotePage(context);
}
