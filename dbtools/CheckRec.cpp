/*
 * Detects data files whose records still have an older layout and rewrites them in the current
 * one. The constructor opens the files, compares record lengths and sets a flag for each; the
 * first showing of the dialog then queues RunConversions, which handles the flagged files one
 * after the other. A conversion reads the old file through one control and inserts into a
 * reorganisation copy through another, counting as it goes. Matching counts lead to ReplaceByCopy,
 * others to DropCopy. The progress display lets events through during the work, so FWorking has to
 * block closing meanwhile.
 */
#include "CheckRec.h"

#include "ConvertError.h"
#include "DataFileCatalogue.h"
#include "FormControll.h"
#include "Messages.h"
#include "ReorgSteps.h"
#include "btrapi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace checkrec {

constexpr int kCheckRecordBuffer = 2048;

// The fields that lie elsewhere in the old bill-of-materials layout.
QStringList BillOfMaterialFields() {
  QStringList names;
  // Four stems for each n from 1 to 4 give sixteen names, from Ws_Art_1 to Ws_Gewicht_4.
  for (int n = 1; n <= 4; ++n)
    for (const char* stem : {"Ws_Art_", "Ws_Basis_", "Ws_Pr_Einh_", "Ws_Gewicht_"})
      names << QString::fromLatin1(stem) + QString::number(n);
  names << QStringLiteral("LagerKey") << QStringLiteral("Gebucht") << QStringLiteral("MatLagerNr")
        << QStringLiteral("Akkord_T_Art") << QStringLiteral("PreisArt") << QStringLiteral("Ohne_Kalk")
        << QStringLiteral("Akkordpreis");
  return names;
}

// The booking fields moved as they are, the seven numbers, and the fields behind them.
const char* const kBookingTexts[] = {"KundenNr",  "ProjektNr",  "BelegNr",      "BelegBez",  "Monat",    "Datum",
                                     "Kennung",   "KontoNr",    "KtoBez1",      "KtoBez2",   "UKennung", "UKontoNr",
                                     "UKtoBez1",  "UKtoBez2",   "FibuKonto",    "FibuKtoBez", "Kostenstelle",
                                     "KostStBez", "PositionsNr", "PosBez"};
// These go through MoveNumber instead of MoveField, so an unreadable number stops the conversion
// rather than being stored.
const char* const kBookingNumbers[] = {"Zeit", "Menge", "EinzelPreis", "MwSt", "GesamtPreis", "ZulProz", "Zulage"};
const char* const kBookingRest[] = {"Buchungsart", "gebucht", "BuchDatum", "AnlageDatum", "KEAS_Filler"};

// A field of the old record into the copy: the stored bytes when both layouts keep the field
// alike (nothing is lost to a round trip through text), its text otherwise.
void MoveField(const TVAccess& old, TVAccess& current, const QString& name) {
  const TVAField* from = old.FindField(name);
  const TVAField* to = current.FindField(name);
  // A name that is missing in either layout is skipped, and the target keeps what its buffer
  // already holds.
  if (!from || !to) return;
  // The last condition keeps the read inside the record that was really delivered: a field of 8
  // bytes at offset 100 needs a data length of at least 108. A shorter record goes through the
  // text.
  if (from->Type == to->Type && from->Size == to->Size && from->Offset + from->Size <= old.DataLength()) {
    current.CopyToBuffer(old.Buffer() + from->Offset, from->Size, to->Offset);
    return;
  }
  current.SetFieldValue(name, old.FieldValue(name));
}

