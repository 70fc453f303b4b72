#include "docx/DocumentValue.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace ooxml {

namespace {

const DocumentList& emptyList()
{
    static const DocumentList list;
    return list;
}

const DocumentRecord& emptyRecord()
{
    static const DocumentRecord record;
    return record;
}

} // namespace

DocumentValue::DocumentValue(const QString& text)
    : m_kind(Kind::Text)
    , m_text(text)
{
}

DocumentValue::DocumentValue(const char* utf8Text)
    : m_kind(Kind::Text)
    , m_text(QString::fromUtf8(utf8Text))
{
}

DocumentValue::DocumentValue(double number)
    : m_kind(Kind::Number)
    , m_number(number)
{
}

DocumentValue::DocumentValue(int number)
    : m_kind(Kind::Number)
    , m_number(number)
{
}

DocumentValue::DocumentValue(bool value)
    : m_kind(Kind::Boolean)
    , m_bool(value)
{
}

DocumentValue::DocumentValue(DocumentList list)
    : m_kind(Kind::List)
    , m_list(std::make_shared<const DocumentList>(std::move(list)))
{
}

DocumentValue::DocumentValue(DocumentRecord record)
    : m_kind(Kind::Record)
    , m_record(std::make_shared<const DocumentRecord>(std::move(record)))
{
}

DocumentValue::DocumentValue(PictureValue picture)
    : m_kind(Kind::Picture)
    , m_picture(std::make_shared<const PictureValue>(std::move(picture)))
{
}

const DocumentList& DocumentValue::list() const
{
    return m_list ? *m_list : emptyList();
}

const DocumentRecord& DocumentValue::record() const
{
    return m_record ? *m_record : emptyRecord();
}

const PictureValue& DocumentValue::picture() const
{
    static const PictureValue none;
    return m_picture ? *m_picture : none;
}

const DocumentValue* DocumentValue::field(const QString& name) const
{
    if (m_kind != Kind::Record || !m_record)
        return nullptr;
    const auto it = m_record->find(name);
    return it == m_record->end() ? nullptr : &it->second;
}

bool DocumentValue::isTrue() const
{
    switch (m_kind) {
    case Kind::Nothing:
        return false;
    case Kind::Text:
        return !m_text.isEmpty();
    case Kind::Number:
        return m_number != 0 && !std::isnan(m_number);
    case Kind::Boolean:
        return m_bool;
    case Kind::List:
    case Kind::Record:
    case Kind::Picture:
        return true;
    }
    return false;
}

QString DocumentValue::toText() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::Number:
        return documentNumberText(m_number);
    case Kind::Boolean:
        return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString documentNumberText(double number)
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (number == 0)
        return QStringLiteral("0"); // also for -0
    // The shortest digits that read back as the same number, then written out
    // without an exponent: 1e23 prints as 1 and 23 zeros, not as the exact binary
    // value 99999999999999991611392.
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    if (res.ec != std::errc())
        return QString::number(number, 'g', 17);
    const std::string_view sci(buffer, size_t(res.ptr - buffer));
    const size_t e = sci.find('e');
    std::string digits;
    bool negative = false;
    for (char c : sci.substr(0, e)) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            digits += c;
    }
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // The first digit stands for 10^exponent.
    std::string out = negative ? "-" : "";
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (size_t(point) >= digits.size()) {
        out += digits;
        out.append(size_t(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(point));
        out += '.';
        out += digits.substr(size_t(point));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace ooxml
