// The rebuild of one data file by copy, the journal's dates and print numbers, the replacement
// of files by their copies and the renaming with retry.

#include "ReorgSteps.h"

#include "BTRVKeepPosition.h"
#include "ConvertError.h"
#include "DataFileCatalogue.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "JournalLayout.h"
#include "ReorgContext.h"
#include "ReorgInternal.h"
#include "ReorgTexts.h"
#include "TVAccess.h"
#include "ZRConvertDate.h"
#include "btrapi.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>

using namespace reorg;

namespace {

// Ceiling for the byte copy in CopyRecordBuffer: a record of 800 bytes is taken with 800, one of
// 6000 with its first 5120.
constexpr int kMaxRecordBuffer = 5120;


QString GermanAmount(double value) { return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 2); }

bool SixDigits(const QString& text) {
  if (text.size() != 6) return false;
  for (QChar ch : text)
    if (!ch.isDigit()) return false;
  return true;
}

// The year stands in the upper 16 bits, the month in the next byte and the day in the lowest, so
// packed values sort as the dates do. 15.03.2024 gives 2024 * 65536 + 3 * 256 + 15 = 132645647.
int32_t Packed(int year, int month, int day) { return int32_t(year) * 65536 + month * 256 + day; }

}  // namespace

// ---- whole files ----

namespace ReorgFiles {

namespace {
// The two byte arrays are named locals because the engine gets raw pointers into them, which must
// stay valid until the call returns. An empty second name is passed as a null pointer.
int Call(uint16_t op, const QString& path, const QString& other = QString()) {
  const QByteArray a = QFile::encodeName(path), b = QFile::encodeName(other);
  return BTRFILE(op, a.constData(), other.isEmpty() ? nullptr : b.constData(), nullptr, nullptr);
}
}  // namespace

// Any status other than 0 counts as "not there", so false also covers a file the engine could not
// test.
bool Exists(const QString& path) { return !path.isEmpty() && Call(BTR_FILE_EXISTS, path) == 0; }
int Remove(const QString& path) { return Call(BTR_FILE_REMOVE, path); }
int Rename(const QString& from, const QString& to) { return Call(BTR_FILE_RENAME, from, to); }

// Asks with 4096 bytes first. When the engine reports the buffer as too short, the length it wrote
// back is taken as the size needed and the call is made once more. Any other failure gives an
// empty list, the same answer as no match.
QStringList List(const QString& folder, const QString& pattern) {
  QString dir = folder;
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  const QByteArray p = QFile::encodeName(dir + pattern);
  std::vector<char> buffer(4096);
  uint32_t length = uint32_t(buffer.size());
  int status = BTRFILE(BTR_FILE_LIST, p.constData(), nullptr, buffer.data(), &length);
  if (status == B_DATA_BUFFER_TOO_SHORT) {
    buffer.resize(length);
    status = BTRFILE(BTR_FILE_LIST, p.constData(), nullptr, buffer.data(), &length);
  }
  QStringList names;
  if (status != 0) return names;
  // The names lie one after another, each closed by a zero byte. "A.DAT" and "B.DAT" fill 12
  // bytes: the first is read at 0, the second at 6, and 12 ends the loop. strnlen keeps the scan
  // inside the reported length should the last zero byte be absent.
  for (uint32_t at = 0; at < length;) {
    const size_t n = strnlen(buffer.data() + at, length - at);
    names << QFile::decodeName(QByteArray(buffer.data() + at, qsizetype(n)));
    at += uint32_t(n) + 1;
  }
  return names;
}

// The first character of the name is replaced, not preceded, by "$": "DATA/FILE.DAT" gives
// "DATA/$ILE.DAT". The copy thus lies in the old file's folder, and files rebuilt there must
// differ in more than their first character.
QString ReorgCopyPath(const QString& path) {
  const QFileInfo info(path);
  QString name = info.fileName();
  if (!name.isEmpty()) name[0] = QLatin1Char('$');
  return info.path() + QLatin1Char('/') + name;
}

}  // namespace ReorgFiles

// ---- the copies ----

