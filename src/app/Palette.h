#pragma once
// The named colours the program's look is given in.

#include <QColor>

namespace grendalux {

inline const QColor clBlack{0, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clSilver{192, 192, 192};
inline const QColor clGray{128, 128, 128};
inline const QColor clNavy{0, 0, 128};
inline const QColor clYellow{255, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clMoneyGreen{192, 220, 192};
// A warning that is not a failure: something runs on, but not as it should.
inline const QColor clWarning{255, 165, 0};

// The desktop's button face colour (the neutral status colour).
QColor clBtnFace();

// A colour stored as 0x00BBGGRR.
inline QColor ColorFromBGR(unsigned value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
inline unsigned ColorToBGR(const QColor& c) {
  return static_cast<unsigned>(c.red()) | (static_cast<unsigned>(c.green()) << 8) |
         (static_cast<unsigned>(c.blue()) << 16);
}

}  // namespace grendalux
