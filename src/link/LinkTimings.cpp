/*
 * Supplies the timer intervals of both link kinds, with overrides from an environment variable.
 * The first call to either accessor at the end parses the variable through ApplyTestTimings into
 * one shared record; later calls return copies of its halves, so changing the variable afterwards
 * has no effect.
 */
#include "link/LinkTimings.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace grendalux {

namespace {

// Ties a name in the list to the member it sets, by pointer to member. A null pointer means that
// link has no such interval; "retry" has both and sets both links at once.
struct TTimingName {
  const char* Name;
  int TLinkTimings::*Serial;
  int TUsbLinkTimings::*Usb;
};

constexpr TTimingName kTimingNames[] = {
    {"burst", &TLinkTimings::BurstMs, nullptr},
    {"watchdog", &TLinkTimings::WatchdogMs, nullptr},
    {"tick", &TLinkTimings::TickMs, nullptr},
    {"poll", nullptr, &TUsbLinkTimings::PollMs},
    {"settle", nullptr, &TUsbLinkTimings::StopSettleMs},
    {"tare", nullptr, &TUsbLinkTimings::TareMs},
    {"blades", nullptr, &TUsbLinkTimings::BladesMs},
    {"lost", nullptr, &TUsbLinkTimings::LostMs},
    {"retry", &TLinkTimings::RetryMs, &TUsbLinkTimings::RetryMs},
};

struct TTestTimings {
  TLinkTimings Serial;
  TUsbLinkTimings Usb;
};

// The variable is read once: every link of the process runs on the same intervals.
const TTestTimings& TestTimings() {
  // A local static is initialised once even if several threads arrive together, so a fault is also
  // reported only once.
  static const TTestTimings timings = [] {
    TTestTimings t;
    const QString list = qEnvironmentVariable(kTestTimingsVariable);
    QString error;
    if (!list.isEmpty() && !ApplyTestTimings(list, t.Serial, t.Usb, &error))
      std::fprintf(stderr, "%s: %s\n", kTestTimingsVariable, qPrintable(error));
    return t;
  }();
  return timings;
}

}  // namespace

bool ApplyTestTimings(const QString& list, TLinkTimings& serial, TUsbLinkTimings& usb,
                      QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    const QString name = entry.left(eq).trimmed();
    bool ok = false;
    // Without an equals sign `ok` stays false, so "tare" fails the next test just as "tare=1.5"
    // and "tare=0" do.
    const int ms = eq < 0 ? 0 : entry.mid(eq + 1).trimmed().toInt(&ok);
    if (!ok || ms < 1) return fail(QStringLiteral("\"%1\" is not name=milliseconds").arg(entry));
    const TTimingName* found = nullptr;
    for (const TTimingName& t : kTimingNames)
      if (name == QLatin1String(t.Name)) found = &t;
    if (!found) return fail(QStringLiteral("unknown timing \"%1\"").arg(name));
    // Values are written as each entry is read, so "tare=1500,foo=1" leaves tare at 1500 although
    // the call returns false. For a repeated name the last value stands.
    if (found->Serial) serial.*(found->Serial) = ms;
    if (found->Usb) usb.*(found->Usb) = ms;
  }
  return true;
}

TLinkTimings SerialLinkTimings() { return TestTimings().Serial; }
TUsbLinkTimings UsbLinkTimings() { return TestTimings().Usb; }

}  // namespace grendalux
