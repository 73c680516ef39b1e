/*
 * Imports a delimited text file into one of the program's database files, either as new records
 * or, in maintenance, as changes to existing ones. A kind picks the target file, and mappings say
 * which columns and constants fill which field. Import reads the file and passes its data lines to
 * ImportLines, which first applies the mappings to the cleared record buffer without storing
 * anything, and writes only if no fault was found. StoreLine relies on that order, because it
 * ignores the faults ApplyMapping reports. All writes run in one transaction under the run's
 * client id, so a failed or cancelled import leaves nothing behind.
 */
#include "DatenImpRun.h"

#include "BTRVIParams.h"
#include "ConvertError.h"
#include "DMGeraet.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "ImportTextFile.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PosImportLogic.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TransactionRetry.h"
#include "btrapi.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

namespace DatenImp {

namespace {

// The position in kKinds is the kind's number: KindOfItem returns it and TargetFileNumber indexes
// with it. A new row therefore has to match the order of the dk constants. The last two kinds
// share file 79 and are told apart only by DeviceLetter.
struct TKindDef {
  const char* Item;
  int FileNumber;
};

// The kinds in the order of the combo; the items are UTF-8.
constexpr TKindDef kKinds[dkKindCount] = {
    {"Kunden", 3},
    {"Lieferanten", 4},
    {"Personal", 5},
    {"Material", 6},
    {"Leistungen", 9},
    {"Langtexte", 10},
    {"Lieferantenpreise", 7},
    {"Wartungsprojekte", 75},
    {"Wartungsstandorte", 76},
    {"Wartungsanlagen", 77},
    {"Wartungsverträge", 78},
    {"Gerätedaten", 79},
    {"Messdaten", 79},
};

// The file of the long texts' formatted form, written beside the lines form.
constexpr int kRichTextFile = 11;
// The supplier view of the address file, for the supplier's name of a supplier price.
constexpr int kSupplierFile = 4;

// FromLines compares with exactly "True", case included, and reads any other text as false, so the
// spelling here is part of the preset format.
QString Flag(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

// Every data import is an engine client of its own, so that its transaction holds only its
// own work and no other window of the program joins or waits on it by accident.
QByteArray NewClientId() {
  // The counter makes ids differ between runs in this process; it is atomic, so runs created on
  // different threads do not draw the same number. Number 258 (0x0102) is stored low byte first:
  // byte 14 is 2 and byte 15 is 1. After 65536 ids the numbers repeat.
  static std::atomic<std::uint16_t> next{1};
  const std::uint16_t n = next++;
  QByteArray id(BTR_CLIENT_ID_SIZE, '\0');
  id[12] = 'D';
  id[13] = 'I';
  id[14] = char(n & 0xFF);
  id[15] = char(n >> 8);
  return id;
}

// ApplyMapping fits these types to the field's width and tests them against the code page. Other
// types skip both and are checked as numbers or by SetFieldValue.
bool IsTextField(const TVAField& f) {
  return f.Type == TVAFieldType::String || f.Type == TVAFieldType::LString || f.Type == TVAFieldType::ZString;
}

// A field the file does not have reads as 0, which Complete and CalcDiscount treat the same as a
// field left unfilled.
double Number(const TVAccess& target, const QString& name) {
  const TVAField* f = target.FindField(name);
  return f ? TVAFieldCodec::ToDouble(*f, target.Buffer(), target.BufferCapacity()) : 0.0;
}

void SetNumber(TVAccess& target, const QString& name, double value) {
  target.SetFieldValue(name, ImportMapping::FormatGeneral(value));
}

// The characters of Text that the code page cannot store (empty when it holds them all).
QString Unstorable(const QString& text, int codePage) {
  // For any other code page nothing is tested and the text passes as storable.
  if (codePage != TCodePages::cpOem && codePage != TCodePages::cpAnsi) return QString();
  QString missing;
  for (const QChar c : text) {
    const QString one(c);
    if (c.unicode() < 0x80 && c.unicode() >= 0x20) continue;
    // A character is storable if it survives the way to the code page and back; one that is lost
    // comes back as the replacement 0x01 and differs. Control characters are reported even if they
    // would survive. Each missing character is listed once.
    if (TCodePages::ToUnicode(TCodePages::FromUnicode(one, codePage, '\x01'), codePage) != one ||
        c.unicode() < 0x20) {
      if (!missing.contains(c)) missing += c;
    }
  }
  return missing;
}

// The value of every piece of a mapping for a data line, in order, and whether it joins the
// field's content (after the first piece, until an operator was applied).
struct TPieceValue {
  QString Value;
  bool Join = false;
};

// An operator piece does not produce a value; it waits in pending for the next column piece that
// has one. Its first character is the operation and the rest the operand: "*2" before a column
// holding 10 gives 20, and "%50" before 200 gives 100. Constants neither use nor clear a waiting
// operator.
std::vector<TPieceValue> PieceValues(const ImportMapping::TMapping& m, QStringView line, QChar separator,
                                     bool quotes) {
  std::vector<TPieceValue> out;
  QString pending;
  bool applied = false;
  for (size_t i = 0; i < m.Pieces.size(); ++i) {
    const ImportMapping::TPiece& p = m.Pieces[i];
    if (p.Kind == ImportMapping::TPiece::pkOperator) {
      // A later operator replaces one still waiting, while an operator without text leaves the
      // waiting one in place.
      if (!p.Text.isEmpty()) pending = p.Text;
      continue;
    }
    TPieceValue v;
    if (p.Kind == ImportMapping::TPiece::pkConstant) {
      v.Value = p.Text;
    } else if (p.Kind == ImportMapping::TPiece::pkColumn) {
      v.Value = GetColumn(line, p.Column, separator, quotes).trimmed();
      // An empty column or a lone quotation mark does not use up the operator; it stays for the
      // next column.
      if (!pending.isEmpty() && !v.Value.isEmpty() && v.Value != QLatin1String("\"")) {
        double a = 0, b = 0;
        // If either side is not a number, the column's text is kept as it is, but the operator
        // still counts as applied.
        if (TVAFieldCodec::ParseNumber(v.Value, a) && TVAFieldCodec::ParseNumber(pending.mid(1), b)) {
          double r = a;
          switch (pending[0].unicode()) {
            case u'%': r = a * b * 0.01; break;
            case u'*': r = a * b; break;
            case u'+': r = a + b; break;
            case u'-': r = a - b; break;
            case u'/': r = a / b; break;
            default: break;
          }
          // A division by zero gives no finite result, so the column's own value stays: 5 with
          // "/0" remains 5.
          if (std::isfinite(r)) v.Value = ImportMapping::FormatGeneral(r);
        }
        pending.clear();
        applied = true;
      }
    }
    // Evaluated after the operator has been handled, so the calculated piece itself no longer
    // joins. It and all pieces after it replace the field's content in ApplyMapping.
    v.Join = i > 0 && !applied;
    out.push_back(v);
  }
  return out;
}

// The value a mapping gives, its pieces joined by one blank.
QString MappingValue(const ImportMapping::TMapping& m, QStringView line, QChar separator, bool quotes) {
  // Blank pieces are left out so that they add no extra blank: "A", "" and "B" give "A B". Join is
  // not consulted here; it matters only where ApplyMapping writes piece by piece.
  QString out;
  for (const TPieceValue& v : PieceValues(m, line, separator, quotes)) {
    if (v.Value.trimmed().isEmpty()) continue;
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += v.Value;
  }
  return out.trimmed();
}

// The first mapping with this target wins, whatever its case. The pointer refers into the vector
// and holds only while the vector is unchanged.
const ImportMapping::TMapping* MappingFor(const std::vector<ImportMapping::TMapping>& mappings,
                                          const char* target) {
  for (const auto& m : mappings)
    if (m.Target.compare(QLatin1String(target), Qt::CaseInsensitive) == 0) return &m;
  return nullptr;
}

// The transaction operations need no file, so the position block, key and data are empty. What
// ties the call to the run's open files is the client id. It is copied because the call takes a
// writable pointer, and FClientId must keep its value.
int Call(int op, const QByteArray& clientId) {
  std::uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
  std::uint8_t key[256] = {};
  std::uint16_t len = 0;
  QByteArray id = clientId;
  return BTRCALLID(std::uint16_t(op), pb, nullptr, &len, key, 255, 0, id.data());
}

}  // namespace

// ---- kinds ----

const QStringList& KindItems() {
  static const QStringList items = [] {
    QStringList l;
    for (const TKindDef& k : kKinds) l << QString::fromUtf8(k.Item);
    return l;
  }();
  return items;
}

// Gives -1 for an unknown item. The comparison is case sensitive; only blanks at the ends are
// ignored.
int KindOfItem(const QString& item) { return int(KindItems().indexOf(item.trimmed())); }

int TargetFileNumber(int kind) { return kind >= 0 && kind < dkKindCount ? kKinds[kind].FileNumber : -1; }

// Records of these kinds need the field KZ filled; ImportLines reports each line that leaves it
// empty.
bool IsAddressKind(int kind) { return kind == dkKunden || kind == dkLieferanten || kind == dkPersonal; }

// For these kinds an insert would not report an equal key, so StoreLine looks for the record
// itself before inserting.
bool KeyAllowsDuplicates(int kind) {
  return kind == dkLieferantenpreise || kind == dkWartungsstandorte || kind == dkWartungsanlagen ||
         kind == dkWartungsvertraege;
}

// ---- presets ----

QStringList TPreset::Lines() const {
  // The order is the file format: FromLines reads the first eight lines by position and takes
  // everything from index 8 on as mappings. The mask shares the source's line, so "a.csv" with
  // mask "M1" is written as "a.csv#M1"; without a mask there is no "#".
  QStringList l;
  l << Kind << (Mask.isEmpty() ? Source : Source + QLatin1Char('#') + Mask) << Separator
    << QString::number(StartLine) << Flag(FirstLineData) << Flag(DosWin) << Flag(Quotes) << Flag(Wage);
  l << Mappings;
  return l;
}

// A preset with too few lines is accepted: missing texts are empty, missing flags false, and a
// missing or unreadable start line is 0, which skips no lines before the captions.
TPreset TPreset::FromLines(const QStringList& lines) {
  TPreset p;
  const auto at = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
  p.Kind = at(0);
  const QString source = at(1);
  const qsizetype hash = source.indexOf(QLatin1Char('#'));
  p.Source = hash < 0 ? source : source.left(hash);
  p.Mask = hash < 0 ? QString() : source.mid(hash + 1);
  p.Separator = at(2);
  p.StartLine = at(3).trimmed().toInt();
  p.FirstLineData = at(4) == QLatin1String("True");
  p.DosWin = at(5) == QLatin1String("True");
  p.Quotes = at(6) == QLatin1String("True");
  p.Wage = at(7) == QLatin1String("True");
  for (int i = 8; i < lines.size(); ++i)
    if (!lines[i].trimmed().isEmpty()) p.Mappings << lines[i];
  return p;
}

bool WritePreset(const QString& path, const TPreset& preset, QString* error) {
  return PosImport::WritePresetFile(path, preset.Lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                    error);
}

// On failure the caller's preset keeps its old values; error may be null.
bool ReadPreset(const QString& path, TPreset* preset, QString* error) {
  QStringList lines;
  if (!PosImport::ReadPresetFile(path, &lines)) {
    if (error) *error = QStringLiteral("Fehler beim Einlesen der Voreinstellungsdatei.");
    return false;
  }
  *preset = TPreset::FromLines(lines);
  return true;
}

// ---- columns ----

QString GetColumn(QStringView line, int n, QChar separator, bool quotes) {
  // Columns count from 1, since 0 stands for the constant in the column list. Quotation marks are
  // turned into blanks here rather than handled by ImportMapping::GetColumn; PieceValues trims the
  // outer ones, so a quoted Rohr arrives as Rohr.
  if (n < 1) return QString();
  QString text = ImportMapping::GetColumn(line, n, separator, false).toString();
  for (QChar& c : text)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (quotes && c == QLatin1Char('"'))) c = QLatin1Char(' ');
  return text;
}

// Cuts the first field off line together with its separator, so repeated calls walk through the
// columns: "a;b" returns "a" and leaves "b". Trimming comes before the quotation marks are
// removed, so blanks inside them stay.
QString TakeField(QString& line, QChar separator, bool quotes) {
  const qsizetype at = line.indexOf(separator);
  QString field = at < 0 ? line : line.left(at);
  line = at < 0 ? QString() : line.mid(at + 1);
  field = field.trimmed();
  if (quotes) field.remove(QLatin1Char('"'));
  field.remove(QLatin1Char('\r'));
  field.remove(QLatin1Char('\n'));
  return field;
}

// The constant takes index 0, which makes each later index equal to its column number. The loop
// ends once nothing is left, so "a;" lists one column and not an empty second one.
QStringList SourceColumns(const QString& captionLine, QChar separator, bool quotes) {
  QStringList out{QStringLiteral("00 | KONSTANTE")};
  QString rest = captionLine;
  int n = 0;
  while (!rest.isEmpty()) out << ImportMapping::ColumnItem(++n, TakeField(rest, separator, quotes));
  return out;
}

int LinesBeforeCaptions(int startLine) { return startLine >= 2 ? startLine : 0; }

int LinesBeforeData(int startLine, bool firstLineData) {
  return LinesBeforeCaptions(startLine) + (firstLineData ? 0 : 1);
}

QString DeviceLetter(int kind) {
  return kind == dkGeraetedaten ? QStringLiteral("G") : kind == dkMessdaten ? QStringLiteral("M") : QString();
}

// Mask fields are offered by DeviceTargets with a leading number, while fields of the file are
// addressed by name; the leading digit tells them apart.
bool IsSlotTarget(const QString& target) { return target.size() >= 6 && target[0].isDigit(); }

QStringList DeviceTargets(const TDMGeraet& devices) {
  QStringList out;
  // The number is the entry's position among all mask entries plus one, so entries that hold no
  // data leave gaps. ApplySlot subtracts one to find the entry again, so the gaps must not be
  // closed. A data field at index 2 with type S and width 5 starts with "03 S 05".
  const auto& fields = devices.Fields();
  for (int i = 0; i < int(fields.size()); ++i) {
    if (!fields[size_t(i)].IsDataField()) continue;
    out << QStringLiteral("%1 %2 %3 %4")
               .arg(i + 1, 2, 10, QLatin1Char('0'))
               .arg(fields[size_t(i)].FieldType)
               .arg(fields[size_t(i)].Width, 2, 10, QLatin1Char('0'))
               .arg(fields[size_t(i)].Caption);
  }
  return out;
}

// A discount already present is kept, and a missing price leaves the field alone, which also
// avoids dividing by zero. Purchase 75 and list 100 give (1 - 0.75) * 100 = 25; a purchase price
// above the list price gives a negative discount.
void CalcDiscount(TVAccess& target, const QString& discount, const QString& purchase, const QString& list) {
  const double p = Number(target, purchase), l = Number(target, list);
  if (Number(target, discount) != 0 || p == 0 || l == 0) return;
  SetNumber(target, discount, (1 - p / l) * 100);
}

// ---- texts ----

QString MissingKzText() {
  return QStringLiteral(
      "Die Adresszuordnung benötigt eine eindeutiges Kennzeichen!\r"
      "Das Datenbankfeld \"KZ\" wurde nicht mit der entsprechenden\r"
      "Information gefüllt!\r"
      "Setzten Sie über die \"Konstante\" folgendes Kennzeichen:\r"
      "für: Kunden = \"D\" | Lieferanten = \"K\" | Personal = \"P\"\r"
      "DIE ÜBERNAHME WIRD ANGEHALTEN!");
}

QString DuplicateText() {
  return QStringLiteral("Datensatz schon angelegt!\rLöschen Sie die bereits übernommenen Daten!");
}

QString NothingTakenText() { return QStringLiteral("Es wurden keine Daten übernommen."); }

QString AbortText(int line, int status) {
  return QStringLiteral("Der Datenimport wurde abgebrochen (Zeile %1, Status %2). ").arg(line).arg(status) +
         NothingTakenText();
}

// The limit is written out in the text, so it has to be changed together with kMaxLines, which
// Import tests.
QString TooManyLinesText() { return QStringLiteral("Die Datei hat mehr als 1000000 Datenzeilen."); }

QString SourceMissingText() { return QStringLiteral("Datenquelle nicht gefunden!"); }

// ---- options ----

TOptions TOptions::FromPreset(const TPreset& preset) {
  // An unknown kind gives -1 and becomes 0, the first entry of the combo. Wage rate, revenue
  // account and the text settings are not part of a preset; TakeCompanyParameters supplies them.
  TOptions o;
  o.Kind = std::max(0, KindOfItem(preset.Kind));
  o.Separator = preset.Separator;
  o.StartLine = preset.StartLine;
  o.FirstLineData = preset.FirstLineData;
  o.DosWin = preset.DosWin;
  o.Quotes = preset.Quotes;
  o.Wage = preset.Wage;
  o.Mask = preset.Mask;
  return o;
}

void TOptions::TakeCompanyParameters(TGetFir_Para& para) {
  RevenueAccount = para.GetEkto2();
  WageRate = para.CalcBMLohn();
  Anschrift12 = BTRVI::Anschrift12;
  // Size 0 tells MemoLines to keep the application font's own size.
  LongTextPointSize = BTRVI::LTnoZoom ? BTRVI::LTInitSize : 0;
}

// Breaks the text as a memo of that width would show it, because the long text is stored line by
// line. The breaks depend on the application font, so the same text can be split differently under
// another font or size.
QStringList MemoLines(const QString& text, int pointSize) {
  // The memo is 250 pixels wide; its frame and inner margins leave 240 for the text.
  constexpr qreal kTextWidth = 240;
  QFont font = QGuiApplication::font();
  if (pointSize > 0) font.setPointSize(pointSize);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QStringList out;
  QString normalised = text;
  // The pair is replaced first; replacing the single carriage return first would turn each "\r\n"
  // into two line ends.
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width has to be set before the line's start and length are read, since it decides how
      // much text fits.
      line.setLineWidth(kTextWidth);
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
      out << piece;
      ++lines;
    }
    layout.endLayout();
    // Each paragraph gives at least one line, so blank lines in the text are kept.
    if (lines == 0) out << QString();
  }
  return out;
}

