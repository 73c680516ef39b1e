// The list walk of the report-form finder: positioning, range and selector checks, the
// dynamic detail lines, running sums and calculated fields.
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

#include "BTRVIParams.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRGetReport.h"

using namespace report;

namespace {

// Text that does not parse, an empty field included, counts as 0, so the range checks and sums
// never stop on a missing number.
double Number(const QString& text) {
  double v = 0;
  return GermanFormat::TryStrToFloat(text.trimmed(), v) ? v : 0;
}

// A text written into a key field never exceeds its width (the control would clear it).
void WriteCut(TVAccess* access, const QString& field, const QString& text) {
  // For an unknown field the text's own length serves as width, so nothing is cut.
  const TVAField* f = access->FindField(field);
  const int width = f ? f->Size : int(text.size());
  QString t = text;
  if (f && f->Type == TVAFieldType::String) t = t.left(width);
  else if (t.size() > width) t = t.left(width);
  access->SetFieldValue(field, t);
}

// With one of these letters in FVASelect the walk keeps to records whose VASelKey field holds the
// same letter. 'R' is not among them; MatchSelector treats it on its own.
constexpr char kSelective[] = "ADEKP";

}  // namespace

// A null table or an empty name gives an empty string, so callers can ask for fields of optional
// tables without a check of their own. The value comes back trimmed.
QString TZRGetReport::Field(TVAccess* access, const QString& name) const {
  return access && !name.isEmpty() ? access->FieldValue(name).trimmed() : QString();
}

bool TZRGetReport::IsSelective() const {
  return QLatin1String(kSelective).contains(FVASelect) && FVASelect != QLatin1Char(' ') && !VASelKey.isEmpty();
}

// Both limits are inclusive and compared as numbers: with SetFrom2 1000 and SetTo2 5000, turnovers
// of 1000 and 5000 pass while 999 and 5001 fail. An empty SetFrom leaves the account out of the
// check, SetTo included.
bool TZRGetReport::InCustomerRanges() const {
  const double turnover = Number(Field(VAccess1, QStringLiteral("Umsatz")));
  const QString to2 = SetTo2.isEmpty() ? QStringLiteral("99999999") : SetTo2;
  if (turnover < Number(SetFrom2) || turnover > Number(to2)) return false;
  if (SetFrom.isEmpty()) return true;
  const double account = Number(Field(VAccess1, QStringLiteral("Konto")));
  return account >= Number(SetFrom) && (SetTo.isEmpty() || account <= Number(SetTo));
}

// From the current record (status of its read) on with get next, to the first record inside
// the customer ranges; false at the end of the file.
bool TZRGetReport::SeekCustomerRanges(int status) {
  // The record at hand is tested before the table moves, so a caller already standing on a record
  // passes 0. A nonzero status ends the search.
  while (status == 0) {
    if (InCustomerRanges()) return true;
    status = VAccess1->GetNext();
  }
  return false;
}

// May move VAccess1: it reads on to the next record whose remarks match and leaves the table
// there. Outside a customer list with selector 'D', or with both remark texts empty, it accepts
// the current record untouched.
bool TZRGetReport::RemarkFilter() {
  if (!IsCustomers() || FVASelect != QLatin1Char('D') || (SetBEMFrom.isEmpty() && SetBEMTo.isEmpty())) return true;
  for (int status = 0; status == 0; status = VAccess1->GetNext()) {
    if (Field(VAccess1, QStringLiteral("KZ")) != QLatin1String("D")) continue;
    // The two texts are separate searches and not the ends of a range: one is looked for in
    // Bemerkung, the other in Bemerkung1. Case is ignored and an empty text passes.
    const bool from = SetBEMFrom.isEmpty() ||
                      Field(VAccess1, QStringLiteral("Bemerkung")).toUpper().contains(SetBEMFrom.toUpper());
    const bool to = SetBEMTo.isEmpty() ||
                    Field(VAccess1, QStringLiteral("Bemerkung1")).toUpper().contains(SetBEMTo.toUpper());
    if (from && to) return true;
  }
  return false;
}