bool TReorgSteps::OpenReorgCopyAt(int fileNumber, TVAccess& copy, uint32_t firstPosition) {
  if (!FormControll || !FormControll->OpenReorgTable(fileNumber, &copy) || !copy.IsOpen()) return false;
  // A copy an earlier run left behind opens as it is: its records are not this run's.
  if (copy.RecordCount() != 0) {
    copy.Close();
    return false;
  }
  // 0 and 1 both mean the table's own start, so the copy just opened will do. For a higher start
  // the file has to be deleted and created anew, since the first position is handed over before
  // Create.
  if (firstPosition <= 1) return true;
  // made again, empty, with the first position wanted
  const TDataFileEntry* entry = DataFileCatalogue::Find(fileNumber);
  if (!entry) return true;
  const QString path = copy.Location();
  copy.Close();
  if (ReorgFiles::Remove(path) != 0) return false;
  // Creation may need another table name than the one the copy is used under. The usual name is
  // kept here and set again after Create, whether that succeeded or not, so that Open and the
  // caller see it unchanged.
  const QString table = copy.TableName();
  const QString creation = btrv::TDM_Btrieve::CreationTableName(unsigned(fileNumber));
  if (!creation.isEmpty()) copy.SetTableName(creation);
  // Files up to number 2 and file 40 are created without data compression, all others with
  // compression parameter 5.
  const bool uncompressed = fileNumber <= 2 || fileNumber == 40;
  copy.SetCreateFlag(cfBlankTruncation, false);
  copy.SetCreateFlag(cfDataCompression, !uncompressed);
  copy.SetCompressionParameter(uncompressed ? 0 : 5);
  copy.SetCreateFlag(cfKeyOnly, false);
  copy.SetCreateFlag(cfPreAllocation, false);
  copy.SetCreateFlag(cfVariableLength, entry->VariableLength);
  copy.SetPageSize(entry->PageSizeNew);
  copy.SetPreAllocatedPages(0);
  copy.SetFirstRecordId(firstPosition);
  int status = copy.Create(0);
  copy.SetTableName(table);
  if (status == 0) status = copy.Open();
  return status == 0;
}

// ---- captions ----

TReorgSteps::TReorgSteps(TReorgContext& context) : FContext(context) {}

// The position in this list is the index RunItem switches on: "Journal" stands at 2 and runs case
// 2. A caption added or moved here needs the cases there changed with it.
QStringList TReorgSteps::ItemCaptions() {
  return {QStringLiteral("Adressen"),        QStringLiteral("Datanorm Langtexte"), QStringLiteral("Journal"),
          QStringLiteral("Lager"),           QStringLiteral("Langtexte"),          QStringLiteral("Leistungen"),
          QStringLiteral("Lieferantenzuordnung"), QStringLiteral("Material"),      QStringLiteral("Planungsdaten"),
          QStringLiteral("Rechnungen"),      QStringLiteral("Wartungsprojekte")};
}

// Both journal layouts share one caption, and a number not listed gives an empty text.
QString TReorgSteps::Caption(int fileNumber) {
  switch (fileNumber) {
    case 3: return QStringLiteral("Adressen");
    case 6: return QStringLiteral("Material");
    case 7: return QStringLiteral("Lieferantenpreise");
    case 8: return QStringLiteral("Lager");
    case 9: return QStringLiteral("Leistungen");
    case 10: return QStringLiteral("Langtexte");
    case 11: return QStringLiteral("Langtexte neu");
    case 12: return QStringLiteral("Stücklisten");
    case 16: return QStringLiteral("Datanorm Langtexte");
    case 36: case 37: return QStringLiteral("Journal");
    default: return QString();
  }
}

// Files 3 and 6 are identified by their second field, whatever its name, the others by named
// fields. The text is for display only and plays no part in the copy.
QString TReorgSteps::RecordIdentification(int fileNumber, const TVAccess& r) {
  auto v = [&r](const char* name) { return r.FieldValue(QString::fromLatin1(name)); };
  switch (fileNumber) {
    case 3: case 6: return r.FieldCount() > 1 ? r.FieldValue(1) : QString();
    case 7: return v("P_Konto") + QLatin1Char(' ') + v("LifNr");
    case 8: return v("LAGERKEY");
    case 9: return v("L_Konto");
    case 10: case 11: case 16: return v("POS_Konto");
    case 12: return v("PosNr") + QLatin1Char(' ') + v("Pos_Konto");
    case 36: case 37: return v("DebKonto") + QLatin1Char(' ') + v("DruckNr");
    default: return QString();
  }
}

// ---- the items ----

void TReorgSteps::RunItem(int index) {
  // Each call gets its own pair of table objects, so nothing of one file's layout or position
  // carries over into the next rebuild.
  auto rebuild = [this](int fileNumber) {
    TVAccess source, copy;
    RebuildFile(fileNumber, source, copy);
  };
  switch (index) {
    case 0:
      rebuild(3);
      // An abort during one file must keep the item's next file from being started. The same test
      // stands between the two files of items 4 and 5.
      if (!FContext.FAbort) ReorgExtendedAddresses();
      break;
    case 1: rebuild(16); break;
    case 2: {
      // Both tests have to look at the old journal, so they come before the rebuild that replaces
      // it. The layout decides whether the source is read as file 37 or 36; the missing key
      // decides whether the print numbers are filled in afterwards, when the new file is in place.
      FContext.FJournalIndexMissing = JournalIndexMissing();
      FContext.FJournalNewLayout = IsNewJournalLayout();
      rebuild(FContext.FJournalNewLayout ? 37 : 36);
      if (FContext.FJournalIndexMissing && !FContext.FAbort) FillJournalPrintNumbers();
      break;
    }
    case 3: rebuild(8); break;
    case 4:
      rebuild(10);
      if (!FContext.FAbort) rebuild(11);
      break;
    case 5:
      rebuild(9);
      if (!FContext.FAbort) rebuild(12);
      break;
    case 6: rebuild(7); break;
    case 7: rebuild(6); break;
    case 8: ReorgPlanning(); break;
    case 9: ReorgDocuments(); break;
    case 10: ReorgMaintenance(); break;
    default: break;
  }
}

