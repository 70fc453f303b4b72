#!/usr/bin/python3
"""Writes the sample archive of the spreadsheet template generator and, on
request, the one-page form template the benchmarks fill.

Run with Debian's interpreter (it carries python3-openpyxl):

    /usr/bin/python3 tools/make_excel_template_sample.py            # the archive
    /usr/bin/python3 tools/make_excel_template_sample.py --form OUT.xlsx [--logo]
    /usr/bin/python3 tools/make_excel_template_sample.py --data OUT.txt ROWS

The archive, resources/files/表格模板生成_示例文件.zip, holds:
- 表格模板.xlsx: one sheet 表格模板, a small personal-details form whose merged
  cells pair labels with placeholders;
- 表格文本数据.txt: nine invented people as tab-separated UTF-8 text, the way a
  spreadsheet puts a selection on the clipboard;
- 表格数据（注意是将表格的文本数据复制到Orvane的文本框中）.xlsx: the same table as a
  workbook, every value stored as text, to copy from.
Everything is fixed (dates, entry times), so the archive only changes when this
script does.
"""

import datetime
import io
import os
import struct
import sys
import zipfile
import zlib

from openpyxl import Workbook
from openpyxl.drawing.image import Image
from openpyxl.styles import Alignment, Border, Font, Side

FIXED_TIME = datetime.datetime(2024, 1, 31, 8, 0, 0)
HERE = os.path.dirname(os.path.abspath(__file__))
ARCHIVE = os.path.join(HERE, "..", "resources", "files", "表格模板生成_示例文件.zip")

TITLES = ["序号", "表名", "姓名", "手机", "出生日期", "学历", "专业", "毕业学校", "毕业时间",
          "邮箱", "政治面貌", "婚姻状况", "地址", "籍贯", "身份证号", "性别", "健康状况", "应聘岗位"]

# Nine invented people; numbers are made up and belong to nobody.
PEOPLE = [
    ("林晓雯", "13800000001", "1995-03-12", "本科", "会计学", "江城财经学院", "2017-06", "linxw@example.com",
     "共青团员", "未婚", "江城市东湖区清风路 12 号", "江城", "000000199503120021", "女", "良好", "出纳"),
    ("周建国", "13800000002", "1988-11-02", "硕士", "机械工程", "北川理工大学", "2013-07", "zhoujg@example.com",
     "中共党员", "已婚", "北川市长安区和平街 8 号", "北川", "000000198811020037", "男", "良好", "工程师"),
    ("陈思远", "13800000003", "1999-07-28", "大专", "计算机应用", "南岭职业技术学院", "2020-06", "chensy@example.com",
     "群众", "未婚", "南岭市新城区学府路 3 号", "南岭", "000000199907280014", "男", "良好", "网络管理员"),
    ("王丽娟", "13800000004", "1992-01-15", "本科", "汉语言文学", "西河师范大学", "2014-06", "wanglj@example.com",
     "中共党员", "已婚", "西河市河西区文昌路 21 号", "西河", "000000199201150028", "女", "良好", "文员"),
    ("赵一鸣", "13800000005", "1997-09-09", "本科", "市场营销", "东海商学院", "2019-06", "zhaoym@example.com",
     "共青团员", "未婚", "东海市滨海区海韵路 5 号", "东海", "000000199709090051", "男", "良好", "销售专员"),
    ("刘芳", "13800000006", "1990-05-20", "硕士", "人力资源管理", "江城财经学院", "2015-07", "liuf@example.com",
     "群众", "已婚", "江城市西湖区柳岸街 16 号", "江城", "000000199005200046", "女", "良好", "人事主管"),
    ("孙浩然", "13800000007", "1994-12-30", "本科", "土木工程", "北川理工大学", "2016-06", "sunhr@example.com",
     "群众", "未婚", "北川市高新区创业路 9 号", "北川", "000000199412300073", "男", "良好", "施工员"),
    ("吕方", "13800000008", "1993-08-08", "本科", "英语", "南岭外国语学院", "2015-06", "lvf@example.com",
     "中共党员", "已婚", "南岭市老城区书院街 2 号", "南岭", "000000199308080065", "女", "良好", "翻译"),
    ("曾伟", "13800000009", "1996-04-04", "大专", "物流管理", "西河职业学院", "2017-07", "zengw@example.com",
     "共青团员", "未婚", "西河市开发区物流园 1 号", "西河", "000000199604040099", "男", "良好", "仓库管理员"),
]


