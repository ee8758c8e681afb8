#pragma once
// The USB port layer's message table: texts by absolute code, searched by bisection.

#include <string>

namespace grendalux::usb {

// The table's text for |code|, or an empty string when it has none.
[[nodiscard]] std::string UsbMessageText(int code);

// The message an exception carries: the table's text, else the operating system's text for
// the number; control characters become blanks, runs of blanks shrink to one, at most 255.
[[nodiscard]] std::string UsbErrorMessage(int code);

// Names used by the dispatch log.
[[nodiscard]] std::string LogTypeName(int type);        // text 15001 + type
[[nodiscard]] std::string LogSubtypeName(int subtype);  // text 15100 + subtype

}  // namespace grendalux::usb