// ---- one data file ----

bool TReorgSteps::CopyRecordBuffer(TVAccess& source, TVAccess& copy) {
  // The buffer is emptied first, so that a short record does not carry the tail of a longer one
  // before it.
  copy.ClearBuffer();
  const int length = std::min(source.DataLength(), kMaxRecordBuffer);
  return copy.CopyToBuffer(source.Buffer(), length, 0);
}

// Source fields unknown to the copy are skipped. Fields that only the copy has keep what its
// buffer holds, which is why the callers shown clear the buffer first.
void TReorgSteps::CopyFieldsByName(TVAccess& source, TVAccess& copy) {
  for (int i = 0; i < source.FieldCount(); ++i) {
    const TVAField* field = source.FieldAt(i);
    if (!field) continue;
    const int target = copy.FieldNumber(field->Name);
    if (target >= 0) copy.SetFieldValue(target, source.FieldValue(i));
  }
}

// The German reading has to come first because a point is ambiguous: "1.234" is 1234 here, not
// 1.234. Only a text that is no German number is tried in the C notation.
double TReorgSteps::RoundedAmount(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  double value = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
  if (!ok) value = QLocale::c().toDouble(t, &ok);
  if (!ok) return 0;
  return TForm_Controll::Round2(value);
}

// Takes either a packed number (new layout) or a date text (old layout) and gives the packed
// number as text, "0" standing for no date. Years up to 1940 are moved up a century in both
// layouts. A text that cannot be read raises EConvertError, which ends the whole run in
// TFileRebuild::Run.
QString TReorgSteps::NormalizeJournalDate(const QString& value, bool newLayout) {
  const QString text = value.trimmed();
  // An empty date stays empty: the date component would read it as 30.12.1899 and the year
  // rule would make it 30.12.1999.
  if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String(".  .") ||
      QString(text).remove(QLatin1Char('.')).trimmed().isEmpty())
    return QStringLiteral("0");
  int year = 0, month = 0, day = 0;
  if (newLayout) {
    bool ok = false;
    const qlonglong packed = text.toLongLong(&ok);
    if (!ok) throw EConvertError::InvalidInteger(text);
    if (packed == 0) return QStringLiteral("0");
    // The upper 16 bits are the year. Adding 100 there leaves month and day alone: 126092047
    // (15.03.1924) becomes 132645647 (15.03.2024).
    year = int(packed >> 16);
    if (year > 1940) return text;
    return QString::number(packed + (qlonglong(100) << 16));
  }
  // "980315" is read as 15.03.1998 and "390101" as 01.01.2039. The calendar check is needed
  // because six digits may still name no day, such as "981332".
  if (SixDigits(text)) {
    // "yymmdd" as older entries keep it; the two-digit years as the date component reads them
    const int yy = text.left(2).toInt();
    year = yy < 40 ? 2000 + yy : 1900 + yy;
    month = text.mid(2, 2).toInt();
    day = text.mid(4, 2).toInt();
    if (!QDate(year, month, day).isValid())
      throw EConvertError::InvalidDateText(text);
  } else {
    TZRConvertDate date;
    date.SetAsShortString(text);
    year = date.GetAsYearInt();
    month = date.GetAsMonthInt();
    day = date.GetAsDayInt();
    if (year < 1900) return QStringLiteral("0");  // the empty date
  }
  // This also moves the first two-digit year of the 19yy range: "400101" was read as 1940 above
  // and leaves as 2040, while "410101" stays 1941.
  if (year <= 1940) year += 100;
  return QString::number(Packed(year, month, day));
}

// A journal that cannot be opened counts as the new layout, so RunItem goes on with file 37 and
// the failed open is logged by the rebuild.
bool TReorgSteps::IsNewJournalLayout() {
  TVAccess journal;
  if (!FormControll || !FormControll->OpenTable(37, &journal) || !journal.IsOpen()) return true;
  const bool oldDates = JournalHasOldDates(journal);
  journal.Close();
  return !oldDates;
}

