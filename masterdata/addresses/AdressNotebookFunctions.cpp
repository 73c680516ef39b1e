// The address window's functions on the shown address: the customer turnover panel and its
// reconciliation with the invoice journal, the phone-directory hand-over, the staff picture
// with the holiday and sick-day totals, and the document library.

#include "AdressNotebook.h"
#include "AdressNotebookTurnover.h"

#include "BTRVIParams.h"
#include "BildAnzeige.h"
#include "ConvertError.h"
#include "DateTimeUtil.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "MainForm.h"
#include "Messages.h"
#include "Notiz.h"
#include "TCodePages.h"
#include "TCopyData.h"
#include "TPathHelper.h"
#include "TVABoundControls.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStringDecoder>
#include <QToolButton>

#include <cmath>

namespace {

// First line of the hand-over file that WriteDirectoryFile writes; the time and the receiver
// number follow it.
const QString kDirectoryTitle = QStringLiteral("Orvilan® Wartung 9.3");
// Caption and pattern alternate, separated by bars. PictureFileHook gets the string in this form,
// while the Qt dialog needs it converted by NotizLogic::QtFilter. The metafile kinds can be
// picked, but ShowStaffPicture draws only BMP, ICO and JPG.
const QString kPictureFilter = QStringLiteral(
    "Alle Dateien (*.bmp;*.ico;*.emf;*.wmf;*.jpg)|*.bmp;*.ico;*.emf;*.wmf;*.jpg|Bitmaps (*.bmp)|*.bmp|Symbole "
    "(*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|Jpg-Dateien|*.jpg|Metadateien (*.wmf)|*.wmf");
// Outer size of the staff picture's frame. The picture keeps one pixel clear on each side, so 200
// x 150 is the largest size shown unscaled.
constexpr int kFrameWidth = 202;
constexpr int kFrameHeight = 152;

// The currency fields: the wages are plain amounts, the minimum order value and the turnover
// are shown in the display currency.
QChar CurrencyKind(const QString& field) {
  // The wage names must match exactly, whereas the turnover fields are recognised by their prefix
  // in either case. A null character means "no currency field", which the callers test with
  // isNull().
  if (field == QLatin1String("KundenStdLohn") || field == QLatin1String("StdLohn")) return QLatin1Char('P');
  if (field == QLatin1String("MindestBw") || field.startsWith(QLatin1String("Umsatz"), Qt::CaseInsensitive))
    return QLatin1Char('W');
  return QChar();
}

// The kind letter goes in front of the field name to form the object name, so "MindestBw" becomes
// "WMindestBw". Other fields are left untouched, so it can be called for a whole list of mixed
// fields.
void MakeCurrencyField(TVAText* e) {
  const QChar kind = CurrencyKind(e->DataField());
  if (kind.isNull()) return;
  e->setObjectName(kind + e->DataField());
  e->SetFormat(QStringLiteral("Fixed"));
}

// A receiver number no other window of this session listens on.
QString NewReceiverNumber() {
  // Each process has its own block of 1000 numbers: process 4321 starts with 4321001, and the
  // remainder keeps the counter inside the block. The product is formed in 64 bits because a large
  // process id times 1000 would not fit an int.
  static int counter = 0;
  return QString::number(qint64(QCoreApplication::applicationPid()) * 1000 + (++counter % 1000));
}

}  // namespace

// ---- building ---------------------------------------------------------------------------------

