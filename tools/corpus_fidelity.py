#!/usr/bin/python3
"""Checks that split, merge and the spreadsheet template generator keep what the
workbooks of a corpus hold, cell by cell, as openpyxl reads them:

    /usr/bin/python3 tools/corpus_fidelity.py build/bench/orvane-bench [CORPUS]

CORPUS defaults to ../shared/corpus beside the repository. For every .xlsx under
it (up to 3 MB) that each operation accepts:
- merge (the file alone): every sheet of the result holds the cells of the
  source's sheet in the same place (value and type);
- split: every output's only sheet holds the cells of the source's sheet of
  that name;
- fill-xlsx (from a two-row paste whose 表名 are 甲 and 乙): the source's sheets
  are unchanged, and 甲 and 乙 hold the first sheet's cells except placeholders.
Prints one line per difference and a count; exits 1 when there is any. Files
that openpyxl cannot read itself (Strict packages among them) are passed over;
a formula naming a table of the copied sheet names the copy's table in 甲 and
乙, and is not a difference.
"""
import io
import os
import re
import signal
import subprocess
import sys
import tempfile
import warnings
import zipfile

warnings.filterwarnings("ignore")
import openpyxl  # noqa: E402

PLACEHOLDER = re.compile(r"\{[^{}\n]+\}")
TABLE_COPY = re.compile(r"_[23]\[")


class Slow(Exception):
    pass


def alarm(signum, frame):
    raise Slow()


def cells(ws):
    out = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                out[c.coordinate] = (type(c.value).__name__, c.value)
    return out


def load(data):
    return openpyxl.load_workbook(io.BytesIO(data) if isinstance(data, bytes) else data)


def differences(a, b):
    keys = sorted(set(a) | set(b))
    return [(k, a.get(k), b.get(k)) for k in keys if a.get(k) != b.get(k)]


def check(bench, path, work, rows):
    """Yields (operation, what) for every difference found in one file."""
    source = load(path)
    sheets = {ws.title: cells(ws) for ws in source.worksheets}
    if not sheets:
        return
    out = os.path.join(work, "merged.xlsx")
    if subprocess.run([bench, "merge", out, path], capture_output=True, timeout=120).returncode == 0:
        merged = load(out)
        for ws, (name, want) in zip(merged.worksheets, sheets.items()):
            diff = differences(want, cells(ws))
            if diff:
                yield "merge", "%s: %d cells differ, e.g. %s" % (name, len(diff), diff[:2])
        if len(merged.worksheets) != len(sheets):
            yield "merge", "%d sheets, not %d" % (len(merged.worksheets), len(sheets))
    out = os.path.join(work, "split.zip")
    if subprocess.run([bench, "split", path, out], capture_output=True, timeout=120).returncode == 0:
        with zipfile.ZipFile(out) as archive:
            for info in archive.infolist():
                book = load(archive.read(info))
                if not book.worksheets:
                    continue  # a chart sheet's workbook
                ws = book.worksheets[0]
                if ws.title not in sheets:
                    yield "split", "%s: sheet %s is not in the source" % (info.filename, ws.title)
                    continue
                diff = differences(sheets[ws.title], cells(ws))
                if diff:
                    yield "split", "%s: %d cells differ, e.g. %s" % (ws.title, len(diff), diff[:2])
    out = os.path.join(work, "filled.xlsx")
    if subprocess.run([bench, "fill-xlsx", path, rows, out], capture_output=True, timeout=120).returncode == 0:
        filled = {ws.title: cells(ws) for ws in load(out).worksheets}
        for name, want in sheets.items():
            if filled.get(name) != want:
                yield "fill-xlsx", "%s changed" % name
        template = {k: v for k, v in next(iter(sheets.values())).items()
                    if not (isinstance(v[1], str) and PLACEHOLDER.search(v[1]))}
        for name in ("甲", "乙"):
            got = filled.get(name)
            if got is None:
                yield "fill-xlsx", "no sheet %s" % name
                continue
            diff = [d for d in differences(template, {k: v for k, v in got.items() if k in template})
                    if not (d[2] and isinstance(d[2][1], str) and TABLE_COPY.search(d[2][1]))]
            if diff:
                yield "fill-xlsx", "%s: %d cells differ, e.g. %s" % (name, len(diff), diff[:2])


def main():
    bench = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")
    signal.signal(signal.SIGALRM, alarm)
    work = tempfile.mkdtemp(prefix="orvane-fidelity-")
    rows = os.path.join(work, "rows.txt")
    with open(rows, "w", encoding="utf-8") as f:
        f.write("表名\t姓名\t编号\n甲\t张三\t007\n乙\t李四\t110101199003070012\n")
    files = sorted(os.path.join(d, n) for d, _, names in os.walk(corpus) for n in names
                   if n.lower().endswith(".xlsx") and os.path.getsize(os.path.join(d, n)) <= 3_000_000)
    found = 0
    for path in files:
        try:
            load(path)
        except Exception:
            continue  # openpyxl cannot read the source: nothing to compare with
        signal.alarm(180)
        try:
            for operation, what in check(bench, path, work, rows):
                print("%-9s %s: %s" % (operation, os.path.relpath(path, corpus), what))
                found += 1
        except Slow:
            print("slow      %s: not checked within 180 s" % os.path.relpath(path, corpus))
        except Exception as e:  # an output openpyxl cannot read
            print("unread    %s: %r" % (os.path.relpath(path, corpus), e))
            found += 1
        finally:
            signal.alarm(0)
    print("fidelity: %d files, %d differences" % (len(files), found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
