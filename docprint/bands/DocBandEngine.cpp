/*
 * Prints a document by walking its linked chain of elements, one element or summary per step, and
 * moving the matching band from the band store into the report that prints. ReportBeforePrint must
 * come first: it resets the run state, reads the head, finds the first element and decides whether
 * to print at all. Each HandleBandPrint call then reads the record at ChainPosition, skips what is
 * outside the print range, hands the element to the step for its kind and follows the link. A step
 * that owes a summary first leaves ChainPosition alone, so the same element returns at the next
 * call. Once ChainPosition is 0, EndOfChain gives out summaries, settlement and compilations,
 * still one per call.
 */
#include "DocBandEngine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "BTRVIParams.h"
#include "DocBandFields.h"
#include "DocBandPercent.h"
#include "DocPrintTypes.h"
#include "DocumentRecords.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "btrapi.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRLabel.h"

namespace {

const QString kBrokenChain =
    QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft (Element %1 mehrfach verkettet). Der Druck endet hier.");
const QString kForeignElement = QStringLiteral(
    "Die Elementkette des Dokuments ist fehlerhaft (Element %1 gehört zu einem anderen Projekt). Der Druck endet hier.");
const QString kMissingElement =
    QStringLiteral("Element %1 des Dokuments fehlt (Status %2); das Dokument wird unvollständig gedruckt.");
const QString kHeadUnreadable = QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status %1).");
const QString kEmptyDocument =
    QStringLiteral("Das Dokument ist leer; leere Dokumente druckt nur ein Formular mit „_KDA“ im Namen.");
const QString kNoFirstElement = QStringLiteral(
    "Die Elementkette des Dokuments ist fehlerhaft: der Dokumentkopf nennt als erstes Element %1, das Dokument hat "
    "aber Elemente. Das Dokument wird nicht gedruckt.");
const QString kUnknownKind =
    QStringLiteral("Element %1 des Dokuments hat die unbekannte Art „%2“ und wird nicht gedruckt.");
const QString kPictureUnreadable = QStringLiteral("Bild konnte nicht gelesen werden!");

// The field without its padding (the blanks on the right are not made only to be cut off).
QString BandField(const TVAccess& view, const char* name) {
  // trimmed() cuts blanks on the left as well, so comparisons with a field's text ignore leading
  // blanks too.
  return view.FieldText(view.FieldNumber(QLatin1String(name))).trimmed();
}

// Only the word "True", in any case, counts; an empty field or "1" is false.
bool BandFieldTrue(const TVAccess& view, const char* name) {
  return BandField(view, name).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// The graphic class a picture file is stored under, by its extension.
QByteArray PictureClassFor(const QString& path) {
  // The extension's case does not matter: "Plan.JPG" gives TJPEGImage. A file with no extension or
  // an unlisted one is taken as a bitmap.
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "TJPEGImage";
  if (ext == QLatin1String("png")) return "TPNGObject";
  return "TBitmap";
}

// The slot is a static inside the function, so it is built at its first use, and a factory may be
// registered from another unit's static initialisation whatever the order of the units.
TDocBandEngine::TEndStagesFactory& EndStagesFactorySlot() {
  static TDocBandEngine::TEndStagesFactory factory;
  return factory;
}
}  // namespace

// The factory is asked once, here: one set later does not change an engine that already exists.
// With no factory, or one that returns null, the plain TDocEndStages serves, so FEndStages is
// never null after construction.
TDocBandEngine::TDocBandEngine(TDocBandContext& context) : FContext(context) {
  ForgetOptions();
  if (EndStagesFactorySlot()) FEndStages = EndStagesFactorySlot()();
  if (!FEndStages) FEndStages = std::make_unique<TDocEndStages>();
}

TDocBandEngine::~TDocBandEngine() = default;

// Counts up from 0 for the whole process; the atomic increment keeps two threads from getting the
// same number.
size_t TDocBandEngine::NextStateId() {
  static std::atomic<size_t> next{0};
  return next++;
}

void TDocBandEngine::SetEndStagesFactory(TEndStagesFactory factory) { EndStagesFactorySlot() = std::move(factory); }

// Grows the table on demand: with 2 entries, asking for index 5 makes it 6 long, entries 2 to 5
// being 0. The index must not be negative, as nothing here checks it. A later call that grows the
// table can move its storage, so do not hold the returned reference across another At on the same
// table.
double& TDocBandEngine::At(std::vector<double>& table, int i) {
  if (i >= int(table.size())) table.resize(size_t(i) + 1, 0.0);
  return table[size_t(i)];
}

// As above for flags; the reference handed out is to a char, which a std::vector<bool> could not
// give.
char& TDocBandEngine::At(std::vector<char>& table, int i) {
  if (i >= int(table.size())) table.resize(size_t(i) + 1, 0);
  return table[size_t(i)];
}

namespace {
// The stored keys of the option table by a hash of their length and three of their letters
// (open addressing, -1 free): the engine's keys are found without comparing them with the
// table's keys in turn.
struct TOptionSlots {
  static constexpr size_t kSlots = 128;
  std::array<int8_t, kSlots> Index;
  std::array<QString, docprint::kOptionDefs.size()> Keys;  // as the engine gives them (UTF-16)
  // The key must not be empty, because its first and last letters are read; OptionIndex turns
  // empty keys away before. Example: "LosSumme" has length 8 and the letters L, u and e, so 8*131
  // + 76*31 + 117*7 + 101 = 4324, and modulo 128 that is slot 100.
  static size_t Hash(QStringView key) {
    const size_t n = size_t(key.size());
    return (n * 131u + key[0].unicode() * 31u + key[qsizetype(n / 2)].unicode() * 7u + key[qsizetype(n - 1)].unicode()) %
           kSlots;
  }
  TOptionSlots() {
    Index.fill(-1);
    for (size_t i = 0; i < docprint::kOptionDefs.size(); ++i) {
      Keys[i] = QLatin1String(docprint::kOptionDefs[i].Key);
      const QString key = Keys[i];
      size_t slot = Hash(key);
      while (Index[slot] >= 0) slot = (slot + 1) % kSlots;
      // A taken slot sends the key to the next free one, wrapping at the end. The lookup has to
      // probe in the same order. The index fits into int8_t because the table stays below 64 keys.
      Index[slot] = int8_t(i);
    }
  }
};
// This also ends the lookup's loop: with more than half the slots free, probing for an unknown key
// always reaches a -1.
static_assert(docprint::kOptionDefs.size() < TOptionSlots::kSlots / 2, "the slots stay sparse");
}  // namespace