void TAdressNotebook::BuildFunctions(int tab, QWidget* record, QGridLayout* grid, int column) {
  // The tab's entry fields must already be in t.Texts, because this loop marks and connects just
  // those present now. The turnover fields added further down therefore repeat both steps
  // themselves.
  TTab& t = FTabs[size_t(tab)];
  for (TVAText* e : t.Texts) {
    MakeCurrencyField(e);
    if (!CurrencyKind(e->DataField()).isNull())
      connect(e, &QLineEdit::editingFinished, this, [this, e] { CurrencyFieldExit(e); });
  }
  // Grid column of the extra controls, to the right of the entry fields: column 2 gives 7, and the
  // turnover panel then takes 8.
  const int side = column * 2 + 3;
  {
    auto* word = new QToolButton(record);
    word->setObjectName(QStringLiteral("B_Word%1").arg(tab));
    word->setText(QStringLiteral("Word"));
    word->setToolTip(QStringLiteral("Word mit Adressübergabe starten!"));
    connect(word, &QToolButton::clicked, this, &TAdressNotebook::WordClick);
    grid->addWidget(word, 0, side);
    // The button is in two lists for two independent conditions: EditOnly governs whether it is
    // enabled, FWordButtons whether RefreshFunctions shows it at all.
    t.EditOnly << word;
    FWordButtons << word;
  }
  if (tab == 0) {
    auto* toggle = new QToolButton(record);
    toggle->setObjectName(QStringLiteral("B_Kundenumsatz"));
    toggle->setText(QStringLiteral("Kundenumsatz"));
    connect(toggle, &QToolButton::clicked, this, &TAdressNotebook::KundenumsatzClick);
    grid->addWidget(toggle, 1, side);
    t.EditOnly << toggle;

    FTurnoverPanel = new QFrame(record);
    FTurnoverPanel->setObjectName(QStringLiteral("Kundenumsatz"));
    auto* g = new QGridLayout(FTurnoverPanel);
    g->addWidget(new QLabel(QStringLiteral("Umsatz"), FTurnoverPanel), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Vorjahr"), FTurnoverPanel), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("%"), FTurnoverPanel), 0, 3);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Rows 1 to 12 are the months and row 13 the year. FChanges is filled in the same order, on
    // which ChangeField (n - 1) and RechneKundenumsatz (list position) rely.
    for (int m = 1; m <= 13; ++m) {
      g->addWidget(new QLabel(m <= 12 ? german.monthName(m) : QStringLiteral("Gesamt"), FTurnoverPanel), m, 0);
      for (int previous = 0; previous < 2; ++previous) {
        auto* e = new TVAText(FTurnoverPanel);
        e->SetVAccess(&DEB);
        e->SetDataField(m <= 12 ? AdressTurnover::MonthField(previous, m) : AdressTurnover::YearField(previous));
        e->SetDigits(12);
        e->setProperty("Tag", 1);
        // Must follow SetDataField, since both the kind and the object name are derived from the
        // data field.
        MakeCurrencyField(e);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { CurrencyFieldExit(e); });
        g->addWidget(e, m, 1 + previous);
        t.Texts << e;
      }
      auto* change = new QLineEdit(FTurnoverPanel);
      change->setObjectName(QStringLiteral("Aenderung%1").arg(m));
      change->setReadOnly(true);
      change->setAlignment(Qt::AlignRight);
      g->addWidget(change, m, 3);
      FChanges << change;
    }
    grid->addWidget(FTurnoverPanel, 0, side + 1, 20, 1);
    // Starts closed. TurnoverPanelVisible asks for this explicit hidden state, so an open panel
    // still counts as visible while its tab is in the background.
    FTurnoverPanel->hide();
  }
  if (tab == 2) {
    FPictureFrame = new QFrame(record);
    FPictureFrame->setObjectName(QStringLiteral("PersonalBildRahmen"));
    FPictureFrame->setFrameShape(QFrame::Box);
    FPictureFrame->setFixedSize(kFrameWidth, kFrameHeight);
    FPicture = new QLabel(FPictureFrame);
    FPicture->setObjectName(QStringLiteral("PersonalBild"));
    // The pixmap is stretched to the label's rectangle; the proportions are kept only because
    // ShowStaffPicture sets that rectangle from PictureBounds.
    FPicture->setScaledContents(true);
    FPicture->setGeometry(1, 1, kFrameWidth - 2, kFrameHeight - 2);
    FPicture->hide();
    FPicture->installEventFilter(this);
    FPictureCaption = new QLabel(QStringLiteral("Bild"), record);
    grid->addWidget(FPictureCaption, 1, side);
    grid->addWidget(FPictureFrame, 2, side, 6, 1);
    FHolidays = new QLineEdit(record);
    FSickDays = new QLineEdit(record);
    const std::pair<QLineEdit*, const char*> totals[] = {{FHolidays, "Urlaub gesamt:"}, {FSickDays, "Krank gesamt:"}};
    // The picture frame covers rows 2 to 7, so the totals start at 8: captions in rows 8 and 10,
    // their fields in 9 and 11.
    int row = 8;
    for (const auto& [e, label] : totals) {
      e->setReadOnly(true);
      e->setAlignment(Qt::AlignRight);
      grid->addWidget(new QLabel(QString::fromUtf8(label), record), row, side);
      grid->addWidget(e, row + 1, side);
      row += 2;
    }
    if (TVAText* file = Field(2, QStringLiteral("PBildDatei"))) {
      file->setToolTip(QStringLiteral("Doppelclick = Bild zuweisen!"));
      file->installEventFilter(this);
      // FunctionsEvent recognises the field by this property, not by its pointer or name.
      file->setProperty("picturePicker", true);
    }
  }
}

