#include "doclayout/DocumentLayout.h"
#include "doclayout/EmfPicture.h"

#include "package/Threads.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace ooxml;

// Not an anonymous namespace: the page data below holds these items.
namespace doclayout {

constexpr double kPx = 96.0 / 72.0; // layout pixels per point
constexpr double kNoteSeparatorPt = 12; // the rule above a page's first footnote and its space
constexpr int kMaxPages = 5000; // a document that would lay out longer is cut off there
constexpr int kMaxKeptLayouts = 4000; // text runs kept shaped for painting

// What a run of laid-out text needs to be laid out again where it is drawn: plain
// values only. A QTextLayout holds font engines of the thread that shaped it, and
// those go with the thread's font cache when the thread ends (the pool ends idle
// threads after 30 s), so the lines measured on the worker are never drawn; the
// painting thread shapes the same text with the same widths again.
struct TextSource {
    QString text;
    QFont font;
    QTextOption option;
    QList<QTextLayout::FormatRange> formats;
    struct LinePlace {
        qreal width = 0;
        QPointF position;
        int start = 0; // the line's characters in `text`
        int length = 0;
    };
    QList<LinePlace> lines;
    QString shown; // the text as read off the page (small capitals upper-cased)
    QHash<int, QString> fills; // the characters a tab's leader reads as, by the tab's place

    // A line's text as the page's text gives it: tabs as spaces, or as the
    // characters of their leaders, line breaks gone.
    QString lineText(int line) const
    {
        if (line < 0 || line >= lines.size())
            return {};
        QString t;
        const int end = qMin(int(shown.size()), lines[line].start + lines[line].length);
        for (int i = lines[line].start; i < end; ++i) {
            const QChar c = shown[i];
            if (c == QLatin1Char('\t'))
                t += fills.value(i, QStringLiteral(" "));
            else if (c != QChar::LineSeparator)
                t += c;
        }
        return t;
    }
};

struct Item {
    enum Kind { Line, Fill, Border, Image };
    Kind kind = Line;
    int z = 1; // 0: behind text
    std::shared_ptr<const TextSource> source; // Line
    int line = -1;
    QPointF pos; // Line: offset for QTextLine::draw
    QRectF rect; // bounds (Line, Fill, Image)
    QLineF seg; // Border
    QColor color;
    qreal width = 0;
    // Border: a solid line, round dots or dashes, one of them each `dashStep` pixels.
    enum Dash { Solid, Dots, Dashes } dash = Solid;
    qreal dashStep = 0;
    std::shared_ptr<const QImage> image;
    bool pinned = false; // placed on the page already: moving its frame leaves it
    // Line, Image in a table's cell: the room above it when it begins the part of
    // its row carried to the next page: the cell's top margin and the space before
    // its paragraph, which the reference word processor gives again there, and its
    // own offset from its line's top.
    double restartRoom = 0;
    // ... the room it needs below it to end a page's part of its row: the rest of
    // its line, the space after its paragraph when it ends one, the cell's bottom
    // margin.
    double roomBelow = 0;

    void move(const QPointF& d)
    {
        if (pinned)
            return;
        pos += d;
        rect.translate(d);
        seg.translate(d);
    }
};

// Laid-out content without pages: the lines of a cell, a header, a note.
struct Frame {
    QList<Item> items;
    QString text;
    double height = 0;
    QList<int> footnotes; // footnotes first called inside
    QList<double> rowTops; // for each item, the top of the line or row it stands in
};

// One line of a paragraph (or a row of inline pictures), positioned from the
// paragraph's left text edge and the row's top.
struct ParaRow {
    QList<Item> items;
    QString text;
    double height = 0;
    bool breakBefore = false; // a page break stands before this row
    bool columnBreak = false; // ... a column break, that is
    QList<int> footnotes; // notes first called on this row
    QList<std::shared_ptr<const DocPicture>> floats;
};

struct LaidParagraph {
    QList<ParaRow> rows;
    bool breakAfter = false; // ends in a page break with nothing after it
    bool columnBreakAfter = false; // ... a column break
    double before = 0;
    double after = 0;
};

// A run of a paragraph laid out as one: text, or a row of inline pictures; a
// page or column break starts a new one.
struct Segment {
    QString text;
    QString shown; // the text as read off the page: small capitals upper-cased
    QList<QTextLayout::FormatRange> formats;
    QList<QPair<int, int>> notes; // text position, footnote id
    QList<std::shared_ptr<const DocPicture>> pictures; // a row of inline pictures
    // Inline pictures among the text, each at the position of a space as wide as it.
    QList<QPair<int, std::shared_ptr<const DocPicture>>> textPictures;
    QList<std::shared_ptr<const DocPicture>> floats;
    // Phonetic guides over the characters [start, start + length) of `text`,
    // drawn in `font`.
    struct Ruby {
        int start = 0;
        int length = 0;
        const DocRuby* guide = nullptr;
        QFont font;
    };
    QList<Ruby> rubies;
    bool breakBefore = false;
    bool columnBreak = false; // the break before is a column break
};

// A line's height and where its text stands in it (layout pixels).
struct LineBox {
    double height = 0;
    double drop = 0; // the text's offset from the line's top
    double ascent = 0;
    double natural = 0; // ascent plus descent of the line's own fonts
};

struct TableRowBox {
    QList<Item> items;
    QString text;
    double height = 0;
    bool header = false;
    bool cantSplit = false;
    QList<int> footnotes;
};

// Splits a table row at `room` below its top, where no line of text is cut: the
// head keeps what stands above, the tail the rest moved up (its first line as far
// below the tail's top as that line's restart room), side borders and fills cut
// in two. False when not even one line fits.
bool splitRow(const TableRowBox& row, double room, TableRowBox& head, TableRowBox& tail)
{
    // The head ends in the row's bottom border, which needs its room on the page.
    double bottomBorder = 0;
    for (const Item& it : row.items)
        if (it.kind == Item::Border && it.seg.y1() == it.seg.y2() && it.seg.y1() >= row.height - 0.01)
            bottomBorder = qMax(bottomBorder, it.width);
    // What stays above the cut ends above `limit` with the room it needs below it,
    // and no line stands across the cut.
    const double limit = room - bottomBorder;
    double cut = limit;
    for (bool moved = true; moved;) {
        moved = false;
        for (const Item& it : row.items)
            if ((it.kind == Item::Line || it.kind == Item::Image) && it.rect.top() < cut
                && (it.rect.bottom() > cut + 0.01 || it.rect.bottom() + it.roomBelow > limit + 0.01)) {
                cut = it.rect.top();
                moved = true;
            }
    }
    if (cut < 1)
        return false;
    double first = -1, gap = 0; // the top of the tail's first line, and its restart room
    for (const Item& it : row.items)
        if ((it.kind == Item::Line || it.kind == Item::Image) && it.rect.top() >= cut) {
            if (first < 0 || it.rect.top() < first - 0.5) {
                first = it.rect.top();
                gap = it.restartRoom;
            } else if (it.rect.top() < first + 0.5) {
                gap = qMax(gap, it.restartRoom);
            }
        }
    const double shift = first < 0 ? cut : qMax(0.0, qMin(cut, first - gap));
    head = TableRowBox();
    tail = TableRowBox();
    head.height = cut;
    tail.height = qMax(1.0, row.height - shift);
    head.footnotes = row.footnotes;
    bool headLines = false;
    auto addText = [](TableRowBox& box, const Item& it) {
        if (it.kind == Item::Line && it.source) {
            const QString t = it.source->lineText(it.line);
            if (!t.isEmpty())
                box.text += t + QLatin1Char('\n');
        }
    };
    for (const Item& it : row.items) {
        switch (it.kind) {
        case Item::Line:
        case Item::Image:
            if (it.rect.top() < cut) {
                head.items.append(it);
                addText(head, it);
                headLines = true;
            } else {
                Item moved = it;
                moved.move(QPointF(0, -shift));
                tail.items.append(moved);
                addText(tail, moved);
            }
            break;
        case Item::Fill: {
            const QRectF top = it.rect
                & QRectF(it.rect.left(), it.rect.top(), it.rect.width(), cut - it.rect.top());
            if (!top.isEmpty()) {
                Item a = it;
                a.rect = top;
                head.items.append(a);
            }
            if (it.rect.bottom() > cut) {
                Item b = it;
                const double top = it.rect.top() >= cut ? it.rect.top() - shift : 0;
                b.rect = QRectF(it.rect.left(), top, it.rect.width(), it.rect.bottom() - shift - top);
                tail.items.append(b);
            }
            break;
        }
        case Item::Border: {
            const double y1 = qMin(it.seg.y1(), it.seg.y2()), y2 = qMax(it.seg.y1(), it.seg.y2());
            if (y2 <= cut && !(y1 == y2 && y1 >= row.height - 0.01)) {
                head.items.append(it);
            } else if (y1 >= cut) {
                Item b = it;
                b.move(QPointF(0, -shift));
                tail.items.append(b);
            } else {
                Item a = it, b = it;
                a.seg = QLineF(it.seg.x1(), y1, it.seg.x2(), cut);
                b.seg = QLineF(it.seg.x1(), 0, it.seg.x2(), y2 - shift);
                a.rect = QRectF(a.seg.p1(), a.seg.p2()).normalized().adjusted(-2, -2, 2, 2);
                b.rect = QRectF(b.seg.p1(), b.seg.p2()).normalized().adjusted(-2, -2, 2, 2);
                head.items.append(a);
                tail.items.append(b);
            }
            break;
        }
        }
    }
    return headLines;
}

QColor toColor(const DocColor& c, const QColor& fallback)
{
    return c ? QColor::fromRgb(QRgb(0xFF000000u | *c)) : fallback;
}

// A format property: the run is a tracked change (its lines get a change bar).
constexpr int kChangedText = QTextFormat::UserProperty + 1;

// The colour of a tracked change: moved text green, other changes their
// author's colour, the authors numbered in the order the document first names
// them (as the reference word processor colours them).
QColor changeColor(const RunProps& p)
{
    if (p.change == RunProps::Change::MovedFrom || p.change == RunProps::Change::MovedTo)
        return QColor(0, 128, 0);
    static const QRgb kAuthors[] = {qRgb(198, 146, 0),  qRgb(6, 70, 162),  qRgb(87, 157, 28),
                                    qRgb(105, 43, 157), qRgb(197, 0, 11),  qRgb(0, 128, 128),
                                    qRgb(140, 132, 0),  qRgb(53, 85, 107), qRgb(209, 118, 0)};
    return QColor(kAuthors[qMax(0, p.changeAuthor) % std::size(kAuthors)]);
}

// What layout measures with: 96 dots per inch whatever the screen.
const QPaintDevice* layoutDevice()
{
    const auto make = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    };
    return &ooxml::perThread<QImage>(make);
}

// Qt draws and measures a font at a whole number of pixels: 14 pt is 18.67
// pixels at 96 dots per inch, and Qt takes 19, so its text runs 1.8 % wide
// (11 pt: 2.3 % wide, 10 pt: 2.5 % narrow) and lines break earlier or later than
// at the true size. What the font's measures are multiplied by to be those of its
// true size.
double pixelSizeCorrection(const QFont& f)
{
    const double pt = f.pointSizeF();
    if (pt <= 0)
        return 1.0;
    const double exact = pt * kPx;
    const double drawn = qMax(1.0, double(qRound(exact)));
    return exact / drawn;
}

// Chinese, Japanese or Korean text: ideographs, kana, Hangul and full-width forms
// (not the Arabic presentation forms and other symbols above them).
bool hasEastAsianText(QStringView s)
{
    for (QChar c : s) {
        const ushort u = c.unicode();
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF)
            || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

bool hasCjk(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x2E80)
            return true;
    return false;
}

} // namespace doclayout

using namespace doclayout;

struct DocumentPages::DrawCache {
    QHash<const TextSource*, std::shared_ptr<QTextLayout>> layouts;
};

struct DocPageData {
    QSizeF size;
    QList<Item> items;
    QString header, body, notes, footer;
    int section = 0;
    int pageInSection = 0;
    bool afterBlank = false; // a page left blank (not shown) stands before it: its number is one on
};

namespace {

// The number a page shows, after the one before it shows `previous`.
int shownPageNumber(const DocModel& doc, const DocPageData& page, int previous)
{
    const int first = doc.sections[page.section].pageNumberStart;
    if (page.pageInSection == 0 && first >= 0)
        return first;
    return previous + (page.afterBlank ? 2 : 1);
}

} // namespace

