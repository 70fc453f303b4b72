#pragma once

#include <cstdint>

// The pinyin tables, compiled at build time from resources/pinyin/ by
// tools/pinyin/compile_tables.py into constant arrays of the executable. They are
// used where they lie: nothing is read or parsed at start, and only the pages
// of the arrays that a conversion touches are ever loaded. Standard C++ only, so
// that a program without Qt can convert too.
struct PinyinTables {
    static constexpr char16_t kFirst = 0x3400;
    static constexpr char16_t kLast = 0x9FA4;
    static constexpr char16_t kZero = 0x3007; // 〇
    static constexpr int kSlots = kLast - kFirst + 2;
    static constexpr int kMaxPhrase = 5;
    static constexpr int kPairBits = 20;

    // Slot of a character in the per-character arrays; -1 for characters that
    // have no reading.
    static constexpr int slot(char16_t c)
    {
        if (c >= kFirst && c <= kLast)
            return c - kFirst + 1;
        return c == kZero ? 0 : -1;
    }
    // FNV-1a over UTF-16 units: the key of the phrase table.
    static constexpr std::uint32_t hash(const char16_t* text, int length)
    {
        std::uint32_t h = 2166136261u;
        for (int i = 0; i < length; ++i)
            h = (h ^ text[i]) * 16777619u;
        return h;
    }
    // Bit of the pair filter for two first characters.
    static constexpr std::uint32_t pairBit(char16_t a, char16_t b)
    {
        return ((std::uint32_t(a) * 2654435761u) ^ (std::uint32_t(b) * 40503u)) >> (32 - kPairBits);
    }

    // Syllable n (1-based): syllablePool[syllableStart[n - 1] .. syllableStart[n]).
    const char16_t* syllablePool;
    const std::uint16_t* syllableStart;
    int syllableCount;
    // Per slot: number of the most common reading's syllable, 0 for none.
    const std::uint16_t* charSyllable;
    // Per slot: bit n set when a phrase of n characters starts with the character.
    const std::uint8_t* phraseFrom;
    // kPairBits bits: set for pairBit() of every phrase's first two characters.
    const std::uint64_t* pairs;
    // Phrase i (sorted by text): phraseText[phraseStart[i] .. phraseStart[i + 1])
    // with the syllable numbers at the same offsets of phraseReading.
    const char16_t* phraseText;
    const std::uint16_t* phraseReading;
    const std::uint32_t* phraseStart;
    int phraseCount;
    // Open addressing over the phrases by hash(): phrase index + 1, 0 for free.
    const std::uint32_t* phraseTable;
    std::uint32_t phraseMask;
};

extern const PinyinTables kPinyinTables;
