#include "Notiz.h"

#include "BTRVIParams.h"
#include "Messages.h"

#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

TNotizForm* NotizForm = nullptr;

namespace NotizLogic {

QString DefaultExtension(const QString& extraFilter) {
  // The last three characters, within the last pattern.
  const QString last = extraFilter.mid(extraFilter.lastIndexOf(QLatin1Char('|')) + 1);
  return last.right(3);
}

QString StatusText(int line, int column) {
  return QString::asprintf("Zeile: %3d  Spalte: %3d", line, column);
}

QString ConvertDosWin(const QString& text, bool state) {
  if (!state) return TCodePages::ToUnicode(TCodePages::FromUnicode(text, TCodePages::cpAnsi), TCodePages::cpOem);
  return TCodePages::ToUnicode(TCodePages::FromUnicode(text, TCodePages::cpOem), TCodePages::cpAnsi);
}

QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const int paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0) name.truncate(paren);
    out << name.trimmed() + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
               QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

bool IsPlainTextName(const QString& fileName) { return QFileInfo(fileName).suffix().isEmpty(); }

}  // namespace NotizLogic

TNotizForm::TNotizForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NotizForm"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* datei = menu->addMenu(QStringLiteral("&Datei"));
  datei->addAction(QStringLiteral("&Neu"), QKeySequence(Qt::CTRL | Qt::Key_N), this, &TNotizForm::FileNew);
  datei->addAction(QStringLiteral("&Öffnen"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &TNotizForm::FileOpen);
  datei->addAction(QStringLiteral("&Sichern"), QKeySequence(Qt::CTRL | Qt::Key_S), this, &TNotizForm::FileSave);
  datei->addAction(QStringLiteral("Sichern & als"), this, &TNotizForm::FileSaveAs);
  datei->addAction(QStringLiteral("&Drucken"), QKeySequence(Qt::CTRL | Qt::Key_P), this, &TNotizForm::FilePrint);
  datei->addAction(QStringLiteral("E&nde"), QKeySequence(Qt::ALT | Qt::Key_X), this, &QWidget::close);
  layout->setMenuBar(menu);

  auto* tools = new QHBoxLayout;
  auto tool = [this, tools](const QString& hint, const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(hint);
    tools->addWidget(b);
    return b;
  };
  connect(tool(QStringLiteral("Öffnen"), QStringLiteral("Ö")), &QToolButton::clicked, this, &TNotizForm::FileOpen);
  connect(tool(QStringLiteral("Sichern"), QStringLiteral("S")), &QToolButton::clicked, this, &TNotizForm::FileSave);
  connect(tool(QStringLiteral("Drucken"), QStringLiteral("D")), &QToolButton::clicked, this, &TNotizForm::FilePrint);
  BoldButton = tool(QStringLiteral("Fett"), QStringLiteral("F"));
  ItalicButton = tool(QStringLiteral("Italic"), QStringLiteral("K"));
  UnderlineButton = tool(QStringLiteral("Unterstreichen"), QStringLiteral("U"));
  for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton}) b->setCheckable(true);
  QToolButton* left = tool(QStringLiteral("Linksbündig"), QStringLiteral("L"));
  QToolButton* centre = tool(QStringLiteral("Centriert"), QStringLiteral("Z"));
  QToolButton* right = tool(QStringLiteral("Rechtsbündig"), QStringLiteral("R"));
  QToolButton* bullets = tool(QStringLiteral("Bullets"), QStringLiteral("•"));
  QToolButton* dosWin = tool(QStringLiteral("DOS <-> WIN Textkonvertierung|Konvertiert den Text von DOS nach Windows und zurück!"),
                             QStringLiteral("DOS"));
  FontName = new QFontComboBox(this);
  FontName->setToolTip(QStringLiteral("Schriftarten"));
  FontSize = new QComboBox(this);
  FontSize->setEditable(true);
  FontSize->setToolTip(QStringLiteral("Schriftgrößen"));
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) FontSize->addItem(QString::number(s));
  tools->addWidget(FontName);
  tools->addWidget(FontSize);
  tools->addStretch();
  layout->addLayout(tools);

  RichEdit1 = new QTextEdit(this);
  layout->addWidget(RichEdit1, 1);
  auto* status = new QHBoxLayout;
  StatusLine = new QLabel(this);
  StatusModified = new QLabel(this);
  status->addWidget(StatusLine, 1);
  status->addWidget(StatusModified);
  layout->addLayout(status);

  auto format = [this](const std::function<void(QTextCharFormat&)>& change) {
    QTextCharFormat f;
    change(f);
    RichEdit1->mergeCurrentCharFormat(f);
  };
  connect(BoldButton, &QToolButton::clicked, this,
          [format](bool on) { format([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
  connect(ItalicButton, &QToolButton::clicked, this, [format](bool on) { format([on](QTextCharFormat& f) { f.setFontItalic(on); }); });
  connect(UnderlineButton, &QToolButton::clicked, this,
          [format](bool on) { format([on](QTextCharFormat& f) { f.setFontUnderline(on); }); });
  connect(left, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignLeft); });
  connect(centre, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignHCenter); });
  connect(right, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignRight); });
  connect(bullets, &QToolButton::clicked, this, [this] {
    QTextCursor c = RichEdit1->textCursor();
    if (c.currentList()) {
      QTextBlockFormat bf;
      bf.setIndent(0);
      c.currentList()->remove(c.block());
      c.setBlockFormat(bf);
    } else {
      c.createList(QTextListFormat::ListDisc);
    }
  });
  connect(dosWin, &QToolButton::clicked, this, &TNotizForm::Win_DosClick);
  connect(FontName, &QFontComboBox::currentFontChanged, this,
          [format](const QFont& font) { format([&font](QTextCharFormat& f) { f.setFontFamilies({font.family()}); }); });
  connect(FontSize, &QComboBox::currentTextChanged, this, [format](const QString& t) {
    const double size = t.toDouble();
    if (size > 0) format([size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, &TNotizForm::UpdateStatus);
  connect(RichEdit1, &QTextEdit::textChanged, this, &TNotizForm::UpdateStatus);
  connect(RichEdit1, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) {
    // Showing the state only: the buttons' signals are not the ones connected above.
    BoldButton->setChecked(f.fontWeight() >= QFont::Bold);
    ItalicButton->setChecked(f.fontItalic());
    UnderlineButton->setChecked(f.fontUnderline());
  });

  QFont font = RichEdit1->font();
  font.setPointSize(8);
  RichEdit1->setFont(font);
  SetCaption();
  resize(600, 420);
}

bool TNotizForm::Modified() const { return RichEdit1->document()->isModified(); }

void TNotizForm::SetCaption() {
  setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(FCurrent).fileName(), QApplication::applicationDisplayName().isEmpty()
                                                                                    ? BTRVI::ProgramTitle
                                                                                    : QApplication::applicationDisplayName()));
}

