// info, export and convert: the data file commands.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ChannelTable.h"
#include "core/NumberFormat.h"
#include "files/DataFile.h"
#include "platform/Win1252.h"
#include "publish/Workbook.h"
#include "record/RecordingJournal.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace grendalux::cli {
namespace {

// Turns stored recordings into other forms: JSON on stdout, delimited text, a workbook, a new data
// file, or a data file rebuilt from a journal. The info, export and convert commands fill a
// TDataSet through Load, which reports its own failures, and then print it or hand it to a writer.
// Recovery goes another way: it settles on one journal, locks it, rebuilds the data set, writes it
// and removes the journal last. Bad arguments go to args.Fail, and the code after such a call
// counts on it not returning; other failures come back as kExitFailure.
std::string Created(const TSystemTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return buf;
}

// Takes fixed arrays and containers alike through std::size. The values 1, 2 and 3 give [1,2,3],
// and an empty container gives [].
std::string IntList(const auto& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) s += ',';
    s += std::to_string(values[i]);
  }
  return s + ']';
}

// Time goes out as the whole milliseconds the sample holds, not as seconds.
std::string SampleJson(const TSample& s) {
  std::string j = "{\"time\":" + std::to_string(s.Time);
  // The channels in the record's field order (amp-hours before watts).
  for (int slot = 0; slot < kChannelCount; ++slot) {
    // The slot is a position in the record, so it is first mapped to a channel; that channel's
    // Member is a pointer to member, which picks the field out of the sample. The key is written
    // without escaping, so it must hold no quote or backslash.
    const TChannelInfo& channel = ChannelInfo(ChannelAtSlot(slot));
    j += ",\"" + std::string(channel.Key) + "\":" + JsonFloat(s.*channel.Member);
  }
  j += ",\"aux\":" + std::to_string(s.AuxByte) + '}';
  return j;
}

// Reads FILE into ds; the failure has been printed when this returns false.
bool Load(const QString& file, TDataSet& ds, QString* version = nullptr,
          const TProgress& progress = {}) {
  // Declared before the routines that report through it, so it is destroyed after them.
  TStderrMessages messages;
  TFileRoutines files(messages);
  return files.ReadDataFile(file, ds, version, progress) == frDone;
}

}  // namespace

// Prints one JSON object in pieces, so a long recording need not be held as text in full. A print
// that fails partway ends the command with kExitFailure and leaves the object cut short on stdout.
int RunInfo(const TArgs& args) {
  const bool withSamples = args.Has("samples");
  const QString file = args.Operands().at(0);

  TDataSet ds;
  QString version;
  if (!Load(file, ds, &version)) return kExitFailure;
  const TDataSetRecord& r = ds.Rec;

  // The brace opened here is closed by the last print of the function, after the optional samples.
  std::string j = "{\"version\":" + JsonString(version);
  j += ",\"name\":" + JsonString(ds.Name());
  j += ",\"description\":" + JsonString(ds.Description());
  j += ",\"created\":\"" + Created(r.Created) + '"';
  j += ",\"pointCount\":" + std::to_string(r.PointCount);
  j += ",\"lastTime\":" + std::to_string(r.LastTime);
  j += ",\"lineColors\":" + IntList(r.LineColors);
  j += ",\"lineStyles\":" + IntList(r.LineStyles);
  j += ",\"stats\":[";
  // Statistics are indexed by channel number directly, so their order may differ from that of the
  // fields in a sample, which follow the slots.
  for (int c = 0; c < kChannelCount; ++c) {
    if (c > 0) j += ',';
    j += "{\"channel\":\"" + std::string(ChannelInfo(c).InfoName) +
         "\",\"min\":" + JsonFloat(r.Stats[c].Min) + ",\"max\":" + JsonFloat(r.Stats[c].Max) + '}';
  }
  j += "],\"savedScale\":[";
  for (int i = 0; i < kSavedScaleCount; ++i) {
    if (i > 0) j += ',';
    j += JsonFloat(r.SavedScale[i]);
  }
  j += "],\"annotations\":[";
  // Unused slots are skipped, so the indices cannot tell where a comma belongs. With slots 1 and 3
  // of the first graph used, slot 1 gets no comma and slot 3 gets one, though neither index is 0.
  bool first = true;
  for (int g = 0; g < kAnnotationGroups; ++g) {
    for (int s = 0; s < kAnnotationsPerGroup; ++s) {
      const TAnnotationSlot& a = r.Annotations[g][s];
      if (!a.Used) continue;
      if (!first) j += ',';
      first = false;
      // Graph and slot are the stored positions, gaps included, so a reader can tell where a text
      // belongs.
      j += "{\"graph\":" + std::to_string(g) + ",\"slot\":" + std::to_string(s) +
           ",\"text\":" + JsonString(FromAnsi(a.Text, kAnnotationTextSize)) +
           ",\"x\":" + JsonFloat(a.X) + ",\"y\":" + JsonFloat(a.Y) +
           ",\"mark\":" + std::to_string(a.Mark) + '}';
    }
  }
  j += ']';
  if (!PrintOut(j)) return kExitFailure;
  if (withSamples) {
    if (!PrintOut(",\"samples\":[")) return kExitFailure;
    std::string chunk;
    for (std::size_t i = 0; i < ds.Samples.size(); ++i) {
      // The comma leads its sample instead of trailing it, so the text stays valid wherever a
      // chunk is cut.
      if (i > 0) chunk += ',';
      chunk += SampleJson(ds.Samples[i]);
      // The size is tested after a sample is added, so a chunk passes 65536 bytes by at most one
      // sample's text before it is printed.
      if (chunk.size() > (1u << 16)) {
        if (!PrintOut(chunk)) return kExitFailure;
        chunk.clear();
      }
    }
    // Also closes the list when there are no samples, which gives an empty array.
    chunk += ']';
    if (!PrintOut(chunk)) return kExitFailure;
  }
  // Output can still sit in the stdio buffer, where a full disk goes unnoticed; the flush brings
  // such an error out while the exit status can still report it.
  if (!PrintOut("}\n") || std::fflush(stdout) != 0) return kExitFailure;
  return kExitOk;
}

