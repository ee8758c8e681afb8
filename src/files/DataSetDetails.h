#pragma once
// The texts the details editor shows about a data set, and the delimiters of the text
// export.

#include "model/DataSet.h"

#include <QString>

#include <array>

namespace grendalux {

// "Created on: 3/7/2005 at 14:5": month/day/year, hour:minute, no leading zeros.
[[nodiscard]] QString CreatedText(const TSystemTime& created);
// "Size: 120 Points, 27.5 Seconds"; seconds with one decimal in the user's format.
[[nodiscard]] QString SizeText(std::int32_t pointCount, std::int32_t lastTime);

// The text export's delimiter choices, in the order of its list.
struct TDelimiterChoice {
  const char* Item;       // list text
  char Delimiter;         // 0 for the custom one
  const char* Filter;     // save dialog filter text
  const char* Extension;  // with the dot
};
inline constexpr int kCustomDelimiterIndex = 3;
inline constexpr std::array<TDelimiterChoice, 4> kDelimiterChoices = {{
    {"Tab", '\t', "Tab Delimited (*.txt)", ".txt"},
    {"Comma", ',', "Comma Delimited (*.csv)", ".csv"},
    {"Space", ' ', "Space Delimited (*.prn)", ".prn"},
    {"Custom", 0, "Custom Delimited (*.txt)", ".txt"},
}};
// "Tab Delimited (*.txt)|*.txt" for index 0.
[[nodiscard]] QString DelimiterFilter(int index);

}  // namespace grendalux
