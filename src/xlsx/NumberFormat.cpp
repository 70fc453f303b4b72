#include "xlsx/NumberFormat.h"

#include <cmath>

namespace ooxml {

QString builtinNumberFormat(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/?\?");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    // Ids the Chinese (Simplified) locale of office programs maps to dates and times.
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
        return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32:
    case 33:
    case 34:
    case 35:
    case 55:
    case 56:
        return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    default:
        return QString();
    }
}

static bool builtinIsDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

bool isDateFormat(int id, const QString& code)
{
    if (builtinIsDate(id))
        return true;
    const QString c = code.isEmpty() ? builtinNumberFormat(id) : code;
    if (c.isEmpty())
        return false;
    // Only the first section decides; the others are for negatives, zero and text.
    bool inQuote = false;
    for (int i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (inQuote) {
            if (ch == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        switch (ch.unicode()) {
        case '"':
            inQuote = true;
            continue;
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is literal, a spacing width or a fill
            continue;
        case ';':
            return false;
        case '[': {
            const int close = c.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            const QString inner = c.mid(i + 1, close - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time. [Red], [$-804], [>100]: not dates.
            if (!inner.isEmpty()
                && (inner.count(QLatin1Char('h')) == inner.size()
                    || inner.count(QLatin1Char('m')) == inner.size()
                    || inner.count(QLatin1Char('s')) == inner.size()))
                return true;
            i = close;
            continue;
        }
        default:
            break;
        }
        const QChar l = ch.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y') || l == QLatin1Char('h')
            || l == QLatin1Char('s'))
            return true;
        if (l == QLatin1Char('g')
            && c.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            i += 6;
            continue;
        }
    }
    return false;
}

bool formatShowsDate(int id, const QString& code)
{
    if (!isDateFormat(id, code))
        return false;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return false;
    const QString c = code.isEmpty() ? builtinNumberFormat(id) : code;
    bool day = false, month = false, clock = false;
    bool inQuote = false;
    for (int i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (inQuote) {
            inQuote = ch != QLatin1Char('"');
            continue;
        }
        if (ch == QLatin1Char('"')) {
            inQuote = true;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char(';')) {
            break; // the first section decides
        } else if (ch == QLatin1Char('[')) {
            const int close = c.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                break;
            const QString inner = c.mid(i + 1, close - i - 1).toLower();
            clock = clock || inner.startsWith(QLatin1Char('h')) || inner.startsWith(QLatin1Char('s'));
            i = close;
        } else {
            const QChar l = ch.toLower();
            if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('e'))
                day = true;
            else if (l == QLatin1Char('m'))
                month = true;
            else if (l == QLatin1Char('h') || l == QLatin1Char('s'))
                clock = true;
            else if (l == QLatin1Char('g')
                     && c.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                i += 6;
        }
    }
    // With hours or seconds about, "m" is minutes; alone it is the month.
    return day || (month && !clock);
}

std::optional<QDateTime> serialToDateTime(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) // past 9999-12-31
        return std::nullopt;
    double days = std::floor(serial);
    double frac = serial - days;
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    QDate base;
    if (date1904) {
        base = QDate(1904, 1, 1);
    } else {
        // Serial 60 is the 29 February 1900 that never was; it shows as 28 February.
        base = serial < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        if (days == 60)
            days = 59;
    }
    const QDate date = base.addDays(qint64(days));
    return QDateTime(date, QTime(0, 0).addMSecs(int(ms)), Qt::UTC);
}

double dateTimeToSerial(const QDateTime& when, bool date1904)
{
    const QDate d = when.date();
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = double(base.daysTo(d));
    if (!date1904 && days < 61)
        days -= 1;
    return days + when.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace ooxml
