/*
 * Keeps a list widget in step with a collection of data sets: one item per entry, at the same
 * index. Adding and deleting go to the collection, and the items change only when its signals come
 * back, so a change made elsewhere shows up here too. The current entry travels both ways, from
 * the selection to the collection and back. Painting goes to OnDrawItem when the window has set
 * it.
 */
#include "app/DataSetList.h"

#include "model/DataSet.h"
#include "workspace/DataSetCollection.h"

#include <QPainter>

namespace grendalux {

namespace {

class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  explicit TOwnerDrawDelegate(TDataSetList* list) : QStyledItemDelegate(list), FList(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!FList->OnDrawItem) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The callback may change pen, font or clip, and the view uses the same painter for the
    // entries that follow.
    painter->save();
    FList->OnDrawItem(painter, index.row(), option.rect, option.state);
    painter->restore();
  }

 private:
  TDataSetList* FList;
};

}  // namespace

TDataSetList::TDataSetList(TDataSetCollection& dataSets, QWidget* parent)
    : QListWidget(parent), FDataSets(dataSets) {
  // The view does not take ownership of its delegate; the list, as the delegate's parent, frees
  // it.
  setItemDelegate(new TOwnerDrawDelegate(this));
  for (int i = 0; i < FDataSets.Count(); ++i) addItem(FDataSets.Text(i));
  connect(&FDataSets, &TDataSetCollection::Added, this,
          [this](int index) { insertItem(index, FDataSets.Text(index)); });
  // takeItem gives the item up to the caller, so it has to be deleted here.
  connect(&FDataSets, &TDataSetCollection::Removed, this,
          [this](int index) { delete takeItem(index); });
  connect(&FDataSets, &TDataSetCollection::TextChanged, this, [this](int index) {
    if (QListWidgetItem* entry = item(index)) entry->setText(FDataSets.Text(index));
  });
  // The selection is the collection's current entry, whichever side moves it.
  connect(this, &QListWidget::itemSelectionChanged, this,
          [this] { FDataSets.SetCurrent(SelectedRow()); });
  connect(&FDataSets, &TDataSetCollection::CurrentChanged, this, [this](int index) {
    // Ends the round trip: a selection made in the list comes back as CurrentChanged with the row
    // already selected.
    if (SelectedRow() == index) return;
    if (index >= 0) {
      setCurrentRow(index);
    } else {
      clearSelection();
      // clearSelection leaves the keyboard's current item where it was, so that is reset as well.
      setCurrentRow(-1);
    }
  });
}

int TDataSetList::SelectedRow() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.first());
}

int TDataSetList::AddDataSet(const QString& text, std::unique_ptr<TDataSet> dataSet) {
  return FDataSets.Add(text, std::move(dataSet));
}

TDataSet* TDataSetList::DataSet(int index) const { return FDataSets.At(index); }

int TDataSetList::IndexOf(const TDataSet* dataSet) const { return FDataSets.IndexOf(dataSet); }

QString TDataSetList::Text(int index) const { return FDataSets.Text(index); }

void TDataSetList::DeleteEntry(int index) { FDataSets.Remove(index); }

}  // namespace grendalux
