#pragma once
// The data set list: each entry owns its data set (or holds none) until the entry is
// deleted.

#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace grendalux {

class TDataSet;

class TDataSetItem : public QListWidgetItem {
 public:
  TDataSetItem(const QString& text, std::unique_ptr<TDataSet> dataSet);
  ~TDataSetItem() override;
  [[nodiscard]] TDataSet* DataSet() const { return FDataSet.get(); }
  std::unique_ptr<TDataSet> TakeDataSet();

 private:
  std::unique_ptr<TDataSet> FDataSet;
};

// Entries are drawn by the owner: (painter, index, item rectangle, state).
using TDrawItemEvent = std::function<void(QPainter*, int, const QRect&, QStyle::State)>;

class TDataSetList : public QListWidget {
  Q_OBJECT

 public:
  explicit TDataSetList(QWidget* parent = nullptr);

  // OnDrawItem draws every entry; without it entries are drawn as plain text.
  TDrawItemEvent OnDrawItem;

  // Appends an entry; returns its index.
  int AddDataSet(const QString& text, std::unique_ptr<TDataSet> dataSet);
  // The data set of entry index, null for none or an index outside the list.
  [[nodiscard]] TDataSet* DataSet(int index) const;
  [[nodiscard]] QString Text(int index) const;
  // The entry holding `dataSet`, -1 when none does.
  [[nodiscard]] int IndexOf(const TDataSet* dataSet) const;
  // Releases the entry's samples, frees its data set and deletes the entry.
  void DeleteEntry(int index);
};

}  // namespace grendalux
