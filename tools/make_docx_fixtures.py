#!/usr/bin/python3
"""Writes the document templates that the template-filling tests use, into
tests/data/docx/, and the small documents of the page layout tests, one per shape
of content, into tests/data/doclayout/.

Run with Debian's interpreter, which has python3-docx:
    /usr/bin/python3 tools/make_docx_fixtures.py            # everything
    /usr/bin/python3 tools/make_docx_fixtures.py layout     # the layout documents only

Templates are typed the way a user types them in a word processor: a tag whose
characters carry different formatting is split into one run per formatting change.
"""
import io
import re
import os
import struct
import sys
import zlib

import docx
from docx.enum.section import WD_SECTION
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt, RGBColor

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'docx')


def png(width, height, rgb):
    """A plain PNG of one colour."""
    raw = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw))
            + chunk(b'IEND', b''))


def save(document, name):
    path = os.path.join(OUT, name)
    document.core_properties.author = 'Orvane tests'
    document.save(path)
    print('wrote', os.path.relpath(path))


def runs(paragraph, *pieces):
    """Adds runs; a piece is text or (text, dict of run formatting)."""
    for piece in pieces:
        text, fmt = (piece, {}) if isinstance(piece, str) else piece
        run = paragraph.add_run(text)
        for key, value in fmt.items():
            if key == 'color':
                run.font.color.rgb = RGBColor.from_string(value)
            elif key == 'size':
                run.font.size = Pt(value)
            else:
                setattr(run, key, value)
    return paragraph


def own_numbering(paragraph, num_id=1, level=0):
    """List numbering written into the paragraph itself, as a word processor does
    when the user presses the numbering button."""
    num_pr = paragraph._p.get_or_add_pPr().get_or_add_numPr()
    num_pr.get_or_add_ilvl().val = level
    num_pr.get_or_add_numId().val = num_id


def tags():
    d = docx.Document()
    # 0: a label, then {姓名} typed in three formattings
    runs(d.add_paragraph(), ('姓名：', {'bold': True}), ('{姓', {'italic': True}),
         ('名', {'color': 'FF0000'}), ('}', {'underline': True}))
    # 1: names nobody has, and an empty tag
    runs(d.add_paragraph(), '[{ghost}][{}][{  }]')
    # 2: one italic run around a tag
    runs(d.add_paragraph(), ('X{v}Y', {'italic': True}))
    # 3: a closing tag that closes nothing
    runs(d.add_paragraph(), 'stray {/b} kept')
    # 4: a section whose closing tag has another name
    runs(d.add_paragraph(), '<{#a}in {x}{/b}>')
    # 5: braces inside a tag, numbers and booleans
    runs(d.add_paragraph(), '{{a}}|{n}|{t}|{f}')
    # 6: a tag split over runs with text around it in the same runs
    runs(d.add_paragraph(), ('a{', {'bold': True}), ('v', {'italic': True}), ('}b', {'underline': True}))
    # 7: an unclosed brace at the very end
    runs(d.add_paragraph(), 'price {')
    save(d, 'tags.docx')


def sections():
    d = docx.Document()
    # 0: a condition inside a list, all in one paragraph
    runs(d.add_paragraph(), '{#rows}{#flag}({name}){/flag}|{/rows}')
    # 1: the same with a style that numbers the paragraph: still inline
    runs(d.add_paragraph(style='List Number'), ('{#rows}', {'bold': True}), '{name};{/rows}')
    # 2: own numbering: one paragraph per item
    p = runs(d.add_paragraph(), '{#rows}item {name}{/rows}')
    own_numbering(p)
    # 3: the end marker
    d.add_paragraph('end')
    save(d, 'sections.docx')


def flow():
    d = docx.Document()
    d.add_paragraph('title')
    runs(d.add_paragraph(), ('before ', {'bold': True}), '{#items}start {name}')
    runs(d.add_paragraph(), 'middle {name}')
    p = runs(d.add_paragraph(), 'end {name}{/items}', (' after', {'italic': True}))
    p.alignment = WD_ALIGN_PARAGRAPH.CENTER
    d.add_paragraph('tail')
    save(d, 'flow.docx')


def numbered():
    d = docx.Document()
    d.add_paragraph('head')
    p = runs(d.add_paragraph(), 'keep {#items}{name}')
    own_numbering(p)
    p = runs(d.add_paragraph(), 'age {age}{/items}')
    own_numbering(p)
    d.add_paragraph('foot')
    save(d, 'numbered.docx')


def rows():
    d = docx.Document()
    d.add_paragraph('{title}')
    t = d.add_table(rows=5, cols=2)
    t.style = 'Table Grid'
    t.cell(0, 0).text = 'Name'
    t.cell(0, 1).text = 'Age'
    runs(t.cell(1, 0).paragraphs[0], '{#people}', ('{name}', {'bold': True}))
    t.cell(1, 1).text = 'first'
    t.cell(2, 0).text = '{age}'
    t.cell(2, 1).text = '{company}'
    t.cell(3, 0).text = 'last'
    t.cell(3, 1).text = 'x{/people}y'
    t.cell(4, 0).text = 'total'
    t.cell(4, 1).text = '{count}'
    d.add_paragraph('between')
    # Both tags in one cell: still whole rows.
    t2 = d.add_table(rows=1, cols=1)
    t2.cell(0, 0).text = '{#people}{name}{/people}'
    d.add_paragraph('end')
    save(d, 'rows.docx')


def rows_cell_only():
    """A table whose only row repeats, nested in a cell, and one in the body."""
    d = docx.Document()
    d.add_paragraph('head')
    t = d.add_table(rows=1, cols=1)
    t.cell(0, 0).text = '{#people}{name}{/people}'
    outer = d.add_table(rows=1, cols=1)
    inner = outer.cell(0, 0).add_table(rows=1, cols=1)
    inner.cell(0, 0).text = '{#people}{name}{/people}'
    d.add_paragraph('foot')
    save(d, 'rows_alone.docx')


def refusals():
    d = docx.Document()
    d.add_paragraph('{na')
    d.add_paragraph('me}')
    save(d, 'refuse_across.docx')

    d = docx.Document()
    d.add_paragraph('{#loop} never closed')
    d.add_paragraph('{name}')
    save(d, 'refuse_unmatched.docx')

    d = docx.Document()
    d.add_paragraph('{#a}')
    t = d.add_table(rows=1, cols=1)
    t.cell(0, 0).text = 'in a cell {/a}'
    d.add_paragraph('after')
    save(d, 'refuse_not_siblings.docx')

    d = docx.Document()
    t1 = d.add_table(rows=1, cols=1)
    t1.cell(0, 0).text = '{#people}'
    d.add_paragraph('between')
    t2 = d.add_table(rows=1, cols=1)
    t2.cell(0, 0).text = '{/people}'
    save(d, 'refuse_two_tables.docx')

    d = docx.Document()
    own_numbering(runs(d.add_paragraph(), '{#items}'))
    t = d.add_table(rows=1, cols=1)
    own_numbering(runs(t.cell(0, 0).paragraphs[0], 'x{/items}'))
    d.add_paragraph('after')
    save(d, 'refuse_list_not_siblings.docx')


def nested_tables(levels, hyperlink=False):
    d = docx.Document()
    d.add_paragraph('top {v}')
    table = d.add_table(rows=1, cols=1)
    for _ in range(levels - 1):
        table = table.cell(0, 0).add_table(rows=1, cols=1)
    p = table.cell(0, 0).paragraphs[0]
    runs(p, 'deep {v}')
    if hyperlink:
        # A link around a run, as inserting a hyperlink does; python-docx has no
        # call for it, so the element is made the usual python-docx way.
        part = d.part
        rid = part.relate_to('https://example.org/', docx.opc.constants.RELATIONSHIP_TYPE.HYPERLINK,
                             is_external=True)
        link = OxmlElement('w:hyperlink')
        link.set(qn('r:id'), rid)
        r = OxmlElement('w:r')
        t = OxmlElement('w:t')
        t.text = 'link'
        r.append(t)
        link.append(r)
        p._p.append(link)
    return d


def depth():
    save(nested_tables(5), 'depth20.docx')
    save(nested_tables(5, hyperlink=True), 'depth21.docx')
    save(nested_tables(6), 'depth23.docx')


def pictures():
    d = docx.Document()
    red = png(4, 2, (255, 0, 0))
    d.add_paragraph('logo:')
    d.add_picture(io.BytesIO(red))
    runs(d.add_paragraph(), 'photo [{photo}] end')
    runs(d.add_paragraph(), 'second [{photo2}]')
    save(d, 'pictures.docx')
    with open(os.path.join(OUT, 'red.png'), 'wb') as f:
        f.write(red)
    with open(os.path.join(OUT, 'blue.png'), 'wb') as f:
        f.write(png(3, 3, (0, 0, 255)))


def headers():
    d = docx.Document()
    d.add_paragraph('first section {h}')
    d.add_section(WD_SECTION.NEW_PAGE)
    d.add_paragraph('second section {h}')
    first, last = d.sections[0], d.sections[-1]
    last.header.is_linked_to_previous = False
    last.header.paragraphs[0].text = 'header {h}'
    last.footer.is_linked_to_previous = False
    last.footer.paragraphs[0].text = 'footer {f}'
    last.different_first_page_header_footer = True
    last.first_page_header.is_linked_to_previous = False
    last.first_page_header.paragraphs[0].text = 'first {h}'
    d.settings.odd_and_even_pages_header_footer = True
    last.even_page_header.is_linked_to_previous = False
    last.even_page_header.paragraphs[0].text = 'even {h}'
    first.header.is_linked_to_previous = False
    first.header.paragraphs[0].text = 'old header {h}'
    save(d, 'headers.docx')


