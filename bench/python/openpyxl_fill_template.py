#!/usr/bin/python3
"""The spreadsheet template generator's job done with openpyxl, timed side by
side with `orvane-bench fill-xlsx` in one run.

    /usr/bin/python3 bench/python/openpyxl_fill_template.py --driver build/bench/orvane-bench [ROWS]

Makes the one-page form template (merged cells, borders, a picture) and ROWS
people (default 1000) with tools/make_excel_template_sample.py, then:
- orvane: runs fill-xlsx once per round (a new process each time; its time
  includes start-up and file reading/writing) and reads its peak memory;
- openpyxl: loads the template, and per row copies the template sheet with
  copy_worksheet and replaces the placeholders of every cell, then saves.
  (openpyxl without Pillow drops the picture; it is not held to that.)
Prints the best of the rounds for each, the ratio, and orvane's peak memory
against the output's uncompressed size.
"""
import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import make_excel_template_sample as sample  # noqa: E402

import openpyxl  # noqa: E402

PLACEHOLDER = re.compile(r"\{([^{}\n][^}\n]*)\}")


def openpyxl_fill(template, data, out):
    lines = open(data, encoding="utf-8").read().splitlines()
    titles = lines[0].split("\t")
    rows = [dict(zip(titles, line.split("\t"))) for line in lines[1:] if line]
    wb = openpyxl.load_workbook(template)
    tpl = wb.worksheets[0]
    cells = [(c.coordinate, c.value) for row in tpl.iter_rows() for c in row
             if isinstance(c.value, str) and PLACEHOLDER.search(c.value)]
    for row in rows:
        ws = wb.copy_worksheet(tpl)
        ws.title = row["表名"][:31]
        for ref, text in cells:
            value = PLACEHOLDER.sub(lambda m: row.get(m.group(1), ""), text)
            ws[ref] = value
        ws.print_area = "A1:O5"
    wb.save(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("rows", nargs="?", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="orvane-fill-bench-")
    template = os.path.join(tmp, "form.xlsx")
    data = os.path.join(tmp, "data.txt")
    with open(template, "wb") as f:
        f.write(sample.form_template(logo=True))
    with open(data, "wb") as f:
        f.write(sample.bench_data(args.rows))

    ours, ours_cpu = [], []
    for _ in range(args.rounds):
        out = os.path.join(tmp, "orvane.xlsx")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        r = subprocess.run([args.driver, "fill-xlsx", template, data, out], capture_output=True, text=True)
        ours.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        ours_cpu.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        if r.returncode != 0:
            print("orvane failed:", r.stderr, file=sys.stderr)
            return 1
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    with zipfile.ZipFile(os.path.join(tmp, "orvane.xlsx")) as z:
        uncompressed = sum(i.file_size for i in z.infolist())
        sheets = sum(1 for n in z.namelist() if n.startswith("xl/worksheets/sheet"))

    theirs, theirs_cpu = [], []
    for _ in range(args.rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        openpyxl_fill(template, data, os.path.join(tmp, "openpyxl.xlsx"))
        theirs.append(time.perf_counter() - start)
        theirs_cpu.append(time.process_time() - start_cpu)

    best_ours, best_theirs = min(ours), min(theirs)
    print("rows %d, sheets written %d" % (args.rows, sheets))
    print("orvane fill-xlsx   best %.3f s  (rounds: %s)" % (best_ours, ", ".join("%.3f" % t for t in ours)))
    print("openpyxl           best %.3f s  (rounds: %s)" % (best_theirs, ", ".join("%.3f" % t for t in theirs)))
    print("ratio openpyxl / orvane (wall): %.1f" % (best_theirs / best_ours))
    print("CPU time: orvane best %.3f s, openpyxl best %.3f s, ratio %.1f"
          % (min(ours_cpu), min(theirs_cpu), min(theirs_cpu) / min(ours_cpu)))
    print("load average while measuring: %.1f (the machine is shared; wall times include waiting)"
          % os.getloadavg()[0])
    print("orvane peak memory %.1f MiB, output uncompressed %.1f MiB, ratio %.2f"
          % (peak_kib / 1024, uncompressed / 2 ** 20, peak_kib * 1024 / uncompressed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
