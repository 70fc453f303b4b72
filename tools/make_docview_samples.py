#!/usr/bin/python3
"""Writes documents for comparing the document view with LibreOffice.

    tools/make_docview_samples.py OUTDIR

- form_picture.docx: a registration form with a header, a footer with the page
  number, a bordered table with merged cells and shading, and a photo in a cell;
- forms_data.json + photo.png: nine records for `orvane-bench fill-docx` on
  tests/data/docx/form.docx (nine forms, a page break between them);
- flowing_zh.docx: about twenty pages of flowing Chinese text with headings,
  lists and justified paragraphs, no explicit page breaks;
- breaks_mixed.docx: short sections ended by page breaks, page-break-before and
  section breaks, with a header and footnote-free text.

Needs python-docx (Debian's /usr/bin/python3 has it). Nothing here is committed
output: the documents are made where they are compared.
"""

import json
import os
import struct
import sys
import zlib

import docx
from docx.enum.section import WD_SECTION
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt, RGBColor


def png(path, w, h, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * w for _ in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def page_field(paragraph):
    run = paragraph.add_run()
    for kind, text in (("begin", None), (None, "PAGE"), ("separate", None), (None, None), ("end", None)):
        if kind:
            e = OxmlElement("w:fldChar")
            e.set(qn("w:fldCharType"), kind)
            run._r.append(e)
        elif text:
            e = OxmlElement("w:instrText")
            e.text = text
            run._r.append(e)
        else:
            t = OxmlElement("w:t")
            t.text = "1"
            run._r.append(t)


def shade(cell, fill):
    tcPr = cell._tc.get_or_add_tcPr()
    shd = OxmlElement("w:shd")
    shd.set(qn("w:val"), "clear")
    shd.set(qn("w:fill"), fill)
    tcPr.append(shd)


def east_asia(run, font):
    rPr = run._r.get_or_add_rPr()
    fonts = rPr.find(qn("w:rFonts"))
    if fonts is None:
        fonts = OxmlElement("w:rFonts")
        rPr.insert(0, fonts)
    fonts.set(qn("w:eastAsia"), font)


def form_picture(out, photo):
    d = docx.Document()
    s = d.sections[0]
    s.page_width, s.page_height = Cm(21), Cm(29.7)
    hp = s.header.paragraphs[0]
    hp.text = "XX 市人才服务中心  人员登记"
    hp.alignment = WD_ALIGN_PARAGRAPH.CENTER
    fp = s.footer.paragraphs[0]
    fp.alignment = WD_ALIGN_PARAGRAPH.CENTER
    fp.add_run("第 ")
    page_field(fp)
    fp.add_run(" 页")
    h = d.add_paragraph()
    h.alignment = WD_ALIGN_PARAGRAPH.CENTER
    r = h.add_run("报名登记表")
    r.bold = True
    r.font.size = Pt(18)
    east_asia(r, "黑体")
    t = d.add_table(rows=7, cols=5)
    t.style = "Table Grid"
    labels = ["姓名", "张三", "性别", "男", None, "出生日期", "1996-02-18", "学历", "本科", None,
              "专业", "计算机科学与技术", "手机", "13800000000", None, "邮箱", "zhangsan@example.com", "籍贯", "江苏南京", None,
              "政治面貌", "群众", "婚姻状况", "未婚", None]
    for i, text in enumerate(labels):
        row, col = divmod(i, 5)
        if text is None:
            continue
        cell = t.cell(row, col)
        cell.text = text
        if col % 2 == 0:
            shade(cell, "D9E2F3")
    photo_cell = t.cell(0, 4).merge(t.cell(4, 4))
    photo_cell.paragraphs[0].alignment = WD_ALIGN_PARAGRAPH.CENTER
    photo_cell.paragraphs[0].add_run().add_picture(photo, width=Cm(2.5), height=Cm(3.5))
    addr = t.cell(5, 1).merge(t.cell(5, 4))
    t.cell(5, 0).text = "地址"
    shade(t.cell(5, 0), "D9E2F3")
    addr.text = "江苏省南京市玄武区中山路 1 号"
    t.cell(6, 0).text = "个人简历"
    shade(t.cell(6, 0), "D9E2F3")
    cv = t.cell(6, 1).merge(t.cell(6, 4))
    cv.text = "2014 年至 2018 年就读于南京大学计算机科学与技术专业，获工学学士学位；2018 年至今在某科技公司从事软件开发工作。"
    t.rows[6].height = Cm(5)
    d.add_paragraph()
    p = d.add_paragraph("本人承诺以上信息真实有效。")
    p.add_run("（签字：__________）").italic = True
    d.add_paragraph("填表日期：2024 年 5 月 20 日").alignment = WD_ALIGN_PARAGRAPH.RIGHT
    d.save(os.path.join(out, "form_picture.docx"))


def forms_data(out):
    rows = []
    names = ["张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十", "郑十一"]
    for i, n in enumerate(names):
        rows.append({"姓名": n, "性别": "男" if i % 2 == 0 else "女", "出生日期": "1996-02-%02d" % (i + 1),
                     "学历": "本科", "专业": "会计学", "手机": "1380000%04d" % i, "邮箱": "p%d@example.com" % i,
                     "籍贯": "江苏", "政治面貌": "群众", "婚姻状况": "未婚", "地址": "南京市中山路 %d 号" % (i + 1),
                     "照片": {"$picture": "photo.png", "format": "image/png", "width": 120, "height": 120},
                     "next": i < len(names) - 1})
    with open(os.path.join(out, "forms_data.json"), "w", encoding="utf-8") as f:
        json.dump({"loop": rows}, f, ensure_ascii=False)


def flowing(out):
    d = docx.Document()
    style = d.styles["Normal"]
    style.font.size = Pt(12)
    text = ("档案工作是一项基础性工作，各单位应当按照有关规定做好人员信息的收集、整理、核对和保管，"
            "确保信息真实、准确、完整。对于发生变化的信息，应当及时更新，并由经办人签字确认。"
            "The records office keeps every form for five years and checks them once a year. ")
    for chapter in range(1, 9):
        d.add_heading("第%d章 人员信息管理" % chapter, level=1)
        for i in range(12):
            p = d.add_paragraph(text * (1 + i % 3))
            p.alignment = WD_ALIGN_PARAGRAPH.JUSTIFY
            p.paragraph_format.first_line_indent = Pt(24)
        for i in range(4):
            d.add_paragraph("登记表须由本人填写，字迹清楚。", style="List Number")
    d.save(os.path.join(out, "flowing_zh.docx"))


def breaks_mixed(out):
    d = docx.Document()
    d.sections[0].header.paragraphs[0].text = "内部资料"
    for i in range(6):
        d.add_paragraph("第 %d 部分" % (i + 1), style="Heading 2")
        for k in range(3 + i):
            d.add_paragraph("这是第 %d 部分的第 %d 段文字，用于核对分页。" % (i + 1, k + 1))
        if i % 3 == 0:
            d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
        elif i % 3 == 1:
            d.add_section(WD_SECTION.NEW_PAGE)
        else:
            d.add_paragraph("下一页开始新的部分").paragraph_format.page_break_before = True
    d.save(os.path.join(out, "breaks_mixed.docx"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    photo = os.path.join(out, "photo.png")
    png(photo, 90, 126, (70, 130, 180))
    form_picture(out, photo)
    forms_data(out)
    flowing(out)
    breaks_mixed(out)


if __name__ == "__main__":
    main()