def form():
    """A one-page registration form: a heading, a table of labelled cells with a
    photo cell, and a page break between records."""
    d = docx.Document()
    runs(d.add_paragraph(style='Heading 1'), '{#loop}', '报名表')
    t = d.add_table(rows=6, cols=5)
    t.style = 'Table Grid'
    labels = [('姓名', '{姓名}'), ('性别', '{性别}'), ('出生日期', '{出生日期}'), ('学历', '{学历}'),
              ('专业', '{专业}'), ('手机', '{手机}'), ('邮箱', '{邮箱}'), ('籍贯', '{籍贯}'),
              ('政治面貌', '{政治面貌}'), ('婚姻状况', '{婚姻状况}'), ('地址', '{地址}'),
              ('联系电话', '{联系电话}')]
    for i, (label, tag) in enumerate(labels):
        row, col = divmod(i, 2)
        t.cell(row, col * 2).text = label
        cell = t.cell(row, col * 2 + 1).paragraphs[0]
        # typed with a formatting change inside the tag
        runs(cell, tag[:2], (tag[2:], {'bold': True}))
    photo = t.cell(0, 4).merge(t.cell(5, 4))
    photo.paragraphs[0].text = '{照片}'
    d.add_paragraph('{#next}')
    p = d.add_paragraph()
    p.add_run().add_break(WD_BREAK.PAGE)
    d.add_paragraph('{/next}{/loop}')
    save(d, 'form.docx')


def without_document():
    """A package whose relationships name no main document."""
    import zipfile
    src = io.BytesIO()
    docx.Document().save(src)
    out = io.BytesIO()
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info.filename)
            if info.filename == '_rels/.rels':
                data = re.sub(rb'<Relationship [^>]*officeDocument"[^>]*/>', b'', data)
            zout.writestr(info.filename, data)
    with open(os.path.join(OUT, 'refuse_no_document.docx'), 'wb') as f:
        f.write(out.getvalue())


W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
DECLS = ('xmlns:w="%s" xmlns:v="urn:schemas-microsoft-com:vml" '
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"' % W_NS)


def _declare(fragment):
    from docx.oxml import parse_xml
    end = fragment.index('>')
    if fragment[end - 1] == '/':
        end -= 1
    return parse_xml(fragment[:end] + ' ' + DECLS + fragment[end:])


def rewrite(name, edit):
    """Rewrites the entries of a saved package through edit(entry name, bytes)."""
    import zipfile
    path = os.path.join(OUT, name)
    with open(path, 'rb') as f:
        src = io.BytesIO(f.read())
    out = io.BytesIO()
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            zout.writestr(info.filename, edit(info.filename, zin.read(info.filename)))
        extra = edit(None, None)
        for entry, data in (extra or {}).items():
            zout.writestr(entry, data)
    with open(path, 'wb') as f:
        f.write(out.getvalue())


def flow_join_frees_closing_tag():
    """A flow section ends in a paragraph that holds a whole inline section, whose
    closing tag lies in a content control among 3,000 runs."""
    d = docx.Document()
    runs(d.add_paragraph(), '{#s}x')
    p = runs(d.add_paragraph(), '{/s}', '{v}', '{#o}a')
    inner = ''.join('<w:r><w:t>%s</w:t></w:r>' % ('y{/o}' if i == 1500 else '.') for i in range(3000))
    p._p.append(_declare('<w:sdt><w:sdtPr><w:id w:val="5"/></w:sdtPr><w:sdtContent>%s</w:sdtContent></w:sdt>' % inner))
    runs(p, 'z')
    runs(d.add_paragraph(), 'after {name}')
    save(d, 'flow_join_control.docx')


def marks_in_loop():
    """A comment and a bookmark inside a two-paragraph loop; the bookmark _GoBack
    as word processors leave it, and one of the user's own."""
    d = docx.Document()
    d.add_paragraph('head')
    p = runs(d.add_paragraph(), '{#items}name: ')
    p._p.append(_declare('<w:bookmarkStart w:id="0" w:name="_GoBack"/>'))
    p._p.append(_declare('<w:commentRangeStart w:id="0"/>'))
    runs(p, '{name}')
    p._p.append(_declare('<w:commentRangeEnd w:id="0"/>'))
    p._p.append(_declare('<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="0"/></w:r>'))
    p._p.append(_declare('<w:bookmarkEnd w:id="0"/>'))
    p2 = d.add_paragraph()
    p2._p.append(_declare('<w:bookmarkStart w:id="1" w:name="total"/>'))
    runs(p2, 'age {age}')
    p2._p.append(_declare('<w:bookmarkEnd w:id="1"/>'))
    runs(d.add_paragraph(), '{/items}end')
    save(d, 'marks_in_loop.docx')
    comments = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<w:comments xmlns:w="%s"><w:comment w:id="0" w:author="Orvane tests" w:initials="OT">'
                '<w:p><w:r><w:t>check the name</w:t></w:r></w:p></w:comment></w:comments>' % W_NS).encode()

    def edit(entry, data):
        if entry is None:
            return {'word/comments.xml': comments}
        if entry == '[Content_Types].xml':
            return data.replace(b'</Types>', b'<Override PartName="/word/comments.xml" ContentType='
                                b'"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/></Types>')
        if entry == 'word/_rels/document.xml.rels':
            return data.replace(b'</Relationships>', b'<Relationship Id="rIdC1" Type="http://schemas.openxmlformats.org'
                                b'/officeDocument/2006/relationships/comments" Target="comments.xml"/></Relationships>')
        return data
    rewrite('marks_in_loop.docx', edit)


def row_in_control():
    """Rows that repeat although their cells sit in a content control or custom XML."""
    d = docx.Document()
    t = d.add_table(rows=2, cols=2)
    t.style = 'Table Grid'
    t.cell(0, 0).text = 'Name'
    t.cell(0, 1).text = 'Age'
    t.cell(1, 0).text = '{#people}{name}'
    t.cell(1, 1).text = '{age}{/people}'
    tr = t.rows[1]._tr
    for tc, wrap in zip(list(tr.iterchildren(qn('w:tc'))), ('sdt', 'customXml')):
        if wrap == 'sdt':
            holder = _declare('<w:sdt><w:sdtPr><w:id w:val="7"/></w:sdtPr><w:sdtContent/></w:sdt>')
            inner = holder[1]
        else:
            holder = _declare('<w:customXml w:element="person"/>')
            inner = holder
        tc.addprevious(holder)
        inner.append(tc)
    d.add_paragraph('end')
    save(d, 'row_in_control.docx')


def drawing_ids():
    """A picture whose wp:docPr is written with single quotes and a line break
    before its id, inside a loop, and a picture tag."""
    d = docx.Document()
    runs(d.add_paragraph(), '{#items}')
    d.add_picture(io.BytesIO(png(4, 2, (255, 0, 0))))
    runs(d.add_paragraph(), 'photo {photo}{/items}')
    save(d, 'drawing_ids.docx')

    def edit(entry, data):
        if entry == 'word/document.xml':
            return re.sub(rb'<wp:docPr id="(\d+)" name="([^"]*)"', rb"<wp:docPr\n   id='\1'\n   name='\2'", data)
        return None if entry is None else data
    rewrite('drawing_ids.docx', edit)


def pretty_text():
    """Text elements indented by hand, without xml:space: readers drop the
    indentation at their two ends."""
    d = docx.Document()
    for text in ('\n      Name: {name}\n    ', '\n   [{name}]   and   {age}\n '):
        r = d.add_paragraph().add_run()
        t = OxmlElement('w:t')
        t.text = text
        r._r.append(t)
    save(d, 'pretty_text.docx')


def tag_around_text_box():
    """A tag whose halves are typed on either side of a text box."""
    d = docx.Document()
    p = runs(d.add_paragraph(), 'A {na')
    p._p.append(_declare('<w:r><w:pict><v:shape style="width:60pt;height:20pt"><v:textbox><w:txbxContent>'
                         '<w:p><w:r><w:t>hello</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>'))
    runs(p, 'me} B')
    save(d, 'tag_around_text_box.docx')


def joined_hyperlink():
    """A loop over paragraphs whose closing paragraph goes on with a link."""
    d = docx.Document()
    runs(d.add_paragraph(), 'before {#items}{name}')
    p = runs(d.add_paragraph(), '{/items} after ')
    rid = d.part.relate_to('https://example.org/', docx.opc.constants.RELATIONSHIP_TYPE.HYPERLINK, is_external=True)
    p._p.append(_declare('<w:hyperlink r:id="%s"><w:r><w:t>link</w:t></w:r></w:hyperlink>' % rid))
    runs(p, ' end')
    save(d, 'joined_hyperlink.docx')



# The page layout documents are written as plain packages (python-docx writes no
# text boxes, charts or columns), with fixed dates so a run writes the same bytes.
LAYOUT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'doclayout')
W_NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
        'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
        'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
        'xmlns:w10="urn:schemas-microsoft-com:office:word"')
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
# A small page, 200 x 300 pt, margins of 20 pt: 160 x 260 pt of text.
SMALL_PAGE = ('<w:pgSz w:w="4000" w:h="6000"/><w:pgMar w:top="400" w:right="400" w:bottom="400" '
              'w:left="400" w:header="200" w:footer="200" w:gutter="0"/>')
STYLES = ('<w:styles ' + W_NS + '><w:docDefaults><w:rPrDefault><w:rPr>'
          '<w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:eastAsia="Noto Sans CJK SC" '
          'w:cs="Liberation Sans"/><w:sz w:val="20"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>'
          '<w:spacing w:before="0" w:after="0"/></w:pPr></w:pPrDefault></w:docDefaults></w:styles>')