// Can advance VAccess1 as well as test it, so callers must read fields after this call and not
// before.
bool TZRGetReport::MatchSelector() {
  // Selector 'R' works by exclusion: records marked "R" are stepped over, and running out of
  // records counts as no match.
  if (FVASelect == QLatin1Char('R'))
    while (Field(VAccess1, VASelKey) == QLatin1String("R"))
      if (VAccess1->GetNext() != 0) return false;
  if (!IsSelective()) return true;
  // A different letter ends the list, since WalkNeedData takes false as the end and does not skip
  // on. Records of one letter must therefore lie together in the chosen index.
  if (Field(VAccess1, VASelKey) != QString(FVASelect)) return false;
  if (TurnoverRange() && !InCustomerRanges()) return false;
  return RemarkFilter();
}

bool TZRGetReport::PastRangeEnd() const {
  if (SetTo.isEmpty()) return false;
  const QString value = Field(VAccess1, KeyField());
  // This index is compared as a number; as text, "1000" would sort before "99".
  if (IsOP() && FVASelect == QLatin1Char('A') && FIndexNumber == 3) return Number(value) > Number(SetTo);
  // Only as many characters as SetTo has are compared, so an end of "L" still admits "LANGE" and
  // stops at "M".
  return value.left(SetTo.size()).compare(SetTo) > 0;
}

// True when a new account follows an earlier one, which is the moment for the subtotal. The call
// in WalkBeforePrint, made while FirstRecord is set, just stores the first account. For accounts
// 10001, 10001, 10002 the result is true at the third record.
bool TZRGetReport::AccountChanged() {
  if (!IsOP() || FIndexNumber != 0) return false;
  CurrentAccount = GermanFormat::StrToIntDef(Field(VAccess1, KeyField()), 0);
  if (CurrentAccount == LastAccount) return false;
  const bool changed = !FirstRecord && LastAccount > 0;
  LastAccount = CurrentAccount;
  return changed;
}

// Puts the sum of NETTO1 to NETTO5 into EP of the current record. It must run again after each
// read that changes the record, and nothing here writes the record back.
void TZRGetReport::SetServicePrice() {
  double sum = 0;
  for (int i = 1; i <= 5; ++i) sum += Number(Field(VAccess1, QStringLiteral("NETTO%1").arg(i)));
  VAccess1->SetFieldValue(QStringLiteral("EP"), QString::number(sum, 'g', 15));
}

void TZRGetReport::ReadExtendedAddress() {
  if (!IsCustomers() || !VAccess2) return;
  // Cleared first so that values of the previous customer do not stay in the buffer. The status of
  // the read is not looked at, so a customer without an "e" record does not stop the list.
  VAccess2->ClearBuffer();
  VAccess2->SetIndexNumber(0);
  VAccess2->SetFieldValue(QStringLiteral("Konto"), Field(VAccess1, QStringLiteral("Konto")));
  VAccess2->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
  VAccess2->GetEqual();
}

void TZRGetReport::PrepareArticleLine() {
  SwapIn(QStringLiteral("DetailBand"));
  TQRCustomBand* band = FReport ? FReport->FindBand(QStringLiteral("DetailBand")) : nullptr;
  TQRImage* image = nullptr;
  if (band) {
    // A barcode is an image too and is passed over. Resetting the pointer makes it null after the
    // loop unless a plain image was found.
    for (TQRPrintable* p : band->Printables()) {
      image = qobject_cast<TQRImage*>(p);
      if (image && !qobject_cast<TQRAsBarcode*>(p)) break;
      image = nullptr;
    }
  }
  if (!image) return;
  const QString file = Field(VAccess1, QStringLiteral("BildDatei"));
  QByteArray cls, data;
  if (!file.isEmpty()) {
    QString dir = BTRVI::Pfad[8].trimmed();
    // A folder setting that already contains the root path is used as it stands; otherwise the
    // root is put in front.
    if (!dir.toUpper().contains(BTRVI::RootPath.toUpper())) dir = BTRVI::RootPath + dir;
    // The name comes from data: it must stay inside the picture folder.
    const QString path = TPathHelper::FileInFolder(TPathHelper::NativePath(dir, BTRVI::RootPath), file);
    const QString ext = QFileInfo(file).suffix().toUpper();
    QFile f(path);
    if (!path.isEmpty() && f.exists() && f.open(QIODevice::ReadOnly)) {
      // The class name tells the image how to read the bytes. An extension not listed here leaves
      // it empty and the file is not read.
      if (ext == QLatin1String("BMP")) cls = "TBitmap";
      else if (ext == QLatin1String("ICO")) cls = "TIcon";
      else if (ext == QLatin1String("WMF") || ext == QLatin1String("EMF")) cls = "TMetafile";
      else if (ext == QLatin1String("JPG")) cls = "TJPEGImage";
      // Reads at most 64 << 20 = 67108864 bytes.
      if (!cls.isEmpty()) data = f.read(64 << 20);
    }
  }
  if (data.isEmpty()) cls.clear();
  // Set even when both values are empty, otherwise the picture of the previous article would
  // remain on this line.
  image->SetPicture(cls, data);
}

