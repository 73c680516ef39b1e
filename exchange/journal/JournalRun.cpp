/*
 * Walks the journal record by record and, for entries not yet booked, hands them to the transfer
 * step, appends their lines to a text file and adds their net value to the customer's turnover.
 * Begin settles the company values, opens the file and finds the first record; Next then filters,
 * books and totals one entry per call, and End closes up and names what was left out. Book holds
 * the journal record and, for turnover, the customer under locks while WriteLines and WriteBooking
 * work. The lines go out before the flag is set, so CutBack can take them off again when the flag
 * fails.
 */
#include "JournalRun.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "AdressNotebookTurnover.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalTransferStep.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "RevenueSplit.h"
#include "TPathHelper.h"
#include "TransactionRetry.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {

constexpr int kRunCustomerFile = 3;
constexpr int kRunHeadFile = 17;
constexpr int kNoWaitLock = 200;
constexpr int kStatusLocked = 84;
constexpr int kStatusFileLocked = 85;
// WriteBooking: the entry was transferred or written at another workstation meanwhile.
constexpr int kBookedElsewhere = -1;

// One hook for all runs, built on first use; while it is empty, OpenBookingFile shows the real
// dialog.
TJournalRun::TSaveDialog& SaveDialogHook() {
  static TJournalRun::TSaveDialog hook;
  return hook;
}

// " 8400 " gives 8400; an empty text or one such as "84a" gives 0, the same value as an account
// that was never set.
int AccountNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

bool Held(int status) { return status == kStatusLocked || status == kStatusFileLocked; }

}  // namespace

TJournalRun::TJournalRun(TVAccess* journal, QWidget* window)
    : FJournal(journal),
      FWindow(window),
      FCustomers(std::make_unique<TVAccess>()),
      FHeads(std::make_unique<TVAccess>()),
      FSplit(std::make_unique<TRevenueSplit>()) {
  // A table that stays closed does not stop the listing: FindCustomer then finds nobody, so Book
  // leaves the entries unbooked, and HeadText has no text to give.
  if (FormControll) {
    FormControll->OpenTable(kRunCustomerFile, FCustomers.get());
    FormControll->OpenTable(kRunHeadFile, FHeads.get());
  }
}

// A run dropped halfway still closes its file and names the entries that were not booked.
TJournalRun::~TJournalRun() { End(); }

void TJournalRun::SetSaveDialogHook(TSaveDialog hook) { SaveDialogHook() = std::move(hook); }

QString TJournalRun::ProposedFile() {
  // A stored path that is blank falls back to the data directory, and one that NativePath cannot
  // resolve is used as it stands. The slash is added only when missing, so "/daten" and "/daten/"
  // both give "/daten/BUBE.TXT".
  const QString stored = BTRVI::Pfad[1].trimmed();
  const QString dir = stored.isEmpty() ? BTRVI::DataDir : stored;
  const QString native = TPathHelper::NativePath(dir, BTRVI::RootPath);
  QString folder = native.isEmpty() ? dir : native;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("BUBE.TXT");
}

void TJournalRun::ReadCompany() {
  // Given values replace the whole set; nothing is mixed in from the global parameters.
  if (FCompanyGiven) {
    FCompany = *FCompanyGiven;
    return;
  }
  TBookingCompany c;
  c.EuroKurs = BTRVI::EuroKurs > 0 ? BTRVI::EuroKurs : 1.95583;
  c.EuroKonv = BTRVI::EuroKonv;
  c.EuroMode = BTRVI::EuroMode;
  c.Split = BTRVI::ErloseKtoSplitt;
  c.MwStSaetze = BTRVI::MwStSaetze;
  c.MwStPauschal = BTRVI::MwStPauschal;
  if (GetFir_Para) {
    // The parameter object overrides the flat-rate VAT flag taken from BTRVI just above. Without
    // the object that flag stands and the four accounts stay 0.
    c.MwStPauschal = GetFir_Para->GetMwStPauschal();
    c.Ekto1 = AccountNumber(GetFir_Para->GetEkto1());
    c.Ekto2 = AccountNumber(GetFir_Para->GetEkto2());
    c.ErLoesKonto = GetFir_Para->GetErloesKonto();
    c.KtoMwstNach = GetFir_Para->GetKtoMwStNach();
  }
  FCompany = c;
}