// ---- the run ----

struct TRun::TFiles {
  // Keyed by file number, not kind, so kinds on the same file share a control. The controls stay
  // open for the whole run and are closed by the destructor.
  std::map<int, std::unique_ptr<TVAccess>> Open;
  std::map<int, std::unique_ptr<TVAccess>> Probe;  // a second control for the equal-key reads
};

TRun::TRun(TForm_Controll& formControll)
    : FFormControll(formControll), FClientId(NewClientId()), F(std::make_unique<TFiles>()) {}

TRun::~TRun() {
  for (auto& [n, c] : F->Open) c->Close();
  for (auto& [n, c] : F->Probe) c->Close();
}

namespace {
std::unique_ptr<TVAccess> OpenOn(TForm_Controll& fc, int number, const QByteArray& clientId) {
  auto c = std::make_unique<TVAccess>();
  // The id must be set before the table is opened, so that the control's reads and writes belong
  // to the run's transaction.
  c->SetClientId(clientId);
  if (!fc.OpenTable(number, c.get()) || !c->IsOpen()) return nullptr;
  c->SetIndexNumber(0);
  return c;
}
}  // namespace

// Opens the file on first use and returns the same control afterwards; F keeps ownership. The
// result is null for an unknown kind or a file that cannot be opened.
TVAccess* TRun::Target(int kind) {
  const int number = TargetFileNumber(kind);
  if (number < 0) return nullptr;
  auto& c = F->Open[number];
  if (!c) c = OpenOn(FFormControll, number, FClientId);
  return c.get();
}