// Fewer than four keys means the index is missing. A journal that cannot be opened gives false, so
// no print numbers are filled in on a guess.
bool TReorgSteps::JournalIndexMissing() {
  TVAccess journal;
  if (!FormControll || !FormControll->OpenTable(37, &journal) || !journal.IsOpen()) return false;
  const bool missing = journal.Keys().size() < 4;
  journal.Close();
  return missing;
}

// Walks in physical order, so that writing Drucknummer cannot shift the walk the way a changed key
// value could. A failed update does not stop it: failures are counted and logged once at the end,
// with the status of the last one.
void TReorgSteps::FillJournalPrintNumbers() {
  TVAccess journal;
  if (!FormControll || !FormControll->OpenTable(37, &journal) || !journal.IsOpen()) return;
  int failed = 0, lastStatus = 0;
  for (int status = journal.BtrOperation(B_STEP_FIRST); status == 0; status = journal.BtrOperation(B_STEP_NEXT)) {
    if (!journal.FieldValue(QStringLiteral("Drucknummer")).trimmed().isEmpty()) continue;
    journal.SetFieldValue(QStringLiteral("Drucknummer"), journal.FieldValue(QStringLiteral("DruckNr")).trimmed());
    const int written = journal.Update();
    if (written != 0) {
      ++failed;
      lastStatus = written;
    }
    FContext.Pump();
  }
  if (failed)
    FContext.Log(ReorgTexts::PrintNumbersFailed(journal.Location(), failed, lastStatus));
  journal.Close();
}

// The rebuild of one data file in its steps: open both files, walk the old one copying each
// record (rules applied, unreadable records stepped over), check what the copy holds, and put
// the copy in the old one's place. The state the steps share lives here.
class TFileRebuild {
 public:
  // Source and copy belong to the caller and must outlive the object. File 36 and file 37 both
  // count as journal, but only 36 takes the conversion by field name.
  TFileRebuild(TReorgSteps& steps, int fileNumber, TVAccess& source, TVAccess& copy)
      : FSteps(steps),
        FContext(steps.FContext),
        FFileNumber(fileNumber),
        FSource(source),
        FCopy(copy),
        FCaption(TReorgSteps::Caption(fileNumber)),
        FJournal(fileNumber == 36 || fileNumber == 37),
        FOldJournal(fileNumber == 36) {}

  // The order matters. The transaction is ended before the copy is counted, because an abort takes
  // records back out, and both files are closed before either is removed or renamed. The old file
  // is touched only in Replace, reached only by a complete walk whose count was right.
  void Run() {
    if (!Open()) return;
    try {
      Walk();
    } catch (const EConvertError& e) {
      // A journal value that is no date: the run ends here, the old file stays as it is.
      if (FInTransaction) Transaction(B_ABORT_TRAN);
      // Zero tells EndTransaction that nothing is open, so the aborted transaction is not ended a
      // second time.
      FInTransaction = 0;
      FContext.Log(ReorgTexts::ConversionFailed(FCaption, FOldPath, e.Message()));
      FContext.FAbort = true;
      FAborted = true;
    }
    EndTransaction();
    CheckCopy();
    FSource.Close();
    FCopy.Close();
    if (FAborted) return;  // the copy stays on disk, the old file is untouched
    // After a failure the copy is removed, which lets the next run create a fresh one;
    // OpenReorgCopyAt refuses a copy that already holds records.
    if (!FComplete || FFailStatus != 0) {
      ReorgFiles::Remove(FCopyPath);
      FContext.Log(ReorgTexts::NotRebuilt(FCaption, FOldPath, FCopied, FCount, FFailStatus));
      FContext.SetArt(QStringLiteral(" "));
      return;
    }
    Replace();
  }

 private:
  // What a step over the old file did with the walk.
  enum class TStep { Next, Stop };

  // The old file and its empty copy, which starts where the old file's first record stands so
  // that every record can keep its position. False (logged, perhaps asked) when either fails.
  bool Open() {
    if (FormControll) FormControll->OpenTable(FFileNumber, &FSource);
    FOldPath = FSource.Location();
    if (!FSource.IsOpen()) {
      FContext.Log(ReorgTexts::NotRebuilt(FCaption, FOldPath, 0, 0, FSource.Status()));
      return false;
    }
    FCount = FSource.RecordCount();
    uint32_t first = 0;
    const int firstStatus = FSource.BtrOperation(B_STEP_FIRST);
    // The position is taken even when the first record is unreadable, since later records must
    // still find their places. For an empty file it stays 0 and the copy keeps its own start.
    if (firstStatus == 0 || firstStatus == B_IO_ERROR) first = uint32_t(FSource.Position());
    FCopyPath = ReorgFiles::ReorgCopyPath(FOldPath);
    // A journal is always written as file 37, so a source read as 36 comes out in the current
    // layout.
    if (!TReorgSteps::OpenReorgCopyAt(FJournal ? 37 : FFileNumber, FCopy, first)) {
      FContext.ShowFileLocation(QString());
      FContext.SetRecordText(QString());
      FContext.Log(QStringLiteral("Reorganisation abgebrochen!"));
      FContext.Log(FCopyPath + QStringLiteral(" kann nicht erstellt werden!"));
      // OK gives up this file only and the run goes on; Cancel ends the run. Either way the old
      // file stays.
      if (FContext.Ask(ReorgTexts::TemporaryFileQuestion(QFileInfo(FCopyPath).fileName()), TMsgDlgType::mtWarning,
                mbOKCancel) != mrOk)
        FContext.FAbort = true;
      FSource.Close();
      return false;
    }
    FContext.SetArt(FCaption);
    FSource.ClearBuffer();
    FCopy.ClearBuffer();
    FContext.SetFileProgress(0, FCount);
    FContext.ShowFileLocation(FOldPath);
    return true;
  }