def para(text, ppr='', rpr=''):
    ppr = '<w:pPr>' + ppr + '</w:pPr>' if ppr else ''
    rpr = '<w:rPr>' + rpr + '</w:rPr>' if rpr else ''
    return '<w:p>' + ppr + '<w:r>' + rpr + '<w:t xml:space="preserve">' + text + '</w:t></w:r></w:p>'


# A line exactly 20 pt tall: 13 fit in a small page's column of text.
EXACT = '<w:spacing w:line="400" w:lineRule="exact"/>'


def write_package(name, body, sect=SMALL_PAGE, parts=None, rels=None, styles=STYLES):
    """A .docx of `body` (children of w:body before the last section's properties)."""
    import zipfile
    parts = dict(parts or {})
    rels = list(rels or [])
    overrides = {
        '/word/document.xml': 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml',
        '/word/styles.xml': 'application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml',
    }
    for part in parts:
        if part.startswith('word/header'):
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml'
        elif part.startswith('word/footer'):
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml'
        elif part == 'word/numbering.xml':
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml'
        elif part == 'word/footnotes.xml':
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml'
        elif part.startswith('word/charts/'):
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.drawingml.chart+xml'
        elif part == 'word/settings.xml':
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml'
        elif part == 'word/endnotes.xml':
            overrides['/' + part] = 'application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml'
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="png" ContentType="image/png"/>'
             + ('<Default Extension="emf" ContentType="image/x-emf"/>'
                if any(part.endswith('.emf') for part in parts) else '')
             + ''.join('<Override PartName="%s" ContentType="%s"/>' % kv for kv in sorted(overrides.items()))
             + '</Types>')
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="word/document.xml"/>'
                 '</Relationships>')
    doc_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rIdStyles" Type="' + REL + 'styles" Target="styles.xml"/>'
                + ''.join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, REL, t, target)
                          for i, t, target in rels)
                + '</Relationships>')
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document ' + W_NS + '><w:body>'
                + body + '<w:sectPr>' + sect + '</w:sectPr></w:body></w:document>')
    os.makedirs(LAYOUT_OUT, exist_ok=True)
    path = os.path.join(LAYOUT_OUT, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        def put(part, data):
            info = zipfile.ZipInfo(part, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
        put('[Content_Types].xml', types)
        put('_rels/.rels', root_rels)
        put('word/_rels/document.xml.rels', doc_rels)
        put('word/document.xml', document)
        put('word/styles.xml', styles)
        for part, data in sorted(parts.items()):
            put(part, data)
    print('wrote', os.path.relpath(path))


def text_box_shape(text_paras, anchor_attrs, wrap='<wp:wrapNone/>', cx=1270000, cy=508000):
    """A DrawingML text box (wps) anchored as `anchor_attrs` and the position elements say."""
    return ('<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
            '<wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="2" '
            'behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1">'
            '<wp:simplePos x="0" y="0"/>' + anchor_attrs
            + '<wp:extent cx="%d" cy="%d"/>' % (cx, cy) + wrap
            + '<wp:docPr id="1" name="Text Box 1"/><a:graphic><a:graphicData '
            'uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp>'
            '<wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></wps:spPr>'
            '<wps:txbx><w:txbxContent>' % (cx, cy) + text_paras
            + '</w:txbxContent></wps:txbx><wps:bodyPr lIns="91440" tIns="45720" rIns="91440" bIns="45720"/>'
            '</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
            '<mc:Fallback/></mc:AlternateContent></w:r>')


def layout_text_box():
    # A paragraph, then one holding a text box placed on the page below it.
    pos = ('<wp:positionH relativeFrom="page"><wp:posOffset>508000</wp:posOffset></wp:positionH>'
           '<wp:positionV relativeFrom="page"><wp:posOffset>1524000</wp:posOffset></wp:positionV>')
    body = (para('Body text above.') + '<w:p><w:r><w:t>Anchor.</w:t></w:r>'
            + text_box_shape(para('Boxed words'), pos) + '</w:p>' + para('Body text after.'))
    write_package('text_box.docx', body)


def layout_shape_fill():
    # Two text boxes with a fill and an outline of their own: a DrawingML one at
    # 20..120 pt across and 20..60 pt down, light blue with a 2 pt red outline, and
    # a VML one at 20..120 pt across and 100..140 pt down, yellow, its outline the
    # default (black, 0.75 pt).
    pos = ('<wp:positionH relativeFrom="page"><wp:posOffset>254000</wp:posOffset></wp:positionH>'
           '<wp:positionV relativeFrom="page"><wp:posOffset>254000</wp:posOffset></wp:positionV>')
    box = text_box_shape(para('Blue box'), pos, cy=508000).replace(
        '<a:noFill/>', '<a:solidFill><a:srgbClr val="CCE0FF"/></a:solidFill>'
        '<a:ln w="25400"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln>')
    vml = ('<w:r><w:pict><v:rect id="yellow" style="position:absolute;margin-left:20pt;margin-top:100pt;'
           'width:100pt;height:40pt;z-index:1;mso-position-horizontal-relative:page;'
           'mso-position-vertical-relative:page" fillcolor="#ffff00"><v:textbox><w:txbxContent>'
           + para('Yellow box') + '</w:txbxContent></v:textbox></v:rect></w:pict></w:r>')
    body = '<w:p>' + box + vml + '<w:r><w:t>Anchor</w:t></w:r></w:p>'
    write_package('shape_fill.docx', body)


def layout_vml_text_box():
    shape = ('<w:r><w:pict><v:rect id="box" style="position:absolute;margin-left:10pt;margin-top:40pt;'
             'width:120pt;height:40pt;z-index:1;mso-position-horizontal-relative:margin;'
             'mso-position-vertical-relative:margin"><v:textbox><w:txbxContent>' + para('Old box text')
             + '</w:txbxContent></v:textbox></v:rect></w:pict></w:r>')
    body = para('Before the box.') + '<w:p>' + shape + '</w:p>' + para('After the box.')
    write_package('vml_text_box.docx', body)


def layout_chart():
    chart = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><c:chartSpace ' + W_NS + '>'
             '<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich>'
             '</c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/><c:plotArea><c:layout/>'
             '<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/>'
             '<c:order val="0"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val="1"/>'
             '<c:pt idx="0"><c:v>Units</c:v></c:pt></c:strCache></c:strRef></c:tx>'
             '<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f><c:strCache><c:ptCount val="3"/>'
             '<c:pt idx="0"><c:v>North</c:v></c:pt><c:pt idx="1"><c:v>South</c:v></c:pt>'
             '<c:pt idx="2"><c:v>West</c:v></c:pt></c:strCache></c:strRef></c:cat>'
             '<c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:formatCode>General</c:formatCode>'
             '<c:ptCount val="3"/><c:pt idx="0"><c:v>4</c:v></c:pt><c:pt idx="1"><c:v>2</c:v></c:pt>'
             '<c:pt idx="2"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>'
             '<c:axId val="1"/><c:axId val="2"/></c:barChart>'
             '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
             '<c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
             '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="1"/>'
             '<c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea>'
             '<c:plotVisOnly val="1"/></c:chart></c:chartSpace>')
    drawing = ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
               '<wp:extent cx="1905000" cy="1270000"/><wp:docPr id="1" name="Chart 1"/><a:graphic>'
               '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
               '<c:chart r:id="rIdChart"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')
    body = para('A chart:') + '<w:p>' + drawing + '</w:p>' + para('Under the chart.')
    write_package('chart.docx', body, parts={'word/charts/chart1.xml': chart},
                  rels=[('rIdChart', 'chart', 'charts/chart1.xml')])


def layout_watermark():
    # A header holding a picture watermark one and a half times the page's text
    # width, washed out and behind the text: the page holds all eight paragraphs.
    image = png(8, 8, (0x20, 0x40, 0xC0))
    shape = ('<w:r><w:pict><v:shape id="WaterMark" type="#_x0000_t75" style="position:absolute;'
             'margin-left:0;margin-top:0;width:240pt;height:390pt;z-index:-251657216;'
             'mso-position-horizontal:center;mso-position-horizontal-relative:margin;'
             'mso-position-vertical:center;mso-position-vertical-relative:margin">'
             '<v:imagedata r:id="rIdImg" o:title="" gain="19661f" blacklevel="22938f"/></v:shape></w:pict></w:r>')
    header = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:hdr ' + W_NS + '>'
              '<w:p>' + shape + '</w:p></w:hdr>')
    header_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rIdImg" Type="' + REL + 'image" Target="media/mark.png"/></Relationships>')
    body = para('One paragraph over a watermark.') + ''.join(para('Line %d' % i) for i in range(2, 9))
    write_package('watermark.docx', body, sect='<w:headerReference w:type="default" r:id="rIdHdr"/>' + SMALL_PAGE,
                  parts={'word/header1.xml': header, 'word/_rels/header1.xml.rels': header_rels,
                         'word/media/mark.png': image},
                  rels=[('rIdHdr', 'header', 'header1.xml')])


def layout_columns():
    # Two columns 70 pt wide with 20 pt between them and a line; 30 lines of 20 pt
    # fill one page's two columns (13 each) and 4 lines of the next; a column
    # break sends the last two lines to the second page's second column.
    lines = ''.join(para('Line %d' % i, EXACT) for i in range(1, 29))
    lines += ('<w:p><w:pPr>' + EXACT + '</w:pPr><w:r><w:br w:type="column"/><w:t>Line 29</w:t></w:r></w:p>'
              + para('Line 30', EXACT))
    sect = SMALL_PAGE + '<w:cols w:num="2" w:space="400" w:sep="1"/>'
    write_package('columns.docx', lines, sect=sect)


