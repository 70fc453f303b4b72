#!/usr/bin/python3
"""Writes the small workbooks under tests/data/xlsx/, each showing one feature.

Run with Debian's interpreter (it carries python3-openpyxl):

    /usr/bin/python3 tools/make_xlsx_fixtures.py [OUTPUT_DIR]

openpyxl writes most features. It cannot write cached formula results, rich text
runs or pictures without Pillow, so:
- formulas are written by openpyxl and recalculated by LibreOffice (headless
  conversion), which stores the cached results; the shared formula is then made
  by editing that sheet's XML, since neither program writes one;
- rich text is written by LibreOffice from a small flat OpenDocument sheet;
- the picture is a PNG made here, handed to openpyxl through a small Image
  subclass that needs no Pillow.
"""

import datetime
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule
from openpyxl.styles import Alignment, Border, Color, Font, PatternFill, Protection, Side
from openpyxl.writer.theme import theme_xml
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table, TableStyleInfo

FIXED_TIME = datetime.datetime(2024, 1, 31, 8, 0, 0)


def new_book():
    wb = Workbook()
    wb.properties.creator = "Orvane fixtures"
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    return wb


def save(wb, out, name):
    wb.save(os.path.join(out, name))


def png_bytes(width=8, height=6, rgb=(17, 180, 160)):
    """A solid-colour PNG, small enough to keep the fixtures tiny."""
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class PngImage(Image):
    """openpyxl's Image without Pillow: the size is given, the bytes are PNG."""

    def __init__(self, data, width, height):  # noqa: super() would need Pillow
        self.ref = data
        self.width = width * 10
        self.height = height * 10
        self.format = "png"

    def _data(self):
        return self.ref