  // The old file in physical order, record by record, until its end, a failure or the abort.
  void Walk() {
    // Stepping physically needs no key, so a damaged index does not hide records, and the
    // positions rise on the way, which SkipUnreadable relies on. Only the end-of-file status marks
    // the walk as complete.
    int status = FSource.BtrOperation(B_STEP_FIRST);
    for (;;) {
      if (status == B_END_OF_FILE) {
        FComplete = true;
        return;
      }
      const TStep step = status == B_IO_ERROR || status == 54 ? SkipUnreadable(status) : CopyCurrent(status);
      if (step == TStep::Stop) return;
      status = FSource.BtrOperation(B_STEP_NEXT);
    }
  }

  // A record the engine cannot read is left out; the walk goes on past it unless it stands
  // still.
  TStep SkipUnreadable(int status) {
    const int32_t at = FSource.Position();
    // Guards against an endless loop. With 812 handled last, an unreadable record at 813 is logged
    // and passed; if the next step reports 813 again, the walk stops with that status.
    if (at == 0 || at <= FLastPosition) {
      FFailStatus = status;
      return TStep::Stop;
    }
    FLastPosition = at;
    ++FUnreadable;
    FContext.Log(ReorgTexts::RecordUnreadable(FOldPath, at, status));
    FContext.StepFileProgress();
    return TStep::Next;
  }

  // The record read (with status) into the copy, the file's rules applied.
  TStep CopyCurrent(int status) {
    if (status != 0) {
      FFailStatus = status;
      return TStep::Stop;
    }
    // Tested before the record is copied, so an abort set while Pump let events through leaves the
    // current record out. FAborted then makes Run stop short of replacing the file.
    if (FContext.FAbort) {
      FAborted = true;
      return TStep::Stop;
    }
    FLastPosition = FSource.Position();
    if (!TReorgSteps::CopyRecordBuffer(FSource, FCopy)) {
      FFailStatus = B_INVALID_RECORD_LENGTH;
      return TStep::Stop;
    }
    if (ApplyRules()) {
      // A dropped record is no failure and does not raise FCopied, so the count in CheckCopy still
      // agrees.
      ++FDropped;
    } else if (!Insert()) {
      return TStep::Stop;
    }
    FContext.StepFileProgress();
    FContext.SetRecordText(TReorgSteps::RecordIdentification(FFileNumber, FSource));
    FContext.Pump();
    return TStep::Next;
  }

  // The values the file's rules repair in the copy's buffer; true when the record is dropped.
  bool ApplyRules() {
    // The record already stands in the copy's buffer byte for byte, so only the repaired fields
    // are set again. Two amounts of file 3 are rewritten with two decimals, and a record of file 6
    // with a blank M_Konto is dropped.
    switch (FFileNumber) {
      case 3:
        for (const QString& field : {QStringLiteral("Umsatz"), QStringLiteral("UmsatzVJ")})
          FCopy.SetFieldValue(field, GermanAmount(TReorgSteps::RoundedAmount(FSource.FieldValue(field))));
        return false;
      case 6: return FSource.FieldValue(QStringLiteral("M_Konto")).trimmed().isEmpty();
      case 36: case 37: MendJournalEntry(); return false;
      default: return false;
    }
  }

