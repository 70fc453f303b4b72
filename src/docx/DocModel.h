#pragma once

// A word-processing document (.docx) read into plain values for laying out as pages:
// sections, paragraphs with their properties resolved, runs, numbering text, tables,
// pictures, headers, footers, footnotes and endnotes. Lengths are in points.
//
//   ooxml::EngineError error;
//   std::optional<ooxml::DocModel> doc = ooxml::readDocModel(bytes, &error);
//   for (const ooxml::DocBlock& b : doc->body) ...
//
// Properties are resolved in the order a word processor applies them: document
// defaults, then the paragraph style (and the styles it is based on), then the
// numbering level, then the character style, then direct formatting. Elements this
// reader does not know are skipped; only a package or main part that cannot be read
// is an error. Qt Core only: fonts are named, never opened here.

#include "package/EngineError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace ooxml {

// 0xRRGGBB; unset means automatic (black text, no fill).
using DocColor = std::optional<quint32>;

enum class VertAlign { Baseline, Super, Sub };

struct RunProps {
    QString latinFont; // ascii / hAnsi font, theme fonts resolved
    QString eastAsiaFont;
    double sizePt = 10.0; // a document without defaults uses 10 pt
    double sizeCsPt = 10.0; // for complex scripts (Arabic, Hebrew...)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false; // w:vanish
    bool caps = false; // shown in capitals (the text is upper-cased when read)
    bool smallCaps = false; // lower-case letters drawn as smaller capitals
    double letterSpacingPt = 0; // added after each character (negative: condensed)
    int scalePercent = 100; // characters' width, w:w
    VertAlign vertAlign = VertAlign::Baseline;
    DocColor color;
    DocColor highlight; // highlight or run shading
    // The tracked change the run is part of, shown with its markup as a document
    // is shown unless its settings ask for the final view: inserted text
    // underlined, deleted text struck through, both in their author's colour;
    // moved text likewise, in green.
    enum class Change : quint8 { None, Inserted, Deleted, MovedFrom, MovedTo };
    Change change = Change::None;
    int changeAuthor = 0; // the author's place among the document's change authors, from 0
    bool operator==(const RunProps&) const = default;
};

enum class ParaAlign { Left, Center, Right, Justify, Distribute };
enum class LineRule { Auto, Exact, AtLeast };

struct TabStop {
    double posPt = 0;
    enum Kind { Left, Center, Right, Decimal, Clear } kind = Left;
    // What fills the room a tab to this stop spans: nothing, dots, hyphens, a
    // line at the baseline, dots at mid height, a thick line.
    enum Leader { NoLeader, Dots, Hyphens, Underline, MiddleDots, Heavy } leader = NoLeader;
    bool operator==(const TabStop&) const = default;
};

struct ParaProps {
    QString styleId;
    ParaAlign align = ParaAlign::Left;
    double indLeftPt = 0;
    double indRightPt = 0;
    double indFirstPt = 0; // negative for a hanging indent
    double spaceBeforePt = 0;
    double spaceAfterPt = 0;
    LineRule lineRule = LineRule::Auto;
    double line = 1.0; // a multiple for Auto, points otherwise
    bool pageBreakBefore = false;
    bool keepNext = false;
    bool keepLines = false;
    bool widowControl = true;
    bool snapToGrid = true;
    bool contextualSpacing = false;
    bool autoSpaceBefore = false; // spacing chosen by the word processor (14 or 5 pt; none inside a list)
    bool autoSpaceAfter = false;
    bool rightToLeft = false; // w:bidi: a right-to-left paragraph, alignment mirrored
    DocColor shading;
    QList<TabStop> tabs;
    int numId = 0; // 0: not numbered
    int numLevel = 0;
    bool operator==(const ParaProps&) const = default;
};

struct DocBlock;

// How the text of the page goes around a floating picture or shape.
enum class DocWrap {
    None, // drawn over or under the text, which does not move
    Square, // lines beside the box are shortened to leave it room (also tight, through)
    TopAndBottom, // the text stops above the box and goes on below it
};

