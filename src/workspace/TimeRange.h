#pragma once
// The time range the window's analysis covers: off (the whole of every data set), or from a
// time to a later one in seconds. The graphs, the From/To fields, the statistics, the XY
// view and the outputs follow it.

#include <QObject>

namespace grendalux {

class TTimeRange : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  [[nodiscard]] bool On() const { return FOn; }
  // The range's ends; meaningful while it is on.
  [[nodiscard]] double From() const { return FFrom; }
  [[nodiscard]] double To() const { return FTo; }
  // The ends as the figures take them: the range's, or the whole data set's while it is off.
  [[nodiscard]] double FromOrStart() const;
  [[nodiscard]] double ToOrEnd() const;
  // Whether the range is on from `from` to `to` already.
  [[nodiscard]] bool Is(double from, double to) const { return FOn && from == FFrom && to == FTo; }

  // The range between two times in either order; false, and nothing changes, when one is
  // not a finite number.
  bool Set(double from, double to);
  void Clear();

 signals:
  // After every Set and Clear, also to the range already in force: what was rebuilt since
  // (the graphs) takes it again.
  void Changed();

 private:
  bool FOn = false;
  double FFrom = 0;
  double FTo = 0;
};

}  // namespace grendalux
