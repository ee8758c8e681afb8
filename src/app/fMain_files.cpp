// Open, save, remove, text export and the data set list. Empty until the data set
// commands are built; the controls are already wired.

#include "app/fMain.h"
#include "app/TDataSetList.h"
#include "files/uFileRoutines.h"

#include <QPainter>

namespace grendalux {

void TfrmMain::CreateDetailsDialog() {}

void TfrmMain::LoadWithoutScale() {}

void TfrmMain::LoadWithScale() {}

void TfrmMain::LoadDataFile(bool withScale, const QString& fileName) {
  (void)withScale;
  (void)fileName;
}

void TfrmMain::SaveBinaryDataClick() {}

// Nothing is saved yet, so nothing may be dropped as if it had been.
int TfrmMain::DoSimpleDataSave(int index) {
  (void)index;
  return frCancelled;
}

void TfrmMain::SaveAsText1Click() {}

void TfrmMain::btnRemoveClick() {}

void TfrmMain::SetActiveDataSet(int index, bool selectInList) {
  (void)index;
  (void)selectInList;
}

void TfrmMain::EditDetailsClick() {}

// Plain text until entries are drawn in their data set's colour.
void TfrmMain::lbDataSetsDrawItem(QPainter* canvas, int index, const QRect& rect,
                                  QStyle::State state) {
  const bool selected = state & QStyle::State_Selected;
  canvas->fillRect(rect, lbDataSets->palette().color(selected ? QPalette::Highlight
                                                              : QPalette::Base));
  canvas->setPen(lbDataSets->palette().color(selected ? QPalette::HighlightedText
                                                      : QPalette::Text));
  canvas->drawText(rect, Qt::AlignLeft | Qt::AlignTop, lbDataSets->Text(index));
}

void TfrmMain::lbDataSetsKeyDown(QKeyEvent* event) { (void)event; }

void TfrmMain::lbDataSetsMouseDown(QMouseEvent* event) { (void)event; }

}  // namespace grendalux