bool TJournalRun::Begin(const TJournalSelection& selection, const TJournalOptions& options) {
  // Ends a run still open before its state is reset: End needs the old FHeld and FStep to name
  // that run's unbooked entries.
  End();
  FSelection = selection;
  FOptions = options;
  FStopped = false;
  FFirst = true;
  FIgnoreNumber = FIgnoreCustomer = FNoAccountShown = false;
  FHeld.clear();
  FTotals = {};
  FCurrent = {};
  FBooking = true;
  ReadCompany();
  FEuro = BookingExport::EuroOutput(options.Euro, FCompany);
  if (!FJournal || !FJournal->IsOpen()) {
    // Any status other than 0 makes Next return false at its first call.
    FStartStatus = 9;
    return false;
  }
  if (JournalHasOldLayout(*FJournal)) {
    // With FBooking off, neither the file dialog nor the transfer step is reached and Next never
    // calls Book, but the list itself still runs.
    FBooking = false;
    Messages::ShowWarning(QStringLiteral(
        "Im Journal wurde ein falsches (altes) Datumformat gefunden!\rDas Journal kann nicht nach Datum sortiert "
        "ausgegeben werden!\rVerlassen Sie dieses Programm und reorganisieren das Journal\runter \"Verwaltung, "
        "Dateiüberprüfung\""));
  }
  if (FBooking && options.ToFile) OpenBookingFile();
  // The status is kept for the first Next instead of being checked here, so a selection without
  // entries still begins successfully and simply lists nothing.
  FStartStatus = FSelection.PositionStart(*FJournal);
  if (FBooking && options.Transfer) {
    // Without a step, or with one whose Prepare fails, FStepUsable stays false and the run goes on
    // with the file and the turnover alone.
    FStep = MakeJournalTransferStep();
    if (!FStep)
      Messages::ShowError(QStringLiteral("Die Übergabe an die Balvoren ist in diesem Programm nicht verfügbar."));
    else
      FStepUsable = FStep->Prepare(options.Client, FWindow);
  }
  return true;
}

void TJournalRun::OpenBookingFile() {
  const QString proposed = ProposedFile();
  QString chosen;
  if (SaveDialogHook()) {
    chosen = SaveDialogHook()(FWindow, proposed);
  } else {
    // No overwrite question, because the file is opened for appending and keeps what it already
    // holds.
    chosen = QFileDialog::getSaveFileName(FWindow, QStringLiteral("Buchungsausgabe ASCII"), proposed,
                                          QStringLiteral("Textdateien (*.TXT *.txt);;Alle Dateien (*)"), nullptr,
                                          QFileDialog::DontConfirmOverwrite);
  }
  // A file dialog can change the working directory, so it is set back to the root, after a
  // cancelled dialog too.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  // Cancelling only means a run without a booking file: FFile stays null, as it does when opening
  // fails below.
  if (chosen.isEmpty()) return;
  auto file = std::make_unique<QFile>(chosen);
  // Unbuffered: what write returns has reached the file, so a cut goes back exactly.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    Messages::ShowError(QStringLiteral("Die Buchungsdatei %1 konnte nicht geschrieben werden.")
                            .arg(TPathHelper::DisplayPath(chosen)));
    return;
  }
  FFile = std::move(file);
  FFilePath = chosen;
}

