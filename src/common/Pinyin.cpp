#include "Pinyin.h"

#include "PinyinTables.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr int kMaxPhrase = PinyinTables::kMaxPhrase;

// Look-ups in the compiled tables.
class Dictionary {
public:
    static const Dictionary& instance()
    {
        static constexpr Dictionary dictionary{kPinyinTables};
        return dictionary;
    }

    // Syllable number of a character; 0 when it has none.
    quint16 syllableOf(char16_t c) const
    {
        const int slot = PinyinTables::slot(c);
        return slot < 0 ? 0 : t.charSyllable[slot];
    }
    // Bit n is set when a phrase of n characters starts with c.
    unsigned phraseLengthsFrom(char16_t c) const
    {
        const int slot = PinyinTables::slot(c);
        return slot < 0 ? 0 : t.phraseFrom[slot];
    }
    // False when no phrase starts with these two characters (may be true for
    // some pairs that start none). Keeps most phrase look-ups off the table.
    bool mayStartPhrase(char16_t a, char16_t b) const
    {
        const quint32 bit = PinyinTables::pairBit(a, b);
        return (t.pairs[bit >> 6] >> (bit & 63)) & 1;
    }
    // Readings (syllable numbers) of the phrase, or null.
    const quint16* phrase(const char16_t* text, int length) const
    {
        if (t.phraseCount == 0)
            return nullptr;
        quint32 slot = PinyinTables::hash(text, length) & t.phraseMask;
        while (const quint32 entry = t.phraseTable[slot]) {
            const quint32 start = t.phraseStart[entry - 1];
            if (t.phraseStart[entry] - start == quint32(length)
                && std::equal(text, text + length, t.phraseText + start))
                return t.phraseReading + start;
            slot = (slot + 1) & t.phraseMask;
        }
        return nullptr;
    }

    QStringView syllable(quint16 number) const
    {
        const quint16 start = t.syllableStart[number - 1];
        return QStringView(t.syllablePool + start, t.syllableStart[number] - start);
    }

    const PinyinTables& t;
};

struct Match {
    int start;
    int length;
    const quint16* readings;
};

// Readings (syllable number, or 0 for none) of every character of text.
template <typename Buffer>
void chooseReadings(const Dictionary& dict, QStringView text, Buffer& readings)
{
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    readings.resize(n);
    bool anyPhrase = false;
    for (int i = 0; i < n; ++i) {
        readings[i] = dict.syllableOf(chars[i]);
        anyPhrase = anyPhrase || (i + 1 < n && dict.phraseLengthsFrom(chars[i]) != 0);
    }
    if (!anyPhrase)
        return;

    QVarLengthArray<Match, 16> matches;
    for (int i = 0; i + 1 < n; ++i) {
        const unsigned lengths = dict.phraseLengthsFrom(chars[i]);
        if (!lengths || !dict.mayStartPhrase(chars[i], chars[i + 1]))
            continue;
        for (int length = std::min(kMaxPhrase, n - i); length >= 2; --length) {
            if (!(lengths & (1u << length)))
                continue;
            if (const quint16* r = dict.phrase(chars + i, length))
                matches.append({i, length, r});
        }
    }
    if (matches.isEmpty())
        return;
    // Of overlapping phrases the longer wins, of equally long ones the earlier.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.length != b.length ? a.length > b.length : a.start < b.start;
    });
    QVarLengthArray<bool, 64> taken(n);
    std::fill(taken.begin(), taken.end(), false);
    for (const Match& m : matches) {
        if (std::any_of(taken.begin() + m.start, taken.begin() + m.start + m.length,
                        [](bool t) { return t; }))
            continue;
        for (int k = 0; k < m.length; ++k) {
            taken[m.start + k] = true;
            readings[m.start + k] = m.readings[k];
        }
    }
}

} // namespace

void AppendPinyin(QStringView text, QString& full, QString& initials)
{
    const Dictionary& dict = Dictionary::instance();
    QVarLengthArray<quint16, 64> readings;
    chooseReadings(dict, text, readings);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (readings[i] == 0) {
            full.append(text[i]);
            initials.append(text[i]);
        } else {
            const QStringView syllable = dict.syllable(readings[i]);
            full.append(syllable);
            initials.append(syllable.front());
        }
    }
}

QString PinyinFull(QStringView text)
{
    const Dictionary& dict = Dictionary::instance();
    QVarLengthArray<quint16, 64> readings;
    chooseReadings(dict, text, readings);
    QString out;
    out.reserve(text.size() * 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (readings[i] == 0)
            out.append(text[i]);
        else
            out.append(dict.syllable(readings[i]));
    }
    return out;
}

QString PinyinInitials(QStringView text)
{
    const Dictionary& dict = Dictionary::instance();
    QVarLengthArray<quint16, 64> readings;
    chooseReadings(dict, text, readings);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append(readings[i] == 0 ? text[i] : dict.syllable(readings[i]).front());
    return out;
}