// A number field read as a number and written back in its standard text form; a text that is
// no number ends the conversion.
void MoveNumber(const TVAccess& old, TVAccess& current, const QString& name) {
  const QString text = old.FieldValue(name).trimmed();
  // the stored value itself: its text shows a value that is no number as 0
  if (const TVAField* f = old.FindField(name);
      f && f->Type == TVAFieldType::Float && f->Size == 8 && f->Offset + 8 <= old.DataLength()) {
    double stored = 0;
    // Copied with memcpy because a field may start at any offset, where reading through a double
    // pointer could be misaligned.
    std::memcpy(&stored, old.Buffer() + f->Offset, 8);
    if (!std::isfinite(stored)) throw EConvertError::InvalidFloat(QString::number(stored));
  }
  // A blank field counts as the number 0 and does not stop the conversion.
  bool ok = text.isEmpty();
  double value = 0;
  // The German form must be tried first, since "1.500" means 1500 there but 1.5 in the C form. The
  // second attempt runs only when the first fails.
  if (!ok) value = QLocale(QLocale::German, QLocale::Germany).toDouble(text, &ok);
  if (!ok) value = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(value)) throw EConvertError::InvalidFloat(text);
  // Fifteen significant digits are what a double reliably keeps, so 0.1 is written as 0,1 without
  // trailing noise from its binary form.
  current.SetFieldValue(name, QLocale(QLocale::German, QLocale::Germany).toString(value, 'g', 15));
}

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace checkrec

using namespace checkrec;

TRecordCheck::TRecordCheck(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RecordCheck"));
  setWindowTitle(QStringLiteral("Dateiüberprüfung"));
  auto* root = new QVBoxLayout(this);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(QStringLiteral("Datei:"), this));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  line->addWidget(Label2, 1);
  root->addLayout(line);
  OvcMeter1 = new QProgressBar(this);
  OvcMeter1->setObjectName(QStringLiteral("OvcMeter1"));
  OvcMeter1->setRange(0, 100);
  OvcMeter1->setValue(0);
  root->addWidget(OvcMeter1);
  Label3 = new QLabel(WorkingText(), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  root->addWidget(Label3);
  SBbeenden = new QPushButton(QStringLiteral("Dateiüberprüfung beenden"), this);
  SBbeenden->setObjectName(QStringLiteral("SBbeenden"));
  SBbeenden->hide();
  connect(SBbeenden, &QPushButton::clicked, this, [this] { accept(); });
  root->addWidget(SBbeenden, 0, Qt::AlignRight);
  // a fixed dialog in the middle of the screen
  setFixedSize(460, 150);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  // FormCreate: which files still have the old layout
  FPmaOld = DataFileExists(91, QStringLiteral("PMA")) && FirstRecordIs(Check_PMA526, 91, 526);
  FLmaOld = DataFileExists(90, QStringLiteral("LMA")) && FirstRecordIs(Check_LMA526, 90, 526);
  if (FormControll && FormControll->OpenTable(43, &Check_BEL) && Check_BEL.IsOpen()) {
    Check_BEL.ClearBuffer();
    Check_BEL.GetFirst();
    FBelOld = Check_BEL.RecordLength() == 964;
    // Closed again because ConvertBookings uses this same control for the copy.
    Check_BEL.Close();
  }
}

TRecordCheck::~TRecordCheck() = default;

bool TRecordCheck::DataFileExists(int fileNumber, const QString& code) {
  if (!FormControll) return false;
  return ReorgFiles::Exists(FormControll->DataFileName(fileNumber, code));
}

bool TRecordCheck::FirstRecordIs(TVAccess& control, int fileNumber, int length) {
  if (!FormControll || !FormControll->OpenTable(fileNumber, &control) || !control.IsOpen()) return false;
  control.ClearBuffer();
  // A status other than 0, as from an empty file, counts as not old, so such a file is not
  // flagged.
  const bool old = control.GetFirst() == 0 && control.DataLength() == length;
  control.Close();
  return old;
}

void TRecordCheck::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown again after being hidden; the flag keeps the conversions from running a
  // second time.
  if (FStarted) return;
  FStarted = true;
  // the conversions start once the dialog is on the screen
  QTimer::singleShot(0, this, [this] { RunConversions(); });
}

