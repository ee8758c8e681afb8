#pragma once
// The help window: the user guide shipped with the program.

#include <QDialog>

class QTextBrowser;

namespace grendalux {

inline constexpr const char kHelpPage[] = "qrc:/help/index.html";

class THelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* parent = nullptr);
  void ShowContents();

  QTextBrowser* Browser = nullptr;
};

}  // namespace grendalux