void TNotizForm::UpdateStatus() {
  const QTextCursor c = RichEdit1->textCursor();
  StatusLine->setText(NotizLogic::StatusText(c.blockNumber() + 1, c.positionInBlock() + 1));
  StatusModified->setText(Modified() ? QStringLiteral("Geändert") : QString());
}

void TNotizForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TNotizForm::FormShow() {
  FontSize->setCurrentText(QStringLiteral("8"));
  FDosWin = false;
  if (!FileName.isEmpty()) {
    const QString path = InitialDir + FileName;
    if (QFileInfo(path).isFile()) {
      OpenFile(path);
    } else {
      RichEdit1->clear();
      FPlain = NotizLogic::IsPlainTextName(path);
      RichEdit1->setAcceptRichText(!FPlain);
      FCurrent = path;
      RichEdit1->document()->setModified(false);
    }
  } else {
    FileNew();
  }
  SetCaption();
  UpdateStatus();
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  RichEdit1->setFocus();
}

void TNotizForm::FileNew() {
  FCurrent = QStringLiteral("Unbekannt");
  FPlain = false;
  RichEdit1->setAcceptRichText(true);
  RichEdit1->clear();
  RichEdit1->document()->setModified(false);
  SetCaption();
}

bool TNotizForm::OpenFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  FPlain = NotizLogic::IsPlainTextName(path) || !bytes.startsWith("{\\rtf");
  RichEdit1->setAcceptRichText(!FPlain);
  if (FPlain) {
    QString text = TCodePages::ToUnicode(bytes, TCodePages::cpAnsi).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);  // the end of the last line; saving writes it again
    RichEdit1->setPlainText(text);
  } else {
    RichEdit1->clear();
    richtext::RtfToDocument(bytes, RichEdit1->document());
  }
  FCurrent = path;
  RichEdit1->document()->setModified(false);
  SetCaption();
  UpdateStatus();
  return true;
}

