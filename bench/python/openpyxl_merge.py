#!/usr/bin/python3
"""Reference for timing `orvane-bench merge`: the same job done with openpyxl.

Usage: openpyxl_merge.py OUT.xlsx IN1.xlsx IN2.xlsx ...

The first workbook is the base; every sheet of the later ones whose name the base
does not hold (ignoring case) is copied cell by cell with values and formats,
merged ranges, column widths and row heights, then the base is saved.
"""
import copy
import sys

import openpyxl


def copy_sheet(src, dst):
    for row in src.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            n = dst.cell(row=c.row, column=c.column, value=c.value)
            if c.has_style:
                n.font = copy.copy(c.font)
                n.fill = copy.copy(c.fill)
                n.border = copy.copy(c.border)
                n.alignment = copy.copy(c.alignment)
                n.protection = copy.copy(c.protection)
                n.number_format = c.number_format
    for r in src.merged_cells.ranges:
        dst.merge_cells(str(r))
    for key, dim in src.column_dimensions.items():
        dst.column_dimensions[key].width = dim.width
        dst.column_dimensions[key].hidden = dim.hidden
    for key, dim in src.row_dimensions.items():
        dst.row_dimensions[key].height = dim.height
        dst.row_dimensions[key].hidden = dim.hidden


def main():
    out, first, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    base = openpyxl.load_workbook(first)
    for path in rest:
        wb = openpyxl.load_workbook(path)
        for ws in wb.worksheets:
            if ws.title.lower() in (n.lower() for n in base.sheetnames):
                continue
            copy_sheet(ws, base.create_sheet(ws.title))
    base.save(out)


if __name__ == "__main__":
    main()