bool TJournalRun::Next() {
  if (!FJournal || FStopped) return false;
  for (;;) {
    // The first record was already fetched by PositionStart; a GetNext here would skip it.
    const int status = FFirst ? FStartStatus : FJournal->GetNext();
    FFirst = false;
    if (status != 0) return false;
    TJournalRecord entry = ReadJournalRecord(*FJournal);
    // Entries left out here or by the selection are neither booked nor added to the totals.
    if (entry.FMerk == kJournalBooked && !FOptions.PrintTransferred) continue;
    if (!FSelection.Passes(entry)) continue;
    // An entry already booked is at most listed. Book may replace entry with the record it read
    // again, so the list shows the flags as they stand after booking.
    if (FBooking && entry.FMerk != kJournalBooked && (FOptions.Transfer || FOptions.ToFile || FOptions.Turnover))
      Book(entry);
    FCurrent = entry;
    const TJournalAmounts shown = Shown();
    FTotals.Net += shown.Net;
    FTotals.Vat += shown.Vat;
    FTotals.Discount += shown.Discount;
    FTotals.Gross += shown.Gross;
    // An entry whose flag could not be written is still listed; the stop takes effect at the next
    // call.
    return true;
  }
}

TJournalAmounts TJournalRun::Shown() const {
  const double rate = FCompany.EuroKurs > 0 ? FCompany.EuroKurs : 1.95583;
  // At a rate of 1.95583 an amount of 195.583 is shown as 100. The totals add up these unrounded
  // results.
  auto conv = [&](double v) { return FEuro ? v / rate : v; };
  TJournalAmounts a;
  a.Net = conv(FCurrent.Warenwert);
  a.Vat = conv(FCurrent.Vat(FCompany.MwStPauschal));
  a.Discount = conv(FCurrent.SkontoWert);
  a.Gross = conv(FCurrent.Gesamtpreis);
  return a;
}

QString TJournalRun::CurrencyCaption() const {
  // Converted companies keep their amounts in euro, so FEuro is false and Shown divides nothing,
  // yet the caption must still read EURO.
  if (FCompany.EuroKonv) return QStringLiteral("EURO");
  return FOptions.Euro || FCompany.EuroMode ? QStringLiteral("EURO") : QStringLiteral("DM");
}

bool TJournalRun::FindCustomer(const QString& konto, int32_t& position) {
  if (!FCustomers->IsOpen()) return false;
  TVAccess& deb = *FCustomers;
  deb.ClearBuffer();
  deb.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  deb.SetFieldValue(QStringLiteral("Konto"), konto);
  deb.SetIndexNumber(0);
  // The search lands on the next higher key when the wanted one is missing: with no customer 10005
  // it may stop at 10006. Both key parts are therefore compared. The stored account is trimmed, so
  // konto must come in trimmed, and position is set only on success.
  if (deb.GetGreaterOrEqual() != 0 || deb.FieldValue(QStringLiteral("KZ")) != QLatin1String("D") ||
      deb.FieldValue(QStringLiteral("Konto")).trimmed() != konto)
    return false;
  position = deb.Position();
  return true;
}

std::optional<QString> TJournalRun::HeadText(const TJournalRecord& entry) {
  // No value means that no head was found; a head with a blank text gives an empty string instead.
  if (!FHeads->IsOpen() || !TRevenueSplit::FindHead(*FHeads, entry.AuftragsNr)) return std::nullopt;
  return FHeads->FieldValue(QStringLiteral("BETR1")).trimmed();
}

