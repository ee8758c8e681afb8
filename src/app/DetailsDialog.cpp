/*
 * Builds the details dialog in code and runs it on one data set record. EditDetails fills the
 * fields from the record, loads the template menu, runs the dialog and writes back only when it
 * was accepted. Picking a template goes through the menu to ApplyTemplate, which replaces the
 * description in the editor; the record itself is untouched until the dialog closes. The chosen
 * colour is held in FColor, which the button's swatch mirrors.
 */
#include "app/DetailsDialog.h"

#include "app/Palette.h"
#include "files/DataSetDetails.h"
#include "files/Templates.h"
#include "platform/Win1252.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace grendalux {

namespace {

QFont CourierFont() {
  // The platform's own fixed-width font, so no particular family has to be installed.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(8);
  return f;
}

}  // namespace

TfrmDetailsDialog::TfrmDetailsDialog(IMessageService& messages, QString folder, QWidget* parent)
    : QDialog(parent), FMessages(messages), FFolder(std::move(folder)) {
  setObjectName(QStringLiteral("frmDetailsDialog"));
  setWindowTitle(QStringLiteral("Enter details for graph"));
  // A fixed frame without title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumSize(264, 276);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(3);

  pnlToolBar = new QFrame(this);
  pnlToolBar->setObjectName(QStringLiteral("pnlToolBar"));
  static_cast<QFrame*>(pnlToolBar)->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* bar = new QHBoxLayout(pnlToolBar);
  bar->setContentsMargins(3, 2, 3, 2);
  sbtnColor = new QToolButton(pnlToolBar);
  sbtnColor->setObjectName(QStringLiteral("sbtnColor"));
  sbtnColor->setText(QStringLiteral("Line Color"));
  sbtnColor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  sbtnColor->setAutoRaise(true);
  sbtnTemplates = new QToolButton(pnlToolBar);
  sbtnTemplates->setObjectName(QStringLiteral("sbtnTemplates"));
  sbtnTemplates->setText(QStringLiteral("Templates"));
  sbtnTemplates->setAutoRaise(true);
  sbtnTemplates->setToolTip(QStringLiteral("Fill the description from a template"));
  bar->addWidget(sbtnColor);
  bar->addWidget(sbtnTemplates);
  bar->addStretch(1);
  layout->addWidget(pnlToolBar);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 2, 8, 0);
  Label1 = new QLabel(QStringLiteral("Graph &Name"), this);
  edtName = new QLineEdit(this);
  edtName->setObjectName(QStringLiteral("edtName"));
  edtName->setFont(CourierFont());
  // Typing stops at the size of the record's name field.
  edtName->setMaxLength(kNameSize);
  Label1->setBuddy(edtName);
  Label2 = new QLabel(QStringLiteral("Graph &Description"), this);
  memoDescription = new QPlainTextEdit(this);
  memoDescription->setObjectName(QStringLiteral("memoDescription"));
  memoDescription->setFont(CourierFont());
  memoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next field instead of entering a tab character in the description.
  memoDescription->setTabChangesFocus(true);
  // Replaces the editor's usual cut and paste menu by the template menu, shown by the handler
  // connected below.
  memoDescription->setContextMenuPolicy(Qt::CustomContextMenu);
  Label2->setBuddy(memoDescription);
  lblTime = new QLabel(this);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblLength = new QLabel(this);
  lblLength->setObjectName(QStringLiteral("lblLength"));
  body->addWidget(Label1);
  body->addWidget(edtName);
  body->addWidget(Label2);
  body->addWidget(memoDescription, 1);
  body->addWidget(lblTime);
  body->addWidget(lblLength);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 0);
  btnOK = new QPushButton(QStringLiteral("Save"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);

  pmTemplates = new QMenu(this);
  pmTemplates->setObjectName(QStringLiteral("pmTemplates"));

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(sbtnColor, &QToolButton::clicked, this, [this] { sbtnColorClick(); });
  connect(sbtnTemplates, &QToolButton::clicked, this,
          [this] { pmTemplates->popup(QCursor::pos()); });
  connect(memoDescription, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // A scroll area reports the position in its viewport's coordinates, not its own, so the
    // viewport has to map it.
    pmTemplates->popup(memoDescription->viewport()->mapToGlobal(p));
  });

  // A cancelled colour dialog returns an invalid colour; it becomes an empty optional so that
  // callers need not know about that convention.
  ColorPicker = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this, QStringLiteral("Line Color"));
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  // Called through the member, so a replacement set after construction takes effect in
  // EditDetails.
  RunModal = [this] { return exec(); };
  resize(264, 276);
}

QString TfrmDetailsDialog::TemplateFilePath() const {
  return QDir(FFolder).filePath(QLatin1String(kTemplateFileName));
}

void TfrmDetailsDialog::SetSelectedColor(const QColor& color) {
  // Changes the colour only through here, so that the swatch on the button follows.
  FColor = color;
  UpdateColorButton();
}