  void MendJournalEntry() {
    if (FOldJournal) {
      // The earlier layout's fields lie elsewhere behind Faellig_Tage: the copy gets them by
      // name, and the fields only the current layout has the values a writer gives.
      FCopy.ClearBuffer();
      TReorgSteps::CopyFieldsByName(FSource, FCopy);
      FCopy.SetFieldValue(QStringLiteral("DB_Waehrung"), QStringLiteral("1"));
      FCopy.SetFieldValue(QStringLiteral("EURO_JN"), QStringLiteral("0"));
    }
    QString dateKey = FSource.FieldValue(QStringLiteral("DatumKey")).trimmed();
    // Six characters in year, month, day order are turned into a dotted date: "980315" becomes
    // "15.03.98". FDateFlag remembers it for the log line, written only once the new file is in
    // place.
    if (dateKey.size() == 6 && !dateKey.contains(QLatin1Char('.')) &&
        (dateKey.startsWith(QLatin1Char('7')) || dateKey.startsWith(QLatin1Char('8')) ||
         dateKey.startsWith(QLatin1Char('9')) || dateKey.startsWith(QLatin1String("00")))) {
      dateKey = dateKey.mid(4, 2) + QLatin1Char('.') + dateKey.mid(2, 2) + QLatin1Char('.') + dateKey.left(2);
      FDateFlag = true;
      FContext.FJournalDateChecked = true;
    }
    FCopy.SetFieldValue(QStringLiteral("DatumKey"), TReorgSteps::NormalizeJournalDate(dateKey, !FOldJournal));
    // A value that is no date raises EConvertError here; it passes through Walk unhandled and is
    // caught in Run.
    for (const QString& field : {QStringLiteral("AuftragsDat"), QStringLiteral("DruckDatum")})
      FCopy.SetFieldValue(field, TReorgSteps::NormalizeJournalDate(FSource.FieldValue(field), !FOldJournal));
  }

  // The copy's buffer inserted at the old record's position, in transactions of 500. False
  // (the failure's status kept) when it could not be.
  bool Insert() {
    // The transaction is begun only with the first record to insert, so a file without any opens
    // none. A count of 0 means that no transaction is open.
    if (FInTransaction == 0 && Transaction(B_BEGIN_TRAN) != 0) {
      FFailStatus = B_TRANSACTION_ERROR;
      return false;
    }
    // Counted before the insert, so that a failure on the first record still leaves a count above
    // 0 and EndTransaction aborts the open transaction.
    ++FInTransaction;
    const uint32_t wanted = uint32_t(FSource.Position());
    int inserted = 0;
    const btrv::TKeepPosition kept = btrv::InsertKeepingPosition(
        wanted, [&] { return FCopy.Insert(); }, [&] { return FCopy.Position(); }, [&] { return FCopy.Delete(); },
        inserted);
    if (kept != btrv::TKeepPosition::Kept) {
      // When the insert itself failed, its own status is kept for the log; when the record could
      // not be given the wanted position, the address error stands in for it.
      FFailStatus = kept == btrv::TKeepPosition::Failed ? inserted : B_INVALID_RECORD_ADDRESS;
      return false;
    }
    ++FCopied;
    if (FInTransaction == kRecordsPerTransaction) {
      // Reset before the commit, so that a failed commit is not followed by a second end in
      // EndTransaction. With 1200 records the commits fall after 500 and 1000, and EndTransaction
      // takes the last 200.
      FInTransaction = 0;
      const int ended = Transaction(B_END_TRAN);
      if (ended != 0) {
        FFailStatus = ended;
        return false;
      }
    }
    return true;
  }

  // The open transaction committed after a sound walk, else aborted.
  void EndTransaction() {
    if (!FInTransaction) return;
    // A user's abort sets no failure status, so the records copied up to then are committed to the
    // copy that stays on disk.
    const int ended = Transaction(FFailStatus == 0 ? B_END_TRAN : B_ABORT_TRAN);
    if (FFailStatus == 0 && ended != 0) FFailStatus = ended;
  }

  // What the copy holds is what was inserted, or the old file stays.
  void CheckCopy() {
    if (!FComplete || FFailStatus != 0) return;
    const int32_t held = FCopy.RecordCount();
    // The comparison is with the records inserted, not with the old file's count. If 1000 were
    // read and 3 dropped, the copy must hold 997; unreadable records enter neither number.
    if (FCopy.Status() != 0 || held != FCopied) {
      FFailStatus = FCopy.Status() != 0 ? FCopy.Status() : B_INVALID_RECORD_LENGTH;
      FComplete = false;
    }
  }

  // The old file removed and the copy renamed in its place; each failure logged and asked.
  void Replace() {
    const int removed = ReorgFiles::Remove(FOldPath);
    if (removed != 0) {
      FContext.Log(QStringLiteral("Datei:") + FOldPath + QStringLiteral(" kann nicht gelöscht werden!"));
      if (FContext.Ask(ReorgTexts::DeleteQuestion(FOldPath), TMsgDlgType::mtWarning, mbOKCancel) != mrOk) FContext.FAbort = true;
      return;
    }
    // The old file is gone by now and the copy holds the only data, so a failed rename must leave
    // the copy where it is.
    if (FSteps.RenameWithRetry(FCopyPath, FOldPath)) {
      if (FDateFlag) FContext.Log(QStringLiteral("Journal: Datumsüberprüfung durchgeführt!"));
      FContext.Log(FUnreadable ? ReorgTexts::Incomplete(FCaption, FOldPath) : ReorgTexts::Rebuilt(FCaption, FOldPath));
    } else {
      FContext.Log(QStringLiteral("Datei: ") + FCopyPath + QStringLiteral(" kann nicht in: ") + FOldPath +
            QStringLiteral(" umbenannt werden!"));
      if (FContext.Ask(ReorgTexts::RenameQuestion(FCopyPath, FOldPath), TMsgDlgType::mtWarning, mbOKCancel) != mrOk)
        FContext.FAbort = true;
    }
    FContext.SetArt(QStringLiteral(" "));
  }