// Gives the key's place in kOptionDefs, or -1 when it is empty or not stored in exactly this
// spelling; upper and lower case differ. The slot table is built once, at the first call.
int TDocBandEngine::OptionIndex(QStringView key) {
  static const TOptionSlots table;
  if (key.isEmpty()) return -1;
  for (size_t slot = TOptionSlots::Hash(key);; slot = (slot + 1) % TOptionSlots::kSlots) {
    const int i = table.Index[slot];
    if (i < 0) return -1;
    const QString& stored = table.Keys[size_t(i)];
    // The lengths are compared first, so memcmp never reads past the shorter key.
    if (stored.size() == key.size() && std::memcmp(stored.utf16(), key.utf16(), size_t(key.size()) * sizeof(char16_t)) == 0)
      return i;
  }
}

// The index is looked up only while answers are kept; otherwise OptionAt goes straight to the
// context and needs none.
bool TDocBandEngine::Option(QStringView key) const {
  return OptionAt(FOptionsKept ? OptionIndex(key) : -1, key);
}

bool TDocBandEngine::OptionAt(int i, QStringView key) const {
  static_assert(docprint::kOptionDefs.size() <= kKeptOptionSlots, "every stored key has its answer's place");
  if (!FOptionsKept) return FContext.Option(key);
  if (i < 0) return FContext.Option(key);  // another spelling: asked every time
  // A kept answer has three states: negative is not asked yet, 0 is unticked, 1 is ticked. The
  // context is asked at the first use only, so a box changed afterwards is not noticed until the
  // answers are forgotten.
  int8_t& kept = FKeptOptions[size_t(i)];
  if (kept < 0) kept = FContext.Option(key) ? 1 : 0;
  return kept == 1;
}

void TDocBandEngine::Untick(QStringView key) {
  // The kept answers go first; otherwise Option would go on reporting the box as ticked for the
  // rest of the run.
  ForgetOptions();
  FContext.Untick(key);
}

// The finished text is the key, so the same message about another element number still appears.
// ResetRunState empties the set, which makes it once per run. The result tells whether the message
// was shown now.
bool TDocBandEngine::MessageOnce(const QString& text) {
  if (FShownOnce.contains(text)) return false;
  FShownOnce.insert(text);
  FContext.Message(text);
  return true;
}

// LotList, TitleList and their texts stay; ClearRunTables is the one that drops those as well.
void TDocBandEngine::ClearSumTables() {
  EndRunOptions();  // the dialog binds its form before a run: its boxes may have changed
  LotSums.clear();
  LotSurcharges.clear();
  TitleSums.clear();
  TitleSurcharges.clear();
  TitleHasQuantity.clear();
}

void TDocBandEngine::ClearRunTables() {
  LotList.clear();
  LotTexts.clear();
  TitleList.clear();
  TitleTexts.clear();
  ClearSumTables();
}

void TDocBandEngine::ResetRunValues() {
  EndRunOptions();
  ClearRunTables();
}

// Searches the band's whole subtree, not just its direct children, and compares VarName exactly; a
// null band gives an empty list.
std::vector<report::TQRPrintable*> TDocBandEngine::Elements(report::TQRCustomBand* band, const QString& varName) {
  std::vector<report::TQRPrintable*> out;
  if (!band) return out;
  for (report::TStreamComponent* c : band->Descendants())
    if (auto* p = qobject_cast<report::TQRPrintable*>(c); p && p->StringProp("VarName") == varName) out.push_back(p);
  return out;
}

// --- Band store --------------------------------------------------------------------------

void TDocBandEngine::AddToStoreOrder(report::TQRCustomBand* band) {
  // The two lists run in parallel: FStoreHints[i] belongs to FStoreOrder[i]. Add to or clear both
  // together, or FindStoredBand returns the wrong band.
  FStoreOrder.push_back(band);
  FStoreHints.push_back(band->Hint());
}

// Returns the first band with this hint in store order, or null. A band keeps its entry while it
// is in the printing report, so it is found there too; with take it is put back into the store
// first, and PutIntoPrint must follow for it to print.
report::TQRCustomBand* TDocBandEngine::FindStoredBand(const QString& hint, bool take) {
  for (size_t i = 0; i < FStoreOrder.size(); ++i) {
    if (FStoreHints[i] != hint) continue;
    report::TQRCustomBand* band = FStoreOrder[i];
    if (take && FContext.BandStore()) FContext.BandStore()->AddBand(band);
    return band;
  }
  return nullptr;
}

// The type is remembered at the first question and answered from the list afterwards, so a later
// change of the band's type is not seen until ReportBeforePrint clears the list.
report::TQRBandType TDocBandEngine::BandTypeOf(const report::TQRCustomBand* band) {
  for (const auto& [known, type] : FBandTypes)
    if (known.data() == band) return type;
  FBandTypes.emplace_back(const_cast<report::TQRCustomBand*>(band), band->BandType());
  return FBandTypes.back().second;
}

// Moves at most one band, the first of the given type; an empty hint accepts any band of that
// type.
void TDocBandEngine::ReturnBandToStore(report::TQRBandType type, const QString& hint) {
  TZRQuickRep* designed = FContext.DesignedReport();
  TZRQuickRep* store = FContext.BandStore();
  if (!designed || !store) return;
  // The report's bands as Bands() lists them, without making the list on every step; the walk
  // ends at the band that moves.
  for (report::TStreamComponent* c : designed->Children()) {
    auto* band = qobject_cast<report::TQRCustomBand*>(c);
    if (!band || BandTypeOf(band) != type || (!hint.isEmpty() && band->Hint() != hint)) continue;
    store->AddBand(band);
    // A band that was on the report from the start has no entry yet. It gets one now, so that
    // FindStoredBand can find it from here on.
    if (std::find(FStoreOrder.begin(), FStoreOrder.end(), band) == FStoreOrder.end()) AddToStoreOrder(band);
    // Moving the band changes the child list this loop walks, so the walk must not go on after it.
    return;
  }
}

