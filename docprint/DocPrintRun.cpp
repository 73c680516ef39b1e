/*
 * Takes one document from its head record to a printed or previewed report, and saves the head in
 * such a way that failed output can be undone. FormCreate opens the tables, PrepareDocument reads
 * the head and derives the run's values, and ShowSteps sets up the option boxes; they belong in
 * this order because each uses what the one before has set. PrintClick and PreviewClick then lock
 * and save the head, bind the report form and output it. The steps share the record buffer of
 * DBFKT, and rereading the head discards unsaved changes in it. Changed head fields are recorded
 * in FHeadUndo and follow-up writes wait in AfterOutput, so a run that yields no page restores the
 * former and drops the latter.
 */
#include "DocPrintRun.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "BTRVIParams.h"
#include "DocPrintBinding.h"
#include "FormControll.h"
#include "GetFormularPrinter.h"
#include "Kalk.h"
#include "Lager.h"
#include "IniFile.h"
#include "Messages.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"
#include "btrapi.h"

using namespace docprint;

namespace {

const QString kSlotMissing = QStringLiteral("Der Dokumentendruck ist noch nicht vollständig verfügbar.");
const QString kHeadLocked = QStringLiteral("Der Dokumentkopf wird an einem anderen Arbeitsplatz bearbeitet.");

// Tries German notation first, then the C form: "1,5" gives 1.5, and "12.5" is rejected as bad
// grouping, then read as 12.5. "1.234" gives 1234, because the point counts as a thousands
// separator. Empty or unreadable text gives 0, so callers cannot tell it from a real zero.
double DocPrintNumber(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  bool ok = false;
  double v = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
  if (ok) return v;
  v = t.toDouble(&ok);
  return ok ? v : 0;
}

// Writes up to 15 significant digits with a decimal comma, so that the German pass of
// DocPrintNumber reads the value back: 19.5 becomes "19,5".
QString DocPrintNumberText(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

// Day 0 of the head's day numbers; 45000 stands for 15.03.2023. Reading and writing must both use
// this base or dates shift.
const QDate kDayZero(1899, 12, 30);

// A head date field ("0", empty or a day number) as a date; invalid when unset.
QDate DocPrintHeadDate(const QString& text) {
  // Zero and negative numbers count as unset. A fraction is cut off, so 45000.75 is still
  // 15.03.2023.
  const double days = DocPrintNumber(text);
  if (days <= 0) return QDate();
  return kDayZero.addDays(qint64(std::floor(days)));
}

}  // namespace

// Returns the name of the first unset handler in table order, or an empty string when the set is
// complete. A new handler that is called without a test must be added here, as this check is what
// protects those calls.
QString TDocPrintHandlers::FirstEmptySlot() const {
  const std::pair<bool, const char*> handlerSlots[] = {
      {bool(ResetRunValues), "ResetRunValues"},
      {bool(ClearSumTables), "ClearSumTables"},
      {bool(ReportBeforePrint), "ReportBeforePrint"},
      {bool(HandleBandPrint), "HandleBandPrint"},
      {bool(ReportStartPage), "ReportStartPage"},
      {bool(ReportEndPage), "ReportEndPage"},
      {bool(DetailNewPageForced), "DetailNewPageForced"},
      {bool(PageBandBeforePrint), "PageBandBeforePrint"},
      {bool(TextBandFormFeed), "TextBandFormFeed"},
      {bool(ContactPlaceholder), "ContactPlaceholder"},
      {bool(ComputeDocumentTotals), "ComputeDocumentTotals"},
  };
  for (const auto& [set, name] : handlerSlots)
    if (!set) return QString::fromLatin1(name);
  return QString();
}

// One set for the whole process, built on first use. Handlers stored through this reference before
// a run is constructed reach that run.
TDocPrintHandlers& DefaultDocPrintHandlers() {
  static TDocPrintHandlers handlers;
  return handlers;
}

TDocPrintRun::TDocPrintRun(TZRGetReport* finder) : Handlers(DefaultDocPrintHandlers()), FFinder(finder) {
  FOptions.reserve(kOptionDefs.size());
  for (const TOptionDef& def : kOptionDefs) {
    TDocPrintOption o;
    // Points into kOptionDefs rather than copying the entry, so key and default stay available as
    // long as the table exists.
    o.Def = &def;
    o.Checked = def.Default;
    FOptions.push_back(o);
  }
  FNoOption.Enabled = false;
  BookingDate = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

TDocPrintRun::~TDocPrintRun() {
  DesignedReport = nullptr;
  BandStore.reset();
  FormHost.reset();
  // Closes the tables that were opened on demand. Some controls share one flag, so a set flag does
  // not prove that this control is open; IsOpen decides for each.
  for (auto [control, opened] : {std::pair{&DBSTA, DBSTAOpened}, std::pair{&DBDTX, DBDTXOpened},
                                 std::pair{&DBLTX, DBLTXOpened}, std::pair{&DBLTXN, DBLTXOpened},
                                 std::pair{&DBLLI, DBLLIOpened}, std::pair{&TMP_ERF, TMPERFOpened},
                                 std::pair{&DBJour, DBJourOpened}, std::pair{&DBJour_NEW, DBJourOpened},
                                 std::pair{&DBBEL, DBBELOpened}, std::pair{&DBLAG, DBBELOpened}})
    if (opened && control->IsOpen()) control->Close();
}

// Opens a table once: a set flag with an open control returns at once, while a failed attempt
// leaves the flag false, so that the next call tries again. A missing FormControll counts as
// failure.
bool TDocPrintRun::OpenTable(TVAccess& control, int fileNumber, bool& opened) {
  if (opened && control.IsOpen()) return true;
  opened = FormControll && FormControll->OpenTable(fileNumber, &control) && control.IsOpen();
  return opened;
}

TDocPrintOption& TDocPrintRun::Option(QStringView key) {
  // The stored keys differ in more than case, so the exact pass finds what the case-blind one would.
  for (TDocPrintOption& o : FOptions)
    if (key == QLatin1String(o.Def->Key)) return o;
  for (TDocPrintOption& o : FOptions)
    if (key.compare(QLatin1String(o.Def->Key), Qt::CaseInsensitive) == 0) return o;
  // An unknown key gets a shared dummy instead of a null reference. It is reset on each miss, so
  // values written to it by an earlier caller do not survive.
  FNoOption = TDocPrintOption();
  FNoOption.Enabled = false;
  return FNoOption;
}

void TDocPrintRun::FormCreate() {
  bool unused = false;
  // DBFKT and DBTempFkt both open file 17: MarkStatisticsBooked needs a second access to the head
  // that leaves the position and buffer of DBFKT alone.
  for (auto [control, number] : {std::pair{&DBFKT, 17}, std::pair{&DBTempFkt, 17}, std::pair{&DBLOS, 18},
                                 std::pair{&DBTITEL, 19}, std::pair{&DBPOS, 20}, std::pair{&DBTEXT, 21},
                                 std::pair{&DBZAHL, 25}, std::pair{&DBPOSTXT, 23}, std::pair{&DBPOSRTFTXT, 24},
                                 std::pair{&DBDEB, 3}, std::pair{&DBPER, 5}, std::pair{&ADR, 92},
                                 std::pair{&DBMAT, 6}, std::pair{&DBSTK, 22}, std::pair{&DBMAS, 26},
                                 std::pair{&DBFIR, 0}}) {
    // Reset for each table, because a true left by the previous one would let OpenTable skip a
    // control that is already open.
    unused = false;
    OpenTable(*control, number, unused);
  }
  if (DBFIR.IsOpen()) {
    DBFIR.ClearBuffer();
    DBFIR.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    DBFIR.GetEqual();
  }
  DBSTAOpened = DBDTXOpened = DBLTXOpened = DBLLIOpened = TMPERFOpened = DBJourOpened = DBBELOpened = false;
  Printing = Previewing = false;
  StoreBoxVisible = false;
  PosKalk = std::make_unique<TPos_Kalk>();
  FormPrinters = std::make_unique<TGetFormularPrinter>();
  if (BTRVI::EuroKonv) {
    Option(QStringLiteral("Euro")).Checked = false;
    Option(QStringLiteral("Euro")).Visible = false;
    if (FFinder) FFinder->SetEuro(false);
  }
}

// Needs the tables from FormCreate and sets the document type and start page that ShowSteps uses.
// A head that cannot be read is reported but does not stop the preparation; PrintClick and
// PreviewClick ask HeadReadable before they go on.
void TDocPrintRun::PrepareDocument(int32_t headPosition, const QString& docType, int32_t startPage,
                                   int32_t partNumber) {
  PaymentStatementBoxVisible = false;
  HeadPosition = headPosition;
  ReloadHead();
  const bool headRead = HeadReadStatus == 0;
  DocType = docType;
  Cumulative = false;
  VobInvoice = false;
  NumberEdited = false;
  if (DocType == QLatin1String("SchlussRech")) Cumulative = true;
  if (headRead && DBFKT.FieldValue(QStringLiteral("VOB_RECHN")).trimmed() == QLatin1String("True")) {
    Cumulative = true;
    VobInvoice = true;
  }
  Overhead = DocPrintNumber(DBFKT.FieldValue(QStringLiteral("GEMKOSTEN")));
  OverheadAmount = DocPrintNumber(DBFKT.FieldValue(QStringLiteral("GEMKOSTENDM")));
  PartNumber = partNumber;
  if (IsPartInvoiceType(DocType)) {
    // SaveHeadBeforePrint writes this rate back into MWST when NetBefore0104 is 1 or 2.
    HeadVatRate = DocPrintNumber(DBFKT.FieldValue(QStringLiteral("MWST")));
    NetBefore0104 = int32_t(DocPrintNumber(DBFKT.FieldValue(QStringLiteral("Netto_vor0104"))));
    if (Cumulative) PaymentStatementBoxVisible = true;
  }
  // Comes last because it overrides the rules above. A part invoice with VOB_RECHN "True" first
  // becomes cumulative and gets its payment statement box; with TRMengen set it then loses
  // Cumulative, while VobInvoice and the box stay. PrintClick tests both, so no statement opens.
  if (DocType != QLatin1String("AbschlRech") && BTRVI::TRMengen) Cumulative = false;
  CopperValue = 0;
  if (headRead) {
    if (BTRVI::MitCU && !BTRVI::Kupferinkl) CopperValue = DocPrintNumber(DBFKT.FieldValue(QStringLiteral("KUPFERWERT")));
    FirstPosition = int32_t(DocPrintNumber(DBFKT.FieldValue(QStringLiteral("ERSTEPOS"))));
  }
  FStartPage = startPage;
  const int level = int(DocPrintNumber(DBFKT.FieldValue(QStringLiteral("AUFEBENE"))));
  // Out of range falls back to 1 and is not clamped: 0 and 7 both give level 1.
  HeadLevel = PrintLevel = (level >= 1 && level <= 3) ? level : 1;
  ChosenLevel = HeadLevel;
  if (headRead) {
    HeadSupplierNo = DBFKT.FieldValue(QStringLiteral("LIEFNR")).trimmed();
    HeadInvoiceNo = DBFKT.FieldValue(QStringLiteral("RECHNNR")).trimmed();
    ProjectKey = DBFKT.FieldValue(QStringLiteral("KEY")).trimmed();
  } else {
    Messages::ShowError(QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status %1).").arg(HeadReadStatus));
  }
}

// Call after PrepareDocument. The order matters: the document type sets its boxes first, stored
// ticks then replace them, and the fixed rules after the load have the last word.
void TDocPrintRun::ShowSteps() {
  NumberEdited = false;
  for (TDocPrintOption& o : FOptions) o.Enabled = true;
  if (!BTRVI::MitCU) {
    Option(QStringLiteral("Kupfer")).Checked = false;
    Option(QStringLiteral("Kupfer")).Visible = false;
  }
  if (Handlers.ClearSumTables) Handlers.ClearSumTables(*this);
  if (FFinder) {
    FFinder->SetDBName(QStringLiteral("Dokumente"));
    FFinder->SetDocName(QString());
  }
  SetupForDocType();
  if (FFinder) {
    FFinder->SetDirectory();
    if (FStartPage != 1) FFinder->SelectFirstForm();
  }
  const bool loaded = LoadOptionSet();
  // Without a readable option file these two types start with their text boxes off, whatever the
  // option table's defaults say.
  if (!loaded && (DocType == QLatin1String("TeilRechnung") || DocType == QLatin1String("AbschlRech")))
    for (const char* key : {"VorText", "EndText", "EndTextnachZus", "TextPos"})
      Option(QString::fromLatin1(key)).Checked = false;
  // Must follow LoadOptionSet, which would otherwise bring back a stored tick that contradicts the
  // program settings.
  if (BTRVI::MitCU) Option(QStringLiteral("Kupfer")).Checked = true;
  if (BTRVI::EuroKonv) Option(QStringLiteral("Euro")).Checked = false;
  MeasureEdit = std::make_unique<QTextDocument>();
  MeasureEdit->setTextWidth(1200);
  if (FormControll) MeasureEdit->setDefaultFont(FormControll->LoadFont(QStringLiteral("_MAS")).ToQFont());
  // Needs both one of these four document types and at least one statistics switch.
  // SaveHeadBeforePrint clears it again when the user declines a repeated booking.
  BookStatistics = (DocType == QLatin1String("Gutschrift") || DocType == QLatin1String("Rechnung") ||
                    DocType == QLatin1String("SchlussRech") || DocType == QLatin1String("TeilRechnung")) &&
                   (BTRVI::StatLEI || BTRVI::StatMAT || BTRVI::StatLOHN || BTRVI::StatFRM || BTRVI::StatGER ||
                    BTRVI::StatSON);
}

QString TDocPrintRun::OptionSetFile() const { return BTRVI::UserDataDir + QStringLiteral("_KZDruck.ini"); }
// Joins user and document type, as in "USER\Rechnung", so each pair keeps its own ticks.
QString TDocPrintRun::OptionSetSection() const { return BTRVI::UserName + QLatin1Char('\\') + DocType; }

// The result says whether the option file was readable, not whether it had this section: with a
// file but no section, each box takes its table default and the result is still true.
bool TDocPrintRun::LoadOptionSet() {
  bool loaded = false;
  const QFileInfo info(OptionSetFile());
  if (info.isFile() && info.isReadable()) {
    const TIniFile ini(OptionSetFile());
    const QString section = OptionSetSection();
    for (TDocPrintOption& o : FOptions)
      o.Checked = ini.ReadBool(section, QString::fromLatin1(o.Def->Key), o.Def->Default);
    loaded = true;
  }
  TDocPrintOption& langtext = Option(QStringLiteral("Langtext"));
  TDocPrintOption& withLongText = Option(QStringLiteral("ZuweisungText"));
  // The same dependency as in SetOption, applied here because the load sets the ticks directly.
  if (!langtext.Checked) withLongText.Checked = false;
  withLongText.Enabled = langtext.Checked;
  return loaded;
}

bool TDocPrintRun::SaveOptionSet(int copies) {
  TIniFile ini(OptionSetFile());
  const QString section = OptionSetSection();
  bool ok = true;
  // The write stands left of "&& ok", so the remaining options are still written after one has
  // failed.
  for (const TDocPrintOption& o : FOptions) ok = ini.WriteBool(section, QString::fromLatin1(o.Def->Key), o.Checked) && ok;
  ok = ini.WriteInteger(section, QStringLiteral("Kopien"), copies) && ok;
  return ok;
}

// Sets one box and applies its effects on others. These are assigned directly, not through
// SetOption, so effects do not chain. An unknown key is ignored, since the dummy has no Def.
void TDocPrintRun::SetOption(const QString& key, bool checked) {
  TDocPrintOption& box = Option(key);
  if (!box.Def) return;
  box.Checked = checked;
  // Takes the key from the table, not from the argument, so that a key found only by the
  // case-blind search still matches the names below.
  const QString k = QString::fromLatin1(box.Def->Key);
  auto is = [&k](const char* name) { return k == QLatin1String(name); };
  if (is("Langtext")) {
    // Unticking also clears the dependent box; ticking again enables it but does not bring its
    // tick back.
    if (!checked) Option(QStringLiteral("ZuweisungText")).Checked = false;
    Option(QStringLiteral("ZuweisungText")).Enabled = checked;
  } else if (is("EndText")) {
    if (!checked) Option(QStringLiteral("EndTextnachZus")).Checked = false;
    Option(QStringLiteral("EndTextnachZus")).Enabled = checked;
  } else if (is("TitelVorschub")) {
    if (checked) Option(QStringLiteral("LosVorschub")).Checked = true;
  } else if (is("ReZahl")) {
    if (checked) Option(QStringLiteral("Abrechn")).Checked = false;
  } else if (is("Abrechn")) {
    // Only warns; the tick stays. The field must read "False", so an empty one causes no message.
    if (checked && IsPartInvoiceType(DocType) &&
        DBFKT.FieldValue(QStringLiteral("VOB_RECHN")).trimmed() == QLatin1String("False"))
      Messages::ShowWarning(
          QStringLiteral("VOB-Abrechnung nur bei kummulierter Abrechnung sinnvoll!\r\rKummulierte Abrechnung unter "
                         "Projektvoreinstellungen ändern!"));
  } else if (is("ohneLohn")) {
    if (checked) Option(QStringLiteral("ZuweisungPreis")).Checked = false;
  } else if (is("Aufloesen")) {
    // Opened on first need. FillBinding passes this table to the report only when it is open.
    if (checked) OpenTable(DBDTX, 16, DBDTXOpened);
  } else if (is("Euro")) {
    if (FFinder) FFinder->SetEuro(checked);
    // The currency goes to the finder first, then the type is set up again and the first form
    // chosen anew.
    SetupForDocType();
    if (FFinder) FFinder->SelectFirstForm();
    if (OnFormChoiceChanged) OnFormChoiceChanged();
  } else if (is("Material")) {
    StoreBoxVisible = checked;
  }
}

void TDocPrintRun::SetBookingDateToday() { BookingDate = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

// Sets number, booking date and boxes for the current DocType from the head buffer. It also runs
// when the Euro box changes, so it must remain callable more than once.
void TDocPrintRun::SetupForDocType() {
  if (FFinder) FFinder->SetDocName(DocType);
  Option(QStringLiteral("Abzuege")).Visible = true;
  Option(QStringLiteral("Verbuch")).Visible = false;
  Option(QStringLiteral("Material")).Visible = false;
  Option(QStringLiteral("Material")).Checked = false;
  BookMaterial = false;
  StoreBoxVisible = false;
  SetBookingDateToday();
  const TDocTypeInfo& info = DocTypeInfo(DocType);
  NumberPanelVisible = true;
  NumberLabel = QString::fromLatin1(info.NumberLabel);
  // An empty field name means that the type has no number field. Its first character is tested, so
  // the table must hold "" and not a null pointer.
  NumberText = *info.NumberField ? DBFKT.FieldValue(QString::fromLatin1(info.NumberField)).trimmed() : QString();
  if (IsInvoiceType(DocType)) {
    Option(QStringLiteral("Abzuege")).Visible = false;
    Option(QStringLiteral("Abzuege")).Checked = false;
    Option(QStringLiteral("Verbuch")).Visible = true;
    Option(QStringLiteral("Material")).Visible = true;
    StoreBoxVisible = Option(QStringLiteral("Material")).Checked;
  }
  if (*info.DateField) {
    const QDate date = DocPrintHeadDate(DBFKT.FieldValue(QString::fromLatin1(info.DateField)));
    // Replaces today's date, set above, only when the head has a date of its own.
    if (date.isValid()) BookingDate = date.toString(QStringLiteral("dd.MM.yyyy"));
  }
}

// Loads the store list on first entry. If the table cannot be opened, the flag stays false and the
// next entry tries again.
void TDocPrintRun::StoreBoxEntered() {
  if (DBLLIOpened) return;
  if (!OpenTable(DBLLI, 55, DBLLIOpened)) return;
  StoresModule = std::make_unique<TDataModuleLager>();
  StoresModule->ListeAccess = &DBLLI;
  StoreEntries.clear();
  if (StoresModule->ReadLagerListe()) StoreEntries = StoresModule->LagerListe;
  // Put in front even if reading fails, so index 0 is the standard store and listed stores start
  // at 1.
  StoreEntries.prepend(QStringLiteral("Standardlager"));
}

// Must succeed before the first handler call, since PrintClick and PreviewClick use ResetRunValues
// without testing it.
bool TDocPrintRun::SlotsComplete() {
  if (Handlers.FirstEmptySlot().isEmpty()) return true;
  Messages::ShowInformation(kSlotMissing);
  return false;
}

void TDocPrintRun::SetRunning(bool on) {
  if (OnRunning) OnRunning(on);
}

bool TDocPrintRun::PrintClick() {
  if (!HeadReadable()) return false;
  if (CheckDocumentNumber && !CheckDocumentNumber()) return false;
  if (!SlotsComplete()) return false;
  // Remembered so that the box shows the user's choice again after the run, whatever the run did
  // to it.
  const bool vob = Option(QStringLiteral("Abrechn")).Checked;
  Printing = true;
  Previewing = false;
  Handlers.ResetRunValues(*this);
  // Part invoices always ask for a missing number, a "Rechnung" only if NumberRequired is set.
  // With "Verbuch" ticked the number is compulsory; otherwise the user may decline and print
  // without one.
  const bool numberPrompt =
      IsPartInvoiceType(DocType) || (DocType == QLatin1String("Rechnung") && NumberRequired);
  if (numberPrompt && NumberText.trimmed().isEmpty()) {
    if (Option(QStringLiteral("Verbuch")).Checked) {
      Messages::ShowError(QStringLiteral("Bitte vergeben Sie eine Rechnungsnummer."));
      if (FocusNumberField) FocusNumberField();
      return false;
    }
    if (Messages::MessageDlg(QStringLiteral("Sie haben keine Rechnungsnummer vergeben.\r\nMöchten Sie diese jetzt vergeben?"),
                             TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
      if (FocusNumberField) FocusNumberField();
      return false;
    }
  }
  bool output = false;
  SetRunning(true);
  // The system print dialog comes before the head is written: a cancel leaves it as it was.
  const bool confirmed = PrinterKnown || !ShowSystemPrintDialog || ShowSystemPrintDialog();
  if (confirmed && SaveHeadBeforePrint()) output = PrintDocument();
  SetRunning(false);
  if (PaymentStatementBoxVisible && Option(QStringLiteral("Zahlungen")).Checked && IsPartInvoiceType(DocType) &&
      Cumulative && ShowPaymentStatement)
    ShowPaymentStatement();
  Option(QStringLiteral("Abrechn")).Checked = vob;
  return output;
}

// Differs from PrintClick in that it neither asks for a missing number nor opens the system print
// dialog. The head is saved here too, but with Printing false the question about repeated
// statistics is skipped.
bool TDocPrintRun::PreviewClick() {
  if (!HeadReadable()) return false;
  Printing = false;
  if (CheckDocumentNumber && !CheckDocumentNumber()) return false;
  if (!SlotsComplete()) return false;
  Previewing = true;
  Handlers.ResetRunValues(*this);
  const bool vob = Option(QStringLiteral("Abrechn")).Checked;
  bool output = false;
  SetRunning(true);
  if (SaveHeadBeforePrint()) output = PreviewDocument();
  SetRunning(false);
  Option(QStringLiteral("Abrechn")).Checked = vob;
  if (PaymentStatementBoxVisible && Option(QStringLiteral("Zahlungen")).Checked && IsPartInvoiceType(DocType) &&
      Cumulative && ShowPaymentStatement)
    ShowPaymentStatement();
  return output;
}

// Rereads the head under a lock that does not wait, so a record held elsewhere fails at once. On
// success the buffer is fresh and the caller must go on to UpdateHead, which ends the lock. On
// failure the head is reloaded without a lock.
bool TDocPrintRun::LockHead() {
  DBFKT.SetPosition(HeadPosition);
  const int status = DBFKT.GetDirect(B_SINGLE_NOWAIT_LOCK);
  if (status == 0) return true;
  if (status == B_RECORD_IN_USE || status == B_FILE_IN_USE)
    Messages::ShowError(kHeadLocked);
  else
    Messages::ShowError(QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status %1).").arg(status));
  ReloadHead();
  return false;
}

// Changes a field in the buffer and records its old value once. If a number goes from "" to "R1"
// and then "R2", the undo entry remains "". Unchanged values leave no entry, so RestoreHeadWrites
// touches only what really changed.
void TDocPrintRun::WriteHeadField(const QString& field, const QString& value) {
  const QString before = DBFKT.FieldValue(field);
  if (before == value) return;
  const bool known = std::any_of(FHeadUndo.begin(), FHeadUndo.end(), [&](const auto& e) { return e.first == field; });
  if (!known) FHeadUndo.emplace_back(field, before);
  DBFKT.SetFieldValue(field, value);
}

bool TDocPrintRun::UpdateHead(const QString& number) {
  const int status = DBFKT.Update();
  if (status == 0) return true;
  // A failed update would leave the record locked for other workplaces. The reload below then
  // discards the rejected values.
  DBFKT.Unlock();
  if (status == B_RECORD_IN_USE || status == B_FILE_IN_USE)
    Messages::ShowError(kHeadLocked);
  else if (status == B_DUPLICATE_KEY_VALUE)
    Messages::ShowError(QStringLiteral("Die Nummer \"%1\" ist bereits vergeben.").arg(number));
  else
    Messages::ShowError(QStringLiteral("Der Dokumentkopf konnte nicht gespeichert werden (Status %1).").arg(status));
  ReloadHead();
  return false;
}

bool TDocPrintRun::SaveHeadBeforePrint() {
  if (Handlers.ClearSumTables) Handlers.ClearSumTables(*this);
  // Cleared before the lock, so that a failure here cannot leave entries of an earlier run to be
  // restored.
  FHeadUndo.clear();
  if (!LockHead()) return false;
  const TDocTypeInfo& info = DocTypeInfo(DocType);
  const QString number = NumberText.trimmed();
  // Written only if edited; otherwise the number in the freshly read head stands.
  if (NumberEdited && *info.NumberField) WriteHeadField(QString::fromLatin1(info.NumberField), number);
  if (*info.DateField) {
    const QDate date = QDate::fromString(BookingDate.trimmed(), QStringLiteral("dd.MM.yyyy"));
    // 15.03.2023 is stored as "45000". A date that cannot be read is stored as "0", which
    // DocPrintHeadDate takes as unset.
    const QString days = date.isValid() ? QString::number(kDayZero.daysTo(date)) : QStringLiteral("0");
    WriteHeadField(QString::fromLatin1(info.DateField), days);
    // Fills the order date only when an invoice is booked and the head has none yet.
    if (IsInvoiceType(DocType) && Option(QStringLiteral("Verbuch")).Checked &&
        DocPrintNumber(DBFKT.FieldValue(QStringLiteral("AuftrDate"))) == 0)
      WriteHeadField(QStringLiteral("AuftrDate"), days);
  }
  PrintLevel = std::clamp(ChosenLevel, 1, 3);
  // The head already carries the booked mark. Declining does not cancel the print; it goes on
  // without booking statistics.
  if (BookStatistics && Printing && DBFKT.FieldValue(QStringLiteral("Statistik")).trimmed() == QLatin1String("True") &&
      Messages::MessageDlg(QStringLiteral("ACHTUNG!\rStatistik schon verbucht!\rBei nochmaliger Verbuchung\rStatistik "
                                          "vorher löschen!\r\rnochmal verbuchen?"),
                           TMsgDlgType::mtWarning, mbYesNo) != mrYes)
    BookStatistics = false;
  if (NetBefore0104 == 1 || NetBefore0104 == 2) WriteHeadField(QStringLiteral("MWST"), DocPrintNumberText(HeadVatRate));
  if (!UpdateHead(number)) {
    FHeadUndo.clear();
    return false;
  }
  // Set after the update, so the chosen level exists only in the buffer for this run and the
  // stored record keeps its own. The next read of the head drops it.
  DBFKT.SetFieldValue(QStringLiteral("AUFEBENE"), QString::number(PrintLevel));
  return true;
}

// Puts the recorded old values back after output has failed. LockHead rereads the record first, so
// fields without an entry keep what they hold by now.
void TDocPrintRun::RestoreHeadWrites() {
  if (FHeadUndo.empty()) return;
  // Moved out before anything can fail, so the same entries are not applied a second time.
  const auto undo = std::move(FHeadUndo);
  FHeadUndo.clear();
  if (!LockHead()) return;
  for (const auto& [field, value] : undo) DBFKT.SetFieldValue(field, value);
  if (UpdateHead(QString())) ReloadHead();
}

// Works through DBTempFkt, so the run's own buffer in DBFKT, with its unsaved print level, is not
// reread.
bool TDocPrintRun::MarkStatisticsBooked() {
  DBTempFkt.SetPosition(HeadPosition);
  int status = DBTempFkt.GetDirect(B_SINGLE_NOWAIT_LOCK);
  if (status == 0) {
    DBTempFkt.SetFieldValue(QStringLiteral("Statistik"), QStringLiteral("True"));
    status = DBTempFkt.Update();
    // Only a failed update still holds the lock. If locking itself failed, this block is skipped
    // and the status goes straight to the message.
    if (status != 0) DBTempFkt.Unlock();
  }
  if (status != 0) {
    Messages::ShowError(status == B_RECORD_IN_USE || status == B_FILE_IN_USE
                            ? kHeadLocked
                            : QStringLiteral("Der Dokumentkopf konnte nicht gespeichert werden (Status %1).").arg(status));
    return false;
  }
  // Keeps the buffer of DBFKT in step without writing the record again.
  DBFKT.SetFieldValue(QStringLiteral("Statistik"), QStringLiteral("True"));
  return true;
}

bool TDocPrintRun::PrintDocument() {
  Printing = true;
  Previewing = false;
  if (!BindReportForm()) {
    Progress = 0;
    AfterOutput.clear();
    RestoreHeadWrites();
    return false;
  }
  DesignedReport->SetStringProp("ReportTitle", BuildExportName());
  QString error;
  const bool ok = DesignedReport->Print(&error);
  // A print without error but with no page is no output: the head is restored, and no message
  // appears because ok is true.
  const bool output = ok && DesignedReport->QRPrinter().PageCount() > 0;
  Progress = 0;
  if (output) {
    // Moved out first, so a write that queues another one does not alter the list being walked.
    const auto after = std::move(AfterOutput);
    AfterOutput.clear();
    for (const auto& write : after)
      if (write) write();
    // Makes the head changes final; from here on there is nothing for RestoreHeadWrites to take
    // back.
    FHeadUndo.clear();
  } else {
    AfterOutput.clear();
    if (!ok) Messages::ShowError(error.isEmpty() ? QStringLiteral("Das Dokument konnte nicht gedruckt werden.") : error);
    RestoreHeadWrites();
  }
  return output;
}

bool TDocPrintRun::PreviewDocument() {
  Printing = false;
  Previewing = true;
  // Emptied here and again after the preview, so writes queued while previewing are never carried
  // out or left for a later print.
  AfterOutput.clear();
  if (!BindReportForm()) {
    Progress = 0;
    RestoreHeadWrites();
    return false;
  }
  DesignedReport->SetStringProp("ReportTitle", BuildExportName());
  const QString file = FFinder ? QFileInfo(FFinder->FileName()).fileName() : QString();
  report::TPreviewOptions options;
  // Export depends on the form's file name: one containing "__CSV" or "__EXL", in either case,
  // allows it.
  options.ExportAllowed = file.contains(QLatin1String("__CSV"), Qt::CaseInsensitive) ||
                          file.contains(QLatin1String("__EXL"), Qt::CaseInsensitive);
  options.PrintAllowed = false;
  DesignedReport->PreviewWithOptions(options);
  const bool output = DesignedReport && DesignedReport->QRPrinter().PageCount() > 0;
  Progress = 0;
  BTRVI::MailRecipient.clear();
  AfterOutput.clear();
  // A preview with at least one page keeps the saved head, just as a print does.
  if (output)
    FHeadUndo.clear();
  else
    RestoreHeadWrites();
  return output;
}

// With KZADD.INI present its template decides: "%PrjArt_%Nummer" becomes "Rechnung_4711", and an
// empty template gives an empty name. Without the file the name is type and number, "Rechnung
// 4711", or type and project key if there is no number.
QString TDocPrintRun::BuildExportName() {
  const QString key = DBFKT.FieldValue(QStringLiteral("KEY")).trimmed();
  const QString number = NumberText.trimmed();
  const QString file = BTRVI::RootPath + QStringLiteral("KZADD.INI");
  if (QFileInfo(file).isFile()) {
    QString name = TIniFile(file).ReadString(QStringLiteral("PDF"), QStringLiteral("ExportName"), QString());
    if (name.trimmed().isEmpty()) return QString();
    name.replace(QLatin1String("%PrjArt"), DocType, Qt::CaseInsensitive);
    name.replace(QLatin1String("%PrjNr"), key, Qt::CaseInsensitive);
    name.replace(QLatin1String("%Nummer"), number, Qt::CaseInsensitive);
    return name;
  }
  return DocType + QLatin1Char(' ') + (number.isEmpty() ? key : number);
}

// Reads the head again without a lock and overwrites the buffer. A closed table is reported as a
// status, so callers need to test only HeadReadStatus.
void TDocPrintRun::ReloadHead() {
  DBFKT.SetPosition(HeadPosition);
  HeadReadStatus = DBFKT.IsOpen() ? DBFKT.GetDirect() : B_FILE_NOT_OPEN;
}

void TDocPrintRun::ReportAfterPreview() { ReloadHead(); }

// Runs before each bind, so the report sees the options as they stand then; later ticks need a new
// bind. Tables are passed as pointers to members and the handlers capture this, so the binding
// must not be used after the run is gone.
void TDocPrintRun::FillBinding() {
  DocPrintBinding::TBindTables& t = Binding.Tables;
  t.DBFKT = &DBFKT;
  t.DBFIR = &DBFIR;
  t.DBPER = &DBPER;
  t.DBDEB = &DBDEB;
  t.DBLOS = &DBLOS;
  t.DBTITEL = &DBTITEL;
  t.DBPOS = &DBPOS;
  t.DBTEXT = &DBTEXT;
  t.DBZAHL = &DBZAHL;
  t.DBSTK = &DBSTK;
  t.DBMAS = &DBMAS;
  t.DBPOSTXT = &DBPOSTXT;
  t.DBPOSRTFTXT = &DBPOSRTFTXT;
  // Null tells the binding that the table is not available.
  t.DBDTX = DBDTXOpened && DBDTX.IsOpen() ? &DBDTX : nullptr;
  DocPrintBinding::TBindOptions& o = Binding.Options;
  o.PartNumber = PartNumber;
  o.BookingDate = QDate::fromString(BookingDate.trimmed(), QStringLiteral("dd.MM.yyyy"));
  o.NoQuantities = Checked(QStringLiteral("NoMenge"));
  o.LmfgsSeparate = Checked(QStringLiteral("LM"));
  o.LumpSum = Checked(QStringLiteral("Pauschal"));
  o.LmfgsSplit = LMFGSSplit;
  o.WithPrices = Checked(QStringLiteral("ZuweisungPreis"));
  o.WithLongText = Checked(QStringLiteral("ZuweisungText"));
  o.EuroFactor = BTRVI::EuroKurs;
  DocPrintBinding::TBindHandlers& h = Binding.Handlers;
  // The handlers are looked up when called, not copied here. They are called without a test, which
  // is why BindReportForm first checks that none is empty.
  h.ContactPlaceholder = [this](TZRRichText* sender, QString& text) { Handlers.ContactPlaceholder(*this, sender, text); };
  h.DetailNewPageForced = [this](report::TQRCustomBand* band) { Handlers.DetailNewPageForced(*this, band); };
  h.ComputeDocumentTotals = [this](report::TQRCustomBand* band, bool& print) {
    Handlers.ComputeDocumentTotals(*this, band, print);
  };
  h.PageBandBeforePrint = [this](report::TQRCustomBand* band, bool& print) {
    Handlers.PageBandBeforePrint(*this, band, print);
  };
  h.TextBandFormFeed = [this](report::TQRCustomBand* band, bool& feed) { Handlers.TextBandFormFeed(*this, band, feed); };
  h.ReportBeforePrint = [this](report::TQuickRep* r, bool& go) { Handlers.ReportBeforePrint(*this, r, go); };
  h.HandleBandPrint = [this](report::TQuickRep* r, bool& more) { Handlers.HandleBandPrint(*this, r, more); };
  h.ReportStartPage = [this](report::TQuickRep* r) { Handlers.ReportStartPage(*this, r); };
  h.ReportEndPage = [this](report::TQuickRep* r) { Handlers.ReportEndPage(*this, r); };
  h.ReportAfterPreview = [this](report::TQuickRep*) { ReportAfterPreview(); };
  h.ClearSumTables = [this] { Handlers.ClearSumTables(*this); };
  h.AdvanceProgress = [this](int step) {
    // Adds up steps, so 5 and then 10 report 15. PrintDocument and PreviewDocument set the sum
    // back to 0.
    Progress += step;
    if (OnProgress) OnProgress(Progress);
  };
}

// Fails without a form finder or with an incomplete handler set. Callers use DesignedReport right
// after success and restore the head on failure.
bool TDocPrintRun::BindReportForm() {
  if (!FFinder || !Handlers.FirstEmptySlot().isEmpty()) return false;
  FillBinding();
  return DocPrintBinding::BindReportForm(Binding, *FFinder);
}

void TDocPrintRun::MarkGaebPoints() {
  if (!DesignedReport) return;
  DocPrintBinding::MarkGaebPoints(*DesignedReport, DBFKT.FieldValue(QStringLiteral("GAEB_mitPunkt")).trimmed(),
                                  DBFKT.FieldValue(QStringLiteral("GAEB_OS")).trimmed(), GaebLevel3Digits, {});
}
