#include "SimilarityPage.h"

#include "DecimalText.h"

#include "common/PagedTable.h"
#include "common/PasteDialog.h"
#include "common/PastedTableWorkspace.h"
#include "common/QueryBox.h"
#include "shell/PageContext.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A weight as shown: the number in its shortest exact decimal form; a pasted
// weight (text) as pasted; blank while the row has none.
QString weightText(const QVariant& weight)
{
    if (weight.metaType().id() == QMetaType::Double)
        return shortestDecimal(weight.toDouble());
    return weight.toString();
}

} // namespace

SimilarityPage::SimilarityPage(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      m_workspace(new PastedTableWorkspace(context.host, this)),
      m_pinyinSwitch(new QCheckBox(QStringLiteral("加入拼音对比"), this))
{
    m_pinyinSwitch->setChecked(false);
    m_workspace->addControl(m_pinyinSwitch);
    m_workspace->setOwnColumn(WeightField, [this](int tableRow, QWidget* parent) {
        auto* label = new QLabel(weightText(m_workspace->table().rows.at(tableRow).value(WeightField)),
                                 parent);
        label->setContentsMargins(4, 0, 4, 0);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    });

    // The workspace filters by the query first; these run after it and put the
    // ranked order in place of its filtered one.
    connect(m_workspace->pasteDialog(), &QDialog::accepted, this, &SimilarityPage::reindex);
    connect(m_workspace, &PastedTableWorkspace::keyColumnChanged, this, &SimilarityPage::reindex);
    connect(m_workspace->queryBox(), &QueryBox::queryChanged, this, &SimilarityPage::rank);
    connect(m_pinyinSwitch, &QCheckBox::toggled, this, &SimilarityPage::reindex);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

void SimilarityPage::reindex()
{
    m_index = SimilarityIndex(similarityTexts(m_workspace->table().rows, m_workspace->keyColumn(),
                                              m_pinyinSwitch->isChecked()));
    rank();
}

void SimilarityPage::rank()
{
    PastedTable& table = m_workspace->table();
    const QString query = m_workspace->query();
    QList<int> shown;
    shown.reserve(table.rows.size());
    if (query.isEmpty()) {
        for (int i = 0; i < table.rows.size(); ++i)
            shown.append(i);
    } else {
        for (qsizetype i :
             applyWeights(table.rows, m_index, similarityQuery(query, m_pinyinSwitch->isChecked())))
            shown.append(int(i));
    }
    m_workspace->pagedTable()->setShownRows(shown);
}

QWidget* createSimilarityPage(const PageContext& context)
{
    return new SimilarityPage(context);
}