void TDocBandEngine::PutIntoPrint(report::TQRCustomBand* band) {
  if (band && FContext.DesignedReport()) FContext.DesignedReport()->AddBand(band);
}

// A band counts wherever it is at the moment: known to the store's list, or on the printing report
// under that hint.
bool TDocBandEngine::HasBand(const QString& hint) const {
  for (const QString& stored : FStoreHints)
    if (stored == hint) return true;
  TZRQuickRep* designed = const_cast<TDocBandContext&>(FContext).DesignedReport();
  return designed && designed->FindBand(hint);
}

// --- Chain helpers -----------------------------------------------------------------------

namespace {
// The fields every step reads, their numbers kept per layout.
const docband::TTextField kKzField("KZ"), kKennungField("KENNUNG");
const docband::TFieldNumber kNaechstField("NAECHST");
}  // namespace

// An empty field gives a blank, so callers can compare the letter directly. HandleBandPrint treats
// a blank as an unknown kind and shows it as "?".
QChar TDocBandEngine::KindOf(const TVAccess& view) {
  const QString kz = kKzField.Trimmed(view);
  return kz.isEmpty() ? QLatin1Char(' ') : kz.at(0);
}

QChar TDocBandEngine::KennungOf(const TVAccess& view) {
  const QString k = kKennungField.Trimmed(view);
  return k.isEmpty() ? QLatin1Char(' ') : k.at(0);
}

// A link that cannot be read as a number counts as 0, which ends the chain.
int32_t TDocBandEngine::NextOf(const TVAccess& view) {
  bool ok = false;
  const int32_t next = docband::FieldInt(view, kNaechstField, &ok);
  return ok ? next : 0;
}

int TDocBandEngine::ReadAt(TVAccess& view, int32_t position) {
  // Position 0 means "no element". It is answered without a file access, and with an empty buffer,
  // so no field of the previous record can be taken for this one's.
  if (position == 0) {
    view.ClearBuffer();
    view.SetPosition(0);
    return B_KEY_VALUE_NOT_FOUND;
  }
  view.SetPosition(position);
  const int status = view.IsOpen() ? view.GetDirect() : B_FILE_NOT_OPEN;
  // After a failed read the buffer is emptied for the same reason: callers that go on see blank
  // fields, not those of the record before.
  if (status != 0) view.ClearBuffer();
  return status;
}

void TDocBandEngine::ReportMissingElement(int32_t position, int status) {
  MessageOnce(kMissingElement.arg(position).arg(status));
}

// Keeps a walk from running in circles. With the chain 10, 20, 10 and 10 already in the set, 20 is
// accepted and the second 10 gives the message and false. Position 0 is the regular end and passes
// without being stored.
bool TDocBandEngine::WalkVisit(QSet<int32_t>& seen, int32_t position) {
  if (position == 0) return true;
  if (seen.contains(position)) {
    MessageOnce(kBrokenChain.arg(position));
    return false;
  }
  seen.insert(position);
  return true;
}

// Peeks at the following element and then reads the current one back, so DBPOS ends where it was.
// The letter 'e' stands for both the end of the chain and a next element that cannot be read.
QChar TDocBandEngine::NextElementKind() {
  TVAccess& pos = *Tables().DBPOS;
  const int32_t current = pos.Position();
  const int32_t next = NextOf(pos);
  QChar kind = QLatin1Char('e');
  if (next != 0 && ReadAt(pos, next) == 0) kind = KindOf(pos);
  if (current != 0) ReadAt(pos, current);
  return kind;
}

// The walk over a lot's or a title's elements; both leave DBPOS on the header.
static bool GroupHasPrintableContent(TDocBandEngine& e, int32_t header, bool title) {
  // Reads from the header along the links until the group ends or a position with something to
  // print is found. It reuses DBPOS, so the caller's record is replaced until the header is read
  // back at the end.
  TVAccess& pos = *e.Tables().DBPOS;
  if (e.ReadAt(pos, header) != 0) return false;
  const QString lot = BandField(pos, "LOSNR");
  const QString titleNo = BandField(pos, "TITELNR");
  const TDocRunValues run = e.Context().RunValues();
  const bool supplementsOnly = e.Option<u"Nachtrag">();
  const bool zeroQuantities = e.Option<u"NullMenge">();
  bool textCounted = false, positionCounted = false;
  // The header is in the set from the start, so a link back to it ends the walk as well.
  QSet<int32_t> seen{header};
  for (int32_t at = TDocBandEngine::NextOf(pos); at != 0 && !positionCounted;) {
    if (seen.contains(at)) {
      e.MessageOnce(kBrokenChain.arg(at));
      break;
    }
    seen.insert(at);
    if (e.ReadAt(pos, at) != 0) break;
    // A title includes its subtitles: title "01" goes on through "01.02" and ends at "02". A lot
    // ends at the first element with another lot number.
    if (title ? !BandField(pos, "TITELNR").startsWith(titleNo) : BandField(pos, "LOSNR") != lot) break;
    const QChar kind = TDocBandEngine::KindOf(pos);
    const int status = BandField(pos, "STATDR").toInt();
    bool counts = e.Context().IsPositionSelected(kind, at);
    // Only for titles, positions with status 3 need the box "Alternativ" and those with status 7
    // the box "Eventual" to count. A lot counts them without asking.
    if (counts && title && ((status == 3 && !e.Option<u"Alternativ">()) || (status == 7 && !e.Option<u"Eventual">())))
      counts = false;
    if (counts) {
      const bool supplement = BandFieldTrue(pos, "NACHTRAG");
      // With "Nachtrag" ticked only supplements count, without it only the other elements; the two
      // are never mixed.
      const bool rangeOk = supplement == supplementsOnly;
      if (TDocBandEngine::KennungOf(pos) == QLatin1Char('T') && (kind == QLatin1Char('X') || kind == QLatin1Char('P'))) {
        if (e.Option<u"TextPos">() && rangeOk) textCounted = true;
      } else if (kind == QLatin1Char('P') && rangeOk) {
        // For part 3 of a cumulative run the quantities of parts 1, 2 and 3 are added; otherwise
        // part 3 stands alone. Parts that cancel out, such as 5 and -5, give 0 and count only with
        // "NullMenge". PartQuantity works on the record in DBPOS, so this must stay ahead of the
        // next read.
        double quantity = 0;
        if (run.Cumulative && run.PartNumber > 0)
          for (int n = 1; n <= run.PartNumber; ++n) quantity += e.Context().PartQuantity(n);
        else
          quantity = e.Context().PartQuantity(run.PartNumber);
        if (quantity != 0 || zeroQuantities) positionCounted = true;
      }
    }
    at = TDocBandEngine::NextOf(pos);
  }
  e.ReadAt(pos, header);
  return positionCounted || textCounted;
}

