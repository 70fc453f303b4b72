#include "PinyinText.h"

#include "PinyinTables.h"

#include <algorithm>
#include <memory>

namespace pinyin {

namespace {

constexpr int kMaxPhrase = PinyinTables::kMaxPhrase;

// An array of a size known at run time: on the stack when it is small, as it
// is for names.
template <typename T, int Inline>
class Scratch {
public:
    explicit Scratch(size_t size)
    {
        if (size > size_t(Inline)) {
            m_heap = std::make_unique<T[]>(size);
            m_data = m_heap.get();
        }
    }
    T* data() { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }

private:
    T m_inline[Inline];
    std::unique_ptr<T[]> m_heap;
    T* m_data = m_inline;
};

// Look-ups in the compiled tables.
const PinyinTables& t = kPinyinTables;

// Syllable number of a character; 0 when it has none.
std::uint16_t syllableOf(char16_t c)
{
    const int slot = PinyinTables::slot(c);
    return slot < 0 ? 0 : t.charSyllable[slot];
}

// Bit n is set when a phrase of n characters starts with c.
unsigned phraseLengthsFrom(char16_t c)
{
    const int slot = PinyinTables::slot(c);
    return slot < 0 ? 0 : t.phraseFrom[slot];
}

// False when no phrase starts with these two characters (may be true for some
// pairs that start none). Keeps most phrase look-ups off the table.
bool mayStartPhrase(char16_t a, char16_t b)
{
    const std::uint32_t bit = PinyinTables::pairBit(a, b);
    return (t.pairs[bit >> 6] >> (bit & 63)) & 1;
}

// Readings (syllable numbers) of the phrase, or null.
const std::uint16_t* phrase(const char16_t* text, int length)
{
    if (t.phraseCount == 0)
        return nullptr;
    std::uint32_t slot = PinyinTables::hash(text, length) & t.phraseMask;
    while (const std::uint32_t entry = t.phraseTable[slot]) {
        const std::uint32_t start = t.phraseStart[entry - 1];
        if (t.phraseStart[entry] - start == std::uint32_t(length)
            && std::equal(text, text + length, t.phraseText + start))
            return t.phraseReading + start;
        slot = (slot + 1) & t.phraseMask;
    }
    return nullptr;
}

struct Match {
    int start;
    int length;
    const std::uint16_t* readings;
};

} // namespace

void ChooseReadings(std::u16string_view text, std::uint16_t* readings)
{
    const char16_t* chars = text.data();
    const int n = int(text.size());
    bool anyPhrase = false;
    for (int i = 0; i < n; ++i) {
        readings[i] = syllableOf(chars[i]);
        anyPhrase = anyPhrase || (i + 1 < n && phraseLengthsFrom(chars[i]) != 0);
    }
    if (!anyPhrase)
        return;

    // At most one match per length from 2 to kMaxPhrase at each start.
    Scratch<Match, 16> matches(size_t(n) * (kMaxPhrase - 1));
    int matchCount = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const unsigned lengths = phraseLengthsFrom(chars[i]);
        if (!lengths || !mayStartPhrase(chars[i], chars[i + 1]))
            continue;
        for (int length = std::min(kMaxPhrase, n - i); length >= 2; --length) {
            if (!(lengths & (1u << length)))
                continue;
            if (const std::uint16_t* r = phrase(chars + i, length))
                matches[matchCount++] = {i, length, r};
        }
    }
    if (matchCount == 0)
        return;
    // Of overlapping phrases the longer wins, of equally long ones the earlier.
    std::stable_sort(matches.data(), matches.data() + matchCount, [](const Match& a, const Match& b) {
        return a.length != b.length ? a.length > b.length : a.start < b.start;
    });
    Scratch<bool, 64> taken{size_t(n)};
    std::fill(taken.data(), taken.data() + n, false);
    for (int k = 0; k < matchCount; ++k) {
        const Match& m = matches[k];
        if (std::any_of(taken.data() + m.start, taken.data() + m.start + m.length, [](bool b) { return b; }))
            continue;
        for (int j = 0; j < m.length; ++j) {
            taken[m.start + j] = true;
            readings[m.start + j] = m.readings[j];
        }
    }
}

std::u16string_view Syllable(std::uint16_t number)
{
    const std::uint16_t start = t.syllableStart[number - 1];
    return std::u16string_view(t.syllablePool + start, size_t(t.syllableStart[number] - start));
}

void AppendKeyword(std::u16string_view value, std::u16string& out)
{
    // Only the first dot goes: it joins a transcribed given name to the family
    // name, and the pinyin should read as one word (phrases may span the gap).
    static constexpr char16_t kDot = 0x00B7;
    const size_t dot = value.find(kDot);
    Scratch<char16_t, 64> joinedBuffer(dot == std::u16string_view::npos ? 0 : value.size() - 1);
    std::u16string_view text = value;
    if (dot != std::u16string_view::npos) {
        std::copy(value.begin(), value.begin() + dot, joinedBuffer.data());
        std::copy(value.begin() + dot + 1, value.end(), joinedBuffer.data() + dot);
        text = std::u16string_view(joinedBuffer.data(), value.size() - 1);
    }
    Scratch<std::uint16_t, 64> readings(text.size());
    ChooseReadings(text, readings.data());

    size_t fullSize = 0;
    for (size_t i = 0; i < text.size(); ++i)
        fullSize += readings[i] == 0 ? 1 : Syllable(readings[i]).size();
    out.reserve(out.size() + value.size() + fullSize + text.size() + 2);
    out.append(value);
    out.push_back(u'|');
    for (size_t i = 0; i < text.size(); ++i) {
        if (readings[i] == 0)
            out.push_back(text[i]);
        else
            out.append(Syllable(readings[i]));
    }
    out.push_back(u'|');
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(readings[i] == 0 ? text[i] : Syllable(readings[i]).front());
}

} // namespace pinyin