  TReorgSteps& FSteps;
  TReorgContext& FContext;
  const int FFileNumber;
  TVAccess& FSource;
  TVAccess& FCopy;
  const QString FCaption;
  const bool FJournal, FOldJournal;
  QString FOldPath, FCopyPath;
  // The count the old file reported, used for the progress and the log only; it does not decide
  // whether the copy is accepted.
  int32_t FCount = 0;
  int FCopied = 0, FDropped = 0, FUnreadable = 0, FInTransaction = 0, FFailStatus = 0;
  bool FComplete = false, FAborted = false, FDateFlag = false;
  // Position of the last record handled, read or skipped; an unreadable record must lie beyond it.
  int32_t FLastPosition = 0;
};

void TReorgSteps::RebuildFile(int fileNumber, TVAccess& source, TVAccess& copy) {
  TFileRebuild(*this, fileNumber, source, copy).Run();
}

bool TReorgSteps::RenameWithRetry(const QString& oldName, const QString& newName) {
  // The name must be free both for the engine and on disk. OK only repeats the test, so the user
  // has to clear the file away in the meantime.
  while (ReorgFiles::Exists(newName) || QFileInfo::exists(newName)) {
    if (FContext.Ask(QStringLiteral("PROBLEM BEIM UMBENENNEN DER DATEI: \r") + newName +
                         QStringLiteral("\rOk = erneut probieren\rAbbruch = Reorg. abbrechen"),
                     TMsgDlgType::mtWarning, mbOKCancel) != mrOk) {
      FContext.FAbort = true;
      return false;
    }
  }
  if (ReorgFiles::Exists(oldName)) return ReorgFiles::Rename(oldName, newName) == 0;
  return QFile::rename(oldName, newName);  // a plain file (a work copy of the table layer)
}

// For a single file, without parking. False does not by itself mean an aborted run: only Cancel in
// RenameWithRetry sets the flag, so a caller has to look at the result.
bool TReorgSteps::ReplaceByCopy(TVAccess& source, TVAccess& copy, const QString& label) {
  FContext.SetArt(QStringLiteral("Dateien zurückschreiben"));
  FContext.ShowFileLocation(QString());
  FContext.SetRecordText(QString());
  // Both paths are read while the tables are still open, and both tables are closed before the
  // files are moved.
  const QString oldPath = source.Location(), copyPath = copy.Location();
  source.Close();
  copy.Close();
  FContext.Pump();
  if (ReorgFiles::Remove(oldPath) != 0) {
    FContext.Log(QStringLiteral("Datei:") + oldPath +
                 QStringLiteral(" kann nicht gelöscht und die neue Datei umbenannt werden!"));
    return false;
  }
  if (!RenameWithRetry(copyPath, oldPath)) {
    FContext.Log(QStringLiteral("Datei: ") + copyPath + QStringLiteral(" kann nicht in: ") + oldPath +
                 QStringLiteral(" umbenannt werden!"));
    return false;
  }
  FContext.Log(FContext.FIncomplete ? ReorgTexts::Incomplete(label, oldPath) : ReorgTexts::Rebuilt(label, oldPath));
  return true;
}

