/*
 * Loads the three records of the company store into memory buffers, turns them into the
 * program-wide settings in BTRVI, and draws consecutive numbers from counter fields. Settings and
 * single getters go through ReadFirRecord, which skips the store when the wanted record was the
 * last one read. Numbers go through DrawNumber, which reads record 1 under a lock, advances the
 * counter with AdvanceCounter and writes it back; ReturnNumber undoes a draw in the same way.
 * FormCreate has to run first, because it decides whether the store may be used; while
 * FReorganising is set, reads and draws are declined.
 */
#include "GetFirPara.h"

#include "BTRVIParams.h"
#include "ConvertError.h"
#include "GermanFormat.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cmath>
#include <exception>

// The constructor does not set this pointer and the destructor does not clear it; whoever creates
// the object looks after both.
TGetFir_Para* GetFir_Para = nullptr;

namespace {

// Until this is set, failed reads of record 1 show no message; the caller only gets the failure
// result.
std::atomic<bool> MainWindowIsCreated{false};

// What NextNumber returns when a posted counter has no digits at its end to advance.
const QString CounterUnchanged = QStringLiteral("00/0000");

// QChar::isDigit would also accept digits of other scripts, which IncrementDigits cannot count up.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Strips every character up to code 32, so NUL and other control characters go too, which
// QString::trimmed would leave in place.
QString TrimParaText(const QString& text) {
  int start = 0, end = text.size();
  while (start < end && text[start].unicode() <= 32) ++start;
  while (end > start && text[end - 1].unicode() <= 32) --end;
  return text.mid(start, end - start);
}

// A digit text plus one, without leading zeros ("0099" -> "100"); works for any length.
QString IncrementDigits(const QString& digits) {
  QString d = digits;
  int i = d.size() - 1;
  while (i >= 0) {
    if (d[i] == QLatin1Char('9')) {
      d[i] = QLatin1Char('0');
      --i;
    } else {
      d[i] = QChar(d[i].unicode() + 1);
      break;
    }
  }
  // The loop ran off the front, so every digit was a nine: "999" has become "000" and now becomes
  // "1000".
  if (i < 0) d.prepend(QLatin1Char('1'));
  int lead = 0;
  while (lead < d.size() - 1 && d[lead] == QLatin1Char('0')) ++lead;
  return d.mid(lead);
}

// Raised when the Euro rate of the company record is no number.
struct EEuroRateError {
  // The type does not derive from std::exception, so the general handler in ReadCompanyParameters
  // cannot catch it; it needs its own.
  QString Message;
};

// The comparison is exact, so an empty field or a differently written "true" counts as false.
bool IsTrue(const TMemoryFieldBuffer& b, const char* field) {
  return b.FieldText(QLatin1String(field)) == QLatin1String("True");
}
bool IsTrueOrOne(const TMemoryFieldBuffer& b, const char* field) {
  const QString t = b.FieldText(QLatin1String(field));
  return t == QLatin1String("True") || t == QLatin1String("1");
}
QString Text(const TMemoryFieldBuffer& b, const char* field) { return b.FieldText(QLatin1String(field)); }

// A blank field is 0, but a text that is no number raises EConvertError. ReadCompanyParameters
// catches that; the wage methods let it pass to their caller.
double Number(const TMemoryFieldBuffer& b, const char* field) {
  const QString t = TrimParaText(Text(b, field));
  return t.isEmpty() ? 0 : GermanFormat::StrToFloat(t);
}
int Integer(const TMemoryFieldBuffer& b, const char* field) {
  const QString t = TrimParaText(Text(b, field));
  return t.isEmpty() ? 0 : GermanFormat::StrToInt(t);
}

// These statuses mean that another user is in the way for the moment, so the counter loops try
// again instead of reporting an error.
bool IsLockStatus(int16_t status) {
  return status == CompanyStatus::RecordLocked || status == CompanyStatus::FileLocked ||
         status == CompanyStatus::Conflict;
}

// The result never exceeds the capacity: the path is cut first, and the separator is added only if
// there is still room. An empty path stays empty, so it does not turn into the root directory.
QString WithTrailingBackslash(const QString& path, int capacity) {
  QString p = path.left(capacity);
  if (!p.isEmpty() && !p.endsWith(QLatin1Char('\\')) && !p.endsWith(QLatin1Char('/')) && p.size() < capacity)
    p += QLatin1Char('\\');
  return p;
}

}  // namespace