// Steps through the parts lines of the current service. BomIndex must be -1 before the first call:
// it becomes 0 and the read positions by key, while later calls take the next record. False means
// there are no more lines.
bool TZRGetReport::NextBomLine() {
  ++BomIndex;
  TVAccess* lines = VAccess4;
  if (!lines) return false;
  const QString service = Field(VAccess1, QStringLiteral("L_Konto"));
  bool exists = false;
  if (BomIndex == 0) {
    lines->ClearBuffer();
    lines->SetIndexNumber(0);
    lines->SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
    WriteCut(lines, QStringLiteral("POS_Konto"), service);
    lines->SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("1"));
    exists = lines->GetEqual() == 0;
  } else {
    // Get next runs on into the lines of other services, so the owner and the kind letter are
    // checked again.
    exists = lines->GetNext() == 0 && Field(lines, QStringLiteral("Pos_konto")) == service &&
             Field(lines, QStringLiteral("Kennung")) == QLatin1String("S");
  }
  if (!exists) return false;
  // The first line is fetched before WalkNeedData swaps the band in, so the band may still be in
  // the store and not in the report.
  TQRCustomBand* band = FReport ? FReport->FindBand(QStringLiteral("Stückliste")) : nullptr;
  if (!band && FBandStore) band = FBandStore->FindBand(QStringLiteral("Stückliste"));
  if (band)
    for (TQRPrintable* p : band->Printables())
      if (auto* db = qobject_cast<TZRDBCustomLabel*>(p); db && db->VarName().trimmed().toLower() == QLatin1String("preis")) {
        double sum = 0;
        for (int i = 1; i <= 5; ++i) sum += Number(Field(lines, QStringLiteral("Preis%1_1").arg(i)));
        db->SetCaption(GermanFormat::FormatFloat(QStringLiteral("0.00"), sum));
        break;
      }
  return true;
}

void TZRGetReport::WalkBeforePrint(TQuickRep*, bool& printReport) {
  LastAccount = 0;
  RepeatCount = 0;
  BomIndex = -1;
  // The state of an earlier run must go, or a second print would start with a pending line or an
  // end already reached.
  EndReached = OPPending = BomMode = false;
  if (IsOP() && FVASelect == QLatin1Char('E') && FIndexNumber == 3) {
    if (SetFrom.isEmpty()) SetFrom = QStringLiteral("-99999999,99");
    if (SetTo.isEmpty()) SetTo = QStringLiteral("99999999,99");
  }
  if (IsOP()) SwapIn(QStringLiteral("OPPosition"));
  if (IsServices()) SwapIn(QStringLiteral("DetailBand"));
  ClearSums();
  FirstRecord = true;
  if (!VAccess1) return;
  VAccess1->ClearBuffer();
  VAccess1->SetIndexNumber(FIndexNumber);
  // The selector is set before the greater-or-equal reads below, so that it can take part in their
  // key.
  if (IsSelective()) VAccess1->SetFieldValue(VASelKey, QString(FVASelect));
  bool positioned = false;
  if (TurnoverRange()) {
    if (SetTo2.isEmpty()) SetTo2 = QStringLiteral("99999999");
    if (!SetFrom.isEmpty()) {
      WriteCut(VAccess1, KeyField(), SetFrom);
      VAccess1->SetFieldValue(QStringLiteral("Umsatz"), SetFrom2);
    }
    positioned = SeekCustomerRanges(VAccess1->GetGreaterOrEqual());
  } else if (!SetFrom.isEmpty()) {
    WriteCut(VAccess1, KeyField(), SetFrom);
    positioned = VAccess1->GetGreaterOrEqual() == 0;
  } else {
    positioned = VAccess1->GetFirst() == 0;
  }
  ValueNames.clear();
  Values.fill(0);
  // MatchSelector may already have moved on to a later record. If none fits, the report is called
  // off before a page starts.
  if (!positioned || !MatchSelector()) {
    printReport = false;
    return;
  }
  ReadExtendedAddress();
  // Called for its side effect: it stores the first account, so the first detail line does not
  // trigger a subtotal.
  AccountChanged();
  if (IsServices()) SetServicePrice();
}