// export --format xlsx: every FILE as sheets of one workbook, with the statistics and steps.
int ExportWorkbook(const TArgs& args, const TTimeRange& range) {
  if (args.Has("delimiter")) args.Fail("--delimiter is for --format text");
  const QStringList& operands = args.Operands();
  // The last operand is OUT and those before it are inputs: a, b and out.xlsx give the files a and
  // b. The command table's minimum of two operands keeps this list from being empty.
  const QStringList files = operands.mid(0, operands.size() - 1);
  const QString& out = operands.back();
  TTerminalProgress progress("export");
  std::vector<std::unique_ptr<TDataSet>> sets;
  for (const QString& file : files) {
    auto ds = std::make_unique<TDataSet>();
    // One unreadable file ends the export before the workbook is begun.
    if (!Load(file, *ds, nullptr, progress.Step("reading"))) return kExitFailure;
    if (range.Given) {
      // Only the range's samples, as the text export writes them.
      auto part = std::make_unique<TDataSet>();
      if (!CopyTimeRange(*ds, range.From, range.To, *part)) {
        Err(QStringLiteral("export: not enough memory for the range"));
        return kExitFailure;
      }
      // Frees the full data set before the next file is read, so with a range given just the cut
      // parts pile up in memory.
      ds = std::move(part);
    }
    sets.push_back(std::move(ds));
  }
  // Plain pointers for the writer; sets keeps the ownership and must stay alive and unchanged
  // until the writer returns.
  std::vector<const TDataSet*> pointers;
  pointers.reserve(sets.size());
  for (const auto& ds : sets) pointers.push_back(ds.get());
  // An empty text means success; otherwise it is the reason to show.
  const QString failure = publish::WriteWorkbook(out, pointers, {}, progress.Step("writing"));
  if (!failure.isEmpty()) {
    Err(QStringLiteral("export: ") + failure);
    return kExitFailure;
  }
  return kExitOk;
}

// Format, operand count and delimiter are settled before a file is opened, so a wrong argument
// costs no reading time.
int RunExport(const TArgs& args) {
  const TTimeRange range = ReadTimeRange(args);
  const QString format = args.Has("format") ? args.Text("format") : QStringLiteral("text");
  if (format == QLatin1String("xlsx")) return ExportWorkbook(args, range);
  if (format != QLatin1String("text")) args.Fail("the format is text or xlsx");
  // The command table sets no upper limit, because the workbook form takes many files, so the text
  // form checks its exact count here.
  if (args.Operands().size() != 2) args.Fail("--format text takes one FILE and OUT");
  char delimiter = '\t';
  if (args.Has("delimiter")) {
    const QString d = args.Text("delimiter");
    if (d == QLatin1String("tab")) {
      delimiter = '\t';
    } else if (d == QLatin1String("comma")) {
      delimiter = ',';
    } else if (d == QLatin1String("space")) {
      // Space has a name of its own, though a quoted single blank also works through the next
      // branch.
      delimiter = ' ';
    } else if (d.size() == 1) {
      delimiter = ToAnsiChar(d.at(0));
    } else {
      // An empty value lands here too, as does a character outside the basic plane, which QString
      // counts as two.
      args.Fail("the delimiter is tab, comma, space or one character");
    }
    // A character the numbers themselves hold would make them ambiguous.
    const char point = ToAnsiChar(SystemDecimalSeparator());
    // Where the system's decimal separator is a comma, --delimiter comma is refused: 1,5 would
    // read as two fields.
    if (delimiter == point || (delimiter >= '0' && delimiter <= '9') || delimiter == '+' ||
        delimiter == '-' || delimiter == '"' || delimiter == '\'' || delimiter == '\r' ||
        delimiter == '\n') {
      args.Fail(
          "the delimiter may not be the decimal separator, a digit, a sign, a quote or a "
          "line break");
    }
  }
  const QStringList& files = args.Operands();
  TTerminalProgress progress("export");
  TDataSet ds;
  if (!Load(files[0], ds, nullptr, progress.Step("reading"))) return kExitFailure;
  TStderrMessages messages;
  TFileRoutines routines(messages);
  if (!range.Given) {
    return routines.WriteTextFile(ds, files[1], delimiter, progress.Step("writing")) ? kExitOk
                                                                                     : kExitFailure;
  }
  // The samples with from <= t <= to (seconds), under the file's own title and description.
  TDataSet part;
  if (!CopyTimeRange(ds, range.From, range.To, part)) {
    Err(QStringLiteral("export: not enough memory for the range"));
    return kExitFailure;
  }
  return routines.WriteTextFile(part, files[1], delimiter, progress.Step("writing")) ? kExitOk
                                                                                     : kExitFailure;
}

