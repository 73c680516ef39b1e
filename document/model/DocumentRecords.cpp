/*
 * Keeps the rules shared by code that reads a document's records: document types, key layout,
 * priced positions, rounding, and the chain that links the elements through VOR and NAECHST.
 * FindFirstElement settles where a chain starts, and TChainWalker follows NAECHST from there, one
 * element per call of Next. CheckChain instead loads the project's elements by key and compares
 * them with what the links say. The record functions move the views they are given, so a caller's
 * current record is lost. The values of the open document are held once per process behind a
 * mutex.
 */
#include "DocumentRecords.h"

#include "FormControll.h"
#include "TVAccess.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// FormKind is -1 where there is no form; PartNumber tells whether the type carries a part number.
struct TDocTypeRow {
  const char* Text;
  int FormKind;
  bool PartNumber;
};

// The value of TDocType is the index into this table, so the order of the rows must match the
// enum. The empty row holds place 7, which keeps Gutschrift at 8.
constexpr TDocTypeRow kDocTypes[] = {
    {"Projekt", 0, false},     {"Angebot", 1, false},      {"Auftrag", 2, false},
    {"AbschlRech", 6, true},   {"TeilRechnung", 4, true},  {"Rechnung", 3, false},
    {"SchlussRech", 7, true},  {"", -1, false},            {"Gutschrift", 8, false},
};

// Null for a value outside the table. The public functions below turn that into an empty text, -1
// or false.
const TDocTypeRow* Row(TDocType type) {
  const int i = int(type);
  return i >= 0 && i < int(std::size(kDocTypes)) ? &kDocTypes[i] : nullptr;
}

// Reads a link straight from the buffer, lowest byte first, without going through text: the bytes
// 10 27 00 00 in hex give 10000. A missing field or one beyond the buffer gives 0, which reads as
// no link.
int32_t Int32At(const TVAccess& view, int field) {
  const TVAField* f = view.FieldAt(field);
  if (!f || f->Offset + 4 > view.BufferCapacity()) return 0;
  const uint8_t* p = view.Buffer() + f->Offset;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

QString Trimmed(const TVAccess& view, const char* field) {
  return view.FieldValue(QString::fromLatin1(field)).trimmed();
}

// Gives a null character for an empty KZ, which matches none of the kinds.
QChar KindOf(const TVAccess& view) {
  const QString kz = view.FieldValue(QStringLiteral("KZ"));
  return kz.isEmpty() ? QChar() : kz[0];
}

// These two kinds belong to the project but not to the document's own chain.
bool OffChainKind(QChar kind) { return kind == QLatin1Char(ChainKind::InvoiceText) || kind == QLatin1Char(ChainKind::PartPayment); }

// Reads the element at position; true when it reads and belongs to the project.
bool ReadProjectElement(TVAccess& view, int32_t position, const QString& project) {
  // Position 0 marks the end of a chain and is not a record. In the other cases the view has been
  // moved, even when the result is false.
  if (position == 0) return false;
  view.SetPosition(position);
  return view.GetDirect() == 0 && Trimmed(view, "KOMMNR") == project;
}

// From an element of the project back along VOR to the one whose VOR is 0 (or the last that
// reads, belongs to the project and was not met before).
int32_t WalkBack(TVAccess& view, int32_t from, const QString& project) {
  // Holds the positions already visited, the start included. If 20 and 30 name each other as VOR,
  // a walk from 30 reaches 20, meets 30 again and returns 20 instead of running on.
  std::unordered_set<int32_t> met{from};
  int32_t current = from;
  const int vorField = view.FieldNumber(QStringLiteral("VOR"));
  // A start that cannot be read is returned unchanged, since there is no VOR to follow.
  if (!ReadProjectElement(view, current, project)) return current;
  for (;;) {
    const int32_t vor = Int32At(view, vorField);
    if (vor == 0 || !met.insert(vor).second) return current;
    // The view now stands on the rejected record, but the result is the last good element. A
    // caller must go by the returned position, not by the view.
    if (!ReadProjectElement(view, vor, project)) return current;
    current = vor;
  }
}

// The first element of the kind by key 0 (project, kind); with anyKind the first of the kinds
// at or after it. Off-chain kinds are passed over. 0 when there is none.
int32_t FirstByKey(TVAccess& view, const QString& project, char kind, bool anyKind) {
  // Key 0 sorts by project and then by kind, so one search and a few steps forward are enough.
  view.SetIndexNumber(0);
  view.ClearBuffer();
  view.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
  if (kind) view.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  for (int status = view.GetGreaterOrEqual(); status == 0; status = view.GetNext()) {
    // The records of the project are neighbours in this key, so the first foreign one ends the
    // search.
    if (Trimmed(view, "KOMMNR") != project) return 0;
    const QChar found = KindOf(view);
    if (OffChainKind(found)) continue;
    if (anyKind || found == QLatin1Char(kind)) return view.Position();
    // An exact kind was wanted and a later one came up, so the wanted kind does not occur.
    return 0;
  }
  return 0;
}

// ---- the open document ----

struct TOpenDocumentValues {
  // Guards the fields below. The accessors lock one call at a time, so two calls in a row may see
  // values from before and after a change.
  std::mutex Mutex;
  int AufEbene = 1;
  int PosAbStand = 1;
  QString Konto;
  int Ausgeschrieben = 0;
  QString Ansprechpartner;
};

// Created on the first call, which C++ makes safe between threads, and kept until the program
// ends.
TOpenDocumentValues& Values() {
  static TOpenDocumentValues values;
  return values;
}

}  // namespace

