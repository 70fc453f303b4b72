#include "doclayout/EmfPicture.h"

#include "doclayout/DocumentLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <cstring>

namespace {

// Record types this player draws or keeps state from; others are skipped.
enum : quint32 {
    kHeader = 1,
    kPolygon = 3,
    kPolyline = 4,
    kPolyPolygon = 8,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kEof = 14,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kMoveTo = 27,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kLineTo = 54,
    kStretchDiBits = 81,
    kCreateFont = 82,
    kExtTextOutW = 84,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyPolygon16 = 91,
    kExtCreatePen = 95,
};

constexpr int kMaxRecords = 100000;
constexpr int kMaxSavedStates = 1000;
// Characters drawn in all: a picture's labels are a few thousand at most, and a
// file of millions drawn one by one would keep the page waiting for seconds.
constexpr qint64 kMaxGlyphs = 100000;
constexpr quint32 kMaxObjects = 65536;
constexpr double kFar = 1e6; // shapes reaching further from the image are not drawn

struct Object {
    enum Kind { Pen, Brush, Font } kind = Pen;
    QColor color;
    bool none = false; // a null pen or a hollow brush
    double width = 0; // pen width in logical units
    int height = 0; // font height in logical units: < 0 the em, > 0 the cell
    int weight = 400;
    int escapement = 0; // the font's baseline turned this many tenths of a degree anticlockwise
    bool italic = false;
    QString face;
};

struct State {
    int mapMode = 1;
    QPointF winOrg, vpOrg;
    QSizeF winExt{1, 1}, vpExt{1, 1};
    QTransform world;
    Object pen{Object::Pen, Qt::black, false, 0};
    Object brush{Object::Brush, Qt::white, false, 0};
    Object font{Object::Font, Qt::black, false, 0, -12};
    QColor textColor = Qt::black;
    quint32 textAlign = 0;
    bool winding = false;
    QPointF current;
};

class Reader {
public:
    Reader(const uchar* p, qsizetype n)
        : m_p(p)
        , m_n(n)
    {
    }
    bool has(qsizetype off, qsizetype len) const
    {
        return off >= 0 && len >= 0 && off <= m_n && len <= m_n - off;
    }
    quint32 u32(qsizetype off) const
    {
        if (!has(off, 4))
            return 0;
        return quint32(m_p[off]) | quint32(m_p[off + 1]) << 8 | quint32(m_p[off + 2]) << 16
            | quint32(m_p[off + 3]) << 24;
    }
    qint32 i32(qsizetype off) const { return qint32(u32(off)); }
    qint16 i16(qsizetype off) const { return has(off, 2) ? qint16(m_p[off] | m_p[off + 1] << 8) : 0; }
    float f32(qsizetype off) const
    {
        const quint32 v = u32(off);
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    QColor color(qsizetype off) const
    {
        return has(off, 4) ? QColor(m_p[off], m_p[off + 1], m_p[off + 2]) : QColor(Qt::black);
    }
    QString utf16(qsizetype off, qsizetype chars) const
    {
        if (chars <= 0 || !has(off, chars * 2))
            return {};
        QString s(chars, Qt::Uninitialized);
        for (qsizetype i = 0; i < chars; ++i)
            s[i] = QChar(ushort(m_p[off + 2 * i] | m_p[off + 2 * i + 1] << 8));
        return s;
    }
    const uchar* data(qsizetype off) const { return m_p + off; }
    qsizetype size() const { return m_n; }

private:
    const uchar* m_p;
    qsizetype m_n;
};

class Player {
public:
    Player(const QByteArray& bytes, QSize size)
        : m_all(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size())
    {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    }

