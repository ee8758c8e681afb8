/*
 * Shows the help page from the program's own resources in a text browser that fills a separate
 * window.
 */
#include "app/HelpWindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace grendalux {

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Grendalux Help"));
  setWindowFlags(Qt::Window);
  resize(640, 560);
  Browser = new QTextBrowser(this);
  Browser->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Browser);
}

void THelpWindow::ShowContents() {
  Browser->setSource(QUrl(QLatin1String(kHelpPage)));
  // The window may be open already but hidden behind others, so it is also raised and given the
  // focus.
  show();
  raise();
  activateWindow();
}

}  // namespace grendalux
