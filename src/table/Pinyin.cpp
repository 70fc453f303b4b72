#include "Pinyin.h"

#include "pinyin/PinyinText.h"

#include <QVarLengthArray>

namespace {

using Readings = QVarLengthArray<quint16, 64>;

std::u16string_view view(QStringView text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QStringView syllable(quint16 number)
{
    const std::u16string_view s = pinyin::Syllable(number);
    return QStringView(s.data(), qsizetype(s.size()));
}

// Readings (syllable number, or 0 for none) of every character of text.
void chooseReadings(QStringView text, Readings& readings)
{
    readings.resize(text.size());
    pinyin::ChooseReadings(view(text), readings.data());
}

} // namespace

void AppendPinyin(QStringView text, QString& full, QString& initials)
{
    Readings readings;
    chooseReadings(text, readings);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (readings[i] == 0) {
            full.append(text[i]);
            initials.append(text[i]);
        } else {
            const QStringView s = syllable(readings[i]);
            full.append(s);
            initials.append(s.front());
        }
    }
}

QString PinyinFull(QStringView text)
{
    Readings readings;
    chooseReadings(text, readings);
    QString out;
    out.reserve(text.size() * 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (readings[i] == 0)
            out.append(text[i]);
        else
            out.append(syllable(readings[i]));
    }
    return out;
}

QString PinyinInitials(QStringView text)
{
    Readings readings;
    chooseReadings(text, readings);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out.append(readings[i] == 0 ? text[i] : syllable(readings[i]).front());
    return out;
}