// The empty row and an unknown type both give an empty text, so the text alone does not tell them
// apart.
QString DocTypeText(TDocType type) {
  const TDocTypeRow* r = Row(type);
  return r ? QString::fromLatin1(r->Text) : QString();
}

int DocTypeFormKind(TDocType type) {
  const TDocTypeRow* r = Row(type);
  return r ? r->FormKind : -1;
}

bool DocTypeHasPartNumber(TDocType type) {
  const TDocTypeRow* r = Row(type);
  return r && r->PartNumber;
}

// Texts and pictures share one view. A character outside Latin-1 becomes 0 here and, like an
// unknown kind, gives an empty name.
QString ChainViewName(QChar kind) {
  switch (kind.toLatin1()) {
    case ChainKind::Lot: return QStringLiteral("LOS_Table");
    case ChainKind::Title: return QStringLiteral("Titel_Table");
    case ChainKind::Position: return QStringLiteral("POS_Table");
    case ChainKind::PreText: case ChainKind::ClosingText: case ChainKind::Text: case ChainKind::Picture:
    case ChainKind::InvoiceText:
      return QStringLiteral("POS_TXT_Table");
    case ChainKind::PartPayment: return QStringLiteral("ZAHL_Table");
    default: return QString();
  }
}

// Keys are searched with the project number at its full width of ten, while comparisons after
// reading use the trimmed form.
QString ProjectKey(const QString& project) { return TForm_Controll::LeftJustify(project, 10); }

// Fills the key parts in the buffer and does no reading or writing. The lot is left-justified to
// 2, while title and position go through JustifyKey to 10, so keys built elsewhere in another way
// would not match. KZ and the index number are left to the caller.
void SetChainKey(TVAccess& control, const QString& project, const QString& lot, const QString& title,
                 const QString& position) {
  control.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
  control.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(lot, 2));
  control.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(title, 10));
  control.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(position, 10));
}

// Looks for the first invoice text of a part invoice, whose number is stored as the lot. On
// success the view stands on that record.
bool FindInvoiceTextRecord(TVAccess& text, const QString& projectText, int part) {
  const QString project = projectText.trimmed();
  const QString lot = QString::number(part);
  text.SetIndexNumber(0);
  text.ClearBuffer();
  SetChainKey(text, project, lot, QStringLiteral("00000"), QString());
  text.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
  if (text.GetGreaterOrEqual() != 0) return false;
  // The search takes the next higher key when there is no match, so it may land in another part,
  // kind or project. All three are compared before the record counts as found.
  return text.FieldValue(QStringLiteral("KOMMNR")).trimmed() == project &&
         text.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("R") &&
         text.FieldValue(QStringLiteral("LOSNR")).trimmed() == lot;
}