QString substituteFontFamily(const QString& documentFont, bool eastAsian)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    const QString key = documentFont + (eastAsian ? QStringLiteral("\x01ea") : QString());
    {
        QMutexLocker lock(&mutex);
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    }
    static const QStringList installed = QFontDatabase::families();
    auto have = [](const QString& f) { return installed.contains(f, Qt::CaseInsensitive); };
    const QString name = documentFont.trimmed();
    const QString lower = name.toLower();
    QString out;
    if (!name.isEmpty() && have(name)) {
        out = name;
    } else {
        // Fonts with the same metrics, so lines break where they would.
        static const QList<QPair<QString, QString>> metricTwins = {
            {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
            {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
            {QStringLiteral("calibri"), QStringLiteral("Carlito")},
            {QStringLiteral("cambria"), QStringLiteral("Caladea")},
        };
        for (const auto& [from, to] : metricTwins)
            if (lower == from && have(to))
                out = to;
        if (out.isEmpty()) {
            static const QStringList cjkLatinNames = {
                QStringLiteral("simsun"),      QStringLiteral("nsimsun"),
                QStringLiteral("simhei"),      QStringLiteral("kaiti"),
                QStringLiteral("fangsong"),    QStringLiteral("microsoft yahei"),
                QStringLiteral("dengxian"),    QStringLiteral("stsong"),
                QStringLiteral("stkaiti"),     QStringLiteral("stfangsong"),
                QStringLiteral("stheiti"),     QStringLiteral("mingliu"),
                QStringLiteral("pmingliu"),    QStringLiteral("ms mincho"),
                QStringLiteral("ms gothic"),   QStringLiteral("fangsong_gb2312"),
                QStringLiteral("kaiti_gb2312")};
            bool cjk = eastAsian || hasCjk(name);
            for (const QString& n : cjkLatinNames)
                if (lower.startsWith(n))
                    cjk = true;
            if (cjk) {
                // The reference word processor falls back to the sans face for Chinese
                // fonts it lacks, Song-style names included: so do we.
                out = lower.contains(QLatin1String("noto serif"))
                        || lower.contains(QLatin1String("source han serif"))
                    ? QStringLiteral("Noto Serif CJK SC")
                    : QStringLiteral("Noto Sans CJK SC");
            } else {
                const bool mono = lower.contains(QLatin1String("mono"))
                    || lower.contains(QLatin1String("courier")) || lower.contains(QLatin1String("consolas"));
                const bool serif = name.isEmpty() || lower.contains(QLatin1String("times"))
                    || lower.contains(QLatin1String("serif")) || lower.contains(QLatin1String("cambria"))
                    || lower.contains(QLatin1String("georgia")) || lower.contains(QLatin1String("garamond"))
                    || lower.contains(QLatin1String("book")) || lower.contains(QLatin1String("palatino"))
                    || lower.contains(QLatin1String("century")) || lower.contains(QLatin1String("roman"));
                if (mono)
                    out = have(QStringLiteral("Liberation Mono")) ? QStringLiteral("Liberation Mono")
                                                                  : QStringLiteral("DejaVu Sans Mono");
                else if (serif && !lower.contains(QLatin1String("sans")))
                    out = have(QStringLiteral("Liberation Serif")) ? QStringLiteral("Liberation Serif")
                                                                   : QStringLiteral("DejaVu Serif");
                else
                    out = have(QStringLiteral("Liberation Sans")) ? QStringLiteral("Liberation Sans")
                                                                  : QStringLiteral("DejaVu Sans");
            }
        }
    }
    QMutexLocker lock(&mutex);
    cache.insert(key, out);
    return out;
}

// Where a paragraph's lines may stand beside the boxes that text wraps around:
// the paragraph's top and text column on the page, and the boxes there.
struct WrapGeometry {
    double top = 0; // page y of the paragraph's first line
    double left = 0; // page x of the column
    const QList<QRectF>* boxes = nullptr; // page coordinates, wrap distances included

    // For a line `h` tall at `y` below the paragraph's top with `start`..`start +
    // avail` free across (paragraph coordinates): the widest stretch no box
    // covers, and how far the line must move down to find one wide enough.
    struct Space {
        double x = 0, width = 0, drop = 0;
    };
    Space lineSpace(double y, double h, double start, double avail) const
    {
        const double minWidth = qMin(avail, qMax(48.0, avail / 4));
        double drop = 0;
        for (int guard = 0; guard < 16; ++guard) {
            const double top = this->top + y + drop, bottom = top + h;
            QList<QPair<double, double>> free{{left + start, left + start + avail}};
            double below = -1; // where the lowest box in the way ends
            for (const QRectF& b : *boxes) {
                if (b.bottom() <= top || b.top() >= bottom)
                    continue;
                QList<QPair<double, double>> next;
                for (const auto& [a, z] : free) {
                    if (b.right() <= a || b.left() >= z) {
                        next.append({a, z});
                        continue;
                    }
                    if (b.left() > a)
                        next.append({a, b.left()});
                    if (b.right() < z)
                        next.append({b.right(), z});
                }
                free = next;
                below = below < 0 ? b.bottom() : qMin(below, b.bottom());
            }
            QPair<double, double> best{0, 0};
            for (const auto& f : free)
                if (f.second - f.first > best.second - best.first)
                    best = f;
            if (below < 0 || best.second - best.first >= minWidth)
                return {best.first - left, best.second - best.first, drop};
            drop = below - this->top - y;
        }
        return {start, avail, drop};
    }
};

class DocumentLayouter {
public:
    explicit DocumentLayouter(const DocModel& doc)
        : m_doc(doc)
    {
    }
    std::shared_ptr<DocumentPages> run();
    // After run(): each footnote's number as its page shows it where a section
    // numbers them again on each page, or empty when that changes no number.
    QHash<int, int> noteNumbersByPage() const;
    // The numbers the next run() shows the footnotes with (from a run before).
    void presetNoteNumbers(const QHash<int, int>& numbers) { m_presetNotes = numbers; }

private:
    struct Ctx {
        int pageNumber = 1;
        int pageCount = 1;
        QString pageFormat; // how PAGE shows the number (empty: decimal)
        // Where the frame being laid out stands on its page (a header, a footer),
        // so shapes placed from the page or its margins land there; unset in
        // cells and text boxes, whose shapes are placed from their paragraph.
        bool onPage = false;
        QPointF origin;
        QSizeF pageSize;
        QRectF margins; // the page's text area
        double linePitch = 0; // layout pixels; 0 without a document grid
        int noteMark = 0; // the number a note's own mark shows
        bool endnote = false;
    };

    QFont fontFor(const RunProps& p) const;
    QTextCharFormat formatFor(const RunProps& p) const;
    LaidParagraph layoutParagraph(const DocParagraph& p, double width, const Ctx& ctx,
                                  const WrapGeometry* wrap = nullptr);
    // The paragraph's inline content as runs of text and rows of pictures.
    QList<Segment> segmentsOf(const DocParagraph& p, const Ctx& ctx);
    void addPictureRows(Segment& seg, const ParaProps& pp, double width, const Ctx& ctx, bool& firstLine,
                        LaidParagraph& out);
    void addTextRows(Segment& seg, const QFont& base, const QTextOption& option, const ParaProps& pp,
                     const WrapGeometry* wrap, double width, const Ctx& ctx, bool& firstLine,
                     LaidParagraph& out);
    QList<TableRowBox> layoutTable(const DocTable& t, double width, const Ctx& ctx);
    Frame layoutBlocks(const QList<DocBlock>& blocks, double width, const Ctx& ctx);
    std::shared_ptr<const QImage> image(const DocPicture& pic, const QSizeF& size);
    // A picture or shape drawn in `box`: its image, a chart's bars, its text laid out
    // inside the box. Appends the items and the text it shows.
    void addShape(const DocPicture& pic, const QRectF& box, int z, const Ctx& ctx, QList<Item>& items,
                  QString& text);
    QString noteLabel(int number, bool endnote) const;

    // Flow of the body into pages.
    void startPage();
    // Where the flow of the body stands, to go back there and lay the same blocks
    // out again (to balance columns).
    struct FlowState {
        qsizetype pages = 0, items = 0, body = 0, noteLists = 0, wrapBoxes = 0, notesNumbered = 0;
        double y = 0, notesUsed = 0, columnTop = 0, columnBottom = 0, bottom = 0, prevAfter = 0;
        int column = 0, pageInSection = 0;
        bool hasContent = false, prevContextual = false;
        QList<int> pageNotes;
        QSet<const DocPicture*> wrapPlaced;
        QString prevStyle;
    };
    FlowState flowState() const;
    void restore(const FlowState& state);
    void placeBlocks(int first, int end);
    void balanceColumns(const FlowState& start, int first, int end);
    // The text goes on in the section's next column, or on the next page after the last.
    void nextColumn();
    void setColumn(int column);
    void breakBefore(bool column) { column ? nextColumn() : startPage(); }
    const DocSection& section() const { return m_doc.sections[m_section]; }
    double notesHeight(const QList<int>& notes) const;
    bool fits(double height, const QList<int>& notes) const;
    // Whether `p` holds nothing and ends a section after which a new page starts.
    bool endsSectionEmpty(const DocParagraph& p) const;
    void addNotes(const QList<int>& notes);
    void layoutNotes(const QList<int>& notes);
    void placeRow(const ParaRow& row, double left);
    void placeFloats(const ParaRow& row, double rowTop);
    void placeParagraph(int index, const LaidParagraph& lp, double nextFirstRow);
    void placeTable(const QList<TableRowBox>& rows);
    void finishPages();
    const LaidParagraph& laidParagraph(int block);
    const QList<TableRowBox>& laidTable(int block);
    double firstRowHeight(int block);

    const DocModel& m_doc;
    std::shared_ptr<DocumentPages> m_out;
    DocPageData* m_page = nullptr;
    int m_section = 0;
    int m_pageInSection = 0;
    double m_y = 0, m_top = 0, m_bottom = 0, m_left = 0, m_width = 0;
    bool m_pageHasContent = false;
    bool m_pendingBreak = false; // a page break waits for the next content
    bool m_pendingColumn = false; // ... a column break
    QList<QRectF> m_wrapBoxes; // boxes on this page that text wraps around
    QSet<const DocPicture*> m_wrapPlaced; // ... the pictures they belong to
    QRectF floatRect(const DocPicture& pic, double rowTop) const;
    void addWrapBox(const DocPicture& pic, const QRectF& rect);
    int m_column = 0;
    double m_columnTop = 0; // where the columns of this page's section begin
    double m_columnBottom = 0; // the lowest text of the columns filled before
    double m_notesUsed = 0; // height of the notes of the current page
    QList<int> m_pageNotes;
    QHash<int, Frame> m_noteFrames; // footnote id -> laid out
    QHash<int, int> m_noteNumbers; // footnote id -> number
    QHash<int, int> m_endnoteNumbers;
    QHash<int, int> m_presetNotes; // footnote id -> number shown, from an earlier run
    int noteNumber(int id) const { return m_presetNotes.value(id, m_noteNumbers.value(id)); }
    QHash<int, LaidParagraph> m_paragraphs;
    QHash<int, QList<TableRowBox>> m_tables;
    QHash<QString, std::shared_ptr<const QImage>> m_images;
    QHash<int, double> m_storyHeights;
    QList<QList<int>> m_pageNoteLists;
    Ctx m_ctx;
    QString m_prevStyle; // for contextual spacing
    bool m_prevContextual = false;
    double m_prevAfter = 0; // the space below the paragraph just above in this column
    // The room between a paragraph whose space after is `after` and the next one
    // asking for `before` above it, less the `after` already there.
    double spaceBetween(double after, double before) const
    {
        return m_doc.largerSpaceBetween ? qMax(0.0, before - after) : before;
    }
};

QFont DocumentLayouter::fontFor(const RunProps& p) const
{
    QFont f;
    const QString latin = substituteFontFamily(p.latinFont, false);
    const QString ea = substituteFontFamily(p.eastAsiaFont, true);
    f.setFamilies({latin, ea});
    f.setPointSizeF(qBound(1.0, p.sizePt, 400.0));
    f.setBold(p.bold);
    f.setItalic(p.italic);
    f.setUnderline(p.underline || p.change == RunProps::Change::Inserted
                   || p.change == RunProps::Change::MovedTo);
    f.setStrikeOut(p.strike || p.change == RunProps::Change::Deleted
                   || p.change == RunProps::Change::MovedFrom);
    if (p.smallCaps && !p.caps)
        f.setCapitalization(QFont::SmallCaps);
    // Widths as at the font's true size (its glyphs are drawn a fraction of a
    // pixel larger or smaller); letter spacing, written in points, is added as is.
    if (p.letterSpacingPt != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, p.letterSpacingPt * kPx);
    else if (const double k = pixelSizeCorrection(QFont(f, layoutDevice())); k != 1.0)
        f.setLetterSpacing(QFont::PercentageSpacing, 100.0 * k);
    if (p.scalePercent != 100)
        f.setStretch(p.scalePercent);
    f.setHintingPreference(QFont::PreferNoHinting);
    return QFont(f, layoutDevice());
}

QTextCharFormat DocumentLayouter::formatFor(const RunProps& p) const
{
    QTextCharFormat fmt;
    fmt.setFont(fontFor(p), QTextCharFormat::FontPropertiesAll);
    fmt.setForeground(p.change == RunProps::Change::None ? toColor(p.color, Qt::black) : changeColor(p));
    if (p.change != RunProps::Change::None)
        fmt.setProperty(kChangedText, true);
    if (p.highlight)
        fmt.setBackground(toColor(p.highlight, Qt::white));
    if (p.vertAlign == VertAlign::Super)
        fmt.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.vertAlign == VertAlign::Sub)
        fmt.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return fmt;
}

QString DocumentLayouter::noteLabel(int number, bool endnote) const
{
    // Word numbers endnotes i, ii, iii unless told otherwise.
    return endnote ? formatListNumber(QStringLiteral("lowerRoman"), number) : QString::number(number);
}

std::shared_ptr<const QImage> DocumentLayouter::image(const DocPicture& pic, const QSizeF& size)
{
    if (pic.bytes.isEmpty())
        return nullptr;
    const QString key = QString::number(quintptr(pic.bytes.constData())) + QLatin1Char('/')
        + QString::number(qRound(size.width())) + QLatin1Char('x') + QString::number(qRound(size.height()))
        + (pic.washout ? QStringLiteral("w") : QString());
    if (const auto it = m_images.constFind(key); it != m_images.constEnd())
        return *it;
    // Kept at twice the size shown, enough for a zoomed view, not the camera's.
    const QSize keep = (size * 2).toSize().expandedTo(QSize(1, 1));
    QImage img;
    // A metafile is played into an image of that size; the strings it draws are
    // part of the picture, as a photo's are, not of the page's text.
    if (isEmf(pic.bytes))
        img = playEmf(pic.bytes, keep).image;
    else
        img = QImage::fromData(pic.bytes);
    std::shared_ptr<const QImage> out;
    if (!img.isNull()) {
        if (img.width() > keep.width() || img.height() > keep.height())
            img = img.scaled(keep, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (pic.washout) {
            // Washout: the picture's colours moved most of the way to white.
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = line[x];
                    auto fade = [](int v) { return 255 - (255 - v) * 3 / 10; };
                    line[x] = qRgba(fade(qRed(c)), fade(qGreen(c)), fade(qBlue(c)), qAlpha(c));
                }
            }
        }
        out = std::make_shared<const QImage>(std::move(img));
    }
    m_images.insert(key, out);
    return out;
}

