/*
 * Shows messages and file dialogs through Qt's own boxes. Show waits for an answer and translates
 * it into the program's result type, while Notice leaves its box open and returns at once. The
 * three file dialogs prepare their requests alike, with StartPath for the place to begin and
 * ToQtFilter for the file types, and report a cancelled dialog as an empty optional.
 */
#include "app/QtMessageService.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace grendalux {

namespace {

QMessageBox::Icon BoxIcon(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::None:
      break;
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Question:
      return QMessageBox::Question;
  }
  // None arrives here through its break, and so would a value outside the enumeration.
  return QMessageBox::NoIcon;
}

}  // namespace

// Blocks in exec() until the box is closed. A message that is not Owned gets a box without a
// parent.
TMsgResult TQtMessageService::Show(const TMessage& message) {
  QMessageBox box(message.Owned ? FOwner.data() : nullptr);
  // Stays null except for YesNoDiscard, the one case with a button of its own.
  QAbstractButton* discard = nullptr;
  box.setWindowTitle(message.Caption);
  box.setText(message.Text);
  box.setIcon(BoxIcon(message.Icon));
  switch (message.Buttons) {
    case TMsgButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case TMsgButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case TMsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case TMsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case TMsgButtons::YesNoDiscard:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      // Discarding cannot be undone: it stands apart at the far side, where desktops put
      // such a button, not between Yes and No.
      discard = box.addButton(QMessageBox::tr("Discard"), QMessageBox::ResetRole);
      discard->setObjectName(QStringLiteral("btnDiscard"));
      // Escape and the title bar answer No here, so neither can discard anything.
      box.setEscapeButton(QMessageBox::No);
      // Enter keeps the data: left to itself the box would give Discard the focus.
      box.setDefaultButton(QMessageBox::Yes);
      break;
  }
  const int answer = box.exec();
  // For a button added with a role, exec() returns no standard button value, so it is recognised
  // by its pointer before the switch looks at the answer.
  if (discard && box.clickedButton() == discard) return TMsgResult::Discard;
  switch (answer) {
    case QMessageBox::Ok:
      return TMsgResult::Ok;
    case QMessageBox::Yes:
      return TMsgResult::Yes;
    case QMessageBox::No:
      return TMsgResult::No;
    case QMessageBox::Discard:
      return TMsgResult::Discard;
    default:
      break;
  }
  // Closing the box with Escape or the title bar counts as its cancelling answer.
  if (message.Buttons == TMsgButtons::Ok) return TMsgResult::Ok;
  if (message.Buttons == TMsgButtons::YesNo || message.Buttons == TMsgButtons::YesNoDiscard)
    return TMsgResult::No;
  // What remains is OkCancel and YesNoCancel, which both have a Cancel button.
  return TMsgResult::Cancel;
}

// The box outlives this call, so it is made on the heap and deletes itself when closed. Being
// non-modal, it leaves the other windows usable, and no answer is reported.
void TQtMessageService::Notice(const TMessage& message) {
  auto* box = new QMessageBox(BoxIcon(message.Icon), message.Caption, message.Text, QMessageBox::Ok,
                              message.Owned ? FOwner.data() : nullptr);
  box->setObjectName(QStringLiteral("msgNotice"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

// Turns pairs of description and patterns, split by "|", into Qt's form:
// "Text|*.txt;*.csv|All|*.*" becomes "Text (*.txt *.csv);;All (*)".
QString ToQtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Steps by pairs; a last description without patterns is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString desc = parts[i].trimmed();
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      // In Qt "*.*" matches only names with a dot, "*" matches all.
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    const QString joined = patterns.join(QLatin1Char(' '));
    if (desc.contains(QLatin1Char('('))) {
      // Qt reads the patterns from the parentheses; "*.*" there would hide files
      // without an extension.
      QString d = desc;
      // Here the description supplies the patterns and the part after the bar is not used: "All
      // files (*.*)|*.*" gives "All files (*)".
      d.replace(QLatin1String("*.*"), QLatin1String("*"));
      out.append(d);
    } else {
      out.append(QStringLiteral("%1 (%2)").arg(desc, joined));
    }
  }
  // A text without any bar forms no pair and is passed on unchanged, as it may be in Qt's form
  // already.
  if (out.isEmpty() && !filter.isEmpty()) out.append(filter);
  return out.join(QLatin1String(";;"));
}

namespace {

// With only one of folder and name given, that one is used alone. With both, "/data" and "run.csv"
// give "/data/run.csv"; a name that is already absolute is kept without the folder.
QString StartPath(const TFileDialogRequest& request) {
  if (request.FileName.isEmpty()) return request.InitialFolder;
  if (request.InitialFolder.isEmpty()) return request.FileName;
  return QDir(request.InitialFolder).filePath(request.FileName);
}

}  // namespace

std::optional<QString> TQtFileDialogService::GetOpenFileName(const TFileDialogRequest& request) {
  const QString path = QFileDialog::getOpenFileName(FOwner.data(), request.Caption,
                                                    StartPath(request), ToQtFilter(request.Filter));
  // Qt reports a cancelled dialog as an empty path; callers get nullopt instead and never an empty
  // name.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QStringList> TQtFileDialogService::GetOpenFileNames(
    const TFileDialogRequest& request) {
  const QStringList paths = QFileDialog::getOpenFileNames(
      FOwner.data(), request.Caption, StartPath(request), ToQtFilter(request.Filter));
  // A list that is returned holds at least one path.
  if (paths.isEmpty()) return std::nullopt;
  return paths;
}

// Only asks for the name; creating and writing the file is left to the caller.
std::optional<QString> TQtFileDialogService::GetSaveFileName(const TFileDialogRequest& request) {
  const QString path = QFileDialog::getSaveFileName(FOwner.data(), request.Caption,
                                                    StartPath(request), ToQtFilter(request.Filter));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace grendalux
