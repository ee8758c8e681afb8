/*
 * Declares the dialog and the addresses its links open; the widgets are children of the dialog,
 * which deletes them.
 */
#pragma once
// The about box.

#include <QDialog>

class QLabel;
class QPushButton;

namespace grendalux {

// A bare address: the constructor puts "mailto:" before it. These constants are read as Latin-1,
// so keep them to that set.
inline constexpr const char kSupportMail[] = "support@quillonbergwerk.example";
inline constexpr const char kMakerSite[] = "https://www.quillonbergwerk.example/";
inline constexpr const char kUpdatesSite[] = "https://www.quillonbergwerk.example/grendalux";

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  void FormShow();

  QLabel* imgLogo = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lblPurpose = nullptr;  // what the program is for, in one line
  QLabel* lnkHelp = nullptr;
  QLabel* lnkUpdates = nullptr;
  QLabel* lnkSite = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace grendalux