void TAdressNotebook::BuildExtraMenu(QToolButton* button) {
  auto* menu = new QMenu(button);
  // The object name is the key by which ExtraAction finds the entry later, so it must stay unique
  // within the menu.
  auto add = [&](const QString& name, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    FExtraActions << a;
    return a;
  };
  connect(add(QStringLiteral("Umsatzabgleich"), QStringLiteral("Umsatzabgleich")), &QAction::triggered, this,
          &TAdressNotebook::UmsatzabgleichClick);
  QAction* klickTel = add(QStringLiteral("KlickTel"), QStringLiteral("KlickTel"));
  klickTel->setCheckable(true);
  // Connected to triggered, not toggled: when KlickTelClick takes the check mark back after a
  // failure, setChecked does not call the slot again.
  connect(klickTel, &QAction::triggered, this, &TAdressNotebook::KlickTelClick);
  // The Outlook interface library does not exist on this platform.
  add(QStringLiteral("OutlookExport"), QStringLiteral("Outlook Export"))->setEnabled(false);
  add(QStringLiteral("OutlookImport"), QStringLiteral("Outlook Import"))->setEnabled(false);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
}

QAction* TAdressNotebook::ExtraAction(const QString& objectName) const {
  for (QAction* a : FExtraActions)
    if (a->objectName() == objectName) return a;
  return nullptr;
}

void TAdressNotebook::UpdateExtraMenu() {
  // The button opens when at least one of its working entries is usable: the reconciliation in
  // layout 1, the directory hand-over in layout 2. The two are never enabled together.
  if (QToolButton* b = Button(QStringLiteral("B_Erweitert"))) b->setEnabled(FLayout == 1 || FLayout == 2);
  if (QAction* a = ExtraAction(QStringLiteral("Umsatzabgleich"))) a->setEnabled(FLayout == 1);
  if (QAction* a = ExtraAction(QStringLiteral("KlickTel"))) a->setEnabled(FLayout == 2);
}

void TAdressNotebook::RefreshFunctions() {
  const bool library = Hauptform && Hauptform->ArchivonLib.Loaded();
  for (QToolButton* b : FWordButtons) b->setVisible(library);
  // The percentages are skipped while the panel is closed, because KundenumsatzClick calculates
  // them anew on opening.
  if (Logic.TabIndex == 0 && TurnoverPanelVisible()) RechneKundenumsatz();
  if (Logic.TabIndex == 2) ShowStaffPicture();
}

// ---- turnover ---------------------------------------------------------------------------------

bool TAdressNotebook::TurnoverPanelVisible() const { return FTurnoverPanel && !FTurnoverPanel->isHidden(); }

QLineEdit* TAdressNotebook::ChangeField(int n) const { return n >= 1 && n <= FChanges.size() ? FChanges[n - 1] : nullptr; }

void TAdressNotebook::KundenumsatzClick() {
  if (!FTurnoverPanel) return;
  if (TurnoverPanelVisible()) {
    FTurnoverPanel->hide();
    return;
  }
  // Calculated before the panel appears, so it never opens with another customer's percentages.
  // Show_WPZ comes last because the panel's amounts are left out of the formatting while it is
  // closed.
  RechneKundenumsatz();
  FTurnoverPanel->show();
  Show_WPZ();
}

void TAdressNotebook::RechneKundenumsatz() {
  // Works on the record buffer of DEB, not on the texts in the entry fields, so an edited amount
  // counts only once it has been posted there.
  TVAccessFieldBuffer buffer(DEB);
  QStringList texts;
  try {
    texts = AdressTurnover::ChangeTexts(buffer);
  } catch (const EConvertError&) {
    // A stored amount that is no number shows no change.
  }
  // After a conversion error the list is still empty and value(i) returns an empty text, so one
  // unreadable amount blanks all 13 fields instead of leaving old percentages standing.
  for (int i = 0; i < FChanges.size(); ++i) FChanges[i]->setText(texts.value(i));
}