def libreoffice_convert(src, outdir, target="xlsx"):
    profile = tempfile.mkdtemp(prefix="orvane-lo-profile-")
    try:
        subprocess.run(
            ["libreoffice", "-env:UserInstallation=file://" + profile, "--headless",
             "--convert-to", target, "--outdir", outdir, src],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    base = os.path.splitext(os.path.basename(src))[0]
    return os.path.join(outdir, base + "." + target)


def through_libreoffice(path, work):
    """Lets LibreOffice write the book again: its files keep text in a shared
    string table, as most workbooks met in the wild do (openpyxl writes inline
    strings)."""
    conv_dir = os.path.join(work, "round")
    os.makedirs(conv_dir, exist_ok=True)
    converted = libreoffice_convert(path, conv_dir)
    with zipfile.ZipFile(converted) as z:
        if "xl/sharedStrings.xml" not in z.namelist():
            raise SystemExit(path + ": LibreOffice wrote no shared strings")
    shutil.copy(converted, path)


def rewrite_part(path, part, edit):
    """Rewrites one XML part of a package in place, keeping entry order."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == part:
                data = edit(data.decode("utf-8")).encode("utf-8")
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
    os.replace(path + ".tmp", path)


# --- one feature each -------------------------------------------------------

def make_dates(out):
    wb = new_book()
    ws = wb.active
    ws.title = "日期"
    ws.append(["格式", "值"])
    rows = [
        ("yyyy-mm-dd", datetime.date(2024, 1, 31)),
        ("m/d/yy", datetime.date(2023, 12, 1)),
        ('yyyy"年"m"月"d"日"', datetime.date(2024, 2, 29)),
        ("yyyy-mm-dd hh:mm", datetime.datetime(2024, 3, 5, 14, 30)),
        ("hh:mm:ss", datetime.time(9, 15, 0)),
        ("d-mmm-yy", datetime.date(1999, 12, 31)),
    ]
    for fmt, value in rows:
        ws.append([fmt, value])
        ws.cell(ws.max_row, 2).number_format = fmt
    ws.append(["不是日期", 45322])  # a plain number next to the dates
    ws.column_dimensions["A"].width = 22
    ws.column_dimensions["B"].width = 20
    save(wb, out, "dates.xlsx")


def make_formulas(out, work):
    wb = new_book()
    ws = wb.active
    ws.title = "公式"
    ws.append(["甲", "乙", "和"])
    for a, b in [(1, 2), (3, 4), (5, 6), (7, 8)]:
        r = ws.max_row + 1
        ws.append([a, b, f"=A{r}+B{r}"])
    ws["D1"] = "合计"
    ws["D2"] = "=SUM(C2:C5)"
    ws["E1"] = "文本"
    ws["E2"] = '=IF(D2>30,"大","小")'
    ws["F1"] = "布尔"
    ws["F2"] = "=D2>30"
    ws["G1"] = "错误"
    ws["G2"] = "=1/0"
    tmp = os.path.join(work, "formulas_src.xlsx")
    wb.save(tmp)
    conv_dir = os.path.join(work, "conv")
    os.makedirs(conv_dir, exist_ok=True)
    converted = libreoffice_convert(tmp, conv_dir)

    # C2:C5 become one shared formula whose master is C2.
    def share(xml):
        def cell(ref, row):
            m = re.search(r'<c r="%s"[^>]*>.*?</c>' % ref, xml)
            return m

        m = cell("C2", 2)
        master = m.group(0)
        new_master = re.sub(r"<f[^>]*>A2\+B2</f>",
                            '<f t="shared" ref="C2:C5" si="0">A2+B2</f>', master)
        if new_master == master:
            raise SystemExit("formulas: unexpected sheet XML from LibreOffice")
        xml = xml.replace(master, new_master)
        for r in (3, 4, 5):
            m = cell("C%d" % r, r)
            old = m.group(0)
            new = re.sub(r"<f[^>]*>A%d\+B%d</f>" % (r, r), '<f t="shared" si="0"/>', old)
            if new == old:
                raise SystemExit("formulas: unexpected sheet XML from LibreOffice")
            xml = xml.replace(old, new)
        return xml

    rewrite_part(converted, "xl/worksheets/sheet1.xml", share)
    shutil.copy(converted, os.path.join(out, "formulas.xlsx"))


def make_merged_borders(out):
    wb = new_book()
    ws = wb.active
    ws.title = "合并"
    thick = Side(style="thick", color="FF000000")
    thin = Side(style="thin", color="FF0000FF")
    ws["A1"] = "合并标题"
    ws["A1"].font = Font(bold=True, size=14, color="FFC00000")
    ws["A1"].fill = PatternFill("solid", fgColor="FFFFFF00")
    ws["A1"].border = Border(top=thick)
    ws["A1"].alignment = Alignment(horizontal="center", vertical="center")
    ws.merge_cells("A1:C1")
    # openpyxl spreads the first cell's edges over the range when merging; put
    # back what a user's file holds: B1 plain, C1 with only its own right edge.
    ws["B1"].border = Border()
    ws["C1"].border = Border(right=thin)
    ws["A3"] = "左"
    ws["A3"].border = Border(left=thin, bottom=thin)
    ws.merge_cells("A3:A5")
    save(wb, out, "merged_borders.xlsx")


def make_styles(out):
    wb = new_book()
    ws = wb.active
    ws.title = "样式"
    ws["A1"] = "粗斜体"
    ws["A1"].font = Font(name="宋体", bold=True, italic=True, size=12, underline="single",
                         color="FF1F4E79")
    ws["B1"] = 1234.5
    ws["B1"].number_format = "#,##0.00"
    ws["C1"] = 0.256
    ws["C1"].number_format = "0.0%"
    ws["D1"] = "填充"
    ws["D1"].fill = PatternFill("solid", fgColor="FF11B4A0")
    ws["E1"] = "换行\n第二行"
    ws["E1"].alignment = Alignment(wrap_text=True, vertical="top", horizontal="right")
    ws["F1"] = "解锁"
    ws["F1"].protection = Protection(locked=False, hidden=True)
    ws["G1"] = True
    ws["H1"] = -7
    ws["H1"].number_format = '0;[Red]-0'
    ws["A2"] = "边框"
    ws["A2"].border = Border(left=Side("thin"), right=Side("medium"),
                             top=Side("dashed"), bottom=Side("double"))
    save(wb, out, "styles.xlsx")


def make_hidden_sheet(out):
    wb = new_book()
    ws = wb.active
    ws.title = "Sheet1"
    ws["A1"] = "第一页"
    ws2 = wb.create_sheet("数据")
    ws2.append(["姓名", "年龄"])
    ws2.append(["张三", 30])
    ws3 = wb.create_sheet("Hidden")
    ws3["A1"] = "隐藏的内容"
    ws3.sheet_state = "hidden"
    save(wb, out, "hidden_sheet.xlsx")


def make_validation(out):
    wb = new_book()
    ws = wb.active
    ws.title = "校验"
    ws["A1"] = "性别"
    dv = DataValidation(type="list", formula1='"男,女"', allow_blank=True)
    dv.error = "只能填男或女"
    dv.errorTitle = "输入有误"
    ws.add_data_validation(dv)
    dv.add("A2:A20")
    dv2 = DataValidation(type="whole", operator="between", formula1="0", formula2="120")
    ws.add_data_validation(dv2)
    dv2.add("B2:B20")
    save(wb, out, "validation.xlsx")


def make_conditional(out):
    wb = new_book()
    ws = wb.active
    ws.title = "条件格式"
    for i in range(1, 11):
        ws.cell(i, 1, i * 10)
    red = PatternFill("solid", fgColor="FFFFC7CE", bgColor="FFFFC7CE")
    ws.conditional_formatting.add(
        "A1:A10", CellIsRule(operator="greaterThan", formula=["50"], fill=red,
                             font=Font(color="FF9C0006")))
    ws.conditional_formatting.add(
        "B1:B10", ColorScaleRule(start_type="min", start_color="FFF8696B",
                                 end_type="max", end_color="FF63BE7B"))
    save(wb, out, "conditional.xlsx")


def make_comment(out):
    wb = new_book()
    ws = wb.active
    ws.title = "批注"
    ws["A1"] = "有批注"
    ws["A1"].comment = Comment("请核对这一格", "审核人")
    ws["B2"] = 5
    ws["B2"].comment = Comment("第二条批注", "审核人")
    save(wb, out, "comment.xlsx")


def make_hyperlink(out):
    wb = new_book()
    ws = wb.active
    ws.title = "链接"
    ws["A1"] = "示例网站"
    ws["A1"].hyperlink = "https://example.com/a?b=1"
    ws["A2"] = "跳到 B5"
    ws["A2"].hyperlink = "#'链接'!B5"
    save(wb, out, "hyperlink.xlsx")


def make_table(out):
    wb = new_book()
    ws = wb.active
    ws.title = "表格"
    ws.append(["姓名", "部门", "工资"])
    for row in [["张三", "财务", 5000], ["李四", "人事", 6000], ["王五", "技术", 7000]]:
        ws.append(row)
    t = Table(displayName="人员表", ref="A1:C4")
    t.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
    ws.add_table(t)
    save(wb, out, "table.xlsx")


def make_picture(out):
    wb = new_book()
    ws = wb.active
    ws.title = "图片"
    ws["A1"] = "下面有一张图片"
    ws.add_image(PngImage(png_bytes(), 8, 6), "B3")
    save(wb, out, "picture.xlsx")


def make_chart(out):
    wb = new_book()
    ws = wb.active
    ws.title = "图表"
    ws.append(["月份", "销量"])
    for m, v in [("一月", 10), ("二月", 14), ("三月", 9)]:
        ws.append([m, v])
    chart = BarChart()
    chart.title = "销量"
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=4))
    ws.add_chart(chart, "D2")
    save(wb, out, "chart.xlsx")


def make_print_filter(out):
    wb = new_book()
    first = wb.active
    first.title = "封面"
    first["A1"] = "封面"
    ws = wb.create_sheet("名单")
    ws.append(["姓名", "班级", "分数"])
    for row in [["张三", "一班", 90], ["李四", "二班", 85], ["王五", "一班", 77]]:
        ws.append(row)
    ws.auto_filter.ref = "A1:C4"
    ws.print_area = "A1:C4"
    ws.print_title_rows = "1:1"
    ws.page_setup.orientation = "landscape"
    ws.page_margins.left = 0.5
    ws.oddHeader.center.text = "名单"
    save(wb, out, "print_filter.xlsx")


def make_frozen(out):
    wb = new_book()
    ws = wb.active
    ws.title = "冻结"
    for r in range(1, 6):
        ws.append([f"R{r}C{c}" for c in range(1, 5)])
    ws.freeze_panes = "B2"
    ws.sheet_view.zoomScale = 120
    ws.sheet_view.showGridLines = False
    ws.sheet_properties.tabColor = "FF11B4A0"
    save(wb, out, "frozen.xlsx")


def make_sizes(out):
    wb = new_book()
    ws = wb.active
    ws.title = "尺寸"
    ws["A1"] = "宽列"
    ws["C3"] = "高行"
    ws.column_dimensions["A"].width = 30
    ws.column_dimensions["B"].hidden = True
    ws.column_dimensions["D"].width = 4.5
    ws.row_dimensions[3].height = 40
    ws.row_dimensions[5].hidden = True
    ws.row_dimensions[6].outlineLevel = 1
    ws.sheet_format.defaultRowHeight = 18
    ws.sheet_format.customHeight = True
    save(wb, out, "sizes.xlsx")


FODS_RICH = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text">
   <style:text-properties fo:font-weight="bold" style:font-weight-asian="bold" fo:color="#c00000"/>
  </style:style>
  <style:style style:name="T2" style:family="text">
   <style:text-properties fo:font-style="italic" style:font-style-asian="italic"/>
  </style:style>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="富文本">
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p><text:span text:style-name="T1">红色粗体</text:span>普通<text:span text:style-name="T2">斜体</text:span></text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>纯文本</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
"""


def make_rich_text(out, work):
    src = os.path.join(work, "rich_text.fods")
    with open(src, "w", encoding="utf-8") as f:
        f.write(FODS_RICH)
    conv_dir = os.path.join(work, "conv")
    os.makedirs(conv_dir, exist_ok=True)
    converted = libreoffice_convert(src, conv_dir)
    with zipfile.ZipFile(converted) as z:
        if b"<r>" not in z.read("xl/sharedStrings.xml"):
            raise SystemExit("rich_text: LibreOffice wrote no rich text runs")
    shutil.copy(converted, os.path.join(out, "rich_text.xlsx"))


# --- books of several sheets, for split and merge ---------------------------

def make_multi(out, work):
    # A: 汇总, Sheet1 (a picture on Sheet1) ; B: Sheet1, 明细 ; C: sheet1, a hidden 隐藏
    wb = new_book()
    ws = wb.active
    ws.title = "汇总"
    ws.append(["项目", "金额"])
    ws.append(["房租", 3000])
    ws["B2"].number_format = "#,##0"
    ws2 = wb.create_sheet("Sheet1")
    ws2["A1"] = "A 的 Sheet1"
    ws2.add_image(PngImage(png_bytes(rgb=(200, 30, 30)), 8, 6), "C2")
    save(wb, out, "merge_a.xlsx")

    wb = new_book()
    ws = wb.active
    ws.title = "Sheet1"
    ws["A1"] = "B 的 Sheet1"
    ws2 = wb.create_sheet("明细")
    ws2.append(["日期", "摘要", "金额"])
    ws2.append([datetime.date(2024, 1, 31), "办公用品", 120.5])
    ws2["A2"].number_format = "yyyy-mm-dd"
    ws2["A1"].font = Font(bold=True)
    ws2["A1"].fill = PatternFill("solid", fgColor="FFDDEBF7")
    ws2.merge_cells("B4:C4")
    ws2["B4"] = "合并备注"
    ws2["B4"].border = Border(top=Side("thick"))
    ws2.column_dimensions["B"].width = 25
    ws2.row_dimensions[4].height = 30
    ws2.add_image(PngImage(png_bytes(rgb=(30, 30, 200)), 8, 6), "E2")
    save(wb, out, "merge_b.xlsx")
    through_libreoffice(os.path.join(out, "merge_b.xlsx"), work)

    wb = new_book()
    ws = wb.active
    ws.title = "sheet1"
    ws["A1"] = "C 的 sheet1，应被跳过"
    ws2 = wb.create_sheet("隐藏")
    ws2["A1"] = "C 的隐藏表"
    ws2.sheet_state = "hidden"
    # Not through LibreOffice: it renames a lone "sheet1" on import.
    save(wb, out, "merge_c.xlsx")

    wb = new_book()
    ws = wb.active
    ws.title = "唯一"
    ws["A1"] = "只有一张表"
    save(wb, out, "single_sheet.xlsx")

    # A sheet with dates, formulas, merges and a picture, plus named ranges.
    wb = new_book()
    ws = wb.active
    ws.title = "综合"
    ws.append(["日期", "甲", "乙", "和"])
    ws.append([datetime.date(2024, 1, 31), 1, 2, "=B2+C2"])
    ws["A2"].number_format = "yyyy-mm-dd"
    ws.merge_cells("A4:D4")
    ws["A4"] = "合并区域"
    ws.add_image(PngImage(png_bytes(), 8, 6), "F2")
    ws2 = wb.create_sheet("第二页")
    ws2["A1"] = "第二页"
    ws2.print_area = "A1:B2"
    ws3 = wb.create_sheet("第三页")
    ws3["A1"] = 3
    from openpyxl.workbook.defined_name import DefinedName
    wb.defined_names.append(DefinedName("总名", attr_text="'第三页'!$A$1"))
    save(wb, out, "split_mix.xlsx")


def make_themed(out):
    """Cells coloured by theme colours, under a theme of its own colours."""
    wb = new_book()
    theme = theme_xml
    for office, own in (("1F497D", "2B2B6E"), ("4F81BD", "C00000"), ("C0504D", "00A000"),
                        ("9BBB59", "7030A0"), ("8064A2", "FF9900"), ("4BACC6", "008080"),
                        ("F79646", "996633")):
        theme = theme.replace('val="%s"' % office, 'val="%s"' % own)
    wb.loaded_theme = theme.encode("utf-8")
    ws = wb.active
    ws.title = "主题色"
    ws["A1"] = "强调色1 深 25%"
    ws["A1"].font = Font(color=Color(theme=4, tint=-0.25), bold=True)
    ws["A2"] = "强调色2 填充 浅 40%"
    ws["A2"].fill = PatternFill("solid", fgColor=Color(theme=5, tint=0.4))
    ws["A3"] = "强调色6 边框"
    ws["A3"].border = Border(bottom=Side("thick", color=Color(theme=9)))
    ws["A4"] = "深色2"
    ws["A4"].font = Font(color=Color(theme=3))
    ws.sheet_properties.tabColor = Color(theme=7)
    save(wb, out, "themed.xlsx")


def make_broken(out):
    with open(os.path.join(out, "not_a_workbook.xlsx"), "wb") as f:
        f.write("这不是一个表格文件\n".encode("utf-8"))
    # A real ZIP that holds no workbook.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("readme.txt", "no workbook here")
    with open(os.path.join(out, "zip_without_workbook.xlsx"), "wb") as f:
        f.write(buf.getvalue())


def compound_file(streams):
    """A minimal OLE2 compound file (version 3, 512-byte sectors) holding the given
    streams, each padded to 4096 bytes so that none lives in the mini stream."""
    free, end, fat_sect, nostream = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    datas = [data.ljust(max(4096, (len(data) + 511) // 512 * 512), b"\0") for _, data in streams]
    fat = [fat_sect, end]  # sector 0: the FAT, sector 1: the directory
    starts = []
    for data in datas:
        first = len(fat)
        count = len(data) // 512
        starts.append(first)
        fat += [first + k + 1 for k in range(count - 1)] + [end]
    assert len(fat) <= 128
    fat += [free] * (128 - len(fat))

    def entry(name, kind, left, right, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1)
                + struct.pack("<III", left, right, child) + b"\0" * 16 + struct.pack("<I", 0)
                + b"\0" * 16 + struct.pack("<IQ", start, size))

    # Siblings as a chain to the right, in the order compound files sort names
    # (shorter first, then by upper-case text).
    order = sorted(range(len(streams)), key=lambda i: (len(streams[i][0]), streams[i][0].upper()))
    right_of = {order[k]: order[k + 1] + 1 for k in range(len(order) - 1)}
    directory = entry("Root Entry", 5, nostream, nostream, order[0] + 1, end, 0)
    for i, (name, data) in enumerate(streams):
        directory += entry(name, 2, nostream, right_of.get(i, nostream), nostream, starts[i], len(data))
    unused = b"\0" * 66 + struct.pack("<BBIII", 0, 0, nostream, nostream, nostream)
    while len(directory) < 512:
        directory += unused.ljust(128, b"\0")
    assert len(directory) == 512
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
              + struct.pack("<I", 0) + struct.pack("<I", free) * 108)
    assert len(header) == 512
    return header + struct.pack("<128I", *fat) + directory + b"".join(datas)


def make_refused(out):
    """Files that are no .xlsx package though they carry the name: an old binary
    workbook, and a workbook encrypted with a password (the package then sits
    inside an OLE2 file next to an EncryptionInfo stream)."""
    bof = struct.pack("<HHHHHHII", 0x0809, 16, 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x0206)
    eof = struct.pack("<HH", 0x000A, 0)
    with open(os.path.join(out, "old_format_xls.xlsx"), "wb") as f:
        f.write(compound_file([("Workbook", bof + eof)]))
    info = struct.pack("<HHI", 4, 4, 0x40) + b'<?xml version="1.0"?><encryption/>'
    package = struct.pack("<Q", 4096) + bytes((i * 37) & 0xFF for i in range(4096))
    with open(os.path.join(out, "encrypted.xlsx"), "wb") as f:
        f.write(compound_file([("EncryptionInfo", info), ("EncryptedPackage", package)]))


ODD_SHEET_NAMES = [
    "../../evil", "a/b", "C:\\x", "CON", "nul.txt", "A_B", "..", "名单[1]", 'a"b<c>|d',
    "一个非常非常长的工作表名称超过了三十一个字符的限制真的很长很长很长",
]


def make_odd_sheet_names(out):
    """Sheet names that spreadsheet programs refuse or that are unsafe as file
    names, as files written by other tools carry them. openpyxl refuses some of
    them, so the names are put into workbook.xml afterwards. A1 of each sheet
    holds its position, B1 its name."""
    from xml.sax.saxutils import escape
    wb = new_book()
    wb.active.title = "S1"
    for i in range(2, len(ODD_SHEET_NAMES) + 1):
        wb.create_sheet("S%d" % i)
    for i, name in enumerate(ODD_SHEET_NAMES, start=1):
        ws = wb["S%d" % i]
        ws["A1"] = i
        ws["B1"] = name
    path = os.path.join(out, "odd_sheet_names.xlsx")
    save(wb, out, "odd_sheet_names.xlsx")

    def rename(xml):
        for i, name in enumerate(ODD_SHEET_NAMES, start=1):
            xml = xml.replace('name="S%d"' % i, 'name="%s"' % escape(name, {'"': "&quot;"}), 1)
        return xml
    rewrite_part(path, "xl/workbook.xml", rename)


def make_table_sums(out):
    """Two books whose sheets each hold a table named Table1 and formulas over it
    by name; merged, the second table must be renamed and its formulas follow.
    The cached results are written in, as a spreadsheet program would."""
    for name, title, amounts in (("table_sum_a.xlsx", "甲", [1, 2, 3]),
                                 ("table_sum_b.xlsx", "乙", [100, 120, 80])):
        wb = new_book()
        ws = wb.active
        ws.title = title
        ws.append(["Name", "Amount"])
        for i, a in enumerate(amounts):
            ws.append(["n%d" % i, a])
        ws["D1"] = "=SUM(Table1[Amount])"
        ws["D2"] = "=COUNT(Table1[[#Data],[Amount]])"
        ws.add_table(Table(displayName="Table1", ref="A1:B%d" % (len(amounts) + 1)))
        save(wb, out, name)
        total, count = sum(amounts), len(amounts)

        def cache(xml, total=total, count=count):
            xml = xml.replace("<f>SUM(Table1[Amount])</f><v></v>", "<f>SUM(Table1[Amount])</f><v>%d</v>" % total)
            return xml.replace("<f>COUNT(Table1[[#Data],[Amount]])</f><v></v>",
                               "<f>COUNT(Table1[[#Data],[Amount]])</f><v>%d</v>" % count)
        rewrite_part(os.path.join(out, name), "xl/worksheets/sheet1.xml", cache)


def make_dates_1904(out):
    """A book in the 1904 date system (as Mac spreadsheet programs write them):
    dates, a date and time, a time of day, a plain number, and a formula over a
    date with its cached result."""
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    wb = new_book()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "日期1904"
    rows = [
        ("yyyy-mm-dd", datetime.date(2024, 1, 31)),
        ("yyyy-mm-dd hh:mm", datetime.datetime(2024, 3, 5, 14, 30)),
        ("hh:mm", datetime.time(12, 30)),
        ("General", 45322),
    ]
    for fmt, value in rows:
        ws.append([fmt, value])
        ws.cell(ws.max_row, 2).number_format = fmt
    ws.append(["yyyy-mm-dd", "=B1+1"])
    ws.cell(ws.max_row, 2).number_format = "yyyy-mm-dd"
    save(wb, out, "dates_1904.xlsx")
    # 2024-02-01 in the 1904 system is day 43861.
    rewrite_part(os.path.join(out, "dates_1904.xlsx"), "xl/worksheets/sheet1.xml",
                 lambda xml: xml.replace("<f>B1+1</f><v></v>", "<f>B1+1</f><v>43861</v>"))


def make_ns_prefixed(out):
    """merge_b.xlsx with its shared strings and styles written the way some
    programs do: every element inside the root carries a prefix that only the
    root declares. Sheets renamed so the book merges next to merge_b."""
    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

    def prefix_inner(root):
        def edit(xml):
            xml = xml.replace("<%s xmlns=\"%s\"" % (root, main_ns),
                              "<%s xmlns=\"%s\" xmlns:s=\"%s\"" % (root, main_ns, main_ns), 1)
            head, body = xml.split("<" + root, 1)
            start, rest = body.split(">", 1)
            inner, tail = rest.rsplit("</" + root + ">", 1)
            inner = re.sub(r"<(/?)([A-Za-z])", r"<\1s:\2", inner)
            return head + "<" + root + start + ">" + inner + "</" + root + ">" + tail
        return edit

    path = os.path.join(out, "ns_prefixed.xlsx")
    shutil.copy(os.path.join(out, "merge_b.xlsx"), path)
    rewrite_part(path, "xl/sharedStrings.xml", prefix_inner("sst"))
    rewrite_part(path, "xl/styles.xml", prefix_inner("styleSheet"))
    rewrite_part(path, "xl/workbook.xml",
                 lambda xml: xml.replace('name="Sheet1"', 'name="前缀一"').replace('name="明细"', 'name="前缀二"'))


STRICT_NAMES = [
    ("http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
     "http://purl.oclc.org/ooxml/officeDocument/relationships/"),
    ("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main"),
    ("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"),
    ("http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"),
    ("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
     "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"),
    ("http://schemas.openxmlformats.org/drawingml/2006/picture", "http://purl.oclc.org/ooxml/drawingml/picture"),
]


def make_strict(out):
    """merge_b.xlsx in Strict conformance: the same parts under the Strict
    namespaces and relationship types (sheets renamed 严格一, 严格二)."""
    src = os.path.join(out, "merge_b.xlsx")
    path = os.path.join(out, "strict.xlsx")
    with zipfile.ZipFile(src) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename.endswith((".xml", ".rels")) and info.filename != "[Content_Types].xml":
                text = data.decode("utf-8")
                for usual, strict in STRICT_NAMES:
                    text = text.replace(usual, strict)
                if info.filename == "xl/workbook.xml":
                    text = text.replace("<workbook ", '<workbook conformance="strict" ', 1)
                    text = text.replace('name="Sheet1"', 'name="严格一"').replace('name="明细"', 'name="严格二"')
                data = text.encode("utf-8")
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)


def make_palette(out):
    """Colours that mean something only in their own book: a custom indexed
    palette (as books converted from the old binary format carry), font and fill
    colours given by palette index, and an inline rich-text cell whose runs use
    theme colours, under a theme of the book's own."""
    wb = new_book()
    theme = theme_xml
    for office, own in (("4F81BD", "C00000"), ("C0504D", "00A000")):
        theme = theme.replace('val="%s"' % office, 'val="%s"' % own)
    wb.loaded_theme = theme.encode("utf-8")
    ws = wb.active
    ws.title = "调色板"
    ws["A1"] = "索引色 10"
    ws["A1"].font = Font(color=Color(indexed=10), bold=True)
    ws["A2"] = "索引色 12 填充"
    ws["A2"].fill = PatternFill("solid", fgColor=Color(indexed=12))
    ws["A3"] = "RICH"
    ws.sheet_properties.tabColor = Color(indexed=12)
    save(wb, out, "palette.xlsx")
    path = os.path.join(out, "palette.xlsx")
    # The standard palette with entries 10 and 12 changed.
    palette = ["000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF"] * 2
    palette += ["800000", "008000", "000080", "808000", "800080", "008080", "C0C0C0", "808080"] * 6
    palette[10], palette[12] = "00AA55", "7030A0"
    colors = "<colors><indexedColors>%s</indexedColors></colors>" % "".join(
        '<rgbColor rgb="FF%s"/>' % c for c in palette)
    # openpyxl writes the standard palette itself once a colour is indexed; ours
    # takes its place.
    rewrite_part(path, "xl/styles.xml",
                 lambda xml: re.sub(r"<colors>.*?</colors>", "", xml).replace("</styleSheet>", colors + "</styleSheet>"))
    rich = ('<c r="A3" t="inlineStr"><is><r><rPr><b/><color theme="4"/><sz val="11"/><rFont val="Calibri"/></rPr>'
            '<t>强调色1</t></r><r><rPr><color theme="5" tint="0.4"/><sz val="11"/><rFont val="Calibri"/></rPr>'
            '<t xml:space="preserve"> 强调色2 浅</t></r></is></c>')
    rewrite_part(path, "xl/worksheets/sheet1.xml",
                 lambda xml: re.sub(r'<c r="A3"[^>]*><is><t>RICH</t></is></c>', rich, xml))


def make_many_merges(out):
    """A tiny workbook that claims a vast merged area: 640 merged ranges of 100 rows
    by 999 columns (A1:ALK100, A101:ALK200, ...), a text in each range's first
    cell and a number in each range's B cell of its second row, which the range
    covers. The preview must answer from the ranges, not from their cells."""
    wb = new_book()
    ws = wb.active
    ws.title = "合并块"
    blocks = 640
    for k in range(blocks):
        ws.cell(row=100 * k + 1, column=1, value="块%d" % (k + 1))
        ws.cell(row=100 * k + 2, column=2, value=k + 1)
    path = os.path.join(out, "many_merges.xlsx")
    save(wb, out, "many_merges.xlsx")
    refs = "".join('<mergeCell ref="A%d:ALK%d"/>' % (100 * k + 1, 100 * k + 100) for k in range(blocks))
    rewrite_part(path, "xl/worksheets/sheet1.xml",
                 lambda xml: xml.replace("</sheetData>",
                                         '</sheetData><mergeCells count="%d">%s</mergeCells>' % (blocks, refs), 1))


MAKERS = {
    "palette": lambda out, work: make_palette(out),
    "strict": lambda out, work: make_strict(out),
    "ns_prefixed": lambda out, work: make_ns_prefixed(out),
    "dates_1904": lambda out, work: make_dates_1904(out),
    "table_sums": lambda out, work: make_table_sums(out),
    "refused": lambda out, work: make_refused(out),
    "odd_sheet_names": lambda out, work: make_odd_sheet_names(out),
    "many_merges": lambda out, work: make_many_merges(out),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        at = args.index("--only")
        only = set(args[at + 1].split(","))
        del args[at:at + 2]
    out = args[0] if args else os.path.join(here, "..", "tests", "data", "xlsx")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="orvane-fixtures-")
    try:
        # Fixtures added later are made one by one (--only NAME[,NAME]) so that the
        # older ones, partly written by LibreOffice, stay byte for byte.
        for name, maker in MAKERS.items():
            if only is None or name in only:
                maker(out, work)
        if only is not None:
            return
        make_dates(out)
        make_formulas(out, work)
        make_merged_borders(out)
        make_styles(out)
        make_hidden_sheet(out)
        make_validation(out)
        make_conditional(out)
        make_comment(out)
        make_hyperlink(out)
        make_table(out)
        make_picture(out)
        make_chart(out)
        make_print_filter(out)
        make_frozen(out)
        make_sizes(out)
        make_rich_text(out, work)
        make_multi(out, work)
        make_themed(out)
        make_broken(out)
        main_split_fixtures(out, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- split: what an output may hold ------------------------------------------

def make_split_private(out, work):
    """A public sheet next to a hidden salary sheet with notes and a picture; the
    text lives in one shared string table, as LibreOffice and Excel write it."""
    wb = new_book()
    ws = wb.active
    ws.title = "名单"
    ws.append(["姓名", "部门"])
    ws.append(["张三", "财务"])
    ws.append(["李四", "人事"])
    pay = wb.create_sheet("工资")
    pay.append(["姓名", "工资", "备注"])
    pay.append(["张三", 8800, "工资保密条目甲"])
    pay.append(["李四", 9900, "工资保密条目乙"])
    pay["C2"].comment = Comment("批注保密内容", "人事")
    pay.add_image(PngImage(png_bytes(rgb=(200, 30, 30)), 8, 6), "E2")
    pay.sheet_state = "hidden"
    save(wb, out, "split_private.xlsx")
    through_libreoffice(os.path.join(out, "split_private.xlsx"), work)


def make_damaged_sheet(out):
    """Two sheets, the second of which is not well-formed XML (a cell never closed).
    It goes into damaged/, away from the sound fixtures that every test may read."""
    out = os.path.join(out, "damaged")
    os.makedirs(out, exist_ok=True)
    wb = new_book()
    ws = wb.active
    ws.title = "完好"
    ws.append(["姓名", 1])
    bad = wb.create_sheet("损坏")
    bad.append(["姓名", 2])
    bad.append(["张三", 3])
    path = os.path.join(out, "damaged_sheet.xlsx")
    wb.save(path)

    def damage(xml):
        broken = re.sub(r"(<c r=\"B2\"[^>]*>.*?)</c>", r"\1", xml, count=1)
        if broken == xml:
            raise SystemExit("damaged_sheet: unexpected sheet XML from openpyxl")
        return broken

    rewrite_part(path, "xl/worksheets/sheet2.xml", damage)


def main_split_fixtures(out, work):
    make_split_private(out, work)
    make_damaged_sheet(out)


if __name__ == "__main__":
    main()