// A box that keeps its size (a text box, a cell of a row of exact height) shows
// the lines that begin inside it; the lines below its bottom are neither drawn
// nor part of the page's text.
static void keepLinesAbove(Frame& f, double bottom)
{
    // A line's text may stand out above its line (exact spacing smaller than the
    // font): what counts is where the line begins.
    const bool withTops = f.rowTops.size() == f.items.size();
    QList<Item> kept;
    QList<double> keptTops;
    for (qsizetype i = 0; i < f.items.size(); ++i) {
        const Item& it = f.items[i];
        const double top = withTops ? f.rowTops[i] : it.rect.top();
        if ((it.kind == Item::Line || it.kind == Item::Image) && top > bottom - 0.01)
            continue;
        kept.append(it);
        keptTops.append(top);
    }
    if (kept.size() == f.items.size())
        return;
    f.items = kept;
    f.rowTops = withTops ? keptTops : QList<double>();
    f.text.clear();
    for (const Item& it : f.items)
        if (it.kind == Item::Line && it.source)
            if (const QString t = it.source->lineText(it.line); !t.isEmpty())
                f.text += t + QLatin1Char('\n');
}

void DocumentLayouter::addShape(const DocPicture& pic, const QRectF& box, int z, const Ctx& ctx,
                                QList<Item>& items, QString& text)
{
    if (pic.fill) {
        Item it;
        it.kind = Item::Fill;
        it.z = z;
        it.rect = box;
        it.color = toColor(pic.fill, Qt::white);
        items.append(it);
    }
    if (!pic.bytes.isEmpty()) {
        Item it;
        it.kind = Item::Image;
        it.z = z;
        it.rect = box;
        it.image = image(pic, box.size());
        items.append(it);
    }
    if (pic.outline && pic.outlineWidthPt > 0) {
        // The outline on the box's edges, half of it inside.
        const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
        for (int i = 0; i < 4; ++i) {
            Item it;
            it.kind = Item::Border;
            it.z = z;
            it.seg = QLineF(corners[i], corners[(i + 1) % 4]);
            it.width = pic.outlineWidthPt * kPx;
            it.rect = QRectF(it.seg.p1(), it.seg.p2())
                          .normalized()
                          .adjusted(-it.width, -it.width, it.width, it.width);
            it.color = toColor(pic.outline, Qt::black);
            items.append(it);
        }
    }
    if (!pic.chartValues.isEmpty() && pic.bytes.isEmpty()) {
        // A chart drawn from its cached numbers: one bar per value over the lower
        // half of its box, under its labels.
        double top = 0;
        for (double v : pic.chartValues)
            top = qMax(top, v);
        const int n = int(qMin<qsizetype>(pic.chartValues.size(), 200));
        const QRectF area = box.adjusted(box.width() * 0.1, box.height() * 0.35, -box.width() * 0.1,
                                         -box.height() * 0.1);
        const double slot = area.width() / qMax(1, n);
        for (int i = 0; i < n && top > 0; ++i) {
            const double h = area.height() * qBound(0.0, pic.chartValues[i] / top, 1.0);
            Item bar;
            bar.kind = Item::Fill;
            bar.z = z;
            bar.rect = QRectF(area.left() + slot * (i + 0.2), area.bottom() - h, slot * 0.6, h);
            bar.color = QColor(0x44, 0x72, 0xC4);
            items.append(bar);
        }
    }
    for (const auto& part : pic.parts) {
        // A group's shapes, each in its own box.
        const QRectF at(box.topLeft() + QPointF(part->offsetXPt, part->offsetYPt) * kPx,
                        QSizeF(part->widthPt, part->heightPt) * kPx);
        addShape(*part, at, z, ctx, items, text);
    }
    if (!pic.text)
        return;
    const double l = pic.insetsPt[0] * kPx, t = pic.insetsPt[1] * kPx;
    const double r = pic.insetsPt[2] * kPx, b = pic.insetsPt[3] * kPx;
    Ctx inner = ctx;
    inner.onPage = false; // shapes in the box stand with their paragraphs
    inner.linePitch = 0;
    Frame f = layoutBlocks(*pic.text, qMax(4.0, box.width() - l - r), inner);
    double dy = t;
    const double room = box.height() - t - b;
    if (pic.fixedTextBox && pic.textAnchor == DocPicture::TextAnchor::Top)
        keepLinesAbove(f, room);
    if (pic.textAnchor == DocPicture::TextAnchor::Center)
        dy += (room - f.height) / 2;
    else if (pic.textAnchor == DocPicture::TextAnchor::Bottom)
        dy += room - f.height;
    for (Item it : f.items) {
        it.move(box.topLeft() + QPointF(l, dy));
        it.z = qMax(it.z, z);
        items.append(it);
    }
    text += f.text;
}

// Where a floating picture's top left corner stands: placed in `boxH` across and
// `boxV` down (each the rectangle it is positioned from), by alignment or offset.
static QPointF floatPosition(const DocPicture& pic, const QSizeF& size, const QRectF& boxH,
                             const QRectF& boxV)
{
    double x = boxH.left() + pic.offsetXPt * kPx;
    if (pic.alignH == QLatin1String("center"))
        x = boxH.left() + (boxH.width() - size.width()) / 2;
    else if (pic.alignH == QLatin1String("right") || pic.alignH == QLatin1String("outside"))
        x = boxH.right() - size.width();
    else if (pic.alignH == QLatin1String("left") || pic.alignH == QLatin1String("inside"))
        x = boxH.left();
    double y = boxV.top() + pic.offsetYPt * kPx;
    if (pic.alignV == QLatin1String("center"))
        y = boxV.top() + (boxV.height() - size.height()) / 2;
    else if (pic.alignV == QLatin1String("bottom") || pic.alignV == QLatin1String("outside"))
        y = boxV.bottom() - size.height();
    else if (pic.alignV == QLatin1String("top") || pic.alignV == QLatin1String("inside"))
        y = boxV.top();
    return {x, y};
}

// What a floating picture is positioned from: across (`h`) and down (`v`), in page
// coordinates; `column` is the text column, `rowTop` the top of its paragraph's line.
static QPair<QRectF, QRectF> floatBoxes(const DocPicture& pic, const QSizeF& page, const QRectF& margins,
                                        const QRectF& column, double rowTop)
{
    QRectF h(column.left(), 0, column.width(), 0);
    const QString& fromH = pic.relativeFromH;
    if (fromH == QLatin1String("page"))
        h = QRectF(0, 0, page.width(), 0);
    else if (fromH == QLatin1String("margin"))
        h = QRectF(margins.left(), 0, margins.width(), 0);
    else if (fromH == QLatin1String("leftMargin") || fromH == QLatin1String("insideMargin"))
        h = QRectF(0, 0, margins.left(), 0);
    else if (fromH == QLatin1String("rightMargin") || fromH == QLatin1String("outsideMargin"))
        h = QRectF(margins.right(), 0, page.width() - margins.right(), 0);
    QRectF v(0, rowTop, 0, 0);
    const QString& fromV = pic.relativeFromV;
    if (fromV == QLatin1String("page"))
        v = QRectF(0, 0, 0, page.height());
    else if (fromV == QLatin1String("margin"))
        v = QRectF(0, margins.top(), 0, margins.height());
    else if (fromV == QLatin1String("topMargin") || fromV == QLatin1String("insideMargin"))
        v = QRectF(0, 0, 0, margins.top());
    else if (fromV == QLatin1String("bottomMargin") || fromV == QLatin1String("outsideMargin"))
        v = QRectF(0, margins.bottom(), 0, page.height() - margins.bottom());
    return {h, v};
}

// The height of a laid-out line and where its text stands in it, under the
// paragraph's line rule.
static LineBox lineBox(const QTextLine& line, const QString& text,
                       const QList<QTextLayout::FormatRange>& formats, const QFont& base, const ParaProps& pp,
                       double linePitch, double pictureHeight = 0, double rubyHeight = 0)
{
    // A line is as tall as the fonts of its runs: a run's Latin font, and its
    // East Asian font where the run's text on the line holds Chinese, Japanese
    // or Korean characters (those are set in that font, which sizes the line
    // with them). Other fallback glyphs do not make it taller.
    double ascent = 0, descent = 0;
    const int lineEnd = line.textStart() + qMax(1, line.textLength());
    auto grow = [&](const QFont& font) {
        const QFontMetricsF fm(font, layoutDevice());
        const double k = pixelSizeCorrection(font);
        ascent = qMax(ascent, fm.ascent() * k);
        descent = qMax(descent, fm.descent() * k);
    };
    for (const QTextLayout::FormatRange& r : formats) {
        if (r.start >= lineEnd || r.start + r.length <= line.textStart())
            continue;
        const QFont font = r.format.font();
        grow(font);
        const QStringList families = font.families();
        const int from = qMax(r.start, line.textStart());
        const int to = qMin<qsizetype>(qMin(r.start + r.length, lineEnd), text.size());
        if (families.size() > 1 && from < to && families[1] != families[0]
            && hasEastAsianText(QStringView(text).mid(from, to - from))) {
            QFont eastAsian(font);
            eastAsian.setFamilies({families[1]});
            grow(eastAsian);
        }
    }
    if (ascent + descent <= 0) {
        const QFontMetricsF fm(base, layoutDevice());
        const double k = pixelSizeCorrection(base);
        ascent = fm.ascent() * k;
        descent = fm.descent() * k;
    }
    ascent = qMax(ascent, pictureHeight); // pictures stand on the baseline
    ascent += rubyHeight; // phonetic guides stand above the text
    const double natural = ascent + descent;
    double h = natural;
    double drop = 0; // the text's offset from the row's top
    switch (pp.lineRule) {
    case LineRule::Auto:
        if (linePitch > 0 && pp.snapToGrid) {
            // Lines take whole grid lines, as many as the text needs.
            const double grid = std::ceil(natural / linePitch - 0.05) * linePitch;
            h = qMax(grid, 1.0) * pp.line;
            drop = (h - natural) / 2;
        } else {
            h = natural * pp.line;
        }
        break;
    case LineRule::Exact:
        h = pp.line * kPx;
        drop = h - natural;
        break;
    case LineRule::AtLeast:
        h = qMax(natural, pp.line * kPx);
        drop = h - natural;
        break;
    }
    return {h, drop, ascent, natural};
}

// The leaders of the line's tabs: each tab goes to the first stop past where it
// starts, as Qt places it, and the stop's leader fills the room between, on the
// line's baseline (`baseline`, in the row), in the tab's font and colour. The
// page's text reads each leader as the characters the reference sets in its
// room (into `fills`, by the tab's place in the text): as many dots, middle dots or
// hyphens as fit, and underscores enough to fill it, both counted in twips of
// the room and of the character's width.
static void addLeaders(const QTextLine& line, const Segment& seg, const ParaProps& pp, double baseline,
                       QList<Item>& items, QHash<int, QString>& fills)
{
    bool anyLeader = false;
    for (const TabStop& t : pp.tabs)
        anyLeader |= t.leader != TabStop::NoLeader;
    if (!anyLeader)
        return;
    const int end = qMin(int(seg.text.size()), line.textStart() + line.textLength());
    for (int pos = line.textStart(); pos < end; ++pos) {
        if (seg.text[pos] != QLatin1Char('\t'))
            continue;
        const double from = line.cursorToX(pos);
        const double to = line.cursorToX(pos + 1);
        if (to - from < 2)
            continue;
        // The hanging indent's stop (no leader) comes first when it is past the start.
        if (pp.indFirstPt < 0 && pp.indLeftPt * kPx > from + 0.01)
            continue;
        const TabStop* stop = nullptr;
        for (const TabStop& t : pp.tabs)
            if (t.posPt * kPx > from + 0.01 && (!stop || t.posPt < stop->posPt))
                stop = &t;
        if (!stop || stop->leader == TabStop::NoLeader)
            continue;
        QFont font;
        QColor color(Qt::black);
        for (const QTextLayout::FormatRange& r : seg.formats)
            if (pos >= r.start && pos < r.start + r.length) {
                font = r.format.font();
                if (r.format.foreground().style() != Qt::NoBrush)
                    color = r.format.foreground().color();
            }
        const QFontMetricsF fm(font, layoutDevice());
        Item it;
        it.kind = Item::Border;
        it.color = color;
        const double em = fm.height();
        switch (stop->leader) {
        case TabStop::Dots:
        case TabStop::MiddleDots:
            it.dash = Item::Dots;
            it.width = qMax(0.8, em * 0.09);
            it.dashStep = qMax(it.width * 2, fm.horizontalAdvance(QLatin1Char('.')));
            break;
        case TabStop::Hyphens:
            it.dash = Item::Dashes;
            it.width = qMax(0.7, em * 0.06);
            it.dashStep = qMax(it.width * 2, fm.horizontalAdvance(QLatin1Char('-')));
            break;
        default:
            it.width = qMax(0.7, em * (stop->leader == TabStop::Heavy ? 0.1 : 0.05));
            break;
        }
        // Dots sit on the baseline, hyphens and middle dots at the height of a hyphen.
        double y = baseline - it.width / 2;
        if (stop->leader == TabStop::Hyphens || stop->leader == TabStop::MiddleDots)
            y = baseline - fm.xHeight() / 2;
        const double gap = it.dash == Item::Solid ? 0 : it.dashStep / 2;
        it.seg = QLineF(from + gap, y, to - gap, y);
        it.rect = QRectF(QPointF(from, y - it.width), QPointF(to, y + it.width));
        items.append(it);
        const QChar fill = stop->leader == TabStop::Dots ? QLatin1Char('.')
            : stop->leader == TabStop::MiddleDots        ? QChar(0x00B7)
            : stop->leader == TabStop::Hyphens           ? QLatin1Char('-')
                                                         : QLatin1Char('_');
        const double twipsPerPx = 15; // 20 twips a point, 0.75 point a layout pixel
        const qint64 room = qRound64((to - from) * twipsPerPx);
        // The character's width at the font's true size: Qt measures a font at a
        // whole number of pixels, so it is measured at a size 64 times as large and
        // scaled back by the two sizes' ratio.
        const double exactPx = font.pointSizeF() * kPx;
        QFont large(font);
        large.setPixelSize(qMax(1, qRound(exactPx * 64)));
        large.setLetterSpacing(QFont::PercentageSpacing, 100);
        const double width = QFontMetricsF(large, layoutDevice()).horizontalAdvance(fill) * exactPx
            / large.pixelSize();
        const qint64 each = qMax<qint64>(1, qRound64(width * twipsPerPx));
        const qint64 count = fill == QLatin1Char('_') ? (room + each - 1) / each : room / each;
        if (count > 0)
            fills.insert(pos, QString(int(qMin<qint64>(count, 1000)), fill));
    }
}