TGetFir_Para::TGetFir_Para(std::shared_ptr<TCompanyStore> store, QObject* owner)
    : QObject(owner), FStore(std::move(store)) {
  setObjectName(QStringLiteral("GetFir_Para"));
  // The quit is queued, so it takes effect only when control is back in the event loop and the
  // code that asked for it can finish. Without an application object nothing happens.
  OnTerminateApplication = [] {
    if (QCoreApplication::instance()) QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  };
}

TGetFir_Para::~TGetFir_Para() = default;

void TGetFir_Para::FormCreate() {
  FTexte.clear();
  // A missing store is treated like one opened exclusively: the object stays usable, but its reads
  // and draws give up at once.
  FReorganising = !FStore || FStore->OpenStatus() == CompanyStatus::Exclusive;
}

void TGetFir_Para::FormDestroy() {
  FTexte.clear();
  if (FStore)
    for (int r = 1; r <= 3; ++r) FStore->Unlock(r);
}

void TGetFir_Para::SetMainWindowCreated(bool created) { MainWindowIsCreated = created; }
bool TGetFir_Para::MainWindowCreated() { return MainWindowIsCreated; }

void TGetFir_Para::SetLockRetry(int attempts, int delayMs) {
  // At least one attempt is needed; with none, DrawNumber would report a busy record without
  // having tried to read it.
  FLockAttempts = std::max(1, attempts);
  FLockDelayMs = std::max(0, delayMs);
}

// The numbers 1 to 3 are the store's record numbers; ReadFirRecord fails for any other because of
// the null result.
TMemoryFieldBuffer* TGetFir_Para::BufferOf(int record) {
  switch (record) {
    case 1: return &FFirGet;
    case 2: return &FFirLwGet;
    case 3: return &FFirTxGet;
    default: return nullptr;
  }
}

void TGetFir_Para::ReportFirStatus(int16_t status, const char* where) const {
  Messages::ShowError(QStringLiteral("Fehler beim Zugriff auf die Datenbank.\r\nBitte prüfen Sie, ob alle "
                                     "Datenbank-Einstellungen korrekt sind.\r\n\r\nStatus: ") +
                      QString::number(status) + QStringLiteral(" (") + QLatin1String(where) + QLatin1Char(')'));
}

bool TGetFir_Para::ReadFirRecord(int record, bool force) {
  if (FReorganising || !FStore) return false;
  TMemoryFieldBuffer* buffer = BufferOf(record);
  if (!buffer) return false;
  // LastFirRecord remembers one record only. After record 2 has been read, the next unforced call
  // for record 1 goes to the store again. Changes made by other workstations are seen only by a
  // real read, which force guarantees.
  if (record == BTRVI::LastFirRecord && !force) return true;
  TMemoryFieldBuffer read;
  // Reading into a local keeps the old buffer and LastFirRecord intact when the read fails.
  const int16_t status = FStore->Read(record, read);
  FLastStatus = status;
  if (status != 0) {
    if (record == 1 && MainWindowCreated()) ReportFirStatus(status, "FIR_Read");
    return false;
  }
  // The record as read replaces the buffer; nothing is written back, since nothing changed.
  *buffer = read;
  BTRVI::LastFirRecord = record;
  return true;
}