    EmfPicture play()
    {
        if (!header())
            return {};
        {
            QPainter painter(&m_image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            m_painter = &painter;
            qsizetype at = 0;
            for (int n = 0; n < kMaxRecords; ++n) {
                if (!m_all.has(at, 8))
                    break;
                const quint32 type = m_all.u32(at);
                const quint32 len = m_all.u32(at + 4);
                if (len < 8 || len % 4 != 0 || !m_all.has(at, len))
                    break; // damaged: keep what was drawn
                if (type == kEof)
                    break;
                record(type, Reader(m_all.data(at), len));
                at += len;
            }
            m_painter = nullptr;
        }
        endLine();
        return {m_image, m_text};
    }

private:
    bool header()
    {
        if (m_image.isNull())
            return false;
        // The picture's frame (hundredths of a millimetre) in device units, shown
        // over the whole image; the bounds (device units) when the frame is empty.
        const QRectF bounds(QPointF(m_all.i32(8), m_all.i32(12)),
                            QPointF(m_all.i32(16) + 1.0, m_all.i32(20) + 1.0));
        const double devW = m_all.i32(72), devH = m_all.i32(76), mmW = m_all.i32(80), mmH = m_all.i32(84);
        QRectF frame;
        if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
            m_pxPerMm = QSizeF(devW / mmW, devH / mmH);
            frame = QRectF(QPointF(m_all.i32(24), m_all.i32(28)) / 100.0,
                           QPointF(m_all.i32(32), m_all.i32(36)) / 100.0);
            frame = QRectF(frame.left() * m_pxPerMm.width(), frame.top() * m_pxPerMm.height(),
                           frame.width() * m_pxPerMm.width(), frame.height() * m_pxPerMm.height());
        }
        if (!(frame.width() > 0 && frame.height() > 0))
            frame = bounds;
        if (!(frame.width() > 0 && frame.height() > 0))
            return false;
        m_toImage = QTransform::fromTranslate(-frame.left(), -frame.top())
            * QTransform::fromScale(m_image.width() / frame.width(), m_image.height() / frame.height());
        return true;
    }

    // Logical coordinates to the image's pixels.
    QTransform transform() const
    {
        QTransform page;
        const State& s = m_state;
        if (s.mapMode == 7 || s.mapMode == 8) { // isotropic, anisotropic
            double sx = s.winExt.width() ? s.vpExt.width() / s.winExt.width() : 1;
            double sy = s.winExt.height() ? s.vpExt.height() / s.winExt.height() : 1;
            if (s.mapMode == 7) {
                const double m = qMin(std::abs(sx), std::abs(sy));
                sx = sx < 0 ? -m : m;
                sy = sy < 0 ? -m : m;
            }
            page = QTransform(sx, 0, 0, sy, s.vpOrg.x() - s.winOrg.x() * sx, s.vpOrg.y() - s.winOrg.y() * sy);
        } else if (s.mapMode >= 2 && s.mapMode <= 6) {
            // Fixed units, y upwards: tenths and hundredths of a millimetre,
            // hundredths and thousandths of an inch, twips.
            static const double mm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
            const double sx = mm[s.mapMode - 2] * m_pxPerMm.width(),
                         sy = -mm[s.mapMode - 2] * m_pxPerMm.height();
            page = QTransform(sx, 0, 0, sy, s.vpOrg.x() - s.winOrg.x() * sx, s.vpOrg.y() - s.winOrg.y() * sy);
        } else {
            page = QTransform::fromTranslate(s.vpOrg.x() - s.winOrg.x(), s.vpOrg.y() - s.winOrg.y());
        }
        return s.world * page * m_toImage;
    }

    static bool sane(const QTransform& t)
    {
        const double v[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
        for (double x : v)
            if (!std::isfinite(x) || std::abs(x) > kFar)
                return false;
        return true;
    }

    bool withinReach(const QRectF& r) const
    {
        return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right())
            && std::isfinite(r.bottom()) && r.left() > -kFar && r.top() > -kFar && r.right() < kFar
            && r.bottom() < kFar;
    }

