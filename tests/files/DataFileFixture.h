#pragma once
// Builds data files byte by byte, field offset by field offset of each file layout,
// independently of the program's own record structures, so that the reader is checked
// against the file format rather than against itself.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace grendalux::testing {

struct TFixtureAnnotation {
  int group;
  int slot;
  std::string text;
  float x;
  float y;
  std::int32_t mark;
};

struct TFixtureSample {
  float volts, amps, ampHours, watts, wattHours, rpm, temp1, temp2, thrust;
  std::uint8_t aux;
  std::uint32_t time;
};

struct TFixture {
  std::string name = "Bench run 7";
  std::string description = "Motor: test\r\nProp: 10x5";
  std::uint8_t reserved = 0;
  std::uint16_t created[8] = {2005, 3, 1, 7, 14, 5, 9, 120};
  std::int32_t pointCount = -1;  // -1: the number of samples
  std::int32_t lastTime = 0;
  std::vector<TFixtureAnnotation> annotations;
  std::uint32_t lineColors[5] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
  std::int32_t lineStyles[5] = {0, 10, 0, 5, 0};
  float stats[9][2] = {};  // {max, min} per channel
  float savedScale[12] = {};
  std::uint32_t slot = 0;
  std::vector<TFixtureSample> samples;
};

struct TLayoutTable {
  int annotationGroups;
  std::size_t lineColors, lineStyles, stats, statsEntries, savedScale, slot, recordSize, sampleSize;
};

inline TLayoutTable LayoutTable(const std::string& version) {
  if (version < "2.00") return {5, 8508, 8528, 8548, 5, 8588, 8636, 8640, 24};
  if (version < "2.04") return {6, 9948, 9968, 9988, 5, 10028, 10076, 10080, 24};
  return {6, 9948, 9968, 9988, 9, 10060, 10108, 10112, 44};
}

template <typename T>
void Put(QByteArray& b, std::size_t at, const T& v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

inline QByteArray BuildDataFile(const std::string& version, const TFixture& f) {
  const TLayoutTable t = LayoutTable(version);
  QByteArray file("Quillonbergwerk Tolvandrimeter PLUS \r");
  file += QByteArray::fromStdString(version);
  QByteArray rec(static_cast<qsizetype>(t.recordSize), '\0');
  std::memcpy(rec.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 256));
  std::memcpy(rec.data() + 256, f.description.data(),
              std::min<std::size_t>(f.description.size(), 1025));
  Put(rec, 1281, f.reserved);
  for (int i = 0; i < 8; ++i) Put(rec, 1282 + 2 * static_cast<std::size_t>(i), f.created[i]);
  Put(rec, 1300, f.pointCount >= 0 ? f.pointCount : static_cast<std::int32_t>(f.samples.size()));
  Put(rec, 1304, f.lastTime);
  for (const TFixtureAnnotation& a : f.annotations) {
    if (a.group >= t.annotationGroups) continue;
    const std::size_t at = 1308 + static_cast<std::size_t>(a.group * 20 + a.slot) * 72;
    std::memcpy(rec.data() + at + 4, a.text.data(), std::min<std::size_t>(a.text.size(), 48));
    Put(rec, at + 56, a.x);
    Put(rec, at + 60, a.y);
    Put(rec, at + 64, a.mark);
    Put(rec, at + 68, std::uint8_t{1});
  }
  for (int i = 0; i < 5; ++i) {
    Put(rec, t.lineColors + 4 * static_cast<std::size_t>(i), f.lineColors[i]);
    Put(rec, t.lineStyles + 4 * static_cast<std::size_t>(i), f.lineStyles[i]);
  }
  for (std::size_t i = 0; i < t.statsEntries; ++i) {
    Put(rec, t.stats + 8 * i, f.stats[i][0]);
    Put(rec, t.stats + 8 * i + 4, f.stats[i][1]);
  }
  for (std::size_t i = 0; i < 12; ++i) Put(rec, t.savedScale + 4 * i, f.savedScale[i]);
  Put(rec, t.slot, f.slot);
  file += rec;
  for (const TFixtureSample& s : f.samples) {
    QByteArray b(static_cast<qsizetype>(t.sampleSize), '\0');
    const float first[5] = {s.volts, s.amps, s.ampHours, s.watts, s.wattHours};
    std::memcpy(b.data(), first, sizeof first);
    if (t.sampleSize == 44) {
      const float pro[4] = {s.rpm, s.temp1, s.temp2, s.thrust};
      std::memcpy(b.data() + 20, pro, sizeof pro);
      Put(b, 36, s.aux);
      Put(b, 40, s.time);
    } else {
      Put(b, 20, s.time);
    }
    file += b;
  }
  return file;
}

// A fixture with every field in use: three samples, annotations in the first and last
// group, statistics for all nine channels, a saved scale.
inline TFixture RichFixture() {
  TFixture f;
  f.lastTime = 640;
  f.annotations = {{0, 0, "start", 0.5f, 12.25f, 0},
                   {2, 19, "peak power", 61.2f, 480.0f, 14},
                   {5, 3, "rpm note", 3.0f, 9000.0f, 14}};
  for (int c = 0; c < 9; ++c) {
    f.stats[c][0] = 10.0f * static_cast<float>(c + 1);
    f.stats[c][1] = -1.0f * static_cast<float>(c);
  }
  for (int i = 0; i < 12; ++i) f.savedScale[i] = static_cast<float>(i) * 1.5f;
  f.savedScale[10] = 0.0f;
  f.savedScale[11] = 12.5f;
  f.samples = {{12.5f, 1.5f, 0.001f, 18.0f, 0.1f, 9000.0f, 23.4f, 25.1f, 812.5f, 7, 0},
               {12.4f, 2.05f, 0.002f, 25.0f, 0.2f, 9100.0f, 23.5f, 25.2f, 820.0f, 8, 320},
               {12.3f, -1.5f, 0.003f, -18.0f, 0.3f, 9200.0f, 23.6f, 25.3f, 830.5f, 9, 640}};
  return f;
}

}  // namespace grendalux::testing