// Copies FFirGet into the BTRVI settings one after the other. A field that is no number throws in
// the middle, leaving the settings before it new and those after it old, so the caller must not
// carry on after an exception.
void TGetFir_Para::ApplyCompanyParameters() {
  using namespace BTRVI;
  const TMemoryFieldBuffer& b = FFirGet;
  auto nonEmpty = [&](const char* f) { return !TrimParaText(Text(b, f)).isEmpty(); };

  // IBAN and BIC must belong to the same account; IBAN1 together with BIC2 does not count.
  BankDataComplete = (nonEmpty("IBAN1") && nonEmpty("BIC1")) || (nonEmpty("IBAN2") && nonEmpty("BIC2"));
  UserLoginEnabled = IsTrue(b, "UserLogin");
  IntMail = IsTrue(b, "intMail");
  Steuernummer = ShortString(Text(b, "Steuernummer"), 255);
  DialCommand = Text(b, "filler3");
  // The units sit in slots 1 to 10, matching the field numbers EM1 to EM10; slot 0 is not touched.
  for (int i = 1; i <= 10; ++i)
    Mengeneinheiten[static_cast<size_t>(i)] = Text(b, QStringLiteral("EM%1").arg(i).toLatin1().constData()).left(6);
  // An empty field keeps the previous value instead of setting 0.
  if (!Text(b, "Anschrift_1_2").isEmpty()) Anschrift12 = Integer(b, "Anschrift_1_2");
  UseCustomFonts = false;
  // The defaults here and in the next two settings apply to blank fields only; a stored "0" stays
  // 0.
  StdProTag = nonEmpty("Std_Pro_Tag") ? Number(b, "Std_Pro_Tag") : 8;
  Zeilenabstand = nonEmpty("Zeilenabst") ? Integer(b, "Zeilenabst") : 1;
  FibuMandant = nonEmpty("FibuMandant") ? Integer(b, "FibuMandant") : 1;
  EuroKonv = IsTrue(b, "EuroKonv");
  // EuroKonv switches EuroMode off, so it has to be assigned first.
  EuroMode = IsTrue(b, "Euro") && !EuroKonv;
  EuroKZ = IsTrue(b, "EUROKZ");
  // The program formats German whatever the machine's locale, so its decimal separator is
  // already the comma.
  {
    double rate = 0;
    const QString t = TrimParaText(Text(b, "EuroKurs"));
    // A blank rate passes and ends in the default below; a text that is no number gets its own
    // exception type, because the caller answers it differently from other bad fields.
    if (!t.isEmpty() && !GermanFormat::TryStrToFloat(t, rate))
      throw EEuroRateError{EConvertError::InvalidFloat(t).Message()};
    // Rounds to five places by way of the text: 1.955834 becomes "1,95583" and is read back.
    // Thousands separators must stay off here, since StrToFloat refuses them beside a comma.
    rate = GermanFormat::StrToFloat(GermanFormat::FormatFixed(rate, 5));
    // Tested after the rounding, so a rate such as 0.000004, which has become 0, also gets the
    // default, as do negative ones. EuroKurs is therefore always above zero.
    EuroKurs = rate > 0 ? rate : 1.95583;
  }
  MitCU = IsTrue(b, "mitCU");
  Kupferinkl = IsTrue(b, "Kupferinkl");
  DELNotierung = Number(b, "DEL1");
  {
    const int ts = Integer(b, "TimeSwitch");
    // The range is checked on the int, before narrowing; 258 cast first would pass as 2.
    TimeSwitch = static_cast<uint8_t>(ts < 0 || ts > 4 ? 0 : ts);
  }
  OPSyska = IsTrue(b, "OPSyska");
  MitPreisEinh = IsTrue(b, "Mit_PreisEinh");
  // The field works the other way round: only "False" switches the setting on, so an empty field
  // leaves it off. MasOverwrite below follows the same rule.
  OhneLip = Text(b, "OhneLip") == QLatin1String("False");
  StlPreisInPos = IsTrue(b, "StlPreis_in_Pos");
  Sicherung = IsTrue(b, "Sicherung");
  MasOverwrite = Text(b, "notMASOverWrite") == QLatin1String("False");
  TRMengen = IsTrue(b, "TR_Mengen");
  KTinLT = IsTrue(b, "KTinLT");
  StkMenge = IsTrue(b, "stkMenge");
  StkFakMat = IsTrue(b, "StkFakMat");
  LTnoZoom = IsTrue(b, "LTnoZoom");
  {
    const int size = Integer(b, "LTInitSize");
    // A blank field reads as 0, lies outside 5 to 20 and so gives 10.
    LTInitSize = (size < 5 || size > 20) ? 10 : size;
  }
  // These settings have no field in the record; each load resets them, as it does SelectedMonteur
  // and SelectedTermin below.
  MitAufmass = MitStundenlohn = NewFestpreis = false;
  KopiePosFakt = 0;
  SuchBaum = IsTrue(b, "SuchBaum");
  SuchLaenge = static_cast<uint8_t>(Integer(b, "SuchLaenge"));
  SuchLtx = IsTrue(b, "SuchLtx");
  SuchTrennung = IsTrue(b, "SuchTrennung");
  TrennAbLen = static_cast<uint8_t>(Integer(b, "TrennAbLen"));
  FussLastPage = IsTrue(b, "FussLastPage");
  MitREBuch = IsTrue(b, "mitREBuch");
  AutoUmnum = IsTrue(b, "AutoUmnum");
  QuickKalk = IsTrueOrOne(b, "QuickKalk");
  BetrInRec = IsTrueOrOne(b, "BetrInRec");
  DirectMatNKalk = IsTrueOrOne(b, "DirectMatNKalk");
  StatLEI = IsTrue(b, "Stat_LEI");
  StatMAT = IsTrue(b, "Stat_MAT");
  StatLOHN = IsTrue(b, "Stat_LOHN");
  StatFRM = IsTrue(b, "Stat_FRM");
  StatGER = IsTrue(b, "Stat_GER");
  StatSON = IsTrue(b, "Stat_SON");
  ErloseKtoSplitt = IsTrue(b, "ErloseKtoSplitt");
  for (int i = 1; i <= 5; ++i)
    MwStSaetze[static_cast<size_t>(i)] = Number(b, QStringLiteral("MwStS%1").arg(i).toLatin1().constData());
  MwStPauschal = IsTrue(b, "MwStPauschal");
  SelectedMonteur.clear();
  SelectedTermin = 0;
  DragShowMassEdit = Text(b, "DragShowMassEdit") == QLatin1String("1");
}

