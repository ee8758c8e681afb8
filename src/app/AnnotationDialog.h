#pragma once
// The annotation dialog: adds, lists, re-words and removes the texts one graph page keeps
// per data set, and sets the size and visibility of all texts on that graph.
//
// It closes with one of three results: kAnnotationAdded (a text was added and waits to be
// placed), QDialog::Rejected from "Done" or the close box (size and visibility apply) and
// kAnnotationCancelled from "Cancel" (they do not).

#include "platform/MessageSeam.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;

namespace grendalux {

class PESGraph;
class TDataSet;
class TfrmBoxAndButton;
struct TAnnotationSlot;

inline constexpr int kAnnotationAdded = QDialog::Accepted;
inline constexpr int kAnnotationCancelled = 2;
// Longest annotation text: the slot's field keeps room for its terminator.
inline constexpr int kAnnotationTextLength = 47;

struct TAnnotationSubset {
  QString Name;
  TDataSet* DataSet = nullptr;
};

class TfrmAnnotation : public QDialog {
  Q_OBJECT

 public:
  TfrmAnnotation(IMessageService& messages, TfrmBoxAndButton& boxAndButton,
                 QWidget* parent = nullptr);

  // Runs the re-wording box modally; null: its own exec().
  std::function<int(QDialog&)> ExecDialog;

  // What the dialog works on, set before it is shown: the page (its slot group), its
  // graph, the listed data sets, and the graph's annotation settings.
  void SetGraph(int page, PESGraph* graph);
  [[nodiscard]] int Page() const { return FPage; }
  [[nodiscard]] PESGraph* Graph() const { return FGraph; }
  // The dialog opens on the `selected` one (the data set the user has selected), else the
  // first.
  void SetSubsets(std::vector<TAnnotationSubset> subsets, int selected = 0);
  void SetHideAnnotations(bool hide);
  [[nodiscard]] bool HideAnnotations() const;
  void SetTextSize(int size);
  [[nodiscard]] int TextSize() const;
  // Whether the next text gets a cross (the state of "Enable text cross").
  [[nodiscard]] bool Cross() const;

  // The last Add: its data set, slot and text; null / -1 before any.
  [[nodiscard]] TDataSet* AddedDataSet() const { return FAddedDataSet; }
  [[nodiscard]] int AddedSlot() const { return FAddedSlot; }
  [[nodiscard]] QString AddedText() const { return FAddedText; }
  // Slots were removed, re-worded or re-marked: the graphs must be rebuilt.
  [[nodiscard]] bool Changed() const { return FChanged; }

  void ClearNewText();

  // The actions (the controls run them; public for the window's own use).
  void FormShow();
  void cmbxSubsetsChange();
  void btnAddClick();
  void btnRemoveClick();
  void lbAnnotationsClick();
  void cbCrossClick();
  void lbAnnotationsDblClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LayOut();
  [[nodiscard]] TDataSet* ChosenDataSet() const;
  // The chosen data set's slots of this page's group; null without a data set.
  [[nodiscard]] TAnnotationSlot* Group() const;
  void ListAnnotations();
  void Oops(const QString& text);

  IMessageService& FMessages;
  TfrmBoxAndButton& FBoxAndButton;
  int FPage = 0;
  PESGraph* FGraph = nullptr;
  std::vector<TAnnotationSubset> FSubsets;
  int FSelectedSubset = 0;
  TDataSet* FAddedDataSet = nullptr;
  int FAddedSlot = -1;
  QString FAddedText;
  bool FChanged = false;

  QComboBox* cmbxSubsets = nullptr;
  QListWidget* lbAnnotations = nullptr;
  QLineEdit* edtNewAttn = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnRemove = nullptr;
  QCheckBox* cbCross = nullptr;
  QCheckBox* cbHideAttn = nullptr;
  QSlider* tbTextSize = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace grendalux
