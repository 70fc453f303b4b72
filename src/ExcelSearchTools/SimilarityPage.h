#pragma once

#include "Similarity.h"

#include <QWidget>

#include <vector>

class PastedTableWorkspace;
class QCheckBox;
struct PageContext;

// "近似查找": ranks every row of a pasted table by how much its key value
// resembles the query (characters in common over characters in either), for
// misspelt names. The ranking orders the view only; the table keeps its paste
// order. With "加入拼音对比" the keywords (with pinyin) are compared instead.
class SimilarityPage final : public QWidget {
    Q_OBJECT
public:
    explicit SimilarityPage(const PageContext& context, QWidget* parent = nullptr);
    ~SimilarityPage() override;

    PastedTableWorkspace* workspace() const { return m_workspace; }
    QCheckBox* pinyinSwitch() const { return m_pinyinSwitch; }

private:
    // The workspace's row order: weighs the rows against the query and orders
    // them by weight; an empty query shows paste order and leaves the weights
    // as they are.
    QList<int> rank(const QString& query);

    PastedTableWorkspace* m_workspace;
    QCheckBox* m_pinyinSwitch;
    // The compared texts of the rows, built again when the rows, the key
    // column or the switch are no longer those it was built from.
    SimilarityIndex m_index;
    bool m_indexStale = true;
    QString m_indexKeyColumn;
    bool m_indexPinyin = false;
};

QWidget* createSimilarityPage(const PageContext& context);
