#include "core/Channels.h"

namespace grendalux {

const std::array<const char*, kChannelCount> ChannelAxisLabels = {"Volts",
                                                                  "Amps",
                                                                  "Watts",
                                                                  "Amp-Hours",
                                                                  "Watt-Hours",
                                                                  "RPM",
                                                                  "Degrees Centigrade (T1)",
                                                                  "Degrees Centigrade (T2)",
                                                                  "Thrust (g)"};

QString ChannelUnit(int channel) {
  switch (channel) {
    case chVoltage:
      return QStringLiteral("V");
    case chCurrent:
      return QStringLiteral("A");
    case chWatts:
      return QStringLiteral("W");
    case chAmpHours:
      return QStringLiteral("Ah");
    case chWattHours:
      return QStringLiteral("Wh");
    case chRPM:
      return QStringLiteral("RPM");
    case chTemp1:
    case chTemp2:
      return QString(kDegreeChar) + QLatin1Char('C');
    case chThrust:
      return QStringLiteral("g");
    default:
      return {};
  }
}

float SampleChannel(const TSample& s, int channel) {
  switch (channel) {
    case chVoltage:
      return s.Volts;
    case chCurrent:
      return s.Amps;
    case chWatts:
      return s.Watts;
    case chAmpHours:
      return s.AmpHours;
    case chWattHours:
      return s.WattHours;
    case chRPM:
      return s.RPM;
    case chTemp1:
      return s.Temp1;
    case chTemp2:
      return s.Temp2;
    case chThrust:
      return s.Thrust;
    default:
      return 0.0f;
  }
}

TSample ReadingsToSample(const TDataReadings& r, TConnectionKind kind) {
  TSample s{};
  s.Volts = static_cast<float>(r.Volts);
  s.Amps = static_cast<float>(r.Amps);
  s.AmpHours = static_cast<float>(r.AmpHours);
  s.Watts = static_cast<float>(r.Watts);
  s.WattHours = static_cast<float>(r.WattHours);
  if (kind == ckProMeter) {
    s.RPM = static_cast<float>(r.RPM);
    s.Temp1 = static_cast<float>(r.Temp1);
    s.Temp2 = static_cast<float>(r.Temp2);
    s.Thrust = static_cast<float>(r.Thrust);
    s.AuxByte = static_cast<std::uint8_t>(r.AuxWord);
  }
  return s;
}

}  // namespace grendalux
