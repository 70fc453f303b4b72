#include "SimilarityPage.h"

#include "DecimalText.h"

#include "shell/PageContext.h"
#include "widgets/OwnColumnDelegate.h"
#include "widgets/PagedTable.h"
#include "widgets/PastedTableWorkspace.h"

#include <QCheckBox>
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

// The 权重 cells: the weight as text, painted; the whole of it in the tooltip.
class WeightDelegate final : public OwnColumnDelegate {
public:
    WeightDelegate(const PastedTableWorkspace* workspace, QObject* parent)
        : OwnColumnDelegate(parent)
        , m_workspace(workspace)
    {
    }

    QString cellText(const QModelIndex& index) const override
    {
        const int row = tableRow(index);
        const QList<PastedRow>& rows = m_workspace->table().rows;
        return row >= 0 && row < rows.size() ? weightText(rows[row].value(WeightField)) : QString();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        OwnColumnDelegate::initStyleOption(option, index);
        option->text = cellText(index);
        option->features |= QStyleOptionViewItem::HasDisplay;
    }

private:
    const PastedTableWorkspace* m_workspace;
};

} // namespace

SimilarityPage::SimilarityPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_workspace(new PastedTableWorkspace(context.host, this))
    , m_pinyinSwitch(new QCheckBox(QStringLiteral("加入拼音对比"), this))
{
    m_pinyinSwitch->setChecked(false);
    m_workspace->addControl(m_pinyinSwitch);
    m_workspace->setOwnColumn(WeightField, new WeightDelegate(m_workspace, this));
    // Room for a weight written out in full (0.6666666666666666).
    m_workspace->pagedTable()->setOwnColumnWidth(160);

    // The workspace asks for the order on every change of query, rows and key
    // column; the rows are new after a paste, so the index is built again.
    connect(m_workspace, &PastedTableWorkspace::tableReplaced, this, [this] { m_indexStale = true; });
    connect(m_pinyinSwitch, &QCheckBox::toggled, m_workspace, &PastedTableWorkspace::refresh);
    m_workspace->setRowOrder([this](const QString& query) { return rank(query); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

QList<int> SimilarityPage::rank(const QString& query)
{
    PastedTable& table = m_workspace->table();
    const bool pinyin = m_pinyinSwitch->isChecked();
    if (m_indexStale || m_indexKeyColumn != m_workspace->keyColumn() || m_indexPinyin != pinyin) {
        m_index = SimilarityIndex(similarityTexts(table.rows, m_workspace->keyColumn(), pinyin));
        m_indexStale = false;
        m_indexKeyColumn = m_workspace->keyColumn();
        m_indexPinyin = pinyin;
    }
    QList<int> shown;
    shown.reserve(table.rows.size());
    if (query.isEmpty()) {
        for (int i = 0; i < table.rows.size(); ++i)
            shown.append(i);
    } else {
        for (qsizetype i : applyWeights(table.rows, m_index, similarityQuery(query, pinyin)))
            shown.append(int(i));
    }
    return shown;
}

SimilarityPage::~SimilarityPage()
{
    // The focus leaves the table's editor while the page goes (before its
    // children do): by then the cells must no longer ask this page.
    m_workspace->pagedTable()->releaseDelegate();
}

QWidget* createSimilarityPage(const PageContext& context)
{
    return new SimilarityPage(context);
}
