#include "Pinyin.h"

#include <QFile>
#include <QVarLengthArray>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include <algorithm>
#include <vector>

static void initPinyinResources()
{
    // The tables live in a static library; its resources must be registered by hand.
    Q_INIT_RESOURCE(pinyin);
}

namespace {

constexpr char16_t kFirst = 0x3400;
constexpr char16_t kLast = 0x9FA4;
constexpr char16_t kZero = 0x3007; // 〇
constexpr int kMaxPhrase = 5;

// Slot of a character in the per-character tables; -1 for characters without a
// reading.
inline int charSlot(char16_t c)
{
    if (c >= kFirst && c <= kLast)
        return c - kFirst + 1;
    return c == kZero ? 0 : -1;
}
constexpr int kSlots = kLast - kFirst + 2;

class Dictionary {
public:
    Dictionary();
    static const Dictionary& instance()
    {
        static const Dictionary dictionary;
        return dictionary;
    }

    // Syllable number + 1 of a character; 0 when it has none.
    quint16 syllableOf(char16_t c) const
    {
        const int slot = charSlot(c);
        return slot < 0 ? 0 : m_charSyllable[slot];
    }
    // Bit n is set when a phrase of n characters starts with c.
    unsigned phraseLengthsFrom(char16_t c) const
    {
        const int slot = charSlot(c);
        return slot < 0 ? 0 : m_phraseFrom[slot];
    }
    // False when no phrase starts with these two characters (may be true for
    // some pairs that start none). Keeps most phrase look-ups off the table.
    bool mayStartPhrase(char16_t a, char16_t b) const
    {
        const quint32 bit = pairBit(a, b);
        return (m_pairs[bit >> 6] >> (bit & 63)) & 1;
    }
    // Readings (syllable number + 1 each) of the phrase, or null.
    const quint16* phrase(const char16_t* text, int length) const;

    const QString& syllable(quint16 number) const { return m_syllables[number - 1]; }

private:
    static quint32 hash(const char16_t* text, int length)
    {
        quint32 h = 2166136261u;
        for (int i = 0; i < length; ++i)
            h = (h ^ text[i]) * 16777619u;
        return h;
    }
    void load();
    static quint32 pairBit(char16_t a, char16_t b)
    {
        return ((quint32(a) * 2654435761u) ^ (quint32(b) * 40503u)) >> (32 - kPairBits);
    }
    static constexpr int kPairBits = 20;
    std::vector<quint64> m_pairs = std::vector<quint64>((1u << kPairBits) / 64, 0);

    std::vector<QString> m_syllables;
    std::vector<quint16> m_charSyllable = std::vector<quint16>(kSlots, 0);
    std::vector<quint8> m_phraseFrom = std::vector<quint8>(kSlots, 0);
    // Phrases: their characters and, at the same offsets, their readings.
    std::vector<char16_t> m_phraseText;
    std::vector<quint16> m_phraseReading;
    struct Phrase {
        quint32 offset;
        quint32 length;
    };
    std::vector<Phrase> m_phrases;
    // Open addressing over m_phrases (index + 1; 0 is free).
    std::vector<quint32> m_table;
    quint32 m_mask = 0;
};

QByteArray readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

Dictionary::Dictionary()
{
    initPinyinResources();
    load();
}

void Dictionary::load()
{
    const QString chars = QString::fromUtf8(readResource(QStringLiteral(":/pinyin/chars.txt")));
    for (QStringView line : QStringView(chars).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0)
            continue;
        m_syllables.push_back(line.left(tab).toString());
        const auto number = static_cast<quint16>(m_syllables.size());
        for (QChar c : line.mid(tab + 1)) {
            const int slot = charSlot(c.unicode());
            if (slot >= 0)
                m_charSyllable[slot] = number;
        }
    }