// A line holding tracked changes has a change bar: a thin black line in the
// margin 7 pt left of the text's edge, as tall as the line (`top` to `bottom`
// in the row), as the reference draws it.
static void addChangeBar(const QTextLine& line, const Segment& seg, double top, double bottom,
                         QList<Item>& items)
{
    const int from = line.textStart();
    const int to = from + line.textLength();
    const bool changed = std::any_of(seg.formats.begin(), seg.formats.end(), [&](const auto& r) {
        return r.start < to && r.start + r.length > from && r.format.boolProperty(kChangedText);
    });
    if (!changed)
        return;
    Item it;
    it.kind = Item::Border;
    it.color = Qt::black;
    it.width = 0.5 * kPx;
    const double x = -7 * kPx;
    it.seg = QLineF(x, top, x, bottom);
    it.rect = QRectF(QPointF(x - 1, top), QPointF(x + 1, bottom));
    items.append(it);
}

// How Qt lays out the paragraph's lines: alignment, direction, tab stops.
static QTextOption paragraphOption(const ParaProps& pp, double defaultTabPt, bool hasTab)
{
    const double left = pp.indLeftPt * kPx;
    const double first = pp.indFirstPt * kPx;
    QTextOption option;
    // Left and right of a right-to-left paragraph are its start and end: its
    // "left" text stands at the right edge.
    const Qt::Alignment start = pp.rightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                               : Qt::AlignLeft | Qt::AlignAbsolute;
    const Qt::Alignment end = pp.rightToLeft ? Qt::AlignLeft | Qt::AlignAbsolute
                                             : Qt::AlignRight | Qt::AlignAbsolute;
    switch (pp.align) {
    case ParaAlign::Center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case ParaAlign::Right:
        option.setAlignment(end);
        break;
    case ParaAlign::Justify:
    case ParaAlign::Distribute:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(start);
        break;
    }
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(pp.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QList<QTextOption::Tab> tabs;
    // A hanging indent is a tab stop: the list label's tab ends there.
    if (first < 0)
        tabs.append(QTextOption::Tab(left, QTextOption::LeftTab));
    for (const TabStop& t : pp.tabs) {
        const QTextOption::TabType type = t.kind == TabStop::Center ? QTextOption::CenterTab
            : t.kind == TabStop::Right                              ? QTextOption::RightTab
            : t.kind == TabStop::Decimal                            ? QTextOption::DelimiterTab
                                                                    : QTextOption::LeftTab;
        tabs.append(QTextOption::Tab(t.posPt * kPx, type, QLatin1Char('.')));
    }
    std::sort(tabs.begin(), tabs.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
    // A right-to-left paragraph's stops count from its right edge, as Qt counts them,
    // and a stop's kind is written as the paragraph reads (a "left" stop aligns the
    // start of its text); Qt turns left stops into right ones there, so they are
    // turned beforehand.
    if (pp.rightToLeft)
        for (QTextOption::Tab& t : tabs)
            if (t.type == QTextOption::LeftTab || t.type == QTextOption::RightTab)
                t.type = t.type == QTextOption::LeftTab ? QTextOption::RightTab : QTextOption::LeftTab;
    const double step = qMax(8.0, defaultTabPt * kPx);
    // Stops count from the paragraph's edge, Qt's from where a line starts: they
    // are moved by where the first line starts, and the default stops past the
    // last one set, which Qt would count from the line's start too, are set here.
    const double shift = left + first; // a right-to-left line starts at its right, the start indent in
    if (shift != 0 && hasTab) {
        QList<QTextOption::Tab> moved;
        for (QTextOption::Tab t : std::as_const(tabs)) {
            t.position -= shift;
            if (t.position > 0)
                moved.append(t);
        }
        // The default stops go on past the last one set, on both sides of the edge.
        const double last = qMax(shift, tabs.isEmpty() ? shift : tabs.last().position);
        for (double at = (std::floor(last / step + 1e-6) + 1) * step; moved.size() < 64 && at - shift < 2000;
             at += step)
            moved.append(
                QTextOption::Tab(at - shift, pp.rightToLeft ? QTextOption::RightTab : QTextOption::LeftTab));
        tabs = moved;
    }
    option.setTabs(tabs);
    option.setTabStopDistance(step);

    return option;
}

LaidParagraph DocumentLayouter::layoutParagraph(const DocParagraph& p, double width, const Ctx& ctx,
                                                const WrapGeometry* wrap)
{
    const ParaProps& pp = p.props;
    LaidParagraph out;
    out.before = pp.spaceBeforePt * kPx;
    out.after = pp.spaceAfterPt * kPx;
    QList<Segment> segments = segmentsOf(p, ctx);
    const QFont base = fontFor(p.markProps);
    bool hasTab = p.numberText.contains(QLatin1Char('\t'));
    for (const DocInline& in : p.inlines)
        hasTab |= in.kind == DocInline::Tab;
    const QTextOption option = paragraphOption(pp, m_doc.defaultTabPt, hasTab);
    bool firstLine = true;
    for (Segment& seg : segments) {
        // Nothing after a page break: the break goes before what follows, and the
        // empty rest of this paragraph takes no line on the new page.
        if (seg.breakBefore && &seg == &segments.last() && seg.text.isEmpty() && seg.pictures.isEmpty()) {
            out.breakAfter = true;
            out.columnBreakAfter = seg.columnBreak;
            if (!seg.floats.isEmpty() && !out.rows.isEmpty())
                out.rows.last().floats += seg.floats;
            if (!out.rows.isEmpty())
                break;
            // A paragraph holding only the break still has its line before it.
            seg.breakBefore = false;
        }
        if (!seg.pictures.isEmpty()) {
            addPictureRows(seg, pp, width, ctx, firstLine, out);
            continue;
        }
        addTextRows(seg, base, option, pp, pp.rightToLeft ? nullptr : wrap, width, ctx, firstLine, out);
    }
    return out;
}

QList<Segment> DocumentLayouter::segmentsOf(const DocParagraph& p, const Ctx& ctx)
{
    QList<Segment> segments(1);
    // Pictures in a paragraph with text stand in its lines; alone, on rows of their own.
    bool withText = !p.numberText.isEmpty();
    for (const DocInline& in : p.inlines)
        withText |= in.kind == DocInline::Text && !in.text.trimmed().isEmpty();
    auto append = [&](const QString& text, const RunProps& given) {
        // Right-to-left and other complex scripts take the run's complex-script size.
        RunProps props = given;
        for (QChar c : text)
            if (c.script() == QChar::Script_Arabic || c.script() == QChar::Script_Hebrew
                || c.script() == QChar::Script_Thai || c.script() == QChar::Script_Devanagari) {
                props.sizePt = given.sizeCsPt;
                break;
            }
        Segment& s = segments.last();
        if (!s.pictures.isEmpty()) {
            segments.append(Segment());
        }
        Segment& t = segments.last();
        QTextLayout::FormatRange r;
        r.start = int(t.text.size());
        r.length = int(text.size());
        r.format = formatFor(props);
        t.text += text;
        const QString upper = props.smallCaps ? text.toUpper() : text;
        t.shown += upper.size() == text.size() ? upper : text;
        if (r.length > 0)
            t.formats.append(r);
    };
    if (!p.numberText.isEmpty())
        append(p.numberText, p.numberProps);
    // Where each ruby's base begins: its segment and position there.
    int rubyNext = 0, rubySegment = -1, rubyStart = 0;
    for (int index = 0; index < p.inlines.size(); ++index) {
        const DocInline& in = p.inlines[index];
        while (rubyNext < p.rubies.size() && p.rubies[rubyNext].end <= index)
            ++rubyNext; // a ruby whose base held nothing
        if (rubyNext < p.rubies.size() && p.rubies[rubyNext].first == index) {
            rubySegment = int(segments.size()) - 1;
            rubyStart = int(segments.last().text.size());
        }
        switch (in.kind) {
        case DocInline::Text:
            append(in.text, in.props);
            break;
        case DocInline::Tab:
            append(QStringLiteral("\t"), in.props);
            break;
        case DocInline::LineBreak:
            append(QString(QChar::LineSeparator), in.props);
            break;
        case DocInline::PageBreak:
        case DocInline::ColumnBreak: {
            Segment next;
            next.breakBefore = true;
            next.columnBreak = in.kind == DocInline::ColumnBreak;
            segments.append(next);
            break;
        }
        case DocInline::Picture:
            if (!in.picture)
                break;
            if (in.picture->floating) {
                segments.last().floats.append(in.picture);
            } else if (withText && in.picture->widthPt * kPx < 4000) {
                // Among text: a no-break space stretched to the picture's width, with
                // break opportunities on both sides, stands in its place.
                if (!segments.last().pictures.isEmpty())
                    segments.append(Segment());
                Segment& t = segments.last();
                const QTextCharFormat plain = formatFor(in.props);
                QTextCharFormat wide = plain;
                const double advance = QFontMetricsF(plain.font(), layoutDevice())
                                           .horizontalAdvance(QChar(0xA0));
                wide.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                wide.setFontLetterSpacing(in.picture->widthPt * kPx - advance);
                const int at = int(t.text.size());
                t.formats.append({at, 1, plain});
                t.formats.append({at + 1, 1, wide});
                t.formats.append({at + 2, 1, plain});
                t.textPictures.append({at + 1, in.picture});
                t.text += QStringLiteral("\u200B\u00A0\u200B");
                t.shown += QStringLiteral("\u200B \u200B");
            } else {
                if (segments.last().pictures.isEmpty() && !segments.last().text.isEmpty())
                    segments.append(Segment());
                if (segments.last().pictures.isEmpty() && segments.last().text.isEmpty()) {
                    segments.last().pictures.append(in.picture);
                } else {
                    segments.last().pictures.append(in.picture);
                }
            }
            break;
        case DocInline::FootnoteRef:
        case DocInline::EndnoteRef: {
            const bool end = in.kind == DocInline::EndnoteRef;
            QHash<int, int>& numbers = end ? m_endnoteNumbers : m_noteNumbers;
            bool firstCall = false;
            if (!numbers.contains(in.noteId)) {
                numbers.insert(in.noteId, int(numbers.size()) + 1);
                firstCall = true;
            }
            RunProps props = in.props;
            props.vertAlign = VertAlign::Super;
            const int at = int(segments.last().pictures.isEmpty() ? segments.last().text.size() : 0);
            append(noteLabel(end ? numbers.value(in.noteId) : noteNumber(in.noteId), end), props);
            if (!end && firstCall && m_doc.footnotes.contains(in.noteId))
                segments.last().notes.append({at, in.noteId});
            break;
        }
        case DocInline::NoteMark: {
            RunProps props = in.props;
            props.vertAlign = VertAlign::Super;
            append(noteLabel(ctx.noteMark, ctx.endnote), props);
            break;
        }
        case DocInline::PageNumber:
            append(formatListNumber(ctx.pageFormat.isEmpty() ? QStringLiteral("decimal") : ctx.pageFormat,
                                    ctx.pageNumber),
                   in.props);
            break;
        case DocInline::PageCount:
            append(QString::number(ctx.pageCount), in.props);
            break;
        }
        if (rubyNext < p.rubies.size() && p.rubies[rubyNext].end == index + 1) {
            const DocRuby& ruby = p.rubies[rubyNext++];
            Segment& seg = segments.last();
            // A base cut by a page break or laid as pictures has no guide.
            if (rubySegment == int(segments.size()) - 1 && seg.pictures.isEmpty()
                && seg.text.size() > rubyStart)
                seg.rubies.append({rubyStart, int(seg.text.size()) - rubyStart, &ruby, fontFor(ruby.props)});
        }
    }

    return segments;
}

void DocumentLayouter::addPictureRows(Segment& seg, const ParaProps& pp, double width, const Ctx& ctx,
                                      bool& firstLine, LaidParagraph& out)
{
    const double left = pp.indLeftPt * kPx;
    const double right = pp.indRightPt * kPx;
    const double first = pp.indFirstPt * kPx;
    // Inline pictures side by side on rows of their own.
    int i = 0;
    while (i < seg.pictures.size()) {
        ParaRow row;
        row.breakBefore = seg.breakBefore && i == 0;
        row.columnBreak = seg.columnBreak && row.breakBefore;
        double x = 0, h = 0;
        const double avail = qMax(1.0, width - left - right - (firstLine ? first : 0));
        const int begin = i;
        do {
            const DocPicture& pic = *seg.pictures[i];
            const double w = pic.widthPt * kPx;
            if (x > 0 && x + w > avail)
                break;
            x += w;
            h = qMax(h, pic.heightPt * kPx);
            ++i;
        } while (i < seg.pictures.size());
        double shift = left + (firstLine ? first : 0);
        if (pp.align == ParaAlign::Center)
            shift += (avail - x) / 2;
        else if (pp.align == ParaAlign::Right)
            shift += avail - x;
        if (pp.rightToLeft) // the row starts at the right
            shift = width - left - (firstLine ? first : 0) - x;
        double at = shift;
        for (int k = begin; k < i; ++k) {
            const DocPicture& pic = *seg.pictures[k];
            const QSizeF size(pic.widthPt * kPx, pic.heightPt * kPx);
            // Pictures stand on the baseline: a shorter one sits at the bottom.
            QString text;
            addShape(pic, QRectF(QPointF(at, h - size.height()), size), 1, ctx, row.items, text);
            if (!text.isEmpty())
                row.text += text;
            at += size.width();
        }
        row.height = h;
        if (pp.lineRule == LineRule::Exact)
            row.height = pp.line * kPx;
        row.floats = seg.floats;
        seg.floats.clear();
        if (row.text.endsWith(QLatin1Char('\n')))
            row.text.chop(1);
        out.rows.append(row);
        firstLine = false;
    }
    if (!seg.floats.isEmpty() && !out.rows.isEmpty())
        out.rows.last().floats += seg.floats;
}

// A phonetic guide over its base on `line`, its top at the row's top: centred
// over the base, at one of its ends, or spread over it as its alignment says.
// `height` grows to the guide's line height.
static Item rubyItem(const Segment::Ruby& ruby, const QTextLine& line, double& height)
{
    const int lineEnd = line.textStart() + line.textLength();
    const double a = line.cursorToX(ruby.start);
    const double b = line.cursorToX(qMin(ruby.start + ruby.length, lineEnd));
    const double x0 = qMin(a, b), room = qAbs(b - a);
    auto source = std::make_shared<TextSource>();
    source->text = ruby.guide->text;
    source->shown = ruby.guide->text;
    source->font = ruby.font;
    source->option.setWrapMode(QTextOption::NoWrap);
    QTextLayout measure(ruby.guide->text, ruby.font, layoutDevice());
    measure.setTextOption(source->option);
    measure.beginLayout();
    QTextLine one = measure.createLine();
    double width = 0, tall = 0;
    if (one.isValid()) {
        one.setLeadingIncluded(true);
        one.setLineWidth(1e6); // lays the line out
        width = one.naturalTextWidth();
        tall = one.height();
    }
    // As tall as at the font's true size (Qt draws it at a whole number of pixels).
    height = qMax(height, tall * pixelSizeCorrection(ruby.font));
    measure.endLayout();
    const int count = int(ruby.guide->text.size());
    double x = x0 + (room - width) / 2;
    if (ruby.guide->align == RubyAlign::Left)
        x = x0;
    else if (ruby.guide->align == RubyAlign::Right)
        x = x0 + room - width;
    if (room > width && count > 0
        && (ruby.guide->align == RubyAlign::DistributeSpace
            || (ruby.guide->align == RubyAlign::DistributeLetter && count > 1))) {
        // Spread: the room left over between the characters (and, for spaces,
        // half a share at either end).
        const bool ends = ruby.guide->align == RubyAlign::DistributeSpace;
        const double extra = (room - width) / (ends ? count : count - 1);
        source->font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
        x = x0 + (ends ? extra / 2 : 0);
        width += extra * count;
    }
    source->lines.append({width + 1, QPointF(0, 0), 0, count});
    Item it;
    it.kind = Item::Line;
    it.source = source;
    it.line = 0;
    it.pos = QPointF(x, 0);
    it.rect = QRectF(x, 0, width + 1, tall);
    return it;
}

void DocumentLayouter::addTextRows(Segment& seg, const QFont& base, const QTextOption& option,
                                   const ParaProps& pp, const WrapGeometry* wrap, double width,
                                   const Ctx& ctx, bool& firstLine, LaidParagraph& out)
{
    const double left = pp.indLeftPt * kPx;
    const double right = pp.indRightPt * kPx;
    const double first = pp.indFirstPt * kPx;
    auto source = std::make_shared<TextSource>();
    source->text = seg.text;
    source->font = base;
    source->option = option;
    source->formats = seg.formats;
    source->shown = seg.shown;
    QTextLayout layout(seg.text, base, layoutDevice());
    layout.setFormats(seg.formats);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double above = 0; // the paragraph's rows before this segment
    for (const ParaRow& r : out.rows)
        above += r.height;
    QList<QTextLine> lines;
    QList<double> drops; // how far each line moved down to pass a box
    const double lineGuess = QFontMetricsF(base, layoutDevice()).height();
    for (int guard = 0; guard < 100000; ++guard) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        // The start indent (and the first line's) stands on the right of a
        // right-to-left paragraph.
        const double start = left + (firstLine ? first : 0);
        double x = pp.rightToLeft ? right : start;
        double lineWidth = qMax(1.0, width - start - right);
        double drop = 0;
        if (wrap) {
            const WrapGeometry::Space space = wrap->lineSpace(above + y, lineGuess, start, lineWidth);
            x = space.x;
            lineWidth = qMax(1.0, space.width);
            drop = space.drop;
            y += drop;
        }
        drops.append(drop);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(x, y));
        source->lines.append({lineWidth, QPointF(x, y), line.textStart(), line.textLength()});
        y += line.height();
        lines.append(line);
        firstLine = false;
    }
    layout.endLayout();
    for (int li = 0; li < lines.size(); ++li) {
        const QTextLine& line = lines[li];
        // The line's pictures, and how tall the tallest makes it.
        QList<QPair<int, std::shared_ptr<const DocPicture>>> pictures;
        double pictureHeight = 0;
        for (const auto& tp : seg.textPictures)
            if (tp.first >= line.textStart() && tp.first < line.textStart() + line.textLength()) {
                pictures.append(tp);
                pictureHeight = qMax(pictureHeight, tp.second->heightPt * kPx);
            }
        const int lineEnd = line.textStart() + line.textLength();
        QList<Item> rubies;
        QStringList guides;
        double rubyHeight = 0;
        for (const Segment::Ruby& ruby : seg.rubies)
            if (ruby.start >= line.textStart() && ruby.start < lineEnd) {
                rubies.append(rubyItem(ruby, line, rubyHeight));
                guides.append(ruby.guide->text);
            }
        const LineBox box = lineBox(line, seg.text, seg.formats, base, pp, ctx.linePitch, pictureHeight,
                                    rubyHeight);
        ParaRow row;
        row.breakBefore = seg.breakBefore && li == 0;
        row.columnBreak = seg.columnBreak && row.breakBefore;
        Item it;
        it.kind = Item::Line;
        it.source = source;
        it.line = li;
        it.pos = QPointF(0, box.drop + box.ascent - (line.y() + line.ascent()));
        it.rect = QRectF(line.x(), box.drop, line.naturalTextWidth() + 1, box.natural);
        it.move(QPointF(0, drops[li]));
        // The guides stand at the top of the line's text, above its fonts, and
        // read as a line of their own before the text they stand over.
        for (Item& ruby : rubies) {
            ruby.move(QPointF(0, drops[li] + box.drop));
            row.items.append(ruby);
        }
        row.items.append(it);
        row.height = box.height + drops[li];
        addLeaders(line, seg, pp, drops[li] + box.drop + box.ascent, row.items, source->fills);
        addChangeBar(line, seg, drops[li], drops[li] + box.height, row.items);
        row.text = source->lineText(li);
        if (!guides.isEmpty())
            row.text = guides.join(QLatin1Char(' ')) + QLatin1Char('\n') + row.text;
        for (const auto& [pos, pic] : pictures) {
            const QSizeF size(pic->widthPt * kPx, pic->heightPt * kPx);
            const QPointF at(line.cursorToX(pos), drops[li] + box.drop + box.ascent - size.height());
            QString text;
            addShape(*pic, QRectF(at, size), 1, ctx, row.items, text);
            if (!text.isEmpty())
                row.text += QLatin1Char(' ') + text.trimmed();
        }
        row.text.remove(QChar(0x200B));
        for (const auto& [pos, id] : seg.notes)
            if (pos >= line.textStart() && pos < line.textStart() + qMax(1, line.textLength()))
                row.footnotes.append(id);
        if (li == 0)
            row.floats = seg.floats;
        out.rows.append(row);
    }
    if (lines.isEmpty() && !seg.floats.isEmpty() && !out.rows.isEmpty())
        out.rows.last().floats += seg.floats;
}

