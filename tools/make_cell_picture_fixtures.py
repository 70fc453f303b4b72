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


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    write('cellpic_wps.xlsx', wps_book())
    write('cellpic_excel.xlsx', excel_book())
    write('cellpic_excel_prefixed.xlsx', prefixed(excel_book()))
