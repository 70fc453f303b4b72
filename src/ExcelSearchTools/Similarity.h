#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// |A ∩ B| / |A ∪ B| over the distinct code points A of a and B of b. Order and
// repetition do not count; two empty texts give 0.
double characterSimilarity(const QString& a, const QString& b);

// The code-point sets of many texts, kept so that ranking them against a query
// on every keystroke does not take them apart again.
class SimilarityIndex final {
public:
    SimilarityIndex() = default;
    explicit SimilarityIndex(const QStringList& texts);

    qsizetype size() const { return qsizetype(m_offsets.size()) - 1; }
    // The similarity of the query to every text, in the texts' order.
    std::vector<double> weights(const QString& query) const;

private:
    std::vector<char32_t> m_points; // each text's distinct code points, sorted
    std::vector<qsizetype> m_offsets{0}; // text i owns [m_offsets[i], m_offsets[i+1])
};

// Row positions ordered by weight, highest first; equal weights keep their
// order. The weights themselves are not moved.
std::vector<qsizetype> rankByWeight(const std::vector<double>& weights);

class PastedRow;

// The field that holds a row's weight.
inline const QString WeightField = QStringLiteral("权重");

// What each row is compared by: its key value as pasted (missing gives empty),
// or with pinyin its 关键词.
QStringList similarityTexts(const QList<PastedRow>& rows, const QString& keyColumn, bool pinyin);

// What the query is compared as: itself, or with pinyin its BuildKeyword.
QString similarityQuery(const QString& query, bool pinyin);

// Gives every row its 权重 against the query (rows and index in the same order)
// and returns the order to show them in; the rows keep their own order.
std::vector<qsizetype> applyWeights(QList<PastedRow>& rows, const SimilarityIndex& index,
                                    const QString& comparedQuery);