def layout_units():
    # Lengths written with units, as Strict documents write them: each line 0.5 in
    # (36 pt) tall, 8 lines to a page of 260 pt; 10 lines take two pages.
    ppr = '<w:spacing w:line="0.5in" w:lineRule="exact" w:before="0pt" w:after="0pt"/><w:ind w:left="1cm"/>'
    body = ''.join(para('Unit line %d' % i, ppr, '<w:sz w:val="12pt"/>') for i in range(1, 11))
    write_package('units.docx', body)


def layout_caps():
    body = (para('all capitals', '', '<w:caps/>') + para('Small Capitals', '', '<w:smallCaps/>')
            + para('plain words'))
    write_package('caps.docx', body)


def page_footer():
    """A footer reading "Page N", N a PAGE field."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:ftr ' + W_NS + '><w:p>'
            '<w:r><w:t xml:space="preserve">Page </w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>9</w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p></w:ftr>')


def decimal_numbering(left, hanging):
    """A numbering part of one list, "1." "2." ..., its items indented `left` twips, hanging `hanging`."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering ' + W_NS + '>'
            '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>'
            '<w:numFmt w:val="decimal"/><w:lvlText w:val="%%1."/><w:pPr><w:ind w:left="%d" w:hanging="%d"/>'
            '</w:pPr></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
            '</w:numbering>' % (left, hanging))


def layout_page_numbers():
    # Two sections; the second starts its numbers again at 1 in lower-case Roman.
    footer = page_footer()
    first = ('<w:p><w:pPr><w:sectPr><w:footerReference w:type="default" r:id="rIdFtr"/>' + SMALL_PAGE
             + '</w:sectPr></w:pPr><w:r><w:t>First part</w:t></w:r></w:p>')
    body = para('Opening') + '<w:p><w:r><w:br w:type="page"/><w:t>Second page</w:t></w:r></w:p>' + first
    body += para('Second part')
    sect = ('<w:footerReference w:type="default" r:id="rIdFtr"/>' + SMALL_PAGE
            + '<w:pgNumType w:fmt="lowerRoman" w:start="1"/>')
    write_package('page_numbers.docx', body, sect=sect, parts={'word/footer1.xml': footer},
                  rels=[('rIdFtr', 'footer', 'footer1.xml')])


def layout_odd_page_sections():
    # Sections that start on an odd page count the numbers pages show: the second,
    # numbered again from 1, starts on the page after the cover (number 1, odd);
    # the third, going on counting, would show 2 there, so a page is left blank
    # before it: not shown, only counted (it shows 3).
    footer = page_footer()
    ref = '<w:footerReference w:type="default" r:id="rIdFtr"/>'

    def section(text, extra):
        return ('<w:p><w:pPr><w:sectPr>' + ref + extra + SMALL_PAGE + '</w:sectPr></w:pPr><w:r><w:t>' + text
                + '</w:t></w:r></w:p>')
    body = section('Cover', '') + section('Part one', '<w:type w:val="oddPage"/><w:pgNumType w:start="1"/>')
    write_package('odd_page_sections.docx', body + para('Part two'),
                  sect=ref + '<w:type w:val="oddPage"/>' + SMALL_PAGE, parts={'word/footer1.xml': footer},
                  rels=[('rIdFtr', 'footer', 'footer1.xml')])


def layout_row_split():
    # One table row of 20 lines of 20 pt, taller than a page's 260 pt: it is cut
    # where the first page ends (13 lines) and goes on on the second.
    cell = ''.join(para('Cell line %d' % i, EXACT) for i in range(1, 21))
    borders = ''.join('<w:%s w:val="single" w:sz="4"/>' % b for b in ('top', 'left', 'bottom', 'right'))
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3200" w:type="dxa"/><w:tblBorders>' + borders + '</w:tblBorders>'
             '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr>'
             '<w:tblGrid><w:gridCol w:w="3200"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="3200" w:type="dxa"/>'
             '</w:tcPr>' + cell + '</w:tc></w:tr></w:tbl>')
    write_package('row_split.docx', table + para('After the table.', EXACT))


def layout_list_autospacing():
    # Bulleted items with automatic spacing, as pages saved from the web have
    # them: no space between the items, 14 pt before the first and after the last.
    numbering = decimal_numbering(360, 360)
    auto = ('<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>'
            '<w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" w:afterAutospacing="1" '
            'w:line="400" w:lineRule="exact"/>')
    body = para('Items:', EXACT) + ''.join(para('Item %d' % i, auto) for i in range(1, 12)) + para('End.', EXACT)
    write_package('list_autospacing.docx', body, parts={'word/numbering.xml': numbering},
                  rels=[('rIdNum', 'numbering', 'numbering.xml')])


def layout_cell_autospacing():
    # A cell of paragraphs with automatic spacing keeps none above its first, nor
    # above the one after a table in it, nor below its last: 28 pt between the
    # first two, 14 pt above the table; with 10 pt under the line above the table
    # and the paragraphs after it (the same spacing) the page's 260 pt hold
    # everything, 6 pt to spare.
    auto = ('<w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" w:afterAutospacing="1" '
            'w:line="400" w:lineRule="exact"/>')
    inner = ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/>'
             '</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>' + para('Inner', EXACT)
             + '</w:tc></w:tr></w:tbl>')
    cell = para('Cell 1', auto) + para('Cell 2', auto) + inner + para('Cell 3', auto)
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3200" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
             '<w:bottom w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="3200"/></w:tblGrid>'
             '<w:tr><w:tc><w:tcPr><w:tcW w:w="3200" w:type="dxa"/></w:tcPr>' + cell + '</w:tc></w:tr></w:tbl>')
    top = para('Top', '<w:spacing w:line="400" w:lineRule="exact" w:after="200"/>')
    body = top + table + para('After', EXACT) + para('Body 1', auto) + para('Body 2', auto)
    write_package('cell_autospacing.docx', body)


def picture_graphic(pic_id, name, cx, cy):
    """A picture's a:graphic, showing the image of relationship rIdImg at cx x cy EMU."""
    return ('<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
            '<pic:nvPicPr><pic:cNvPr id="%d" name="%s"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>'
            '<a:blip r:embed="rIdImg"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>'
            '<a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/>'
            '</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>' % (pic_id, name, cx, cy))


def layout_wrap_square():
    # A picture 150 x 60 pt wrapped square at the top of the first paragraph: the
    # column keeps no room beside it, so the lines go on below it and three of the
    # thirteen 20 pt lines that would fit the page go to the next one.
    image = png(4, 4, (0xC0, 0x20, 0x20))
    pic = ('<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" '
           'relativeHeight="2" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
           '<wp:positionH relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH>'
           '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
           '<wp:extent cx="1905000" cy="762000"/><wp:wrapSquare wrapText="bothSides"/><wp:docPr id="1" name="Picture 1"/>'
           + picture_graphic(1, 'red.png', 1905000, 762000) + '</wp:anchor></w:drawing></w:r>')
    body = ('<w:p><w:pPr>' + EXACT + '</w:pPr>' + pic + '<w:r><w:t>Wrapped 1</w:t></w:r></w:p>'
            + ''.join(para('Wrapped %d' % i, EXACT) for i in range(2, 14)))
    write_package('wrap_square.docx', body, parts={'word/media/red.png': image},
                  rels=[('rIdImg', 'image', 'media/red.png')])
    # The same picture 60 pt wide leaves 91 pt beside it: the first three lines
    # stand to its right and all thirteen fit the page.
    narrow = pic.replace('cx="1905000"', 'cx="762000"')
    body = ('<w:p><w:pPr>' + EXACT + '</w:pPr>' + narrow + '<w:r><w:t>Beside 1</w:t></w:r></w:p>'
            + ''.join(para('Beside %d' % i, EXACT) for i in range(2, 14)))
    write_package('wrap_beside.docx', body, parts={'word/media/red.png': image},
                  rels=[('rIdImg', 'image', 'media/red.png')])


def layout_wrap_sides():
    # A picture 50 x 60 pt standing 50 pt into the 160 pt column, text wrapped
    # on one side of it only: with wrapText="left" the first three lines stand in
    # the 50 pt to its left, with "right" in the 60 pt to its right, and the
    # fourth under it at the column's edge.
    image = png(4, 4, (0xC0, 0x20, 0x20))
    for side in ('left', 'right'):
        pic = ('<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" '
               'relativeHeight="2" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1">'
               '<wp:simplePos x="0" y="0"/>'
               '<wp:positionH relativeFrom="column"><wp:posOffset>635000</wp:posOffset></wp:positionH>'
               '<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
               '<wp:extent cx="635000" cy="762000"/><wp:wrapSquare wrapText="%s"/>'
               '<wp:docPr id="1" name="Picture 1"/>' % side
               + picture_graphic(1, 'red.png', 635000, 762000) + '</wp:anchor></w:drawing></w:r>')
        body = ('<w:p><w:pPr>' + EXACT + '</w:pPr>' + pic + '<w:r><w:t>Side 1</w:t></w:r></w:p>'
                + ''.join(para('Side %d' % i, EXACT) for i in range(2, 6)))
        write_package('wrap_%s.docx' % side, body, parts={'word/media/red.png': image},
                      rels=[('rIdImg', 'image', 'media/red.png')])
    # The same with a VML text box, its side named by w10:wrap: its text stands
    # left of the box.
    box = ('<w:r><w:pict><v:rect id="box" style="position:absolute;margin-left:50pt;margin-top:0;width:50pt;'
           'height:60pt;z-index:1;mso-position-horizontal-relative:text;mso-position-vertical-relative:text" '
           'stroked="f"><v:textbox><w:txbxContent>' + para('Box') + '</w:txbxContent></v:textbox>'
           '<w10:wrap type="square" side="left"/></v:rect></w:pict></w:r>')
    body = ('<w:p><w:pPr>' + EXACT + '</w:pPr>' + box + '<w:r><w:t>Side 1</w:t></w:r></w:p>'
            + ''.join(para('Side %d' % i, EXACT) for i in range(2, 6)))
    write_package('wrap_left_vml.docx', body)


