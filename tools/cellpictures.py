"""Small pictures and in-cell picture packages, shared by the fixture and sample
scripts (tools/make_cell_picture_fixtures.py, tools/make_word_template_sample.py).

No imaging library is needed: PNGs are written pixel by pixel, JPEGs by a tiny
baseline encoder for flat grey pictures, and workbooks are written part by part so
that the cells and picture tables look exactly as the office programs write them.
"""
import io
import struct
import zipfile
import zlib
from xml.sax.saxutils import escape, quoteattr

FIXED_DATE = (2024, 1, 31, 8, 0, 0)


def png(width, height, pixel):
    """A PNG; `pixel(x, y)` gives an (r, g, b) tuple."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def flat_png(width, height, rgb):
    return png(width, height, lambda x, y: rgb)


def grey_jpeg(width, height):
    """A valid baseline JPEG of the given size, mid grey: every 8x8 block has a zero
    DC difference and no AC terms, so one-symbol Huffman tables suffice."""
    def segment(marker, body):
        return b'\xff' + bytes([marker]) + struct.pack('>H', len(body) + 2) + body

    out = b'\xff\xd8'
    out += segment(0xE0, b'JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00')
    out += segment(0xDB, b'\x00' + b'\x01' * 64)
    out += segment(0xC0, struct.pack('>BHHB', 8, height, width, 1) + b'\x01\x11\x00')
    one_code = bytes([1] + [0] * 15) + b'\x00'  # one code of length 1, symbol 0
    out += segment(0xC4, b'\x00' + one_code)     # DC table 0: category 0
    out += segment(0xC4, b'\x10' + one_code)     # AC table 0: end of block
    out += segment(0xDA, b'\x01\x01\x00\x00\x3f\x00')
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = blocks * 2
    data = bytearray(b'\x00' * (bits // 8))
    if bits % 8:
        data.append((1 << (8 - bits % 8)) - 1)   # pad the last byte with ones
    out += bytes(data) + b'\xff\xd9'
    return out


def column_name(index):
    name = ''
    index += 1
    while index:
        index, rem = divmod(index - 1, 26)
        name = chr(65 + rem) + name
    return name


def cell_xml(ref, value):
    """A cell: str -> inline text, int/float -> number, bool -> boolean, or a dict
    {'dispimg': id} (WPS picture), {'vm': n} (Excel picture), {'xml': raw}."""
    if isinstance(value, dict):
        if 'dispimg' in value:
            pid = value['dispimg']
            return ('<c r="%s" t="str"><f>_xlfn.DISPIMG(&quot;%s&quot;,1)</f><v>=DISPIMG(&quot;%s&quot;,1)</v></c>'
                    % (ref, escape(pid), escape(pid)))
        if 'vm' in value:
            return '<c r="%s" t="e" vm="%d"><v>#VALUE!</v></c>' % (ref, value['vm'])
        return value['xml'].replace('REF', ref)
    if isinstance(value, bool):
        return '<c r="%s" t="b"><v>%d</v></c>' % (ref, 1 if value else 0)
    if isinstance(value, (int, float)):
        return '<c r="%s"><v>%s</v></c>' % (ref, repr(value))
    return '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, escape(value))


def sheet_xml(rows, widths=None):
    cols = ''
    if widths:
        cols = '<cols>%s</cols>' % ''.join('<col min="%d" max="%d" width="%s" customWidth="1"/>' % (i + 1, i + 1, w)
                                           for i, w in enumerate(widths))
    body = []
    for r, row in enumerate(rows):
        cells = ''.join(cell_xml('%s%d' % (column_name(c), r + 1), v)
                        for c, v in enumerate(row) if v is not None)
        body.append('<row r="%d">%s</row>' % (r + 1, cells))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '%s<sheetData>%s</sheetData></worksheet>' % (cols, ''.join(body)))


def cellimages_xml(entries):
    """entries: (id, relationship id, cx, cy) as WPS Office writes them."""
    pics = []
    for n, (pid, rid, cx, cy) in enumerate(entries):
        pics.append(
            '<etc:cellImage><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="%d" name=%s descr="photo"/>'
            '<xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>'
            '<xdr:blipFill><a:blip r:embed=%s/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
            '<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic></etc:cellImage>'
            % (n + 2, quoteattr(pid), quoteattr(rid), cx, cy))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<etc:cellImages xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
            'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'xmlns:etc="http://www.wps.cn/officeDocument/2017/etCustomData">%s</etc:cellImages>' % ''.join(pics))


def rels_xml(rels):
    """rels: (id, type, target)."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
            % ''.join('<Relationship Id=%s Type=%s Target=%s/>' % (quoteattr(i), quoteattr(t), quoteattr(g))
                      for i, t, g in rels))