void TfrmDetailsDialog::UpdateColorButton() {
  QPixmap swatch(14, 14);
  swatch.fill(FColor);
  QPainter p(&swatch);
  p.setPen(Qt::black);
  // The outline of a 13 by 13 rectangle covers pixels 0 to 13, the full edge of the 14-pixel
  // swatch.
  p.drawRect(0, 0, 13, 13);
  // The painter has to let go of the pixmap before the icon takes a copy of it.
  p.end();
  sbtnColor->setIcon(QIcon(swatch));
}

int TfrmDetailsDialog::EditDetails(TDataSetRecord& rec) {
  // The dialog can be run many times, so each run first puts the widgets back into their editing
  // state.
  pnlToolBar->show();
  edtName->setReadOnly(false);
  memoDescription->setReadOnly(false);
  edtName->setPalette(QPalette());
  memoDescription->setPalette(QPalette());
  btnOK->setText(QStringLiteral("Save"));
  btnCancel->setText(QStringLiteral("Cancel"));
  btnCancel->show();
  setWindowTitle(QStringLiteral("Enter details for graph"));

  edtName->setText(FromAnsi(rec.Name, kNameSize));
  QString description = FromAnsi(rec.Description, kDescriptionSize);
  // The record keeps CR LF line ends while the editor works with LF; saving turns them back.
  description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  memoDescription->setPlainText(description);

  // Fills the menu before the dialog runs. If the template file can't be read, the message comes
  // first and the dialog still opens, with an empty menu.
  LoadTemplateNames();
  // Only the first line colour is shown; accepting gives all of them the chosen one.
  SetSelectedColor(ColorFromBGR(rec.LineColors[0]));
  lblTime->setText(CreatedText(rec.Created));
  lblLength->setText(SizeText(rec.PointCount, rec.LastTime));
  edtName->setFocus();
  edtName->selectAll();

  const int result = RunModal();
  if (result == QDialog::Accepted) {
    // Clears both fields in full first, so nothing of a longer old text stays behind a shorter new
    // one.
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memset(rec.Description, 0, sizeof rec.Description);
    ToAnsiField(edtName->text(), rec.Name, kNameSize);
    QString text = memoDescription->toPlainText();
    // Each line break takes two characters of the field: "a" and "b" on two lines become four
    // characters, not three.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    ToAnsiField(text, rec.Description, kDescriptionSize);
    const unsigned bgr = ColorToBGR(FColor);
    for (auto& c : rec.LineColors) c = bgr;
  }
  // Needed after Cancel as well: LoadTemplateNames only adds, so the next run would list each name
  // twice.
  ClearTemplates();
  return result;
}

void TfrmDetailsDialog::sbtnColorClick() {
  // A cancelled choice gives no value and leaves the colour as it was.
  if (auto c = ColorPicker(FColor)) SetSelectedColor(*c);
}

void TfrmDetailsDialog::TemplateFileMissing() {
  TMessage m;
  m.Caption = QStringLiteral("Error");
  m.Text = QStringLiteral("Template.txt file not found!");
  m.Icon = TMsgIcon::Error;
  m.Owned = true;
  FMessages.Show(m);
}

void TfrmDetailsDialog::LoadTemplateNames() {
  const std::optional<QStringList> lines = ReadTemplateLines(TemplateFilePath());
  if (!lines) {
    TemplateFileMissing();
    return;
  }
  for (const QString& name : TemplateNames(*lines)) {
    // The caption is shown as it is written: no accelerators.
    QString caption = name;
    // A menu takes a single & as the mark of a shortcut letter and shows && as one &: "A&B" is
    // passed as "A&&B".
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    QAction* item = pmTemplates->addAction(caption);
    // Captures the name as read, not the caption, since a doubled & would no longer match when
    // ApplyTemplate looks it up.
    connect(item, &QAction::triggered, this, [this, name] { PopupMenuClick(name); });
  }
}

void TfrmDetailsDialog::PopupMenuClick(const QString& name) { ApplyTemplate(name); }

void TfrmDetailsDialog::ApplyTemplate(const QString& name) {
  // Reads the file anew rather than keeping the lines from LoadTemplateNames, so the text is the
  // one on disk now. The file may also have gone since, which gives the same message.
  const std::optional<QStringList> lines = ReadTemplateLines(TemplateFilePath());
  if (!lines) {
    TemplateFileMissing();
    return;
  }
  const std::optional<QStringList> text = TemplateText(*lines, name);
  // A name no longer found leaves the description as it is; the editor is cleared only once there
  // is a text to put in.
  if (!text) return;
  memoDescription->clear();
  // Appending leaves the view at the end, hence the move back to the start below.
  for (const QString& line : *text) memoDescription->appendPlainText(line);
  // Show the template from its first line.
  memoDescription->moveCursor(QTextCursor::Start);
  memoDescription->ensureCursorVisible();
}

void TfrmDetailsDialog::ClearTemplates() { pmTemplates->clear(); }

}  // namespace grendalux
