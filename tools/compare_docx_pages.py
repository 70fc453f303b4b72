#!/usr/bin/python3
"""Compares the document view's pages with LibreOffice's for .docx files.

    tools/compare_docx_pages.py --driver build/bench/orvane-bench --work /tmp/cmp FILE_OR_DIR...

For every .docx: `orvane-bench render-docx` gives our page count and pages.txt;
`soffice --headless --convert-to pdf` then `pdftotext` give LibreOffice's. Prints
one line per file (our pages, LibreOffice's, pages whose text matches, how the
document breaks its pages) and a summary. Text is compared without white space;
"chars" also accepts a page holding the same characters in another order (table
cells are read in another order by pdftotext).

Each run has a time limit; a crash or a time-out of the driver is reported as such.
Needs LibreOffice and poppler-utils (scripts/setup installs both).
"""

import argparse
import collections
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


def norm(text):
    return re.sub(r"\s+", "", text)


def run(cmd, timeout):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--batch", type=int, default=15)
    ap.add_argument("--profile", help="a LibreOffice profile folder of its own, so two runs do not meet")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    stats = collections.Counter()
    files = list(docx_files(args.paths))
    # LibreOffice starts slowly: it converts the files in batches, each batch with
    # a time limit so a file that hangs it costs one batch only.
    lo_in = os.path.join(args.work, "lo-in")
    lo_out = os.path.join(args.work, "lo-out")
    os.makedirs(lo_in, exist_ok=True)
    os.makedirs(lo_out, exist_ok=True)
    names = ["doc%03d" % i for i in range(len(files))]
    todo = []
    for name, path in zip(names, files):
        src = os.path.join(lo_in, name + ".docx")
        with open(path, "rb") as f, open(src, "wb") as g:
            g.write(f.read())
        if not os.path.exists(os.path.join(lo_out, name + ".pdf")):
            todo.append(src)
    for k in range(0, len(todo), args.batch):
        profile = ["-env:UserInstallation=file://" + os.path.abspath(args.profile)] if args.profile else []
        run(["soffice"] + profile + ["--headless", "--convert-to", "pdf", "--outdir", lo_out] + todo[k:k + args.batch],
            args.batch * 20)
    for name, path in zip(names, files):
        out = os.path.join(args.work, name)
        rc, stdout, stderr = run([args.driver, "render-docx", path, out], args.timeout)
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
        if ours is not None and theirs is not None:
            with open(os.path.join(out, "pages.txt"), encoding="utf-8") as f:
                our_pages = f.read().split("\f")[:-1]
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
        print("%s\tours=%s\tlo=%s\ttext=%d\tchars=%d\tbreaks=%s\t%s" %
              (name, ours if ours is not None else rc, theirs, same_text, same_chars, breaks, path), flush=True)
    print("summary:", dict(stats))


if __name__ == "__main__":
    sys.exit(main())