void TZRGetReport::WalkNeedData(TQuickRep* report, bool& moreData) {
  // The record that opened the new account was read on the previous call, but the subtotal went
  // out in its place. Now it is printed without another read.
  if (OPPending && IsOP() && FIndexNumber == 0) {
    OPPending = false;
    SwapIn(QStringLiteral("OPPosition"));
    moreData = true;
    return;
  }
  if (BomMode && IsServices()) {
    moreData = true;
    // -1 means the service line itself was just printed. Its parts lines follow if there are any;
    // otherwise control falls through to the next service.
    if (BomIndex == -1) {
      if (FBandStore && FBandStore->FindBand(QStringLiteral("Stückliste")) && NextBomLine()) {
        SwapIn(QStringLiteral("Stückliste"));
        return;
      }
      BomMode = false;
    } else {
      if (NextBomLine()) return;
      BomMode = false;
      SwapIn(QStringLiteral("DetailBand"));
    }
  }
  if (EndReached) {
    moreData = false;
    return;
  }
  bool atRecord = true;  // the current record is there to be checked
  if (VAccess1) {
    VAccess1->SetIndexNumber(FIndexNumber);
    ++RepeatCount;
    if (FirstRecord) {
      FirstRecord = false;
    } else if (RepeatCount > std::max(1, ItemRepeat)) {
      RepeatCount = 1;
      atRecord = VAccess1->GetNext() == 0;
    }
  } else {
    // Without a table moreData stays as the caller set it.
    return;
  }
  bool match = atRecord;
  // With a turnover range, records outside it are skipped and PastRangeEnd is not asked.
  if (match && TurnoverRange()) match = SeekCustomerRanges(0);
  else if (match) match = !PastRangeEnd();
  if (match) match = MatchSelector();
  if (match) {
    ValueNames.clear();
    Values.fill(0);
    moreData = true;
    if (IsServices()) SetServicePrice();
    ReadExtendedAddress();
    if (FDBName == QLatin1String("Artikel")) {
      if (VAccess4) {
        VAccess4->ClearBuffer();
        VAccess4->SetIndexNumber(1);
        VAccess4->SetFieldValue(QStringLiteral("L_Konto"), Field(VAccess1, QStringLiteral("M_Konto")));
        VAccess4->GetEqual();
      }
      PrepareArticleLine();
    }
    // The account change is seen only after the new record is read, so the subtotal band takes
    // this turn and OPPending holds the record for the next call.
    if (IsOP() && FIndexNumber == 0 && AccountChanged()) {
      OPPending = true;
      SwapIn(QStringLiteral("OPZwSummary"));
    }
    if (IsServices()) {
      BomMode = true;
      BomIndex = -1;
    }
    return;
  }
  if (IsOP() && FIndexNumber == 0) {
    // The last account has no successor to trigger its subtotal, so one more line is printed for
    // it. EndReached then ends the report on the next call.
    EndReached = true;
    moreData = true;
    SwapIn(QStringLiteral("OPZwSummary"));
  } else if (IsCustomers()) {
    report->SetOptions(report->Options() & ~(LastPageFooter | onlyLastPageFooter | onlyFirstPageFooter));
    moreData = false;
  } else {
    moreData = false;
  }
}

