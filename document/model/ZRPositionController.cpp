/*
 * Walks a document's chain of position records in a worker thread, places the elements as bands on
 * pages and hands a layout entry for each placed band or continued part to the stream controller.
 * Prepare binds the files and starts the thread; Restart stops a running pass, copies its inputs
 * while the worker sleeps, then wakes it for Pass. The pass's fields are shared without a lock, so
 * the GUI thread must call WaitAsleep before it changes them; FWakeLock guards the wake flags and
 * FNavLock the navigation lines. Texts are measured on the GUI thread through Synchronize, so that
 * thread must keep serving events while it waits.
 */
#include "ZRPositionController.h"

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRLabel.h"
#include "btrapi.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <exception>
#include <string_view>
#include <unordered_set>

namespace {

// Every controller's worker and GUI side are engine clients of their own.
QByteArray NewClientId() {
  // The counter is atomic, so two controllers made at the same moment get different numbers. The
  // number is stored low byte first: 300 (0x012C) gives byte 14 = 0x2C and byte 15 = 0x01. It
  // wraps after 65536 ids.
  static std::atomic<std::uint16_t> next{1};
  const std::uint16_t n = next++;
  QByteArray id(BTR_CLIENT_ID_SIZE, '\0');
  id[12] = 'L';
  id[13] = 'T';
  id[14] = char(n & 0xFF);
  id[15] = char(n >> 8);
  return id;
}

// A control of its own client on the file of the editor's control.
std::unique_ptr<TVAccess> OpenOwn(const TVAccess* model, const QByteArray& clientId, int openMode) {
  // A missing table gives no control, and so does a failed open below; users of these controls
  // test for null before they read.
  if (!model) return nullptr;
  auto own = std::make_unique<TVAccess>();
  own->SetRefreshLocations(model->RefreshLocations());
  own->SetDdfPath(model->DdfPath());
  own->SetTableName(model->TableName());
  own->SetLocation(model->Location());
  own->SetDataCodePage(model->DataCodePage());
  own->SetOpenMode(openMode);
  // The id has to be set before Open, since the engine ties the opened file to the client that
  // opens it and transactions of that client then cover it.
  own->SetClientId(clientId);
  if (own->Open() != 0) return nullptr;
  own->SetIndexNumber(0);
  return own;
}

// Begin, end and abort concern a client and not a file, so the position block, key and length are
// blank scratch. The id is copied because the call wants a writable pointer.
int Transaction(int op, const QByteArray& clientId) {
  std::uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
  std::uint8_t key[256] = {};
  std::uint16_t len = 0;
  QByteArray id = clientId;
  return BTRCALLID(std::uint16_t(op), pb, nullptr, &len, key, 255, 0, id.data());
}

// One write-back of the current record as a transaction of the control's own client: a record
// or file that another transaction holds gives its status at once instead of a wait.
int WriteBack(TVAccess& view) {
  // A control without a client id cannot have a transaction of its own, so it is updated directly.
  const QByteArray id = view.ClientId();
  if (id.isEmpty()) return view.Update();
  int status = Transaction(B_BEGIN_TRAN, id);
  if (status != 0) return status;
  status = view.Update();
  if (status == 0) return Transaction(B_END_TRAN, id);
  // The abort's own status is dropped: the caller needs the status of the update, which Skippable
  // judges.
  Transaction(B_ABORT_TRAN, id);
  return status;
}

// Statuses of a write-back that a later pass mends: changed, locked or held elsewhere.
bool Skippable(int status) { return status == B_CONFLICT || status == B_RECORD_IN_USE || status == B_FILE_IN_USE; }

// A field the table does not have counts as 0, so callers need no test of their own.
double Number(const TVAccess& view, const QString& name) {
  const TVAField* f = view.FindField(name);
  return f ? TVAFieldCodec::ToDouble(*f, view.Buffer(), view.BufferCapacity()) : 0.0;
}

double NumberAt(const TVAccess& view, int index) {
  const TVAField* f = view.FieldAt(index);
  return f ? TVAFieldCodec::ToDouble(*f, view.Buffer(), view.BufferCapacity()) : 0.0;
}

// Trailing blanks are cut and leading ones kept, unlike trimmed().
QString Text(const TVAccess& view, const char* name) {
  QString t = view.FieldValue(QString::fromLatin1(name));
  qsizetype n = t.size();
  while (n > 0 && t[n - 1] == QLatin1Char(' ')) --n;
  return t.left(n);
}

// The one character of a string field as stored (blank when empty or unknown).
QChar StoredChar(const TVAccess& view, int index) {
  const TVAField* f = view.FieldAt(index);
  // The offset is checked against the buffer first, so a layout that does not fit the buffer gives
  // a blank instead of a read past its end.
  if (!f || f->Offset >= view.BufferCapacity()) return QLatin1Char(' ');
  const std::uint8_t c = view.Buffer()[f->Offset];
  return c == 0 ? QLatin1Char(' ') : QChar(QLatin1Char(char(c)));
}

// Whether a text field holds only blanks, read from the stored bytes.
bool BlankField(const TVAccess& view, int index) {
  const TVAField* f = view.FieldAt(index);
  if (!f || f->Offset + f->Size > view.BufferCapacity()) return true;
  const std::uint8_t* p = view.Buffer() + f->Offset;
  int n = f->Size;
  if (f->Type == TVAFieldType::LString) {
    // The first byte of an LString is its length. It is limited to the field's room, so a damaged
    // length cannot lead past the field: with Size 31 a length byte of 200 is taken as 30.
    n = std::min<int>(p[0], f->Size - 1);
    ++p;
  }
  // Zero bytes count as blanks too, since a cleared buffer holds zeros where a written field holds
  // blanks.
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

// The stored characters of a text field without their trailing blanks (and leading ones where
// front is set).
std::string_view CutBlanks(std::string_view s, bool front) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (front && !s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A number of the stored text field into the entry, as the field's blank-padded text cut to
// the entry's room: printable ASCII (what numbers hold) straight from the stored bytes, anything
// else through the field's text.
template <int N>
void SetFromField(TShortString<N>& out, const TVAccess& view, int index) {
  const TVAField* f = view.FieldAt(index);
  if (const auto s = f ? TVAFieldCodec::StoredAscii(*f, view.Buffer(), view.BufferCapacity()) : std::nullopt) {
    // The length byte of an LString is no room for text. With Size 5, N 10 and the stored text 12,
    // width and length are 4 and the entry gets 12 and two blanks.
    const int width = f->Type == TVAFieldType::LString ? f->Size - 1 : f->Size;
    const int length = std::min(width, N);
    const int stored = std::min(int(s->size()), length);
    // The whole array is cleared first, so that no characters of an earlier value stay behind
    // Length.
    std::memset(out.Chars, 0, N);
    std::memcpy(out.Chars, s->data(), size_t(stored));
    std::memset(out.Chars + stored, ' ', size_t(length - stored));
    out.Length = std::uint8_t(length);
    return;
  }
  out.Set(view.FieldValue(index).left(N));
}

// The decimal digits of a number, justified to len characters (cut or padded with blanks) as
// TForm_Controll::LeftJustify gives them.
// Writes len characters at out (at most 24).
int PutJustified(char16_t* out, long long value, int len) {
  char digits[24];
  // 24 characters hold the longest long long, which needs 20 with its sign. A number longer than
  // len loses its last digits, so 1234567 in 4 characters gives 1234, and 12 gives 12 and two
  // blanks.
  const int n = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  len = std::min(len, 24);
  for (int i = 0; i < len; ++i) out[i] = i < n ? char16_t(digits[i]) : u' ';
  return len;
}

// The stored text of a text field, blanks cut on both sides, appended to line: printable ASCII
// straight from the bytes, anything else through the field's text.
void AppendFieldText(QString& line, const TVAccess& view, int index, bool trimFront) {
  const TVAField* f = view.FieldAt(index);
  if (const auto s = f ? TVAFieldCodec::StoredAscii(*f, view.Buffer(), view.BufferCapacity()) : std::nullopt) {
    const std::string_view text = CutBlanks(*s, trimFront);
    line.append(QLatin1StringView(text.data(), qsizetype(text.size())));
    return;
  }
  const QString text = view.FieldText(index);
  line += trimFront ? text.trimmed() : text;
}

// Whether a text field, blanks cut on both sides, holds the text: printable ASCII compared in
// place, anything else through the field's text.
bool FieldHolds(const TVAccess& view, int index, const QString& text) {
  const TVAField* f = view.FieldAt(index);
  if (const auto s = f && f->Type == TVAFieldType::LString
                         ? TVAFieldCodec::StoredAscii(*f, view.Buffer(), view.BufferCapacity())
                         : std::nullopt) {
    const std::string_view stored = CutBlanks(*s, true);
    // Blanks are cut from the stored side alone, so the text has to come trimmed already, as
    // FProject does from Prepare.
    return QLatin1StringView(stored.data(), qsizetype(stored.size())) == text;
  }
  return view.FieldText(index).trimmed() == text;
}

bool BlankField(const TVAccess& view, const QString& name) { return BlankField(view, view.FieldNumber(name)); }

QString StatusProblem(int status) { return QStringLiteral("Problem: Status ") + QString::number(status); }

}  // namespace

// Construction only ties the worker's loop to the thread; Prepare starts it, so a controller that
// is never prepared has no worker to stop.
TZRPositionController::TZRPositionController(QObject* owner) : QObject(owner), FThread(this) {
  FThread.OnExecute = [this](TThreadComp*) { Execute(); };
}

// The worker uses the members through this, so it has to have ended before they are destroyed.
TZRPositionController::~TZRPositionController() { Shutdown(); }

// ---- the worker's handshake ----

void TZRPositionController::Execute() {
  // The lock is held except during Pass. The flags therefore change together, and a waiter sees
  // either a pending wake or a running pass, with no gap between them that looks like sleep.
  std::unique_lock lock(FWakeLock);
  for (;;) {
    FAsleep = true;
    FWakeCv.notify_all();
    FWakeCv.wait(lock, [this] { return FWakeUp || FShutdown; });
    // Shutdown is tested before the wake flag, so a wake that is still pending starts no further
    // pass.
    if (FShutdown) return;
    FWakeUp = false;
    FAsleep = false;
    // Pass runs unlocked because it is long and calls Synchronize; a GUI thread that waited for
    // this lock could not serve that call.
    lock.unlock();
    Pass();
    lock.lock();
  }
}

// A wake that the worker has not yet taken up counts as awake, or a caller right after Restart
// would take the new pass for finished.
bool TZRPositionController::Sleeping() const {
  std::lock_guard lock(FWakeLock);
  return FAsleep && !FWakeUp;
}

// Returns when the worker sleeps with no wake pending, or when a shutdown has begun, so a caller
// that goes on to start a pass tests FShutdown again. GUI events are handled while it waits, and
// their handlers may run before it returns.
void TZRPositionController::WaitAsleep() {
  if (!FStarted) return;
  const auto asleep = [this] { return (FAsleep && !FWakeUp) || FShutdown; };
  for (;;) {
    {
      // This lock ends with its block, before the events are served: a handler may call Sleeping
      // or Restart, which take the same mutex.
      std::lock_guard lock(FWakeLock);
      if (asleep()) return;
    }
    // The worker may wait for a measurement on this thread: it is served before any wait, or the
    // stop of a pass would cost a wait for each element it still measures.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::unique_lock lock(FWakeLock);
    // The wait is short so that the loop soon serves the next Synchronize call; a notice from the
    // worker ends it earlier.
    if (FWakeCv.wait_for(lock, std::chrono::milliseconds(1), asleep)) return;
  }
}

void TZRPositionController::Shutdown() {
  if (!FStarted) return;
  // A running pass sees this after its current element and stops there instead of walking the rest
  // of the chain.
  FFinished = true;
  {
    std::lock_guard lock(FWakeLock);
    // Set under the lock, so that the worker cannot test the flag, miss the change and then fall
    // asleep without the notice.
    FShutdown = true;
  }
  FWakeCv.notify_all();
  FThread.SetThreadState(tsStop);  // waits for the worker, serving its Synchronize calls
  // Makes a second call, such as the destructor's, do nothing, and lets a later Prepare start the
  // thread again.
  FStarted = false;
}

// ---- preparing and starting passes (GUI thread) ----

void TZRPositionController::Prepare(TZRStreamController* stream, TZRFormController* form, TVAccess* pictureTable,
                                    TVAccess* rtfTable, TVAccess* lineTable, TVAccess* positionTable,
                                    TVAccess* titleTable, TVAccess* lotTable, TVAccess* headTable) {
  // The worker has to sleep before the stream, the project and the geometry below are replaced, as
  // a pass reads them without a lock.
  FFinished = true;
  WaitAsleep();
  FStream = stream;
  FHead = headTable;
  Bind(pictureTable, rtfTable, lineTable, positionTable, titleTable, lotTable);
  ChainLetter = QLatin1Char('N');
  PartIndex = 1;
  FFinished = false;
  // The project is set before FindFirstRecord, which searches by it. Without a head table it is
  // empty, and PlaceElement then does not compare the elements' project.
  FProject = headTable ? headTable->FieldValue(QStringLiteral("KEY")).trimmed() : QString();
  if (headTable && FGuiPos) FindFirstRecord(*headTable, *FGuiPos);
  if (FStream) FStream->NewMemoryStream();
  if (form) FGeometry = TLayoutGeometry::FromForm(*form, FGeometry);
  if (!FStarted) {
    // Needed after an earlier Shutdown, or the new loop would return at once. The started worker
    // only falls asleep; the first pass comes with Restart.
    FShutdown = false;
    FThread.SetThreadPriority(tpLower);
    FThread.SetThreadState(tsRun);
    FStarted = true;
  }
}

void TZRPositionController::Bind(TVAccess* pictureTable, TVAccess* rtfTable, TVAccess* lineTable,
                                 TVAccess* positionTable, TVAccess* titleTable, TVAccess* lotTable) {
  // Each opening costs the engine an open of its file for a new client: done once per set of files.
  QString files;
  // Path, table name and location of the six tables form one key, with a dash for a missing table,
  // so that a table that appears, vanishes or moves leads to new openings.
  for (const TVAccess* model : {pictureTable, rtfTable, lineTable, positionTable, titleTable, lotTable})
    files += model ? model->DdfPath() + QLatin1Char('|') + model->TableName() + QLatin1Char('|') + model->Location() +
                         QLatin1Char('\n')
                   : QStringLiteral("-\n");
  // Equal files are not enough: if one of the two position controls could not be opened, the
  // openings are tried again.
  if (files == FBoundTo && FPos && FGuiPos) return;
  FFinished = true;
  WaitAsleep();
  // The worker's controls share one client, so a transaction begun with FPos's id covers what the
  // worker writes. FGuiPos gets another client, so its transactions are separate from the
  // worker's.
  const QByteArray worker = NewClientId();
  FPos = OpenOwn(positionTable, worker, omNormal);
  FLot = OpenOwn(lotTable, worker, omReadOnly);
  FTitle = OpenOwn(titleTable, worker, omReadOnly);
  FPicture = OpenOwn(pictureTable, worker, omReadOnly);
  FRichText = OpenOwn(rtfTable, worker, omReadOnly);
  FLines = OpenOwn(lineTable, worker, omReadOnly);
  // A second control on the position file, so that reading ahead does not move FPos from the
  // element being placed.
  FAhead = OpenOwn(positionTable, worker, omReadOnly);
  FGuiPos = OpenOwn(positionTable, NewClientId(), omNormal);
  FBoundTo = files;
}

int32_t TZRPositionController::FindFirstRecord(TVAccess& headTable, TVAccess& positionTable) {
  return FindFirstElement(headTable, positionTable, FProject);
}

// Finds the first record of the chosen kind and part in the project and gives its record position,
// or 0 if there is none, in which case Restart starts no pass.
int32_t TZRPositionController::FindFirstKindRecord() {
  if (!FGuiPos) return 0;
  TVAccess& v = *FGuiPos;
  // The invoice text of a part is found as the band stores it (its title key justified).
  if (ChainLetter == QLatin1Char('R')) return FindInvoiceTextRecord(v, FProject, PartIndex) ? v.Position() : 0;
  const QString letter(ChainLetter);
  const QString part = QString::number(PartIndex);
  v.SetIndexNumber(0);
  v.ClearBuffer();
  v.SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(FProject, 10));
  v.SetFieldValue(QStringLiteral("KZ"), letter);
  v.SetFieldValue(QStringLiteral("LOSNR"), part);
  if (v.GetGreaterOrEqual() != 0) return 0;
  // The search may stop at a greater key when no record matches, so project, letter and part are
  // compared again. Without this the pass would begin in another kind or project.
  if (v.FieldValue(QStringLiteral("KOMMNR")).trimmed() != FProject || v.FieldValue(QStringLiteral("KZ")) != letter ||
      v.FieldValue(QStringLiteral("LOSNR")).trimmed() != part)
    return 0;
  return v.Position();
}

// Starts a new pass from the beginning of the chain. The navigation lines are cleared even if no
// pass can start, so lines of an earlier document do not remain.
void TZRPositionController::Restart(bool shortMode, bool grandTotal) {
  {
    std::lock_guard lock(FNavLock);
    FNavigation.clear();
  }
  if (!FStarted || !FPos || !FGuiPos || !FStream) return;
  TElementTextMeasurer* measurer = FMeasurer.load();
  if (!measurer) measurer = &FFormHeight;
  // Asked here on the GUI thread and kept for the pass, so the worker need not call the measurer
  // for it.
  FEditWidth = measurer->EditWidth();
  FFinished = true;  // a running pass stops after its element
  WaitAsleep();
  // A shutdown may have begun among the events that WaitAsleep served; no pass may be started
  // then.
  if (FShutdown) return;
  const int32_t first = FHead ? FindFirstRecord(*FHead, *FGuiPos) : 0;
  if (FStream) FStream->NewMemoryStream();
  const int32_t current = ChainLetter == QLatin1Char('N') ? first : FindFirstKindRecord();
  // With nothing to lay out the worker is not woken, so the stream stays empty and
  // OnLayoutFinished is not called.
  if (current == 0) return;
  // The pass works on these copies, so the GUI may change PartIndex or PricesInNavigation during
  // it; the change counts from the next Restart.
  FCurrent = current;
  FShortMode = shortMode;
  FGrandTotal = grandTotal;
  FNavPrices = PricesInNavigation;
  FAnnouncePages = bool(OnPageBegun);
  FPart = PartIndex;
  FLevel = TOpenDocument::CurrentAufEbene();
  FPageCounter = 0;
  // Cleared before the wake, or the pass would stop after its first element.
  FFinished = false;
  {
    std::lock_guard lock(FWakeLock);
    FWakeUp = true;
  }
  FWakeCv.notify_all();
}

// ---- the pass (worker) ----

void TZRPositionController::Pass() {
  {
    std::lock_guard lock(FNavLock);
    FNavigation.clear();
  }
  // Kind 0 means that no page has begun, which lets NewPage choose the first page's limits.
  FPageKind = 0;
  FHeadPlaced = FTotalPlaced = FPercentMet = FLastQualifies = false;
  FProblem.clear();
  FStatus = 0;
  // The field numbers are looked up by name once per pass and then used for each element. The two
  // views keep a set each, as a number belongs to the layout of its own control.
  if (FPos) FPosFields.Take(*FPos);
  if (FAhead) FAheadFields.Take(*FAhead);
  FMeasured.clear();
  FMeasuredAt = 0;
  // Remembers the positions walked, so a damaged chain cannot loop for ever: with links 10, 20, 10
  // the second 10 is reported and ends the walk.
  std::unordered_set<int32_t> met;
  try {
    NewPage();
    int32_t current = FCurrent;
    while (current != 0) {
      if (!met.insert(current).second) {
        Problem(QStringLiteral("Problem: Kette fehlerhaft bei Satz ") + QString::number(current));
        break;
      }
      FElement = current;
      int32_t next = 0;
      const bool goOn = PlaceElement(current, next);
      // The element is placed before the stop is tested, so a stopped pass ends between elements.
      // An element that links to itself ends the walk here without a message.
      if (!goOn || FFinished || next == current) break;
      current = next;
    }
  } catch (const std::exception& e) {
    // An element that cannot be placed ends the walk; what is placed stays.
    Problem(QString::fromUtf8(e.what()));
  }
  try {
    // Percentage positions are recalculated after the walk, when the stream holds the other
    // entries. The writes are one transaction, so a failure undoes them together; a record or file
    // held elsewhere is left for a later pass without a message.
    if (FPercentMet && FStream) {
      const QByteArray id = FPos->ClientId();
      int status = Transaction(B_BEGIN_TRAN, id);
      if (status == 0) {
        status = FStream->RecalcPercentagePositions(*FPos, FPart);
        if (status == 0) status = Transaction(B_END_TRAN, id);
        else Transaction(B_ABORT_TRAN, id);
      }
      if (status != 0 && !Skippable(status)) {
        FStatus = status;
        Problem(StatusProblem(status));
      }
    }
    // Adds the total at the end when PlaceElement has not already dealt with it and the last band
    // was of a kind that a total may follow.
    if (!FTotalPlaced && FGrandTotal && FLastQualifies) AddBandEntry(BandKind::GrandTotal);
    if (FStream) FStream->WriteHeader();
  } catch (const std::exception& e) {
    Problem(QString::fromUtf8(e.what()));
  }
  if (!FProblem.isEmpty()) {
    // The text goes to the GUI thread as a copy, since FProblem may already belong to the next
    // pass when the queued call runs.
    const QString text = FProblem;
    FThread.Queue([text] { BTRVI::ProgramTitle = text; });
  }
  FFinished = true;
  // Queued after the problem text, and the handler is tested when the call runs, as it may have
  // been removed by then.
  FThread.Queue([this] {
    if (OnLayoutFinished) OnLayoutFinished(this);
  });
}

void TZRPositionController::TPosFields::Take(const TVAccess& view) {
  KommNr = view.FieldNumber(QLatin1StringView("KOMMNR"));
  Naechst = view.FieldNumber(QLatin1StringView("NAECHST"));
  Vor = view.FieldNumber(QLatin1StringView("VOR"));
  Kz = view.FieldNumber(QLatin1StringView("KZ"));
  Kennung = view.FieldNumber(QLatin1StringView("KENNUNG"));
  LosNr = view.FieldNumber(QLatin1StringView("LOSNR"));
  TitelNr = view.FieldNumber(QLatin1StringView("TITELNR"));
  PosNr = view.FieldNumber(QLatin1StringView("POSNR"));
  PosBez1 = view.FieldNumber(QLatin1StringView("POSBEZ1"));
  PosBez2 = view.FieldNumber(QLatin1StringView("POSBEZ2"));
  PosKonto = view.FieldNumber(QLatin1StringView("POS_KONTO"));
  StatDr = view.FieldNumber(QLatin1StringView("STATDR"));
  Gesamt = view.FieldNumber(QLatin1StringView("GESAMT"));
  Menge01 = view.FieldNumber(QLatin1StringView("MENGE01"));
}

// Places one element and gives its successor in next. False ends the walk: after a failed read or
// a foreign record nothing is placed, while a failed lot or title read still places the band
// first.
bool TZRPositionController::PlaceElement(int32_t position, int32_t& next) {
  TVAccess& pos = *FPos;
  const TPosFields& f = FPosFields;
  int status = 0;
  // The record read ahead is used when the front of the queue is this very element. The first
  // entry of a batch carries no record, because FPos itself held it.
  if (FMeasuredAt < FMeasured.size() && FMeasured[FMeasuredAt].Position == position &&
      !FMeasured[FMeasuredAt].Record.empty() && !pos.VariableLength()) {
    // Read a moment ago with the positions measured ahead: not read again (a correction of its
    // total reads it again before writing).
    const std::string& r = FMeasured[FMeasuredAt].Record;
    pos.CopyToBuffer(r.data(), int(std::min<size_t>(r.size(), size_t(pos.BufferCapacity()))), 0);
    pos.SetPosition(position);
    // Marks the buffer as a copy that was not read from the file just now; FillPriceFields reads
    // the record again before it writes a total.
    FPosCurrent = false;
  } else {
    // A read of a fixed-length record fills the whole buffer.
    if (pos.VariableLength()) pos.ClearBuffer();
    pos.SetPosition(position);
    status = pos.GetDirect();
    if (status != 0) {
      FStatus = status;
      Problem(StatusProblem(status));
      return false;
    }
    FPosCurrent = true;
  }
  // A link into another project (a record position reused after damage) is not this document's.
  if (!FProject.isEmpty() && !FieldHolds(pos, f.KommNr, FProject)) {
    Problem(QStringLiteral("Problem: Kette fehlerhaft bei Satz ") + QString::number(position));
    return false;
  }
  // Taken before the returns below, so that an element without a band still leads on to its
  // successor.
  next = int32_t(NumberAt(pos, f.Naechst));
  const QChar letter = StoredChar(pos, f.Kz);
  if (letter == QLatin1Char(ChainKind::PartPayment)) return true;
  const QChar sub = StoredChar(pos, f.Kennung);
  const bool textSub = sub == QLatin1Char('T');

  bool endAfter = false;
  TVAccess* view = nullptr;
  if (letter == QLatin1Char(ChainKind::Lot)) view = FLot.get();
  else if (letter == QLatin1Char(ChainKind::Title)) view = FTitle.get();
  if (view) {
    // The lot or title fields are read through their own control at the same record position. If
    // that fails the band is still placed, and endAfter then stops the walk.
    view->SetPosition(position);
    status = view->GetDirect();
    if (status != 0) {
      FStatus = status;
      Problem(StatusProblem(status));
      endAfter = true;
    }
  }

  // Pre-texts and invoice texts stand above the column header.
  if (FPageKind == PageKind::First && !FHeadPlaced &&
      !((letter == QLatin1Char(ChainKind::PreText) || letter == QLatin1Char(ChainKind::InvoiceText)) && textSub)) {
    // Stands only on the first page: once pre-texts have run on to a second page, no header is
    // placed.
    AddBandEntry(BandKind::PosHeader);
    FHeadPlaced = true;
  }
  // Set after the header because AddBandEntry sets the flag to true; Pass reads it at the end of
  // the chain to decide on the grand total.
  FLastQualifies = letter == QLatin1Char(ChainKind::Lot) || letter == QLatin1Char(ChainKind::Position) ||
                   letter == QLatin1Char(ChainKind::Title) || (letter == QLatin1Char(ChainKind::Text) && textSub);

  if (letter == QLatin1Char(ChainKind::ClosingText) && next == 0 &&
      int32_t(NumberAt(pos, f.Vor)) != 0) {
    // The total stands above a closing text that ends the chain, unless that text is the chain's
    // sole element. The flag is set even when no total is wanted, so the later places do not ask
    // again.
    if (FGrandTotal) AddBandEntry(BandKind::GrandTotal);
    FTotalPlaced = true;
  }

  int kind = -1;
  switch (letter.toLatin1()) {
    case ChainKind::ClosingText: kind = BandKind::ClosingText; break;
    case ChainKind::Picture: kind = BandKind::Picture; break;
    case ChainKind::Lot: kind = BandKind::Lot; break;
    case ChainKind::Position:
      // The sub-letter decides within a position: T gives a text band, Z a subtotal and others a
      // position band. A text element without T is shown as a position.
      kind = textSub ? BandKind::Text : sub == QLatin1Char('Z') ? BandKind::Subtotal : BandKind::Position;
      break;
    case ChainKind::InvoiceText: kind = BandKind::InvoiceText; break;
    case ChainKind::Title: kind = BandKind::Title; break;
    case ChainKind::PreText: kind = BandKind::PreText; break;
    case ChainKind::Text: kind = textSub ? BandKind::Text : BandKind::Position; break;
    default: break;
  }
  if (kind < 0) {
    // No band shows an element of an unknown letter: said, so that it is not missed unseen.
    Problem(QStringLiteral("Problem: unbekannte Elementart \u201E%1\u201C bei Satz %2")
                .arg(letter.isNull() ? QStringLiteral("?") : QString(letter))
                .arg(position));
    return !endAfter;
  }

  int top = 0, overflow = 0, height = 0;
  // PlaceBand may begin a new page, so the page kind and number are put into the entry only
  // afterwards.
  PlaceBand(kind, top, overflow, height);
  TLayoutEntry entry;
  entry.PageKind = std::uint8_t(FPageKind);
  entry.BandKind = std::uint8_t(kind);
  // The entry holds 16 bits of the page number, so page 65537 is stored as 1.
  entry.Page = std::uint16_t(FPageCounter & 0xFFFF);
  entry.RecordPos = position;
  entry.Top = top;
  entry.Height = height;

  if (letter != QLatin1Char(ChainKind::InvoiceText))
    AddNavigationLine(NavigationLine(letter, position, FPageCounter, view ? *view : pos, FNavPrices, view ? nullptr : &f));
  else
    SetFromField(entry.TitelNr, pos, f.TitelNr);

  entry.Percentage = 0;
  if (kind == BandKind::Position) {
    bool percentage = false;
    status = FillPriceFields(pos, entry, FLevel, FPart, percentage, &f);
    if (percentage) FPercentMet = true;
    // An entry is appended even if its total could not be written; the status is reported and the
    // walk goes on.
    if (status != 0 && !Skippable(status)) {
      FStatus = status;
      Problem(StatusProblem(status));
    }
  }
  entry.ShownBefore = 0;
  FStream->AppendEntry(entry);

  int shown = entry.Height;
  // Each turn puts as much of the rest as fits on a new page. With 300 left, NextTop 50 and
  // FBottom 900 the room is 850, so one part of height 300 takes it; ShownBefore tells how much
  // the earlier parts showed.
  while (overflow > 0) {
    NewPage();
    TLayoutEntry part = entry;
    part.PageKind = std::uint8_t(FPageKind);
    part.BandKind = (kind == BandKind::PreText || kind == BandKind::Text || kind == BandKind::ClosingText)
                        ? BandKind::TextContinued : BandKind::PositionContinued;
    part.Top = FGeometry.NextTop;
    const int room = FBottom - FGeometry.NextTop;
    part.Height = std::min(overflow, room);
    overflow -= part.Height;
    part.ShownBefore = shown;
    part.Page = std::uint16_t(FPageCounter & 0xFFFF);
    FStream->AppendEntry(part);
    shown += part.Height;
    FLine += part.Height;
    if (room <= 0) break;  // a page without room would never take the rest
  }

  if (letter == QLatin1Char(ChainKind::InvoiceText) && !FTotalPlaced) {
    // For an invoice text the total follows the band instead of preceding it, and only after the
    // first one.
    if (FGrandTotal) AddBandEntry(BandKind::GrandTotal);
    FTotalPlaced = true;
  }
  return !endAfter;
}

void TZRPositionController::NewPage() {
  // Also starts the first page of a pass, whose counter Restart set to 0, so pages count from 1.
  FPageKind = FPageKind == 0 ? PageKind::First : PageKind::Following;
  if (FPageKind == PageKind::First) {
    FTop = FGeometry.FirstTop + 1;
    FBottom = FGeometry.FirstBottom - 1;
  } else {
    FTop = FGeometry.NextTop + 1;
    FBottom = FGeometry.NextBottom - 1;
  }
  FLine = FTop;
  ++FPageCounter;
  // Each notice wakes the GUI thread: none while nobody listens.
  if (FAnnouncePages)
    FThread.Queue([this] {
      // Tested again on the GUI thread, since the handler may be gone when the queued call runs.
      if (OnPageBegun) OnPageBegun(this);
    });
}

// Finds the height of a band, decides whether it fits and moves FLine past it. Overflow is the
// part cut off at the page end, which PlaceElement then spreads over following pages.
void TZRPositionController::PlaceBand(int kind, int& top, int& overflow, int& height) {
  const TLayoutGeometry& g = FGeometry;
  int h = 0;
  bool splittable = false;
  switch (kind) {
    case BandKind::PosHeader: h = g.PosHeaderHeight; break;
    case BandKind::PreText:
    case BandKind::Text:
    case BandKind::ClosingText:
    case BandKind::InvoiceText: {
      const int measured = MeasureText(g.TextWidth - 42);
      // A measured height of 0 means unknown, and the form's own height is used.
      h = measured != 0 ? measured : g.TextHeight;
      splittable = true;
      break;
    }
    // A filled second line makes the band 9 units higher than an empty one; a lot file that is not
    // open counts as empty.
    case BandKind::Lot: h = g.LotHeight + (!FLot || BlankField(*FLot, QStringLiteral("L_BEZ2")) ? 2 : 11); break;
    case BandKind::Title: h = g.TitleHeight + (!FTitle || BlankField(*FTitle, QStringLiteral("T_BEZ2")) ? 2 : 11); break;
    case BandKind::Position:
      // The band as the editor shows it, where the measurer knows it: a page then ends where its
      // last band ends.
      if (FShortMode && (h = MeasurePosition(-1)) > 0) break;
      if (FShortMode) {
        // Without a measured height the second line adds 14 units. Only when it is empty does
        // STATDR count, where 3, 5, 7, 8 and 9 add 10.
        if (!BlankField(*FPos, FPosFields.PosBez2)) {
          h = g.PositionHeight + 14;
        } else {
          h = g.PositionHeight;
          const int statDr = int(NumberAt(*FPos, FPosFields.StatDr));
          if (statDr == 3 || statDr == 5 || statDr == 7 || statDr == 8 || statDr == 9) h += 10;
        }
        if (h <= 0) h = g.PositionHeight;
      } else {
        int text = 0;
        h = MeasureLongPosition(FEditWidth, text);
        // The text height comes back even if the height of the whole band is unknown, so the
        // form's band is added to it.
        if (h <= 0) h = text + g.PositionHeight;
        splittable = true;
      }
      break;
    case BandKind::Subtotal: h = g.SubtotalHeight; break;
    case BandKind::GrandTotal: h = g.GrandTotalHeight; break;
    case BandKind::Picture: h = MeasurePicture(); break;
    default: break;
  }
  top = FLine;
  height = h;
  overflow = 0;
  bool newPage = false;
  // Pictures and totals are not split, so they move to a new page as soon as they would reach the
  // page end.
  if ((kind == BandKind::Picture || kind == BandKind::GrandTotal) && FLine + h >= FBottom) {
    newPage = true;
  } else if (FLine + 20 > FBottom) {
    newPage = true;  // also for a band lower than 20 units
  } else if (splittable && FLine + h > FBottom) {
    // An invoice text is cut at the page end and never continued.
    overflow = kind == BandKind::InvoiceText ? 0 : FLine + h - FBottom;
    height = h = FBottom - FLine;
  } else if (FLine + h >= FBottom) {
    // A band that would end exactly on FBottom also moves on: FLine 700 and height 200 with
    // FBottom 900 begins a new page.
    newPage = true;
  }
  if (newPage) {
    NewPage();
    top = FLine;
  }
  // Only the part on this page is counted; PlaceElement moves FLine for the continued parts.
  FLine += h;
}

// For bands without a record of their own, the column header and the grand total; RecordPos is
// left as the entry starts out.
void TZRPositionController::AddBandEntry(int kind) {
  TLayoutEntry entry;
  int top = 0, overflow = 0, height = 0;
  PlaceBand(kind, top, overflow, height);
  entry.PageKind = std::uint8_t(FPageKind);
  entry.BandKind = std::uint8_t(kind);
  entry.Page = std::uint16_t(FPageCounter & 0xFFFF);
  entry.Top = top;
  entry.Height = height;
  FLastQualifies = true;
  FStream->AppendEntry(entry);
}

// Prices the position into the entry and corrects the total in the file when it differs. Gives 0
// or the status of the read or write; the entry's sums and numbers are filled in either case.
int TZRPositionController::FillPriceFields(TVAccess& view, TLayoutEntry& entry, int level, int part,
                                           bool& percentage, const TPosFields* fields) {
  TPosFields byName;
  // Field numbers passed in have to come from this view's layout; without them they are looked up
  // by name.
  if (!fields) {
    byName.Take(view);
    fields = &byName;
  }
  const TPositionPrices prices = PricePosition(view, part);
  for (int k = 0; k < 3; ++k) {
    entry.Sum[k] = prices.Sum[k];
    entry.Sum7[k] = prices.Sum7[k];
  }
  percentage = prices.Percentage;
  entry.Percentage = prices.Percentage ? 1 : 0;
  SetFromField(entry.LosNr, view, fields->LosNr);
  SetFromField(entry.TitelNr, view, fields->TitelNr);
  SetFromField(entry.PosNr, view, fields->PosNr);
  // An unpriced position keeps the total it has in the file.
  if (!prices.Priced) return 0;
  // The band shows the total of the document's price level; so does the file.
  const int l = level < 1 || level > 3 ? 1 : level;
  const double stored = RoundFigure(2, NumberAt(view, fields->Gesamt));
  const double total = prices.Total[l - 1];
  // Both figures are compared with a small tolerance, as doubles seldom match exactly: 12.34
  // against 12.3400001 writes nothing, 12.34 against 12.35 does.
  if (std::fabs(total - stored) < 0.001) return 0;
  if (&view == FPos.get() && !FPosCurrent) {
    // Taken from the read ahead: the write goes to the record as it is now, priced again.
    FPosCurrent = true;
    view.SetPosition(FElement);
    if (const int s = view.GetDirect(); s != 0) return s;
    // Runs at most once more, because FPosCurrent is now true and the branch is not entered again.
    return FillPriceFields(view, entry, level, part, percentage, fields);
  }
  view.SetFieldValue(fields->Gesamt, QString::number(total, 'f', 2));
  return WriteBack(view);
}

int TZRPositionController::MeasureText(int width) {
  TVAccess& pos = *FPos;
  const TPosFields& f = FPosFields;
  const QString kennung = pos.FieldValue(f.Kennung);
  // A blank sub-letter is passed to the measurer as 0.
  const QChar kind = kennung.isEmpty() || kennung[0] == QLatin1Char(' ') ? QLatin1Char('0') : kennung[0];
  const QString posNr = pos.FieldValue(f.PosNr);
  const QString titelNr = pos.FieldValue(f.TitelNr);
  const QString losNr = pos.FieldValue(f.LosNr);
  const int32_t position = FElement;
  int height = 0;
  // The worker is blocked until the GUI thread has finished, so the captured locals stay valid and
  // FRichText and FLines are not used by both threads at once.
  FThread.Synchronize([&] {
    TElementTextMeasurer* measurer = FMeasurer.load();
    if (!measurer) measurer = &FFormHeight;
    height = measurer->MeasureText(kind, FProject, posNr, titelNr, losNr, position, width, FRichText.get(),
                                   FLines.get());
  });
  return height;
}

int TZRPositionController::MeasurePosition(int longTextHeight) {
  // Without a measurer the form's height holds: no need to wake the GUI thread for each position.
  if (!FMeasurer.load()) return 0;
  TVAccess& pos = *FPos;
  const TPosFields& f = FPosFields;
  const QString line1 = pos.FieldValue(f.PosBez1);
  const QString line2 = pos.FieldValue(f.PosBez2);
  const bool account = !pos.FieldText(f.PosKonto).trimmed().isEmpty();
  const int statDr = int(NumberAt(pos, f.StatDr));
  int height = 0;
  // The measurer is loaded again inside the call, since it may have been removed after the test
  // above; the height then stays 0, which means unknown.
  FThread.Synchronize([&] {
    if (TElementTextMeasurer* measurer = FMeasurer.load())
      height = measurer->MeasurePosition(line1, line2, longTextHeight, account, statDr);
  });
  return height;
}

// Copies what the measurer needs out of the view, because the view moves on to the next record
// before the measuring starts. Position and Record are left to the caller.
void TZRPositionController::TakeLongMeasure(TLongMeasure& m, const TVAccess& view, const TPosFields& f) const {
  const QString kennung = view.FieldValue(f.Kennung);
  m.Kind = kennung.isEmpty() || kennung[0] == QLatin1Char(' ') ? QLatin1Char('0') : kennung[0];
  m.PosNr = view.FieldValue(f.PosNr);
  m.TitelNr = view.FieldValue(f.TitelNr);
  m.LosNr = view.FieldValue(f.LosNr);
  m.Line1 = view.FieldValue(f.PosBez1);
  m.Line2 = view.FieldValue(f.PosBez2);
  m.Account = !view.FieldText(f.PosKonto).trimmed().isEmpty();
  m.StatDr = int(NumberAt(view, f.StatDr));
}

// Measures position bands in batches, so that up to kMeasureAhead of them cost one Synchronize
// instead of one each. Three positions before a title make one batch; the second and third are
// then answered from the queue.
int TZRPositionController::MeasureLongPosition(int width, int& textHeight) {
  if (FMeasuredAt >= FMeasured.size() || FMeasured[FMeasuredAt].Position != FElement) {
    // This position and the positions after it, read through the view of its own (the pass's
    // view stays on this element, whose total it may still correct).
    FMeasured.clear();
    FMeasuredAt = 0;
    TLongMeasure& first = FMeasured.emplace_back();
    first.Position = FElement;
    TakeLongMeasure(first, *FPos, FPosFields);
    // Keeps a looping chain from filling the batch with the same elements; Pass reports the loop
    // when it gets there.
    std::unordered_set<int32_t> met{FElement};
    int32_t next = int32_t(NumberAt(*FPos, FPosFields.Naechst));
    while (FAhead && next != 0 && int(FMeasured.size()) < kMeasureAhead && met.insert(next).second) {
      TVAccess& a = *FAhead;
      a.SetPosition(next);
      // A failed read only ends the batch; the pass reads that element itself and reports the
      // status.
      if (a.GetDirect() != 0) break;
      // Only what the pass measures this way, so that the order stays the chain's.
      const QChar letter = StoredChar(a, FAheadFields.Kz), sub = StoredChar(a, FAheadFields.Kennung);
      const bool measured = (letter == QLatin1Char(ChainKind::Position) && sub != QLatin1Char('T') &&
                             sub != QLatin1Char('Z')) ||
                            (letter == QLatin1Char(ChainKind::Text) && sub != QLatin1Char('T'));
      if (!measured) break;
      TLongMeasure& m = FMeasured.emplace_back();
      m.Position = next;
      TakeLongMeasure(m, a, FAheadFields);
      // The record is kept so that PlaceElement can load it without a second read.
      m.Record.assign(reinterpret_cast<const char*>(a.Buffer()), size_t(a.DataLength()));
      next = int32_t(NumberAt(a, FAheadFields.Naechst));
    }
    FThread.Synchronize([&] {
      TElementTextMeasurer* measurer = FMeasurer.load();
      TElementTextMeasurer* textMeasurer = measurer ? measurer : &FFormHeight;
      for (TLongMeasure& m : FMeasured) {
        m.Text = textMeasurer->MeasureText(m.Kind, FProject, m.PosNr, m.TitelNr, m.LosNr, m.Position, width,
                                           FRichText.get(), FLines.get());
        if (measurer) m.Height = measurer->MeasurePosition(m.Line1, m.Line2, m.Text, m.Account, m.StatDr);
      }
    });
  }
  // Moving the index on brings the next element's entry to the front, where PlaceElement looks for
  // its record.
  const TLongMeasure& m = FMeasured[FMeasuredAt++];
  textHeight = m.Text;
  return m.Height;
}

int TZRPositionController::MeasurePicture() {
  // Without a picture file, or after a failed read, the height last known is used again.
  if (!FPicture) return FPicHeight;
  FPicture->SetPosition(FElement);
  if (FPicture->GetDirect() == 0) FPicHeight = int(Number(*FPicture, QStringLiteral("Pic_Hight")));
  return FPicHeight;
}

// ---- navigation lines ----

QString TZRPositionController::NavigationLine(QChar letter, int32_t position, int page, TVAccess& view,
                                              bool prices, const TPosFields* fields) const {
  // Made in one piece: the pass makes a line for every element.
  char16_t head[17];
  // The line starts with 17 fixed columns: the letter, 12 for the record position and 4 for the
  // page. Element P at record 4711 on page 3 gives P4711, eight blanks, 3 and three blanks.
  head[0] = letter.unicode();
  PutJustified(head + 1, position, 12);
  PutJustified(head + 13, page, 4);
  if (letter == QLatin1Char(ChainKind::Position) && !prices && fields) {
    // The pass's common line, plain stored characters, in one allocation.
    const TVAField* n = view.FieldAt(fields->PosNr);
    const TVAField* b = view.FieldAt(fields->PosBez1);
    const auto number = n ? TVAFieldCodec::StoredAscii(*n, view.Buffer(), view.BufferCapacity()) : std::nullopt;
    const auto text = b ? TVAFieldCodec::StoredAscii(*b, view.Buffer(), view.BufferCapacity()) : std::nullopt;
    if (number && text) {
      const std::string_view nt = CutBlanks(*number, true), bt = CutBlanks(*text, false);
      // The string starts uninitialized, so the length has to match what is written exactly: a
      // number of 4 and a text of 20 characters make 17 + 4 + 1 + 20 = 42.
      QString line(qsizetype(17 + nt.size() + 1 + bt.size()), Qt::Uninitialized);
      char16_t* out = reinterpret_cast<char16_t*>(line.data());
      std::copy(head, head + 17, out);
      out = std::copy(nt.begin(), nt.end(), out + 17);
      *out++ = u' ';
      std::copy(bt.begin(), bt.end(), out);
      return line;
    }
  }
  QString line;
  line.reserve(17 + 64);
  // Letters other than lot, title and position get just these fixed columns.
  line.append(reinterpret_cast<const QChar*>(head), 17);
  if (letter == QLatin1Char(ChainKind::Lot)) {
    line += view.FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char(' ') + Text(view, "L_BEZ1");
  } else if (letter == QLatin1Char(ChainKind::Title)) {
    line += view.FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char(' ') + Text(view, "T_BEZ1");
  } else if (letter == QLatin1Char(ChainKind::Position)) {
    TPosFields byName;
    if (!fields) {
      byName.Take(view);
      fields = &byName;
    }
    AppendFieldText(line, view, fields->PosNr, true);
    line += QLatin1Char(' ');
    AppendFieldText(line, view, fields->PosBez1, false);
    if (prices) {
      const QString mask = QStringLiteral("##,###,###.##");
      line += QStringLiteral("  |") + ZRLabel::FormatNumber(mask, NumberAt(view, fields->Gesamt)) + QLatin1Char('|') +
              ZRLabel::FormatNumber(mask, NumberAt(view, fields->Menge01)) + QLatin1Char('|');
    }
  }
  return line;
}

void TZRPositionController::AddNavigationLine(const QString& line) {
  // The worker appends during a pass while the GUI thread may read or clear the list.
  std::lock_guard lock(FNavLock);
  FNavigation.append(line);
}

QStringList TZRPositionController::NavigationLines() const {
  std::lock_guard lock(FNavLock);
  // Returns a copy made under the lock, so the caller can go through it while the pass appends
  // more.
  return FNavigation;
}

// ---- a position inserted by the editor (GUI thread) ----

void TZRPositionController::AddPositionEntry(int32_t recordPosition) {
  // Adds an inserted position to the stream and the navigation lines without a new pass, read
  // through the GUI side's own control.
  if (recordPosition == 0 || !FGuiPos || !FStream) return;
  try {
    TVAccess& v = *FGuiPos;
    v.ClearBuffer();
    v.SetPosition(recordPosition);
    if (v.GetDirect() != 0) return;
    if (v.FieldValue(QStringLiteral("KZ")) != QLatin1String("P")) return;
    // The page the last pass ended on, whatever the position's place in the chain. No band is
    // placed, so Top and Height are not set here.
    const int page = FPageCounter;
    TLayoutEntry entry;
    entry.PageKind = page <= 1 ? PageKind::First : PageKind::Following;
    entry.BandKind = BandKind::Position;
    entry.Page = std::uint16_t(page & 0xFFFF);
    entry.RecordPos = recordPosition;
    const QString line = NavigationLine(QLatin1Char('P'), recordPosition, page, v, PricesInNavigation, nullptr);
    bool percentage = false;
    const int status = FillPriceFields(v, entry, TOpenDocument::CurrentAufEbene(), PartIndex, percentage, nullptr);
    // This already runs on the GUI thread, so the title is set directly and not queued as in Pass.
    if (status != 0 && !Skippable(status)) BTRVI::ProgramTitle = StatusProblem(status);
    AddNavigationLine(line);
    FStream->AppendEntry(entry);
  } catch (const std::exception& e) {
    BTRVI::ProgramTitle = QString::fromUtf8(e.what());
  }
}
