#!/usr/bin/python3
"""An independent reader's look at what the split and merge wrote.

openpyxl reads the source workbooks and the outputs and compares them sheet by
sheet: order, names, visibility, cell values and types (formulas and their cached
results), number formats, fonts, fills, borders, alignment, protection, merges,
row heights, column widths, data validations, conditional formats, comments,
hyperlinks, frozen panes, print areas, and the pictures and charts on each sheet.

    check_xlsx.py split SOURCE.xlsx ARCHIVE.zip
    check_xlsx.py merge OUTPUT.xlsx SOURCE1.xlsx [SOURCE2.xlsx ...]
    check_xlsx.py --driver ORVANE_BENCH split SOURCE.xlsx
    check_xlsx.py --driver ORVANE_BENCH merge SOURCE1.xlsx [SOURCE2.xlsx ...]

With --driver the output is first written by the program (orvane-bench split /
merge) into a temporary folder. Exit status 0 when everything matches; otherwise
each difference is printed on a line of its own.
"""

import colorsys
import io
import os
import posixpath
import subprocess
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET
import zipfile

warnings.filterwarnings("ignore")  # openpyxl warns about pictures it cannot load without Pillow

from openpyxl import load_workbook  # noqa: E402

REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOC_REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


class Problems(list):
    def add(self, where, what):
        self.append("%s: %s" % (where, what))


# --- pictures and charts, read from the package itself -----------------------

def _rels(z, part):
    folder, name = posixpath.split(part)
    rels_part = posixpath.join(folder, "_rels", name + ".rels")
    if rels_part not in z.namelist():
        return []
    out = []
    for r in ET.fromstring(z.read(rels_part)).findall("{%s}Relationship" % REL_NS):
        target = r.get("Target")
        if r.get("TargetMode") == "External":
            continue
        if target.startswith("/"):
            resolved = target[1:]
        else:
            resolved = posixpath.normpath(posixpath.join(folder, target))
        out.append((r.get("Id"), r.get("Type").rsplit("/", 1)[-1], resolved))
    return out


def drawing_contents(data):
    """{sheet name: (pictures, charts)} of a workbook's bytes."""
    z = zipfile.ZipFile(io.BytesIO(data))
    wb_part = None
    root_rels = ET.fromstring(z.read("_rels/.rels"))
    for r in root_rels.findall("{%s}Relationship" % REL_NS):
        if r.get("Type").endswith("/officeDocument"):
            wb_part = r.get("Target").lstrip("/")
    wb_rels = {rid: target for rid, _, target in _rels(z, wb_part)}
    result = {}
    workbook = ET.fromstring(z.read(wb_part))
    for sheet in workbook.iter("{%s}sheet" % MAIN_NS):
        part = wb_rels.get(sheet.get("{%s}id" % DOC_REL_NS))
        pictures = charts = 0
        for _, kind, target in _rels(z, part) if part else []:
            if kind != "drawing" or target not in z.namelist():
                continue
            for _, dkind, _t in _rels(z, target):
                pictures += dkind == "image"
                charts += dkind == "chart"
        result[sheet.get("name")] = (pictures, charts)
    return result


# --- cells and sheets -----------------------------------------------------------

DRAWING_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
# Theme colours in the order cell formats number them (the theme part lists the
# first two pairs dark first).
THEME_ORDER = ("lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4",
               "accent5", "accent6", "hlink", "folHlink")
_themes = {}


def theme_colours(wb):
    """The workbook's twelve theme colours as hex, or None without a theme."""
    if id(wb) not in _themes:
        colours = None
        if wb is not None and wb.loaded_theme:
            scheme = ET.fromstring(wb.loaded_theme).find(
                "{%s}themeElements/{%s}clrScheme" % (DRAWING_NS, DRAWING_NS))
            colours = []
            for name in THEME_ORDER:
                c = scheme.find("{%s}%s" % (DRAWING_NS, name))[0]
                colours.append(c.get("val") if c.tag.endswith("srgbClr") else c.get("lastClr"))
        _themes[id(wb)] = (wb, colours)  # the reference keeps the id from being reused
    return _themes[id(wb)][1]


class Near(tuple):
    """An (r, g, b) colour equal to another within one step per channel, since
    programs round the tinted lightness slightly differently."""

    def __eq__(self, other):
        return (isinstance(other, tuple) and len(other) == len(self)
                and all(abs(a - b) <= 1 for a, b in zip(self, other)))

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = tuple.__hash__


def tinted(hex6, tint):
    r, g, b = (int(hex6[i:i + 2], 16) / 255 for i in (0, 2, 4))
    h, lightness, s = colorsys.rgb_to_hls(r, g, b)
    if tint < 0:
        lightness *= 1 + tint
    else:
        lightness = lightness * (1 - tint) + tint
    return Near(int(v * 255 + 0.5) for v in colorsys.hls_to_rgb(h, lightness, s))