// Returns true only if record 1 was available and every setting could be applied. A failed read
// calls OnStopProgram; a bad field is reported here instead.
bool TGetFir_Para::ReadCompanyParameters() {
  if (FReorganising) return false;
  if (!ReadFirRecord(1, false)) {
    if (OnStopProgram) OnStopProgram();
    return false;
  }
  bool complete = false;
  try {
    ApplyCompanyParameters();
    // Last statement of the try block, so whichever exception occurs, the flag stays false and the
    // closing warning follows the specific message.
    complete = true;
  } catch (const EEuroRateError&) {
    if (Messages::MessageDlg(
            QStringLiteral("Es ist ein schwerwiegender Fehler aufgetreten. Das Programm\r\nkonnte nicht die korrekte "
                           "Version der Datei \"msvcrt40.dll\" finden.\r\nDas Programm kann versuchen, die korrekte "
                           "Datei in den Programmpfad zu kopieren.\r\n\r\nMöchten Sie, dass das Programm versucht, den "
                           "Fehler zu beheben?"),
            TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
      RepairRuntimeLibrary();
    // The program ends whatever the answer was and whatever the copying achieved. As the default
    // handler only queues the quit, the warning further down still appears and the method returns
    // false normally.
    Messages::ShowInformation(QStringLiteral("Das Programm wird nun beendet. Starten Sie die Anwendung neu."));
    if (OnTerminateApplication) OnTerminateApplication();
  } catch (const std::exception& e) {
    // EConvertError carries its message as a QString; other exceptions offer only what(), read
    // here as local 8-bit text.
    const QString message = dynamic_cast<const EConvertError*>(&e)
                                ? static_cast<const EConvertError&>(e).Message()
                                : QString::fromLocal8Bit(e.what());
    Messages::ShowError(QStringLiteral("Fehler bei der Programminitialisierung.\r\nMeldung: ") + message +
                        QStringLiteral("\r\n") + QStringLiteral("Status: ") + QString::number(FLastStatus));
  }
  if (!complete) {
    Messages::ShowWarning(
        QStringLiteral("Fehler beim Lesen der Programmparameter.\r\nBitte prüfen Sie die Einstellungen."));
    return false;
  }
  return true;
}

// Copies msvcrt40.tvn to msvcrt40.dll in the program directory, or in the current one without an
// application object. An existing target is never overwritten, and each refusal has its own
// message.
bool TGetFir_Para::RepairRuntimeLibrary() {
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  const QString source = dir + QStringLiteral("/msvcrt40.tvn");
  const QString target = dir + QStringLiteral("/msvcrt40.dll");
  if (!QFile::exists(source)) {
    Messages::ShowError(QStringLiteral("Das Problem konnte nicht gelöst werden. Die für\r\ndie Problemlösung "
                                       "benötigte Datei wurde nicht gefunden!"));
    return false;
  }
  if (QFile::exists(target)) {
    Messages::ShowError(QStringLiteral("Das Problem konnte nicht gelöst werden. Es besteht bereits\r\neine Datei "
                                       "\"msvcrt40.dll\" im Anwendungsverzeichnis."));
    return false;
  }
  if (!QFile::copy(source, target)) {
    Messages::ShowError(QStringLiteral("Das Problem konnte nicht gelöst werden. Bei wiederholtem\r\nAuftreten "
                                       "wenden Sie sich bitte an den Support!"));
    return false;
  }
  Messages::ShowInformation(QStringLiteral("Das Problem konnte möglicherweise gelöst werden."));
  return true;
}

bool TGetFir_Para::ReadPaths() {
  if (FReorganising || !ReadFirRecord(2, false)) return false;
  const TMemoryFieldBuffer& b = FFirLwGet;
  // Slots 1 to 9 match the field numbers. Each path is held to 64 characters including its closing
  // separator.
  for (int i = 1; i <= 9; ++i)
    BTRVI::Pfad[static_cast<size_t>(i)] = WithTrailingBackslash(b.FieldText(QStringLiteral("Pfad%1").arg(i)), 64);
  // From here on slot and field numbers part: slot 10 takes Pfad23 and slot 11 takes Pfad22, so a
  // field name cannot be derived from the slot.
  BTRVI::Pfad[10] = WithTrailingBackslash(b.FieldText(QStringLiteral("Pfad23")), 64);
  BTRVI::Pfad[11] = WithTrailingBackslash(b.FieldText(QStringLiteral("Pfad22")), 64);
  // The two form names are cut to the same length but get no separator.
  BTRVI::KopfForm = b.FieldText(QStringLiteral("KopfForm")).left(64);
  BTRVI::FussForm = b.FieldText(QStringLiteral("FussForm")).left(64);
  return true;
}

bool TGetFir_Para::ReadWartRechText() {
  if (FReorganising || !ReadFirRecord(3, false)) return false;
  BTRVI::WartRechText = FFirTxGet.FieldText(QStringLiteral("WartRechText"));
  return true;
}

void TGetFir_Para::SetRootPathFromCurrentDir() {
  QString dir = QDir::currentPath();
  // Qt uses "/" on every platform and ends the path with it only for a root directory, so the test
  // prevents a doubled separator.
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  BTRVI::RootPath = dir;
}

bool TGetFir_Para::GetMwStPauschal() {
  // The result is ignored here and in the getters that follow: if the read fails, they answer from
  // what FFirGet last held.
  ReadFirRecord(1, false);
  return IsTrue(FFirGet, "MwStPauschal");
}

bool TGetFir_Para::GetGeraetMin() {
  ReadFirRecord(1, false);
  return IsTrue(FFirGet, "Geraet_Min");
}

QString TGetFir_Para::GetEkto1() {
  ReadFirRecord(1, false);
  return Text(FFirGet, "Ekto1");
}

QString TGetFir_Para::GetEkto2() {
  ReadFirRecord(1, false);
  return Text(FFirGet, "Ekto2");
}

QString TGetFir_Para::GetMGemKosten() {
  ReadFirRecord(1, false);
  return Text(FFirGet, "M_GemKosten");
}

// The outputs are assigned one by one; if a later field is no number, the exception leaves the
// earlier outputs already changed.
void TGetFir_Para::GetLohnKalkulation(double& mittelLohn, double& nkPDirekt, double& nkDmAllgem) {
  ReadFirRecord(1, false);
  mittelLohn = Number(FFirGet, "MittelLohn");
  nkPDirekt = Number(FFirGet, "NK_P_Direkt");
  nkDmAllgem = Number(FFirGet, "NK_DM_Allgem");
}

// Field names carry row and column counted from 1, the array counts from 0: Fakt23 lands in
// f[1][2].
TGetFir_Para::TFaktoren TGetFir_Para::GetFaktoren() {
  ReadFirRecord(1, false);
  TFaktoren f{};
  for (int row = 1; row <= 5; ++row)
    for (int col = 1; col <= 3; ++col) {
      double v = 0;
      GermanFormat::TryStrToFloat(FFirGet.FieldText(QStringLiteral("Fakt%1%2").arg(row).arg(col)), v);
      // TryStrToFloat leaves 0 for a blank or unreadable field, so these and a stored zero all
      // become the neutral factor 1.
      f[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] = v == 0 ? 1.0 : v;
    }
  return f;
}

int TGetFir_Para::GetErloesKonto() {
  ReadFirRecord(1, false);
  // Unlike Integer, this does not throw; an account that is no whole number gives 0.
  return GermanFormat::StrToIntDef(Text(FFirGet, "ErLoesKonto"), 0);
}

int TGetFir_Para::GetKtoMwStNach() {
  ReadFirRecord(1, false);
  return GermanFormat::StrToIntDef(Text(FFirGet, "Kto_Mwst_Nach"), 0);
}

double TGetFir_Para::CalcBMLohn() {
  // Forced, so the calculation rests on the stored wage fields and not on an older buffer.
  if (!ReadFirRecord(1, true)) return 0;
  const double mittelLohn = Number(FFirGet, "MittelLohn");
  const double nkPDirekt = Number(FFirGet, "NK_P_Direkt");
  const double nkDmAllgem = Number(FFirGet, "NK_DM_Allgem");
  // The direct surcharge is a percentage, the general one an amount: a wage of 40 with 25 percent
  // and 5 on top gives 40 + 10 + 5 = 55.
  const double share = mittelLohn == 0 ? 0 : mittelLohn * 0.01 * nkPDirekt;
  const double result = mittelLohn + share + nkDmAllgem;
  // The result goes into the buffer only, not into the store; the next real read of record 1
  // replaces it.
  FFirGet.SetFieldText(QStringLiteral("BM_Lohn"),
                       QString::number(result, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
  return result;
}

// Advances only the digits after the last non-digit; everything before them stays as it is.
// "2024/0099" becomes "2024/0100", and an empty counter starts from emptyValue, so "00000" yields
// "00001". changed tells the caller whether there is something to write, which the returned text
// alone does not show.
QString TGetFir_Para::AdvanceCounter(const QString& value, bool* changed, const QString& emptyValue,
                                     const QString& unchangedResult) {
  if (changed) *changed = false;
  QString v = TrimParaText(value);
  if (v.isEmpty()) v = TrimParaText(emptyValue);
  if (v.isEmpty()) return unchangedResult;
  int lastNonDigit = -1;
  for (int i = 0; i < v.size(); ++i)
    if (!IsAsciiDigit(v[i])) lastNonDigit = i;
  if (lastNonDigit >= 0) {
    const int p = lastNonDigit + 1;  // characters of the prefix
    // A counter ending in a non-digit, such as "2024/", has nothing to count up.
    if (p == v.size()) return unchangedResult;
    const QString digits = v.mid(p);
    const QString next = IncrementDigits(digits);
    if (changed) *changed = true;
    // IncrementDigits drops leading zeros, so the old width is filled up again: "0099" gives "100"
    // and one zero. If the number outgrows the width, as "999" does, the text becomes longer.
    return v.left(p) + QString(std::max<int>(0, digits.size() - next.size()), QLatin1Char('0')) + next;
  }
  const QString next = IncrementDigits(v);
  if (changed) *changed = true;
  // Only a counter with leading zeros can come back shorter; "99" simply becomes "100".
  if (v.startsWith(QLatin1Char('0')))
    return QString(std::max<int>(0, v.size() - next.size()), QLatin1Char('0')) + next;
  return next;
}

QString TGetFir_Para::NextNumber(bool post, const QString& counterField) {
  if (counterField.isEmpty()) return QString();
  if (FReorganising || !FStore) return QString();

  if (!post) {
    // Nothing is written: the number is only shown, the counter stays.
    if (!ReadFirRecord(1, true)) return QString();
    bool changed = false;
    const QString result = AdvanceCounter(FFirGet.FieldText(counterField), &changed);
    // Only the memory copy moves on. The next forced read or draw brings back the stored counter,
    // so a previewed number is not reserved and another workstation may draw it.
    if (changed) FFirGet.SetFieldText(counterField, result);
    return result;
  }

  // Set only when every attempt met a lock. DrawNumber shows its other failures itself, so an
  // empty result with busy false needs no second message here.
  bool busy = false;
  const QString result = DrawNumber(counterField, QStringLiteral("00000"), CounterUnchanged, &busy);
  if (busy)
    Messages::ShowError(QStringLiteral("Es konnte keine neue Nummer vergeben werden: der Firmenstamm wird gerade an "
                                       "einem anderen Arbeitsplatz bearbeitet.\r\nBitte versuchen Sie es erneut.\r\n\r\n"
                                       "Status: ") +
                        QString::number(FLastStatus) + QStringLiteral(" (FIR_Write)"));
  return result;
}

QString TGetFir_Para::NextCounterNumber(const QString& counterField, const QString& defaultText) {
  if (counterField.isEmpty()) return QString();
  if (FReorganising || !FStore) return QString();
  bool busy = false;
  // The default text plays two parts: an empty counter starts from it, so "1000" yields "1001",
  // while a counter that cannot be advanced returns "1000" itself and writes nothing.
  const QString result = DrawNumber(counterField, defaultText, defaultText, &busy);
  if (busy)
    Messages::ShowInformation(
        QStringLiteral("Firmenstammdaten werden bearbeitet!\rAuf Freigabe warten oder Nummer manuell vergeben!"));
  return result;
}

// Reads, advances and writes record 1 under one lock, so that two workstations do not draw the
// same number. Once the lock is held, each way out must either call Unlock or end in a successful
// Update, which is relied on to release the record.
QString TGetFir_Para::DrawNumber(const QString& counterField, const QString& emptyValue,
                                 const QString& unchangedResult, bool* busy) {
  *busy = false;
  for (int attempt = 0; attempt < FLockAttempts; ++attempt) {
    // The first attempt starts at once, later ones wait longer up to five times the delay: at 100
    // ms that is 100, 200 and so on to 500. The wait blocks the calling thread.
    if (attempt > 0 && FLockDelayMs > 0)
      QThread::msleep(static_cast<unsigned long>(FLockDelayMs * std::min(attempt, 5)));
    TMemoryFieldBuffer record;
    int16_t status = FStore->ReadLocked(1, record);
    FLastStatus = status;
    if (IsLockStatus(status)) continue;
    if (status != 0) {
      if (MainWindowCreated()) ReportFirStatus(status, "FIR_Read");
      return QString();
    }
    // Taken over before advancing, so the buffer is current even if the draw stops below.
    FFirGet = record;
    BTRVI::LastFirRecord = 1;

    bool changed = false;
    const QString result = AdvanceCounter(record.FieldText(counterField), &changed, emptyValue, unchangedResult);
    if (!changed) {
      FStore->Unlock(1);
      return result;
    }
    const int capacity = FStore->FieldSize(counterField);
    // A field of three characters holding "999" would need four for "1000". A size of 0 or less
    // switches the check off.
    if (capacity > 0 && result.size() > capacity) {
      // The field cannot hold the next number; cutting it would hand out a used one again.
      FStore->Unlock(1);
      Messages::ShowError(QStringLiteral("Der Nummernkreis \"") + counterField +
                          QStringLiteral("\" ist erschöpft: die nächste Nummer hat mehr als ") +
                          QString::number(capacity) +
                          QStringLiteral(" Stellen.\r\nBitte passen Sie den Zähler im Firmenstamm an."));
      return QString();
    }
    // Must be taken before the field is overwritten. It reaches FCounterBefore only after a
    // successful update, so that value always belongs to a number really drawn.
    const QString before = TrimParaText(record.FieldText(counterField));
    record.SetFieldText(counterField, result);
    status = FStore->Update(1, record);
    FLastStatus = status;
    if (status == 0) {
      FFirGet = record;
      FCounterBefore = before;
      return result;
    }
    FStore->Unlock(1);
    // The next round reads the record again and computes the number anew, since someone else may
    // have drawn in the meantime.
    if (IsLockStatus(status)) continue;
    ReportFirStatus(status, "FIR_Write");
    return QString();
  }
  *busy = true;
  return QString();
}

// Puts the counter back to previous, but only while it still holds the drawn number. If "0100" was
// drawn and the counter now says "0101", it stays put and the gap remains, since going back would
// hand out "0101" twice. The comparison is by text, so "100" does not match "0100".
bool TGetFir_Para::ReturnNumber(const QString& counterField, const QString& drawn, const QString& previous) {
  if (counterField.isEmpty() || FReorganising || !FStore) return false;
  const QString number = TrimParaText(drawn);
  if (number.isEmpty()) return false;
  for (int attempt = 0; attempt < FLockAttempts; ++attempt) {
    if (attempt > 0 && FLockDelayMs > 0)
      QThread::msleep(static_cast<unsigned long>(FLockDelayMs * std::min(attempt, 5)));
    TMemoryFieldBuffer record;
    int16_t status = FStore->ReadLocked(1, record);
    FLastStatus = status;
    if (IsLockStatus(status)) continue;
    // Failed reads and used-up attempts return false without a message; only a failed write is
    // reported.
    if (status != 0) return false;
    if (TrimParaText(record.FieldText(counterField)) != number) {
      FStore->Unlock(1);
      return false;
    }
    record.SetFieldText(counterField, previous);
    status = FStore->Update(1, record);
    FLastStatus = status;
    if (status == 0) {
      FFirGet = record;
      return true;
    }
    FStore->Unlock(1);
    if (IsLockStatus(status)) continue;
    ReportFirStatus(status, "FIR_Write");
    return false;
  }
  return false;
}

// Returns a reference to the member list, which the next call and FormDestroy clear; a caller who
// needs the texts longer must copy them.
const QStringList& TGetFir_Para::GetFTexte() {
  FTexte.clear();
  if (FReorganising || !FStore) return FTexte;
  TMemoryFieldBuffer read;
  const int16_t status = FStore->Read(3, read);
  FLastStatus = status;
  if (status != 0) return FTexte;
  // LastFirRecord is left alone, so a record 1 that was read last can still be served from its
  // buffer.
  FFirTxGet = read;
  for (int i = 1; i <= 10; ++i) {
    const QString text = read.FieldText(QStringLiteral("F_Text%1").arg(i));
    // Blank texts are skipped, so positions do not match field numbers: with only F_Text1 and
    // F_Text3 filled, the latter is at index 1. The texts keep their outer blanks.
    if (!TrimParaText(text).isEmpty()) FTexte << text;
  }
  return FTexte;
}