// A picture, a shape with text (a text box, a chart's labels), or both. Each
// holds its content in its own box; a shape without a picture draws its text only.
struct DocPicture {
    QByteArray bytes; // the image part as stored (empty when missing)
    double widthPt = 0;
    double heightPt = 0;
    bool floating = false; // anchored: placed at its position, text not moved
    bool behindText = false;
    DocWrap wrap = DocWrap::None; // floating pictures only
    // Square: the sides text stands on (wrapText): both, only its left or right,
    // or the wider one.
    enum class WrapSide { Both, Left, Right, Largest } wrapSide = WrapSide::Both;
    std::array<double, 4> wrapDistPt{0, 0, 0, 0}; // text kept this far away: left, top, right, bottom
    bool washout = false; // drawn faded, as a watermark is
    // A rectangle's fill and outline, drawn under its text (none when empty).
    DocColor fill;
    DocColor outline;
    double outlineWidthPt = 0.75;
    // The shape's text, laid out inside the box less its insets (left, top, right,
    // bottom); null when the shape holds none.
    std::shared_ptr<const QList<DocBlock>> text;
    std::array<double, 4> insetsPt{7.2, 3.6, 7.2, 3.6};
    enum class TextAnchor { Top, Center, Bottom } textAnchor = TextAnchor::Top;
    // A text box that keeps its size (it does not grow to fit its text): lines
    // that begin below its bottom are not shown.
    bool fixedTextBox = false;
    QList<double> chartValues; // a chart's first series, drawn as bars under its labels
    // A group's shapes, each placed by its offset from the group's top left corner.
    QList<std::shared_ptr<const DocPicture>> parts;
    // Anchored pictures: offset from what the position is relative to.
    QString relativeFromH; // page, margin, column, character...
    QString relativeFromV; // page, margin, paragraph, line...
    QString alignH; // left, center, right (instead of an offset)
    QString alignV;
    double offsetXPt = 0;
    double offsetYPt = 0;
};

struct DocInline {
    enum Kind {
        Text,
        Tab,
        LineBreak,
        PageBreak,
        ColumnBreak,
        Picture,
        FootnoteRef, // the mark in the body that calls a footnote
        EndnoteRef,
        NoteMark, // the note's own number at the start of its text
        PageNumber, // a PAGE field
        PageCount, // a NUMPAGES field
    };
    Kind kind = Text;
    QString text;
    RunProps props;
    int noteId = 0;
    std::shared_ptr<const DocPicture> picture;
};

// Phonetic guide text over a stretch of the paragraph's text: the inlines
// [first, end) are its base, `text` stands above them in its own size.
enum class RubyAlign { Center, Left, Right, DistributeLetter, DistributeSpace };
struct DocRuby {
    int first = 0;
    int end = 0;
    QString text;
    RunProps props;
    RubyAlign align = RubyAlign::Center;
};

struct DocParagraph {
    ParaProps props;
    RunProps markProps; // the paragraph mark's run properties
    QString numberText; // list label ("1.", "•"), empty when not numbered
    RunProps numberProps;
    QList<DocInline> inlines;
    QList<DocRuby> rubies; // in the order of their base text
    int sectionBreak = -1; // index of the section this paragraph ends, or -1
};

struct DocBorder {
    bool present = false;
    double widthPt = 0.5;
    // The height the line takes between a table's rows: a double or raised line
    // takes more than its stroke.
    double roomPt = 0.5;
    DocColor color;
    bool operator==(const DocBorder&) const = default;
};

// top, left, bottom, right
using DocBorders = std::array<DocBorder, 4>;
enum BorderSide { BorderTop, BorderLeft, BorderBottom, BorderRight };

struct DocBlock;

enum class VMerge { None, Restart, Continue };
enum class CellVAlign { Top, Center, Bottom };

