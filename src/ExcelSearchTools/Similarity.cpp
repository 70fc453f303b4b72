#include "Similarity.h"

#include "table/Keyword.h"
#include "table/PastedTable.h"

#include <algorithm>

namespace {

// Appends the distinct code points of text to out, sorted. A lone surrogate
// counts as a code point of its own.
void appendCodePointSet(const QString& text, std::vector<char32_t>& out)
{
    const size_t start = out.size();
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end) {
        char32_t cp = p->unicode();
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(p[0], p[1]);
            ++p;
        }
        ++p;
        out.push_back(cp);
    }
    std::sort(out.begin() + qsizetype(start), out.end());
    out.erase(std::unique(out.begin() + qsizetype(start), out.end()), out.end());
}

double jaccard(const char32_t* a, size_t aSize, const char32_t* b, size_t bSize)
{
    size_t common = 0;
    size_t i = 0;
    size_t j = 0;
    while (i < aSize && j < bSize) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    const size_t all = aSize + bSize - common;
    return all == 0 ? 0.0 : double(common) / double(all);
}

} // namespace

double characterSimilarity(const QString& a, const QString& b)
{
    std::vector<char32_t> setA;
    std::vector<char32_t> setB;
    appendCodePointSet(a, setA);
    appendCodePointSet(b, setB);
    return jaccard(setA.data(), setA.size(), setB.data(), setB.size());
}

SimilarityIndex::SimilarityIndex(const QStringList& texts)
{
    m_offsets.reserve(size_t(texts.size()) + 1);
    for (const QString& text : texts) {
        appendCodePointSet(text, m_points);
        m_offsets.push_back(qsizetype(m_points.size()));
    }
}

namespace {

// The query's code points for quick membership tests: ASCII (the pinyin letters
// and "|" that fill keywords) in a bit mask, the rest in a short sorted list.
struct QuerySet {
    explicit QuerySet(const QString& query)
    {
        std::vector<char32_t> points;
        appendCodePointSet(query, points);
        size = points.size();
        for (char32_t cp : points) {
            if (cp < 128)
                ascii[cp >> 6] |= quint64(1) << (cp & 63);
            else
                others.push_back(cp);
        }
    }
    bool contains(char32_t cp) const
    {
        if (cp < 128)
            return (ascii[cp >> 6] >> (cp & 63)) & 1;
        return std::binary_search(others.begin(), others.end(), cp);
    }

    quint64 ascii[2] = {0, 0};
    std::vector<char32_t> others;
    size_t size = 0;
};

} // namespace

std::vector<double> SimilarityIndex::weights(const QString& query) const
{
    const QuerySet querySet(query);
    std::vector<double> out;
    out.reserve(size_t(size()));
    for (size_t i = 0; i + 1 < m_offsets.size(); ++i) {
        const char32_t* row = m_points.data() + m_offsets[i];
        const size_t rowSize = size_t(m_offsets[i + 1] - m_offsets[i]);
        size_t common = 0;
        for (size_t k = 0; k < rowSize; ++k)
            common += querySet.contains(row[k]);
        const size_t all = querySet.size + rowSize - common;
        out.push_back(all == 0 ? 0.0 : double(common) / double(all));
    }
    return out;
}

std::vector<qsizetype> rankByWeight(const std::vector<double>& weights)
{
    std::vector<qsizetype> order(weights.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return weights[size_t(a)] > weights[size_t(b)]; });
    return order;
}

QStringList similarityTexts(const QList<PastedRow>& rows, const QString& keyColumn, bool pinyin)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (const PastedRow& row : rows)
        texts.append(pinyin ? row.keyword() : row.text(keyColumn));
    return texts;
}

QString similarityQuery(const QString& query, bool pinyin)
{
    return pinyin ? BuildKeyword(query) : query;
}

std::vector<qsizetype> applyWeights(QList<PastedRow>& rows, const SimilarityIndex& index,
                                    const QString& comparedQuery)
{
    const std::vector<double> weights = index.weights(comparedQuery);
    const qsizetype n = std::min(rows.size(), qsizetype(weights.size()));
    for (qsizetype i = 0; i < n; ++i)
        rows[i].set(WeightField, weights[size_t(i)]);
    return rankByWeight(weights);
}