def layout_inline_pictures():
    # Ten paragraphs, each a picture 20 x 30 pt between two words: the picture
    # stands in the line, on its baseline, and makes the line taller; eight such
    # lines fit a page.
    image = png(4, 4, (0x20, 0x80, 0x20))
    def pic(i):
        return ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
                '<wp:extent cx="254000" cy="381000"/><wp:docPr id="%d" name="Picture %d"/>' % (i, i)
                + picture_graphic(i, 'green.png', 254000, 381000) + '</wp:inline></w:drawing></w:r>')
    body = ''.join('<w:p><w:r><w:t xml:space="preserve">Item %d </w:t></w:r>' % i + pic(i)
                   + '<w:r><w:t xml:space="preserve"> done</w:t></w:r></w:p>' for i in range(1, 11))
    write_package('inline_pictures.docx', body, parts={'word/media/green.png': image},
                  rels=[('rIdImg', 'image', 'media/green.png')])


def emf(records, frame_mm=(100, 50), device_px=(1000, 1000), device_mm=(100, 100)):
    """An enhanced metafile of `records` ((type, body bytes) pairs), its frame
    `frame_mm` millimetres from the origin, on a device of `device_px` pixels over
    `device_mm` millimetres."""
    def record(kind, body):
        while len(body) % 4:
            body += b'\0'
        return struct.pack('<II', kind, 8 + len(body)) + body
    body = b''.join(record(k, b) for k, b in records) + record(14, struct.pack('<III', 0, 0, 16))
    px = (frame_mm[0] * device_px[0] // device_mm[0], frame_mm[1] * device_px[1] // device_mm[1])
    count = len(records) + 2
    header = (struct.pack('<4i', 0, 0, px[0] - 1, px[1] - 1)
              + struct.pack('<4i', 0, 0, frame_mm[0] * 100, frame_mm[1] * 100)
              + struct.pack('<IIIIHH', 0x464D4520, 0x10000, 0, count, 4, 0)
              + struct.pack('<III', 0, 0, 0)
              + struct.pack('<4i', device_px[0], device_px[1], device_mm[0], device_mm[1]))
    head = record(1, header)
    data = head + body
    return data[:48] + struct.pack('<I', len(data)) + data[52:]


def emf_text(x, y, text, dx=None):
    """An EXTTEXTOUTW body: `text` at (x, y), with advances `dx` when given."""
    chars = text.encode('utf-16-le')
    off_string = 76
    off_dx = off_string + (len(chars) + 3) // 4 * 4 if dx else 0
    body = (struct.pack('<4i', 0, 0, -1, -1) + struct.pack('<Iff', 1, 1.0, 1.0)
            + struct.pack('<iiIII', x, y, len(text), off_string, 0) + struct.pack('<4i', 0, 0, -1, -1)
            + struct.pack('<I', off_dx))
    body += chars + b'\0' * ((4 - len(chars) % 4) % 4)
    if dx:
        body += b''.join(struct.pack('<i', d) for d in dx)
    return (84, body)


def emf_font(index, height, face, weight=400, italic=False):
    name = face.encode('utf-16-le')[:64].ljust(64, b'\0')
    return (82, struct.pack('<I5iBBBBBBBB', index, height, 0, 0, 0, weight, int(italic), 0, 0, 1, 0, 0, 0, 0)
            + name + b'\0' * 240)


def shapes_emf():
    """A red rectangle outlined in black over the left half of a 100 x 50 mm
    picture, a black line across its top right and two blue strings: 'Emf title'
    on the right, 'North' under the rectangle drawn letter by letter."""
    return emf([
        (17, struct.pack('<I', 8)),                               # anisotropic
        (9, struct.pack('<ii', 1000, 500)), (10, struct.pack('<ii', 0, 0)),
        (11, struct.pack('<ii', 1000, 500)), (12, struct.pack('<ii', 0, 0)),
        (39, struct.pack('<IIII', 1, 0, 0x0000FF, 0)),           # a solid red brush
        (38, struct.pack('<IIiiI', 2, 0, 10, 0, 0)),             # a black pen 10 wide
        (37, struct.pack('<I', 1)), (37, struct.pack('<I', 2)),
        (43, struct.pack('<4i', 20, 20, 480, 330)),
        (27, struct.pack('<ii', 550, 40)), (54, struct.pack('<ii', 980, 40)),
        (33, b''),
        emf_font(3, -100, 'Arial', 700), (37, struct.pack('<I', 3)),
        (24, struct.pack('<I', 0xFF0000)),                       # blue text
        (22, struct.pack('<I', 24)),                             # left, on the baseline
        emf_text(550, 250, 'Emf title'),
        emf_text(40, 450, 'North', [60, 60, 60, 60, 60]),
        (34, struct.pack('<i', -1)),
        (40, struct.pack('<I', 3)),
    ])


def layout_emf_picture():
    # A 150 x 75 pt metafile picture between two paragraphs.
    picture = shapes_emf()
    with open(os.path.join(LAYOUT_OUT, 'shapes.emf'), 'wb') as f:
        f.write(picture)
    drawing = ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
               '<wp:extent cx="1905000" cy="952500"/><wp:docPr id="1" name="Picture 1"/>'
               + picture_graphic(1, 'shapes.emf', 1905000, 952500).replace('rIdImg', 'rIdEmf')
               + '</wp:inline></w:drawing></w:r>')
    body = para('Above.') + '<w:p>' + drawing + '</w:p>' + para('Below.')
    write_package('emf_picture.docx', body, parts={'word/media/shapes.emf': picture},
                  rels=[('rIdEmf', 'image', 'media/shapes.emf')])


def layout_balanced_columns():
    # Ten 20 pt lines in two columns, the section ended by a continuous one: the
    # columns stand five lines tall each, and the next section's line under them.
    lines = ''.join(para('Column line %d' % i, EXACT) for i in range(1, 11))
    end_columns = ('<w:p><w:pPr>' + EXACT + '<w:sectPr>' + SMALL_PAGE
                   + '<w:cols w:num="2" w:space="400"/></w:sectPr></w:pPr></w:p>')
    body = lines + end_columns + para('After the columns.', EXACT)
    write_package('balanced_columns.docx', body, sect='<w:type w:val="continuous"/>' + SMALL_PAGE)


def layout_true_font_size():
    # Text at 11 pt, which is 14.67 pixels at 96 dots per inch. Page 1: thirteen
    # exact 20 pt lines, each 157.5 pt of text in the 160 pt column (2 % wider and
    # each would take two lines). Page 2, from a break before it: twenty single-spaced
    # lines, 12.8 pt each, 256 pt in the 260 pt column (2 % taller and the last
    # would go on to a third page).
    font = '<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/><w:sz w:val="22"/>'
    body = ''.join(para('Line %02d has words that fill it' % i, EXACT, font) for i in range(1, 14))
    body += ''.join(para('Short line %d' % i, '<w:pageBreakBefore/>' if i == 1 else '', font) for i in range(1, 21))
    write_package('true_font_size.docx', body)


def layout_tab_leaders():
    # Five exact 20 pt lines "Entry N<tab>N", each with a right tab stop at the
    # column's right edge (160 pt): the first three fill the tab's room with a leader
    # (dots, hyphens, a line), the fourth with none, the fifth with middle dots.
    # In DejaVu Sans, which both programs have, so the reference's text counts the
    # leaders' characters in the font this view draws them with.
    body = ''
    font = '<w:rPr><w:rFonts w:ascii="DejaVu Sans" w:hAnsi="DejaVu Sans"/></w:rPr>'
    for i, leader in enumerate(['dot', 'hyphen', 'underscore', 'none', 'middleDot'], 1):
        tabs = '<w:tabs><w:tab w:val="right" w:leader="%s" w:pos="3200"/></w:tabs>' % leader
        body += ('<w:p><w:pPr>' + tabs + EXACT + '</w:pPr><w:r>' + font + '<w:t>Entry %d</w:t></w:r><w:r>' + font
                 + '<w:tab/></w:r><w:r>' + font + '<w:t>%d</w:t></w:r></w:p>') % (i, i)
    write_package('tab_leaders.docx', body)


def layout_nested_table_end():
    # A cell holding a table ends in the empty paragraph a cell needs, which takes
    # no line: "Top", three rows each of a cell with a nested table ("Inner N")
    # and eight lines more are twelve exact 20 pt lines, one page (with the empty
    # paragraphs' lines, fifteen: two pages).
    def inner(i):
        return ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/>'
                '</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>'
                + para('Inner %d' % i, EXACT) + '</w:tc></w:tr></w:tbl>')
    empty = '<w:p><w:pPr>' + EXACT + '</w:pPr></w:p>'
    cell = '<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>%s</w:tc>'
    outer = ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
             '<w:bottom w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/></w:tblGrid>'
             + ''.join('<w:tr>' + cell % (inner(i) + empty) + '</w:tr>' for i in range(1, 4)) + '</w:tbl>')
    lines = ''.join(para('Line %d' % i, EXACT) for i in range(1, 9))
    write_package('nested_table_end.docx', para('Top', EXACT) + outer + lines)