// Part numbers start at 0 and field names at 01: part 0 is MENGE01, part 9 is MENGE10 and part 40
// is MENGE41. Outside 0 to 40 the name is empty.
QString QuantityField(int part) {
  if (part < 0 || part > 40) return QString();
  // Asked for every position a layout pass prices: the names are made once.
  static const std::vector<QString> names = [] {
    std::vector<QString> all;
    for (int n = 0; n <= 40; ++n) all.push_back(QStringLiteral("MENGE%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    return all;
  }();
  return names[size_t(part)];
}

// Of the values from 0 to 6, 1 and 3 are the ones without a price; any other number is not priced
// either.
bool IsPricedStatus(int statDr) {
  return statDr == 0 || statDr == 2 || statDr == 4 || statDr == 5 || statDr == 6;
}

// A position counts when its STATDR is a priced one and NACHTRAG is false. A view that lacks
// either field gives false.
bool IsPriced(const TVAccess& position) {
  const TVAField* statDr = position.FindField(QStringLiteral("STATDR"));
  const TVAField* nachtrag = position.FindField(QStringLiteral("NACHTRAG"));
  if (!statDr || !nachtrag || nachtrag->Offset >= position.BufferCapacity()) return false;
  // Read from the stored bytes: this runs for every position of every layout pass.
  if (!IsPricedStatus(int(TVAFieldCodec::ToDouble(*statDr, position.Buffer(), position.BufferCapacity()))))
    return false;
  // A logical field is false when its byte is 0. Another field type is compared as text, where
  // anything but "False" makes the position unpriced.
  if (nachtrag->Type == TVAFieldType::Logical) return position.Buffer()[nachtrag->Offset] == 0;
  return position.FieldValue(QStringLiteral("NACHTRAG")) == QLatin1String("False");
}

// "%" and "%a" are percent units, "%Z" is not, and a percent sign further back does not count.
bool IsPercentUnit(const QString& unit) {
  return unit.startsWith(QLatin1Char('%')) && !(unit.size() > 1 && unit[1] == QLatin1Char('Z'));
}

// Rounds by plain arithmetic where that surely agrees with the text rounding of RoundReal, and
// leaves the other values to RoundReal. Both ways must give the same figure, or totals would
// depend on the path taken.
double RoundFigure(int decimals, double value) {
  if (value == 0) return 0;
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals >= 0 && decimals <= 15 && std::isfinite(value)) {
    // With 2 decimals, 1.234 becomes 123.4, which is 0.1 away from the half step, so the short way
    // gives 1.23. 1.235 becomes about 123.5 and goes to RoundReal, because the binary value may
    // lie on either side of the half.
    const double x = value * kScale[decimals];
    // Away from a half step the text rounding and the nearest integer agree (the text
    // rounding's half-step correction looks two places further, within a hundredth of it).
    if (std::fabs(x) < 1e15 && std::fabs(std::fabs(x - std::trunc(x)) - 0.5) > 0.01)
      return std::round(x) / kScale[decimals];
  }
  // Also takes decimals outside 0 to 15, values that are not finite and those whose scaled size
  // reaches 1e15.
  return TForm_Controll::RoundReal(decimals, value);
}

// ---- TOpenDocument ----

int TOpenDocument::CurrentAufEbene() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  return Values().AufEbene;
}
// A level outside 1 to 3 is stored as 1 and not refused.
void TOpenDocument::SetCurrentAufEbene(int level) {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().AufEbene = level >= 1 && level <= 3 ? level : 1;
}
int TOpenDocument::PosAbStand() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  return Values().PosAbStand;
}
// A step below 1 becomes 1, so numbering by this step moves forward; there is no upper limit.
void TOpenDocument::SetPosAbStand(int step) {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().PosAbStand = step >= 1 ? step : 1;
}
// The text is copied while the lock is held, so the caller's copy is not touched by a later
// change.
QString TOpenDocument::HeadKonto() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  return Values().Konto;
}
void TOpenDocument::SetHeadKonto(const QString& konto) {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().Konto = konto;
}
int TOpenDocument::HeadAusgeschrieben() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  return Values().Ausgeschrieben;
}
void TOpenDocument::SetHeadAusgeschrieben(int value) {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().Ausgeschrieben = value;
}
QString TOpenDocument::DocAnsprechpartner() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  return Values().Ansprechpartner;
}
void TOpenDocument::SetDocAnsprechpartner(const QString& name) {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().Ansprechpartner = name;
}
// Puts back the same starting values the struct is created with, under a single lock. A new field
// needs its reset here too.
void TOpenDocument::Clear() {
  std::lock_guard<std::mutex> g(Values().Mutex);
  Values().AufEbene = 1;
  Values().PosAbStand = 1;
  Values().Konto.clear();
  Values().Ausgeschrieben = 0;
  Values().Ansprechpartner.clear();
}