int TRun::Transaction(int op) { return Call(op, FClientId); }

// Both passes call this: the check pass to collect faults, StoreLine to fill the record. A new
// reason for refusal must therefore already show in the check pass, because StoreLine drops the
// result. On false, fault holds the reason and pieces before the failing one may already be in the
// buffer.
bool TRun::ApplyMapping(TVAccess& target, int kind, const ImportMapping::TMapping& mapping, QStringView line,
                        const TOptions& options, QString* fault) {
  if (mapping.BadPiece >= 0) {
    *fault = QStringLiteral("Die Zuordnung \"%1\" hat keine Spaltennummer.").arg(mapping.Line);
    return false;
  }
  if (mapping.Target.isEmpty()) return true;
  const QChar separator = ImportMapping::SeparatorChar(options.Separator);
  const std::vector<TPieceValue> values = PieceValues(mapping, line, separator, options.Quotes);
  // The long text's lines are made when the record is stored, from the whole value.
  if (kind == dkLangtexte && mapping.Target.compare(QLatin1String("Line1"), Qt::CaseInsensitive) == 0) {
    const QString text = MappingValue(mapping, line, separator, options.Quotes);
    const QString missing = Unstorable(text, target.DataCodePage());
    if (!missing.isEmpty()) {
      *fault = QStringLiteral("Zeichen, die die Zieldatei nicht speichern kann (%1), im Feld %2.")
                   .arg(missing, mapping.Target);
      return false;
    }
    return true;
  }
  if ((kind == dkGeraetedaten || kind == dkMessdaten) && IsSlotTarget(mapping.Target))
    return ApplySlot(mapping.Target, MappingValue(mapping, line, separator, options.Quotes), fault);
  const TVAField* field = target.FindField(mapping.Target);
  if (!field) {
    *fault = QStringLiteral("Das Feld %1 gibt es in der Zieldatei nicht.").arg(mapping.Target);
    return false;
  }
  for (const TPieceValue& piece : values) {
    QString value = piece.Value;
    if (value.trimmed().isEmpty()) continue;  // an empty value writes nothing
    // A joining piece is appended to what the field holds: "Rohr" followed by "DN 50" gives "Rohr
    // DN 50". Other pieces replace the content.
    if (piece.Join) {
      const QString current = target.FieldValue(mapping.Target).trimmed();
      if (!current.isEmpty()) value = current + QLatin1Char(' ') + value;
    }
    if (IsTextField(*field)) {
      // A length-prefixed text keeps one byte of its length for the count.
      const int width = field->Type == TVAFieldType::String ? field->Size : field->Size - 1;
      // The text is fitted to the field before the character test, so the test sees only what
      // would be stored.
      if (value.size() > width) value = TForm_Controll::LeftJustify(value, width);
      const QString missing = Unstorable(value, target.DataCodePage());
      if (!missing.isEmpty()) {
        *fault = QStringLiteral("Zeichen, die die Zieldatei nicht speichern kann (%1), im Feld %2.")
                     .arg(missing, mapping.Target);
        return false;
      }
      target.SetFieldValue(mapping.Target, value);
      continue;
    }
    // The parsed number is used only for this test, which gives a clearer message; SetFieldValue
    // below receives the text and refuses what the field cannot take.
    if (TVAFieldCodec::IsNumeric(*field)) {
      double number = 0;
      if (!TVAFieldCodec::ParseNumber(value, number)) {
        *fault = QStringLiteral("\"%1\" ist keine Zahl (Feld %2).").arg(value, mapping.Target);
        return false;
      }
    }
    if (!target.SetFieldValue(mapping.Target, value)) {
      *fault = QStringLiteral("\"%1\" passt nicht in das Feld %2.").arg(value, mapping.Target);
      return false;
    }
  }
  return true;
}