struct DocCell {
    QList<DocBlock> blocks;
    int gridSpan = 1;
    int gridColumn = 0; // first grid column the cell covers
    VMerge vMerge = VMerge::None;
    DocBorders borders; // the table's borders applied, the cell's own over them
    DocColor shading;
    std::array<double, 4> marginsPt{0, 5.4, 0, 5.4}; // top, left, bottom, right
    CellVAlign vAlign = CellVAlign::Top;
    double widthPt = 0; // from the grid columns it spans
};

struct DocRow {
    QList<DocCell> cells;
    double heightPt = 0;
    bool exactHeight = false;
    bool cantSplit = false;
    bool header = false;
};

struct DocTable {
    QList<double> gridPt;
    QList<DocRow> rows;
    double indentPt = 0;
    ParaAlign align = ParaAlign::Left;
};

struct DocBlock {
    // Either a paragraph or a table.
    DocParagraph paragraph;
    std::shared_ptr<DocTable> table;
    bool isTable() const { return bool(table); }
};

enum class SectionStart { NextPage, Continuous, EvenPage, OddPage, NextColumn };

struct DocSection {
    double pageWidthPt = 612; // US Letter when a section says nothing
    double pageHeightPt = 792;
    double marginTopPt = 72;
    double marginBottomPt = 72;
    double marginLeftPt = 90;
    double marginRightPt = 90;
    double headerPt = 36; // distance of the header from the page's top edge
    double footerPt = 36;
    SectionStart start = SectionStart::NextPage;
    bool titlePage = false; // a different first-page header and footer
    // Indices into DocModel::stories, -1 for none; inherited from the section before
    // when a section names none of that kind.
    int headerDefault = -1, headerFirst = -1, headerEven = -1;
    int footerDefault = -1, footerFirst = -1, footerEven = -1;
    double linePitchPt = 0; // document grid: lines snap to multiples of this
    int endBlock = 0; // body blocks [previous endBlock, endBlock) belong here
    int columns = 1;
    double columnSpacePt = 36; // between columns of equal width
    QList<double> columnWidthsPt; // unequal widths, one per column (empty: equal)
    QList<double> columnSpacesPt; // the space after each unequal column
    bool columnSeparator = false; // a line between the columns
    int pageNumberStart = -1; // the first page's number, -1 to go on counting
    QString pageNumberFormat; // decimal, lowerRoman, ... (empty: decimal)
    bool footnotesEachPage = false; // footnotes numbered from 1 again on each page
};

struct DocModel {
    QList<DocBlock> body;
    QList<DocSection> sections; // never empty after reading
    QList<QList<DocBlock>> stories; // headers and footers
    QHash<int, QList<DocBlock>> footnotes;
    QHash<int, QList<DocBlock>> endnotes;
    QList<int> endnoteOrder; // endnote ids in the order the body calls them
    bool evenAndOddHeaders = false;
    bool footnotesEachPage = false; // the document's own footnote numbering, for sections silent on it
    double defaultTabPt = 36;
    // Between two paragraphs, the larger of the first's space after and the
    // second's space before, not both added (a document with settings that leave
    // HTML paragraph spacing on).
    bool largerSpaceBetween = false;

    // Which story heads (or foots) a page: `pageInSection` counts from 0 in its
    // section, `pageNumber` from 1 in the document. -1 when none.
    int headerFor(const DocSection& s, int pageInSection, int pageNumber) const;
    int footerFor(const DocSection& s, int pageInSection, int pageNumber) const;
};

// Reads a .docx. Fails with NotZip, ArchiveTooLarge, BrokenPackage, NotDocument
// (no main document part) or BrokenXml (the main part is not well-formed). Broken
// secondary parts (styles, numbering, headers, notes) are read as absent.
std::optional<DocModel> readDocModel(const QByteArray& docx, EngineError* error);

// The label a numbering format gives a counter value ("3", "c", "iii", "三").
QString formatListNumber(const QString& numFmt, int value);

} // namespace ooxml
