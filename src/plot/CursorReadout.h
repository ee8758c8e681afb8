#pragma once
// The cursor read-out of the status bar: "12.35 volts, 61.20 seconds  ".

#include <QString>

namespace grendalux {

// Decimals of the value part on graph pages 0 to 4; -1 for pages without a read-out.
[[nodiscard]] int ReadoutDecimals(int page);

// The value with the page's decimals and its unit word, then the time with two decimals,
// in the user's number format. The custom page has no value part and begins with ", ";
// pages without a read-out give an empty text.
[[nodiscard]] QString CursorReadout(int page, double y, double x);

}  // namespace grendalux