// Writes into the block of the device module, not into the target's buffer, so Devices must have
// loaded the mask before. A target starting with "03" addresses entry 2.
bool TRun::ApplySlot(const QString& target, QString value, QString* fault) {
  const int entry = target.left(2).toInt() - 1;
  const int width = target.mid(4, 2).trimmed().toInt();
  if (!FDevices || entry < 0 || entry >= FDevices->EntryCount() || FDevices->SlotOf(entry) == 0) {
    *fault = QStringLiteral("Das Maskenfeld %1 hat keinen Platz im Gerätedatensatz.").arg(target.left(2));
    return false;
  }
  // Tested after the place in the record, so a mapping to a mask field without a place is a fault
  // even on lines where its column is empty.
  if (value.isEmpty()) return true;  // an empty value writes nothing
  const QChar type = FDevices->Fields()[size_t(entry)].FieldType;
  if (type == QLatin1Char('S')) {
    if (width < 3) {
      // Truth words in German or English become J or N whatever their case, so "Wahr" gives J;
      // other text passes unchanged.
      const QString upper = value.toUpper();
      if (upper == QLatin1String("FALSCH") || upper == QLatin1String("FALSE")) value = QStringLiteral("N");
      if (upper == QLatin1String("WAHR") || upper == QLatin1String("TRUE")) value = QStringLiteral("J");
    }
    value = value.left(TDMGeraet::kMaxText);
    const QString missing = Unstorable(value, TCodePages::cpOem);
    if (!missing.isEmpty()) {
      *fault = QStringLiteral("Zeichen, die die Zieldatei nicht speichern kann (%1), im Maskenfeld %2.")
                   .arg(missing, target.left(2));
      return false;
    }
  }
  if (!FDevices->SetValueText(entry, value)) {
    *fault = type == QLatin1Char('I')
                 ? QStringLiteral("\"%1\" ist keine ganze Zahl von -32768 bis 32767 (Maskenfeld %2).").arg(value, target.left(2))
                 : QStringLiteral("\"%1\" ist kein Wert für das Maskenfeld %2.").arg(value, target.left(2));
    return false;
  }
  // A value that the file would give back otherwise (a byte 255 is stored as 0) is refused.
  if (FDevices->ReadBackValueText(entry) != FDevices->ValueText(entry)) {
    *fault = QStringLiteral("\"%1\" kann im Maskenfeld %2 nicht gespeichert werden.").arg(value, target.left(2));
    return false;
  }
  return true;
}