bool TDocBandEngine::LotHasPrintableContent(int32_t headerPosition) {
  return GroupHasPrintableContent(*this, headerPosition, false);
}

bool TDocBandEngine::TitleHasPrintableContent(int32_t headerPosition) {
  return GroupHasPrintableContent(*this, headerPosition, true);
}

// Each entry is tested by itself, so sums of 100 and -100 still give true. A negative start is
// taken as 0.
bool TDocBandEngine::AnyLotSum(int start) const {
  for (size_t i = size_t(std::max(start, 0)); i < LotSums.size(); ++i)
    if (LotSums[i] != 0) return true;
  return false;
}

bool TDocBandEngine::AnyTitleSum(int start) const {
  // The two tables grow separately, so the longer one sets the range and each access checks its
  // own size. A title whose sum is 0 still counts when its quantity flag is set.
  const size_t n = std::max(TitleSums.size(), TitleHasQuantity.size());
  for (size_t i = size_t(std::max(start, 0)); i < n; ++i)
    if ((i < TitleSums.size() && TitleSums[i] != 0) || (i < TitleHasQuantity.size() && TitleHasQuantity[i]))
      return true;
  return false;
}

// --- Report start ------------------------------------------------------------------------

void TDocBandEngine::ResetRunState() {
  ChainPosition = 0;
  LastPositionRecord = 0;  // also between runs, so that a print is the same as its preview
  CurrentLotRecord = LastTitleRecord = LastTextRecord = 0;
  NoLotYet = NoTitleYet = true;
  LotSummaryPrinted = TitleSummaryPrinted = TitleSkipped = ParentSummaryPrinted = false;
  SummaryDone = SecondSummaryDone = SummaryHold = false;
  // EndOfChain enters the settlement at stage 1, so the count starts there and not at 0.
  SettlementStage = 1;
  LastTextSeen = false;
  BOMMode = MeasurementMode = LMBandPending = Position2Pending = false;
  PositionBandName = QStringLiteral("Position");
  PositionBandHeight = 0;
  TitleStatus = 0;
  PositionPrinted = false;
  TextFeedDone = false;
  NextKind = QChar();
  LastSummaryKind = QChar();
  LastTitleNo.clear();
  LastSummarizedLot.clear();
  MainTitleKey.clear();
  SubtotalSum = CarryOverSum = PendingCarryOver = SurchargeSum = 0;
  CopperSum = CopperWeightSum = 0;
  HasPercentagePositions = GroupSummaryPrinted = CompilationPrinted = false;
  CompilationIndex = -1;
  CompilationFirstRow = true;
  SummaryBandHeight = 0;
  FooterSwapped = false;
  StaffMail.clear();
  RecipientFax.clear();
  RecipientContact.clear();
  InvoiceAddressUsed = ProjectAddressUsed = false;
  PercentageBases.clear();
  PercentageGuard.clear();
  CrossReferenceReported = false;
  // Printing the closing text after the compilation takes both text boxes and at least one of the
  // two compilations. TextStep then leaves the text out at its place in the chain, provided there
  // is a sum to compile.
  ClosingTextAfterCompilation =
      Option<u"EndText">() && Option<u"EndTextnachZus">() && (Option<u"TitelZus">() || Option<u"LosZus">());
  // Holds the answer from the start of the run, because EndOfChain unticks the box itself once the
  // settlement is through.
  VobSettlement = Option<u"Abrechn">();
  FChainSeen.clear();
  FShownOnce.clear();
  FFirstChainElement = 0;
  State<docband::TPercentChain>().Clear();
  // Comes last, so that the end stages see the engine's state already reset.
  FEndStages->RunStarted(*this);
}

// On success ChainPosition is set and DBPOS holds that record. False means no usable start, and
// the caller has to find out whether the document is empty or its head is wrong.
bool TDocBandEngine::FindFirstElement() {
  TVAccess& head = *Tables().DBFKT;
  TVAccess& pos = *Tables().DBPOS;
  const TDocRunValues run = FContext.RunValues();
  ChainPosition = 0;
  if (run.DocType != QLatin1String("AbschlRech")) {
    bool ok = false;
    // Text that is no number is taken as 0, the same as a head that names no element.
    ChainPosition = BandField(head, "ERSTEPOS").toInt(&ok);
    if (!ok) ChainPosition = 0;
    if (ChainPosition == 0) return false;
    if (ReadAt(pos, ChainPosition) != 0) return false;
    // A first element left stale (an element inserted in front of it) is followed back to the
    // chain's true first one, which the head's buffer then names for every step of the run.
    ChainPosition = ::FindFirstElement(head, pos, BandField(head, "KEY"));
    FFirstChainElement = ChainPosition;
    // The search above may have left DBPOS on another record, so the element found is read again.
    return ChainPosition != 0 && ReadAt(pos, ChainPosition) == 0;
  }
  // A down-payment invoice prints only the invoice-text chain of its part.
  if (!pos.IsOpen() || !FindInvoiceTextRecord(pos, BandField(head, "KEY"), run.PartNumber)) {
    pos.ClearBuffer();
    return false;
  }
  ChainPosition = pos.Position();
  return true;
}

