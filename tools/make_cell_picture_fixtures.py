#!/usr/bin/python3
"""Writes the workbooks with in-cell pictures that the picture and data-workbook
tests use, into tests/data/xlsx/ (names starting with cellpic_).

    /usr/bin/python3 tools/make_cell_picture_fixtures.py [OUTPUT_DIR]

cellpic_wps.xlsx   WPS Office's form: =DISPIMG("id",1) cells, xl/cellimages.xml.
                   Ids: ID_PNG (30x40 PNG), ID_JPG (64x48 JPEG), ID_NOENTRY (no
                   entry), ID_BADNAME (media name with a space), ID_DOTDOT (target
                   outside media/), ID_NOREL (relationship id not in the .rels),
                   ID_GONE (media part absent), ID_TWICE (two entries; the first wins).
cellpic_excel.xlsx Excel's "Place in cell" form: cells with vm=1 (PNG 300x400),
                   vm=2 (JPEG 16x8), vm=3 (a web picture, no local image), vm=4
                   (a rich value index past the end).
cellpic_excel_prefixed.xlsx  the same with the picture tables' namespaces bound
                   to prefixes (x:, rd:, rvr:, rel:) declared on their roots.
cellpic_merge_target.xlsx  本表: an Excel picture (C2, vm=1, red 4x4 PNG), a
                   dynamic-array formula (D2, cm=1, SEQUENCE over D2:D4) and a WPS
                   picture ID_SHARED (E2, green 3x3 PNG): the base of a merge.
cellpic_merge_source.xlsx  来源: Excel pictures C2 vm=2 (blue 6x3 PNG) and C3 vm=1
                   (grey 16x8 JPEG), a dynamic array D2:D3 (cm=1), WPS pictures
                   ID_SHARED (E2, yellow 5x5, the target's id) and ID_OWN (E3, purple
                   7x7). Every table index and media name clashes with the target's.
cellpic_split.xlsx 公开 (C2 vm=2: blue 6x3 PNG, D2 ID_PUBLIC: yellow 5x5) and 私密
                   (C2 vm=1: red 4x4 PNG, D2 ID_PRIVATE: green 3x3, E2 a dynamic array).
cellpic_split_web.xlsx 网络 (C2 vm=1: a web picture in rdRichValueWebImage.xml,
                   address https://example.org/photo.png, cached purple 7x7 PNG;
                   D2 vm=2: red 4x4 PNG; E2 a dynamic array) and 本地 (C2 vm=3:
                   blue 6x3 PNG). Its texts are shared strings, 本地's before 网络's,
                   so a split renumbers them.
cellpic_split_bag.xlsx the same with a fourth rich value in 本地!D2 (vm=4) whose
                   properties are a supporting property bag, a kind a split does
                   not rebuild.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cellpictures as cp  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'xlsx')


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, 'wb') as f:
        f.write(data)
    print('wrote', os.path.relpath(path))


def wps_book():
    red = cp.flat_png(30, 40, (200, 30, 30))
    blue = cp.flat_png(5, 5, (30, 30, 200))
    green = cp.flat_png(6, 6, (30, 200, 30))
    jpeg = cp.grey_jpeg(64, 48)
    entries = [('ID_PNG', 'rId1', 285750, 381000),
               ('ID_JPG', 'rId2', 609600, 457200),
               ('ID_BADNAME', 'rId3', 9525, 9525),
               ('ID_DOTDOT', 'rId4', 9525, 9525),
               ('ID_NOREL', 'rId99', 9525, 9525),
               ('ID_GONE', 'rId5', 9525, 9525),
               ('ID_TWICE', 'rId6', 9525, 9525),
               ('ID_TWICE', 'rId7', 9525, 9525)]
    rels = [('rId1', 'media/image1.png'), ('rId2', 'media/image2.jpeg'),
            ('rId3', 'media/image 3.png'), ('rId4', '../media/image4.png'),
            ('rId5', 'media/image9.png'), ('rId6', 'media/image6.png'), ('rId7', 'media/image7.png')]
    media = {'xl/media/image1.png': red, 'xl/media/image2.jpeg': jpeg,
             'xl/media/image 3.png': blue, 'media/image4.png': blue,
             'xl/media/image6.png': blue, 'xl/media/image7.png': green}
    rows = [['序号', '姓名', '照片'],
            [1, '甲', {'dispimg': 'ID_PNG'}],
            [2, '乙', {'dispimg': 'ID_JPG'}],
            [3, '丙', {'dispimg': 'ID_NOENTRY'}],
            [4, '丁', {'dispimg': 'ID_BADNAME'}],
            [5, '戊', {'dispimg': 'ID_DOTDOT'}],
            [6, '己', {'dispimg': 'ID_NOREL'}],
            [7, '庚', {'dispimg': 'ID_GONE'}],
            [8, '辛', {'dispimg': 'ID_TWICE'}]]
    return cp.workbook(rows, wps={'entries': entries, 'rels': rels, 'media': media})


def excel_book():
    portrait = cp.png(300, 400, lambda x, y: (240, 220, 200) if (x - 150) ** 2 + (y - 160) ** 2 > 90 ** 2
                      else (90, 60, 40))
    jpeg = cp.grey_jpeg(16, 8)
    rows = [['序号', '姓名', '照片'],
            [1, '甲', {'vm': 1}],
            [2, '乙', {'vm': 2}],
            [3, '丙', {'vm': 3}],
            [4, '丁', {'vm': 4}],
            [5, '戊', '']]
    excel = {'pictures': ['image1.png', 'image2.jpeg'],
             'values': [0, 1, None],          # rich values: picture 0, picture 1, a web picture
             'cells': [0, 1, 2, 7],           # vm 1..4 -> rich value index
             'media': {'xl/media/image1.png': portrait, 'xl/media/image2.jpeg': jpeg}}
    return cp.workbook(rows, excel=excel)


def prefixed(book):
    """The same workbook with the main namespaces of the picture tables bound to
    prefixes declared on each root, as some writers do."""
    import io
    import zipfile
    src = zipfile.ZipFile(io.BytesIO(book))
    out = io.BytesIO()
    renames = {
        'xl/metadata.xml': ('http://schemas.openxmlformats.org/spreadsheetml/2006/main', 'x',
                            ['metadata', 'metadataTypes', 'metadataType', 'futureMetadata', 'bk', 'extLst', 'ext',
                             'valueMetadata', 'rc']),
        'xl/richData/rdrichvalue.xml': ('http://schemas.microsoft.com/office/spreadsheetml/2017/richdata', 'rd',
                                        ['rvData', 'rv', 'v']),
        'xl/richData/rdrichvaluestructure.xml': ('http://schemas.microsoft.com/office/spreadsheetml/2017/richdata',
                                                 'rd', ['rvStructures', 's', 'k']),
        'xl/richData/richValueRel.xml': ('http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel', 'rvr',
                                         ['richValueRels', 'rel']),
    }
    import re
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename in renames:
                ns, prefix, names = renames[info.filename]
                text = data.decode('utf-8').replace('xmlns="%s"' % ns, 'xmlns:%s="%s"' % (prefix, ns))
                for name in names:
                    text = re.sub(r'<(/?)%s([ />])' % name, r'<\1%s:%s\2' % (prefix, name), text)
                # the relationship namespace under another prefix
                text = text.replace('xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"',
                                    'xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
                text = text.replace(' r:id=', ' rel:id=')
                data = text.encode('utf-8')
            z.writestr(info, data)
    return out.getvalue()


RED = (200, 30, 30)
GREEN = (30, 160, 30)
BLUE = (30, 30, 200)
YELLOW = (230, 200, 20)
PURPLE = (120, 30, 160)


def dynamic_array(ref, rows):
    """A dynamic-array formula cell spilling down `rows` rows from `ref`."""
    col, row = ref[0], int(ref[1:])
    return {'xml': '<c r="REF" cm="1"><f t="array" ref="%s:%s%d">_xlfn.SEQUENCE(%d)</f><v>1</v></c>'
                   % (ref, col, row + rows - 1, rows)}


def merge_target_book():
    rows = [['序号', '姓名', '照片', '公式', '图'],
            [1, '甲', {'vm': 1}, dynamic_array('D2', 3), {'dispimg': 'ID_SHARED'}],
            [2, '乙', None, 2, None],
            [3, '丙', None, 3, None]]
    excel = {'pictures': ['image1.png'], 'values': [0], 'cells': [0],
             'media': {'xl/media/image1.png': cp.flat_png(4, 4, RED)}}
    wps = {'entries': [('ID_SHARED', 'rId1', 28575, 28575)], 'rels': [('rId1', 'media/image2.png')],
           'media': {'xl/media/image2.png': cp.flat_png(3, 3, GREEN)}}
    return cp.workbook(rows, sheet_name='本表', excel=excel, wps=wps, dynamic=True)


def merge_source_book():
    rows = [['序号', '姓名', '照片', '公式', '图'],
            [1, '丁', {'vm': 2}, dynamic_array('D2', 2), {'dispimg': 'ID_SHARED'}],
            [2, '戊', {'vm': 1}, 2, {'dispimg': 'ID_OWN'}]]
    excel = {'pictures': ['image1.png', 'image2.jpeg'], 'values': [0, 1], 'cells': [1, 0],
             'media': {'xl/media/image1.png': cp.flat_png(6, 3, BLUE), 'xl/media/image2.jpeg': cp.grey_jpeg(16, 8)}}
    wps = {'entries': [('ID_SHARED', 'rId1', 47625, 47625), ('ID_OWN', 'rId2', 66675, 66675)],
           'rels': [('rId1', 'media/image3.png'), ('rId2', 'media/image4.png')],
           'media': {'xl/media/image3.png': cp.flat_png(5, 5, YELLOW),
                     'xl/media/image4.png': cp.flat_png(7, 7, PURPLE)}}
    return cp.workbook(rows, sheet_name='来源', excel=excel, wps=wps, dynamic=True)


def split_book():
    public = [['姓名', '序号', '照片', '图'], ['甲', 1, {'vm': 2}, {'dispimg': 'ID_PUBLIC'}]]
    private = [['姓名', '序号', '照片', '图', '公式'],
               ['乙', 2, {'vm': 1}, {'dispimg': 'ID_PRIVATE'}, dynamic_array('E2', 2)]]
    excel = {'pictures': ['image1.png', 'image2.png'], 'values': [0, 1], 'cells': [0, 1],
             'media': {'xl/media/image1.png': cp.flat_png(4, 4, RED), 'xl/media/image2.png': cp.flat_png(6, 3, BLUE)}}
    wps = {'entries': [('ID_PRIVATE', 'rId1', 28575, 28575), ('ID_PUBLIC', 'rId2', 47625, 47625)],
           'rels': [('rId1', 'media/image3.png'), ('rId2', 'media/image4.png')],
           'media': {'xl/media/image3.png': cp.flat_png(3, 3, GREEN),
                     'xl/media/image4.png': cp.flat_png(5, 5, YELLOW)}}
    return cp.workbook(public, sheet_name='公开', excel=excel, wps=wps, dynamic=True,
                       more_sheets=[('私密', private)])


def split_web_book():
    web = [['姓名', '序号', '网图', '照片', '公式'],
           ['甲', 1, {'vm': 1}, {'vm': 2}, dynamic_array('E2', 2)]]
    local = [['姓名', '序号', '照片'], ['乙', 2, {'vm': 3}]]
    excel = {'pictures': ['image1.png', 'image2.png'], 'values': [None, 0, 1], 'cells': [0, 1, 2],
             'web': [('https://example.org/photo.png', 'image3.png')],
             'media': {'xl/media/image1.png': cp.flat_png(4, 4, RED), 'xl/media/image2.png': cp.flat_png(6, 3, BLUE),
                       'xl/media/image3.png': cp.flat_png(7, 7, PURPLE)}}
    return with_shared_strings(cp.workbook(web, sheet_name='网络', excel=excel, dynamic=True,
                                           more_sheets=[('本地', local)]))


def split_bag_book():
    """cellpic_split_web.xlsx with one more rich value, a property bag, in 本地!D2."""
    web = [['姓名', '序号', '网图', '照片', '公式'],
           ['甲', 1, {'vm': 1}, {'vm': 2}, dynamic_array('E2', 2)]]
    local = [['姓名', '序号', '照片', '实体'], ['乙', 2, {'vm': 3}, {'vm': 4}]]
    excel = {'pictures': ['image1.png', 'image2.png'], 'values': [None, 0, 1, 'bag'], 'cells': [0, 1, 2, 3],
             'web': [('https://example.org/photo.png', 'image3.png')],
             'media': {'xl/media/image1.png': cp.flat_png(4, 4, RED), 'xl/media/image2.png': cp.flat_png(6, 3, BLUE),
                       'xl/media/image3.png': cp.flat_png(7, 7, PURPLE)}}
    return with_shared_strings(cp.workbook(web, sheet_name='网络', excel=excel, dynamic=True,
                                           more_sheets=[('本地', local)]))


def with_shared_strings(book):
    """The same workbook with its inline texts moved to xl/sharedStrings.xml, in
    the order of the sheets."""
    import io
    import re
    import zipfile
    src = zipfile.ZipFile(io.BytesIO(book))
    strings = []

    def shared(m):
        text = m.group(2)
        if text not in strings:
            strings.append(text)
        return '<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), strings.index(text))

    parts = {}
    # The last sheet first, so the first sheet's strings do not start at 0.
    sheets = sorted((i for i in src.infolist() if i.filename.startswith('xl/worksheets/')),
                    key=lambda i: i.filename, reverse=True)
    infos = sheets + [i for i in src.infolist() if not i.filename.startswith('xl/worksheets/')]
    for info in infos:
        data = src.read(info.filename)
        if info.filename.startswith('xl/worksheets/'):
            data = re.sub(r'<c r="([A-Z]+[0-9]+)" t="inlineStr"><is><t xml:space="preserve">([^<]*)</t></is></c>',
                          shared, data.decode('utf-8')).encode('utf-8')
        parts[info.filename] = (info, data)
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
           % (len(strings), len(strings), ''.join('<si><t>%s</t></si>' % t for t in strings)))
    info, data = parts['[Content_Types].xml']
    parts['[Content_Types].xml'] = (info, data.replace(b'</Types>', (
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.sharedStrings+xml"/></Types>').encode('utf-8')))
    info, data = parts['xl/_rels/workbook.xml.rels']
    parts['xl/_rels/workbook.xml.rels'] = (info, data.replace(b'</Relationships>', (
        '<Relationship Id="rId99" Type="%ssharedStrings" Target="sharedStrings.xml"/></Relationships>'
        % cp.OD).encode('utf-8')))
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for info, data in parts.values():
            z.writestr(info, data)
        info = zipfile.ZipInfo('xl/sharedStrings.xml', cp.FIXED_DATE)
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, sst.encode('utf-8'))
    return out.getvalue()


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    write('cellpic_wps.xlsx', wps_book())
    write('cellpic_excel.xlsx', excel_book())
    write('cellpic_excel_prefixed.xlsx', prefixed(excel_book()))
    write('cellpic_merge_target.xlsx', merge_target_book())
    write('cellpic_merge_source.xlsx', merge_source_book())
    write('cellpic_split.xlsx', split_book())
    write('cellpic_split_web.xlsx', split_web_book())
    write('cellpic_split_bag.xlsx', split_bag_book())
