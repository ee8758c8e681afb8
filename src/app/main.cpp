// Program entry.

#include "app/QtMessageService.h"
#include "app/fMain.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Grendalux"));
  QApplication::setOrganizationName(QStringLiteral("Quillonbergwerk"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));

  grendalux::TQtMessageService messages;
  grendalux::TQtFileDialogService fileDialogs;
  grendalux::TMainWindowOptions options;
  options.Messages = &messages;
  options.FileDialogs = &fileDialogs;
  options.Arguments = QApplication::arguments().mid(1);

  grendalux::TfrmMain frmMain(options);
  messages.SetOwner(&frmMain);
  fileDialogs.SetOwner(&frmMain);
  frmMain.show();
  return QApplication::exec();
}