    void drawPath(const QPainterPath& logical, bool fill)
    {
        const QTransform t = transform();
        if (!sane(t))
            return;
        QPainterPath path = t.map(logical);
        if (!withinReach(path.boundingRect()))
            return;
        path.setFillRule(m_state.winding ? Qt::WindingFill : Qt::OddEvenFill);
        if (fill && !m_state.brush.none)
            m_painter->fillPath(path, m_state.brush.color);
        if (!m_state.pen.none) {
            const double scale = std::sqrt(std::abs(t.determinant()));
            const double w = qMin(m_state.pen.width * scale, double(m_image.width() + m_image.height()));
            QPen pen(m_state.pen.color, qMax(1.0, w));
            pen.setJoinStyle(Qt::MiterJoin);
            m_painter->strokePath(path, pen);
        }
    }

    // `count` points from `off` on: pairs of 16-bit values when `small`, of 32-bit
    // ones otherwise; none when the record is too short for them.
    static QList<QPointF> points(const Reader& r, qsizetype off, quint32 count, bool small)
    {
        const qsizetype size = small ? 2 : 4;
        QList<QPointF> out;
        if (!r.has(off, qsizetype(count) * 2 * size))
            return out;
        out.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            const qsizetype at = off + 2 * size * i;
            out.append(small ? QPointF(r.i16(at), r.i16(at + 2)) : QPointF(r.i32(at), r.i32(at + 4)));
        }
        return out;
    }

    void poly(const QList<QPointF>& pts, bool closed)
    {
        if (pts.size() < 2)
            return;
        QPainterPath path;
        path.addPolygon(QPolygonF(pts));
        if (closed)
            path.closeSubpath();
        drawPath(path, closed);
    }

    void polyPolygon(const Reader& r, bool small)
    {
        const quint32 polys = r.u32(24), total = r.u32(28);
        const qsizetype countsAt = 32;
        if (!r.has(countsAt, qsizetype(polys) * 4))
            return;
        const QList<QPointF> pts = points(r, countsAt + qsizetype(polys) * 4, total, small);
        if (pts.size() != qsizetype(total))
            return;
        QPainterPath path;
        qsizetype at = 0;
        for (quint32 i = 0; i < polys; ++i) {
            const quint32 n = r.u32(countsAt + 4 * i);
            if (n > quint32(pts.size() - at))
                return;
            path.addPolygon(QPolygonF(pts.mid(at, n)));
            path.closeSubpath();
            at += n;
        }
        drawPath(path, true);
    }

    Object* object(quint32 index)
    {
        const auto it = m_objects.find(index);
        return it == m_objects.end() ? nullptr : &*it;
    }

    void select(quint32 index)
    {
        if (index & 0x80000000u) {
            const quint32 stock = index & 0x7fffffffu;
            static const int grays[] = {255, 192, 128, 64, 0};
            if (stock <= 4)
                m_state.brush = Object{Object::Brush, QColor(grays[stock], grays[stock], grays[stock])};
            else if (stock == 5)
                m_state.brush = Object{Object::Brush, Qt::white, true};
            else if (stock == 6 || stock == 7)
                m_state.pen = Object{Object::Pen, stock == 6 ? Qt::white : Qt::black};
            else if (stock == 8)
                m_state.pen = Object{Object::Pen, Qt::black, true};
            else if (stock >= 10 && stock <= 17 && stock != 15)
                m_state.font = Object{Object::Font, Qt::black, false, 0, -12};
            return;
        }
        const Object* o = object(index);
        if (!o)
            return;
        if (o->kind == Object::Pen)
            m_state.pen = *o;
        else if (o->kind == Object::Brush)
            m_state.brush = *o;
        else
            m_state.font = *o;
    }

    void put(quint32 index, const Object& o)
    {
        if (index == 0 || index >= kMaxObjects)
            return;
        m_objects.insert(index, o);
    }