def layout_exact_row():
    # Rows of an exact height show only the lines that fit: a row of 50 pt holding
    # five lines of 20 pt shows the first two whole and the third cut at its
    # middle; the two below it stand outside the row and are not shown. The row
    # of at least 50 pt under it grows to hold its five lines. The last row, 30 pt
    # exactly, holds lines of 10 pt in a 14 pt font, whose letters stand out above
    # their lines: the three lines that begin inside it are shown.
    borders = ''.join('<w:%s w:val="single" w:sz="4"/>' % b for b in ('top', 'left', 'bottom', 'right'))
    def row(rule, height, name, ppr=EXACT, rpr=''):
        cell = ''.join(para('%s %d' % (name, i), ppr, rpr) for i in range(1, 6))
        return ('<w:tr><w:trPr><w:trHeight w:hRule="%s" w:val="%d"/></w:trPr><w:tc><w:tcPr>'
                '<w:tcW w:w="3200" w:type="dxa"/></w:tcPr>' % (rule, height) + cell + '</w:tc></w:tr>')
    tight = '<w:spacing w:line="200" w:lineRule="exact"/>'
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3200" w:type="dxa"/><w:tblBorders>' + borders + '</w:tblBorders>'
             '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr>'
             '<w:tblGrid><w:gridCol w:w="3200"/></w:tblGrid>' + row('exact', 1000, 'Exact')
             + row('atLeast', 1000, 'Grown') + row('exact', 600, 'Tight', tight, '<w:sz w:val="28"/>')
             + '</w:tbl>')
    write_package('exact_row.docx', table + para('After the table.', EXACT))


def layout_text_box_overflow():
    # Text boxes of 50 pt holding five lines of 20 pt: one that keeps its size
    # shows the lines that begin inside it (three), one that grows to fit its text
    # shows all five; the same for a DrawingML and a VML box.
    def lines(name):
        return ''.join(para('%s %d' % (name, i), EXACT) for i in range(1, 6))

    def vml(name, top, fit):
        style = ('position:absolute;margin-left:0;margin-top:%dpt;width:60pt;height:50pt;z-index:1;'
                 'mso-position-horizontal-relative:page;mso-position-vertical-relative:page' % top)
        box_style = ' style="mso-fit-shape-to-text:t"' if fit else ''
        return ('<w:r><w:pict><v:rect id="%s" style="%s"><v:textbox inset="0,0,0,0"%s><w:txbxContent>'
                % (name, style, box_style) + lines(name) + '</w:txbxContent></v:textbox></v:rect></w:pict></w:r>')

    def dml(name, top, fit, shape_id):
        pos = ('<wp:positionH relativeFrom="page"><wp:posOffset>1270000</wp:posOffset></wp:positionH>'
               '<wp:positionV relativeFrom="page"><wp:posOffset>%d</wp:posOffset></wp:positionV>' % (top * 12700))
        shape = text_box_shape(lines(name), pos, cx=762000, cy=635000).replace('id="1"', 'id="%d"' % shape_id)
        return shape.replace('lIns="91440" tIns="45720" rIns="91440" bIns="45720"/>',
                             'lIns="0" tIns="0" rIns="0" bIns="0">' + ('<a:spAutoFit/>' if fit else '')
                             + '</wps:bodyPr>')

    body = ('<w:p><w:r><w:t>Anchor.</w:t></w:r>' + vml('Kept', 20, False) + dml('Fixed', 20, False, 1)
            + vml('Grown', 150, True) + dml('Fitted', 150, True, 2) + '</w:p>')
    write_package('text_box_overflow.docx', body)


def layout_shape_text_area():
    # Shapes of 140 x 70 pt holding five lines of 20 pt (DejaVu Sans, which both
    # programs have). A diamond's type gives its text the middle half of the box
    # (70 x 35 pt), less 0.15 cm all round whatever insets it names: two lines
    # begin inside it. A rectangle keeps the whole box less its insets (none):
    # four lines.
    font = '<w:rFonts w:ascii="DejaVu Sans" w:hAnsi="DejaVu Sans"/>'

    def lines(name):
        return ''.join(para('%s %d' % (name, i), EXACT, font) for i in range(1, 6))

    diamond_type = ('<v:shapetype id="_x0000_t4" coordsize="21600,21600" o:spt="4" path="m10800,l,10800,10800,21600,'
                    '21600,10800xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect" '
                    'textboxrect="5400,5400,16200,16200"/></v:shapetype>')

    def shape(element, name, top, extra=''):
        style = ('position:absolute;margin-left:20pt;margin-top:%dpt;width:140pt;height:70pt;z-index:1;'
                 'mso-position-horizontal-relative:page;mso-position-vertical-relative:page' % top)
        return ('<w:r><w:pict>%s<v:%s id="%s"%s style="%s"><v:textbox inset="0,0,0,0"><w:txbxContent>'
                % (diamond_type if extra else '', element, name, extra, style) + lines(name)
                + '</w:txbxContent></v:textbox></v:%s></w:pict></w:r>' % element)

    body = ('<w:p><w:r><w:t>Anchor.</w:t></w:r>' + shape('shape', 'Diamond', 40, ' type="#_x0000_t4"')
            + shape('rect', 'Square', 160) + '</w:p>')
    write_package('shape_text_area.docx', body)


def layout_hidden_list_item():
    # Numbered paragraphs, the second empty and its mark hidden: its number is not
    # shown; the items after it count on as the reference shows them.
    numbering = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering ' + W_NS + '>'
                 '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>'
                 '<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:pPr><w:ind w:left="360" w:hanging="360"/>'
                 '</w:pPr></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
                 '</w:numbering>')
    num = '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>' + EXACT
    hidden = '<w:p><w:pPr>' + num + '<w:rPr><w:vanish/></w:rPr></w:pPr></w:p>'
    body = (para('Shown one', num) + hidden + para('Shown two', num)
            + '<w:p><w:pPr>' + num + '<w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>Mark hidden, text shown</w:t></w:r></w:p>'
            + para('After.', EXACT))
    write_package('hidden_list_item.docx', body, parts={'word/numbering.xml': numbering},
                  rels=[('rIdNum', 'numbering', 'numbering.xml')])


def layout_section_end_at_foot():
    # Twelve exact 20 pt lines, then an empty paragraph 30 pt below them that ends
    # the section (kept with the next): it does not fit the 20 pt left, yet starts
    # no page of its own; the next section's line is alone on the second page.
    end = ('<w:p><w:pPr><w:keepNext/><w:spacing w:before="600" w:line="400" w:lineRule="exact"/>'
           '<w:sectPr>' + SMALL_PAGE + '</w:sectPr></w:pPr></w:p>')
    body = ''.join(para('Line %d' % i, EXACT) for i in range(1, 13)) + end + para('Next section', EXACT)
    write_package('section_end_at_foot.docx', body)


def layout_note_widow():
    # Seven lines (the last with 25 pt after it), then a paragraph of four lines
    # whose last calls a footnote: the fourth line fits with the note but not with
    # the rule above it, so the last two lines go to the next page together, never
    # the last alone.
    notes = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes ' + W_NS + '>'
             '<w:footnote w:id="1"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteRef/></w:r>'
             '<w:r><w:t xml:space="preserve"> The note.</w:t></w:r></w:p></w:footnote></w:footnotes>')
    body = ''.join(para('Line %d' % i, EXACT) for i in range(1, 7))
    body += para('Line 7', '<w:spacing w:line="400" w:lineRule="exact" w:after="500"/>')
    body += ('<w:p><w:pPr>' + EXACT + '</w:pPr><w:r><w:t>Para line 1</w:t><w:br/><w:t>Para line 2</w:t><w:br/>'
             '<w:t>Para line 3</w:t><w:br/><w:t>Para end</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/>'
             '</w:rPr><w:footnoteReference w:id="1"/></w:r></w:p>' + para('After', EXACT))
    write_package('note_widow.docx', body, parts={'word/footnotes.xml': notes},
                  rels=[('rIdFn', 'footnotes', 'footnotes.xml')])


def layout_list_tab():
    # Thirteen list items, the label 36 pt in, its tab ending at the 72 pt indent:
    # each item's words fit the 88 pt left beside the label on one line (measured
    # from where the label starts, the tab would end at 108 pt and each item take
    # two lines, two pages).
    numbering = decimal_numbering(1440, 720)
    ppr = '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>' + EXACT
    body = ''.join(para('Item words %d' % i, ppr) for i in range(1, 14))
    write_package('list_tab.docx', body, parts={'word/numbering.xml': numbering},
                  rels=[('rIdNum', 'numbering', 'numbering.xml')])


def layout_notes_each_page():
    # Four footnotes, two on each of two pages, in a section that numbers them
    # again on each page: the second page's marks and notes read 1 and 2, not 3
    # and 4.
    def note(i, text):
        return ('<w:footnote w:id="%d"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                '<w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> %s</w:t></w:r></w:p></w:footnote>' % (i, text))
    notes = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes ' + W_NS + '>'
             + note(1, 'Note one.') + note(2, 'Note two.') + note(3, 'Note three.') + note(4, 'Note four.')
             + '</w:footnotes>')
    def calling(text, i, page_break=False):
        brk = '<w:r><w:br w:type="page"/></w:r>' if page_break else ''
        return ('<w:p><w:pPr>' + EXACT + '</w:pPr>' + brk + '<w:r><w:t xml:space="preserve">' + text + ' </w:t></w:r>'
                '<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="%d"/></w:r></w:p>' % i)
    body = (calling('First', 1) + calling('Second', 2) + calling('Third', 3, True) + calling('Fourth', 4))
    sect = '<w:footnotePr><w:numRestart w:val="eachPage"/></w:footnotePr>' + SMALL_PAGE
    write_package('notes_each_page.docx', body, sect=sect, parts={'word/footnotes.xml': notes},
                  rels=[('rIdFn', 'footnotes', 'footnotes.xml')])