def data_rows():
    rows = []
    for i, p in enumerate(PEOPLE, start=1):
        name = p[0]
        rows.append([str(i), name, name] + list(p[1:]))
    return rows


def data_text():
    lines = ["\t".join(TITLES)] + ["\t".join(r) for r in data_rows()]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def new_book():
    wb = Workbook()
    wb.properties.creator = "Orvane"
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    return wb


def saved(wb):
    """The workbook's bytes, its entries re-dated to the fixed time."""
    raw = io.BytesIO()
    wb.save(raw)
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(raw.getvalue())) as src, \
            zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            info = zipfile.ZipInfo(item.filename, date_time=FIXED_TIME.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(info, src.read(item.filename))
    return out.getvalue()


def png_bytes(width=60, height=30, rgb=(17, 180, 160)):
    """A solid-colour PNG standing in for a logo; no Pillow needed."""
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
        self.width = width
        self.height = height
        self.format = "png"

    def _data(self):
        return self.ref


def form_template(logo=False):
    """The personal-details form: a title over A1:O1, four rows of label and
    placeholder pairs, thin borders, narrow columns, printed centred."""
    wb = new_book()
    ws = wb.active
    ws.title = "表格模板"
    thin = Side(style="thin", color="FF000000")
    border = Border(left=thin, right=thin, top=thin, bottom=thin)
    centre = Alignment(horizontal="center", vertical="center", wrap_text=True)
    for col in range(1, 16):
        ws.column_dimensions[chr(64 + col)].width = 6
    ws.merge_cells("A1:O1")
    ws["A1"] = "表格模板"
    ws["A1"].font = Font(name="宋体", size=16, bold=True)
    ws["A1"].alignment = centre
    ws.row_dimensions[1].height = 30
    # (label, label range, placeholder, placeholder range) per row
    layout = [
        [("姓名", "A2:B2", "{姓名}", "C2:E2"), ("性别", "F2:G2", "{性别}", "H2:J2"),
         ("出生日期", "K2:L2", "{出生日期}", "M2:O2")],
        [("学历", "A3:B3", "{学历}", "C3:E3"), ("专业", "F3:G3", "{专业}", "H3:O3")],
        [("邮箱", "A4:B4", "{邮箱}", "C4:O4")],
        [("地址", "A5:B5", "{地址}", "C5:O5")],
    ]
    for r, pairs in enumerate(layout, start=2):
        ws.row_dimensions[r].height = 26
        for label, lrange, holder, hrange in pairs:
            for text, rng in ((label, lrange), (holder, hrange)):
                ws.merge_cells(rng)
                cell = ws[rng.split(":")[0]]
                cell.value = text
                cell.font = Font(name="宋体", size=11, bold=(text == label))
                cell.alignment = centre
    for row in ws["A1:O5"]:
        for cell in row:
            cell.border = border
    ws.print_area = "A1:O5"
    ws.print_options.horizontalCentered = True
    ws.page_setup.orientation = "landscape"
    if logo:
        ws.add_image(PngImage(png_bytes(), 60, 30), "N1")
    return saved(wb)


def data_workbook():
    wb = new_book()
    ws = wb.active
    ws.title = "Sheet1"
    ws.append(TITLES)
    for r in data_rows():
        ws.append(r)
    for row in ws.iter_rows():
        for cell in row:
            cell.number_format = "@"  # stored as text, shown as text
            cell.data_type = "s"
    return saved(wb)


def archive():
    entries = [
        ("表格模板.xlsx", form_template()),
        ("表格文本数据.txt", data_text()),
        ("表格数据（注意是将表格的文本数据复制到Orvane的文本框中）.xlsx", data_workbook()),
    ]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return out.getvalue()


def bench_data(rows):
    """ROWS people for the form, each with a sheet of their own."""
    lines = ["\t".join(TITLES)]
    for i in range(rows):
        p = PEOPLE[i % len(PEOPLE)]
        name = "%s%04d" % (p[0], i)
        lines.append("\t".join([str(i + 1), name, name] + list(p[1:])))
    return ("\n".join(lines) + "\n").encode("utf-8")


def main(argv):
    if len(argv) >= 3 and argv[1] == "--form":
        with open(argv[2], "wb") as f:
            f.write(form_template(logo="--logo" in argv))
        return 0
    if len(argv) == 4 and argv[1] == "--data":
        with open(argv[2], "wb") as f:
            f.write(bench_data(int(argv[3])))
        return 0
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(ARCHIVE, "wb") as f:
        f.write(archive())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