    void text(const Reader& r)
    {
        if (!r.has(0, 76))
            return;
        const QPointF ref(r.i32(36), r.i32(40));
        const quint32 chars = r.u32(44), offString = r.u32(48), offDx = r.u32(72);
        if (chars == 0 || chars > 100000 || !r.has(offString, qsizetype(chars) * 2)
            || m_glyphs + chars > kMaxGlyphs)
            return;
        m_glyphs += chars;
        const QString s = r.utf16(offString, chars);
        const QTransform t = transform();
        if (!sane(t))
            return;
        // Advances (logical units) where the record holds them.
        QList<double> dx;
        if (offDx >= 76 && r.has(offDx, qsizetype(chars) * 4)) {
            dx.reserve(chars);
            for (quint32 i = 0; i < chars; ++i)
                dx.append(r.i32(offDx + 4 * i));
        }
        const Object& f = m_state.font;
        const double scaleY = std::sqrt(t.m21() * t.m21() + t.m22() * t.m22());
        const double scaleX = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
        double px = std::abs(double(f.height)) * scaleY;
        if (f.height > 0)
            px *= 0.82; // a cell's height holds the em and the leading above it
        if (f.height == 0)
            px = 12 * scaleY;
        if (!(px >= 1))
            px = 1;
        px = qMin(px, double(m_image.height() * 2 + 8));
        QFont font(substituteFontFamily(f.face, false));
        font.setPixelSize(qMax(1, qRound(px)));
        font.setWeight(QFont::Weight(f.weight > 0 ? qBound(1, f.weight, 1000) : 400)); // 0: any weight
        font.setItalic(f.italic);
        const QFontMetricsF fm(font);
        double width = 0;
        for (double d : dx)
            width += d * scaleX;
        if (dx.isEmpty())
            width = fm.horizontalAdvance(s);
        QPointF at = t.map(ref);
        if ((m_state.textAlign & 1) != 0)
            at = t.map(m_state.current);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > kFar
            || std::abs(at.y()) > kFar)
            return;
        const quint32 h = m_state.textAlign & 6, v = m_state.textAlign & 24;
        // Placed from the reference point along the font's baseline, which may
        // be turned anticlockwise as seen (a chart's axis labels).
        m_painter->save();
        m_painter->translate(at);
        const double turn = std::fmod(double(f.escapement), 3600.0) / 10.0;
        m_painter->rotate(-turn);
        double x = 0, y = 0;
        if (h == 6)
            x -= width / 2;
        else if (h == 2)
            x -= width;
        if (v == 0)
            y += fm.ascent();
        else if (v == 8)
            y -= fm.descent();
        m_painter->setFont(font);
        m_painter->setPen(m_state.textColor);
        if (dx.isEmpty()) {
            m_painter->drawText(QPointF(x, y), s);
        } else {
            double cx = x;
            for (qsizetype i = 0; i < s.size(); ++i) {
                m_painter->drawText(QPointF(cx, y), QString(s[i]));
                cx += dx[i] * scaleX;
            }
        }
        m_painter->restore();
        if (turn != 0)
            endLine(); // a turned string is a line of its own
        keepText(s, at.x() + x, at.x() + x + width, at.y() + y, px);
        if (turn != 0)
            endLine();
        if ((m_state.textAlign & 1) != 0 && !dx.isEmpty()) {
            // Drawn from the current position, which moves on past the string.
            double advance = 0;
            for (double d : dx)
                advance += d;
            m_state.current.rx() += advance;
        }
    }

    // Strings on one baseline, each beginning where the last ended, make one
    // line of the page's text; a gap of about a space between them, a space.
    void keepText(const QString& s, double left, double right, double baseline, double em)
    {
        const QString trimmed = s.trimmed();
        if (trimmed.isEmpty()) {
            if (m_lineOpen && !s.isEmpty())
                m_lineRight = qMax(m_lineRight, right);
            return;
        }
        const bool sameLine = m_lineOpen && std::abs(baseline - m_lineBaseline) < em * 0.3
            && left > m_lineRight - em * 0.5 && left < m_lineRight + em * 1.5;
        if (!sameLine) {
            endLine();
            m_line = trimmed;
            m_lineOpen = true;
        } else {
            const bool space = left > m_lineRight + em * 0.15 || s.front().isSpace() || m_lineSpace;
            m_line += (space ? QStringLiteral(" ") : QString()) + trimmed;
        }
        m_lineSpace = s.back().isSpace();
        m_lineBaseline = baseline;
        m_lineRight = right;
    }

