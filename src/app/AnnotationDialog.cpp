/*
 * Edits the annotation slots of one graph page, writing each change straight into the chosen data
 * set. The caller sets the page and subsets before showing; showEvent then runs FormShow, which
 * picks a subset and fills the list. From there the handlers reach the slots through Group(),
 * match a list row to its slot by text with SlotHolds, and mark the data set as modified. Adding
 * closes the dialog and leaves the slot and text for the caller to read, while removing,
 * re-wording and re-marking keep it open and are reported through FChanged.
 */
#include "app/AnnotationDialog.h"

#include "app/RewordDialog.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"
#include "platform/Win1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cstring>

namespace grendalux {

namespace {

// Both limits are multiples of the step, so rounding to a step cannot leave the range.
constexpr int kTextSizeMin = 50;
constexpr int kTextSizeMax = 100;
constexpr int kTextSizeStep = 5;

// Whether a slot holds `text`, compared as the file stores it (8-bit).
bool SlotHolds(const TAnnotationSlot& slot, const QString& text) {
  // Cut and converted the same way as in StoreText, so a row with characters the 8-bit set lacks
  // still matches the slot it was written to.
  char field[kAnnotationTextSize];
  ToAnsiField(text.left(kAnnotationTextLength), field, sizeof field);
  return std::strncmp(slot.Text, field, sizeof field) == 0;
}

// Keeps the first 47 characters of a longer text. Only the text is written; the callers see to
// Used and Modified.
void StoreText(TAnnotationSlot& slot, const QString& text) {
  ToAnsiField(text.left(kAnnotationTextLength), slot.Text, sizeof slot.Text);
}

void SetHint(QWidget* w, const char* hint) {
  w->setToolTip(QLatin1String(hint));
  w->setStatusTip(QLatin1String(hint));
}

}  // namespace

TfrmAnnotation::TfrmAnnotation(IMessageService& messages, TfrmBoxAndButton& boxAndButton,
                               QWidget* parent)
    : QDialog(parent), FMessages(messages), FBoxAndButton(boxAndButton) {
  setObjectName(QStringLiteral("frmAnnotation"));
  setWindowTitle(QStringLiteral("Adding to graph"));

  cmbxSubsets = new QComboBox(this);
  cmbxSubsets->setObjectName(QStringLiteral("cmbxSubsets"));
  cmbxSubsets->setEditable(false);
  edtNewAttn = new QLineEdit(this);
  edtNewAttn->setObjectName(QStringLiteral("edtNewAttn"));
  // The same limit as StoreText, so nothing typed here is cut off later.
  edtNewAttn->setMaxLength(kAnnotationTextLength);
  cbCross = new QCheckBox(QStringLiteral("Enable text cross"), this);
  cbCross->setObjectName(QStringLiteral("cbCross"));
  cbCross->setChecked(true);
  SetHint(cbCross, "Adds a small cross next to your text for precision placement");
  btnAdd = new QPushButton(QStringLiteral("Add ->"), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  SetHint(btnAdd, "Add new text to the graph");
  btnRemove = new QPushButton(QStringLiteral("<- Remove"), this);
  btnRemove->setObjectName(QStringLiteral("btnRemove"));
  SetHint(btnRemove, "Remove text from the graph");
  lbAnnotations = new QListWidget(this);
  lbAnnotations->setObjectName(QStringLiteral("lbAnnotations"));
  SetHint(lbAnnotations, "Double click to change text");
  cbHideAttn = new QCheckBox(QStringLiteral("Hide All Annotations"), this);
  cbHideAttn->setObjectName(QStringLiteral("cbHideAttn"));
  tbTextSize = new QSlider(Qt::Horizontal, this);
  tbTextSize->setObjectName(QStringLiteral("tbTextSize"));
  tbTextSize->setRange(kTextSizeMin, kTextSizeMax);
  tbTextSize->setSingleStep(kTextSizeStep);
  tbTextSize->setPageStep(kTextSizeStep);
  tbTextSize->setTickInterval(kTextSizeStep);
  tbTextSize->setTickPosition(QSlider::TicksBelow);
  SetHint(tbTextSize, "Changes text size for all text on the graph");
  btnUpdate = new QPushButton(QStringLiteral("Done"), this);
  btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Enter in the text field adds.
  btnAdd->setDefault(true);

  LayOut();

  connect(cmbxSubsets, &QComboBox::currentIndexChanged, this, [this] { cmbxSubsetsChange(); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
  connect(lbAnnotations, &QListWidget::itemClicked, this, [this] { lbAnnotationsClick(); });
  connect(lbAnnotations, &QListWidget::itemDoubleClicked, this,
          [this] { lbAnnotationsDblClick(); });
  // clicked fires for the user's action and not for setChecked(), so lbAnnotationsClick can set
  // the box without running cbCrossClick.
  connect(cbCross, &QCheckBox::clicked, this, [this] { cbCrossClick(); });
  // With a step of 5, 72 becomes 74 / 5 * 5 = 70 and 73 becomes 75. setValue() runs this handler
  // once more, now with a value already on a step, and there it ends.
  connect(tbTextSize, &QSlider::valueChanged, this, [this](int value) {
    // A dragged knob lands on the nearest step.
    const int stepped = (value + kTextSizeStep / 2) / kTextSizeStep * kTextSizeStep;
    if (stepped != value) tbTextSize->setValue(stepped);
  });
  // Accepted already means that a text was added, so "Done" reports Rejected.
  connect(btnUpdate, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Places the member controls, so the constructor must have created them all before calling it.
void TfrmAnnotation::LayOut() {
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Select a plot to add an annotation to:"), this));
  left->addWidget(cmbxSubsets);
  left->addWidget(new QLabel(QStringLiteral("Type a new annotation for the selected plot:"), this));
  left->addWidget(edtNewAttn);
  left->addWidget(cbCross);
  left->addStretch();
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(btnAdd);
  middle->addWidget(btnRemove);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Annotations for currently selected plot:"), this));
  right->addWidget(lbAnnotations);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addLayout(middle, 1);
  top->addLayout(right, 3);

  auto* size = new QVBoxLayout;
  size->addWidget(new QLabel(QStringLiteral("Text Size"), this));
  size->addWidget(tbTextSize);
  size->addWidget(new QLabel(QStringLiteral("<-Smaller    Bigger->"), this));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbHideAttn);
  bottom->addStretch();
  bottom->addLayout(size);
  bottom->addStretch();
  bottom->addWidget(btnUpdate);
  bottom->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
}

// The page selects the slot group; the graph is only kept for the caller to get back through
// Graph().
void TfrmAnnotation::SetGraph(int page, PESGraph* graph) {
  FPage = page;
  FGraph = graph;
}

// Fills the box but leaves nothing chosen until FormShow applies FSelectedSubset. An index out of
// range falls back to 0: with three subsets, 3 or -1 opens the first. The data sets are held as
// plain pointers and must outlive their use here.
void TfrmAnnotation::SetSubsets(std::vector<TAnnotationSubset> subsets, int selected) {
  FSubsets = std::move(subsets);
  FSelectedSubset = selected >= 0 && selected < static_cast<int>(FSubsets.size()) ? selected : 0;
  // Filling the box changes its current index, which would otherwise run cmbxSubsetsChange on a
  // half-built list.
  const QSignalBlocker block(cmbxSubsets);
  cmbxSubsets->clear();
  for (const TAnnotationSubset& s : FSubsets) cmbxSubsets->addItem(s.Name);
  // The first item added becomes current by itself; this undoes that.
  cmbxSubsets->setCurrentIndex(-1);
}

void TfrmAnnotation::SetHideAnnotations(bool hide) { cbHideAttn->setChecked(hide); }

bool TfrmAnnotation::HideAnnotations() const { return cbHideAttn->isChecked(); }

// The slider clamps the value to its range and the valueChanged handler rounds it, so 72 is kept
// as 70 and 120 as 100.
void TfrmAnnotation::SetTextSize(int size) { tbTextSize->setValue(size); }

int TfrmAnnotation::TextSize() const { return tbTextSize->value(); }

bool TfrmAnnotation::Cross() const { return cbCross->isChecked(); }

void TfrmAnnotation::ClearNewText() { edtNewAttn->clear(); }

void TfrmAnnotation::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Starts a new session: Changed() then tells only of edits made since this show.
void TfrmAnnotation::FormShow() {
  FChanged = false;
  lbAnnotations->clear();
  if (!FSubsets.empty()) {
    // Blocked so that the list is filled once, by the call below, whether or not the index really
    // changes.
    const QSignalBlocker block(cmbxSubsets);
    cmbxSubsets->setCurrentIndex(FSelectedSubset);
    ListAnnotations();
  }
  edtNewAttn->setFocus();
}

// Null while no subset is chosen, which is also the state between SetSubsets and FormShow.
TDataSet* TfrmAnnotation::ChosenDataSet() const {
  const int i = cmbxSubsets->currentIndex();
  if (i < 0 || i >= static_cast<int>(FSubsets.size())) return nullptr;
  return FSubsets[static_cast<std::size_t>(i)].DataSet;
}

// Points into the data set's own record, so a write through it is an edit of the data set. Null
// also for a page outside the groups.
TAnnotationSlot* TfrmAnnotation::Group() const {
  TDataSet* d = ChosenDataSet();
  if (!d || FPage < 0 || FPage >= kAnnotationGroups) return nullptr;
  return d->Rec.Annotations[FPage];
}

// Rows skip unused slots: with slots 0 and 2 used, slot 2 is row 1. A row number is therefore no
// slot number, and the handlers look slots up by text.
void TfrmAnnotation::ListAnnotations() {
  lbAnnotations->clear();
  const TAnnotationSlot* group = Group();
  if (!group) return;
  for (int k = 0; k < kAnnotationsPerGroup; ++k) {
    if (group[k].Used) lbAnnotations->addItem(FromAnsi(group[k].Text, kAnnotationTextSize));
  }
}

void TfrmAnnotation::Oops(const QString& text) {
  TMessage box;
  box.Caption = QStringLiteral("Oops!");
  box.Text = text;
  box.Icon = TMsgIcon::Error;
  box.Owned = true;
  FMessages.Show(box);
}

void TfrmAnnotation::cmbxSubsetsChange() { ListAnnotations(); }

void TfrmAnnotation::btnAddClick() {
  TDataSet* d = ChosenDataSet();
  if (!d) {
    Oops(QStringLiteral("Select a plot to add the annotation too first!"));
    return;
  }
  // Spaces are a text; only nothing at all is refused.
  const QString text = edtNewAttn->text();
  if (text.isEmpty()) {
    Oops(QStringLiteral("Annotation is blank!"));
    return;
  }
  TAnnotationSlot* group = Group();
  int free = -1;
  // Takes the lowest unused slot, so one freed by a removal is filled again first. Without a
  // group, free stays -1 and the code below never touches a null pointer.
  for (int k = 0; k < kAnnotationsPerGroup && free < 0; ++k) {
    if (group && !group[k].Used) free = k;
  }
  if (free < 0) {
    Oops(QStringLiteral("Only 20 Annotations allowed per plot on each graph"));
    return;
  }
  // The mark is not written here; Cross() tells the caller what the box asks for.
  TAnnotationSlot& slot = group[free];
  StoreText(slot, text);
  slot.Used = 1;
  // Every change to the texts is unsaved work: closing or removing asks about it.
  d->Modified = true;
  // Must be set before done(), as the caller reads them once the dialog has closed.
  FAddedDataSet = d;
  FAddedSlot = free;
  FAddedText = text;
  // Shows the text as read back from the slot, after the 8-bit conversion.
  lbAnnotations->addItem(FromAnsi(slot.Text, kAnnotationTextSize));
  done(kAnnotationAdded);
}

void TfrmAnnotation::btnRemoveClick() {
  QListWidgetItem* item = lbAnnotations->currentItem();
  TAnnotationSlot* group = Group();
  // A list can have a current item that is not selected; removal needs a selected one.
  if (!item || !item->isSelected() || !group) return;
  const QString text = item->text();
  for (int k = 0; k < kAnnotationsPerGroup; ++k) {
    // Stops at the first match, so of two equal texts one stays in the slots, just as one row
    // stays in the list.
    if (group[k].Used && SlotHolds(group[k], text)) {
      group[k].Used = 0;
      ChosenDataSet()->Modified = true;
      break;
    }
  }
  // takeItem() hands the item over to the caller, so it has to be deleted here.
  delete lbAnnotations->takeItem(lbAnnotations->row(item));
  FChanged = true;
}

// Brings the cross box in line with the clicked text. This also sets what Cross() reports for the
// next added text.
void TfrmAnnotation::lbAnnotationsClick() {
  const QListWidgetItem* item = lbAnnotations->currentItem();
  const TAnnotationSlot* group = Group();
  if (!item || !group) return;
  for (int k = kAnnotationsPerGroup - 1; k >= 0; --k) {
    if (SlotHolds(group[k], item->text())) {
      cbCross->setChecked(group[k].Mark == kAnnotationMarkCross);
      return;
    }
  }
}

void TfrmAnnotation::cbCrossClick() {
  const QListWidgetItem* item = lbAnnotations->currentItem();
  TAnnotationSlot* group = Group();
  // Without a selected text the box only chooses the mark of the next one.
  if (!item || !item->isSelected() || !group) return;
  for (int k = 0; k < kAnnotationsPerGroup; ++k) {
    if (SlotHolds(group[k], item->text())) {
      group[k].Mark = cbCross->isChecked() ? kAnnotationMarkCross : 0;
      ChosenDataSet()->Modified = true;
      FChanged = true;
      return;
    }
  }
}

// Runs the re-wording box and writes its result to both the row and the slot. Unlike an added
// text, a re-worded one may not be spaces only; such a result leaves the old text in place.
void TfrmAnnotation::lbAnnotationsDblClick() {
  QListWidgetItem* item = lbAnnotations->currentItem();
  if (!item) return;
  // Copied before the row changes, because the slot is still found by its old text.
  const QString old = item->text();
  FBoxAndButton.SetText(old);
  const int result = ExecDialog ? ExecDialog(FBoxAndButton) : FBoxAndButton.exec();
  const QString text = FBoxAndButton.Text().left(kAnnotationTextLength);
  if (result != QDialog::Accepted || text.trimmed().isEmpty()) return;
  item->setText(text);
  if (TAnnotationSlot* group = Group()) {
    for (int k = 0; k < kAnnotationsPerGroup; ++k) {
      if (SlotHolds(group[k], old)) {
        StoreText(group[k], text);
        ChosenDataSet()->Modified = true;
        break;
      }
    }
  }
  FChanged = true;
}

// Drops the typed text and reports the cancel. Removals, new wordings and marks are already in the
// data set and stay there.
void TfrmAnnotation::btnCancelClick() {
  edtNewAttn->clear();
  done(kAnnotationCancelled);
}

}  // namespace grendalux
