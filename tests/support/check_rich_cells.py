#!/usr/bin/python3
"""Follows the in-cell pictures and dynamic-array marks of a workbook the way a
reader of the package does, with nothing of the program's own code:

  cell vm="n" -> xl/metadata.xml valueMetadata bk n -> rc (type, index)
      -> futureMetadata XLRICHVALUE bk index -> rvb i -> rich value i
      -> its structure's _rvRel:LocalImageIdentifier value -> richValueRel rel
      -> relationship -> media part
      (a web picture: its WebImageIdentifier value -> rdRichValueWebImage
      webImageSrd -> address relationship (external) and blip -> media part)
  cell cm="n" -> cellMetadata bk n -> rc -> futureMetadata XLDAPR bk
      -> dynamicArrayProperties fDynamic="1"
  cell _xlfn.DISPIMG("id",1) -> xl/cellimages.xml entry named id -> blip r:embed
      -> relationship -> media part

    check_rich_cells.py BOOK.xlsx

Prints, one per line and sorted:
  SHEET!REF picture=MD5     an Excel in-cell picture and the MD5 of its media
  SHEET!REF web=ADDRESS picture=MD5   a picture from the web and its cached copy
  SHEET!REF dynamic         a dynamic-array formula
  SHEET!REF wps=MD5         a WPS in-cell picture
  media=MD5                 every media part of the package
  counts values=N wps=N     rich values and WPS entries in the package
  problem: TEXT             a reference that leads nowhere, a count that is wrong
Then "openpyxl: SHEET, SHEET" when openpyxl opens the workbook. Exit status 1
when there is a problem or openpyxl cannot open it.
"""

import hashlib
import posixpath
import re
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

R_NS = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'


def local(tag):
    return tag.rsplit('}', 1)[-1]


def children(node, name):
    return [c for c in list(node) if local(c.tag) == name] if node is not None else []


def child(node, name):
    found = children(node, name)
    return found[0] if found else None


def descendant(node, name):
    for n in node.iter():
        if local(n.tag) == name:
            return n
    return None


def attr_local(node, name):
    for k, v in node.attrib.items():
        if local(k) == name:
            return v
    return None


class Book:
    def __init__(self, path):
        self.z = zipfile.ZipFile(path)
        self.names = set(self.z.namelist())
        self.problems = []

    def xml(self, part):
        return ET.fromstring(self.z.read(part))

    def relationships(self, part):
        folder, name = posixpath.split(part)
        rels_part = posixpath.join(folder, '_rels', name + '.rels')
        return list(self.xml(rels_part)) if rels_part in self.names else []

    def rels(self, part):
        folder = posixpath.dirname(part)
        out = {}
        for r in self.relationships(part):
            target = r.get('Target')
            if r.get('TargetMode') == 'External':
                out[r.get('Id')] = (r.get('Type'), None)
            elif target.startswith('/'):
                out[r.get('Id')] = (r.get('Type'), target[1:])
            else:
                out[r.get('Id')] = (r.get('Type'), posixpath.normpath(posixpath.join(folder, target)))
        return out

    def addresses(self, part):
        return {r.get('Id'): r.get('Target') for r in self.relationships(part) if r.get('TargetMode') == 'External'}

    def md5(self, part):
        if part not in self.names:
            self.problems.append('missing part ' + part)
            return None
        return hashlib.md5(self.z.read(part)).hexdigest()


def check_count(book, node, items, what):
    if node is not None and node.get('count') is not None and int(node.get('count')) != len(items):
        book.problems.append('%s count %s but %d entries' % (what, node.get('count'), len(items)))


