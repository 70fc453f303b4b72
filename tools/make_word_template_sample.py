#!/usr/bin/python3
"""Writes the sample archive of the document template generator page,
resources/files/文档模板生成_示例文件.zip, holding:

- 文档模板.docx: a one-page registration form (报名表). The first paragraph holds
  {#loop} and the heading; a table pairs labels with tags, {照片} in the photo
  cell; then {#next}, a page break and {/next}{/loop}. Several tags are typed with a
  formatting change inside them, so they are split over runs as a word processor
  writes them. {联系电话} names a column the data lacks.
- 表格数据.xlsx: one sheet "Sheet1" with nine invented people, every value text,
  each 照片 cell a WPS Office in-cell picture (=DISPIMG("ID_...",1) with
  xl/cellimages.xml), the pictures being simple portraits drawn here.

Run with Debian's interpreter (python3-docx):
    /usr/bin/python3 tools/make_word_template_sample.py [OUTPUT.zip]
"""
import datetime
import io
import math
import os
import sys
import zipfile

import docx
from docx.enum.table import WD_TABLE_ALIGNMENT
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.shared import Cm, Pt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cellpictures as cp  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', 'resources', 'files', '文档模板生成_示例文件.zip')
FIXED = datetime.datetime(2024, 1, 31, 8, 0, 0)

TITLES = ['序号', '姓名', '手机', '出生日期', '学历', '专业', '毕业学校', '毕业时间', '邮箱', '政治面貌',
          '婚姻状况', '地址', '籍贯', '身份证号', '性别', '健康状况', '应聘岗位', '照片']

# Invented people; numbers and addresses follow the usual shapes only.
PEOPLE = [
    ('林晓文', '13800000001', '1996-02-18', '本科', '汉语言文学', '江南师范学院', '2018-06', 'linxw@example.org', '共青团员', '未婚', '杭州市西湖区文三路 18 号', '浙江杭州', '330100199602180021', '女', '良好', '行政专员'),
    ('周建明', '13800000002', '1993-11-05', '硕士', '计算机科学与技术', '北方理工大学', '2019-07', 'zhoujm@example.org', '中共党员', '已婚', '北京市海淀区学院路 66 号', '河北保定', '130600199311050013', '男', '良好', '软件工程师'),
    ('陈思雨', '13800000003', '1998-07-21', '本科', '会计学', '东海财经学院', '2020-06', 'chensy@example.org', '群众', '未婚', '上海市徐汇区漕溪路 9 号', '江苏苏州', '320500199807210028', '女', '良好', '会计'),
    ('王浩然', '13800000004', '1995-03-30', '大专', '机电一体化', '中原职业技术学院', '2016-06', 'wanghr@example.org', '群众', '已婚', '郑州市金水区花园路 120 号', '河南洛阳', '410300199503300015', '男', '良好', '设备维护员'),
    ('李雪梅', '13800000005', '1992-12-12', '本科', '人力资源管理', '西南商学院', '2015-06', 'lixm@example.org', '中共党员', '已婚', '成都市武侯区人民南路 3 号', '四川绵阳', '510700199212120026', '女', '良好', '人事主管'),
    ('赵一鸣', '13800000006', '1999-05-08', '本科', '市场营销', '南岭大学', '2021-06', 'zhaoym@example.org', '共青团员', '未婚', '广州市天河区体育西路 45 号', '广东韶关', '440200199905080017', '男', '良好', '市场专员'),
    ('孙佳琪', '13800000007', '1997-09-14', '硕士', '英语笔译', '东方外国语大学', '2022-06', 'sunjq@example.org', '共青团员', '未婚', '南京市鼓楼区中山路 200 号', '安徽芜湖', '340200199709140024', '女', '良好', '翻译'),
    ('马国强', '13800000008', '1990-01-26', '本科', '土木工程', '华中建筑大学', '2012-06', 'magq@example.org', '中共党员', '已婚', '武汉市洪山区珞喻路 77 号', '湖北宜昌', '420500199001260019', '男', '良好', '项目经理'),
    ('何静怡', '13800000009', '2000-04-02', '本科', '视觉传达设计', '滨海艺术学院', '2022-06', 'hejy@example.org', '群众', '未婚', '厦门市思明区湖滨南路 15 号', '福建泉州', '350500200004020020', '女', '良好', '平面设计师'),
]

BACKGROUNDS = [(219, 234, 254), (220, 252, 231), (254, 243, 199), (237, 233, 254), (252, 231, 243),
               (224, 242, 241), (255, 237, 213), (226, 232, 240), (236, 252, 203)]
SHIRTS = [(30, 64, 175), (21, 128, 61), (180, 83, 9), (109, 40, 217), (190, 24, 93),
          (15, 118, 110), (194, 65, 12), (51, 65, 85), (77, 124, 15)]


def portrait(i, woman):
    """A 300 x 400 head-and-shoulders picture: background, shoulders, neck, face,
    hair (longer for women), eyes and a smile."""
    w, h = 300, 400
    bg, shirt = BACKGROUNDS[i % 9], SHIRTS[i % 9]
    skin, hair = (241, 200, 160), (40, 30, 25)
    cx, cy, rx, ry = 150, 165, 62, 78

    def pixel(x, y):
        dx, dy = (x - cx) / rx, (y - cy) / ry
        in_face = dx * dx + dy * dy <= 1
        # hair: a larger ellipse behind and above the face
        hx, hy = (x - cx) / (rx + 12), (y - cy + 14) / (ry + 14)
        in_hair = hx * hx + hy * hy <= 1 and (y < cy - 30 or not in_face)
        if woman and abs(x - cx) <= rx + 14 and cy - 20 <= y <= cy + 95 and not in_face:
            in_hair = True
        sx, sy = (x - cx) / 130, (y - 420) / 150
        in_body = sx * sx + sy * sy <= 1 and y > 270
        in_neck = abs(x - cx) <= 24 and cy + 60 <= y <= 285
        for ex in (cx - 24, cx + 24):
            if (x - ex) ** 2 + (y - (cy - 5)) ** 2 <= 36 and in_face:
                return (50, 40, 35)
        if in_face and abs(x - cx) <= 26 and 0 <= (y - (cy + 30)) <= 6 and \
                abs((y - (cy + 30)) - (6 - ((x - cx) / 26.0) ** 2 * 6)) <= 2:
            return (170, 70, 70)
        if in_face and not (in_hair and y < cy - 30):
            return skin
        if in_hair:
            return hair
        if in_neck:
            return (228, 185, 145)
        if in_body:
            return shirt
        return bg

    return cp.png(w, h, pixel)


