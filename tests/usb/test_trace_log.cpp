/*
 * Checks the two recorders of the USB layer through the files they write. TUsbTrace keeps the raw
 * bytes sent and received, TUsbLog timed entries with a type, a subtype and extra data. Both
 * follow the same path: Start sets the size of the buffer, Add fills it and Dump writes the file,
 * returning 0 or a negative code. When the buffer is full the oldest content gives way, and with
 * nothing recorded no file appears.
 */
#include "usb/PortTrace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace grendalux::usb {
namespace {

// The marker keeps a file that was never written apart from one that is empty.
std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

const std::uint8_t* B(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

struct TTraceCase {
  const char* Name;
  bool Hex;
  bool AllHex;
  // Passed to Start as the trace's capacity in bytes; "abcdef" in a trace of 4 leaves "cdef".
  std::int32_t Size;
  std::vector<std::pair<char, std::string>> Entries;
  std::string Expected;
};

class TraceFile : public ::testing::TestWithParam<TTraceCase> {};

TEST_P(TraceFile, IsWrittenAsExpected) {
  const TTraceCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.TRC");
  TUsbTrace trace;
  trace.Start(c.Size);
  // The length is passed along, so the bytes need no terminator and may include zeros.
  for (const auto& [kind, bytes] : c.Entries) trace.Add(kind, B(bytes.c_str()), bytes.size());
  ASSERT_EQ(trace.Dump(path.toStdString(), false, c.Hex, c.AllHex), 0);
  EXPECT_EQ(ReadAll(path), c.Expected);
  // Dump also ends the trace and gives up its buffer, so recording again takes another Start.
  EXPECT_FALSE(trace.Allocated());
}

// A block heading appears where the kind changes, with an empty line before it unless it is the
// first. Hex selects [0D] or [13] style for bytes that are not printed as they are, and also turns
// a blank into [20]; AllHex applies the form to every byte.
const TTraceCase kTraceCases[] = {
    {"BlocksByKind",
     true,
     false,
     100,
     {{'T', "AT\r"}, {'R', "OK"}, {'T', "x"}},
     "Transmit: \r\nAT[0D]\r\n\r\nReceive: \r\nOK\r\n\r\nTransmit: \r\nx"},
    {"BlankAsHexWhenHex", true, false, 100, {{'R', "a b"}}, "Receive: \r\na[20]b"},
    {"BlankAsItselfWithoutHex", false, false, 100, {{'R', "a b"}}, "Receive: \r\na b"},
    {"DecimalFormWithoutHex",
     false,
     false,
     100,
     {{'R', std::string("\x07\x1b\xff", 3)}},
     "Receive: \r\n[7][27][255]"},
    {"AllHex", true, true, 100, {{'T', "A\x80"}}, "Transmit: \r\n[41][80]"},
    {"OtherKind", true, false, 100, {{'X', "z"}}, "Special-X: \r\nz"},
    {"WrappedStartsAtOldest", true, false, 4, {{'R', "abcdef"}}, "Receive: \r\ncdef"},
    {"LongLinesBreakAfter78Columns",
     true,
     false,
     200,
     {{'R', std::string(80, 'x')}},
     "Receive: \r\n" + std::string(78, 'x') + "\r\nxx"},
    {"WideFormsBreakBeforeOverflow",
     true,
     true,
     200,
     {{'R', std::string(20, '\x01')}},
     [] {
       // Each form takes 4 columns: 19 of them make 76, and a twentieth would reach 80, past the
       // limit of 78. It moves to the next line whole instead of being split.
       std::string s = "Receive: \r\n";
       for (int i = 0; i < 19; ++i) s += "[01]";
       return s + "\r\n[01]";
     }()},
};

INSTANTIATE_TEST_SUITE_P(Cases, TraceFile, ::testing::ValuesIn(kTraceCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(Trace, NothingRecordedWritesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.TRC");
  TUsbTrace trace;
  trace.Start(10);
  EXPECT_EQ(trace.Dump(path.toStdString(), false, true, false), 0);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(Trace, AppendAddsToAnExistingFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.TRC");
  // The first pass has no file to append to and creates it. The second adds its heading directly
  // after "ab", with no line break between the two dumps.
  for (int i = 0; i < 2; ++i) {
    TUsbTrace trace;
    trace.Start(10);
    trace.Add('R', B("ab"), 2);
    ASSERT_EQ(trace.Dump(path.toStdString(), true, true, false), 0);
  }
  EXPECT_EQ(ReadAll(path), "Receive: \r\nabReceive: \r\nab");
}

TEST(Trace, FileErrorIsReturnedAsNegatedIoCode) {
  TUsbTrace trace;
  trace.Start(10);
  trace.Add('R', B("ab"), 2);
  // It is the missing folder that makes this fail, since a missing file would just be created.
  EXPECT_EQ(trace.Dump("/nonexistent-folder/USB.TRC", false, true, false), -2);  // file not found
}

// Header lines, then one line per entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // Empty lines are kept, but a final line break adds no empty element: for "a\r\n" the second
  // round starts at the end of the text, finds nothing and stops.
  while (pos <= text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      if (pos < text.size()) out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

TEST(Log, FileHasHeaderColumnsAndWrappedExtras) {
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.LOG");
  TUsbLog log;
  log.Start(10000);
  log.Add(ltDispatch, lsWriteCom, 1234, 3, "AT\r", 3);
  // The time is in milliseconds and padded to four digits before the point. 10000001 needs five,
  // so the column grows and the rest of the line shifts by one instead of losing a digit.
  log.Add(ltTrigger, lsAvail, 10000001, 0x1F2);
  log.Add(ltDispBufr, 0, 5, 0xFFFFFFFF);
  // The columns before the extra data take 44 characters: 8, 8, 12 and 8, each followed by 2
  // blanks. Of the 40 bytes, 33 fit on the entry's line and 7 go to the next, indented by 44.
  const std::string many(40, 'x');
  log.Add(ltPacket, lsStringPacket, 7, 0, many.data(), many.size());
  ASSERT_EQ(log.Dump(path.toStdString(), false, true, false), 0);
  const std::string text = ReadAll(path);
  ASSERT_GE(text.size(), 2u);
  // Checked on the raw text, because Lines gives the same result with or without the final line
  // break.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Kavrin v1.00");
  // Only the start is compared here and in the next line, as the rest depends on the build and the
  // machine.
  EXPECT_EQ(lines[1].rfind("Compiler : ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Operating System : ", 0), 0u);
  EXPECT_EQ(lines[3], "Device: ");
  EXPECT_TRUE(QRegularExpression("^Date/time: \\d\\d/\\d\\d/\\d\\d, \\d\\d:\\d\\d:\\d\\d$")
                  .match(QString::fromStdString(lines[4]))
                  .hasMatch())
      << lines[4];
  EXPECT_EQ(lines[5], "Time      Type      SubType       Data      OtherData");
  EXPECT_EQ(lines[6], "--------  --------  ------------  --------  ---------");
  EXPECT_EQ(lines[7], "0001.234  Dispatch  WriteCom      00000003  AT[0D]");
  EXPECT_EQ(lines[8], "10000.001  Trigger   Avail         000001f2  ");
  EXPECT_EQ(lines[9], "0000.005  DispBufr                ffffffff  ");
  EXPECT_EQ(lines[10], "0000.007  Packet    StringPacket  00000000  " + std::string(33, 'x'));
  EXPECT_EQ(lines[11], std::string(44, ' ') + std::string(7, 'x'));
}

TEST(Log, OldestEntriesMakeRoomAndOversizedOnesAreSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.LOG");
  TUsbLog log;
  log.Start(60);  // room for two entries of 25 bytes
  log.Add(ltDispatch, lsReadCom, 1, 1, "aaaaaaaaaa", 10);
  log.Add(ltDispatch, lsReadCom, 2, 2, "bbbbbbbbbb", 10);
  log.Add(ltDispatch, lsReadCom, 3, 3, "cccccccccc", 10);
  // Ten data bytes make an entry of 25, so 50 make 65, more than the 60 available. Such an entry
  // must be skipped without pushing out the older ones. The temporary string lives until Add
  // returns.
  log.Add(ltDispatch, lsReadCom, 4, 4, std::string(50, 'z').data(), 50);  // too long for the ring
  ASSERT_EQ(log.Dump(path.toStdString(), false, true, false), 0);
  const auto lines = Lines(ReadAll(path));
  // Seven header lines and the two entries that remain; a third entry would have needed 75 bytes,
  // so the first one was dropped.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], "0000.002  Dispatch  ReadCom       00000002  bbbbbbbbbb");
  EXPECT_EQ(lines[8], "0000.003  Dispatch  ReadCom       00000003  cccccccccc");
}

TEST(Log, EmptyLogWritesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("USB.LOG");
  TUsbLog log;
  log.Start(100);
  EXPECT_EQ(log.Dump(path.toStdString(), false, true, false), 0);
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace grendalux::usb