void TJournalRun::Book(TJournalRecord& listed) {
  TVAccess& j = *FJournal;
  // The number used in the messages: the printed one, or the key when nothing was printed.
  const QString number = listed.Drucknummer.trimmed().isEmpty() ? listed.NrKey.trimmed() : listed.Drucknummer.trimmed();
  // Read again under a lock of its own: another workstation may hold it or have booked it.
  j.SetPosition(listed.Position);
  const int read = j.GetDirect(kNoWaitLock);
  if (read != 0) {
    FHeld << (Held(read) ? QStringLiteral("%1: wird an einem anderen Arbeitsplatz verbucht").arg(number)
                         : QStringLiteral("%1: konnte nicht gelesen werden (Status %2)").arg(number).arg(read));
    return;
  }
  TJournalRecord entry = ReadJournalRecord(j);
  // Way out for an entry that is not booked: it frees the journal lock and passes the fresh record
  // back to the list. It does not free the customer, so it serves only while that lock is not
  // held.
  auto done = [&] {
    j.Unlock();
    listed = entry;
  };
  const bool transferOrFile = FOptions.Transfer || FOptions.ToFile;
  // Next saw this entry as unbooked, so a set FMerk here came from elsewhere since. It goes on
  // only when its turnover is still open; mark then stays false and neither transfer nor file gets
  // it.
  if (entry.FMerk == kJournalBooked && !(FOptions.Turnover && entry.DMerk == 0)) return done();

  // This only warns, and the entry goes on through the steps below. "Ignorieren" silences the
  // message until the next Begin.
  if (entry.NrKey.trimmed().isEmpty() && !FIgnoreNumber) {
    QString text = QStringLiteral(
        "Es ist ein Problem aufgetreten. Mindestens eine Rechnung\r\nkonnte nicht korrekt verarbeitet werden. Bitte "
        "prüfen Sie\r\nJournal, Zahlungen und das Rechnungsbuch (falls aktiv).");
    if (!entry.Drucknummer.trimmed().isEmpty())
      text += QStringLiteral("\r\n\r\nRechnungsnr.: ") + entry.Drucknummer.trimmed();
    text += QStringLiteral("\r\n\r\nKlicken Sie auf \"Ignorieren\", um diese Meldung nicht mehr anzuzeigen");
    if (Messages::MessageDlg(text, TMsgDlgType::mtError, mbOK | mbIgnore) == mrIgnore) FIgnoreNumber = true;
  }
  const QString konto = entry.DebKonto.trimmed();
  if (konto.isEmpty()) {
    if (!FNoAccountShown) {
      FNoAccountShown = true;
      Messages::ShowWarning(QStringLiteral(
          "Achtung: Es wurde mindestens ein Eintrag gefunden, zu dem\r\nkeine Kundennummer existiert. Möglicherweise "
          "sind die Journaldaten\r\nfehlerhaft. Bei Fragen wenden Sie sich bitte an den Support."));
    }
    return done();
  }
  int32_t customer = 0;
  if (!FindCustomer(konto, customer)) {
    if (!FIgnoreCustomer &&
        Messages::MessageDlg(QStringLiteral("Kundenadresse: \"") + konto + QStringLiteral("\" nicht gefunden!\r") +
                                 QStringLiteral("Ignorieren = Meldung nicht mehr anzeigen!"),
                             TMsgDlgType::mtWarning, mbOK | mbIgnore) == mrIgnore)
      FIgnoreCustomer = true;
    return done();
  }
  // The turnover's customer is held from here on: one held elsewhere leaves the whole entry for a
  // later run, so that its turnover is not lost behind a set FMerk.
  const bool turnover = FOptions.Turnover && entry.DMerk == 0;
  if (turnover) {
    FCustomers->SetPosition(customer);
    const int status = FCustomers->GetDirect(kNoWaitLock);
    if (status != 0) {
      FHeld << (Held(status) ? QStringLiteral("%1: Kunde %2 wird an einem anderen Arbeitsplatz bearbeitet").arg(number, konto)
                             : QStringLiteral("%1: Kunde %2 konnte nicht gelesen werden (Status %3)")
                                   .arg(number, konto)
                                   .arg(status));
      return done();
    }
  }
  // Must run only after the last WriteBooking, which reads the customer without a lock and relies
  // on this one.
  auto release = [&] {
    if (turnover) FCustomers->Unlock();
  };

  bool mark = false;
  // File size before this entry's lines, or -1 when there is nothing to cut off.
  qint64 before = -1;
  if (entry.FMerk != kJournalBooked && transferOrFile && (FStepUsable || FFile)) {
    std::vector<TSplitLine> split;
    if (FCompany.Split) {
      TRevenueSplitTable table;
      // When Compute fails, split stays empty and the lines are built without a split.
      if (FSplit->Compute(entry, FCompany, table)) split = table.Lines();
    }
    const std::optional<QString> head = HeadText(entry);
    bool taken = false;
    if (FStep && FStepUsable) taken = FStep->TransferEntry(entry, head);
    const bool written = FFile && WriteLines(entry, split, head, before);
    // One of the two outputs is enough for the flag. If the transfer took the entry but the file
    // failed, before may still hold a size; CutBack then does nothing, as the file is already
    // gone.
    mark = taken || written;
    if (!mark) before = -1;
  }
  if (mark || turnover) {
    bool customerHeld = false;
    int status = WriteBooking(entry, mark, turnover, customer, customerHeld);
    // The turnover is given up for this entry and the flag tried again alone, leaving DMerk as it
    // was. With no output to mark, the status becomes 0 and the run goes on.
    if (status != 0 && turnover) {
      FHeld << (customerHeld ? QStringLiteral("%1: Kunde %2 wird an einem anderen Arbeitsplatz bearbeitet, Umsatz "
                                              "nicht verbucht")
                                   .arg(number, konto)
                             : QStringLiteral("%1: Umsatz konnte nicht verbucht werden (Status %2)").arg(number).arg(status));
      // The transfer and the booking file still need their mark.
      status = mark ? WriteBooking(entry, true, false, customer, customerHeld) : 0;
    }
    if (status == kBookedElsewhere) {
      // Its lines are in another file already.
      if (before >= 0) CutBack(before);
      FHeld << QStringLiteral("%1: wurde an einem anderen Arbeitsplatz verbucht").arg(number);
      status = 0;
    }
    // The flag is still unset although the output was made. The lines are cut off and the run
    // ends, rather than producing more output that cannot be marked.
    if (status != 0) {
      if (before >= 0) CutBack(before);
      Messages::ShowError(QStringLiteral("Das Buchungskennzeichen der Rechnung %1 konnte nicht gespeichert werden "
                                         "(Status %2).\rDer Lauf wurde beendet.")
                              .arg(number)
                              .arg(status));
      FStopped = true;
    }
  }
  j.Unlock();
  release();
  listed = entry;
}