def layout_east_asian_line_height():
    # Fourteen lines of Japanese at 14 pt on an 18 pt line grid, the runs' Latin
    # font Liberation Serif, their East Asian font Noto Serif CJK JP: the East
    # Asian font sizes the lines (about 20 pt), so each takes two grid lines and
    # seven fit a page. Sized by the Latin font (16 pt), each would take one and
    # all fourteen fit.
    sect = SMALL_PAGE + '<w:docGrid w:type="lines" w:linePitch="360"/>'
    rpr = ('<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" w:eastAsia="Noto Serif CJK JP"/>'
           '<w:sz w:val="28"/>')
    body = ''.join(para('日本語%d' % i, '', rpr) for i in range(1, 15))
    write_package('east_asian_line_height.docx', body, sect=sect)


def layout_tabs_from_edge():
    # Tab stops count from the column's edge, not from the indent: "A<tab>B" 36 pt
    # in with a stop at 72 pt puts B at 72 pt; "C<tab>D" 20 pt in with no stop of
    # its own puts D on the default stop at 36 pt; "E<tab>F" 54 pt out of the
    # column's edge, at the default stop -36 pt.
    body = (para('A\tB', '<w:tabs><w:tab w:val="left" w:pos="1440"/></w:tabs><w:ind w:left="720"/>' + EXACT)
            .replace('A\tB', 'A</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>B')
            + para('C', '<w:ind w:left="400"/>' + EXACT).replace('>C<', '>C</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>D<')
            + para('E', '<w:ind w:left="-1080"/>' + EXACT).replace('>E<', '>E</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>F<'))
    sect = SMALL_PAGE.replace('w:left="400"', 'w:left="1400"')
    write_package('tabs_from_edge.docx', body, sect=sect)
    # The same in right-to-left paragraphs, whose stops count from the column's
    # right edge: "A<tab>B" 36 pt in from the right with a start stop at 72 pt puts
    # B's right edge 72 pt in; "C<tab>D" with an end stop at the column's far
    # (left) edge puts D at that edge, on the same line.
    def rtl(first, second, ppr):
        return ('<w:p><w:pPr><w:bidi/>' + ppr + EXACT + '</w:pPr><w:r><w:t>' + first + '</w:t></w:r>'
                '<w:r><w:tab/></w:r><w:r><w:t>' + second + '</w:t></w:r></w:p>')
    body = (rtl('A', 'B', '<w:tabs><w:tab w:val="left" w:pos="1440"/></w:tabs><w:ind w:left="720"/>')
            + rtl('C', 'D', '<w:tabs><w:tab w:val="right" w:pos="3200"/></w:tabs>'))
    write_package('tabs_right_to_left.docx', body)


def layout_style_without_id():
    # Forty lines in a paragraph style written with a name but no id, the
    # paragraphs referring to it by that name: the style makes each line exactly
    # 6 pt, so all forty fit one page. Without the style each line is a 10 pt
    # font's height and they take two pages.
    styles = STYLES.replace('</w:styles>', '<w:style><w:name w:val="Snug"/><w:pPr>'
                            '<w:spacing w:line="120" w:lineRule="exact"/></w:pPr></w:style></w:styles>')
    body = ''.join(para('L%d' % i, '<w:pStyle w:val="Snug"/>') for i in range(1, 41))
    write_package('style_without_id.docx', body, styles=styles)


def layout_page_break_before_section_end():
    # A paragraph holding only a page break, then the empty paragraph that ends
    # the section, then a section starting on a new page: the empty paragraph
    # starts no page of its own, so the second section's text is on page two.
    brk = '<w:p><w:r><w:br w:type="page"/></w:r></w:p>'
    end = '<w:p><w:pPr><w:sectPr>' + SMALL_PAGE + '</w:sectPr></w:pPr></w:p>'
    body = para('First section', EXACT) + brk + end + para('Second section', EXACT)
    write_package('page_break_before_section_end.docx', body)


def layout_border_room():
    # Twelve table rows, each one line exactly 20 pt tall: twelve fit a page
    # when borders take no height. Each row begins with the line above it and
    # the last ends with the table's bottom line, so lines 3 pt high (a single
    # 3 pt line, or a double line of 1 pt strokes with its gap) make the rows 23
    # pt and only eleven fit with the table's bottom line; the twelfth goes to
    # the next page.
    def table(val, sz):
        line = 'w:val="%s" w:sz="%d" w:space="0" w:color="000000"' % (val, sz)
        borders = ''.join('<w:%s %s/>' % (side, line)
                          for side in ('top', 'left', 'bottom', 'right', 'insideH', 'insideV'))
        rows = ''.join('<w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>'
                       + para('R%d' % i, EXACT) + '</w:tc></w:tr>' for i in range(1, 13))
        return ('<w:tbl><w:tblPr><w:tblW w:w="3000" w:type="dxa"/><w:tblBorders>' + borders
                + '</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/></w:tblGrid>' + rows + '</w:tbl>'
                + '<w:p/>')
    write_package('border_room_single.docx', table('single', 24))
    write_package('border_room_double.docx', table('double', 8))


def settings_part(inner=''):
    """A settings part: word processors write one into every document."""
    return {'word/settings.xml': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings ' + W_NS + '>'
            + inner + '</w:settings>'}


SETTINGS_REL = [('rIdSettings', 'settings', 'settings.xml')]


def layout_space_between():
    # Paragraphs of lines exactly 20 pt tall, the odd ones 2 pt before and 12 pt
    # after, the even ones 16 pt before and 4 pt after. With the document's
    # settings the larger of the two spacings stands between two paragraphs (16,
    # then 4 pt): eight fit the page's 260 pt; added up (28, then 6 pt), seven.
    odd = '<w:spacing w:before="40" w:after="240" w:line="400" w:lineRule="exact"/>'
    even = '<w:spacing w:before="320" w:after="80" w:line="400" w:lineRule="exact"/>'
    body = ''.join(para('Para %d' % i, odd if i % 2 else even) for i in range(1, 11))
    write_package('space_between_larger.docx', body, parts=settings_part(), rels=SETTINGS_REL)
    # Settings that turn HTML paragraph spacing off: automatic spacing is 5 pt and
    # both spacings are added, 10 pt between two paragraphs: eight of twelve fit.
    auto = ('<w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" w:afterAutospacing="1" '
            'w:line="400" w:lineRule="exact"/>')
    body = ''.join(para('Auto %d' % i, auto) for i in range(1, 13))
    write_package('space_between_added.docx', body,
                  parts=settings_part('<w:compat><w:doNotUseHTMLParagraphAutoSpacing/></w:compat>'),
                  rels=SETTINGS_REL)


def layout_hidden_paragraphs():
    # Twelve lines exactly 20 pt tall among empty paragraphs whose marks are
    # hidden, one holding only hidden text, one in a table's cell under its line:
    # those take no line, so the twelve fit the page's 260 pt, which thirteen
    # would fill and fifteen overrun.
    hidden = '<w:p><w:pPr>' + EXACT + '<w:rPr><w:vanish/></w:rPr></w:pPr></w:p>'
    hidden_text = ('<w:p><w:pPr>' + EXACT + '<w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:rPr><w:vanish/></w:rPr>'
                   '<w:t>Gone</w:t></w:r></w:p>')
    lines = lambda a, b: ''.join(para('Line %d' % i, EXACT) for i in range(a, b + 1))
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
             '</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>' + para('Cell', EXACT)
             + hidden + '</w:tc></w:tr></w:tbl>')
    body = lines(1, 6) + hidden + lines(7, 9) + hidden_text + lines(10, 11) + table + hidden
    write_package('hidden_paragraphs.docx', body, parts=settings_part(), rels=SETTINGS_REL)


def layout_split_row_room():
    # A cell 20 pt below its top margin and 3 pt above its bottom one, holding four
    # lines exactly 20 pt tall 4 pt apart and a paragraph of 24 such lines 2 pt
    # below them. Where the row goes on over pages, a page's part ends with the
    # cell's bottom margin, so the sixth line of the paragraph, ending 2 pt above
    # the page's foot, goes to the next page; each part on the next page starts
    # with the cell's top margin and the paragraph's space before, 22 pt: eleven
    # lines a page, not twelve.
    head = '<w:spacing w:after="80" w:line="400" w:lineRule="exact"/>'
    long_para = ('<w:p><w:pPr><w:spacing w:before="40" w:line="400" w:lineRule="exact"/></w:pPr><w:r><w:t>Long 1</w:t>'
                 + ''.join('<w:br/><w:t>Long %d</w:t>' % i for i in range(2, 25)) + '</w:r></w:p>')
    cell = ''.join(para('Head %d' % i, head) for i in range(1, 5)) + long_para
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3000" w:type="dxa"/><w:tblCellMar><w:top w:w="400" w:type="dxa"/>'
             '<w:bottom w:w="60" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
             '</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>' + cell
             + '</w:tc></w:tr></w:tbl>')
    write_package('split_row_room.docx', para('Top', EXACT) + table + para('After', EXACT))


def layout_moved_heading():
    # Eleven lines exactly 20 pt tall, then a heading 12 pt below them kept with
    # the next line: both do not fit the page's 260 pt, so the heading starts the
    # next page, without its space before there, as after a full page; its 16 pt,
    # the next line and eleven more fill that page but for 4 pt.
    head = '<w:keepNext/><w:spacing w:before="240" w:line="320" w:lineRule="exact"/>'
    body = (''.join(para('Line %d' % i, EXACT) for i in range(1, 12)) + para('Heading', head)
            + para('Next', EXACT) + ''.join(para('More %d' % i, EXACT) for i in range(1, 12)))
    write_package('moved_heading.docx', body)