OD = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
STYLES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
          '<fonts count="1"><font><sz val="11"/><name val="宋体"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
          '<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles></styleSheet>')


def dynamic_metadata_xml(rich_future, rich_values):
    """xl/metadata.xml as Excel writes it for dynamic-array formulas (type 1,
    cm="1"), with the rich-value type 2 and its blocks when given."""
    rich_type = ('<metadataType name="XLRICHVALUE" minSupportedVersion="120000" copy="1" pasteAll="1" '
                 'pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" '
                 'assign="1" coerce="1"/>') if rich_future else ''
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<metadata xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:xlrd="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata" '
            'xmlns:xda="http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray">'
            '<metadataTypes count="%d"><metadataType name="XLDAPR" minSupportedVersion="120000" copy="1" '
            'pasteAll="1" pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" '
            'clearComments="1" assign="1" coerce="1" cellMeta="1"/>%s</metadataTypes>'
            '<futureMetadata name="XLDAPR" count="1"><bk><extLst><ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}">'
            '<xda:dynamicArrayProperties fDynamic="1" fCollapsed="0"/></ext></extLst></bk></futureMetadata>'
            '%s<cellMetadata count="1"><bk><rc t="1" v="0"/></bk></cellMetadata>%s</metadata>'
            % (2 if rich_future else 1, rich_type, rich_future, rich_values))


