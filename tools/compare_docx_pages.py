#!/usr/bin/python3
"""Compares the document view's pages with LibreOffice's for .docx files.

    tools/compare_docx_pages.py --driver build/bench/orvane-bench --work /tmp/cmp \
        [--cache /tmp/lo-cache] [--jobs 4] FILE_OR_DIR...

For every .docx: `orvane-bench render-docx` gives our page count and pages.txt;
`soffice --headless --convert-to pdf` then `pdftotext` give LibreOffice's. Prints
one line per file (our pages, LibreOffice's, pages whose text matches, how the
document breaks its pages, whether the whole document holds LibreOffice's
characters) and a summary with the shares that count: documents with the same
page count, documents within 10 % of it, documents whose characters equal
LibreOffice's text. Text is compared without white space; "chars" also accepts a
page holding the same characters in another order (table cells are read in
another order by pdftotext).

LibreOffice's PDFs are kept in --cache under the file's SHA-1, so a second run
converts nothing; --jobs conversions run at once, each in a profile of its own.
LibreOffice converts a copy that has the file's own name (a FILENAME field shows
it), each batch in a folder of its own with no name twice.

Each run has a time limit; a crash or a time-out of the driver is reported as such.
Needs LibreOffice and poppler-utils (scripts/setup installs both).
"""

import argparse
import collections
import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys
import zipfile


def docx_files(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for f in sorted(files):
                    if f.lower().endswith(".docx"):
                        yield os.path.join(root, f)
        else:
            yield p


def explicit_breaks(path):
    """Number of page breaks the document asks for itself, or None if unreadable."""
    try:
        with zipfile.ZipFile(path) as z:
            xml = z.read("word/document.xml").decode("utf-8", "replace")
    except Exception:
        return None
    n = len(re.findall(r'<w:br [^>]*w:type="page"', xml))
    n += len(re.findall(r"<w:pageBreakBefore(?: w:val=\"(?:1|true|on)\")?\s*/>", xml))
    n += max(0, len(re.findall(r"<w:sectPr[ >]", xml)) - 1)
    return n


# What pdftotext cannot give back of LibreOffice's pages, taken out of both sides:
# bullets and symbols drawn from a symbol font (its PDF gives them as the font's
# private codes F000-F0FF, we show the Unicode sign); a hyphen before a letter or
# digit, since pdftotext joins a line ending in a hyphen to the next and leaves no
# way to tell a word cut at a line's end from a hyphen written in the text
# ("Санкт-Петербург" broken after its hyphen reads "СанктПетербург", and
# "Forschungs- und" "Forschungsund"), and a hyphen that ends a line, since it
# also joins one before a bracket or a list's bullet ("Fortpflanzungs-" and
# "(Transformations" read "Fortpflanzungs(Transformations") and where lines end
# differs between the two; for that same reason a hyphen followed by a space,
# which ends a line on one side and stands inside one on the other (one program
# breaks "Претендент - ….." before the hyphen, the other after it; and pdftotext
# puts the next table cell's text on a cell's line after its last hyphen,
# "560-95- № 2 к"); and the direction marks it puts around right-to-left
# and embedded left-to-right runs, which the document does not hold. Bullets go
# first, so that a hyphen before one is seen as before the text after it.
BULLETS = re.compile("[\u2022\u25aa\u25a1\u27a2\u2713\u2756\u25a0\u25e6\u25cf\u25cb\uf000-\uf0ff]")
MARKS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")


def norm(text):
    text = BULLETS.sub("", MARKS.sub("", text))
    text = re.sub(r"-\s*(?=[^\W_])|-[ \t]*(?=[\n\f]|$)|-[ \t]+", "", text)
    return re.sub(r"\s+", "", text)


def run(cmd, timeout):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def convert(todo, outdir, profile, batch, work):
    """Converts (SHA-1, path) pairs with one LibreOffice profile, in batches each with
    a time limit, so a file that hangs it costs one batch only. Each batch converts
    copies under the files' own names, none twice in a batch, and its PDFs are then
    kept under the SHA-1."""
    batches = []
    for name, path in todo:
        base = os.path.basename(path)
        for b in batches:
            if len(b) < batch and base not in b:
                b[base] = name
                break
        else:
            batches.append({base: name})
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(work, name + ".docx"), "wb") as g:
            g.write(data)
    for k, b in enumerate(batches):
        lo_in = os.path.join(work, "batch-%d" % k)
        lo_pdf = os.path.join(work, "pdf-%d" % k)
        os.makedirs(lo_in, exist_ok=True)
        os.makedirs(lo_pdf, exist_ok=True)
        srcs = []
        for base, name in b.items():
            src = os.path.join(lo_in, base)
            os.replace(os.path.join(work, name + ".docx"), src)
            srcs.append(src)
        run(["soffice", "-env:UserInstallation=file://" + os.path.abspath(profile), "--headless",
             "--convert-to", "pdf", "--outdir", lo_pdf] + srcs, batch * 20 + 30)
        for base, name in b.items():
            pdf = os.path.join(lo_pdf, os.path.splitext(base)[0] + ".pdf")
            if os.path.exists(pdf):
                os.replace(pdf, os.path.join(outdir, name + ".pdf"))
            else:
                open(os.path.join(outdir, name + ".failed"), "w").close()