TDMGeraet* TRun::Devices(const QString& mask, QString* error) {
  if (!FDevices) {
    FDevices = std::make_unique<TDMGeraet>();
    // The module's file on the run's client, so that its writes belong to the run's transaction.
    TVAccess& a = FDevices->Access();
    // The module's file is closed and opened again because the client id has to be in place when
    // Open is called.
    a.Close();
    a.SetClientId(FClientId);
    if (a.Open() != 0) {
      FDevices.reset();
      *error = QStringLiteral("Die Gerätedaten können nicht geöffnet werden (Status %1).").arg(a.Status());
      return nullptr;
    }
    a.SetIndexNumber(0);
    FMask.clear();
  }
  // The mask is loaded again only when it changes. FMask is cleared before and set only after a
  // successful load, so a mask that failed is not taken for the loaded one at the next call.
  if (FMask != mask) {
    FMask.clear();
    bool loaded = false;
    try {
      loaded = FDevices->LoadDeviceForm(false, mask);
    } catch (const EConvertError& e) {
      *error = QStringLiteral("Die Maske %1 ist fehlerhaft: %2").arg(mask, QString::fromUtf8(e.what()));
      return nullptr;
    }
    if (!loaded) {
      *error = QStringLiteral("Die Maske %1 wurde nicht gefunden.").arg(mask);
      return nullptr;
    }
    FMask = mask;
  }
  return FDevices.get();
}