def workbook(rows, sheet_name='Sheet1', wps=None, excel=None, widths=None, more_sheets=None, dynamic=False):
    """The bytes of an .xlsx with one sheet (and the sheets of `more_sheets` after it).

    wps:   {'entries': [(id, rid, cx, cy)], 'rels': [(rid, target)], 'media': {part: bytes}}
    excel: {'pictures': [media name under xl/media], 'values': [rel index or None per rich value],
            'cells': list of rich value index per vm (1-based order),
            'web': optional [(address, media name under xl/media)]: the web pictures as
                   Excel writes them, in xl/richData/rdRichValueWebImage.xml; a None
                   in 'values' is then the web picture of that number, counted in order;
                   with 'web', a 'bag' in 'values' is a rich value whose properties are
                   a supporting property bag (xl/richData/rdsupportingpropertybag.xml)}
    more_sheets: [(name, rows)], further sheets sharing the picture tables.
    dynamic: cell metadata for dynamic-array formulas (cm="1"), as Excel writes it
           (type XLDAPR, listed before the rich-value type).
    """
    media = {}
    types = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>',
             '<Default Extension="png" ContentType="image/png"/>',
             '<Default Extension="jpeg" ContentType="image/jpeg"/>',
             '<Default Extension="jpg" ContentType="image/jpeg"/>',
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>',
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>',
             '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>']
    wb_rels = [('rId1', OD + 'worksheet', 'worksheets/sheet1.xml'), ('rId2', OD + 'styles', 'styles.xml')]
    parts = {}
    if wps:
        types.append('<Override PartName="/xl/cellimages.xml" ContentType="application/vnd.wps-officedocument.cellimage+xml"/>')
        wb_rels.append(('rId3', 'http://www.wps.cn/officeDocument/2020/cellImage', 'cellimages.xml'))
        parts['xl/cellimages.xml'] = cellimages_xml(wps['entries'])
        parts['xl/_rels/cellimages.xml.rels'] = rels_xml([(rid, OD + 'image', t) for rid, t in wps['rels']])
        media.update(wps['media'])
    if dynamic:
        types.append('<Override PartName="/xl/metadata.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml"/>')
        wb_rels.append(('rId4', OD + 'sheetMetadata', 'metadata.xml'))
    if excel:
        x = excel
        if not dynamic:
            types.append('<Override PartName="/xl/metadata.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml"/>')
            wb_rels.append(('rId4', OD + 'sheetMetadata', 'metadata.xml'))
        types += ['<Override PartName="/xl/richData/rdrichvalue.xml" ContentType="application/vnd.ms-excel.rdrichvalue+xml"/>',
                  '<Override PartName="/xl/richData/rdrichvaluestructure.xml" ContentType="application/vnd.ms-excel.rdrichvaluestructure+xml"/>',
                  '<Override PartName="/xl/richData/richValueRel.xml" ContentType="application/vnd.ms-excel.richvaluerel+xml"/>']
        wb_rels += [('rId5', 'http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue', 'richData/rdrichvalue.xml'),
                    ('rId6', 'http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure', 'richData/rdrichvaluestructure.xml'),
                    ('rId7', 'http://schemas.microsoft.com/office/2022/10/relationships/richValueRel', 'richData/richValueRel.xml')]
        blocks = ''.join('<bk><extLst><ext uri="{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}"><xlrd:rvb i="%d"/></ext></extLst></bk>' % v
                         for v in x['cells'])
        cells_md = ''.join('<bk><rc t="%d" v="%d"/></bk>' % (2 if dynamic else 1, i) for i in range(len(x['cells'])))
        if dynamic:
            parts['xl/metadata.xml'] = dynamic_metadata_xml(
                '<futureMetadata name="XLRICHVALUE" count="%d">%s</futureMetadata>' % (len(x['cells']), blocks),
                '<valueMetadata count="%d">%s</valueMetadata>' % (len(x['cells']), cells_md))
        else:
            parts['xl/metadata.xml'] = (
                '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<metadata xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:xlrd="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata">'
                '<metadataTypes count="1"><metadataType name="XLRICHVALUE" minSupportedVersion="120000" copy="1" '
                'pasteAll="1" pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" '
                'clearComments="1" assign="1" coerce="1"/></metadataTypes>'
                '<futureMetadata name="XLRICHVALUE" count="%d">%s</futureMetadata>'
                '<valueMetadata count="%d">%s</valueMetadata></metadata>'
                % (len(x['cells']), blocks, len(x['cells']), cells_md))
        web = x.get('web')
        if web:
            webs = iter(range(len(web)))

            def rich_value(v):
                if v == 'bag':
                    return '<rv s="2"><v>0</v></rv>'
                if v is None:
                    return '<rv s="1"><v>%d</v><v>6</v><v>1</v><v>1</v></rv>' % next(webs)
                return '<rv s="0"><v>%d</v><v>5</v></rv>' % v
            rvs = ''.join(rich_value(v) for v in x['values'])
            web_structure = ('<s t="_webimage"><k n="WebImageIdentifier" t="i"/><k n="CalcOrigin" t="i"/>'
                             '<k n="ComputedImage" t="b"/><k n="ImageSizing" t="i"/></s>')
            if 'bag' in x['values']:
                web_structure += '<s t="_entity"><k n="%EntityProperties" t="spb"/></s>'
                rd2 = 'http://schemas.microsoft.com/office/spreadsheetml/2017/richdata2'
                for name, kind, content in (
                        ('rdsupportingpropertybagstructure', 'rdSupportingPropertyBagStructure',
                         '<spbStructures xmlns="%s" count="1"><s><k n="姓" t="s"/></s></spbStructures>' % rd2),
                        ('rdsupportingpropertybag', 'rdSupportingPropertyBag',
                         '<supportingPropertyBags xmlns="%s"><spbData count="1"><spb s="0"><v>乙</v></spb>'
                         '</spbData></supportingPropertyBags>' % rd2)):
                    types.append('<Override PartName="/xl/richData/%s.xml" '
                                 'ContentType="application/vnd.ms-excel.%s+xml"/>' % (name, name))
                    wb_rels.append(('rId%d' % (len(wb_rels) + 20),
                                    'http://schemas.microsoft.com/office/2017/06/relationships/' + kind,
                                    'richData/%s.xml' % name))
                    parts['xl/richData/%s.xml' % name] = (
                        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + content)
            types.append('<Override PartName="/xl/richData/rdRichValueWebImage.xml" '
                         'ContentType="application/vnd.ms-excel.rdrichvaluewebimage+xml"/>')
            wb_rels.append(('rId8', 'http://schemas.microsoft.com/office/2020/07/relationships/rdRichValueWebImage',
                            'richData/rdRichValueWebImage.xml'))
            parts['xl/richData/rdRichValueWebImage.xml'] = (
                '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<webImagesSrd xmlns="http://schemas.microsoft.com/office/spreadsheetml/2020/richdatawebimage" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">%s</webImagesSrd>'
                % ''.join('<webImageSrd><address r:id="rId%d"/><blip r:id="rId%d"/></webImageSrd>'
                          % (2 * i + 1, 2 * i + 2) for i in range(len(web))))
            web_rels = ''.join(
                '<Relationship Id="rId%d" Type="%shyperlink" Target=%s TargetMode="External"/>'
                '<Relationship Id="rId%d" Type="%simage" Target="../media/%s"/>'
                % (2 * i + 1, OD, quoteattr(address), 2 * i + 2, OD, name)
                for i, (address, name) in enumerate(web))
            parts['xl/richData/_rels/rdRichValueWebImage.xml.rels'] = (
                '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
                '</Relationships>' % web_rels)
        else:
            rvs = ''.join(('<rv s="0"><v>%d</v><v>5</v></rv>' % v) if v is not None
                          else '<rv s="1"><v>https://example.org/a.png</v></rv>' for v in x['values'])
            web_structure = '<s t="_webimage"><k n="WebImageIdentifier" t="s"/></s>'
        parts['xl/richData/rdrichvalue.xml'] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<rvData xmlns="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata" count="%d">%s</rvData>'
            % (len(x['values']), rvs))
        parts['xl/richData/rdrichvaluestructure.xml'] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<rvStructures xmlns="http://schemas.microsoft.com/office/spreadsheetml/2017/richdata" count="%d">'
            '<s t="_localImage"><k n="_rvRel:LocalImageIdentifier" t="i"/><k n="CalcOrigin" t="i"/></s>'
            '%s</rvStructures>' % (1 + web_structure.count('<s '), web_structure))
        parts['xl/richData/richValueRel.xml'] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<richValueRels xmlns="http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">%s</richValueRels>'
            % ''.join('<rel r:id="rId%d"/>' % (i + 1) for i in range(len(x['pictures']))))
        parts['xl/richData/_rels/richValueRel.xml.rels'] = rels_xml(
            [('rId%d' % (i + 1), OD + 'image', '../media/' + name) for i, name in enumerate(x['pictures'])])
        media.update(x['media'])
    elif dynamic:
        parts['xl/metadata.xml'] = dynamic_metadata_xml('', '')
    sheet_entries = '<sheet name=%s sheetId="1" r:id="rId1"/>' % quoteattr(sheet_name)
    for n, (name, more_rows) in enumerate(more_sheets or []):
        number = n + 2
        types.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % number)
        wb_rels.append(('rId%d' % (number + 8), OD + 'worksheet', 'worksheets/sheet%d.xml' % number))
        sheet_entries += '<sheet name=%s sheetId="%d" r:id="rId%d"/>' % (quoteattr(name), number, number + 8)
        parts['xl/worksheets/sheet%d.xml' % number] = sheet_xml(more_rows)
    parts['[Content_Types].xml'] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">%s</Types>'
                                    % ''.join(types))
    parts['_rels/.rels'] = rels_xml([('rId1', OD + 'officeDocument', 'xl/workbook.xml')])
    parts['xl/workbook.xml'] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                                '<sheets>%s</sheets></workbook>' % sheet_entries)
    parts['xl/_rels/workbook.xml.rels'] = rels_xml(wb_rels)
    parts['xl/styles.xml'] = STYLES
    parts['xl/worksheets/sheet1.xml'] = sheet_xml(rows, widths)
    order = ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels',
             'xl/styles.xml', 'xl/worksheets/sheet1.xml']
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in order + sorted(n for n in parts if n not in order):
            info = zipfile.ZipInfo(name, FIXED_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, parts[name].encode('utf-8'))
        for name, data in media.items():
            info = zipfile.ZipInfo(name, FIXED_DATE)
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data)
    return buf.getvalue()