def main(path):
    book = Book(path)
    out = []
    wb_part = 'xl/workbook.xml'
    wb_rels = book.rels(wb_part)
    related = {}
    for rid, (rtype, target) in wb_rels.items():
        if target is not None:
            related[rtype.rsplit('/', 1)[-1].lower()] = target
            if target not in book.names:
                book.problems.append('workbook relationship %s leads to missing %s' % (rid, target))

    # Excel: metadata and rich values.
    types, future, cell_blocks, value_blocks = [], {}, [], []
    if 'sheetmetadata' in related:
        md = book.xml(related['sheetmetadata'])
        types = [t.get('name') for t in children(child(md, 'metadataTypes'), 'metadataType')]
        check_count(book, child(md, 'metadataTypes'), types, 'metadataTypes')
        for f in children(md, 'futureMetadata'):
            future.setdefault(f.get('name'), children(f, 'bk'))
            check_count(book, f, children(f, 'bk'), 'futureMetadata ' + f.get('name'))
        cell_blocks = children(child(md, 'cellMetadata'), 'bk')
        value_blocks = children(child(md, 'valueMetadata'), 'bk')
        check_count(book, child(md, 'cellMetadata'), cell_blocks, 'cellMetadata')
        check_count(book, child(md, 'valueMetadata'), value_blocks, 'valueMetadata')
    values, structures, rel_media = [], [], []
    if 'rdrichvalue' in related:
        root = book.xml(related['rdrichvalue'])
        values = children(root, 'rv')
        check_count(book, root, values, 'rvData')
    if 'rdrichvaluestructure' in related:
        root = book.xml(related['rdrichvaluestructure'])
        structures = children(root, 's')
        check_count(book, root, structures, 'rvStructures')
    if 'richvaluerel' in related:
        part = related['richvaluerel']
        targets = book.rels(part)
        for rel in children(book.xml(part), 'rel'):
            rid = rel.get(R_NS + 'id')
            rel_media.append(targets.get(rid, (None, None))[1])

    web = []  # (address, media part) per webImageSrd
    if 'rdrichvaluewebimage' in related:
        part = related['rdrichvaluewebimage']
        targets, addresses = book.rels(part), book.addresses(part)
        for image in children(book.xml(part), 'webImageSrd'):
            address = child(image, 'address')
            blip = child(image, 'blip')
            web.append((addresses.get(attr_local(address, 'id')) if address is not None else None,
                        targets.get(attr_local(blip, 'id'), (None, None))[1] if blip is not None else None))

    def record(block, type_name):
        for rc in children(block, 'rc'):
            t = int(rc.get('t'))
            if t < 1 or t > len(types):
                return None, 'type %d of %d' % (t, len(types))
            if types[t - 1] != type_name:
                continue
            v = int(rc.get('v'))
            blocks = future.get(type_name, [])
            if v < 0 or v >= len(blocks):
                return None, '%s block %d of %d' % (type_name, v, len(blocks))
            return blocks[v], None
        return None, 'no %s record' % type_name

    def picture(vm):
        if vm < 1 or vm > len(value_blocks):
            return None, 'vm %d of %d' % (vm, len(value_blocks))
        bk, why = record(value_blocks[vm - 1], 'XLRICHVALUE')
        if bk is None:
            return None, why
        rvb = descendant(bk, 'rvb')
        i = int(rvb.get('i'))
        if i < 0 or i >= len(values):
            return None, 'rich value %d of %d' % (i, len(values))
        rv = values[i]
        s = int(rv.get('s'))
        if s < 0 or s >= len(structures):
            return None, 'structure %d of %d' % (s, len(structures))
        keys = [k.get('n') for k in children(structures[s], 'k')]
        vs = [v.text for v in children(rv, 'v')]
        if '_rvRel:LocalImageIdentifier' not in keys:
            if 'WebImageIdentifier' not in keys or not web:
                return None, 'not a local picture'
            index = int(vs[keys.index('WebImageIdentifier')])
            if index < 0 or index >= len(web) or None in web[index]:
                return None, 'web picture %d of %d' % (index, len(web))
            return 'web=%s picture=%s' % (web[index][0], book.md5(web[index][1])), None
        index = int(vs[keys.index('_rvRel:LocalImageIdentifier')])
        if index < 0 or index >= len(rel_media) or rel_media[index] is None:
            return None, 'picture relationship %d of %d' % (index, len(rel_media))
        return 'picture=' + book.md5(rel_media[index]), None

    # WPS: the picture table.
    wps = {}
    wps_part = related.get('cellimage')
    if wps_part:
        targets = book.rels(wps_part)
        for image in children(book.xml(wps_part), 'cellImage'):
            pid = descendant(image, 'cNvPr').get('name')
            embed = attr_local(descendant(image, 'blip'), 'embed')
            if pid in wps:
                book.problems.append('WPS id %s listed twice' % pid)
            wps[pid] = targets.get(embed, (None, None))[1]

    sheets = book.xml(wb_part)
    for sheet in children(child(sheets, 'sheets'), 'sheet'):
        name = sheet.get('name')
        part = wb_rels[sheet.get(R_NS + 'id')][1]
        for c in book.xml(part).iter():
            if local(c.tag) != 'c':
                continue
            ref = '%s!%s' % (name, c.get('r'))
            if c.get('vm') is not None:
                shown, why = picture(int(c.get('vm')))
                out.append('%s %s' % (ref, shown) if shown else 'problem: %s vm: %s' % (ref, why))
            if c.get('cm') is not None:
                cm = int(c.get('cm'))
                if cm < 1 or cm > len(cell_blocks):
                    out.append('problem: %s cm %d of %d' % (ref, cm, len(cell_blocks)))
                else:
                    bk, why = record(cell_blocks[cm - 1], 'XLDAPR')
                    props = descendant(bk, 'dynamicArrayProperties') if bk is not None else None
                    if props is not None and props.get('fDynamic') == '1':
                        out.append('%s dynamic' % ref)
                    else:
                        out.append('problem: %s cm: %s' % (ref, why or 'not dynamic'))
            f = child(c, 'f')
            if f is not None and f.text and 'DISPIMG(' in f.text:
                m = re.search(r'DISPIMG\("([^"]*)"', f.text)
                pid = m.group(1) if m else None
                v = child(c, 'v')
                if v is None or ('"%s"' % pid) not in (v.text or ''):
                    out.append('problem: %s shows another id than its formula' % ref)
                if pid in wps and wps[pid]:
                    out.append('%s wps=%s' % (ref, book.md5(wps[pid])))
                else:
                    out.append('problem: %s WPS id %s not in the picture table' % (ref, pid))
    for part in sorted(book.names):
        if part.startswith('xl/media/'):
            out.append('media=%s' % book.md5(part))
    out.append('counts values=%d wps=%d' % (len(values), len(wps)))
    out += ['problem: ' + p for p in book.problems]
    for line in sorted(out):
        print(line)

    warnings.filterwarnings('ignore')
    try:
        from openpyxl import load_workbook
        wb = load_workbook(path)
        print('openpyxl: ' + ', '.join(ws.title for ws in wb.worksheets))
    except Exception as e:  # noqa: BLE001 -- any failure to open is the finding
        print('problem: openpyxl cannot open it: %s' % e)
        return 1
    return 1 if any(line.startswith('problem') for line in out) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