// The order matters: kept answers and band lists are renewed first, then the state is reset, then
// the head is read, which the recipient and the chain start depend on. Every refusal to print
// returns before the boxes are kept for the run and before statistics are started.
void TDocBandEngine::ReportBeforePrint(report::TQuickRep* report, bool& printReport) {
  FReport = report;
  ++FRunNumber;
  EndRunOptions();
  FStoreOrder.clear();
  FStoreHints.clear();
  FBandTypes.clear();
  if (TZRQuickRep* store = FContext.BandStore())
    for (report::TQRCustomBand* band : store->Bands()) AddToStoreOrder(band);
  ResetRunState();
  FPreTextElement = 0;
  if (report) report->PageFeedPending = 0;
  // 2. The head afresh.
  TVAccess& head = *Tables().DBFKT;
  const TDocRunValues run = FContext.RunValues();
  // The head is read from the file again, not taken from the buffer, so the run starts with its
  // stored values.
  head.SetPosition(run.HeadPosition);
  const int headStatus = head.IsOpen() ? head.GetDirect() : B_FILE_NOT_OPEN;
  if (headStatus != 0) {
    MessageOnce(kHeadUnreadable.arg(headStatus));
    printReport = false;
    return;
  }
  // The conversion cuts the decimals: 1250.75 becomes 1250.
  RetentionBase = int32_t(TFieldBuffer::TextToDouble(BandField(head, "SH_BR_NE")));
  // HandleBandPrint compares each element's KOMMNR with this key and ends the chain at the first
  // one that differs.
  FChainProject = BandField(head, "KEY");
  {
    bool ok = false;
    // Kept as the head has it, so that the message about a wrong first element can name the stored
    // number; FindFirstElement replaces it when it finds the true one.
    FFirstChainElement = BandField(head, "ERSTEPOS").toInt(&ok);
    if (!ok) FFirstChainElement = 0;
  }
  // 3. Recipient data and fax number.
  FindRecipient();
  // 4. The first element.
  const bool found = FindFirstElement();
  // 5.
  PercentageBases.clear();
  head.SetFieldValue(QStringLiteral("Summe14"), QStringLiteral("0"));
  CarryOverSum = 0;
  // 6.
  TVAccess& pos = *Tables().DBPOS;
  // A head whose first element is 0 or no element of the document, while the document has
  // elements, is a broken chain, not an empty document: nothing of it is printed or booked.
  const bool brokenHead = !found && run.DocType != QLatin1String("AbschlRech") && pos.IsOpen() && [&] {
    // The search can write the element it finds into the head's buffer. This is only a question,
    // so the stored value is set aside and put back.
    const QString stored = head.FieldValue(QStringLiteral("ERSTEPOS"));
    const bool elements = ::FindFirstElement(head, pos, BandField(head, "KEY")) != 0;
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), stored);
    return elements;
  }();
  if (brokenHead) {
    ChainPosition = 0;
    printReport = false;
    MessageOnce(kNoFirstElement.arg(FFirstChainElement));
  } else if (!found) {
    ChainPosition = 0;
    // Only the file name is searched, not its folder, and "_kda" counts as well.
    printReport = QFileInfo(FContext.FormFileName()).fileName().contains(QLatin1String("_KDA"), Qt::CaseInsensitive);
    if (!printReport) MessageOnce(kEmptyDocument);
  } else {
    printReport = true;
    // The first element is entered here because WalkVisit otherwise sees only the targets of
    // links; without it a link back to the start would be noticed one round late.
    FChainSeen.insert(ChainPosition);
    // A pre-text at the head of the chain gets its band before the first step. FPreTextElement
    // tells that step to leave the band in the report; every other element without a band of its
    // own clears the previous one.
    if (KindOf(pos) == QLatin1Char('V')) {
      TVAccess& text = *Tables().DBTEXT;
      if (Option<u"VorText">()) {
        const int status = ReadAt(text, ChainPosition);
        if (status != 0) {
          ReportMissingElement(ChainPosition, status);
        } else if (HasBand(QStringLiteral("Vortext"))) {
          ReturnDetailBand();
          PutIntoPrint(FindStoredBand(QStringLiteral("Vortext"), true));
          FPreTextElement = ChainPosition;
        }
      } else {
        text.ClearBuffer();
        text.SetPosition(0);
        ReturnDetailBand();
      }
    }
  }
  // Only ChainPosition carries the start over to the first step, which reads the record itself.
  pos.ClearBuffer();
  if (!printReport) return;
  // From here the boxes stay as they are until the chain has ended (see Option).
  FRunOptionsKept = true;
  // 7., 8.
  if (Option<u"Material">()) {
    // The dialog's choice to book material is switched on for these document types only; for the
    // others it is left as it was, not switched off.
    const QString t = run.DocType;
    if (t == QLatin1String("Rechnung") || t == QLatin1String("SchlussRech") || t == QLatin1String("TeilRechnung") ||
        t == QLatin1String("Gutschrift") || t == QLatin1String("AbschlRech"))
      FContext.SetBookMaterial(true);
  }
  // The run values are a copy, and the one taken above does not show what SetBookMaterial has just
  // changed, so they are fetched again.
  const TDocRunValues now = FContext.RunValues();
  if (now.BookStatistics || now.BookMaterial) FContext.StartStatistics();
}

// --- One step ----------------------------------------------------------------------------