def runs(paragraph, *pieces):
    for piece in pieces:
        text, bold = (piece, False) if isinstance(piece, str) else piece
        run = paragraph.add_run(text)
        run.bold = bold or None


def template():
    d = docx.Document()
    d.core_properties.author = 'Orvane'
    d.core_properties.created = FIXED
    d.core_properties.modified = FIXED
    section = d.sections[0]
    section.page_height, section.page_width = Cm(29.7), Cm(21.0)
    section.left_margin = section.right_margin = Cm(2.2)
    section.top_margin = section.bottom_margin = Cm(2.0)
    style = d.styles['Normal']
    style.font.size = Pt(11)

    head = d.add_paragraph()
    head.alignment = WD_ALIGN_PARAGRAPH.CENTER
    runs(head, '{#loop}')
    title = head.add_run('报名表')
    title.bold = True
    title.font.size = Pt(20)

    table = d.add_table(rows=9, cols=5)
    table.style = 'Table Grid'
    table.alignment = WD_TABLE_ALIGNMENT.CENTER
    # label, tag pieces (a bold piece inside a tag splits it over runs)
    fields = [
        ('姓名', ['{姓', ('名}', True)]), ('性别', ['{性别}']),
        ('出生日期', ['{出生', '日期}']), ('学历', ['{学历}']),
        ('专业', ['{专业}']), ('毕业学校', [('{毕业', True), '学校}']),
        ('毕业时间', ['{毕业时间}']), ('政治面貌', ['{政治面貌}']),
        ('婚姻状况', ['{婚姻状况}']), ('健康状况', ['{健康', '状况}']),
        ('籍贯', ['{籍贯}']), ('手机', ['{手', '机}']),
        ('邮箱', ['{邮箱}']), ('联系电话', ['{联系电话}']),
        ('身份证号', ['{身份证号}']), ('应聘岗位', [('{应聘岗位}', True)]),
    ]
    for i, (label, pieces) in enumerate(fields):
        row, col = divmod(i, 2)
        table.cell(row, col * 2).text = label
        runs(table.cell(row, col * 2 + 1).paragraphs[0], *pieces)
    address = table.cell(8, 1).merge(table.cell(8, 4))
    table.cell(8, 0).text = '地址'
    runs(address.paragraphs[0], '{地', '址}')
    photo = table.cell(0, 4).merge(table.cell(7, 4))
    p = photo.paragraphs[0]
    p.alignment = WD_ALIGN_PARAGRAPH.CENTER
    runs(p, '{照片}')
    widths = [Cm(2.6), Cm(4.2), Cm(2.6), Cm(4.2), Cm(3.2)]
    for row in table.rows:
        row.height = Cm(1.2)
        for cell, width in zip(row.cells, widths):
            cell.width = width

    d.add_paragraph()
    sign = d.add_paragraph('本人承诺以上信息真实有效。')
    sign.alignment = WD_ALIGN_PARAGRAPH.LEFT
    d.add_paragraph('{#next}')
    d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
    d.add_paragraph('{/next}{/loop}')
    buf = io.BytesIO()
    d.save(buf)
    return buf.getvalue()


def data():
    rows = [TITLES]
    entries, rels, media = [], [], {}
    for i, person in enumerate(PEOPLE):
        pid = 'ID_%032X' % (0x5A17E000 + i * 7919)
        rid = 'rId%d' % (i + 1)
        name = 'media/image%d.png' % (i + 1)
        woman = person[13] == '女'
        media['xl/' + name] = portrait(i, woman)
        entries.append((pid, rid, 857250, 1143000))   # 90 x 120 pt, as WPS sizes a portrait
        rels.append((rid, name))
        (姓名, 手机, 出生, 学历, 专业, 学校, 毕业, 邮箱, 面貌, 婚姻, 地址, 籍贯, 身份证, 性别, 健康, 岗位) = person
        rows.append([str(i + 1), 姓名, 手机, 出生, 学历, 专业, 学校, 毕业, 邮箱, 面貌, 婚姻, 地址, 籍贯, 身份证,
                     性别, 健康, 岗位, {'dispimg': pid}])
    widths = [6, 9, 14, 12, 8, 18, 18, 10, 22, 10, 10, 28, 10, 22, 6, 10, 12, 14]
    return cp.workbook(rows, 'Sheet1', wps={'entries': entries, 'rels': rels, 'media': media}, widths=widths)


def main():
    os.makedirs(os.path.dirname(os.path.abspath(OUT)), exist_ok=True)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, payload in (('文档模板.docx', template()), ('表格数据.xlsx', data())):
            info = zipfile.ZipInfo(name, FIXED.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, payload)
    with open(OUT, 'wb') as f:
        f.write(buf.getvalue())
    print('wrote', os.path.relpath(OUT))


if __name__ == '__main__':
    main()