// Keeps two things: the running total for names listed in SumNames, and the latest value of any
// name for later formulas. Once kMaxSums names are stored, a further new name is not kept.
void TZRGetReport::RecordValue(const QString& varName, double value) {
  const int sum = int(SumNames.indexOf(varName));
  if (sum >= 0 && sum < kMaxSums) Sums[size_t(sum)] += value;
  int at = int(ValueNames.indexOf(varName));
  if (at < 0 && ValueNames.size() < kMaxSums) {
    ValueNames << varName;
    at = int(ValueNames.size()) - 1;
  }
  if (at >= 0 && at < kMaxSums) Values[size_t(at)] = value;
}

void TZRGetReport::SumField(const QString& varName, QString& text) {
  QString t = text;
  // Thousands dots go before parsing, so "1.234,50" is added as 1234.5. Text that is no number
  // leaves sums and values untouched.
  t.remove(QLatin1Char('.'));
  double value = 0;
  if (!GermanFormat::TryStrToFloat(t.trimmed(), value)) return;
  RecordValue(varName, value);
}

// Resolves a name used in a formula: DB_ reads the current record, DB2_ the second table, and
// other names the values recorded for this line. An unknown name or field gives 0.
long double TZRGetReport::VariableValue(const QString& name) const {
  if (name.contains(QLatin1String("DB_")) && VAccess1) {
    const QString field = name.mid(3);
    return VAccess1->FindField(field) ? Number(VAccess1->FieldValue(field)) : 0;
  }
  if (name.contains(QLatin1String("DB2_")) && VAccess2) {
    const QString field = name.mid(4);
    return VAccess2->FindField(field) ? Number(VAccess2->FieldValue(field)) : 0;
  }
  const int at = int(ValueNames.indexOf(name));
  return at >= 0 && at < kMaxSums ? Values[size_t(at)] : 0;
}

// A formula starting with '@' is calculated and its result recorded, so later fields can use it.
// Otherwise the text names a running sum to print, and a leading '!' also sets that sum back to 0.
void TZRGetReport::EvaluateCalculatedField(TZRExpr* field, QString& text) {
  if (!field) return;
  QString formel = field->Formel();
  formel.remove(QLatin1Char('\r'));
  formel.remove(QLatin1Char('\n'));
  if (formel.startsWith(QLatin1Char('@'))) {
    FParser.ParseString = formel.mid(1);
    FParser.Parse();
    const double value = FParser.ParseFailed ? 0 : double(FParser.ParseValue);
    text = ZRLabel::FormatNumber(field->Format(), value);
    RecordValue(field->VarName(), value);
    return;
  }
  const bool reset = formel.startsWith(QLatin1Char('!'));
  if (reset) formel.remove(0, 1);
  const int at = int(SumNames.indexOf(formel));
  if (at < 0 || at >= kMaxSums) return;
  const double sum = Sums[size_t(at)];
  // A zero sum leaves the text as it came in.
  if (sum != 0) {
    switch (field->Datatype()) {
      case pftLongInt:
      case pftInteger: {
        if (std::floor(sum) != sum) break;  // decimals are no whole number: the text stays
        if (std::abs(sum) > double(std::numeric_limits<int32_t>::max())) {
          Messages::MessageDlg(QStringLiteral("Falscher Formelwert in einem Rechenfeld"), TMsgDlgType::mtInformation,
                               mbOK, QStringLiteral("Hinweis"));
          break;
        }
        text = QString::number(qint64(sum)).rightJustified(10, QLatin1Char(' '));
        break;
      }
      case pftReal:
      case pftDouble:
        text = ZRLabel::FormatNumber(field->Format(), sum);
        break;
      default:
        break;
    }
  }
  // Reached also when the sum was not printed, so the next group starts from 0 in every case.
  if (reset) Sums[size_t(at)] = 0;
}