void TDocBandEngine::HandleBandPrint(report::TQuickRep* report, bool& moreData) {
  if (report) FReport = report;
  // The option boxes are asked once for this step (for the run, see Option); nested calls keep
  // the outer step's answers. A step that ends the data ends the run's answers.
  struct TKeepOptions {
    TDocBandEngine& E;
    // A reference, not a copy: the destructor must see the value moreData has when the step
    // returns.
    const bool& More;
    bool Outer;
    TKeepOptions(TDocBandEngine& e, const bool& more) : E(e), More(more), Outer(!e.FOptionsKept) {
      if (Outer) E.FOptionsKept = true;
    }
    // Runs on every way out of the step. A nested call leaves everything to the outer one. If the
    // data has ended, the run's hold is released first and the check after it then drops the
    // answers; in the reverse order they would survive the run.
    ~TKeepOptions() {
      if (!Outer) return;
      E.FOptionsKept = false;
      if (!More) E.FRunOptionsKept = false;
      if (!E.FRunOptionsKept) E.ForgetOptions();
    }
  } keep(*this, moreData);
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& head = *Tables().DBFKT;
  // 1. Select.
  bool atEnd = false;
  // Leaves with the next element to print in DBPOS, or with atEnd set. Elements outside the print
  // range are passed over within the same call, so they cost no empty step.
  for (;;) {
    if (ChainPosition == 0) {
      atEnd = true;
      break;
    }
    const int status = ReadAt(pos, ChainPosition);
    if (status != 0) {
      ReportMissingElement(ChainPosition, status);
      ChainPosition = 0;
      atEnd = true;
      break;
    }
    // A link damaged into a record position another project reuses: what follows is not this
    // document's.
    if (!FChainProject.isEmpty() && BandField(pos, "KOMMNR") != FChainProject) {
      MessageOnce(kForeignElement.arg(ChainPosition));
      ChainPosition = 0;
      atEnd = true;
      break;
    }
    // The percentage positions' ranges walk the same chain: what the run read, they need not read.
    if (FFirstChainElement != 0) State<docband::TPercentChain>().Offer(pos, FFirstChainElement);
    const QChar kind = KindOf(pos);
    // A closing text prints whatever the print range is; every other kind is put to the context.
    bool selected = kind == QLatin1Char('A') || FContext.IsPositionSelected(kind, ChainPosition);
    // In a supplement print a text position that is itself a supplement is tested again as if it
    // were a position. DBTEXT is only borrowed for this and goes back to its earlier record.
    if (!selected && kind == QLatin1Char('X') && KennungOf(pos) == QLatin1Char('T') && Option<u"Nachtrag">()) {
      TVAccess& text = *Tables().DBTEXT;
      const int32_t was = text.Position();
      if (ReadAt(text, ChainPosition) == 0 && BandFieldTrue(text, "TXP_NACHTRAG"))
        selected = FContext.IsPositionSelected(QLatin1Char('P'), ChainPosition);
      if (was != 0) ReadAt(text, was);
    }
    if (selected) break;
    const int32_t next = NextOf(pos);
    // The target is checked before moving, so a circle among unselected elements ends the chain
    // and does not hang the loop.
    if (!WalkVisit(FChainSeen, next)) {
      ChainPosition = 0;
      atEnd = true;
      break;
    }
    ChainPosition = next;
  }
  if (atEnd) {
    EndOfChain(moreData);
    return;
  }
  // 2. Carry-over.
  CarryOverSum += PendingCarryOver;
  PutCarryOver(head, CarryOverSum);
  PendingCarryOver = 0;
  // 3. Effective kind.
  QChar kind = KindOf(pos);
  // While a bill of materials or a take-off is being printed the chain stays on its position, so
  // the mode outranks the record's own letter. After that a position with the mark 'T' is handled
  // as a text, and an 'R' element with title number "A" as a closing text.
  if (BOMMode)
    kind = QLatin1Char('S');
  else if (MeasurementMode)
    kind = QLatin1Char('M');
  else if (kind == QLatin1Char('P') && KennungOf(pos) == QLatin1Char('T'))
    kind = QLatin1Char('X');
  else if (kind == QLatin1Char('R') && BandField(pos, "TITELNR") == QLatin1String("A"))
    kind = QLatin1Char('A');
  // A 'Z' element at the end of the chain has nothing to print. Going to the end directly saves an
  // empty step, and the 0 sends the following calls there too.
  if (kind == QLatin1Char('Z') && NextOf(pos) == 0) {
    ChainPosition = 0;
    EndOfChain(moreData);
    return;
  }
  // 4. Dispatch; a step that holds its element answers itself and returns false.
  const int32_t element = ChainPosition;
  const int32_t next = NextOf(pos);
  moreData = true;
  bool tail = true;
  switch (kind.unicode()) {
    case 'A':
    case 'X': tail = TextStep(kind, moreData); break;
    case 'B': PictureStep(); break;
    case 'R': InvoiceTextStep(); break;
    case 'L': tail = LotStep(moreData); break;
    case 'T': tail = TitleStep(moreData); break;
    case 'P': PositionStep(moreData); break;
    case 'S':
    case 'M': LineStep(kind, moreData); break;
    // A pre-text after the first element, a part-payment entry, any other letter: nothing prints,
    // so the band of the previous step must not print again.
    default:
      if (element != FPreTextElement) ReturnDetailBand();  // the first pre-text prints its band now
      if (kind != QLatin1Char('V') && kind != QLatin1Char('Z'))
        MessageOnce(kUnknownKind.arg(element).arg(kind.isSpace() || kind.isNull() ? QStringLiteral("?") : QString(kind)));
      break;
  }
  // The exemption holds for one dispatched step only; a later pre-text clears the band as usual.
  FPreTextElement = 0;
  if (!tail) return;
  // 6. Tail.
  if (SummaryHold || LotSummaryPrinted || TitleSummaryPrinted || BOMMode || MeasurementMode || LMBandPending ||
      Position2Pending)
    return;
  // Without this the tail would overwrite the position the step chose with the old element's
  // successor.
  if (ChainPosition != element) return;  // a step moved the chain itself
  if (!WalkVisit(FChainSeen, next)) {
    ChainPosition = 0;
    return;
  }
  // This may be 0. moreData is still true then, so the next call comes to EndOfChain.
  ChainPosition = next;
}