// Runs after the mappings, so account, factor and discount are filled only where the line left 0.
// The wage options instead replace Preiszeit or Netto1 even if a column filled them.
void TRun::Complete(TVAccess& target, int kind, const TOptions& options) {
  if (kind == dkMaterial) {
    if (Number(target, QStringLiteral("ErloesKto")) == 0 && !options.RevenueAccount.trimmed().isEmpty())
      target.SetFieldValue(QStringLiteral("ErloesKto"), options.RevenueAccount.trimmed());
    if (Number(target, QStringLiteral("KalkFaktor")) == 0) SetNumber(target, QStringLiteral("KalkFaktor"), 1);
    CalcDiscount(target, QStringLiteral("Rabatt1"), QStringLiteral("Einkauf"), QStringLiteral("Verkauf"));
    // The rate is per 60 units of time: rate 48 and time 15 give 48 * 15 / 60 = 12.
    if (options.Wage)
      SetNumber(target, QStringLiteral("Preiszeit"), options.WageRate * Number(target, QStringLiteral("Zeit")) / 60);
  } else if (kind == dkLieferantenpreise) {
    CalcDiscount(target, QStringLiteral("Rab1"), QStringLiteral("EK"), QStringLiteral("VK"));
  } else if (kind == dkLeistungen && options.Wage) {
    SetNumber(target, QStringLiteral("Netto1"), options.WageRate * Number(target, QStringLiteral("Zeit1")) / 60);
    double ep = 0;
    // Netto1 has just been recalculated, so the sum of the five parts already contains the new
    // wage share.
    for (int i = 1; i <= 5; ++i) ep += Number(target, QStringLiteral("Netto%1").arg(i));
    SetNumber(target, QStringLiteral("EP"), ep);
  }
}

// Shows the messages as well as returning the result; ImportLines only returns it. Every early
// return happens before anything is written.
TResult TRun::Import(const QString& sourcePath, const QStringList& mappings, const TOptions& options) {
  TResult result;
  if (!QFileInfo::exists(sourcePath)) {
    result.Outcome = TResult::roUnreadable;
    result.Message = SourceMissingText();
    Messages::ShowInformation(result.Message);
    return result;
  }
  TImportTextFile file;
  QString error;
  if (!file.Open(sourcePath, kMaxMegabytes, options.DosWin, &error)) {
    result.Outcome = TResult::roUnreadable;
    result.Message = error + QLatin1Char('\r') + NothingTakenText();
    Messages::ShowInformation(result.Message);
    return result;
  }
  const int skip = LinesBeforeData(options.StartLine, options.FirstLineData);
  QStringList lines;
  // Only data lines count towards the limit, and it is tested before they are copied.
  if (file.LineCount() - skip > kMaxLines) {
    result.Outcome = TResult::roUnreadable;
    result.Message = TooManyLinesText() + QLatin1Char('\r') + NothingTakenText();
    Messages::ShowInformation(result.Message);
    return result;
  }
  for (int i = skip; i < file.LineCount(); ++i) lines << file.Line(i);
  // The number passed on is the first data line's position in the file, so messages name the line
  // the user finds there: with 6 lines skipped it is 7.
  result = ImportLines(lines, skip + 1, mappings, options);
  if (result.Outcome == TResult::roDone && file.ReplacedCount() > 0) {
    // Characters no character set of the program holds came in as "¿": the user should know.
    result.Message += QLatin1Char('\r') + file.ReplacementHint();
  }
  if (result.Outcome == TResult::roDone && result.Existing > 0) Messages::ShowInformation(DuplicateText());
  Messages::ShowInformation(result.Message);
  return result;
}

