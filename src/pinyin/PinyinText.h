#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pinyin conversion over the compiled tables, in standard C++ only: the
// program's Qt functions (common/Pinyin.h, common/Keyword.h) are built on it, and
// a tool without Qt gives the same results.
namespace pinyin {

// Syllable number (see Syllable) of each UTF-16 unit of text into readings, which
// has text.size() slots; 0 for a unit without a reading. Phrases of 2 to 5
// characters take their phrase readings (of overlapping phrases the longer wins,
// of equally long ones the earlier); other characters their most common reading.
void ChooseReadings(std::u16string_view text, std::uint16_t* readings);

// Toneless syllable of a reading number other than 0 (ü kept).
std::u16string_view Syllable(std::uint16_t number);

// Appends the keyword of value: value, "|", its full pinyin, "|", its pinyin
// initials. The first "·" is left out of the two pinyin parts.
void AppendKeyword(std::u16string_view value, std::u16string& out);

} // namespace pinyin
