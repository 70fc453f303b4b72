#!/usr/bin/python3
"""Builds the pinyin tables that the program embeds (resources/pinyin/).

Sources (both from package registries, neither fetched at build time):
  - characters: pinyin_dict.go of Debian's golang-github-mozillazg-go-pinyin-dev
    (most common reading first);
  - phrases: json/complete.json of npm's @pinyin-pro/data.

    /usr/bin/python3 tools/pinyin/generate.py \
        /usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go \
        /tmp/package/json/complete.json resources/pinyin

Outputs:
  chars.txt    one line per toneless syllable: "syllable<TAB>characters";
               a character's line is its most common reading.
  phrases.txt  one line per phrase: "phrase<TAB>syllable syllable ...".

The program only ever shows toneless readings, so a phrase is kept only when it
can change a result: its toneless reading differs from its characters' default
readings, or it is longer than such a phrase and can overlap it (it would win
and take the overlapped characters back to their own readings). Every other
phrase gives the same result as converting character by character.
"""

import json
import re
import sys
import unicodedata
from pathlib import Path

# Tone marks; the diaeresis (ü) and the circumflex (ê) are letters, not tones.
TONE_MARKS = {"\u0300", "\u0301", "\u0304", "\u030c"}


def toneless(syllable):
    decomposed = unicodedata.normalize("NFD", syllable.strip().lower())
    kept = "".join(c for c in decomposed if c not in TONE_MARKS)
    return unicodedata.normalize("NFC", kept)


def kept_char(c):
    cp = ord(c)
    return cp == 0x3007 or 0x3400 <= cp <= 0x9FA4


def read_chars(path):
    readings = {}
    pattern = re.compile(r'^\s*0x([0-9A-Fa-f]+):\s*"([^"]*)"')
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        m = pattern.match(line)
        if not m:
            continue
        c = chr(int(m.group(1), 16))
        if not kept_char(c):
            continue
        first = m.group(2).split(",")[0]
        if first:
            readings[c] = toneless(first)
    return readings


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: generate.py pinyin_dict.go complete.json OUTDIR")
    chars = read_chars(sys.argv[1])
    words = json.loads(Path(sys.argv[2]).read_text(encoding="utf-8"))
    out = Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)

    # Candidate phrases: 2 to 5 characters, all of them known characters.
    phrases = {}
    for word, entry in words.items():
        if not 2 <= len(word) <= 5 or not all(c in chars for c in word):
            continue
        syllables = [toneless(s) for s in entry[0].split()]
        if len(syllables) != len(word) or any(not s for s in syllables):
            continue
        phrases[word] = syllables

    differing = {w for w, s in phrases.items() if s != [chars[c] for c in w]}

    # For the overlap rule: shortest differing phrase that starts (ends) with a
    # given text and goes beyond it.
    starts, ends = {}, {}
    for q in differing:
        for k in range(1, len(q)):
            starts[q[:k]] = min(starts.get(q[:k], 9), len(q))
            ends[q[-k:]] = min(ends.get(q[-k:], 9), len(q))

    def wins_over_differing(p):
        n = len(p)
        for i in range(n):
            for j in range(i + 2, n + 1):
                if (i, j) != (0, n) and p[i:j] in differing:
                    return True  # contains a shorter one
        for k in range(1, n):
            # p first, its last k characters begin a differing phrase
            if starts.get(p[-k:], 9) < n:
                return True
            # a differing phrase first, ending with p's first k characters
            if ends.get(p[:k], 9) < n:
                return True
        return False

    kept = {w: s for w, s in phrases.items() if w in differing or wins_over_differing(w)}

    by_syllable = {}
    for c in sorted(chars):
        by_syllable.setdefault(chars[c], []).append(c)
    with open(out / "chars.txt", "w", encoding="utf-8", newline="\n") as f:
        for syllable in sorted(by_syllable):
            f.write(f"{syllable}\t{''.join(by_syllable[syllable])}\n")
    with open(out / "phrases.txt", "w", encoding="utf-8", newline="\n") as f:
        for word in sorted(kept):
            f.write(f"{word}\t{' '.join(kept[word])}\n")
    print(f"{len(chars)} characters, {len(by_syllable)} syllables, "
          f"{len(differing)} differing phrases, {len(kept)} phrases kept "
          f"of {len(phrases)}")


if __name__ == "__main__":
    main()
