#!/usr/bin/python3
"""Reference for timing `orvane-bench split`: the same job done with openpyxl.

Usage: openpyxl_split.py IN.xlsx OUT.zip [--once]

For each sheet: parse the file again, remove every other sheet, save, and pack
the results into a stored ZIP (one entry "<sheet>.xlsx" per sheet). With --once
the file is parsed a single time and only its first sheet is written: a lower
bound for any openpyxl-based split.
"""
import io
import sys
import zipfile

import openpyxl


def main():
    src, dst = sys.argv[1], sys.argv[2]
    once = "--once" in sys.argv[3:]
    data = open(src, "rb").read()
    names = openpyxl.load_workbook(io.BytesIO(data)).sheetnames if not once else None
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        if once:
            wb = openpyxl.load_workbook(io.BytesIO(data))
            for ws in wb.worksheets[1:]:
                wb.remove(ws)
            buf = io.BytesIO()
            wb.save(buf)
            z.writestr(wb.sheetnames[0] + ".xlsx", buf.getvalue())
        else:
            for i, name in enumerate(names):
                wb = openpyxl.load_workbook(io.BytesIO(data))
                for ws in [w for w in wb.worksheets if w.title != name]:
                    wb.remove(ws)
                wb.active = 0
                wb.worksheets[0].sheet_state = "visible"
                buf = io.BytesIO()
                wb.save(buf)
                z.writestr(name + ".xlsx", buf.getvalue())
    open(dst, "wb").write(out.getvalue())


if __name__ == "__main__":
    main()