// A paragraph whose mark is hidden and that shows nothing (its text hidden, or
// none): it takes no line and no spacing.
static bool hiddenParagraph(const DocParagraph& p)
{
    return p.markProps.hidden && p.inlines.isEmpty() && p.numberText.isEmpty();
}

// A cell's blocks as they take room: a cell must end in a paragraph, so one that
// ends in a table holds an empty paragraph after it, which takes no line.
static QList<DocBlock> cellFlow(const QList<DocBlock>& blocks)
{
    const qsizetype n = blocks.size();
    if (n < 2 || blocks[n - 1].isTable() || !blocks[n - 2].isTable())
        return blocks;
    const DocParagraph& last = blocks[n - 1].paragraph;
    if (!last.numberText.isEmpty() || last.sectionBreak >= 0)
        return blocks;
    for (const DocInline& in : last.inlines)
        if (in.kind != DocInline::Text || !in.text.isEmpty())
            return blocks;
    return blocks.first(n - 1);
}

Frame DocumentLayouter::layoutBlocks(const QList<DocBlock>& blocks, double width, const Ctx& ctx)
{
    Frame f;
    double y = 0, prevAfter = 0;
    const QString* prevStyle = nullptr; // of the paragraph above asking for contextual spacing
    for (const DocBlock& b : blocks) {
        if (b.isTable()) {
            prevAfter = 0;
            prevStyle = nullptr;
            for (const TableRowBox& row : layoutTable(*b.table, width, ctx)) {
                for (Item it : row.items) {
                    it.move(QPointF(0, y));
                    f.items.append(it);
                }
                f.text += row.text;
                f.footnotes += row.footnotes;
                f.rowTops.resize(f.items.size(), y);
                y += row.height;
            }
            continue;
        }
        if (hiddenParagraph(b.paragraph) && blocks.size() > 1)
            continue;
        const LaidParagraph lp = layoutParagraph(b.paragraph, width, ctx);
        const ParaProps& pp = b.paragraph.props;
        // As in the body: one style's paragraphs asking for it have no space between.
        if (pp.contextualSpacing && prevStyle && *prevStyle == pp.styleId)
            y -= prevAfter;
        else
            y += spaceBetween(prevAfter, lp.before);
        prevStyle = pp.contextualSpacing ? &pp.styleId : nullptr;
        for (const ParaRow& row : lp.rows) {
            for (Item it : row.items) {
                it.move(QPointF(0, y));
                it.restartRoom = lp.before + (it.rect.top() - y); // the space before and the line's own
                it.roomBelow = y + row.height - it.rect.bottom() + (&row == &lp.rows.last() ? lp.after : 0);
                f.items.append(it);
            }
            for (const auto& pic : row.floats) {
                const QSizeF size(pic->widthPt * kPx, pic->heightPt * kPx);
                QPointF at(qMax(0.0, pic->offsetXPt * kPx), y + pic->offsetYPt * kPx);
                bool pinned = false;
                if (ctx.onPage) {
                    // In a header or footer: placed from the page where it asks so
                    // (pinned there), else from its paragraph in the frame.
                    const auto [boxH, boxV] = floatBoxes(*pic, ctx.pageSize, ctx.margins,
                                                         QRectF(ctx.margins.left(), 0, width, 0), y);
                    at = floatPosition(*pic, size, boxH, boxV);
                    pinned = !pic->relativeFromV.isEmpty() && pic->relativeFromV != QLatin1String("paragraph")
                        && pic->relativeFromV != QLatin1String("line");
                    if (!pinned)
                        at.rx() -= ctx.origin.x();
                } else if (!pic->alignH.isEmpty()) {
                    // In a cell or a text box: placed from the paragraph, aligned in its width.
                    at.setX(floatPosition(*pic, size, QRectF(0, 0, width, 0), QRectF()).x());
                }
                const qsizetype from = f.items.size();
                addShape(*pic, QRectF(at, size), pic->behindText ? 0 : 1, ctx, f.items, f.text);
                for (qsizetype k = from; k < f.items.size(); ++k)
                    f.items[k].pinned = pinned;
            }
            if (!row.text.isEmpty())
                f.text += row.text + QLatin1Char('\n');
            f.footnotes += row.footnotes;
            f.rowTops.resize(f.items.size(), y);
            y += row.height;
        }
        y += lp.after;
        prevAfter = lp.after;
    }
    f.height = y;
    return f;
}