// ---- TChainWalker ----

namespace {
// The stored bytes of a field (the whole field, padding included).
QByteArray FieldBytes(const TVAccess& view, int field) {
  // A missing field or one that reaches past the buffer gives an empty array.
  const TVAField* f = view.FieldAt(field);
  if (!f || f->Offset + f->Size > view.BufferCapacity()) return {};
  return QByteArray(reinterpret_cast<const char*>(view.Buffer()) + f->Offset, int(f->Size));
}
}  // namespace

// The field numbers are looked up once here, because Next needs them for each element. No record
// is read yet; the first call of Next reads the start.
TChainWalker::TChainWalker(TVAccess& view, int32_t start)
    : FView(view),
      FNaechst(view.FieldNumber(QStringLiteral("NAECHST"))),
      FKommNr(view.FieldNumber(QStringLiteral("KOMMNR"))),
      FNext(start) {
  // An empty document is a chain that has ended properly, not a broken one.
  if (start == 0) FEnd = ceLastElement;
}

// With a given project the first element is checked as well. The other constructor takes the
// project from whatever element comes first.
TChainWalker::TChainWalker(TVAccess& view, int32_t start, const QString& project) : TChainWalker(view, start) {
  FProjectText = project.trimmed();
  FGivenProject = true;
}

bool TChainWalker::OwnProject() {
  // A view without KOMMNR cannot tell projects apart, so the check is skipped.
  if (FKommNr < 0) return true;
  if (FGivenProject) return FView.FieldText(FKommNr).trimmed() == FProjectText;
  const QByteArray here = FieldBytes(FView, FKommNr);
  // The first element sets the project that later ones are held against. Stored bytes are
  // compared, padding included, which spares a text conversion per element.
  if (FProject.isEmpty()) {
    FProject = here;
    return true;
  }
  return here == FProject;
}

QString TChainWalker::BrokenText() const {
  switch (FEnd) {
    case ceReadFailed:
      // After a failed read FNext still names the element that could not be read, since it moves
      // on after success alone.
      return QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: Element %1 ist nicht lesbar (Status %2).")
          .arg(FNext)
          .arg(FStatus);
    case ceCycle:
      return QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: Element %1 ist mehrfach verkettet.")
          .arg(FBrokenAt);
    case ceForeign:
      return QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: Element %1 gehört zu einem anderen "
                            "Projekt.")
          .arg(FBrokenAt);
    // A chain that ended normally or is still being walked has no message.
    default: return QString();
  }
}

// Moves the view to the next element and returns true while there is one. After false, the end
// state tells a finished chain from a broken one, and FCurrent keeps the last good element.
bool TChainWalker::Next() {
  // Once ended, the walker stays ended and reads nothing more.
  if (FEnd != ceNotEnded) return false;
  if (FNext == 0) {
    FEnd = ceLastElement;
    return false;
  }
  // Checked before reading, so a chain 10, 20, 10 gives two elements and stops on the third call.
  if (!FMet.insert(FNext).second) {
    FEnd = ceCycle;
    FBrokenAt = FNext;
    return false;
  }
  FView.SetPosition(FNext);
  FStatus = FView.GetDirect();
  if (FStatus != 0) {
    FEnd = ceReadFailed;
    return false;
  }
  // The view stands on the foreign record at this point, so a caller must not use its buffer after
  // false.
  if (!OwnProject()) {
    FEnd = ceForeign;
    FBrokenAt = FNext;
    return false;
  }
  FCurrent = FNext;
  // The link is taken out of the buffer now. The caller may therefore move the view between calls,
  // but a NAECHST it changes in the current element is no longer followed.
  FNext = Int32At(FView, FNaechst);
  ++FCount;
  return true;
}

// ---- finding the first element ----

