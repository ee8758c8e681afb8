#include "app/DataSetList.h"

#include "model/DataSet.h"

#include <QPainter>

namespace grendalux {

TDataSetItem::TDataSetItem(const QString& text, std::unique_ptr<TDataSet> dataSet)
    : QListWidgetItem(text), FDataSet(std::move(dataSet)) {}

TDataSetItem::~TDataSetItem() {
  if (FDataSet) FDataSet->FreeSamples();
}

std::unique_ptr<TDataSet> TDataSetItem::TakeDataSet() { return std::move(FDataSet); }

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
    painter->save();
    FList->OnDrawItem(painter, index.row(), option.rect, option.state);
    painter->restore();
  }

 private:
  TDataSetList* FList;
};

}  // namespace

TDataSetList::TDataSetList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TOwnerDrawDelegate(this));
}

int TDataSetList::AddDataSet(const QString& text, std::unique_ptr<TDataSet> dataSet) {
  addItem(new TDataSetItem(text, std::move(dataSet)));
  return count() - 1;
}

TDataSet* TDataSetList::DataSet(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  auto* entry = dynamic_cast<TDataSetItem*>(item(index));
  return entry ? entry->DataSet() : nullptr;
}

int TDataSetList::IndexOf(const TDataSet* dataSet) const {
  if (!dataSet) return -1;
  for (int i = 0; i < count(); ++i) {
    if (DataSet(i) == dataSet) return i;
  }
  return -1;
}

QString TDataSetList::Text(int index) const {
  if (index < 0 || index >= count()) return {};
  return item(index)->text();
}

void TDataSetList::DeleteEntry(int index) {
  if (index < 0 || index >= count()) return;
  delete takeItem(index);
}

}  // namespace grendalux