def layout_contextual_spacing():
    # Paragraphs of a list style 10 pt above and below that drops the space
    # between paragraphs of that style, lines exactly 20 pt tall: a line, six
    # such paragraphs below it, then a table's cell holding three more. Without
    # the space between them they fit the page's 260 pt with 20 pt to spare;
    # with it, in the cell too, they overrun it.
    styles = STYLES.replace('</w:styles>', '<w:style w:type="paragraph" w:styleId="ListPara"><w:name w:val="List Paragraph"/>'
                            '<w:pPr><w:spacing w:before="200" w:after="200"/><w:contextualSpacing/></w:pPr>'
                            '</w:style></w:styles>')
    item = '<w:pStyle w:val="ListPara"/>' + EXACT
    cell = ''.join(para('Cell %d' % i, item) for i in range(1, 4))
    table = ('<w:tbl><w:tblPr><w:tblW w:w="3000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/>'
             '</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>' + cell
             + '</w:tc></w:tr></w:tbl>')
    body = para('Top', EXACT) + ''.join(para('Item %d' % i, item) for i in range(1, 7)) + table
    write_package('contextual_spacing.docx', body, styles=styles)


def layout_tracked_changes():
    # Changes kept as tracked changes, shown with their markup as both reference
    # programs show a document by default: ten exact 20 pt lines of plain text,
    # then a paragraph with a deleted and an inserted word, a deleted paragraph
    # (its mark deleted too), a paragraph moved away and where it moved to (two
    # authors). Deleted and moved-away text keeps its lines, so the fourteen lines
    # take two pages; the same document whose settings ask for the final view
    # (w:revisionView w:insDel="0") shows neither, nor the two paragraphs whose
    # marks went, and its twelve lines fit one.
    ids = iter(range(1, 100))

    def change(kind, author, text, deleted):
        t = 'w:delText' if deleted else 'w:t'
        return ('<w:%s w:id="%d" w:author="%s" w:date="2024-01-01T00:00:00Z"><w:r><%s xml:space="preserve">%s'
                '</%s></w:r></w:%s>' % (kind, next(ids), author, t, text, t, kind))
    def gone_mark(kind, author):
        return '<w:rPr><w:%s w:id="%d" w:author="%s" w:date="2024-01-01T00:00:00Z"/></w:rPr>' % (
            kind, next(ids), author)
    plain = ''.join(para('Line %d' % i, EXACT) for i in range(1, 11))
    body = (plain
            + '<w:p><w:pPr>' + EXACT + '</w:pPr><w:r><w:t xml:space="preserve">Kept </w:t></w:r>'
            + change('del', 'Ann', 'gone ', True) + change('ins', 'Ann', 'added', False) + '</w:p>'
            + '<w:p><w:pPr>' + EXACT + gone_mark('del', 'Ann') + '</w:pPr>' + change('del', 'Ann', 'Deleted line', True)
            + '</w:p><w:p><w:pPr>' + EXACT + gone_mark('moveFrom', 'Bob') + '</w:pPr>'
            + change('moveFrom', 'Bob', 'Moved away', True) + '</w:p>'
            + '<w:p><w:pPr>' + EXACT + '</w:pPr>' + change('moveTo', 'Bob', 'Moved here', False) + '</w:p>')
    write_package('tracked_changes.docx', body)
    settings = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:settings ' + W_NS + '>'
                '<w:revisionView w:insDel="0"/></w:settings>')
    write_package('tracked_changes_final.docx', body, parts={'word/settings.xml': settings},
                  rels=[('rIdSettings', 'settings', 'settings.xml')])


def layout_endnote_pages():
    # A page with a header, a footer and a line calling an endnote of twelve
    # exact 20 pt lines. The endnotes stand on pages of their own after the text,
    # which have no header or footer and margins of 2 cm (the reference's page
    # for endnotes): nine lines fit the first of them and three go on to a
    # second. With the section's margins (20 pt) thirteen lines would fit one.
    def story(kind, text):
        return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:%s ' % kind + W_NS + '>'
                + para(text, EXACT) + '</w:%s>' % kind)
    lines = ('<w:p><w:pPr>' + EXACT + '</w:pPr><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
             '<w:endnoteRef/></w:r><w:r><w:t xml:space="preserve"> Note line 1</w:t></w:r></w:p>'
             + ''.join(para('Note line %d' % i, EXACT) for i in range(2, 13)))
    notes = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:endnotes ' + W_NS + '>'
             '<w:endnote w:id="1">' + lines + '</w:endnote></w:endnotes>')
    body = ('<w:p><w:pPr>' + EXACT + '</w:pPr><w:r><w:t xml:space="preserve">Body text</w:t></w:r>'
            '<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:endnoteReference w:id="1"/></w:r></w:p>')
    sect = ('<w:headerReference w:type="default" r:id="rIdHdr"/><w:footerReference w:type="default" r:id="rIdFtr"/>'
            + SMALL_PAGE)
    write_package('endnote_pages.docx', body, sect=sect,
                  parts={'word/endnotes.xml': notes, 'word/header1.xml': story('hdr', 'Head words'),
                         'word/footer1.xml': story('ftr', 'Foot words')},
                  rels=[('rIdEn', 'endnotes', 'endnotes.xml'), ('rIdHdr', 'header', 'header1.xml'),
                        ('rIdFtr', 'footer', 'footer1.xml')])


def layout_shape_insets():
    # Boxes of 120 x 24 pt, fixed in size, naming insets of 30 pt left and right
    # (3.6 pt above and below), each holding "Words in one line" in exact 20 pt
    # lines of DejaVu Sans. A rectangle keeps its text those insets in: 60 pt
    # across, the words take two lines and the second begins below the box, so it
    # is not shown. An oval keeps its text 0.15 cm in all round whatever insets it
    # names, as the reference lays it out: the words fit one line.
    font = '<w:rFonts w:ascii="DejaVu Sans" w:hAnsi="DejaVu Sans"/>'

    def shape(element, name, top):
        style = ('position:absolute;margin-left:20pt;margin-top:%dpt;width:120pt;height:24pt;z-index:1;'
                 'mso-position-horizontal-relative:page;mso-position-vertical-relative:page' % top)
        return ('<w:r><w:pict><v:%s id="%s" style="%s"><v:textbox inset="30pt,3.6pt,30pt,3.6pt"><w:txbxContent>'
                % (element, name, style) + para('%s words in one line' % name, EXACT, font)
                + '</w:txbxContent></v:textbox></v:%s></w:pict></w:r>' % element)

    body = '<w:p><w:r><w:t>Anchor.</w:t></w:r>' + shape('rect', 'Boxed', 40) + shape('oval', 'Round', 100) + '</w:p>'
    write_package('shape_insets.docx', body)


def layout_ruby():
    # Twelve lines of Japanese at 12 pt, each with a phonetic guide of 5 pt
    # (w:hps 10) over its first two characters, centred: a guide makes its line
    # taller by its own height (about 24.6 pt instead of 17.4 pt), so ten lines
    # fit the page's 260 pt and two go on to the next. Without the guides' room
    # all twelve fit one page. The guide's characters read before the line's.
    rpr = '<w:rPr><w:rFonts w:eastAsia="Noto Serif CJK JP"/><w:sz w:val="24"/></w:rPr>'

    def line(i):
        return ('<w:p><w:r>' + rpr + '<w:ruby><w:rubyPr><w:rubyAlign w:val="center"/><w:hps w:val="10"/>'
                '<w:hpsRaise w:val="22"/><w:hpsBaseText w:val="24"/><w:lid w:val="ja-JP"/></w:rubyPr>'
                '<w:rt><w:r><w:rPr><w:rFonts w:eastAsia="Noto Serif CJK JP"/><w:sz w:val="10"/></w:rPr>'
                '<w:t>かんじ</w:t></w:r></w:rt><w:rubyBase><w:r>' + rpr + '<w:t>漢字</w:t></w:r></w:rubyBase>'
                '</w:ruby></w:r><w:r>' + rpr + '<w:t>の行%d</w:t></w:r></w:p>' % i)

    write_package('ruby.docx', ''.join(line(i) for i in range(1, 13)))


def layout_fixtures():
    layout_text_box()
    layout_vml_text_box()
    layout_shape_fill()
    layout_chart()
    layout_watermark()
    layout_columns()
    layout_units()
    layout_caps()
    layout_page_numbers()
    layout_row_split()
    layout_odd_page_sections()
    layout_list_autospacing()
    layout_cell_autospacing()
    layout_wrap_square()
    layout_inline_pictures()
    layout_wrap_sides()
    layout_balanced_columns()
    layout_true_font_size()
    layout_tab_leaders()
    layout_nested_table_end()
    layout_exact_row()
    layout_text_box_overflow()
    layout_shape_text_area()
    layout_hidden_list_item()
    layout_section_end_at_foot()
    layout_note_widow()
    layout_list_tab()
    layout_tabs_from_edge()
    layout_notes_each_page()
    layout_east_asian_line_height()
    layout_style_without_id()
    layout_page_break_before_section_end()
    layout_border_room()
    layout_space_between()
    layout_hidden_paragraphs()
    layout_split_row_room()
    layout_moved_heading()
    layout_contextual_spacing()
    layout_tracked_changes()
    layout_endnote_pages()
    layout_shape_insets()
    layout_ruby()
    layout_emf_picture()

def main():
    layout_fixtures()
    if sys.argv[1:] == ['layout']:
        return 0
    os.makedirs(OUT, exist_ok=True)
    tags()
    sections()
    flow()
    numbered()
    rows()
    rows_cell_only()
    refusals()
    depth()
    pictures()
    headers()
    form()
    without_document()
    flow_join_frees_closing_tag()
    marks_in_loop()
    row_in_control()
    drawing_ids()
    pretty_text()
    tag_around_text_box()
    joined_hyperlink()
    with open(os.path.join(OUT, 'not_a_document.docx'), 'wb') as f:
        f.write(b'This is plain text, not a ZIP package.\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