QList<TableRowBox> DocumentLayouter::layoutTable(const DocTable& t, double width, const Ctx& ctx)
{
    QList<TableRowBox> out;
    const int cols = int(t.gridPt.size());
    QList<double> colX(cols + 1, 0);
    for (int c = 0; c < cols; ++c)
        colX[c + 1] = colX[c] + t.gridPt[c] * kPx;
    // The first cell's text lines up with the text outside: the table's edge
    // stands out by that cell's left margin.
    double firstMargin = 0;
    if (!t.rows.isEmpty() && !t.rows.first().cells.isEmpty())
        firstMargin = t.rows.first().cells.first().marginsPt[1] * kPx;
    double x0 = t.indentPt * kPx - firstMargin;
    if (t.align == ParaAlign::Center)
        x0 = (width - colX[cols]) / 2;
    else if (t.align == ParaAlign::Right)
        x0 = width - colX[cols];
    auto cellLeft = [&](const DocCell& c) { return x0 + colX[qMin(c.gridColumn, cols)]; };
    auto cellRight = [&](const DocCell& c) { return x0 + colX[qMin(c.gridColumn + c.gridSpan, cols)]; };

    const int nRows = int(t.rows.size());
    // Each row begins with the line between it and the row above (the wider of
    // the two borders meeting there, the table's top for the first row), its cells'
    // text below that line; the last row ends with the table's bottom line.
    QList<double> topRoom(nRows, 0);
    double bottomRoom = 0;
    for (int r = 0; r < nRows; ++r) {
        for (const DocCell& c : t.rows[r].cells)
            if (c.borders[BorderTop].present && c.vMerge != VMerge::Continue)
                topRoom[r] = qMax(topRoom[r], c.borders[BorderTop].roomPt * kPx);
        for (const DocCell& c : t.rows[r].cells)
            if (c.borders[BorderBottom].present) {
                if (r + 1 < nRows)
                    topRoom[r + 1] = qMax(topRoom[r + 1], c.borders[BorderBottom].roomPt * kPx);
                else
                    bottomRoom = qMax(bottomRoom, c.borders[BorderBottom].roomPt * kPx);
            }
    }
    QList<QList<Frame>> frames(nRows);
    QList<double> heights(nRows, 0);
    for (int r = 0; r < nRows; ++r) {
        const DocRow& row = t.rows[r];
        double h = 0;
        for (const DocCell& c : row.cells) {
            Frame f;
            if (c.vMerge != VMerge::Continue) {
                const double w = cellRight(c) - cellLeft(c) - (c.marginsPt[1] + c.marginsPt[3]) * kPx;
                Ctx cellCtx = ctx;
                cellCtx.onPage = false; // a cell's shapes stand with its paragraphs
                f = layoutBlocks(cellFlow(c.blocks), qMax(4.0, w), cellCtx);
                if (row.exactHeight && row.heightPt > 0 && c.vMerge == VMerge::None)
                    keepLinesAbove(f, (row.heightPt - c.marginsPt[0] - c.marginsPt[2]) * kPx);
            }
            const double need = f.height + (c.marginsPt[0] + c.marginsPt[2]) * kPx;
            if (c.vMerge == VMerge::None)
                h = qMax(h, need);
            frames[r].append(f);
        }
        const double declared = row.heightPt * kPx;
        const double lines = topRoom[r] + (r + 1 == nRows ? bottomRoom : 0);
        heights[r] = row.exactHeight && declared > 0 ? declared : qMax(h + lines, declared);
    }
    // Find each merged cell's last row and let the rows it covers hold its text.
    auto spanEnd = [&](int r, int column) {
        int end = r;
        while (end + 1 < nRows) {
            bool cont = false;
            for (const DocCell& c : t.rows[end + 1].cells)
                if (c.gridColumn == column && c.vMerge == VMerge::Continue)
                    cont = true;
            if (!cont)
                break;
            ++end;
        }
        return end;
    };
    QList<QList<int>> ends(nRows);
    for (int r = 0; r < nRows; ++r) {
        for (int ci = 0; ci < t.rows[r].cells.size(); ++ci) {
            const DocCell& c = t.rows[r].cells[ci];
            const int end = c.vMerge == VMerge::Restart ? spanEnd(r, c.gridColumn) : r;
            ends[r].append(end);
            if (c.vMerge == VMerge::Restart) {
                const double need = topRoom[r] + frames[r][ci].height
                    + (c.marginsPt[0] + c.marginsPt[2]) * kPx;
                double sum = 0;
                for (int k = r; k <= end; ++k)
                    sum += heights[k];
                if (need > sum && !t.rows[end].exactHeight)
                    heights[end] += need - sum;
            }
        }
    }
    for (int r = 0; r < nRows; ++r) {
        const DocRow& row = t.rows[r];
        TableRowBox box;
        box.height = heights[r];
        box.header = row.header;
        box.cantSplit = row.cantSplit || row.exactHeight;
        for (int ci = 0; ci < row.cells.size(); ++ci) {
            const DocCell& c = row.cells[ci];
            const double l = cellLeft(c), rgt = cellRight(c);
            // A merged cell is drawn whole from its first row; the rows below only
            // continue its side borders.
            double h = heights[r];
            if (c.vMerge == VMerge::Restart)
                for (int k = r + 1; k <= ends[r][ci]; ++k)
                    h += heights[k];
            const QRectF cell(l, 0, rgt - l, h);
            if (c.vMerge != VMerge::Continue) {
                if (c.shading) {
                    Item fill;
                    fill.kind = Item::Fill;
                    fill.z = 0;
                    fill.rect = cell;
                    fill.color = toColor(c.shading, Qt::white);
                    box.items.append(fill);
                }
                const Frame& f = frames[r][ci];
                const bool exact = row.exactHeight && row.heightPt > 0;
                const double line = exact ? 0 : topRoom[r];
                double dy = line + c.marginsPt[0] * kPx;
                const double room = h - line - (c.marginsPt[0] + c.marginsPt[2]) * kPx
                    - (!exact && ends[r][ci] + 1 == nRows ? bottomRoom : 0);
                if (c.vAlign == CellVAlign::Center)
                    dy += qMax(0.0, (room - f.height) / 2);
                else if (c.vAlign == CellVAlign::Bottom)
                    dy += qMax(0.0, room - f.height);
                for (Item it : f.items) {
                    it.move(QPointF(l + c.marginsPt[1] * kPx, dy));
                    it.restartRoom += c.marginsPt[0] * kPx;
                    it.roomBelow += c.marginsPt[2] * kPx;
                    box.items.append(it);
                }
                box.text += f.text;
                box.footnotes += f.footnotes;
            }
            auto border = [&](const DocBorder& b, const QLineF& seg) {
                if (!b.present)
                    return;
                Item it;
                it.kind = Item::Border;
                it.seg = seg;
                it.rect = QRectF(seg.p1(), seg.p2()).normalized().adjusted(-2, -2, 2, 2);
                it.width = b.widthPt * kPx;
                it.color = toColor(b.color, Qt::black);
                box.items.append(it);
            };
            const QRectF rowCell(l, 0, rgt - l, heights[r]);
            if (c.vMerge != VMerge::Continue)
                border(c.borders[BorderTop], QLineF(cell.topLeft(), cell.topRight()));
            border(c.borders[BorderLeft], QLineF(rowCell.topLeft(), rowCell.bottomLeft()));
            border(c.borders[BorderRight], QLineF(rowCell.topRight(), rowCell.bottomRight()));
            // The bottom line of a merged cell is drawn by its last row.
            const bool mergedOn = r + 1 < nRows && [&] {
                for (const DocCell& below : t.rows[r + 1].cells)
                    if (below.gridColumn == c.gridColumn && below.vMerge == VMerge::Continue)
                        return true;
                return false;
            }();
            if (!mergedOn && c.vMerge != VMerge::Restart)
                border(c.borders[BorderBottom], QLineF(rowCell.bottomLeft(), rowCell.bottomRight()));
            else if (!mergedOn)
                border(c.borders[BorderBottom], QLineF(rowCell.bottomLeft(), rowCell.bottomRight()));
        }
        out.append(box);
    }
    return out;
}

void DocumentLayouter::startPage()
{
    if (m_out->m_pages.size() >= kMaxPages)
        return; // keep writing onto the last page: a runaway document stays bounded
    if (m_page)
        m_pageNoteLists.append(m_pageNotes);
    auto* page = new DocPageData;
    const DocSection& s = section();
    page->size = QSizeF(s.pageWidthPt * kPx, s.pageHeightPt * kPx);
    page->section = m_section;
    page->pageInSection = m_pageInSection++;
    m_out->m_pages.append(page);
    m_page = page;
    m_left = s.marginLeftPt * kPx;
    m_width = qMax(20.0, (s.pageWidthPt - s.marginLeftPt - s.marginRightPt) * kPx);
    // The body starts below a header taller than the top margin, and ends above
    // a footer taller than the bottom one.
    const int pageNumber = int(m_out->m_pages.size());
    Ctx ctx;
    ctx.pageNumber = pageNumber;
    ctx.pageCount = pageNumber;
    auto storyHeight = [&](int story) {
        if (story < 0 || story >= m_doc.stories.size())
            return 0.0;
        if (const auto it = m_storyHeights.constFind(story); it != m_storyHeights.constEnd())
            return *it;
        const double h = layoutBlocks(m_doc.stories[story], m_width, ctx).height;
        m_storyHeights.insert(story, h);
        return h;
    };
    const double header = storyHeight(m_doc.headerFor(s, page->pageInSection, pageNumber));
    const double footer = storyHeight(m_doc.footerFor(s, page->pageInSection, pageNumber));
    m_top = qMax(s.marginTopPt * kPx, s.headerPt * kPx + header);
    m_bottom = qMin((s.pageHeightPt - s.marginBottomPt) * kPx, (s.pageHeightPt - s.footerPt) * kPx - footer);
    if (m_bottom - m_top < 40)
        m_bottom = m_top + 40;
    m_y = m_top;
    m_columnTop = m_columnBottom = m_top;
    m_wrapBoxes.clear();
    m_wrapPlaced.clear();
    setColumn(0);
    m_pendingBreak = false;
    m_pendingColumn = false;
    m_pageHasContent = false;
    m_prevAfter = 0;
    m_notesUsed = 0;
    m_pageNotes.clear();
    m_ctx.linePitch = s.linePitchPt * kPx;
}

DocumentLayouter::FlowState DocumentLayouter::flowState() const
{
    FlowState f;
    f.pages = m_out->m_pages.size();
    f.items = m_page->items.size();
    f.body = m_page->body.size();
    f.noteLists = m_pageNoteLists.size();
    f.wrapBoxes = m_wrapBoxes.size();
    f.notesNumbered = m_noteNumbers.size() + m_endnoteNumbers.size();
    f.y = m_y;
    f.notesUsed = m_notesUsed;
    f.columnTop = m_columnTop;
    f.columnBottom = m_columnBottom;
    f.bottom = m_bottom;
    f.column = m_column;
    f.pageInSection = m_pageInSection;
    f.hasContent = m_pageHasContent;
    f.prevContextual = m_prevContextual;
    f.prevAfter = m_prevAfter;
    f.pageNotes = m_pageNotes;
    f.wrapPlaced = m_wrapPlaced;
    f.prevStyle = m_prevStyle;
    return f;
}

void DocumentLayouter::restore(const FlowState& f)
{
    while (m_out->m_pages.size() > f.pages) {
        delete m_out->m_pages.takeLast();
    }
    m_page = m_out->m_pages.last();
    m_page->items.resize(f.items);
    m_page->body.truncate(f.body);
    m_pageNoteLists.resize(f.noteLists);
    m_wrapBoxes.resize(f.wrapBoxes);
    m_wrapPlaced = f.wrapPlaced;
    m_y = f.y;
    m_notesUsed = f.notesUsed;
    m_columnTop = f.columnTop;
    m_columnBottom = f.columnBottom;
    m_bottom = f.bottom;
    setColumn(f.column);
    m_pageInSection = f.pageInSection;
    m_pageHasContent = f.hasContent;
    m_prevContextual = f.prevContextual;
    m_prevAfter = f.prevAfter;
    m_pageNotes = f.pageNotes;
    m_prevStyle = f.prevStyle;
    m_pendingBreak = m_pendingColumn = false;
}

void DocumentLayouter::placeBlocks(int first, int end)
{
    for (int block = first; block < end; ++block) {
        if (m_doc.body[block].isTable()) {
            placeTable(laidTable(block));
            m_tables.remove(block);
        } else {
            const bool keepNext = m_doc.body[block].paragraph.props.keepNext;
            const double next = keepNext && block + 1 < end ? firstRowHeight(block + 1) : 0;
            placeParagraph(block, laidParagraph(block), next);
            m_paragraphs.remove(block);
        }
    }
}

void DocumentLayouter::balanceColumns(const FlowState& start, int first, int end)
{
    // Notes are numbered where first called: text that calls one is laid out once.
    if (m_noteNumbers.size() + m_endnoteNumbers.size() != start.notesNumbered)
        return;
    // The text as placed fills the columns from the top down: the tallest column
    // bounds the height to try, an equal share of all of them the least.
    const double high0 = qMax(m_y, m_columnBottom) - start.y;
    const double total = m_column * (m_columnBottom - start.y) + (m_y - start.y);
    if (high0 <= 0 || total <= 0)
        return;
    const int columns = section().columns;
    double low = total / columns, high = high0;
    auto fitsIn = [&](double height) {
        restore(start);
        m_bottom = qMin(start.bottom, start.y + height);
        placeBlocks(first, end);
        return m_out->m_pages.size() == start.pages && !m_pendingBreak;
    };
    // A few halvings find the height within a line's fraction.
    for (int i = 0; i < 8 && high - low > 2; ++i) {
        const double mid = (low + high) / 2;
        if (fitsIn(mid))
            high = mid;
        else
            low = mid;
    }
    if (!fitsIn(high)) {
        // Not even as placed first (the columns began above): lay it out as it was.
        restore(start);
        placeBlocks(first, end);
    }
    // The section after goes on below the tallest column, with the page's own foot.
    m_columnBottom = qMax(m_columnBottom, m_y);
    m_bottom = start.bottom;
}

void DocumentLayouter::setColumn(int column)
{
    const DocSection& s = section();
    const double left = s.marginLeftPt * kPx;
    const double total = qMax(20.0, (s.pageWidthPt - s.marginLeftPt - s.marginRightPt) * kPx);
    m_column = column;
    if (s.columns <= 1) {
        m_left = left;
        m_width = total;
    } else if (!s.columnWidthsPt.isEmpty()) {
        double x = left;
        for (int i = 0; i < column && i < s.columnWidthsPt.size(); ++i)
            x += (s.columnWidthsPt[i] + s.columnSpacesPt.value(i)) * kPx;
        m_left = x;
        m_width = qMax(20.0, s.columnWidthsPt.value(column, 72) * kPx);
    } else {
        const double space = s.columnSpacePt * kPx;
        const double w = qMax(20.0, (total - space * (s.columns - 1)) / s.columns);
        m_left = left + column * (w + space);
        m_width = w;
    }
}

