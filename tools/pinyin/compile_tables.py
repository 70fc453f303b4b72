#!/usr/bin/python3
"""Compiles the text tables (resources/pinyin/) into C++ arrays that the program
uses in place: nothing is parsed or built when it starts.

    compile_tables.py chars.txt phrases.txt OUT.cpp

Run by the build (CMake) whenever a table or this script changes; only the
standard library is needed. The layout is declared in src/pinyin/PinyinTables.h:

  syllables      every toneless syllable, one pool of UTF-16 units with start
                 offsets; syllable n (1-based) is pool[start[n-1]:start[n]]
  charSyllable   syllable number of each character slot (0: no reading); slot 0
                 is 〇, slot c - 0x3400 + 1 a character of U+3400..U+9FA4
  phraseFrom     per slot: bit n set when a phrase of n characters starts there
  pairs          a bit per hashed pair of first characters (see pair_bit)
  phrases        text and readings in two parallel pools, start offsets per
                 phrase (sorted by text), and an open-addressing table over them
                 keyed by the FNV-1a hash of the text (see fnv1a)

The hash functions here and in src/pinyin/PinyinTables.h must agree; the
pinyin table test converts every character and phrase of the text tables through the
compiled ones.

A phrase with a syllable that chars.txt does not have (19 of them: dia, ng) is
left out, as the program always has; any other malformed line stops the build.
"""

import sys
from pathlib import Path

FIRST, LAST, ZERO = 0x3400, 0x9FA4, 0x3007
SLOTS = LAST - FIRST + 2
MAX_PHRASE = 5
PAIR_BITS = 20


def char_slot(c):
    cp = ord(c)
    if FIRST <= cp <= LAST:
        return cp - FIRST + 1
    return 0 if cp == ZERO else -1


def fnv1a(text):
    h = 2166136261
    for c in text:
        h = ((h ^ ord(c)) * 16777619) & 0xFFFFFFFF
    return h


def pair_bit(a, b):
    return (((ord(a) * 2654435761) & 0xFFFFFFFF) ^ ((ord(b) * 40503) & 0xFFFFFFFF)) >> (32 - PAIR_BITS)


def fail(path, number, why):
    sys.exit(f"{path}:{number}: {why}")


def read_chars(path):
    syllables, char_syllable = [], [0] * SLOTS
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").split("\n"), 1):
        if not line:
            continue
        syllable, tab, chars = line.partition("\t")
        if not tab or not syllable:
            fail(path, number, "expected 'syllable<TAB>characters'")
        syllables.append(syllable)
        for c in chars:
            slot = char_slot(c)
            if slot < 0:
                fail(path, number, f"U+{ord(c):04X} is outside the kept range")
            char_syllable[slot] = len(syllables)
    return syllables, char_syllable


def read_phrases(path, syllable_numbers):
    phrases = {}
    for number, line in enumerate(Path(path).read_text(encoding="utf-8").split("\n"), 1):
        if not line:
            continue
        text, tab, reading = line.partition("\t")
        words = reading.split(" ")
        if not tab or not 2 <= len(text) <= MAX_PHRASE or len(words) != len(text):
            fail(path, number, "expected 2 to 5 characters, a tab and one syllable each")
        if any(char_slot(c) < 0 for c in text):
            fail(path, number, "a character outside the kept range")
        if any(w not in syllable_numbers for w in words):
            # A reading no character has as its most common one (发嗲 fa dia,
            # 嗯帮忙 ng ...): the program has never used these phrases.
            continue
        if text in phrases:
            fail(path, number, f"{text} a second time")
        phrases[text] = [syllable_numbers[w] for w in words]
    return phrases


def array(out, ctype, name, values, per_line=24):
    out.append(f"const {ctype} {name}[] = {{")
    for i in range(0, len(values), per_line):
        out.append(",".join(str(v) for v in values[i:i + per_line]) + ",")
    out.append("};")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: compile_tables.py chars.txt phrases.txt OUT.cpp")
    syllables, char_syllable = read_chars(sys.argv[1])
    if len(syllables) >= 0xFFFF:
        sys.exit("too many syllables for 16 bits")
    numbers = {s: i + 1 for i, s in enumerate(syllables)}
    phrases = read_phrases(sys.argv[2], numbers)

    pool, starts = [], [0]
    for s in syllables:
        pool.extend(ord(c) for c in s)
        starts.append(len(pool))

    phrase_from = [0] * SLOTS
    pairs = [0] * ((1 << PAIR_BITS) // 64)
    text_pool, reading_pool, phrase_starts = [], [], [0]
    order = sorted(phrases)
    for text in order:
        text_pool.extend(ord(c) for c in text)
        reading_pool.extend(phrases[text])
        phrase_starts.append(len(text_pool))
        phrase_from[char_slot(text[0])] |= 1 << len(text)
        bit = pair_bit(text[0], text[1])
        pairs[bit >> 6] |= 1 << (bit & 63)

    size = 1
    while size < len(order) * 2:
        size <<= 1
    table = [0] * size
    for index, text in enumerate(order):
        slot = fnv1a(text) & (size - 1)
        while table[slot]:
            slot = (slot + 1) & (size - 1)
        table[slot] = index + 1

    out = [
        "// Generated by tools/pinyin/compile_tables.py from resources/pinyin/; do not edit.",
        '#include "pinyin/PinyinTables.h"',
        "",
        "namespace {",
    ]
    array(out, "char16_t", "kSyllablePool", pool)
    array(out, "std::uint16_t", "kSyllableStart", starts)
    array(out, "std::uint16_t", "kCharSyllable", char_syllable)
    array(out, "std::uint8_t", "kPhraseFrom", phrase_from)
    array(out, "std::uint64_t", "kPairs", [f"{p}u" for p in pairs], 8)
    array(out, "char16_t", "kPhraseText", text_pool)
    array(out, "std::uint16_t", "kPhraseReading", reading_pool)
    array(out, "std::uint32_t", "kPhraseStart", phrase_starts)
    array(out, "std::uint32_t", "kPhraseTable", table)
    out += [
        "} // namespace",
        "",
        "extern const PinyinTables kPinyinTables;",
        "constinit const PinyinTables kPinyinTables{",
        f"    kSyllablePool, kSyllableStart, {len(syllables)},",
        "    kCharSyllable, kPhraseFrom, kPairs,",
        f"    kPhraseText, kPhraseReading, kPhraseStart, {len(order)},",
        f"    kPhraseTable, {size - 1}u,",
        "};",
        "",
    ]
    static_checks = [
        f"static_assert(sizeof(kCharSyllable) / sizeof(kCharSyllable[0]) == PinyinTables::kSlots);",
        f"static_assert(sizeof(kPairs) * 8 == (1u << PinyinTables::kPairBits));",
    ]
    Path(sys.argv[3]).write_text("\n".join(out + static_checks) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