// Returns false when a summary has to come first; the element then stays current and is tried
// again at the next call. True lets the tail move on, even if the text itself is not printed.
bool TDocBandEngine::TextStep(QChar kind, bool& moreData) {
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& text = *Tables().DBTEXT;
  const int32_t element = ChainPosition;
  const int32_t next = NextOf(pos);
  // 1.
  ReturnDetailBand();
  const int status = ReadAt(text, element);
  // An unreadable text is reported and passed over; the document goes on without it.
  if (status != 0) {
    ReportMissingElement(element, status);
    return true;
  }
  const bool closing = kind == QLatin1Char('A');
  const bool supplement = BandFieldTrue(text, "TXP_NACHTRAG");
  // A closing text prints in both cases; another text only when its supplement mark agrees with
  // the box "Nachtrag".
  const bool printable = closing || supplement == Option<u"Nachtrag">();
  // 2.
  if (next == 0 && kind == QLatin1Char('X')) LastTextSeen = true;
  // 3. The last element of the chain waits for the summaries.
  if (next == 0 && !SummaryDone && !LastTextSeen) {
    if (TitleSummaryDue()) {
      moreData = true;
      return false;
    }
    if (!NoLotYet && Option<u"LosSumme">() && !LotSummaryPrinted) {
      // The closing text need not carry a lot number, so the lot to sum is taken from the element
      // before it, named by VOR.
      const int32_t before = BandField(pos, "VOR").toInt();
      const int vorStatus = ReadAt(pos, before);
      if (vorStatus != 0) ReportMissingElement(before, vorStatus);
      // An element of no printed lot before the closing text (a picture, a text without lot
      // number) would lose the lot's summary: the current lot is summed then.
      bool read = vorStatus == 0 && LotList.contains(BandField(pos, "LOSNR"));
      // Falls back to the current lot's header when the element before belongs to no printed lot.
      if (!read && CurrentLotRecord != 0) read = ReadAt(pos, CurrentLotRecord) == 0;
      if (read) {
        PrintGroupSummary(pos, QStringLiteral("LOS"));
        LastSummarizedLot = BandField(pos, "LOSNR");
      }
      // Set even if no record could be read; otherwise every further call would end up here again
      // and the text would never be reached.
      LotSummaryPrinted = true;
      ReadAt(pos, element);
      moreData = true;
      return false;
    }
    EndStages().PrintSummaryBands(*this, SummaryDone, SummaryHold);
    moreData = true;
    return false;
  }
  // 4.
  SummaryHold = LotSummaryPrinted = TitleSummaryPrinted = ParentSummaryPrinted = LastTextSeen = false;
  if (!printable) return true;
  // A text under an alternative title goes the way of its title: without the box "Alternativ"
  // neither is printed.
  if (kind == QLatin1Char('X') && TitleStatus == 1 && !Option<u"Alternativ">()) return true;
  // Without a closing text the summary band of the previous step would still be in the report and
  // print a second time.
  if (SummaryDone && !Option<u"EndText">()) {
    ReturnBandToStore(report::rbDetail, QStringLiteral("DocSummary"));
    return true;
  }
  LastTextRecord = element;
  // The closing text is put off until after the compilation. LastTextRecord has been set by now,
  // so its record is still known later.
  if (ClosingTextAfterCompilation && kind != QLatin1Char('X') && (AnyLotSum(0) || AnyTitleSum(0))) return true;
  if (!HasBand(QStringLiteral("Text"))) return true;
  ReturnDetailBand();
  report::TQRCustomBand* band = FindStoredBand(QStringLiteral("Text"), true);
  const bool wanted = (kind == QLatin1Char('X') && Option<u"TextPos">()) || (closing && Option<u"EndText">());
  if (!wanted || !band) return true;
  for (report::TStreamComponent* c : band->Descendants()) {
    auto* rich = qobject_cast<TZRRichText*>(c);
    if (rich && closing) {
      // Payment placeholders are replaced only in a closing text. The handler holds a pointer to
      // this engine, so the band must not call it after the engine is gone.
      rich->SetBoolProp("ZahlungstextParameterErsetzen", true);
      rich->OnErsetzeZahlungstextParameter = [this](TZRRichText* sender, QString& t) {
        EndStages().ExpandPaymentText(*this, sender, t);
      };
    }
  }
  PutIntoPrint(band);
  return true;
}

// A new lot first closes the old one: the title summary, then the lot summary, each in a call of
// its own that returns false, and only then the lot's own band.
bool TDocBandEngine::LotStep(bool& moreData) {
  TVAccess& pos = *Tables().DBPOS;
  const int32_t element = ChainPosition;
  // 1.
  CurrentLotRecord = element;
  if (TitleSummaryDue()) {
    moreData = true;
    return false;
  }
  // 2. The previous lot's summary.
  if (!NoLotYet && Option<u"LosSumme">() && !LotSummaryPrinted) {
    // For the summary the current lot is set back to the record of the last position, which lies
    // in the lot being closed. The next call sets it to this element again.
    CurrentLotRecord = LastPositionRecord;
    // A lot already summed is not summed twice. The flag below is set either way, so the next call
    // gets past this block.
    if (ReadAt(pos, LastPositionRecord) == 0 && BandField(pos, "LOSNR") != LastSummarizedLot)
      PrintGroupSummary(pos, QStringLiteral("LOS"));
    LotSummaryPrinted = true;
    ReadAt(pos, element);
    moreData = true;
    return false;
  }
  // 3.
  if (LotHasPrintableContent(element) || Option<u"NullMenge">()) {
    // Cleared for the new lot, so that its own summary can come due when the lot ends.
    LotSummaryPrinted = TitleSummaryPrinted = false;
    ParentSummaryPrinted = true;
    TVAccess& lot = *Tables().DBLOS;
    const int status = ReadAt(lot, element);
    if (status != 0) {
      ReturnDetailBand();
      ReportMissingElement(element, status);
      return true;
    }
    LotList << BandField(lot, "LOSNR");
    // Added together with LotList, so both have the same index. If the second line is empty,
    // trimming takes the line break away too: "Haus" stays "Haus".
    LotTexts << (BandField(lot, "L_BEZ1") + QStringLiteral("\r\n") + BandField(lot, "L_BEZ2")).trimmed();
    if (HasBand(QStringLiteral("Los"))) {
      ReturnDetailBand();
      report::TQRCustomBand* band = FindStoredBand(QStringLiteral("Los"), true);
      // Written for every lot, also as false, because the same band is used again. The first lot
      // starts without a page feed.
      band->SetBoolProp("ForceNewPage", Option<u"LosVorschub">() && !NoLotYet);
      PutIntoPrint(band);
    }
    NoLotYet = false;
    // The first title in a lot counts as the first again, so with "TitelVorschub" it stays on the
    // page of its lot heading.
    NoTitleYet = true;
    return true;
  }
  // 4. An empty lot.
  ReturnDetailBand();
  // An empty lot gets no list entry and no band, and the walk goes on to its elements.
  LotSummaryPrinted = TitleSummaryPrinted = false;
  ParentSummaryPrinted = true;
  return true;
}