def char_share(ours, theirs):
    """Share of LibreOffice's characters (as a multiset) that our text holds."""
    a = collections.Counter(ours)
    b = collections.Counter(theirs)
    total = sum(b.values())
    if total == 0:
        return 1.0
    return sum(min(n, a[c]) for c, n in b.items()) / total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cache", help="where LibreOffice's PDFs are kept (default: WORK/lo-out)")
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--batch", type=int, default=15)
    ap.add_argument("--jobs", type=int, default=1, help="LibreOffice conversions and driver runs at once")
    ap.add_argument("--profile", help="the folder under which LibreOffice profiles of their own are made "
                    "(default: WORK/profile), so two runs do not meet")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    stats = collections.Counter()
    files = list(docx_files(args.paths))
    lo_out = args.cache or os.path.join(args.work, "lo-out")
    os.makedirs(lo_out, exist_ok=True)
    names = []
    for path in files:
        with open(path, "rb") as f:
            names.append(hashlib.sha1(f.read()).hexdigest())
    todo = collections.defaultdict(list)
    waiting = set()
    for i, (name, path) in enumerate(zip(names, files)):
        # A file LibreOffice could not convert once is not tried again.
        if os.path.exists(os.path.join(lo_out, name + ".pdf")) or os.path.exists(os.path.join(lo_out, name + ".failed")):
            continue
        if name in waiting:
            continue
        waiting.add(name)
        todo[i % args.jobs].append((name, path))
    profiles = args.profile or os.path.join(args.work, "profile")

    def convert_share(j):
        lo_in = os.path.join(args.work, "lo-in-%d" % j)
        os.makedirs(lo_in, exist_ok=True)
        convert(todo[j], lo_out, os.path.join(profiles, "lo-%d" % j), args.batch, lo_in)

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        list(pool.map(convert_share, sorted(todo)))

    def ours_of(item):
        name, path = item
        out = os.path.join(args.work, name)
        return run([args.driver, "render-docx", path, out], args.timeout)

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        results = list(pool.map(ours_of, zip(names, files)))
    for (name, path), (rc, stdout, stderr) in zip(zip(names, files), results):
        out = os.path.join(args.work, name)
        ours = None
        if rc == 0:
            ours = int(stdout.strip().splitlines()[-1])
            stats["ours ok"] += 1
        elif rc == "timeout":
            stats["ours timeout"] += 1
        elif rc == 1:
            stats["ours refused"] += 1
        else:
            stats["ours crashed"] += 1
        pdf = os.path.join(lo_out, name + ".pdf")
        theirs = None
        lo_pages = []
        if os.path.exists(pdf):
            rc2, text, _ = run(["pdftotext", "-enc", "UTF-8", pdf, "-"], 60)
            if rc2 == 0:
                lo_pages = text.split("\f")
                if lo_pages and lo_pages[-1].strip() == "":
                    lo_pages = lo_pages[:-1]
                theirs = len(lo_pages)
        if theirs is None:
            stats["LibreOffice no result"] += 1
        breaks = explicit_breaks(path)
        same_text = same_chars = 0
        whole = "-"
        if ours is not None and theirs is not None:
            with open(os.path.join(out, "pages.txt"), encoding="utf-8") as f:
                our_pages = f.read().split("\f")[:-1]
            share = char_share(norm("".join(our_pages)), norm("".join(lo_pages)))
            same_all = sorted(norm("".join(our_pages))) == sorted(norm("".join(lo_pages)))
            whole = "same" if same_all else "%.0f%%" % (100 * share)
            if same_all:
                stats["document chars same"] += 1
            if share < 0.9:
                stats["document misses over 10% of chars"] += 1
            if abs(ours - theirs) <= 0.1 * theirs:
                stats["within 10%"] += 1
            for a, b in zip(our_pages, lo_pages):
                if norm(a) == norm(b):
                    same_text += 1
                if sorted(norm(a)) == sorted(norm(b)):
                    same_chars += 1
            stats["compared"] += 1
            if ours == theirs:
                stats["same page count"] += 1
            if breaks is not None and theirs == breaks + 1:
                stats["explicit-break documents"] += 1
                if ours == theirs:
                    stats["explicit: same count"] += 1
                if ours == theirs and same_chars == theirs:
                    stats["explicit: same text on every page"] += 1
            else:
                stats["flowing documents"] += 1
                if abs(ours - theirs) <= 0.1 * theirs:
                    stats["flowing: within 10%"] += 1
        print("%s\tours=%s\tlo=%s\ttext=%d\tchars=%d\tbreaks=%s\tdoc=%s\t%s" %
              (name[:10], ours if ours is not None else ("refused" if rc == 1 else rc), theirs, same_text,
               same_chars, breaks, whole, path), flush=True)
    print("summary:", dict(stats))
    n = stats["compared"]
    if n:
        print("same page count: %d of %d (%.1f%%)" % (stats["same page count"], n,
                                                     100.0 * stats["same page count"] / n))
        print("within 10%% of the page count: %d of %d (%.1f%%)" % (stats["within 10%"], n,
                                                                   100.0 * stats["within 10%"] / n))
        print("document characters equal to LibreOffice's text: %d of %d (%.1f%%)" %
              (stats["document chars same"], n, 100.0 * stats["document chars same"] / n))
        print("documents missing over a tenth of the text: %d of %d" %
              (stats["document misses over 10% of chars"], n))


if __name__ == "__main__":
    sys.exit(main())