def color(c, wb=None):
    """A colour as its workbook shows it: theme colours are resolved through the
    workbook's theme, so the same look compares equal however it is written."""
    if c is None:
        return None
    if c.type == "rgb":
        if isinstance(c.rgb, str) and len(c.rgb) == 8:
            return ("rgb", tinted(c.rgb[2:], c.tint or 0))
        return ("rgb", c.rgb)
    if c.type == "theme":
        colours = theme_colours(wb)
        if colours and 0 <= c.theme < len(colours):
            return ("rgb", tinted(colours[c.theme], c.tint or 0))
        return ("theme", c.theme, round(c.tint or 0, 6))
    if c.type == "indexed":
        return ("indexed", c.indexed)
    return (c.type,)


def style_of(cell):
    f, fill, b, a, p = cell.font, cell.fill, cell.border, cell.alignment, cell.protection
    wb = cell.parent.parent

    def side(s):
        return (s.style, color(s.color, wb)) if s is not None and s.style else None

    return {
        "number format": cell.number_format,
        "font": (f.name, f.sz, bool(f.b), bool(f.i), f.u, bool(f.strike), color(f.color, wb)),
        "fill": (fill.fill_type, color(fill.fgColor, wb) if fill.fill_type else None),
        "border": tuple(side(getattr(b, s)) for s in ("left", "right", "top", "bottom")),
        "alignment": (a.horizontal, a.vertical, bool(a.wrap_text), a.indent or 0,
                      a.textRotation or 0),
        "protection": (p.locked, p.hidden),
    }


def value_of(cell):
    v = cell.value
    kind = type(v).__name__
    if hasattr(v, "text") and not isinstance(v, str):  # array formulas and the like
        v = getattr(v, "text", v)
    return (kind, v)


def used_cells(ws):
    return {(c.row, c.column): c for row in ws.iter_rows() for c in row
            if c.value is not None or c.has_style}


def columns(ws):
    out = {}
    for dim in ws.column_dimensions.values():
        if dim.min is None:
            continue
        for idx in range(dim.min, dim.max + 1):
            if dim.width or dim.hidden or dim.outlineLevel:
                out[idx] = (round(dim.width or 0, 3) if dim.customWidth or dim.width else 0,
                            bool(dim.hidden), dim.outlineLevel or 0)
    return out


def rows(ws):
    out = {}
    for idx, dim in ws.row_dimensions.items():
        if dim.height is not None or dim.hidden or dim.outlineLevel:
            out[idx] = (dim.height, bool(dim.hidden), dim.outlineLevel or 0)
    return out


def validations(ws):
    return sorted((dv.type, dv.operator, dv.formula1, dv.formula2, str(dv.sqref),
                   dv.error, dv.errorTitle, bool(dv.allow_blank))
                  for dv in ws.data_validations.dataValidation)


def conditional(ws):
    out = []
    for rng, rules in ws.conditional_formatting._cf_rules.items():
        for r in rules:
            out.append((str(rng.sqref), r.type, r.operator, tuple(r.formula or ()),
                        r.dxf is not None))
    return sorted(out, key=repr)


def comments(ws):
    return {c.coordinate: (c.comment.text, c.comment.author)
            for row in ws.iter_rows() for c in row if c.comment is not None}


def hyperlinks(ws):
    return {c.coordinate: (c.hyperlink.target, c.hyperlink.location)
            for row in ws.iter_rows() for c in row if c.hyperlink is not None}


def covered(ws):
    """Cells inside a merged range other than its top-left one."""
    out = set()
    for rng in ws.merged_cells.ranges:
        for r in range(rng.min_row, rng.max_row + 1):
            for c in range(rng.min_col, rng.max_col + 1):
                if (r, c) != (rng.min_row, rng.min_col):
                    out.add((r, c))
    return out


def compare_sheet(where, src, out, src_values, out_values, problems):
    def same(what, a, b):
        if a != b:
            problems.add(where, "%s differ: source %r, output %r" % (what, a, b))

    same("merged ranges", sorted(str(r) for r in src.merged_cells.ranges),
         sorted(str(r) for r in out.merged_cells.ranges))
    skip_style = covered(src)
    a_cells, b_cells = used_cells(src), used_cells(out)
    for key in sorted(set(a_cells) | set(b_cells)):
        a, b = a_cells.get(key), b_cells.get(key)
        ref = (a or b).coordinate
        a_val = value_of(a) if a else ("NoneType", None)
        b_val = value_of(b) if b else ("NoneType", None)
        same("cell %s value" % ref, a_val, b_val)
        av, bv = src_values.cell(*key).value, out_values.cell(*key).value
        same("cell %s cached value" % ref, (type(av).__name__, av), (type(bv).__name__, bv))
        if key in skip_style:
            continue  # a merge may give covered cells the first cell's look
        a_style = style_of(a) if a else style_of(src.cell(*key))
        b_style = style_of(b) if b else style_of(out.cell(*key))
        for aspect in a_style:
            same("cell %s %s" % (ref, aspect), a_style[aspect], b_style[aspect])
    same("column widths", columns(src), columns(out))
    same("row heights", rows(src), rows(out))
    same("default row height", src.sheet_format.defaultRowHeight, out.sheet_format.defaultRowHeight)
    same("data validations", validations(src), validations(out))
    same("conditional formats", conditional(src), conditional(out))
    same("comments", comments(src), comments(out))
    same("hyperlinks", hyperlinks(src), hyperlinks(out))
    same("frozen panes", src.freeze_panes, out.freeze_panes)
    same("auto filter", src.auto_filter.ref, out.auto_filter.ref)
    same("tab colour", color(src.sheet_properties.tabColor, src.parent),
         color(out.sheet_properties.tabColor, out.parent))
    same("tables", sorted((t.displayName, t.ref) for t in src.tables.values()),
         sorted((t.displayName, t.ref) for t in out.tables.values()))


