/*
 * Keeps the listed data sets in a vector and announces each change by a signal, sent once the
 * state already shows it, so a slot that calls back in finds the new state. An entry's range index
 * reads its data set's samples, so the index goes before the samples do, on removal and at the end
 * alike.
 */
#include "workspace/DataSetCollection.h"

#include "model/DataSet.h"

namespace grendalux {

TDataSetCollection::~TDataSetCollection() {
  for (TEntry& e : FEntries) {
    e.Index.reset();
    if (e.DataSet) e.DataSet->FreeSamples();
  }
}

TDataSet* TDataSetCollection::At(int index) const {
  return Valid(index) ? FEntries[static_cast<std::size_t>(index)].DataSet.get() : nullptr;
}

QString TDataSetCollection::Text(int index) const {
  return Valid(index) ? FEntries[static_cast<std::size_t>(index)].Text : QString();
}

int TDataSetCollection::IndexOf(const TDataSet* dataSet) const {
  if (!dataSet) return -1;
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].DataSet.get() == dataSet) return static_cast<int>(i);
  return -1;
}

int TDataSetCollection::Add(const QString& text, std::unique_ptr<TDataSet> dataSet) {
  FEntries.push_back({text, std::move(dataSet), nullptr});
  const int index = Count() - 1;
  emit Added(index);
  return index;
}

void TDataSetCollection::Remove(int index) {
  if (!Valid(index)) return;
  TEntry gone = std::move(FEntries[static_cast<std::size_t>(index)]);
  FEntries.erase(FEntries.begin() + index);
  // Known before anyone hears of the removal, so a view that asks finds it right.
  const int current = FCurrent;
  if (FCurrent == index) FCurrent = -1;
  // Entries behind the removed one moved down by one: with 3 current, removing 1 leaves 2. When
  // the current entry itself went, -1 is below every valid index and stays.
  if (FCurrent > index) --FCurrent;
  // The index reads the samples: it goes first.
  gone.Index.reset();
  if (gone.DataSet) gone.DataSet->FreeSamples();
  gone.DataSet.reset();
  emit Removed(index);
  if (FCurrent != current) emit CurrentChanged(FCurrent);
}

void TDataSetCollection::SetCurrent(int index) {
  if (!Valid(index)) index = -1;
  // An index outside the list has become -1 by now, so clearing twice is silent.
  if (index == FCurrent) return;
  FCurrent = index;
  emit CurrentChanged(index);
}

bool TDataSetCollection::Modified(int index) const {
  const TDataSet* d = At(index);
  return d && d->Modified;
}

void TDataSetCollection::SetModified(TDataSet* dataSet, bool modified) {
  if (!dataSet || dataSet->Modified == modified) return;
  dataSet->Modified = modified;
  if (const int index = IndexOf(dataSet); index >= 0) emit ModifiedChanged(index);
}

void TDataSetCollection::SetText(int index, const QString& text) {
  if (!Valid(index)) return;
  FEntries[static_cast<std::size_t>(index)].Text = text;
  emit TextChanged(index);
}

TRangeIndex& TDataSetCollection::RangeIndexOf(const TDataSet& dataSet) {
  // The data set must be listed: otherwise IndexOf gives -1, which the cast turns into a huge
  // number, and at() throws std::out_of_range.
  TEntry& e = FEntries.at(static_cast<std::size_t>(IndexOf(&dataSet)));
  if (!e.Index) {
    e.Index = std::make_unique<TRangeIndex>(dataSet.Samples);
  } else {
    e.Index->Update();
  }
  return *e.Index;
}

}  // namespace grendalux
