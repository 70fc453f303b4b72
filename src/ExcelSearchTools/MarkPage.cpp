#include "MarkPage.h"

#include "PageExport.h"
#include "RowNotice.h"

#include "shell/Feedback.h"
#include "shell/PageContext.h"
#include "widgets/PagedTable.h"
#include "widgets/PastedTableWorkspace.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kMarkField = QStringLiteral("选择");

bool isTicked(const PastedRow& row)
{
    return row.value(kMarkField).toBool();
}

// The check box of one row, centred in its cell.
QWidget* markCell(bool ticked, QWidget* parent, std::function<void(bool)> changed)
{
    auto* cell = new QWidget(parent);
    auto* box = new QCheckBox(cell);
    box->setChecked(ticked);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, Qt::AlignCenter);
    cell->setFocusProxy(box);
    QObject::connect(box, &QCheckBox::toggled, cell, std::move(changed));
    return cell;
}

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

    m_workspace->setOwnColumn(kMarkField, [this](int tableRow, QWidget* parent) {
        return markCell(isTicked(m_workspace->table().rows.at(tableRow)), parent,
                        [this, tableRow](bool ticked) { setMark(tableRow, ticked); });
    });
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
    if (QWidget* cell = m_workspace->pagedTable()->cellWidget(tableRow))
        if (auto* box = cell->findChild<QCheckBox*>()) {
            const QSignalBlocker quiet(box);
            box->setChecked(ticked);
        }
    if (!m_feedbackSwitch->isChecked() || !m_feedback)
        return;
    const QString keyColumn = m_workspace->keyColumn();
    const QVariant key = row.value(keyColumn);
    m_feedback->notice(
        rowNoticeMessage(keyColumn, key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt),
        markNoticeDescription(ticked), 3, 3);
}

QWidget* createMarkPage(const PageContext& context)
{
    return new MarkPage(context);
}