// Faults, a refused start or a cancelled check return before a transaction is begun. With no data
// lines the run still ends as done, with both counts 0.
TResult TRun::ImportLines(const QStringList& lineList, int firstLineNumber, const QStringList& mappingLines,
                          const TOptions& options) {
  TResult result;
  const int kind = options.Kind;
  if (kind == dkGeraetedaten || kind == dkMessdaten) {
    QString error;
    // The mask has to be loaded before the check pass, because ApplySlot looks up each entry's
    // type and place in it.
    if (!Devices(options.Mask, &error)) {
      result.Outcome = TResult::roUnreadable;
      result.Message = error + QLatin1Char('\r') + NothingTakenText();
      return result;
    }
  }
  TVAccess* target = Target(kind);
  if (!target) {
    result.Outcome = TResult::roAborted;
    result.AbortStatus = B_FILE_NOT_OPEN;
    result.Message = AbortText(0, B_FILE_NOT_OPEN);
    return result;
  }
  std::vector<ImportMapping::TMapping> mappings;
  for (const QString& m : mappingLines)
    if (!m.trimmed().isEmpty()) mappings.push_back(ImportMapping::ParseMapping(m));
  std::vector<QString> lines(lineList.begin(), lineList.end());
  const int total = int(lines.size());

  // The check pass: every mapping on every line, nothing written.
  int firstMissingKz = 0;
  for (int i = 0; i < total; ++i) {
    const int number = firstLineNumber + i;
    // The callback cancels by returning true. It is asked in both passes, with the line's number
    // in the file and the count of data lines, so the number can exceed the total.
    if (OnLine && OnLine(number, total)) {
      result.Outcome = TResult::roCancelled;
      result.Message = QStringLiteral("Der Datenimport wurde abgebrochen (Zeile %1). ").arg(number) + NothingTakenText();
      return result;
    }
    if (lines[size_t(i)].trimmed().isEmpty()) continue;
    // Without clearing, joined pieces would be appended to the previous line's values, and the KZ
    // test below could see an old mark.
    target->ClearBuffer();
    if (FDevices) FDevices->ClearBlock();
    const auto fault = [&](const QString& reason) {
      // Every fault is counted, but only the first kMaxFaults are kept as text; the difference
      // becomes the closing "weitere Fehler" line.
      ++result.FaultCount;
      if (result.Faults.size() < kMaxFaults) result.Faults << QStringLiteral("Zeile %1: %2").arg(number).arg(reason);
    };
    for (const auto& m : mappings) {
      QString reason;
      if (!ApplyMapping(*target, kind, m, lines[size_t(i)], options, &reason)) fault(reason);
    }
    // Tested after all mappings, since a column or a constant may supply the mark.
    if (IsAddressKind(kind) && target->FieldValue(QStringLiteral("KZ")).trimmed().isEmpty()) {
      if (!firstMissingKz) firstMissingKz = number;
      fault(QStringLiteral("Das Datenbankfeld \"KZ\" ist leer."));
    }
  }
  target->ClearBuffer();
  if (result.FaultCount > 0) {
    result.Outcome = TResult::roFaults;
    QStringList text;
    if (firstMissingKz) text << MissingKzText() << QStringLiteral("Zeile %1.").arg(firstMissingKz) << QString();
    text << result.Faults;
    if (result.FaultCount > result.Faults.size())
      text << QStringLiteral("… und %1 weitere Fehler.").arg(result.FaultCount - result.Faults.size());
    text << NothingTakenText();
    result.Message = text.join(QLatin1Char('\r'));
    return result;
  }

  // The write pass: one transaction, tried again while another one holds what it needs.
  TransactionRetry::TBackOff backOff;
  for (;;) {
    // Each attempt starts again at the first line, so the counts start at 0 and the supplier's
    // name is read anew.
    result.Taken = result.Existing = 0;
    FSupplierLooked = false;
    int failedLine = 0;
    int status = Transaction(B_BEGIN_TRAN);
    if (status == 0) {
      // Three outcomes: 0 for all lines stored, a positive engine status, or a negative value for
      // a cancel that has already aborted the transaction.
      status = WritePass(lines, firstLineNumber, mappings, options, &result, &failedLine);
      if (status == 0) {
        status = Transaction(B_END_TRAN);
        if (status == 0) break;
      } else if (status > 0) {
        // Undoes the lines stored so far before another attempt or the final message.
        Transaction(B_ABORT_TRAN);
      }
    }
    if (status < 0) {  // cancelled: the pass has aborted its transaction
      result.Outcome = TResult::roCancelled;
      result.Taken = result.Existing = 0;
      result.Message =
          QStringLiteral("Der Datenimport wurde abgebrochen (Zeile %1). ").arg(failedLine) + NothingTakenText();
      return result;
    }
    // If Again accepts the status, the whole pass is repeated; otherwise the line and status of
    // this last attempt are reported.
    if (backOff.Again(status, [] {})) continue;
    result.Outcome = TResult::roAborted;
    result.Taken = result.Existing = 0;
    result.AbortLine = failedLine;
    result.AbortStatus = status;
    result.Message = AbortText(failedLine, status);
    return result;
  }
  result.Outcome = TResult::roDone;
  result.Message = QStringLiteral("Datenimport beendet!\r%1 Datensätze übernommen, %2 schon vorhanden.")
                       .arg(result.Taken)
                       .arg(result.Existing);
  return result;
}

// Stops at the first line with a non-zero status and leaves the abort to ImportLines; only a
// cancel aborts here. failedLine is set before the line is handled, so it names the line at which
// the pass stopped.
int TRun::WritePass(const std::vector<QString>& lines, int firstLineNumber,
                    const std::vector<ImportMapping::TMapping>& mappings, const TOptions& options, TResult* result,
                    int* failedLine) {
  TVAccess& target = *Target(options.Kind);
  const int total = int(lines.size());
  for (int i = 0; i < total; ++i) {
    const int number = firstLineNumber + i;
    *failedLine = number;
    if (OnLine && OnLine(number, total)) {
      Transaction(B_ABORT_TRAN);
      return -1;
    }
    if (lines[size_t(i)].trimmed().isEmpty()) continue;
    bool existing = false;
    const int status = StoreLine(target, lines[size_t(i)], mappings, options, &existing);
    if (status != 0) return status;
    if (existing)
      ++result->Existing;
    else
      ++result->Taken;
  }
  return 0;
}

