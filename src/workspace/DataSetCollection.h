#pragma once
// The listed data sets: owned here, in their order, each with the text the list shows and the
// index of its samples the range figures read; which one is current (the one the window shows
// as selected) and which have changed since they were saved. A data set's index goes with it.

#include "analysis/RangeStats.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace grendalux {

class TDataSet;

class TDataSetCollection : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~TDataSetCollection() override;

  [[nodiscard]] int Count() const { return static_cast<int>(FEntries.size()); }
  // The data set of entry `index`; null for an entry without one or an index outside.
  [[nodiscard]] TDataSet* At(int index) const;
  [[nodiscard]] QString Text(int index) const;
  // The entry holding `dataSet`, -1 when none does.
  [[nodiscard]] int IndexOf(const TDataSet* dataSet) const;

  // Appends an entry (a data set may be null); returns its index.
  int Add(const QString& text, std::unique_ptr<TDataSet> dataSet);
  // Releases the entry's samples and frees its data set and its index.
  void Remove(int index);
  void SetText(int index, const QString& text);

  // The current entry, -1 for none.
  [[nodiscard]] int Current() const { return FCurrent; }
  [[nodiscard]] TDataSet* CurrentDataSet() const { return At(FCurrent); }
  // An index outside the list makes none current.
  void SetCurrent(int index);

  // Whether a listed data set holds changes its file does not.
  [[nodiscard]] bool Modified(int index) const;
  // Marks the listed data set changed (or, once saved, not); a data set that is not listed
  // is marked all the same.
  void SetModified(TDataSet* dataSet, bool modified = true);

  // The index of a listed data set's samples: built on first use, then brought up to date
  // with the samples added since (a recording).
  TRangeIndex& RangeIndexOf(const TDataSet& dataSet);

 signals:
  void Added(int index);
  // After the entry is gone.
  void Removed(int index);
  void TextChanged(int index);
  // Also when the current entry moves because one before it went.
  void CurrentChanged(int index);
  void ModifiedChanged(int index);

 private:
  struct TEntry {
    QString Text;
    std::unique_ptr<TDataSet> DataSet;
    std::unique_ptr<TRangeIndex> Index;
  };
  [[nodiscard]] bool Valid(int index) const { return index >= 0 && index < Count(); }
  std::vector<TEntry> FEntries;
  int FCurrent = -1;
};

}  // namespace grendalux