int TJournalRun::WriteBooking(TJournalRecord& entry, bool mark, bool turnover, int32_t customerPosition,
                              bool& customerHeld) {
  TVAccess& j = *FJournal;
  TVAccess& deb = *FCustomers;
  customerHeld = false;
  const int year = FYear > 0 ? FYear : QDate::currentDate().year();
  // The date is packed with the year above bit 16 and the month in the next byte: 0x07E8030F gives
  // 2024 and 3.
  const int y = entry.DruckDatum >> 16, m = (entry.DruckDatum >> 8) & 0xFF;
  QString monthField, yearField;
  // For 2024, entries of 2024 and 2023 get field names. With any other year or an invalid month
  // the names stay empty: the customer is not touched, but DMerk is still set.
  if (m >= 1 && m <= 12 && (y == year || y == year - 1)) {
    const bool previous = y != year;
    monthField = AdressTurnover::MonthField(previous, m);
    yearField = AdressTurnover::YearField(previous);
  }
  TransactionRetry::TBackOff backOff;
  for (;;) {
    bool booksTurnover = false;
    int status = TLongTextStore::BeginTransaction();
    if (status == 0) {
      // Both records are held under the run's own locks, taken before the transaction: read
      // without a lock here, so that an aborted try gives none of them up.
      j.SetPosition(entry.Position);
      status = j.GetDirect();
      // Every try judges the flags by this fresh read, not by the caller's copy, so a turnover
      // booked in the meantime is not added twice.
      const TJournalRecord now = ReadJournalRecord(j);
      if (status == 0 && mark && now.FMerk == kJournalBooked) {
        TLongTextStore::AbortTransaction();
        return kBookedElsewhere;
      }
      booksTurnover = status == 0 && turnover && now.DMerk == 0;
      if (status == 0 && booksTurnover && !monthField.isEmpty()) {
        deb.SetPosition(customerPosition);
        status = deb.GetDirect();
        if (status == 0) {
          TVAccessFieldBuffer b(deb);
          b.SetFieldDouble(yearField, b.FieldDouble(yearField) + entry.Warenwert);
          b.SetFieldDouble(monthField, b.FieldDouble(monthField) + entry.Warenwert);
          status = deb.Update();
        }
        // Tells Book whether the customer record or something else stood in the way, which decides
        // the message.
        customerHeld = Held(status);
      }
      if (status == 0) {
        if (mark) j.SetFieldValue(QStringLiteral("FMerk"), QString::number(kJournalBooked));
        if (booksTurnover) j.SetFieldValue(QStringLiteral("DMerk"), QString::number(kJournalBooked));
        status = j.Update();
      }
      if (status == 0) status = TLongTextStore::EndTransaction();
    }
    if (status == 0) {
      // The caller's copy changes only after the transaction has ended well, so a failed try
      // leaves it matching the file.
      if (mark) entry.FMerk = kJournalBooked;
      if (turnover) entry.DMerk = kJournalBooked;
      return 0;
    }
    if (!backOff.Again(status, [] {
          // BeginTransaction itself may have failed, and then there is nothing to abort.
          if (TLongTextStore::TransactionDepth() > 0) TLongTextStore::AbortTransaction();
        }))
      return status;
  }
}