// Returns 0 for a stored line and also for one whose record is already there, which existing
// marks; any other status ends the pass.
int TRun::StoreLine(TVAccess& target, const QString& line, const std::vector<ImportMapping::TMapping>& mappings,
                    const TOptions& options, bool* existing) {
  const int kind = options.Kind;
  const QChar separator = ImportMapping::SeparatorChar(options.Separator);
  target.ClearBuffer();
  target.SetIndexNumber(0);
  // Every device starts from an empty block: a column left empty must not take the value of
  // the line before.
  const bool device = kind == dkGeraetedaten || kind == dkMessdaten;
  if (device && FDevices) FDevices->ClearBlock();

  // The update search: the existing record is read into the buffer, the mappings change it.
  bool found = false;
  QString supplier;
  if (kind == dkLieferantenpreise) {
    if (const auto* m = MappingFor(mappings, "LifNr")) supplier = MappingValue(*m, line, separator, options.Quotes);
  }
  // A supplier price is searched by article and supplier together, so without a supplier number no
  // search is made. When a record is found, columns left empty keep its values, because an empty
  // value writes nothing.
  if (options.Maintenance && (kind == dkMaterial || kind == dkLieferantenpreise)) {
    const auto* article = MappingFor(mappings, kind == dkMaterial ? "M_Konto" : "P_Konto");
    if (article && (kind == dkMaterial || !supplier.isEmpty())) {
      target.SetFieldValue(QString::fromLatin1(kind == dkMaterial ? "M_Konto" : "P_Konto"),
                           MappingValue(*article, line, separator, options.Quotes));
      if (kind == dkLieferantenpreise) target.SetFieldValue(QStringLiteral("LifNr"), supplier);
      const int status = target.GetEqual();
      if (status == 0)
        found = true;
      else if (status != B_KEY_VALUE_NOT_FOUND)
        return status;
      // Removes the search key, so that the new record starts empty.
      if (!found) target.ClearBuffer();
    }
  }
  // The supplier's name for a supplier price without one, looked up once per supplier.
  if (kind == dkLieferantenpreise && !supplier.isEmpty() && (!FSupplierLooked || supplier != FSupplierNumber)) {
    FSupplierLooked = true;
    FSupplierNumber = supplier;
    FSupplierName.clear();
    auto& adr = F->Open[kSupplierFile];
    if (!adr) adr = OpenOn(FFormControll, kSupplierFile, FClientId);
    if (adr) {
      adr->ClearBuffer();
      adr->SetIndexNumber(0);
      adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("K"));
      adr->SetFieldValue(QStringLiteral("Konto"), supplier);
      if (adr->GetEqual() == 0) {
        const QString branche = adr->FieldValue(QStringLiteral("Branche")).trimmed();
        // The name comes from Branche when that is filled and Anschrift12 is not 1, otherwise from
        // Bezeichn.
        FSupplierName = options.Anschrift12 != 1 && !branche.isEmpty()
                            ? branche
                            : adr->FieldValue(QStringLiteral("Bezeichn")).trimmed();
      } else {
        FSupplierName.clear();
      }
    }
  }

  for (const auto& m : mappings) {
    QString reason;
    ApplyMapping(target, kind, m, line, options, &reason);  // checked by the check pass
  }
  Complete(target, kind, options);

  if (kind == dkLangtexte) {
    const auto* m = MappingFor(mappings, "Line1");
    const QString text = m ? MappingValue(*m, line, separator, options.Quotes) : QString();
    if (text.isEmpty()) return 0;
    const QString kennung = target.FieldValue(QStringLiteral("kennung")).trimmed();
    const QString account = target.FieldValue(QStringLiteral("Pos_konto")).trimmed();
    auto& rich = F->Open[kRichTextFile];
    if (!rich) rich = OpenOn(FFormControll, kRichTextFile, FClientId);
    if (!rich) return B_FILE_NOT_OPEN;
    // Both files are open under the run's client id, so the lines form and the formatted form are
    // stored or undone together.
    TLongTextStore store(&target, rich.get());
    return store.Save(TLongTextKey::Owner(kennung.isEmpty() ? QLatin1Char(' ') : kennung[0], account), QByteArray(),
                      MemoLines(text, options.LongTextPointSize));
  }
  // For devices the target's buffer only carries Konto, StOrtNr and AnlNr to the module; the mask
  // values are already in its own block. A duplicate key counts as an existing record and does not
  // end the pass.
  if (device) {
    if (!FDevices) return B_FILE_NOT_OPEN;
    bool isNew = true;
    const int status = FDevices->WriteDeviceData(isNew, DeviceLetter(kind), target.FieldValue(QStringLiteral("Konto")),
                                                 target.FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                                                 target.FieldValue(QStringLiteral("AnlNr")).trimmed());
    if (status == B_DUPLICATE_KEY_VALUE) {
      *existing = true;
      return 0;
    }
    return status;
  }
  // A name given by a mapping has priority; the looked-up one fills only an empty field.
  if (kind == dkLieferantenpreise && FSupplierLooked && !FSupplierName.isEmpty() &&
      target.FieldValue(QStringLiteral("Name")).trimmed().isEmpty())
    target.SetFieldValue(QStringLiteral("Name"), FSupplierName);

  // Has to come before the search below, which would find the very record being changed and count
  // it as already there.
  if (found) return target.Update();
  if (KeyAllowsDuplicates(kind)) {
    // Key 0 allows equal values here: an equal key is a record already there.
    auto& probe = F->Probe[TargetFileNumber(kind)];
    if (!probe) probe = OpenOn(FFormControll, TargetFileNumber(kind), FClientId);
    if (!probe) return B_FILE_NOT_OPEN;
    // The copied buffer supplies the key fields. The search needs its own control because a hit
    // reads the stored record into the buffer and would overwrite the new one in target. As the
    // probe shares the run's client id, it also finds records stored earlier in this pass.
    std::memcpy(probe->Buffer(), target.Buffer(), size_t(std::min(probe->BufferCapacity(), target.BufferCapacity())));
    probe->SetIndexNumber(0);
    const int status = probe->GetEqual();
    if (status == 0) {
      *existing = true;
      return 0;
    }
    if (status != B_KEY_VALUE_NOT_FOUND) return status;
  }
  // Where key 0 is unique, the insert itself reports an equal record; the line is then counted as
  // existing and the pass goes on.
  const int status = target.Insert();
  if (status == B_DUPLICATE_KEY_VALUE) {
    *existing = true;
    return 0;
  }
  return status;
}

}  // namespace DatenImp