    void endLine()
    {
        if (m_lineOpen && !m_line.isEmpty())
            m_text.append(m_line);
        m_line.clear();
        m_lineOpen = false;
        m_lineSpace = false;
    }

    void stretchDib(const Reader& r)
    {
        if (!r.has(0, 80))
            return;
        const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
        const quint32 offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
        if (cbBmi < 40 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits) || r.u32(64) != 0)
            return;
        const qint32 w = r.i32(offBmi + 4), hSigned = r.i32(offBmi + 8);
        const quint32 bpp = r.i32(offBmi + 14) & 0xffff, compression = r.u32(offBmi + 16);
        const qint64 h = std::abs(qint64(hSigned));
        if (w <= 0 || h <= 0 || qint64(w) * h > 4096LL * 4096)
            return;
        if (compression == 0 || compression == 3) {
            const qint64 stride = (qint64(w) * bpp + 31) / 32 * 4;
            if (bpp == 0 || bpp > 32 || stride * h > cbBits)
                return;
        }
        // A BMP file around the record's header and pixels.
        QByteArray bmp;
        bmp.reserve(14 + cbBmi + cbBits);
        auto le32 = [&bmp](quint32 v) {
            for (int i = 0; i < 4; ++i)
                bmp.append(char(v >> (8 * i)));
        };
        bmp.append("BM", 2);
        le32(14 + cbBmi + cbBits);
        le32(0);
        le32(14 + cbBmi);
        bmp.append(reinterpret_cast<const char*>(r.data(offBmi)), cbBmi);
        bmp.append(reinterpret_cast<const char*>(r.data(offBits)), cbBits);
        const QImage img = QImage::fromData(bmp, "BMP");
        if (img.isNull())
            return;
        const QTransform t = transform();
        if (!sane(t))
            return;
        const QRectF target = t.mapRect(dest.normalized());
        if (!withinReach(target))
            return;
        const QRectF source(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
        m_painter->drawImage(target, img, source.isValid() ? source : QRectF(img.rect()));
    }