void TAdressNotebook::CurrencyFieldExit(TVAText* field) {
  if (FReadOnly || !field || field->isReadOnly()) return;
  TVAccess* view = field->Binding().VAccess();
  try {
    // Storing comes before formatting, and both use the same currency flag, so the amount is read
    // and shown in the same currency. A conversion error is reported, and the formatting still
    // runs afterwards.
    TForm_Controll::PostCurrencyControl(view, TForm_Controll::ConvertsCurrency(FEuroShown), field);
  } catch (const EConvertError& e) {
    Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  }
  TForm_Controll::FormatFieldControl(view, TForm_Controll::ConvertsCurrency(FEuroShown), field);
  if (TurnoverPanelVisible()) RechneKundenumsatz();
}

void TAdressNotebook::UmsatzabgleichClick() {
  if (FLayout != 1) return;
  if (Messages::MessageDlg(QStringLiteral("Hierdurch wird der Kundenumsatz mit dem Rechnungsjournal abgeglichen!\r"
                                          "Dieser Vorgang kann je nach Kundenanzahl und Rechnungsanzahl\r"
                                          "längere Zeit in Anspruch nehmen!\r\rWollen Sie den Abgleich jetzt starten?"),
                           TMsgDlgType::mtWarning, mbYesNo) != mrYes)
    return;
  const int answer = Messages::MessageDlg(
      QStringLiteral("Sind Sie sicher, dass die Umsätze aller Kunden überschrieben werden sollen?\r\r"
                     "Ja   = Überschreibt Umsätze (mit 0,00), auch wenn keine Rechnungen vorhanden sind.\r"
                     "Nein = Überschreibt nur die Umsätze, wenn Rechnungen vorhanden sind.\r"
                     "Abbrechen = Es erfolgt keine Übernahme."),
      TMsgDlgType::mtWarning, mbYesNoCancel);
  // Cancelling ends here, before the record lock is given up. Yes and No both start the run and
  // differ only in the flag passed to it: Yes also zeroes customers without invoices.
  if (answer != mrYes && answer != mrNo) return;
  // The shown customer is held by this window's own lock; the run writes it under the data
  // module's client.
  Logic.UnlockRecord();
  AdressTurnover::TReconciliation run(btrv::DM_Btrieve);
  // Keeps the window repainting during a long run. User input is held back, so no click or key can
  // start another command on the records halfway through.
  run.OnProgress = [](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const AdressTurnover::TReconcileResult result = run.Run(DateTimeUtil::CurrentDateTime().date().year(), answer == mrYes);
  QApplication::restoreOverrideCursor();
  // The run may have changed the shown customer, so the window goes to the first one: the first
  // key at or after kind "D" with an empty account. Without customers the search can end on
  // another kind of address; the buffer is then cleared and the fields show blank.
  DEB.SetIndexNumber(0);
  DEB.ClearBuffer();
  DEB.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  DEB.SetFieldValue(QStringLiteral("Konto"), QString());
  if (DEB.GetGreaterOrEqual(0) != 0 || DEB.FieldValue(QStringLiteral("KZ")) != QLatin1String("D")) DEB.ClearBuffer();
  RefreshFields();
  Messages::MessageDlg(AdressTurnover::FinishedMessage(result),
                       result.Error.isEmpty() ? TMsgDlgType::mtInformation : TMsgDlgType::mtError, mbOK);
}

// ---- phone-directory hand-over ----------------------------------------------------------------

QString TAdressNotebook::DirectoryFileName() {
  return TPathHelper::FileInFolder(TPathHelper::NativePath(BTRVI::RootPath), QStringLiteral("klicktel.tmp"));
}

void TAdressNotebook::KlickTelClick(bool checked) {
  if (!checked) {
    DeleteDirectoryFile();
    return;
  }
  // WriteDirectoryFile has already reported the failure and closed the receiver; only the check
  // mark is left to take back.
  if (!WriteDirectoryFile())
    if (QAction* a = ExtraAction(QStringLiteral("KlickTel"))) a->setChecked(false);
}

bool TAdressNotebook::WriteDirectoryFile() {
  // Created and connected once, then reused, so a repeated hand-over does not deliver the same
  // data twice. The window owns it as its parent.
  if (!FDirectoryServer) {
    FDirectoryServer = new TCopyDataServer(this);
    connect(FDirectoryServer, &TCopyDataServer::CopyDataReceived, this, &TAdressNotebook::WMCopyData);
  }
  // A receiver that is still listening keeps its number; one that was closed gets a new one, which
  // the file below then announces.
  if (!FDirectoryServer->IsListening()) {
    FDirectoryReceiver = NewReceiverNumber();
    FDirectoryServer->Listen(FDirectoryReceiver);
  }
  const QString name = DirectoryFileName();
  bool written = false;
  if (FDirectoryServer->IsListening() && !name.isEmpty()) {
    const QString text = kDirectoryTitle + QStringLiteral("\r\n") +
                         DateTimeUtil::CurrentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral("\r\n") + FDirectoryReceiver + QStringLiteral("\r\n");
    // QSaveFile puts the file in place only at commit, so a reader never finds it half written,
    // and a failed write leaves an earlier file as it was.
    QSaveFile file(name);
    written = file.open(QIODevice::WriteOnly) && file.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi)) >= 0 &&
              file.commit();
  }
  if (!written) {
    // Without the file nobody learns the receiver number, so listening is stopped and the flag
    // cleared, which makes WMCopyData ignore whatever still arrives.
    FDirectoryServer->Close();
    FDirectoryOn = false;
    Messages::MessageDlg(QStringLiteral("Die Informationen für Klicktel konnten nicht geschrieben werden!"),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  FDirectoryOn = true;
  return true;
}

void TAdressNotebook::DeleteDirectoryFile() {
  // Cleared first, so data arriving from now on is dropped by WMCopyData and TakeDirectoryData.
  FDirectoryOn = false;
  if (FDirectoryServer) FDirectoryServer->Close();
  const QString name = DirectoryFileName();
  if (!name.isEmpty()) QFile::remove(name);
}

void TAdressNotebook::WMCopyData(quint32 identifier, const QByteArray& data) {
  if (!FDirectoryOn || identifier != TCopyDataServer::cdDirectoryData) return;
  // The directory program writes UTF-8; older ones the Windows code page.
  auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding happens in the assignment to a QString, so hasError is meaningful only after it.
  // Being stateless, the decoder also reports a sequence cut off at the end. A lone byte FC, "ü"
  // in the western Windows code page, is invalid UTF-8 and leads to the second decoding.
  QString text = utf8.decode(data);
  if (utf8.hasError()) text = TCodePages::ToUnicode(data, TCodePages::cpAnsi);
  TakeDirectoryData(text);
}

void TAdressNotebook::TakeDirectoryData(const QString& text) {
  if (!FDirectoryOn || text.trimmed().isEmpty()) return;
  const int tab = Logic.TabIndex;
  for (const auto& [field, value] : TAdressNotebookLogic::DirectoryFields(tab, text)) {
    // As if typed: the field shows it and its record takes it.
    const bool mailRow = field == QLatin1String("Email") || field == QLatin1String("Homepage");
    if (TVAText* e = Field(tab, field)) e->setText(value);
    // Email and homepage belong to the separate mail row in ADRE, everything else to the active
    // tab's record. A value whose field has no control on the tab still reaches the record.
    if (TVAccess* v = mailRow ? &ADRE : Logic.View()) v->SetFieldValue(field, value);
  }
}

// ---- staff picture and totals ----------------------------------------------------------------

QRect TAdressNotebook::PictureBounds(QSize frame, QSize picture) {
  if (picture.width() <= 0 || picture.height() <= 0) return QRect(1, 1, 0, 0);
  if (picture.width() <= frame.width() - 2 && picture.height() <= frame.height() - 2)
    return QRect(QPoint(1, 1), picture);
  // The smaller ratio makes both sides fit. In the 202 x 152 frame a 1024 x 512 picture gets
  // 202/1024, which gives 202 x 101, less 2 each 200 x 99, placed at (1, 26). A 100 x 80 picture
  // never gets here and stays unscaled at (1, 1).
  const double ratio = std::min(double(frame.width()) / picture.width(), double(frame.height()) / picture.height());
  const int w = int(std::floor(picture.width() * ratio)) - 2;
  const int h = int(std::floor(picture.height() * ratio)) - 2;
  return QRect((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
}

void TAdressNotebook::ShowStaffPicture() {
  // The picture, its frame, the caption and the totals are created together for the staff tab, so
  // this one test covers them all.
  if (!FPicture) return;
  // Emptied first, so each early return below leaves no picture of the previously shown person,
  // and a click finds FPictureImage null.
  FPicture->hide();
  FPictureImage = QPixmap();
  FPictureFrame->show();
  FPictureCaption->show();
  FPicture->setGeometry(1, 1, kFrameWidth - 2, kFrameHeight - 2);
  // The totals of the shown staff record.
  double holidays = 0, sick = 0;
  // An empty or unreadable entry counts as 0, so one bad month does not spoil the total: 2.5,
  // blank and 3 give 5.5.
  auto amount = [this](const QString& field) {
    double v = 0;
    return GermanFormat::TryStrToFloat(PER.FieldValue(field).trimmed(), v) ? v : 0.0;
  };
  for (int m = 1; m <= 12; ++m) {
    holidays += amount(QStringLiteral("Urlaub%1").arg(m));
    sick += amount(QStringLiteral("Krank%1").arg(m));
  }
  FHolidays->setText(GermanFormat::FormatFixed(holidays, 1));
  FSickDays->setText(GermanFormat::FormatFixed(sick, 1));

  // Only the file name counts; a folder stored with it is dropped, and the picture is looked up in
  // the folder where the open dialog starts.
  const QString fileName = PER.FieldValue(QStringLiteral("PBildDatei")).trimmed();
  if (fileName.isEmpty()) return;
  const QString path =
      TPathHelper::FileInFolder(TPathHelper::NativePath(TForm_Controll::GetPfad(8)), QFileInfo(fileName).fileName());
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  // Metafiles have no reader here: they show nothing, like an unknown kind.
  const QString ext = QFileInfo(path).suffix().toUpper();
  if (ext != QLatin1String("BMP") && ext != QLatin1String("ICO") && ext != QLatin1String("JPG")) return;
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) return;
  FPictureImage = QPixmap::fromImage(image);
  // A picture window that already exists follows along to the person now shown.
  if (ViewForm) ViewForm->ShowPicture(FPictureImage, windowTitle());
  FPicture->setPixmap(FPictureImage);
  FPicture->setGeometry(PictureBounds(FPictureFrame->size(), FPictureImage.size()));
  FPicture->show();
}

void TAdressNotebook::WordClick() {
  const QString account = TabText(QStringLiteral("Konto"));
  if (account.isEmpty()) return;
  const bool shown = Hauptform && Hauptform->ShowDocumentHistory(Logic.Kind(), account);
  if (!shown)
    Messages::MessageDlg(QStringLiteral("Die Dokumentenverwaltung steht momentan nicht zur Verfügung!"),
                         TMsgDlgType::mtError, mbOK);
  // Done whether or not the library opened. The working directory applies to the whole process, so
  // it is set back to the data folder here.
  QDir::setCurrent(TPathHelper::NativePath(BTRVI::RootPath));
}

bool TAdressNotebook::FunctionsEvent(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick && watched->property("picturePicker").toBool()) {
    // True means the event is used up: in read-only mode the double click does nothing and goes no
    // further.
    if (FReadOnly) return true;
    const QString dir = TPathHelper::NativePath(TForm_Controll::GetPfad(8));
    const QString chosen = PictureFileHook ? PictureFileHook(dir, kPictureFilter)
                                           : QFileDialog::getOpenFileName(this, QString(), dir, NotizLogic::QtFilter(kPictureFilter));
    if (chosen.isEmpty()) return true;
    const QString name = QFileInfo(chosen).fileName();
    // The record must have the new name before ShowStaffPicture runs, as that reads it from PER
    // and not from the entry field.
    PER.SetFieldValue(QStringLiteral("PBildDatei"), name);
    if (TVAText* file = Field(2, QStringLiteral("PBildDatei"))) file->setText(name);
    ShowStaffPicture();
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && watched == FPicture) {
    if (FReadOnly || FPictureImage.isNull()) return true;
    // A separate modal window for this click, independent of the shared ViewForm; exec returns
    // once it is closed.
    TViewForm view(this);
    view.ShowPicture(FPictureImage, windowTitle());
    view.exec();
    return true;
  }
  return false;
}