def open_book(data):
    return (load_workbook(io.BytesIO(data)), load_workbook(io.BytesIO(data), data_only=True))


def check_split(source_path, archive_path):
    problems = Problems()
    with open(source_path, "rb") as f:
        source = f.read()
    src, src_values = open_book(source)
    src_drawings = drawing_contents(source)
    zf = zipfile.ZipFile(archive_path)
    names = [i.filename for i in zf.infolist() if not i.filename.endswith("/")]
    expected = [ws.title + ".xlsx" for ws in src.worksheets]
    if names != expected:
        problems.add("archive", "entries %r, expected %r" % (names, expected))
    for info in zf.infolist():
        if info.compress_type != zipfile.ZIP_STORED:
            problems.add(info.filename, "compressed (method %d), expected stored" % info.compress_type)
    for ws in src.worksheets:
        entry = ws.title + ".xlsx"
        if entry not in zf.namelist():
            continue
        data = zf.read(entry)
        out, out_values = open_book(data)
        titles = [s.title for s in out.worksheets]
        if titles != [ws.title]:
            problems.add(entry, "sheets %r, expected [%r]" % (titles, ws.title))
            continue
        if out.worksheets[0].sheet_state != "visible":
            problems.add(entry, "sheet is %s, expected visible" % out.worksheets[0].sheet_state)
        compare_sheet(entry, ws, out.worksheets[0], src_values[ws.title], out_values[ws.title],
                      problems)
        if out.worksheets[0].print_area != ws.print_area:
            problems.add(entry, "print area %r, expected %r" % (out.worksheets[0].print_area,
                                                                ws.print_area))
        got = drawing_contents(data).get(ws.title)
        if got != src_drawings.get(ws.title):
            problems.add(entry, "pictures and charts %r, expected %r" % (got, src_drawings.get(ws.title)))
    return problems


def check_merge(output_path, source_paths):
    problems = Problems()
    with open(output_path, "rb") as f:
        output = f.read()
    out, out_values = open_book(output)
    out_drawings = drawing_contents(output)
    expected = []  # (title, state, source sheet, source values, first book, drawings)
    held = set()
    for n, path in enumerate(source_paths):
        with open(path, "rb") as f:
            data = f.read()
        src, src_values = open_book(data)
        drawings = drawing_contents(data)
        for ws in src.worksheets:
            if n > 0 and ws.title.casefold() in held:
                continue
            held.add(ws.title.casefold())
            expected.append((ws.title, ws.sheet_state if n == 0 else "visible", ws,
                             src_values[ws.title], n == 0, drawings.get(ws.title)))
    got_titles = [ws.title for ws in out.worksheets]
    want_titles = [e[0] for e in expected]
    if got_titles != want_titles:
        problems.add("workbook", "sheets %r, expected %r" % (got_titles, want_titles))
        return problems
    for (title, state, ws, values, first, drawings), got in zip(expected, out.worksheets):
        where = "sheet " + title
        if got.sheet_state != state:
            problems.add(where, "state %s, expected %s" % (got.sheet_state, state))
        compare_sheet(where, ws, got, values, out_values[title], problems)
        if first:
            if got.print_area != ws.print_area:
                problems.add(where, "print area %r, expected %r" % (got.print_area, ws.print_area))
            if out_drawings.get(title) != drawings:
                problems.add(where, "pictures and charts %r, expected %r"
                             % (out_drawings.get(title), drawings))
    return problems


def main(argv):
    driver = None
    if len(argv) > 2 and argv[1] == "--driver":
        driver = argv[2]
        argv = [argv[0]] + argv[3:]
    if len(argv) < 3 or argv[1] not in ("split", "merge"):
        print(__doc__)
        return 2
    mode = argv[1]
    with tempfile.TemporaryDirectory(prefix="orvane-check-") as tmp:
        if mode == "split":
            source = argv[2]
            if driver:
                archive = os.path.join(tmp, "split.zip")
                subprocess.run([driver, "split", source, archive], check=True)
            else:
                archive = argv[3]
            problems = check_split(source, archive)
        else:
            if driver:
                output = os.path.join(tmp, "merged.xlsx")
                sources = argv[2:]
                subprocess.run([driver, "merge", output] + sources, check=True)
            else:
                output, sources = argv[2], argv[3:]
            problems = check_merge(output, sources)
    for p in problems:
        print(p)
    print("%s %s: %d problem(s)" % (mode, " ".join(os.path.basename(a) for a in argv[2:]),
                                    len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