// Works like LotStep, but only a title summary can come first.
bool TDocBandEngine::TitleStep(bool& moreData) {
  const int32_t element = ChainPosition;
  // 1.
  if (TitleSummaryDue()) {
    moreData = true;
    return false;
  }
  // 2.
  if (TitleHasPrintableContent(element) || Option<u"NullMenge">()) {
    TitleSkipped = TitleSummaryPrinted = ParentSummaryPrinted = false;
    TVAccess& title = *Tables().DBTITEL;
    const int status = ReadAt(title, element);
    if (status != 0) {
      ReturnDetailBand();
      ReportMissingElement(element, status);
      return true;
    }
    LastTitleNo = BandField(title, "TITELNR");
    const QString key = BandField(title, "LOSNR") + QStringLiteral(" | ") + LastTitleNo;
    TitleList << key;
    // The main title changes only when a greater key that does not contain it appears. From "01 |
    // 01" the key "01 | 01.02" leaves it, being a subtitle; "01 | 02" replaces it.
    if (MainTitleKey.isEmpty() || !(MainTitleKey >= key || key.contains(MainTitleKey))) MainTitleKey = key;
    bool ok = false;
    const int titleStatus = BandField(title, "T_STATUS").toInt(&ok);
    TitleStatus = uint8_t(ok ? titleStatus : 0);
    const QString titleText = (BandField(title, "T_BEZ1") + QStringLiteral("\r\n") + BandField(title, "T_BEZ2")).trimmed();
    // The list carries the mark for alternative titles in the text itself. The entry is made even
    // if the title's band is not printed below, which keeps TitleList and TitleTexts at the same
    // length.
    TitleTexts << (TitleStatus == 1 ? QStringLiteral("alt:") + titleText : titleText);
    if (Option<u"Alternativ">() || TitleStatus != 1) {
      if (HasBand(QStringLiteral("Titel"))) {
        ReturnDetailBand();
        report::TQRCustomBand* band = FindStoredBand(QStringLiteral("Titel"), true);
        band->SetBoolProp("ForceNewPage", Option<u"TitelVorschub">() && !NoTitleYet);
        ApplyPositionStatus(band, TitleStatus);
        PutIntoPrint(band);
        // Only a title whose band went into print counts as the first; one passed over does not
        // cause a page feed for the next.
        NoTitleYet = false;
        LastTitleRecord = element;
      }
    } else {
      ReturnDetailBand();
    }
    return true;
  }
  // 3. An empty title.
  ReturnDetailBand();
  TitleSkipped = true;
  TitleSummaryPrinted = false;
  ParentSummaryPrinted = true;
  return true;
}

void TDocBandEngine::PictureStep() {
  ReturnDetailBand();
  if (!HasBand(QStringLiteral("Picture"))) return;
  TVAccess& text = *Tables().DBTEXT;
  const int status = ReadAt(text, ChainPosition);
  if (status != 0) {
    ReportMissingElement(ChainPosition, status);
    return;
  }
  report::TQRCustomBand* band = FindStoredBand(QStringLiteral("Picture"), true);
  report::TQRImage* image = nullptr;
  // Takes the first image on the band; the pointer is null after the loop if there is none.
  for (report::TStreamComponent* c : band->Descendants())
    if ((image = qobject_cast<report::TQRImage*>(c))) break;
  if (image) {
    // The first text line names the picture file after a '#'. Without the '#' nothing is loaded
    // and no message appears.
    const QString line = BandField(text, "LINE01");
    bool loaded = false;
    if (line.startsWith(QLatin1Char('#'))) {
      const QString path = TPathHelper::NativePath(line.mid(1).trimmed(), BTRVI::RootPath);
      QFile file(path);
      if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        image->SetPicture(PictureClassFor(path), file.readAll());
        loaded = !image->Picture().isNull();
      }
      // Shown for each unreadable picture, since it goes to the context directly and not through
      // MessageOnce.
      if (!loaded) FContext.Message(kPictureUnreadable);
      image->SetTopPixels(BandField(text, "Pic_Top").toInt());
      image->SetLeftPixels(BandField(text, "Pic_Left").toInt());
      image->SetWidthPixels(BandField(text, "Pic_Width").toInt());
      image->SetHeightPixels(BandField(text, "Pic_Hight").toInt());
      // The band is 6 pixels higher than the picture: 100 gives 106. Size fields that hold no
      // number count as 0.
      band->SetHeightPixels(BandField(text, "Pic_Hight").toInt() + 6);
    }
    // No picture of an earlier element stays on the band.
    if (!loaded) image->Props().Remove("Picture.Data");
  }
  PutIntoPrint(band);
}

// Prints the text without asking the text boxes or the supplement mark, unlike TextStep.
void TDocBandEngine::InvoiceTextStep() {
  ReturnDetailBand();
  if (!HasBand(QStringLiteral("Text"))) return;
  const int status = ReadAt(*Tables().DBTEXT, ChainPosition);
  if (status != 0) {
    ReportMissingElement(ChainPosition, status);
    return;
  }
  PutIntoPrint(FindStoredBand(QStringLiteral("Text"), true));
}

// --- End of the chain --------------------------------------------------------------------

void TDocBandEngine::EndOfChain(bool& moreData) {
  TVAccess& pos = *Tables().DBPOS;
  // 1. The summaries.
  if (!SummaryDone) {
    // Only the position is set here, nothing is read; it puts the summaries on the last position
    // and not on a closing element.
    pos.SetPosition(LastPositionRecord);
    moreData = true;
    // Each due summary takes a call of its own, titles before lots. Only when neither is due do
    // the document summaries follow.
    if (TitleSummaryDue() || LotSummaryDue()) return;
    EndStages().PrintSummaryBands(*this, SummaryDone, SummaryHold);
    return;
  }
  // 2. The VOB settlement of a part invoice.
  if (Option<u"Abrechn">() && FContext.RunValues().PartNumber > 1) {
    moreData = true;
    TDocEndStages& s = EndStages();
    // The tax has to be in place before the settlement head prints, so it is applied at stage 1,
    // ahead of the switch.
    if (SettlementStage == 1) s.ApplyNormalRateVat(*this);
    // The switch does not advance SettlementStage itself; a stage is repeated at the next call
    // until the number has changed.
    switch (SettlementStage) {
      case 1: s.PrintSettlementHead(*this); break;
      case 2: s.PrintSettlementRateSplit(*this); break;
      case 3: s.PrintSettlementInvoiceLine(*this); break;
      case 4: s.PrintSettlementInvoiceSummary(*this); break;
      case 5: s.PrintSettlementPaymentLine(*this); break;
      case 6: s.PrintSettlementPaymentSummary(*this); break;
      case 7: s.PrintSettlementEndSummary(*this); break;
      case 8: s.PrintSettlementRetention(*this); break;
      case 9: s.PrintSettlementDeductionLine(*this); break;
      default:
        ReturnDetailBand();
        // Past the last stage the box itself is unticked. That makes the condition above false, so
        // the next call goes on to the compilations.
        Untick(u"Abrechn");
        break;
    }
    return;
  }
  // 3. The compilations and what follows them.
  CompilationStep(moreData);
}