int RunConvert(const TArgs& args) {
  TTerminalProgress progress("convert");
  TDataSet ds;
  if (!Load(args.Operands().at(0), ds, nullptr, progress.Step("reading"))) return kExitFailure;
  TStderrMessages messages;
  TFileRoutines routines(messages);
  // WriteDataFile answers with a result code to compare with frDone, whereas WriteTextFile's
  // answer is used directly as true for success.
  return routines.WriteDataFile(ds, args.Operands().at(1), progress.Step("writing")) == frDone
             ? kExitOk
             : kExitFailure;
}

}  // namespace grendalux::cli

namespace grendalux::cli {
namespace {

// Both name the same file, after following links (a hard link too).
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {};
  struct stat sb {};
  // A failed stat gives false, which is the usual case of an OUT that does not exist yet. Inode
  // numbers are unique within one device, so both numbers must match.
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// With two operands the first is the journal; with one, which is OUT, the default folder must hold
// exactly one interrupted journal, since choosing among several is left to the user.
int RunRecover(const TArgs& args) {
  const QStringList& operands = args.Operands();
  QString journal;
  if (operands.size() == 2) {
    journal = operands[0];
  } else {
    QStringList running;
    const std::vector<TJournalInfo> found =
        FindInterruptedJournals(TRecordingJournal::DefaultFolder(), &running);
    if (found.empty()) {
      std::fprintf(stderr, "recover: no interrupted recording in %s\n",
                   TRecordingJournal::DefaultFolder().toLocal8Bit().constData());
      // Held journals are not interrupted: their recordings are still running.
      for (const QString& path : running) {
        Err(QStringLiteral("recover: %1: the recording is still running (its journal is in use)")
                .arg(path));
      }
      return kExitFailure;
    }
    if (found.size() > 1) {
      std::fprintf(stderr, "recover: %zu interrupted recordings, name one:\n", found.size());
      for (const TJournalInfo& j : found)
        std::fprintf(stderr, "  %s  (%s, %lld samples)\n", j.Path.toLocal8Bit().constData(),
                     j.Name.toLocal8Bit().constData(), static_cast<long long>(j.Samples));
      return kExitFailure;
    }
    journal = found[0].Path;
  }
  const QString& out = operands.back();
  // Returns the exit status so that a caller can report and leave in one statement. It holds
  // journal by reference, which is settled by now.
  const auto fail = [&journal](const QString& why) {
    Err(QStringLiteral("recover: ") + journal + QStringLiteral(": ") + why);
    return kExitFailure;
  };
  // The data file is renamed over OUT and the journal removed afterwards: the journal
  // itself, under any name, would be lost.
  if (SameFile(journal, out)) {
    return fail(QStringLiteral("OUT is the journal itself; name another file"));
  }
  // Held from here until the journal is removed: a recording still running keeps its
  // journal locked, and no recorder or window takes it while it is recovered.
  const TJournalLock lock(journal);
  // The lock comes before the reading, so what is read is no longer being added to.
  if (!lock.Held()) return fail(lock.Error());
  TTerminalProgress progress("recover");
  TDataSet ds;
  QString error;
  std::int64_t dropped = 0;
  if (!RecoverJournal(journal, ds, &error, &dropped, progress.Step("reading"))) {
    return fail(error);
  }
  if (dropped > 0) {
    Err(QStringLiteral("recover: %1: %2 samples recovered; the %3 after them were dropped "
                       "(not written by the recording: a time that does not go on or a value "
                       "the meter cannot give); the journal is kept")
            .arg(journal)
            .arg(ds.Samples.size())
            .arg(dropped));
  }
  TStderrMessages messages;
  TFileRoutines routines(messages);
  // Leaving here keeps the journal, so the recovery can be tried again with another OUT.
  if (routines.WriteDataFile(ds, out, progress.Step("writing")) != frDone) return kExitFailure;
  // Saved: the recording is no longer only in the journal, unless some of it was left out.
  if (dropped == 0) RemoveJournal(journal);
  // Dropped samples do not change the status: with 3 dropped, OUT is written, the journal stays
  // and the command still succeeds.
  return kExitOk;
}

}  // namespace grendalux::cli