bool TJournalRun::WriteLines(const TJournalRecord& entry, const std::vector<TSplitLine>& split,
                             const std::optional<QString>& head, qint64& before) {
  const QStringList lines = BookingExport::Lines(entry, FCompany, FOptions.Euro, split, head);
  const QByteArray bytes = BookingExport::Encode(lines);
  // With 1200 bytes in the file and a write that breaks off after 60, the cut goes back to 1200
  // and earlier entries stay whole.
  before = FFile->size();
  const bool ok = FFile->write(bytes) == bytes.size() && FFile->flush();
  if (ok) return true;
  // The cut needs the open file, so it comes before GiveUpFile. From then on FFile is null and
  // later entries of the run write no lines.
  CutBack(before);
  GiveUpFile();
  return false;
}

void TJournalRun::CutBack(qint64 size) {
  if (!FFile || size < 0) return;
  FFile->resize(size);
}

void TJournalRun::GiveUpFile() {
  // Copied first, because the message needs the path after the member has been cleared.
  const QString path = FFilePath;
  FFile->close();
  FFile.reset();
  FFilePath.clear();
  Messages::ShowError(
      QStringLiteral("Die Buchungsdatei %1 konnte nicht geschrieben werden.").arg(TPathHelper::DisplayPath(path)));
}

QStringList TJournalRun::NotBooked() const {
  QStringList all = FHeld;
  if (FStep) all << FStep->Refused();
  return all;
}

void TJournalRun::End() {
  if (FFile) {
    FFile->close();
    FFile.reset();
  }
  // Collected before FStep is reset, since the refused entries are kept there. Clearing FHeld
  // afterwards keeps a second End, such as the destructor's, from repeating the warning.
  const QStringList notBooked = NotBooked();
  if (!notBooked.isEmpty())
    Messages::ShowWarning(QStringLiteral("Diese Rechnungen wurden nicht verbucht:\r") + notBooked.join(QLatin1Char('\r')));
  FHeld.clear();
  FStep.reset();
  FStepUsable = false;
}
