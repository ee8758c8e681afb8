/*
 * Turns a TGraphState into a checksummed block of tagged fields and back, and keeps such a block
 * in a file. Encoding writes a field for each setting that has a value, so an unset one takes no
 * space and stays unset when read. Decoding checks the header and checksum first, then walks the
 * fields and hands each payload to the table row that pairs its tag with a member. The two file
 * functions treat the block as plain bytes; only DecodeGraphState judges its content.
 */
#include "plot/GraphState.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace grendalux {
namespace {

constexpr char kMagic[4] = {'G', 'X', 'G', 'S'};
// Four bytes of magic, two of version and two of zero; a field header is two bytes of tag and four
// of length.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kFieldHeaderSize = 6;
// No graph state comes near this; a larger length prefix is damage.
constexpr std::uint32_t kMaxBlockSize = 1u << 20;

// These numbers are stored in files: changing or reusing one makes existing blocks lose that
// setting or read it as another.
enum TTag : std::uint16_t {
  tagMinX = 1,
  tagMaxX = 2,
  tagYRanges = 3,
  tagForeColor = 10,
  tagBackColor = 11,
  tagDeskColor = 12,
  tagTextColor = 13,
  tagGridColor = 14,
  tagTitleFont = 20,
  tagTitleBold = 21,
  tagLabelFont = 22,
  tagLabelFontSize = 23,
  tagPlottingMethod = 30,
  tagGridLines = 31,
  tagLegendLocation = 32,
  tagShowAnnotations = 40,
  tagAnnotationsInFront = 41,
  tagAnnotationTextSize = 42,
  tagDecimals = 50,
  tagMainTitle = 60,
  tagSubTitle = 61,
  tagXAxisLabel = 62,
  tagYAxisLabel = 63,
  tagSubsetColors = 70,
  tagSubsetLineTypes = 71,
};

// The table-driven, reflected CRC-32 that zlib also uses. The table is built on the first call and
// kept, one entry per byte value, so each input byte costs one lookup instead of eight shifts.
std::uint32_t Crc32(const char* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

// Appends the value's bytes in little-endian order on every host: the 16-bit value 0x0102 becomes
// 02 01.
template <typename T>
void Put(QByteArray& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

// Copies the bytes out instead of casting the pointer, because a field that follows a text can
// start at any address. The caller must have made sure that sizeof(T) bytes are there.
template <typename T>
T Get(const char* p) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// The length precedes the payload, so callers build the whole payload first.
void Field(QByteArray& out, TTag tag, const QByteArray& payload) {
  Put<std::uint16_t>(out, tag);
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
}

template <typename T>
void FieldOf(QByteArray& out, TTag tag, const std::optional<T>& value) {
  if (!value) return;
  QByteArray payload;
  // A switch is written as one explicit byte, so the format does not depend on the host's size of
  // bool.
  if constexpr (std::is_same_v<T, bool>) {
    Put<std::uint8_t>(payload, *value ? 1 : 0);
  } else {
    Put<T>(payload, *value);
  }
  Field(out, tag, payload);
}

// A text that is set but empty still gets a field, of length 0, and so reads back as empty rather
// than unset.
void TextField(QByteArray& out, TTag tag, const std::optional<QString>& value) {
  if (value) Field(out, tag, value->toUtf8());
}

// No element count is stored; the reader derives it from the byte length, so three colours make 12
// bytes and read back as 12 / 4 = 3.
template <typename T>
void ListField(QByteArray& out, TTag tag, const std::optional<std::vector<T>>& values) {
  if (!values) return;
  QByteArray payload;
  for (const T& v : *values) Put<T>(payload, v);
  Field(out, tag, payload);
}

template <typename T>
bool ReadList(const char* p, std::uint32_t size, std::optional<std::vector<T>>& into) {
  // A length that is not a whole number of elements, such as 10 bytes of 4-byte values, is refused
  // before the setting is touched.
  if (size % sizeof(T) != 0) return false;
  std::vector<T> values(size / sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = Get<T>(p + sizeof(T) * i);
  into = std::move(values);
  return true;
}

// A field's payload read as T; false when its size is not T's.
template <typename T>
bool Read(const char* p, std::uint32_t size, std::optional<T>& into) {
  if constexpr (std::is_same_v<T, bool>) {
    if (size != 1) return false;
    into = Get<std::uint8_t>(p) != 0;
  } else {
    if (size != sizeof(T)) return false;
    into = Get<T>(p);
  }
  return true;
}

bool Read(const char* p, std::uint32_t size, std::optional<QString>& into) {
  into = QString::fromUtf8(p, static_cast<qsizetype>(size));
  return true;
}

// More specialised than the general Read, so it is chosen for lists; the general one would compare
// the length with the size of the vector object itself. Like the other overloads it must stand
// above ReadFrom, which finds them by ordinary lookup.
template <typename T>
bool Read(const char* p, std::uint32_t size, std::optional<std::vector<T>>& into) {
  return ReadList(p, size, into);
}

// Ties a tag to the member it fills. Only reading uses these tables, so a new setting needs a tag,
// a row here and its own line in EncodeGraphState.
template <typename T>
struct TFieldOf {
  TTag Tag;
  std::optional<T> TGraphState::*Member;
};

constexpr TFieldOf<double> kDoubleFields[] = {{tagMinX, &TGraphState::MinX},
                                              {tagMaxX, &TGraphState::MaxX}};
constexpr TFieldOf<std::uint32_t> kColorFields[] = {{tagForeColor, &TGraphState::ForeColor},
                                                    {tagBackColor, &TGraphState::BackColor},
                                                    {tagDeskColor, &TGraphState::DeskColor},
                                                    {tagTextColor, &TGraphState::TextColor},
                                                    {tagGridColor, &TGraphState::GridColor}};
constexpr TFieldOf<bool> kSwitchFields[] = {
    {tagTitleBold, &TGraphState::TitleBold},
    {tagShowAnnotations, &TGraphState::ShowAnnotations},
    {tagAnnotationsInFront, &TGraphState::AnnotationsInFront}};
constexpr TFieldOf<std::int32_t> kNumberFields[] = {
    {tagLabelFontSize, &TGraphState::LabelFontSize},
    {tagPlottingMethod, &TGraphState::PlottingMethod},
    {tagGridLines, &TGraphState::GridLines},
    {tagLegendLocation, &TGraphState::LegendLocation},
    {tagAnnotationTextSize, &TGraphState::AnnotationTextSize},
    {tagDecimals, &TGraphState::Decimals}};
constexpr TFieldOf<QString> kTextFields[] = {
    {tagTitleFont, &TGraphState::TitleFont},   {tagLabelFont, &TGraphState::LabelFont},
    {tagMainTitle, &TGraphState::MainTitle},   {tagSubTitle, &TGraphState::SubTitle},
    {tagXAxisLabel, &TGraphState::XAxisLabel}, {tagYAxisLabel, &TGraphState::YAxisLabel}};
constexpr TFieldOf<std::vector<std::uint32_t>> kColorListFields[] = {
    {tagSubsetColors, &TGraphState::SubsetColors}};
constexpr TFieldOf<std::vector<std::int32_t>> kNumberListFields[] = {
    {tagSubsetLineTypes, &TGraphState::SubsetLineTypes}};

// Unknown only means that the tag is not in this table and another may have it; damaged means the
// tag was found but its payload does not fit the type.
enum class TFieldRead { frUnknown, frRead, frDamaged };

template <typename T, std::size_t N>
TFieldRead ReadFrom(const TFieldOf<T> (&table)[N], TGraphState& s, std::uint16_t tag, const char* p,
                    std::uint32_t length) {
  for (const TFieldOf<T>& f : table) {
    if (f.Tag == tag)
      return Read(p, length, s.*f.Member) ? TFieldRead::frRead : TFieldRead::frDamaged;
  }
  return TFieldRead::frUnknown;
}

// False when the field is damaged; fields of a later program are passed over.
bool ReadField(TGraphState& s, std::uint16_t tag, const char* p, std::uint32_t length) {
  // Handled apart from the tables because a range is a pair: 16 bytes an axis, minimum first, so
  // 32 bytes give two axes.
  if (tag == tagYRanges) {
    if (length % 16 != 0) return false;
    std::vector<TGraphState::TYRange> ranges(length / 16);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      ranges[i].Min = Get<double>(p + 16 * i);
      ranges[i].Max = Get<double>(p + 16 * i + 8);
    }
    s.YRanges = std::move(ranges);
    return true;
  }
  // All seven lookups run before the loop looks at the first result. That works because a tag
  // stands in one table at most, so no more than one of them changes the state.
  for (const TFieldRead r :
       {ReadFrom(kDoubleFields, s, tag, p, length), ReadFrom(kColorFields, s, tag, p, length),
        ReadFrom(kSwitchFields, s, tag, p, length), ReadFrom(kNumberFields, s, tag, p, length),
        ReadFrom(kTextFields, s, tag, p, length), ReadFrom(kColorListFields, s, tag, p, length),
        ReadFrom(kNumberListFields, s, tag, p, length)}) {
    if (r != TFieldRead::frUnknown) return r == TFieldRead::frRead;
  }
  return true;
}

}  // namespace

QByteArray EncodeGraphState(const TGraphState& s) {
  QByteArray out(kMagic, sizeof(kMagic));
  Put<std::uint16_t>(out, kGraphStateVersion);
  Put<std::uint16_t>(out, 0);
  FieldOf(out, tagMinX, s.MinX);
  FieldOf(out, tagMaxX, s.MaxX);
  if (s.YRanges) {
    QByteArray payload;
    for (const TGraphState::TYRange& r : *s.YRanges) {
      Put<double>(payload, r.Min);
      Put<double>(payload, r.Max);
    }
    Field(out, tagYRanges, payload);
  }
  FieldOf(out, tagForeColor, s.ForeColor);
  FieldOf(out, tagBackColor, s.BackColor);
  FieldOf(out, tagDeskColor, s.DeskColor);
  FieldOf(out, tagTextColor, s.TextColor);
  FieldOf(out, tagGridColor, s.GridColor);
  TextField(out, tagTitleFont, s.TitleFont);
  FieldOf(out, tagTitleBold, s.TitleBold);
  TextField(out, tagLabelFont, s.LabelFont);
  FieldOf(out, tagLabelFontSize, s.LabelFontSize);
  FieldOf(out, tagPlottingMethod, s.PlottingMethod);
  FieldOf(out, tagGridLines, s.GridLines);
  FieldOf(out, tagLegendLocation, s.LegendLocation);
  FieldOf(out, tagShowAnnotations, s.ShowAnnotations);
  FieldOf(out, tagAnnotationsInFront, s.AnnotationsInFront);
  FieldOf(out, tagAnnotationTextSize, s.AnnotationTextSize);
  FieldOf(out, tagDecimals, s.Decimals);
  TextField(out, tagMainTitle, s.MainTitle);
  TextField(out, tagSubTitle, s.SubTitle);
  TextField(out, tagXAxisLabel, s.XAxisLabel);
  TextField(out, tagYAxisLabel, s.YAxisLabel);
  ListField(out, tagSubsetColors, s.SubsetColors);
  ListField(out, tagSubsetLineTypes, s.SubsetLineTypes);
  // The checksum is computed before Put appends it, so it covers the header and all fields but not
  // itself.
  Put<std::uint32_t>(out, Crc32(out.constData(), static_cast<std::size_t>(out.size())));
  return out;
}

std::optional<TGraphState> DecodeGraphState(const QByteArray& block) {
  const auto size = static_cast<std::size_t>(block.size());
  // The smallest block is 12 bytes, a header and a checksum with no fields, and decodes to a state
  // with nothing set. This check also keeps size - 4 from wrapping below zero.
  if (size < kHeaderSize + 4) return std::nullopt;
  const char* data = block.constData();
  if (std::memcmp(data, kMagic, sizeof(kMagic)) != 0) return std::nullopt;
  if (Get<std::uint16_t>(data + 4) != kGraphStateVersion) return std::nullopt;
  const std::size_t end = size - 4;
  if (Get<std::uint32_t>(data + end) != Crc32(data, end)) return std::nullopt;

  TGraphState s;
  std::size_t at = kHeaderSize;
  while (at < end) {
    if (end - at < kFieldHeaderSize) return std::nullopt;
    const auto tag = Get<std::uint16_t>(data + at);
    const auto length = Get<std::uint32_t>(data + at + 2);
    at += kFieldHeaderSize;
    // Compared with what is left rather than by adding length to the position, which could
    // overflow where size_t has 32 bits. As the position never passes end, the subtraction cannot
    // wrap.
    if (length > end - at) return std::nullopt;
    // One damaged field refuses the whole block, so the caller never gets a half-read state. If a
    // tag occurs twice, the later field wins.
    if (!ReadField(s, tag, data + at, length)) return std::nullopt;
    at += length;
  }
  return s;
}

bool WriteGraphStateFile(const QString& path, const QByteArray& block) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray bytes;
  Put<std::uint32_t>(bytes, static_cast<std::uint32_t>(block.size()));
  bytes.append(block);
  // After a short write the temporary file is dropped, leaving the existing file untouched;
  // otherwise the replacement happens in commit, whose result therefore decides success.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::optional<QByteArray> ReadGraphStateFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray prefix = file.read(4);
  if (prefix.size() != 4) return std::nullopt;
  const auto length = Get<std::uint32_t>(prefix.constData());
  // Checked before reading, so a damaged prefix cannot ask for a buffer of up to 4 GB.
  if (length > kMaxBlockSize) return std::nullopt;
  QByteArray block = file.read(length);
  // A file cut short is refused here, while bytes after the block are ignored.
  if (block.size() != static_cast<qsizetype>(length)) return std::nullopt;
  return block;
}

}  // namespace grendalux