// Works in three passes: park all old files, rename all copies in, remove all parked files. Until
// the third pass each step can be undone, so the set is never left as a planned mix of old and
// new.
bool TReorgSteps::ReplaceSet(const std::vector<TReplacement>& files) {
  FContext.SetArt(QStringLiteral("Dateien zurückschreiben"));
  FContext.ShowFileLocation(QString());
  FContext.SetRecordText(QString());
  FContext.Pump();
  auto parked = [](const TReplacement& f) { return f.OldPath + QStringLiteral("xxx"); };
  size_t parkedCount = 0;
  auto putBack = [&](size_t renamedIn, const TReplacement& failed) {
    // Copies already renamed in go back first, because they occupy the names the parked files
    // need. If the second of three copies fails, file 0 returns to its copy name, then all three
    // parked files get their old names back.
    for (size_t i = renamedIn; i-- > 0;) ReorgFiles::Rename(files[i].OldPath, files[i].CopyPath);
    for (size_t i = parkedCount; i-- > 0;) ReorgFiles::Rename(parked(files[i]), files[i].OldPath);
    FContext.Log(failed.Label + QStringLiteral(": ") + failed.OldPath +
                 QStringLiteral(" nicht ersetzt, die alten Dateien bleiben erhalten!"));
    FContext.FAbort = true;
    return false;
  };
  for (const TReplacement& f : files) {
    // A parked file of a run that died here may hold the only old data: it is never replaced.
    if (ReorgFiles::Exists(parked(f)) || ReorgFiles::Rename(f.OldPath, parked(f)) != 0) return putBack(0, f);
    ++parkedCount;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (ReorgFiles::Rename(files[i].CopyPath, files[i].OldPath) != 0) return putBack(i, files[i]);
  // Reached only when every copy stands under its final name; after this pass there is no old data
  // to return to.
  for (const TReplacement& f : files) {
    ReorgFiles::Remove(parked(f));
    FContext.Log(FContext.FIncomplete ? ReorgTexts::Incomplete(f.Label, f.OldPath) : ReorgTexts::Rebuilt(f.Label, f.OldPath));
  }
  FContext.SetArt(QStringLiteral(" "));
  return true;
}

// ---- the extended addresses through their work copy ----

bool TReorgSteps::CopyTableRecord(TVAccess& source, TVAccess& copy) {
  // Records are appended without regard to their old position. On failure the reason is left in
  // the copy's Status, which ReorgExtendedAddresses reads.
  copy.ClearBuffer();
  CopyFieldsByName(source, copy);
  return copy.Insert() == 0;
}

void TReorgSteps::ReorgExtendedAddresses() {
  TReorgContext& c = FContext;
  TVAccess old, work;
  if (!FormControll || !FormControll->OpenTable(92, &old) || !old.IsOpen()) return;
  const QString path = old.Location();
  // The last three characters are exchanged, so "FILE.DAT" gives "FILE.BAK"; the name has to end
  // in a three-letter extension.
  const QString workPath = path.left(path.size() - 3) + QStringLiteral("BAK");
  const QString workName = QFileInfo(workPath).fileName();
  // Leaves the abort flag alone: only the extended addresses are given up, and the run goes on.
  auto cannotCreate = [&] {
    c.Log(workName + QStringLiteral(" kann nicht erstellt werden!"));
    old.Close();
  };
  if (ReorgFiles::Exists(workPath) || QFileInfo::exists(workPath)) {
    // a work copy an unfinished reorganisation left
    if (c.Ask(QStringLiteral("Datei: ") + workName + QStringLiteral(" besteht schon!\rEine frühere Reorganisation wurde "
                                                                     "nicht ordnungsgemäß beendet!\rDatei löschen?"),
              TMsgDlgType::mtWarning, mbYesNo) != mrYes ||
        ReorgFiles::Remove(workPath) != 0)
      return cannotCreate();
  }
  work.SetRefreshLocations(false);
  work.SetDdfPath(old.DdfPath());
  work.SetTableName(old.TableName());
  work.SetLocation(workPath);
  work.SetDataCodePage(old.DataCodePage());
  work.SetPageSize(1536);
  work.SetCreateFlag(cfDataCompression, true);
  work.SetCompressionParameter(5);
  if (work.Create(0) != 0 || work.Open() != 0) return cannotCreate();

  const int32_t count = old.RecordCount();
  int copied = 0, failStatus = 0;
  // Reads along key 0, so the new file's records are stored in that order.
  old.SetIndexNumber(0);
  int status = old.GetFirst();
  for (; status == 0; status = old.GetNext()) {
    c.SetArt(QStringLiteral("Erweiterte Adressen"));
    c.ShowFileLocation(path);
    if (!CopyTableRecord(old, work)) {
      failStatus = work.Status();
      break;
    }
    ++copied;
    c.Pump();
    // The work copy stays on disk after an abort, and the next call finds it and asks whether to
    // delete it.
    if (c.FAbort) {  // nothing is moved
      old.Close();
      work.Close();
      return;
    }
  }
  // Only the end of the file is a proper end. Any other status, an unreadable record included,
  // counts as failure here and keeps the old file, unlike the skipping in TFileRebuild.
  if (failStatus == 0 && status != B_END_OF_FILE) failStatus = status;
  old.Close();
  work.Close();
  if (failStatus != 0) {
    ReorgFiles::Remove(workPath);
    c.Log(ReorgTexts::NotRebuilt(QStringLiteral("Erweiterte Adressen"), path, copied, count, failStatus));
    c.SetArt(QString());
    return;
  }
  // ReplaceSet chooses its log line by this flag, which may have been set by another item. It is
  // cleared for the call, since this copy is complete, and then given its former value back.
  const bool incomplete = c.FIncomplete;
  c.FIncomplete = false;
  ReplaceSet({{QStringLiteral("Erweiterte Adressen"), path, workPath}});
  c.FIncomplete = incomplete;
  c.SetArt(QString());
}
