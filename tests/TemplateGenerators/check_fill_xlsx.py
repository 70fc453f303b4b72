#!/usr/bin/python3
"""Fills a template workbook with orvane-bench fill-xlsx and reads the result
with openpyxl, an independent reader: values and their types, the untouched
template sheet, visibility, print areas, sizes, formatting and pictures on the
copies, the count, and the refusals.

    /usr/bin/python3 check_fill_xlsx.py --driver PATH/orvane-bench
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import make_excel_template_sample as sample  # noqa: E402

from openpyxl import load_workbook  # noqa: E402

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def template(path):
    """The sample form with a logo, a formula placeholder, an existing sheet
    for one row, an unclaimed sheet and a hidden one."""
    from openpyxl import load_workbook as load
    import io
    wb = load(io.BytesIO(sample.form_template(logo=True)))
    ws = wb["表格模板"]
    ws["A7"] = "编号{编号}"
    ws["B7"] = "{年龄}"
    ws["C7"] = "{身份证号}"
    ws["D7"] = '="{姓名}"&"!"'
    ws["E7"] = "{金额}"
    old = wb.create_sheet("01张三")
    old["C2"] = "旧值"
    old.row_dimensions[2].height = 80
    old.column_dimensions["P"].width = 33
    wb.create_sheet("无人认领")
    hidden = wb.create_sheet("藏起来")
    hidden.sheet_state = "hidden"
    # openpyxl cannot keep a picture it read without Pillow: add it again.
    ws.add_image(sample.PngImage(sample.png_bytes(), 60, 30), "N1")
    wb.save(path)


DATA = ("序号\t表名\t姓名\t性别\t出生日期\t学历\t专业\t邮箱\t地址\t编号\t年龄\t身份证号\t金额\n"
        "1\t张三\t张三\t男\t1990-01-02\t本科\t会计\ta@example.com\t某地 1 号\t007\t25\t110101199003074512\t-3.50\n"
        "2\t李四\t李四\t女\t1991-02-03\t硕士\t法学\tb@example.com\t某地 2 号\t0123\t0\t6222020200112233445\t0.5\n"
        "3\t王五\t王五\t男\t1992-03-04\t大专\t物流\tc@example.com\t某地 3 号\t12\t-0.25\t12345\t1,000\n")


def run(driver, *args):
    return subprocess.run([driver, *args], capture_output=True, text=True)


def drawings_with_images(path):
    """Sheet names (in order) whose sheet has a drawing holding a picture."""
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        wbxml = z.read("xl/workbook.xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
        targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
        targets.update({k: v for v, k in re.findall(r'Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
        out = []
        for name, rid in re.findall(r'<sheet [^>]*name="([^"]+)"[^>]*r:id="([^"]+)"', wbxml):
            part = "xl/" + targets[rid].lstrip("/").replace("xl/", "", 1)
            srels = os.path.dirname(part) + "/_rels/" + os.path.basename(part) + ".rels"
            if srels not in names:
                continue
            for target in re.findall(r'Target="([^"]+drawing[^"]*)"', z.read(srels).decode()):
                drawing = (target.lstrip("/") if target.startswith("/")
                           else os.path.normpath(os.path.join(os.path.dirname(part), target)))
                drels = os.path.dirname(drawing) + "/_rels/" + os.path.basename(drawing) + ".rels"
                if drels in names and "media/" in z.read(drels).decode():
                    out.append(name)
        return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="orvane-fill-")
    try:
        tpl = os.path.join(tmp, "template.xlsx")
        data = os.path.join(tmp, "data.txt")
        out = os.path.join(tmp, "out.xlsx")
        template(tpl)
        with open(data, "w", encoding="utf-8") as f:
            f.write(DATA)
        r = run(args.driver, "fill-xlsx", tpl, data, out)
        check(r.returncode == 0, "fill-xlsx failed: %s" % r.stderr)
        check(r.stdout.strip() == "changed 3", "count: %r" % r.stdout)
        wb = load_workbook(out)
        check(wb.sheetnames == ["表格模板", "01张三", "无人认领", "藏起来", "李四", "王五"],
              "sheets: %r" % wb.sheetnames)
        states = {ws.title: ws.sheet_state for ws in wb}
        check(states == {"表格模板": "visible", "01张三": "visible", "无人认领": "hidden", "藏起来": "hidden",
                         "李四": "visible", "王五": "visible"}, "states: %r" % states)
        t = wb["表格模板"]
        check(t["C2"].value == "{姓名}" and t["B7"].value == "{年龄}", "template sheet changed")
        check(t["D7"].value == '="{姓名}"&"!"', "template formula changed: %r" % t["D7"].value)

        z = wb["01张三"]
        check(z["C2"].value == "张三", "existing sheet not filled: %r" % z["C2"].value)
        check(z["A7"].value == "编号007", "text around: %r" % z["A7"].value)
        check(z["B7"].value == 25 and isinstance(z["B7"].value, int), "number: %r" % z["B7"].value)
        check(z["C7"].value == "110101199003074512", "identity number: %r" % z["C7"].value)
        check(z["D7"].value == '"张三"&"!"' and z["D7"].data_type == "s", "formula text: %r" % z["D7"].value)
        check(z["E7"].value == -3.5 and isinstance(z["E7"].value, float), "-3.50: %r" % z["E7"].value)
        # 统一长宽: once filled, the sheet's rows holding values are 2, 3, 4, 5 and 7;
        # they take the heights of the template's rows 1 (30), 2 to 5 (26).
        # Column P is not sized on the template.
        check(z.row_dimensions[2].height == 30 and z.row_dimensions[3].height == 26
              and z.row_dimensions[7].height == 26,
              "row heights: %r" % [z.row_dimensions[r].height for r in (2, 3, 7)])
        check(z.column_dimensions["A"].width == 6, "column A: %r" % z.column_dimensions["A"].width)
        check("P" not in z.column_dimensions, "column P keeps a width of its own")
        l = wb["李四"]
        check(l["A7"].value == "编号0123" and l["B7"].value == 0, "李四 row 7: %r %r" % (l["A7"].value, l["B7"].value))
        check(l["C7"].value == "6222020200112233445", "card number: %r" % l["C7"].value)
        check(l["E7"].value == 0.5, "0.5: %r" % l["E7"].value)
        w = wb["王五"]
        check(w["B7"].value == -0.25 and w["C7"].value == 12345 and w["E7"].value == "1,000",
              "王五 row 7: %r" % [w["B7"].value, w["C7"].value, w["E7"].value])
        # Formatting and merges on the copies, as on the template.
        for ws in (l, w):
            check(ws["A2"].font.b and ws["C2"].border.left.style == "thin", "%s formatting" % ws.title)
            check(sorted(map(str, ws.merged_cells.ranges)) == sorted(map(str, t.merged_cells.ranges)),
                  "%s merges" % ws.title)
            check(ws.row_dimensions[1].height == 30 and ws.column_dimensions["C"].width == 6, "%s sizes" % ws.title)
            check(ws.print_options.horizontalCentered, "%s centred printing" % ws.title)
        # Print areas: every sheet but the template gets the template's.
        for ws in wb.worksheets[1:]:
            check("$A$1:$O$5" in str(ws.print_area), "%s print area %r" % (ws.title, ws.print_area))
        pictures = drawings_with_images(out)
        check(pictures[:1] == ["表格模板"] and "李四" in pictures and "王五" in pictures,
              "pictures on: %r" % pictures)

        # Switches off: visibility and print areas stay.
        r = run(args.driver, "fill-xlsx", tpl, data, out, "--keep-visibility", "--keep-print-areas", "--keep-sizes")
        check(r.returncode == 0, "fill-xlsx with flags failed: %s" % r.stderr)
        wb = load_workbook(out)
        check(wb["无人认领"].sheet_state == "visible" and wb["藏起来"].sheet_state == "hidden", "visibility kept")
        check(wb["01张三"].print_area is None, "print area set although off: %r" % wb["01张三"].print_area)
        check(wb["01张三"].row_dimensions[2].height == 80, "size changed although off")

        # Refusals: exit 1, one line on stderr, nothing written.
        for bad in ("序号\t表名\n1\ta:b\n", "序号\t表名\n1\tA\n2\tA\n", "序号\t表名\n1\tHistory\n"):
            with open(data, "w", encoding="utf-8") as f:
                f.write(bad)
            if os.path.exists(out):
                os.remove(out)
            r = run(args.driver, "fill-xlsx", tpl, data, out)
            check(r.returncode == 1 and len(r.stderr.strip().splitlines()) == 1 and not os.path.exists(out),
                  "refusal of %r: %d %r" % (bad, r.returncode, r.stderr))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for f in FAILURES:
        print("FAIL:", f)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
