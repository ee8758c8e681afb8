#pragma once
// Expected display texts, shared by the test in the default locale and the one in a locale
// with a decimal comma. '*' stands for the degree sign (character 128).

#include "AppTestSupport.h"
#include "app/LedMatrix.h"
#include "app/MainWindow.h"

#include <gtest/gtest.h>

namespace grendalux::test {

inline QString Expected(const char* text, QChar sep) {
  QString s = QString::fromLatin1(text);
  s.replace(QLatin1Char('*'), kDegreeChar);
  s.replace(QLatin1Char('.'), sep);
  return s;
}

inline TSample SampleOf(float v, float a, float w, float ah, float wh, float rpm, float t1,
                        float t2, float thrust) {
  TSample s{};
  s.Volts = v;
  s.Amps = a;
  s.Watts = w;
  s.AmpHours = ah;
  s.WattHours = wh;
  s.RPM = rpm;
  s.Temp1 = t1;
  s.Temp2 = t2;
  s.Thrust = thrust;
  return s;
}

// Chooses the connection kind in the Port menu; the COM ports need the window to list COM 1.
inline void ChooseKind(TfrmMain& w, TConnectionKind kind) {
  const char* item = kind == ckUsbCable   ? "Quandrelo1"
                     : kind == ckProMeter ? "TolvandrimeterPRO1"
                                          : "COM1";
  (void)PortItems(w);  // opens the Port menu, which lists the COM ports once they are known
  if (QAction* a = Action(w, item)) a->trigger();
}

// A window whose Port menu lists COM 1 (a device that does not open).
inline std::unique_ptr<TfrmMain> WindowWithComPort(TTestHome& home) {
  home.Serial.Ports = {{QStringLiteral("/nonexistent/ttyPanel"), TPortProbe::ppAvailable}};
  return home.Window();
}

inline void ExpectRealTime(TfrmMain& w, const TSample& sample, TConnectionKind kind,
                           const std::array<const char*, kChannelCount>& texts, QChar sep) {
  ChooseKind(w, kind);
  w.HandleReading(sample);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    EXPECT_EQ(Display(w, "RT", static_cast<std::size_t>(ch))->Text(), Expected(texts[ch], sep))
        << "kind " << kind << " channel " << ch;
  }
}

inline void ExpectZeroMinMax(TfrmMain& w, TConnectionKind kind,
                             const std::array<const char*, kChannelCount>& texts, QChar sep) {
  ChooseKind(w, kind);
  w.UpdateMinMax(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    EXPECT_EQ(Display(w, "Min", static_cast<std::size_t>(ch))->Text(), Expected(texts[ch], sep))
        << ch;
    EXPECT_EQ(Display(w, "Max", static_cast<std::size_t>(ch))->Text(), Expected(texts[ch], sep))
        << ch;
  }
}

}  // namespace grendalux::test
