#pragma once
// The data set list: a view of the listed data sets (DataSetCollection.h), an entry for each,
// drawn by the window.

#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace grendalux {

class TDataSet;
class TDataSetCollection;

// Entries are drawn by the owner: (painter, index, item rectangle, state).
using TDrawItemEvent = std::function<void(QPainter*, int, const QRect&, QStyle::State)>;

class TDataSetList : public QListWidget {
  Q_OBJECT

 public:
  TDataSetList(TDataSetCollection& dataSets, QWidget* parent = nullptr);

  // OnDrawItem draws every entry; without it entries are drawn as plain text.
  TDrawItemEvent OnDrawItem;

  // Lists a data set (DataSetCollection::Add); returns its index.
  int AddDataSet(const QString& text, std::unique_ptr<TDataSet> dataSet);
  // The data set of entry index, null for none or an index outside the list.
  [[nodiscard]] TDataSet* DataSet(int index) const;
  [[nodiscard]] QString Text(int index) const;
  // The entry holding `dataSet`, -1 when none does.
  [[nodiscard]] int IndexOf(const TDataSet* dataSet) const;
  // Frees the entry's data set (DataSetCollection::Remove); the entry goes with it.
  void DeleteEntry(int index);
  // The selected entry, -1 for none: the collection's current one.
  [[nodiscard]] int SelectedRow() const;

 private:
  TDataSetCollection& FDataSets;
};

}  // namespace grendalux