void DocumentLayouter::nextColumn()
{
    const DocSection& s = section();
    if (m_column + 1 >= s.columns || m_out->m_pages.size() >= kMaxPages) {
        startPage();
        return;
    }
    m_columnBottom = qMax(m_columnBottom, m_y);
    const double before = m_left + m_width;
    setColumn(m_column + 1);
    if (s.columnSeparator) {
        // A line down the middle of the space between the two columns.
        Item rule;
        rule.kind = Item::Border;
        const double x = (before + m_left) / 2;
        rule.seg = QLineF(x, m_columnTop, x, m_bottom);
        rule.rect = QRectF(rule.seg.p1(), rule.seg.p2()).adjusted(-1, -1, 1, 1);
        rule.width = 0.5 * kPx;
        rule.color = Qt::black;
        m_page->items.append(rule);
    }
    m_y = m_columnTop;
    m_pageHasContent = false;
    m_prevAfter = 0;
    m_pendingBreak = false;
    m_pendingColumn = false;
}

double DocumentLayouter::notesHeight(const QList<int>& notes) const
{
    double h = 0;
    for (int id : notes)
        h += m_noteFrames.value(id).height;
    if (h > 0 && m_pageNotes.isEmpty())
        h += kNoteSeparatorPt * kPx; // the separator line and its space
    return h;
}

bool DocumentLayouter::fits(double height, const QList<int>& notes) const
{
    return m_y + height + m_notesUsed + notesHeight(notes) <= m_bottom + 0.01;
}

void DocumentLayouter::layoutNotes(const QList<int>& notes)
{
    for (int id : notes)
        if (!m_noteFrames.contains(id)) {
            Ctx ctx = m_ctx;
            ctx.noteMark = noteNumber(id);
            m_noteFrames.insert(id, layoutBlocks(m_doc.footnotes.value(id), m_width, ctx));
        }
}

void DocumentLayouter::addNotes(const QList<int>& notes)
{
    if (notes.isEmpty())
        return;
    m_notesUsed += notesHeight(notes);
    m_pageNotes += notes;
}

void DocumentLayouter::placeRow(const ParaRow& row, double left)
{
    for (Item it : row.items) {
        it.move(QPointF(left, m_y));
        m_page->items.append(it);
    }
    if (!row.text.isEmpty())
        m_page->body += row.text + QLatin1Char('\n');
    placeFloats(row, m_y);
    addNotes(row.footnotes);
    m_y += row.height;
    m_pageHasContent = true;
}

QRectF DocumentLayouter::floatRect(const DocPicture& pic, double rowTop) const
{
    const DocSection& s = section();
    const QRectF margins(s.marginLeftPt * kPx, s.marginTopPt * kPx,
                         (s.pageWidthPt - s.marginLeftPt - s.marginRightPt) * kPx,
                         (s.pageHeightPt - s.marginTopPt - s.marginBottomPt) * kPx);
    const QSizeF size(pic.widthPt * kPx, pic.heightPt * kPx);
    const auto [boxH, boxV] = floatBoxes(pic, m_page->size, margins, QRectF(m_left, 0, m_width, 0), rowTop);
    return QRectF(floatPosition(pic, size, boxH, boxV), size);
}

void DocumentLayouter::addWrapBox(const DocPicture& pic, const QRectF& rect)
{
    // Text goes around a box it wraps (beside it) or stops above it and goes on
    // below (across the whole page), kept its distance away.
    if (pic.behindText || pic.wrap == DocWrap::None || m_wrapPlaced.contains(&pic)
        || m_wrapBoxes.size() >= 256)
        return;
    m_wrapPlaced.insert(&pic);
    QRectF box = rect.adjusted(-pic.wrapDistPt[0] * kPx, -pic.wrapDistPt[1] * kPx, pic.wrapDistPt[2] * kPx,
                               pic.wrapDistPt[3] * kPx);
    if (pic.wrap == DocWrap::TopAndBottom)
        box = QRectF(0, box.top(), m_page->size.width(), box.height());
    // Text on one side only: the other side is taken to the page's edge.
    else if (pic.wrapSide == DocPicture::WrapSide::Left)
        box.setRight(qMax(box.right(), m_page->size.width()));
    else if (pic.wrapSide == DocPicture::WrapSide::Right)
        box.setLeft(qMin(box.left(), 0.0));
    m_wrapBoxes.append(box);
}

void DocumentLayouter::placeFloats(const ParaRow& row, double rowTop)
{
    for (const auto& pic : row.floats) {
        const QRectF rect = floatRect(*pic, rowTop);
        QString text;
        addShape(*pic, rect, pic->behindText ? 0 : 1, m_ctx, m_page->items, text);
        m_page->body += text;
        addWrapBox(*pic, rect);
    }
}

const LaidParagraph& DocumentLayouter::laidParagraph(int block)
{
    auto it = m_paragraphs.find(block);
    if (it == m_paragraphs.end())
        it = m_paragraphs.insert(block, layoutParagraph(m_doc.body[block].paragraph, m_width, m_ctx));
    return *it;
}

const QList<TableRowBox>& DocumentLayouter::laidTable(int block)
{
    auto it = m_tables.find(block);
    if (it == m_tables.end())
        it = m_tables.insert(block, layoutTable(*m_doc.body[block].table, m_width, m_ctx));
    return *it;
}

bool DocumentLayouter::endsSectionEmpty(const DocParagraph& p) const
{
    if (p.sectionBreak < 0 || p.sectionBreak + 1 >= m_doc.sections.size()
        || m_doc.sections[p.sectionBreak + 1].start == SectionStart::Continuous || !p.numberText.isEmpty())
        return false;
    for (const DocInline& in : p.inlines)
        if (in.kind != DocInline::Text || !in.text.isEmpty())
            return false;
    return true;
}

double DocumentLayouter::firstRowHeight(int block)
{
    if (block >= m_doc.body.size())
        return 0;
    if (m_doc.body[block].isTable()) {
        const QList<TableRowBox>& rows = laidTable(block);
        return rows.isEmpty() ? 0 : rows.first().height;
    }
    const LaidParagraph& lp = laidParagraph(block);
    return lp.before + (lp.rows.isEmpty() ? 0 : lp.rows.first().height);
}

void DocumentLayouter::placeParagraph(int index, const LaidParagraph& laid, double nextFirstRow)
{
    const DocParagraph& p = m_doc.body[index].paragraph;
    const ParaProps& pp = p.props;
    if (m_pendingBreak && !m_pendingColumn && endsSectionEmpty(p)) {
        // A page break just before the empty paragraph that ends a section: the
        // next section's new page is the page the break asks for, and the empty
        // paragraph starts none of its own.
        m_pendingBreak = false;
        m_prevStyle = pp.styleId;
        m_prevContextual = pp.contextualSpacing;
        return;
    }
    if (hiddenParagraph(p))
        return;
    if (m_pendingBreak || (pp.pageBreakBefore && m_pageHasContent))
        breakBefore(m_pendingBreak && m_pendingColumn);
    // Paragraphs of one style that ask for it drop the space between them, the
    // one's space after as well as the other's before.
    const bool contextual = pp.contextualSpacing && m_prevContextual && m_prevStyle == pp.styleId;
    const double spaceAbove = contextual ? -m_prevAfter : spaceBetween(m_prevAfter, laid.before);
    // Boxes the text wraps around, the paragraph's own among them, that stand
    // beside its lines: the lines are laid out again in the room they leave.
    const double textTop = m_y + spaceAbove;
    for (const ParaRow& r : laid.rows)
        for (const auto& pic : r.floats)
            if (pic->wrap != DocWrap::None)
                addWrapBox(*pic, floatRect(*pic, textTop));
    double laidHeight = 0;
    for (const ParaRow& r : laid.rows)
        laidHeight += r.height;
    bool beside = false;
    for (const QRectF& b : m_wrapBoxes)
        beside |= b.bottom() > textTop && b.top() < textTop + laidHeight && b.right() > m_left
            && b.left() < m_left + m_width;
    LaidParagraph wrapped;
    if (beside) {
        WrapGeometry geometry;
        geometry.top = textTop;
        geometry.left = m_left;
        geometry.boxes = &m_wrapBoxes;
        wrapped = layoutParagraph(p, m_width, m_ctx, &geometry);
    }
    const LaidParagraph& lp = beside ? wrapped : laid;
    const double before = contextual ? -m_prevAfter : spaceBetween(m_prevAfter, lp.before);
    double total = before;
    for (const ParaRow& r : lp.rows)
        total += r.height;
    const double pageRoom = m_bottom - m_top;
    bool hasBreak = false;
    for (const ParaRow& r : lp.rows)
        hasBreak |= r.breakBefore;
    if (m_pageHasContent && !fits(total, {}) && endsSectionEmpty(p)) {
        // The empty paragraph that ends a section before a new page starts none of
        // its own where it does not fit: it stays at the page's foot, taking no room.
        m_prevStyle = pp.styleId;
        m_prevContextual = pp.contextualSpacing;
        return;
    }
    bool movedOn = false; // to the next column or page by the flow, not by a break
    if (m_pageHasContent && !hasBreak) {
        // Kept together, or with the next paragraph: moved whole when that fits a page.
        if (pp.keepLines && total <= pageRoom && !fits(total, {})) {
            nextColumn();
            movedOn = true;
        } else if (pp.keepNext && total + nextFirstRow <= pageRoom && !fits(total + nextFirstRow, {})) {
            nextColumn();
            movedOn = true;
        }
    }
    for (const ParaRow& row : lp.rows)
        layoutNotes(row.footnotes);
    // Widows and orphans: never one line of a paragraph alone at a page's foot or head.
    int forcedBreak = -1;
    if (pp.widowControl && lp.rows.size() >= 2 && !hasBreak) {
        double y = m_y + (m_pageHasContent ? before : 0);
        int fit = 0;
        double notes = m_notesUsed;
        bool separator = !m_pageNotes.isEmpty(); // the first note on a page brings the rule above it
        for (const ParaRow& r : lp.rows) {
            double n = 0;
            for (int id : r.footnotes)
                n += m_noteFrames.value(id).height;
            if (n > 0 && !separator) {
                n += kNoteSeparatorPt * kPx;
                separator = true;
            }
            if (y + r.height + notes + n > m_bottom + 0.01)
                break;
            y += r.height;
            notes += n;
            ++fit;
        }
        const int n = int(lp.rows.size());
        if (fit < n) {
            if (fit == 1 && m_pageHasContent)
                forcedBreak = 0;
            else if (fit == n - 1 && n >= 3)
                forcedBreak = n - 2;
            else if (fit == n - 1 && n == 2 && m_pageHasContent)
                forcedBreak = 0;
        }
    }
    if (forcedBreak == 0 && m_pageHasContent) {
        nextColumn();
        forcedBreak = -1;
        movedOn = true;
    }
    // Kept at a page's top after a break, as the reference word processor does,
    // whole there; a paragraph the flow moves on starts its column with its text,
    // as the line after a full column does.
    m_y += movedOn ? 0 : contextual ? -m_prevAfter : spaceBetween(m_prevAfter, lp.before);
    for (int i = 0; i < lp.rows.size(); ++i) {
        const ParaRow& row = lp.rows[i];
        if (row.breakBefore)
            breakBefore(row.columnBreak);
        else if (i == forcedBreak || (m_pageHasContent && !fits(row.height, row.footnotes)))
            nextColumn();
        placeRow(row, m_left);
    }
    m_y += lp.after;
    m_prevAfter = lp.after;
    m_pendingBreak = lp.breakAfter;
    m_pendingColumn = lp.columnBreakAfter;
    m_prevStyle = pp.styleId;
    m_prevContextual = pp.contextualSpacing;
}

void DocumentLayouter::placeTable(const QList<TableRowBox>& rows)
{
    if (m_pendingBreak)
        breakBefore(m_pendingColumn);
    int headerRows = 0;
    while (headerRows < rows.size() && rows[headerRows].header)
        ++headerRows;
    auto place = [&](const TableRowBox& row) {
        ParaRow pr;
        pr.items = row.items;
        pr.text = row.text;
        pr.height = row.height;
        pr.footnotes = row.footnotes;
        placeRow(pr, m_left);
    };
    auto nextPart = [&](int r) {
        nextColumn();
        // Heading rows repeat at the top of every page the table reaches.
        if (r >= headerRows)
            for (int h = 0; h < headerRows; ++h) {
                TableRowBox repeat = rows[h];
                repeat.footnotes.clear();
                place(repeat);
            }
    };
    // A row that would have room on no page is cut where the page ends
    // (also a row that may not be split, which could not be shown whole).
    const double minRoom = 12 * kPx;
    for (int r = 0; r < rows.size(); ++r) {
        TableRowBox row = rows[r];
        layoutNotes(row.footnotes);
        for (int guard = 0; guard < kMaxPages; ++guard) {
            if (fits(row.height, row.footnotes) || m_out->m_pages.size() >= kMaxPages) {
                place(row);
                break;
            }
            const double room = m_bottom - m_y - m_notesUsed - notesHeight(row.footnotes);
            const double pageRoom = m_bottom - m_top;
            const bool tooTall = row.height > pageRoom;
            TableRowBox head, tail;
            if ((!row.cantSplit || tooTall) && room >= minRoom && splitRow(row, room, head, tail)) {
                place(head);
                nextPart(r);
                row = tail;
                continue;
            }
            if (!m_pageHasContent) {
                place(row); // nothing to cut it at: it runs over the page's foot
                break;
            }
            nextPart(r);
        }
    }
    m_prevStyle.clear();
    m_prevContextual = false;
    m_prevAfter = 0;
}

// Whether blocks show the page's number or the page count anywhere: in their
// paragraphs, their tables' cells or their shapes' text.
static bool hasPageFields(const QList<DocBlock>& blocks, int depth = 0);

static bool hasPageFields(const DocPicture& pic, int depth)
{
    if (depth > 64)
        return false;
    if (pic.text && hasPageFields(*pic.text, depth + 1))
        return true;
    for (const auto& part : pic.parts)
        if (hasPageFields(*part, depth + 1))
            return true;
    return false;
}