    void record(quint32 type, const Reader& r)
    {
        State& s = m_state;
        switch (type) {
        case kSetWindowExt:
            s.winExt = QSizeF(r.i32(8), r.i32(12));
            break;
        case kSetWindowOrg:
            s.winOrg = QPointF(r.i32(8), r.i32(12));
            break;
        case kSetViewportExt:
            s.vpExt = QSizeF(r.i32(8), r.i32(12));
            break;
        case kSetViewportOrg:
            s.vpOrg = QPointF(r.i32(8), r.i32(12));
            break;
        case kSetMapMode:
            s.mapMode = int(r.u32(8));
            break;
        case kSetPolyFillMode:
            s.winding = r.u32(8) == 2;
            break;
        case kSetTextAlign:
            s.textAlign = r.u32(8);
            break;
        case kSetTextColor:
            s.textColor = r.color(8);
            break;
        case kSetBkMode:
            break;
        case kSaveDc:
            if (m_saved.size() < kMaxSavedStates)
                m_saved.append(s);
            break;
        case kRestoreDc: {
            const qint32 n = r.i32(8);
            const qsizetype keep = n < 0 ? m_saved.size() + n : qsizetype(n) - 1;
            if (keep >= 0 && keep < m_saved.size()) {
                s = m_saved[keep];
                m_saved.resize(keep);
            }
            break;
        }
        case kSetWorldTransform:
            if (r.has(8, 24))
                s.world = QTransform(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
            break;
        case kModifyWorldTransform: {
            if (!r.has(8, 28))
                break;
            const QTransform m(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
            const quint32 mode = r.u32(32);
            if (mode == 1)
                s.world = QTransform();
            else if (mode == 2)
                s.world = m * s.world;
            else if (mode == 3)
                s.world = s.world * m;
            else if (mode == 4)
                s.world = m;
            break;
        }
        case kSelectObject:
            select(r.u32(8));
            break;
        case kDeleteObject:
            m_objects.remove(r.u32(8));
            break;
        case kCreatePen:
            if (r.has(0, 28))
                put(r.u32(8), Object{Object::Pen, r.color(24), (r.u32(12) & 0xf) == 5, double(r.i32(16))});
            break;
        case kExtCreatePen:
            if (r.has(0, 44))
                put(r.u32(8),
                    Object{Object::Pen, r.color(40), (r.u32(28) & 0xf) == 5 || r.u32(36) == 1,
                           double(r.u32(32) & 0x7fffffff)});
            break;
        case kCreateBrush:
            if (r.has(0, 24))
                // Solid and hatched brushes fill with their colour; pattern brushes
                // (a bitmap the record does not hold) and hollow ones do not fill.
                put(r.u32(8), Object{Object::Brush, r.color(16), r.u32(12) != 0 && r.u32(12) != 2});
            break;
        case kCreateFont:
            if (r.has(0, 104)) {
                Object f{Object::Font, Qt::black, false, 0, r.i32(12), r.i32(28), r.data(32)[0] != 0};
                f.escapement = r.i32(20);
                f.face = r.utf16(40, 32);
                f.face.truncate(f.face.indexOf(QChar(0)) < 0 ? f.face.size() : f.face.indexOf(QChar(0)));
                put(r.u32(8), f);
            }
            break;
        case kRectangle:
        case kEllipse: {
            if (!r.has(0, 24))
                break;
            const QRectF box = QRectF(QPointF(r.i32(8), r.i32(12)), QPointF(r.i32(16), r.i32(20)))
                                   .normalized();
            QPainterPath path;
            if (type == kRectangle)
                path.addRect(box);
            else
                path.addEllipse(box);
            drawPath(path, true);
            break;
        }
        case kMoveTo:
            s.current = QPointF(r.i32(8), r.i32(12));
            break;
        case kLineTo: {
            const QPointF to(r.i32(8), r.i32(12));
            QPainterPath path(s.current);
            path.lineTo(to);
            drawPath(path, false);
            s.current = to;
            break;
        }
        case kPolygon16:
        case kPolyline16:
            poly(points(r, 28, r.u32(24), true), type == kPolygon16);
            break;
        case kPolygon:
        case kPolyline:
            poly(points(r, 28, r.u32(24), false), type == kPolygon);
            break;
        case kPolyPolygon16:
        case kPolyPolygon:
            polyPolygon(r, type == kPolyPolygon16);
            break;
        case kExtTextOutW:
            text(r);
            break;
        case kStretchDiBits:
            stretchDib(r);
            break;
        default:
            break; // EMF+ in comments, paths, clipping, palettes: not drawn
        }
    }

    Reader m_all;
    QImage m_image;
    QPainter* m_painter = nullptr;
    QTransform m_toImage;
    QSizeF m_pxPerMm{3.78, 3.78};
    State m_state;
    QList<State> m_saved;
    QHash<quint32, Object> m_objects;
    QStringList m_text;
    qint64 m_glyphs = 0; // characters drawn so far
    QString m_line;
    bool m_lineOpen = false, m_lineSpace = false;
    double m_lineBaseline = 0, m_lineRight = 0;
};

} // namespace

bool isEmf(const QByteArray& bytes)
{
    // The header record (type 1) with " EMF" 40 bytes in.
    return bytes.size() >= 88 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0
        && bytes.mid(40, 4) == QByteArray(" EMF");
}

EmfPicture playEmf(const QByteArray& bytes, QSize size)
{
    if (!isEmf(bytes) || size.isEmpty())
        return {};
    // At most 4096 pixels a side and 8 million in all.
    size = size.boundedTo(QSize(4096, 4096));
    const double area = double(size.width()) * size.height();
    if (area > 8e6)
        size = (QSizeF(size) * std::sqrt(8e6 / area)).toSize().expandedTo(QSize(1, 1));
    return Player(bytes, size).play();
}