    // The phrase file is big: it is read as bytes, without a decoded copy.
    std::unordered_map<std::string_view, quint16> syllableNumbers;
    std::vector<QByteArray> syllableBytes;
    syllableBytes.reserve(m_syllables.size());
    for (size_t i = 0; i < m_syllables.size(); ++i) {
        syllableBytes.push_back(m_syllables[i].toUtf8());
        syllableNumbers.emplace(std::string_view(syllableBytes.back().constData(),
                                                 size_t(syllableBytes.back().size())),
                                static_cast<quint16>(i + 1));
    }

    const QByteArray phrases = readResource(QStringLiteral(":/pinyin/phrases.txt"));
    m_phraseText.reserve(size_t(phrases.size()) / 6);
    m_phraseReading.reserve(size_t(phrases.size()) / 6);
    m_phrases.reserve(size_t(phrases.size()) / 20);
    const char* p = phrases.constData();
    const char* const end = p + phrases.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const auto offset = static_cast<quint32>(m_phraseText.size());
        bool usable = true;
        // The phrase: characters of the kept range, all three bytes long in UTF-8.
        while (p < lineEnd && *p != '\t') {
            const auto b0 = quint8(p[0]);
            if ((b0 & 0xF0) != 0xE0 || lineEnd - p < 3) {
                usable = false;
                break;
            }
            const auto c = char16_t(((b0 & 0x0F) << 12) | ((quint8(p[1]) & 0x3F) << 6)
                                    | (quint8(p[2]) & 0x3F));
            usable = usable && charSlot(c) >= 0;
            m_phraseText.push_back(c);
            p += 3;
        }
        const quint32 length = quint32(m_phraseText.size()) - offset;
        // Its readings, one syllable per character, separated by spaces.
        if (p < lineEnd)
            ++p;
        while (usable && p < lineEnd) {
            const char* wordEnd = p;
            while (wordEnd < lineEnd && *wordEnd != ' ')
                ++wordEnd;
            const auto found = syllableNumbers.find(std::string_view(p, size_t(wordEnd - p)));
            usable = found != syllableNumbers.end();
            if (usable)
                m_phraseReading.push_back(found->second);
            p = wordEnd < lineEnd ? wordEnd + 1 : wordEnd;
        }
        p = lineEnd + 1;
        if (!usable || length < 2 || length > kMaxPhrase
            || m_phraseReading.size() != m_phraseText.size()) {
            m_phraseText.resize(offset);
            m_phraseReading.resize(offset);
            continue;
        }
        m_phrases.push_back({offset, length});
        m_phraseFrom[charSlot(m_phraseText[offset])] |= quint8(1u << length);
        const quint32 bit = pairBit(m_phraseText[offset], m_phraseText[offset + 1]);
        m_pairs[bit >> 6] |= quint64(1) << (bit & 63);
    }

    quint32 size = 1;
    while (size < m_phrases.size() * 2)
        size <<= 1;
    m_table.assign(size, 0);
    m_mask = size - 1;
    for (size_t i = 0; i < m_phrases.size(); ++i) {
        const Phrase& p = m_phrases[i];
        quint32 slot = hash(m_phraseText.data() + p.offset, int(p.length)) & m_mask;
        while (m_table[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_table[slot] = static_cast<quint32>(i + 1);
    }
}

const quint16* Dictionary::phrase(const char16_t* text, int length) const
{
    if (m_phrases.empty())
        return nullptr;
    quint32 slot = hash(text, length) & m_mask;
    while (const quint32 entry = m_table[slot]) {
        const Phrase& p = m_phrases[entry - 1];
        if (int(p.length) == length
            && std::equal(text, text + length, m_phraseText.data() + p.offset))
            return m_phraseReading.data() + p.offset;
        slot = (slot + 1) & m_mask;
    }
    return nullptr;
}

struct Match {
    int start;
    int length;
    const quint16* readings;
};

// Readings (syllable number + 1, or 0) of every character of text.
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
            const QString& syllable = dict.syllable(readings[i]);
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