static bool hasPageFields(const QList<DocBlock>& blocks, int depth)
{
    if (depth > 64)
        return false;
    for (const DocBlock& b : blocks) {
        if (b.isTable()) {
            for (const DocRow& r : b.table->rows)
                for (const DocCell& c : r.cells)
                    if (hasPageFields(c.blocks, depth + 1))
                        return true;
            continue;
        }
        for (const DocInline& in : b.paragraph.inlines) {
            if (in.kind == DocInline::PageNumber || in.kind == DocInline::PageCount)
                return true;
            if (in.picture && hasPageFields(*in.picture, depth + 1))
                return true;
        }
    }
    return false;
}

void DocumentLayouter::finishPages()
{
    m_pageNoteLists.append(m_pageNotes);
    const int count = int(m_out->m_pages.size());
    // Page numbers count on through the document; a section may start again.
    QList<int> numbers(count, 1);
    for (int i = 0; i < count; ++i) {
        numbers[i] = shownPageNumber(m_doc, *m_out->m_pages[i], i > 0 ? numbers[i - 1] : 0);
    }
    QHash<qint64, Frame> fixedStories; // by story and section
    for (int i = 0; i < count; ++i) {
        DocPageData* page = m_out->m_pages[i];
        const DocSection& s = m_doc.sections[page->section];
        const double left = s.marginLeftPt * kPx;
        const double width = qMax(20.0, (s.pageWidthPt - s.marginLeftPt - s.marginRightPt) * kPx);
        Ctx ctx;
        ctx.pageNumber = numbers[i];
        ctx.pageFormat = s.pageNumberFormat;
        ctx.pageCount = count;
        ctx.linePitch = 0;
        ctx.onPage = true;
        ctx.origin = QPointF(left, 0);
        ctx.pageSize = page->size;
        ctx.margins = QRectF(left, s.marginTopPt * kPx, width,
                             (s.pageHeightPt - s.marginTopPt - s.marginBottomPt) * kPx);
        auto story = [&](int index) -> Frame {
            if (index < 0 || index >= m_doc.stories.size())
                return {};
            // A story without page fields looks the same on every page of a section.
            const qint64 key = (qint64(index) << 24) | page->section;
            const bool fixed = !hasPageFields(m_doc.stories[index]);
            if (fixed)
                if (const auto it = fixedStories.constFind(key); it != fixedStories.constEnd())
                    return *it;
            Frame f = layoutBlocks(m_doc.stories[index], width, ctx);
            if (fixed)
                fixedStories.insert(key, f);
            return f;
        };
        const Frame header = story(m_doc.headerFor(s, page->pageInSection, i + 1));
        const Frame footer = story(m_doc.footerFor(s, page->pageInSection, i + 1));
        QList<Item> items;
        for (Item it : header.items) {
            it.move(QPointF(left, s.headerPt * kPx));
            items.append(it);
        }
        const double footerTop = (s.pageHeightPt - s.footerPt) * kPx - footer.height;
        for (Item it : footer.items) {
            it.move(QPointF(left, footerTop));
            items.append(it);
        }
        page->header = header.text;
        page->footer = footer.text;
        // Footnotes stand at the foot of the body, under a short rule.
        const QList<int>& notes = m_pageNoteLists.value(i);
        if (!notes.isEmpty()) {
            double h = 0;
            for (int id : notes)
                h += m_noteFrames.value(id).height;
            const double bodyBottom = qMin((s.pageHeightPt - s.marginBottomPt) * kPx, footerTop);
            double y = bodyBottom - h;
            Item rule;
            rule.kind = Item::Border;
            rule.seg = QLineF(left, y - 6 * kPx, left + 144 * kPx, y - 6 * kPx);
            rule.rect = QRectF(rule.seg.p1(), rule.seg.p2()).adjusted(-1, -1, 1, 1);
            rule.width = 0.5 * kPx;
            rule.color = Qt::black;
            items.append(rule);
            for (int id : notes) {
                const Frame& f = m_noteFrames[id];
                for (Item it : f.items) {
                    it.move(QPointF(left, y));
                    items.append(it);
                }
                page->notes += f.text;
                y += f.height;
            }
        }
        page->items = items + page->items;
    }
}

std::shared_ptr<DocumentPages> DocumentLayouter::run()
{
    m_out = std::make_shared<DocumentPages>();
    m_section = 0;
    startPage();
    int block = 0;
    for (int s = 0; s < m_doc.sections.size(); ++s) {
        const DocSection& sec = m_doc.sections[s];
        if (s > 0) {
            const DocSection& prev = m_doc.sections[s - 1];
            const bool samePage = qFuzzyCompare(prev.pageWidthPt, sec.pageWidthPt)
                && qFuzzyCompare(prev.pageHeightPt, sec.pageHeightPt);
            m_section = s;
            if (sec.start == SectionStart::Continuous && samePage) {
                // Goes on on the same page with the new section's margins and
                // columns, below the lowest text of the section before.
                m_y = qMax(m_y, m_columnBottom);
                m_columnTop = m_columnBottom = m_y;
                setColumn(0);
                m_ctx.linePitch = sec.linePitchPt * kPx;
            } else {
                m_pageInSection = 0;
                startPage();
                // Odd and even count the numbers the pages show (a section
                // numbered again from 1 starts on an odd page as it is).
                // The page left blank before a section that starts on the other
                // side is not shown (as the reference's pages leave it out), only
                // counted.
                int number = 0;
                for (const DocPageData* page : std::as_const(m_out->m_pages))
                    number = shownPageNumber(m_doc, *page, number);
                if ((sec.start == SectionStart::EvenPage && number % 2 == 1)
                    || (sec.start == SectionStart::OddPage && number % 2 == 0))
                    m_page->afterBlank = true;
            }
        }
        m_ctx.linePitch = sec.linePitchPt * kPx;
        const int end = qMin(sec.endBlock, int(m_doc.body.size()));
        const FlowState start = flowState();
        const int first = block;
        placeBlocks(first, end);
        block = end;
        // Columns that a continuous section ends stand balanced: as tall as the
        // shortest height that holds their text on the page.
        const bool continuousNext = s + 1 < m_doc.sections.size()
            && m_doc.sections[s + 1].start == SectionStart::Continuous
            && qFuzzyCompare(m_doc.sections[s + 1].pageWidthPt, sec.pageWidthPt)
            && qFuzzyCompare(m_doc.sections[s + 1].pageHeightPt, sec.pageHeightPt);
        if (sec.columns > 1 && continuousNext && end > first && m_out->m_pages.size() == start.pages
            && !m_pendingBreak)
            balanceColumns(start, first, end);
    }
    // Endnotes after the text, in the order the text calls them.
    if (m_pendingBreak)
        startPage(); // a document ending in a page break ends with an empty page
    bool anyEndnote = false;
    for (int id : m_doc.endnoteOrder)
        anyEndnote |= m_doc.endnotes.contains(id);
    if (anyEndnote) {
        // On a page of their own after the text (the section added for them has
        // started one).
        if (m_pageHasContent)
            startPage();
        for (int id : m_doc.endnoteOrder) {
            if (!m_doc.endnotes.contains(id))
                continue;
            Ctx ctx = m_ctx;
            ctx.noteMark = m_endnoteNumbers.value(id, 1);
            ctx.endnote = true;
            for (const DocBlock& b : m_doc.endnotes.value(id)) {
                if (b.isTable()) {
                    placeTable(layoutTable(*b.table, m_width, ctx));
                    continue;
                }
                const LaidParagraph lp = layoutParagraph(b.paragraph, m_width, ctx);
                m_y += lp.before;
                for (const ParaRow& row : lp.rows) {
                    if (m_pageHasContent && !fits(row.height, {}))
                        startPage();
                    placeRow(row, m_left);
                }
                m_y += lp.after;
            }
        }
    }
    finishPages();
    return m_out;
}

QHash<int, int> DocumentLayouter::noteNumbersByPage() const
{
    QHash<int, int> out;
    bool changed = false;
    for (qsizetype i = 0; i < m_pageNoteLists.size() && i < m_out->m_pages.size(); ++i) {
        const bool restart = m_doc.sections.value(m_out->m_pages[i]->section).footnotesEachPage;
        int n = 0;
        for (int id : m_pageNoteLists[i]) {
            const int number = restart ? ++n : m_noteNumbers.value(id);
            changed |= number != noteNumber(id);
            out.insert(id, number);
        }
    }
    return changed ? out : QHash<int, int>();
}

DocumentPages::DocumentPages()
    : m_drawCache(std::make_unique<DrawCache>())
{
}

DocumentPages::~DocumentPages()
{
    qDeleteAll(m_pages);
}

int DocumentPages::pageCount() const
{
    return int(m_pages.size());
}

QSizeF DocumentPages::pageSize(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages[page]->size : QSizeF();
}

QString DocumentPages::pageText(int page) const
{
    if (page < 0 || page >= m_pages.size())
        return {};
    const DocPageData* p = m_pages[page];
    return p->header + p->body + p->notes + p->footer;
}

// Lays a text source out again on the calling thread, line by line with the widths
// the worker measured, so the lines break where they broke there.
static std::shared_ptr<QTextLayout> relayout(const TextSource& source)
{
    auto layout = std::make_shared<QTextLayout>(source.text, source.font, layoutDevice());
    layout->setFormats(source.formats);
    layout->setTextOption(source.option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (const TextSource::LinePlace& place : source.lines) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(place.width);
        line.setPosition(place.position);
    }
    layout->endLayout();
    return layout;
}

void DocumentPages::paint(int page, QPainter* painter, const QRectF& clip) const
{
    if (page < 0 || page >= m_pages.size())
        return;
    const DocPageData* p = m_pages[page];
    // Layouts rebuilt on the UI thread are kept for the next paint: that thread
    // lives as long as the program, and so do its font engines. Any other thread
    // rebuilds what it draws for this call only.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool onUiThread = app && QThread::currentThread() == app->thread();
    DrawCache local;
    DrawCache& cache = onUiThread ? *m_drawCache : local;
    if (onUiThread && cache.layouts.size() > kMaxKeptLayouts)
        cache.layouts.clear();
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), p->size), Qt::IntersectClip);
    for (int z = 0; z < 2; ++z) {
        for (const Item& it : p->items) {
            if (it.z != z)
                continue;
            if (clip.isValid() && !it.rect.intersects(clip) && it.kind != Item::Border)
                continue;
            switch (it.kind) {
            case Item::Fill:
                painter->fillRect(it.rect, it.color);
                break;
            case Item::Image:
                if (it.image)
                    painter->drawImage(it.rect, *it.image);
                break;
            case Item::Border: {
                QPen pen(it.color, it.width, Qt::SolidLine,
                         it.dash == Item::Dots ? Qt::RoundCap : Qt::FlatCap);
                if (it.dash != Item::Solid && it.width > 0 && it.dashStep > it.width) {
                    const qreal step = it.dashStep / it.width; // in pen widths
                    pen.setDashPattern(it.dash == Item::Dots ? QList<qreal>{0.01, step - 0.01}
                                                             : QList<qreal>{step * 0.6, step * 0.4});
                }
                painter->setPen(pen);
                painter->drawLine(it.seg);
                break;
            }
            case Item::Line: {
                std::shared_ptr<QTextLayout>& layout = cache.layouts[it.source.get()];
                if (!layout)
                    layout = relayout(*it.source);
                if (it.line < layout->lineCount())
                    layout->lineAt(it.line).draw(painter, it.pos);
                break;
            }
            }
        }
    }
    painter->restore();
}

QImage DocumentPages::renderPage(int page, double dpi) const
{
    const QSizeF size = pageSize(page) * (dpi / 96.0);
    QImage img(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    painter.scale(dpi / 96.0, dpi / 96.0);
    paint(page, &painter);
    return img;
}

// Endnotes stand after the text on pages of their own, as the reference word
// processor prints them: pages of the last section's size, margins of 2 cm and
// no header or footer. They are laid out in a section of their own after the
// document's last, which holds no text.
static const DocModel& withEndnotePages(const DocModel& doc, std::optional<DocModel>& copy)
{
    const bool any = std::any_of(doc.endnoteOrder.begin(), doc.endnoteOrder.end(),
                                 [&](int id) { return doc.endnotes.contains(id); });
    if (!any || doc.sections.isEmpty())
        return doc;
    copy = doc;
    DocSection s;
    const DocSection& last = doc.sections.last();
    s.pageWidthPt = last.pageWidthPt;
    s.pageHeightPt = last.pageHeightPt;
    s.marginTopPt = s.marginBottomPt = s.marginLeftPt = s.marginRightPt = 72 / 2.54 * 2;
    s.footnotesEachPage = last.footnotesEachPage;
    s.endBlock = int(doc.body.size());
    copy->sections.append(s);
    return *copy;
}

std::shared_ptr<const DocumentPages> layoutDocument(const DocModel& model)
{
    std::optional<DocModel> copy;
    const DocModel& doc = withEndnotePages(model, copy);
    auto layouter = std::make_unique<DocumentLayouter>(doc);
    std::shared_ptr<DocumentPages> pages = layouter->run();
    // Footnotes numbered again on each page show numbers known once the pages
    // are: the text is laid out again with them, and once more if that moved a
    // note to another page (a narrower mark can pull a line back).
    const bool eachPage = std::any_of(doc.sections.begin(), doc.sections.end(),
                                      [](const DocSection& s) { return s.footnotesEachPage; });
    for (int pass = 0; eachPage && !doc.footnotes.isEmpty() && pass < 2; ++pass) {
        const QHash<int, int> numbers = layouter->noteNumbersByPage();
        if (numbers.isEmpty())
            break;
        layouter = std::make_unique<DocumentLayouter>(doc);
        layouter->presetNoteNumbers(numbers);
        pages = layouter->run();
    }
    return pages;
}

std::shared_ptr<const DocumentPages> layoutDocx(const QByteArray& docx, EngineError* error)
{
    std::optional<DocModel> doc = readDocModel(docx, error);
    if (!doc)
        return nullptr;
    return layoutDocument(*doc);
}
