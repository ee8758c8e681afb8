// Per-reading costs of the first-generation road: checking and decoding a frame, cutting
// frames out of a byte stream with the packet matcher, and storing a sample in a recording
// (by the model alone and through the recording session, without and with its journal).
// A reading arrives every 320 ms, so each of these has a budget of milliseconds.

#include "core/PacketMatcher.h"
#include "link/SerialMeterLink.h"
#include "record/RecordingModel.h"
#include "record/RecordingSession.h"
#include "sim/SerialMeterSim.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <vector>

namespace {

using namespace grendalux;

void BM_CheckAndDecodeFrame(benchmark::State& state) {
  sim::TFirstGenMeterModel model('B');
  const std::vector<std::uint8_t> frame = model.NextFrame(320);
  for (auto _ : state) {
    const bool ok = FrameChecksumOk(frame.data(), kFrameSizeB);
    TSample s = DecodeFrame(frame.data(), 'B');
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CheckAndDecodeFrame);

// 1000 frames fed in one stream, cut by a 0x02 / 21-byte packet.
void BM_CutFrames(benchmark::State& state) {
  sim::TFirstGenMeterModel model('B');
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 1000; ++i) {
    const std::vector<std::uint8_t> f = model.NextFrame(320);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  TPacketMatcher matcher;
  TPacketSettings settings;
  settings.StartString = std::string(1, '\x02');
  settings.EndCond = EndBit(ecPacketSize);
  settings.PacketSize = kFrameSizeB;
  settings.TimeOut = 0;
  const auto id = matcher.AddPacket(settings);
  long frames = 0;
  matcher.OnPacket = [&](TPacketMatcher::TPacketId, const std::uint8_t*, std::size_t, TPacketEnd) {
    ++frames;
  };
  matcher.SetEnabled(id, true);
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kFrameSizeB)
      matcher.Feed(stream.data() + at, kFrameSizeB);
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_CutFrames);

void BM_RecordSample(benchmark::State& state) {
  TRecordingModel model;
  auto ds = model.Start(ckComPort);
  TSample s{};
  s.Volts = 12.0f;
  for (auto _ : state) {
    s.Amps += 0.01f;
    if (!model.Record(s)) state.SkipWithError("out of memory");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordSample);

// The same through the recording session, as both front ends record: the live event, the
// stamp and store, and the widening of the ranges.
// Arg 1: with the crash journal, as the window and the tool record: one write per sample on
// this thread, the syncs on the journal's own.
void BM_SessionRecordSample(benchmark::State& state) {
  TRecordingSession session;
  QTemporaryDir journals;
  if (state.range(0) != 0) session.SetJournalFolder(journals.path());
  long live = 0;
  session.OnLiveReading = [&](const TSample&) { ++live; };
  auto ds = session.Start(ckComPort);
  TSample s{};
  s.Volts = 12.0f;
  for (auto _ : state) {
    s.Amps += 0.01f;
    session.HandleReading(s);
    if (!session.Recording()) state.SkipWithError("out of memory");
  }
  benchmark::DoNotOptimize(live);
  if (state.range(0) != 0) {
    const TRecordingJournal* journal = session.JournalOf(ds.get());
    if (!journal || journal->SampleCount() != static_cast<std::int64_t>(state.iterations()))
      state.SkipWithError("the journal missed samples");
    else
      state.counters["syncs"] = static_cast<double>(journal->SyncCount());
    session.FinishJournal(ds.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionRecordSample)->ArgName("journal")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