void TRecordCheck::closeEvent(QCloseEvent* event) {
  // SetMeter processes events in the middle of a conversion, so a click on the close button
  // arrives here while the files are open.
  if (FWorking) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TRecordCheck::reject() {
  // The Escape key calls reject directly without a close event, so it needs the same block.
  if (!FWorking) QDialog::reject();
}

void TRecordCheck::RunConversions() {
  FWorking = true;
  try {
    if (FPmaOld) ConvertBillOfMaterials(Check_PMA, Check_PMA526, 22);
    if (FLmaOld) ConvertBillOfMaterials(Check_LMA, Check_LMA526, 12);
    if (FBelOld) ConvertBookings();
  } catch (const std::exception& e) {
    // An exception can come from any of the conversions, so every control that may still be open
    // is closed. The files not yet reached are left for another run.
    for (TVAccess* c : {&Check_PMA, &Check_PMA526, &Check_LMA, &Check_LMA526, &Check_BEL, &Check_BELalt})
      if (c->IsOpen()) c->Close();
    // Cleared before the message appears, so that the dialog can be closed again afterwards.
    FWorking = false;
    SBbeenden->show();
    Messages::ShowError(QString::fromUtf8(e.what()));
    return;
  }
  FWorking = false;
}

void TRecordCheck::SetMeter(int done, int count) {
  // With 200 records, record 50 gives 100 / 200 * 50 = 25 percent. An empty file shows 0 instead
  // of dividing by zero, and the bound holds the bar at 100 if more records turn up than were
  // counted.
  OvcMeter1->setValue(count > 0 ? qBound(0, qRound(100.0 / count * done), 100) : 0);
  QCoreApplication::processEvents();
}

void TRecordCheck::CopyRecordBuffer(TVAccess& old, TVAccess& current) {
  // The smallest of the three limits wins, so a record length of 3000 would still move at most
  // 2048 bytes.
  const int length = std::min({current.RecordLength(), kCheckRecordBuffer, current.BufferCapacity()});
  // Filled with zeros, so that a target longer than the old buffer gets zeros behind the copied
  // bytes.
  std::vector<uint8_t> bytes(size_t(std::max(length, 0)), 0);
  std::memcpy(bytes.data(), old.Buffer(), size_t(std::min(length, old.BufferCapacity())));
  current.CopyToBuffer(bytes.data(), length, 0);
}

void TRecordCheck::DropCopy(TVAccess& copy) {
  const QString path = copy.Location();
  // Closed before the removal, so that this control no longer holds the file.
  if (copy.IsOpen()) copy.Close();
  ReorgFiles::Remove(path);
  Label3->setText(EndedText());
}

void TRecordCheck::ConvertBillOfMaterials(TVAccess& current, TVAccess& old, int fileNumber) {
  OvcMeter1->setValue(0);
  Label3->setText(WorkingText());
  // The old layout has its own file numbers: 91 belongs to 22 and 90 to 12.
  const int oldNumber = fileNumber == 22 ? 91 : 90;
  if (!FormControll || !FormControll->OpenTable(oldNumber, &old) || !old.IsOpen()) {
    Label3->setText(EndedText());
    SBbeenden->show();
    return;
  }
  Label2->setText(Shown(old.Location()));
  // Without a copy nothing has been changed yet, so it is enough to close the old file.
  if (!TReorgSteps::OpenReorgCopyAt(fileNumber, current, 0)) {
    old.Close();
    Label3->setText(EndedText());
    SBbeenden->show();
    return;
  }
  static const QStringList moved = BillOfMaterialFields();
  const int count = old.RecordCount();
  int done = 0, inserted = 0;
  // Steps through the records in physical order, which needs no key. The loop ends at any status
  // other than 0, an error as well as the end of the file; the comparison of the counts below
  // tells the two apart.
  for (int s = old.BtrOperation(B_STEP_FIRST); s == 0; s = old.BtrOperation(B_STEP_NEXT)) {
    ++done;
    SetMeter(done, count);
    // The raw bytes must come first: the named fields are then set at their new offsets, and a
    // later raw copy would overwrite them.
    CopyRecordBuffer(old, current);
    for (const QString& name : moved) MoveField(old, current, name);
    // only a record the copy took counts: the old file goes only when the copy has them all
    if (current.Insert() == 0) ++inserted;
  }
  const QString oldPath = old.Location(), copyPath = current.Location();
  old.Close();
  // Both comparisons are needed: with 100 records counted, 100 read and 99 inserted means a
  // refused insert, while 99 read and 99 inserted means the loop stopped early.
  if (inserted != count || done != count) {
    DropCopy(current);
  } else {
    current.Close();
    ReplaceByCopy(oldPath, copyPath);
  }
  SBbeenden->show();
}

// Copies the bookings field by field into a cleared record, without the raw copy used for the
// bills of materials. The numbers are checked on the way, so this conversion can also end with an
// exception.
void TRecordCheck::ConvertBookings() {
  OvcMeter1->setValue(0);
  OvcMeter1->show();
  Label3->setText(WorkingText());
  TVAccess& old = Check_BELalt;
  TVAccess& copy = Check_BEL;
  // the old layout over the file of number 43
  bool opened = FormControll && FormControll->OpenTable(43, &old) && old.IsOpen();
  if (opened) {
    // The first opening serves to find the paths. The control is then closed and opened on the
    // same file under the table name of the old layout, so that its fields are read at their old
    // places.
    const QString ddf = old.DdfPath(), location = old.Location();
    old.Close();
    old.SetDdfPath(ddf);
    old.SetTableName(QStringLiteral("BelALT_Table"));
    old.SetLocation(location);
    opened = old.Open() == 0;
  }
  if (!opened) {
    Label3->setText(EndedText());
    SBbeenden->show();
    return;
  }
  Label2->setText(Shown(old.Location()));
  if (!TReorgSteps::OpenReorgCopyAt(43, copy, 0)) {
    old.Close();
    Label3->setText(EndedText());
    SBbeenden->show();
    return;
  }
  const int count = old.RecordCount();
  int done = 0, inserted = 0;
  try {
    for (int s = old.BtrOperation(B_STEP_FIRST); s == 0; s = old.BtrOperation(B_STEP_NEXT)) {
      // Needed for each record, because MoveField skips names missing in a layout and would
      // otherwise leave the previous record's value there.
      copy.ClearBuffer();
      for (const char* name : kBookingTexts) MoveField(old, copy, QString::fromLatin1(name));
      for (const char* name : kBookingNumbers) MoveNumber(old, copy, QString::fromLatin1(name));
      for (const char* name : kBookingRest) MoveField(old, copy, QString::fromLatin1(name));
      if (copy.Insert() == 0) ++inserted;
      ++done;
      SetMeter(done, count);
    }
  } catch (...) {
    // the old file stays as it is; the copy goes
    old.Close();
    DropCopy(copy);
    OvcMeter1->hide();
    // Passed on to RunConversions, which shows the message. The copy has to go here, since the
    // handler there only closes the controls.
    throw;
  }
  OvcMeter1->hide();
  const QString oldPath = old.Location(), copyPath = copy.Location();
  old.Close();
  if (inserted != count || done != count) {
    DropCopy(copy);
  } else {
    copy.Close();
    ReplaceByCopy(oldPath, copyPath);
  }
  SBbeenden->show();
}

// Swaps the files in three steps: the old file gets the parked name, the copy gets the old name,
// and only then is the parked file deleted. At each step a complete file is on disk.
void TRecordCheck::ReplaceByCopy(const QString& oldPath, const QString& copyPath) {
  const QString parked = oldPath + QStringLiteral("xxx");
  // A parked file that is still there may be the only whole copy of older data: left alone.
  const bool parkedFree = !ReorgFiles::Exists(parked);
  // The -1 stands for an occupied parking name; it leads to the same exit as a failed rename, but
  // without the message about another workstation.
  const int parkStatus = parkedFree ? ReorgFiles::Rename(oldPath, parked) : -1;
  if (parkStatus != 0) {
    if (parkStatus == B_FILE_IN_USE || parkStatus == B_INCOMPATIBLE_MODE)
      Messages::MessageDlg(QStringLiteral("Die Datei: ") + Shown(oldPath) + QStringLiteral("\r") +
                               QStringLiteral(" kann nicht gelöscht werden!") + QStringLiteral("\r") +
                               QStringLiteral("evtl. noch von einem anderen Arbeitsplatz in Nutzung!"),
                           TMsgDlgType::mtWarning, mbOK);
    // Nothing has been renamed at this point, so the old file still has its name.
    Label3->setText(NotReplacedText());
    return;
  }
  if (ReorgFiles::Rename(copyPath, oldPath) != 0) {
    // The old name is free after the parking, so the parked file is moved back to it.
    ReorgFiles::Rename(parked, oldPath);
    Label3->setText(NotReplacedText());
    return;
  }
  ReorgFiles::Remove(parked);
  Label3->setText(SuccessText());
}