int32_t FindFirstElement(TVAccess& head, TVAccess& positions, const QString& projectText) {
  // Returns the first element of the document chain, or 0 when there is none. ERSTEPOS is tried
  // first, then the key.
  const QString project = projectText.trimmed();
  const int32_t erstePos = head.FieldValue(QStringLiteral("ERSTEPOS")).toInt();
  int32_t found = 0;
  // Here the stored start merely has to be an element of the chain in this project; whether it is
  // the first is settled by walking back below.
  if (ReadProjectElement(positions, erstePos, project) && !OffChainKind(KindOf(positions))) found = erstePos;
  // Each kind is tried when the ones before it found nothing, so at most one search succeeds.
  for (char kind : {ChainKind::PreText, ChainKind::Lot, ChainKind::Title, ChainKind::Position})
    if (!found) found = FirstByKey(positions, project, kind, false);
  // Takes the first element whose kind is at or after the text kind in the key, off-chain kinds
  // left out.
  if (!found) found = FirstByKey(positions, project, ChainKind::Text, true);
  // A chain that starts with a closing text or a picture has none of the kinds above.
  if (!found) found = FirstByKey(positions, project, 0, true);
  // The key finds some element of the chain, not its beginning. With VOR links 30 to 20 to 10 to
  // 0, a find at 30 ends at 10.
  if (found) found = WalkBack(positions, found, project);
  // Changes the head's buffer and does not write the record. Saving it is up to the caller.
  head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(found));
  return found;
}

// ---- checking ----

namespace {

// A copy of what the checks need, so the walks run in memory and the view is read through once.
struct TElement {
  QChar Kind;
  QString Lot, Title, Number;
  int32_t Vor = 0, Selbst = 0, Naechst = 0;
  int Art = 0;
};

// Names an element for a message, leaving out empty numbers: a position in lot 01, title 1, number
// 2 at 812 reads "Element 812 (P 01/1/2)".
QString Describe(int32_t position, const TElement& e) {
  QString what = QStringLiteral("Element %1 (%2").arg(position).arg(e.Kind.isNull() ? QLatin1Char('?') : e.Kind);
  QStringList numbers;
  for (const QString& n : {e.Lot, e.Title, e.Number})
    if (!n.isEmpty()) numbers << n;
  if (!numbers.isEmpty()) what += QLatin1Char(' ') + numbers.join(QLatin1Char('/'));
  return what + QLatin1Char(')');
}

// Walks one chain over the loaded elements and reports its breaks; the positions reached are
// added to onChain.
void CheckOneChain(const std::map<int32_t, TElement>& elements, int32_t first, const QString& chainName,
                   std::set<int32_t>& onChain, QStringList& problems) {
  // Starts at 0, so the first element is expected to carry VOR 0 by the same comparison as the
  // others.
  int32_t previous = 0;
  int32_t current = first;
  // What leads to the current element: the previous one's NAECHST, or the chain's start.
  const auto link = [&] {
    // A previous element was found in the map before, so at() cannot fail here.
    return previous ? Describe(previous, elements.at(previous)) + QStringLiteral(" mit NAECHST ")
                    : QStringLiteral("Der Anfang ");
  };
  while (current != 0) {
    const auto it = elements.find(current);
    if (it == elements.end()) {
      problems << QStringLiteral("%1: %2verweist auf %3, keinen lesbaren Satz des Projekts.")
                      .arg(chainName, link())
                      .arg(current);
      return;
    }
    // The set is shared between the chains, so running into an element of an earlier chain ends
    // the walk with this message too.
    if (!onChain.insert(current).second) {
      problems << QStringLiteral("%1: %2führt auf %3 zurück, die Kette läuft im Kreis.")
                      .arg(chainName, link(), Describe(current, it->second));
      return;
    }
    const TElement& e = it->second;
    // These three mismatches do not stop the walk, as NAECHST still leads on and one run can
    // report them together.
    if (e.Selbst != current)
      problems << QStringLiteral("%1: %2 trägt SELBST %3.").arg(chainName, Describe(current, e)).arg(e.Selbst);
    if (e.Vor != previous)
      problems << QStringLiteral("%1: %2 trägt VOR %3 statt %4.").arg(chainName, Describe(current, e)).arg(e.Vor).arg(previous);
    if (e.Art >= kArtSetAside)
      problems << QStringLiteral("%1: %2 trägt ART %3, eine Umnummerierung ist nicht beendet.")
                      .arg(chainName, Describe(current, e))
                      .arg(e.Art);
    previous = current;
    current = e.Naechst;
  }
}

}  // namespace

