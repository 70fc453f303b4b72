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

    PastedTableWorkspace* workspace() const { return m_workspace; }
    QCheckBox* pinyinSwitch() const { return m_pinyinSwitch; }

private:
    // The compared texts changed (rows, key column or switch).
    void reindex();
    // Weighs and orders the rows for the current query; an empty query shows
    // paste order and leaves the weights as they are.
    void rank();

    PastedTableWorkspace* m_workspace;
    QCheckBox* m_pinyinSwitch;
    SimilarityIndex m_index;
};

QWidget* createSimilarityPage(const PageContext& context);