void TNotizForm::FileOpen() {
  if (!CheckFileSave()) return;
  const QString filter = QLatin1String(NotizLogic::StandardFilter) + ExtraFilter;
  const QString name = AskOpenName ? AskOpenName(filter)
                                   : QFileDialog::getOpenFileName(this, QString(), InitialDir, NotizLogic::QtFilter(filter));
  if (!name.isEmpty()) OpenFile(name);
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

bool TNotizForm::SaveTo(const QString& path) {
  QByteArray bytes;
  if (FPlain) {
    bytes = TCodePages::FromUnicode(RichEdit1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")), TCodePages::cpAnsi);
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += "\r\n";
  } else {
    bytes = richtext::DocumentToRtf(RichEdit1->document());
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
    Messages::ShowError(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(path));
    return false;
  }
  return true;
}

bool TNotizForm::FileSave() {
  if (FCurrent == QLatin1String("Unbekannt")) return FileSaveAs();
  if (!SaveTo(FCurrent)) return false;
  RichEdit1->document()->setModified(false);
  FileName = FCurrent;
  UpdateStatus();
  return true;
}

bool TNotizForm::FileSaveAs() {
  const QString filter = QLatin1String(NotizLogic::StandardFilter) + ExtraFilter;
  const QString ext = ExtraFilter.isEmpty() ? QString() : NotizLogic::DefaultExtension(ExtraFilter);
  QString name = AskSaveName ? AskSaveName(filter, ext)
                             : QFileDialog::getSaveFileName(this, QString(), InitialDir, NotizLogic::QtFilter(filter),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
  if (name.isEmpty()) return false;
  if (QFileInfo::exists(name) &&
      Messages::MessageDlg(QStringLiteral("Überschreiben %1").arg(name), TMsgDlgType::mtConfirmation, mbYesNoCancel) != mrYes)
    return false;
  if (!SaveTo(name)) return false;
  FCurrent = name;
  FileName = name;
  RichEdit1->document()->setModified(false);
  SetCaption();
  UpdateStatus();
  return true;
}

void TNotizForm::FilePrint() {
  QPrinter printer;
  printer.setDocName(FCurrent);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) RichEdit1->document()->print(&printer);
}

bool TNotizForm::CheckFileSave() {
  if (!Modified()) return true;
  const int answer = Messages::MessageDlg(QStringLiteral("Speichern der Änderungen in %1?").arg(FCurrent),
                                          TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (answer == mrCancel || answer == mrNone) return false;
  if (answer == mrYes) return FileSave();
  return true;
}

void TNotizForm::Win_DosClick() {
  if (!Messages::AskYesNo(QStringLiteral("Schriftattribute werden gelöscht!\rKonvertierung durchführen?"))) return;
  const QString text = NotizLogic::ConvertDosWin(RichEdit1->toPlainText(), FDosWin);
  FPlain = FDosWin;  // to Windows: rich text; back to DOS: plain text
  RichEdit1->setAcceptRichText(!FPlain);
  RichEdit1->setPlainText(text);
  RichEdit1->document()->setModified(true);
  FDosWin = !FDosWin;
  UpdateStatus();
}

void TNotizForm::closeEvent(QCloseEvent* event) {
  if (!CheckFileSave()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TNotizForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TNotizForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !CheckFileSave()) return;
  OpenFile(urls.first().toLocalFile());
}