// Returns one German sentence per problem and an empty list when the chains agree with the
// records. Neither view is written to, but both are left on other records and another index may be
// set.
QStringList CheckChain(TVAccess& head, TVAccess& positions, const QString& projectText) {
  const QString project = projectText.trimmed();
  QStringList problems;
  int32_t erstePos = 0;
  // The head is found by its project number, which needs index 6.
  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  if (head.GetEqual() == 0)
    erstePos = head.FieldValue(QStringLiteral("ERSTEPOS")).toInt();
  else
    problems << QStringLiteral("Zum Projekt %1 gibt es keinen Kopfsatz.").arg(project);

  // Every element of the project, by key, with what the checks need.
  std::map<int32_t, TElement> elements;
  positions.SetIndexNumber(0);
  positions.ClearBuffer();
  positions.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
  const int vor = positions.FieldNumber(QStringLiteral("VOR"));
  const int selbst = positions.FieldNumber(QStringLiteral("SELBST"));
  const int naechst = positions.FieldNumber(QStringLiteral("NAECHST"));
  int status = positions.GetGreaterOrEqual();
  for (; status == 0 && Trimmed(positions, "KOMMNR") == project; status = positions.GetNext()) {
    TElement e;
    e.Kind = KindOf(positions);
    e.Lot = Trimmed(positions, "LOSNR");
    e.Title = Trimmed(positions, "TITELNR");
    e.Number = Trimmed(positions, "POSNR");
    e.Vor = Int32At(positions, vor);
    e.Selbst = Int32At(positions, selbst);
    e.Naechst = Int32At(positions, naechst);
    e.Art = positions.FieldValue(QStringLiteral("ART")).toInt();
    // Keyed by record position, because VOR and NAECHST name elements by position.
    elements.emplace(positions.Position(), e);
  }
  // Status 9 is the normal end when the project is the last in the file. Other codes mean the list
  // may be incomplete, so later messages may follow from that.
  if (status != 0 && status != 9)
    problems << QStringLiteral("Die Elemente des Projekts %1 sind nicht lesbar (Status %2).").arg(project).arg(status);

  std::set<int32_t> onChain;
  const QString documentChain = QStringLiteral("Dokument");
  bool anyOnDocument = false;
  // A start of 0 is right for a project that has just invoice texts or part payments.
  for (const auto& [position, e] : elements) anyOnDocument = anyOnDocument || !OffChainKind(e.Kind);
  if (erstePos == 0) {
    if (anyOnDocument)
      problems << QStringLiteral("%1: ERSTEPOS ist 0, das Projekt hat aber Elemente.").arg(documentChain);
  } else {
    const auto it = elements.find(erstePos);
    // Such a start is not walked, as it would follow another chain. The document's elements then
    // show up below as standing in no chain.
    if (it != elements.end() && OffChainKind(it->second.Kind))
      problems << QStringLiteral("%1: ERSTEPOS %2 verweist auf ein Element der Art %3.")
                      .arg(documentChain)
                      .arg(erstePos)
                      .arg(it->second.Kind);
    else
      CheckOneChain(elements, erstePos, documentChain, onChain, problems);
  }

  // The invoice texts of each part invoice form a chain of their own, starting at the one
  // whose VOR is 0.
  std::map<QString, std::vector<int32_t>> invoiceTexts;
  // The lot of an invoice text holds its part invoice, so grouping by it gives one set of members
  // per chain.
  for (const auto& [position, e] : elements)
    if (e.Kind == QLatin1Char(ChainKind::InvoiceText)) invoiceTexts[e.Lot].push_back(position);
  for (const auto& [part, members] : invoiceTexts) {
    const QString chainName = QStringLiteral("Rechnungstext %1").arg(part);
    std::vector<int32_t> starts;
    for (int32_t p : members)
      if (elements.at(p).Vor == 0) starts.push_back(p);
    // Without a start there is nothing to walk. With several, the one at the lowest position is
    // walked, and what it does not reach is reported at the end.
    if (starts.size() != 1) {
      problems << QStringLiteral("%1: %2 Elemente mit VOR 0 statt einem.").arg(chainName).arg(starts.size());
      if (starts.empty()) continue;
    }
    CheckOneChain(elements, starts.front(), chainName, onChain, problems);
  }

  // Catches what the walks did not reach. If ERSTEPOS names the second element, the walk reports
  // its VOR and this loop reports the first. Part payments are left out, since they form no chain.
  for (const auto& [position, e] : elements) {
    if (e.Kind == QLatin1Char(ChainKind::PartPayment) || onChain.count(position)) continue;
    problems << QStringLiteral("%1 steht in keiner Kette.").arg(Describe(position, e));
  }
  return problems;
}
