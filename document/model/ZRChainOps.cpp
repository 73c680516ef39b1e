/*
 * Inserts, deletes and renumbers elements of a document's chain while keeping the links, ERSTEPOS
 * and the numbers in step. The changing operations go through Run, which wraps them in one
 * transaction, locks the head first and repeats the whole attempt when another workstation is in
 * the way. The steps inside share the single record buffer of B.Control(), so each read replaces
 * the element before it, and values needed later must be taken out first. A step reports failure
 * by a non-zero status, which makes Run abort everything done so far. Messages are gathered on the
 * way and handed out only at the end.
 */
#include "ZRChainOps.h"

#include <QThread>

#include <random>
#include <unordered_set>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace {

QString Get(const TVAccess& c, const char* field) { return c.FieldValue(QString::fromLatin1(field)); }
QString TrimmedField(const TVAccess& c, const char* field) { return Get(c, field).trimmed(); }
void Put(TVAccess& c, const char* field, const QString& value) { c.SetFieldValue(QString::fromLatin1(field), value); }
QString Key10(const QString& text) { return TForm_Controll::JustifyKey(text.trimmed(), 10); }
QString Lot2(const QString& text) { return TForm_Controll::LeftJustify(text.trimmed(), 2); }
// An empty KZ reads as a blank, which matches no kind and falls to the default branches.
QChar Kind(const TVAccess& c) {
  const QString kz = Get(c, "KZ");
  return kz.isEmpty() ? QChar(' ') : kz.at(0);
}
// Only these statuses are worth another attempt; any other failure ends Run at once.
bool Busy(int status) { return status == B_CONFLICT || status == B_RECORD_IN_USE || status == B_FILE_IN_USE; }
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

TZRChainOps::TZRChainOps(TZRChainBand& band) : B(band) {}

QString TZRChainOps::BusyMessage(int status) {
  return QStringLiteral("Das Dokument wird gerade an einem anderen Arbeitsplatz geändert.\r\n"
                        "Bitte versuchen Sie es gleich noch einmal.\r\n\r\nStatus: ") +
         QString::number(status);
}

// Only collects the text, each wording once. Showing it here would keep the transaction open while
// the user reads, and a repeated attempt would show it again.
void TZRChainOps::Raise(const QString& message) {
  if (!FPending.contains(message)) FPending << message;
}

// One transaction around the operation, tried again while another workstation holds what it
// writes. Inside a caller's transaction there is no trying again: an inner abort gives up the
// caller's work too, so the status goes back to the caller.
int TZRChainOps::Run(const std::function<int()>& op, bool refresh) {
  // An attempt may change these three band values before it fails. They are put back after every
  // failure, so that the next attempt, or the caller, starts from the same state.
  const int32_t position = B.RecordPosition();
  const bool renumbering = B.Renumbering();
  const bool renumberingUp = B.RenumberingUp();
  const bool nested = TLongTextStore::TransactionDepth() > 0;
  std::minstd_rand random(std::random_device{}());
  int status = 0;
  for (int attempt = 1;; ++attempt) {
    // Messages of a given-up attempt are dropped, since the next one raises its own.
    FPending.clear();
    status = TLongTextStore::BeginTransaction();
    if (status == 0) {
      // The head is locked before op reads the chain, so that what op reads stays in step with
      // what it writes.
      status = B.LockHead();
      if (status == 0) status = op();
      if (status == 0)
        status = TLongTextStore::EndTransaction();
      else
        TLongTextStore::AbortTransaction();
    }
    if (status == 0) break;
    B.SetRecordPosition(position);
    B.SetRenumbering(renumbering);
    B.SetRenumberingUp(renumberingUp);
    if (!Busy(status) || nested) break;
    // The busy message replaces whatever the last attempt had raised, as none of its work was
    // kept.
    if (attempt >= kMaxAttempts) {
      FPending = {BusyMessage(status)};
      break;
    }
    // A random wait of 50 to 200 ms keeps two workstations that collided from meeting again in the
    // same rhythm.
    QThread::msleep(50 + random() % 151);
  }
  B.HeadTransactionEnded(status);
  B.SetLastStatus(status);
  if (status == 0 && refresh) B.RefreshNumbers();
  // The list is moved out of FPending before the handler runs, so a handler that starts another
  // operation does not find old messages still pending.
  FShown = FPending;
  FPending.clear();
  if (FHandler)
    for (const QString& m : FShown) FHandler(m);
  return status;
}

// Position 0 means no element and is answered without asking the engine. On success the buffer
// holds the element read, and edits to the previous one that were not written are gone.
int TZRChainOps::ReadAt(int32_t position) {
  TVAccess& c = B.Control();
  if (position == 0) return B_INVALID_POSITIONING;
  c.SetPosition(position);
  return c.GetDirect();
}

// The first element of the document. A stale ERSTEPOS must not make an insert start a second
// chain: while key 0 holds an element of the project, the first is found from it along VOR.
int32_t TZRChainOps::TrueFirst() {
  TVAccess& c = B.Control();
  const QString project = ProjectKey(B.ProjectNumber()).trimmed();
  // Invoice texts and part-payment entries belong to the project but not to the document chain, so
  // neither may serve as its start.
  auto usable = [&] {
    const QChar k = Kind(c);
    return TrimmedField(c, "KOMMNR") == project && k != QLatin1Char(ChainKind::InvoiceText) &&
           k != QLatin1Char(ChainKind::PartPayment);
  };
  int32_t found = 0;
  const int32_t erste = B.GetErstePos();
  if (erste != 0 && ReadAt(erste) == 0 && usable()) found = erste;
  if (found == 0) {
    c.SetIndexNumber(0);
    c.ClearBuffer();
    Put(c, "KOMMNR", ProjectKey(project));
    // With the other key fields cleared, the search starts at the project's lowest key. This gives
    // some element of the chain, not necessarily the first.
    for (int s = c.GetGreaterOrEqual(); s == 0 && TrimmedField(c, "KOMMNR") == project; s = c.GetNext())
      if (usable()) {
        found = c.Position();
        break;
      }
  }
  if (found == 0) return 0;
  std::unordered_set<int32_t> met{found};
  for (;;) {
    if (ReadAt(found) != 0) break;
    const int32_t vor = Get(c, "VOR").toInt();
    // The walk stops at the last element that is still sound: a predecessor that was met before,
    // does not read or is not usable is not taken. With ERSTEPOS 7, VOR of 7 being 3 and VOR of 3
    // being 0, the answer is 3.
    if (vor == 0 || met.count(vor) || ReadAt(vor) != 0 || !usable()) break;
    met.insert(vor);
    found = vor;
  }
  return found;
}

int TZRChainOps::InsertRecord() { return Run([this] { return DoInsert(); }, false); }

int TZRChainOps::DoInsert() {
  TVAccess& c = B.Control();
  // After puts the new element behind the current one, Front before the first element of a
  // document that has some, First into an empty document.
  enum { After, Front, First } kase;
  int32_t anchor = B.CurrentPos();
  int32_t erste = 0;
  if (anchor != 0) {
    kase = After;
  } else {
    erste = TrueFirst();
    kase = erste != 0 ? Front : First;
  }
  int status = 0;
  // Positions are shifted before the new one is written, so that its number is free.
  if (kase == After) {
    status = ReadAt(anchor);
    if (status != 0) return status;
    if (B.Renumbering()) {
      status = DoRenumber(0, Get(c, "NAECHST").toInt());
      if (status != 0) return status;
    }
  } else if (kase == Front && B.Renumbering()) {
    status = DoRenumber(0, erste);
    if (status != 0) return status;
  }

  int32_t previous = 0, next = 0;
  QString lot, title;
  if (kase == Front) next = erste;
  if (kase == After) {
    // Renumbering has moved the buffer along the chain, so the anchor is read again before its
    // links, lot and title are taken.
    status = ReadAt(anchor);
    if (status != 0) return status;
    previous = Get(c, "SELBST").toInt();
    next = Get(c, "NAECHST").toInt();
    lot = TrimmedField(c, "LOSNR");
    title = TrimmedField(c, "TITELNR");
  }

  c.ClearBuffer();
  status = B.InitRecord();
  if (status != 0) return status;
  Put(c, "VOR", QString::number(previous));
  // InitRecord has precedence; only fields it leaves blank take the lot and title of the element
  // before. For Front and First these are blank as well.
  if (TrimmedField(c, "LOSNR").isEmpty()) Put(c, "LOSNR", Lot2(lot));
  if (TrimmedField(c, "TITELNR").isEmpty()) Put(c, "TITELNR", Key10(title));
  if (TrimmedField(c, "KENNUNG").isEmpty()) Put(c, "KENNUNG", QStringLiteral(" "));
  if (TrimmedField(c, "KZ").isEmpty()) Put(c, "KZ", QStringLiteral("X"));
  const QChar kind = Kind(c);
  const bool subtotal = TrimmedField(c, "KENNUNG") == QLatin1String("Z");
  // Texts, pictures and subtotals are numbered by their own record position, which is known only
  // after the insert, so they go in under zeros first. Lots and titles get zeros too, and lose
  // them in the second write.
  QString number;
  switch (kind.toLatin1()) {
    case 'A': case 'B': case 'R': case 'V': case 'X': number = QStringLiteral("000000"); break;
    case 'L': number = QStringLiteral("0000"); break;
    case 'T': number = QStringLiteral("00000"); break;
    case 'P': number = subtotal ? QStringLiteral("000000") : TrimmedField(c, "POSNR"); break;
    default: break;
  }
  Put(c, "KOMMNR", ProjectKey(B.ProjectNumber()));
  Put(c, "NAECHST", QString::number(next));
  Put(c, "SELBST", QStringLiteral("00000000"));
  Put(c, "POSNR", Key10(number));
  // A position without a number, or a kind letter not listed above, ends here with 99. Renumbering
  // already done is undone by the abort in Run.
  if (number.isEmpty()) return 99;
  status = c.Insert();
  if (status != 0) return status;
  const int32_t n = c.Position();
  if (kase != After) {
    status = B.SetErstePos(n);
    if (status != 0) return status;
  }
  // The second write completes the element: a text inserted at record position 4711 gets SELBST
  // and POSNR 4711, while lots and titles get blank number fields below their own level.
  Put(c, "SELBST", QString::number(n));
  switch (kind.toLatin1()) {
    case 'A': case 'B': case 'V': case 'X': case 'R': Put(c, "POSNR", Key10(QString::number(n))); break;
    case 'P': if (subtotal) Put(c, "POSNR", Key10(QString::number(n))); break;
    case 'L': Put(c, "KZ", QStringLiteral("L")); Put(c, "TITELNR", QString(10, ' ')); Put(c, "POSNR", QString(10, ' ')); break;
    case 'T': Put(c, "KZ", QStringLiteral("T")); Put(c, "POSNR", QString(10, ' ')); break;
    default: break;
  }
  status = c.Update();
  if (status != 0) return status;
  B.SetRecordPosition(n);
  status = B.LoadData();
  if (status != 0) return status;

  // The new element already holds both links; now the neighbours are turned to it. Inserting 12
  // between 5 and 9 sets NAECHST of 5 and VOR of 9 to 12. Each neighbour is read first, because
  // Update writes the record in the buffer.
  if (kase == After) {
    status = ReadAt(anchor);
    if (status != 0) return status;
    Put(c, "NAECHST", QString::number(n));
    status = c.Update();
    if (status != 0) return status;
  }
  if (kase != First && next != 0) {
    status = ReadAt(next);
    if (status != 0) return status;
    Put(c, "VOR", QString::number(n));
    status = c.Update();
    if (status != 0) return status;
  }
  // Leaves the new element in the buffer for the caller.
  return ReadAt(n);
}

int TZRChainOps::DeleteRecord() { return Run([this] { return DoDelete(); }, true); }

int TZRChainOps::DoDelete() {
  TVAccess& c = B.Control();
  B.SetModified(true);
  const int32_t self = B.RecordPosition();
  int status = ReadAt(self);
  if (status != 0) return status;
  const bool letters = HasLetters(TrimmedField(c, "POSNR"));
  const QChar kind = Kind(c);
  const bool group = kind == QLatin1Char('T') || kind == QLatin1Char('L');
  // Both links are taken out now, because reading the neighbours replaces the element in the
  // buffer.
  const int32_t previous = Get(c, "VOR").toInt();
  const int32_t next = Get(c, "NAECHST").toInt();
  bool renumbering = B.Renumbering();

  // Only an element without a predecessor was the first; a predecessor that does not read is a
  // fault to report, not a reason to cut off everything before.
  if (previous == 0) {
    status = B.SetErstePos(next);
    if (status != 0) return status;
  } else {
    status = ReadAt(previous);
    if (status != 0) return status;
    Put(c, "NAECHST", QString::number(next));
    status = c.Update();
    if (status != 0) return status;
  }
  if (next != 0 && ReadAt(next) == 0) {
    const QChar nextKind = Kind(c);
    const bool nextGroup = nextKind == QLatin1Char('T') || nextKind == QLatin1Char('L');
    // Closing the gap makes no sense across a group border: nothing is renumbered when a lot or
    // title is deleted or follows. A deleted number with letters, such as 3a, leaves no gap in the
    // plain numbers either.
    if (nextGroup || group || (nextKind == QLatin1Char('P') && letters)) renumbering = false;
    Put(c, "VOR", QString::number(previous));
    status = c.Update();
    if (status != 0) return status;
  }
  // Delete removes the record the buffer stands on, which by now is a neighbour, so the element
  // itself is read again.
  status = ReadAt(self);
  if (status != 0) return status;
  status = c.Delete();
  if (status != 0) return status;
  // Runs after the delete, so that the number given up is free for the position that follows.
  if (renumbering) {
    status = DoRenumber(1, next);
    if (status != 0) return status;
  }
  // Switched on again for the next operation. If the transaction still fails to end, Run restores
  // the earlier value.
  B.SetRenumbering(true);
  B.DetachExitHandler();
  return 0;
}

int TZRChainOps::RenumberPositions(int direction, int32_t startPos) {
  return Run([&] { return DoRenumber(direction, startPos); }, false);
}

int TZRChainOps::Save() {
  // Without a record, or with no upward renumbering pending, there is nothing to do and no
  // transaction is opened.
  if (B.RecordPosition() == 0 || !B.RenumberingUp()) return 0;
  const int status = Run(
      [this] {
        int s = ReadAt(B.RecordPosition());
        if (s != 0) return s;
        // The element's own record was read just before, so its POSNR is the base from which the
        // following positions are counted.
        s = DoRenumber(0, Get(B.Control(), "NAECHST").toInt());
        if (s != 0) return s;
        // Cleared inside the operation, so that a failed end of the transaction brings the flag
        // back through Run and the renumbering stays pending.
        B.SetRenumberingUp(false);
        return ReadAt(B.RecordPosition());
      },
      true);
  return status;
}

// Two passes: the first gives every position its new number with ART raised by 99, which keeps
// keys 0 and 1 unique while a new number is still held further on; the second lowers ART again.
// Both run in the caller's transaction, so a failure anywhere undoes the whole run.
int TZRChainOps::DoRenumber(int direction, int32_t startPos) {
  if (startPos == 0) return 0;
  TVAccess& c = B.Control();
  // The base number is the POSNR the buffer holds on entry. It must be taken before the start
  // element is read over it.
  const QString base = TrimmedField(c, "POSNR");
  const QString project = TrimmedField(c, "KOMMNR").isEmpty() ? ProjectKey(B.ProjectNumber()).trimmed() : TrimmedField(c, "KOMMNR");
  if (ReadAt(startPos) != 0) return 0;
  auto isP = [&](QChar k) { return k == QLatin1Char('P') || k == QLatin1Char('X') || k == QLatin1Char('B'); };
  // A start that does not read, or that is a lot, title or other kind, means there is no position
  // to renumber here and is no error.
  if (!isP(Kind(c))) return 0;
  const QString lot = TrimmedField(c, "LOSNR");
  const QString title = TrimmedField(c, "TITELNR");
  // The run covers neighbours with the lot and title of the start element and ends at the first
  // one that differs. Texts, pictures and subtotals in between are passed over without using up an
  // index.
  auto inGroup = [&] { return TrimmedField(c, "LOSNR") == lot && TrimmedField(c, "TITELNR") == title; };
  auto counts = [&] { return Kind(c) == QLatin1Char('P') && TrimmedField(c, "KENNUNG") != QLatin1String("Z"); };

  std::map<int32_t, QString> oldNumbers;
  std::unordered_set<int32_t> met;
  int index = 0;
  for (int32_t p = startPos; p != 0 && !met.count(p) && ReadAt(p) == 0 && inGroup();) {
    met.insert(p);
    // The link is taken first, because the lookup further down may load another record.
    const int32_t next = Get(c, "NAECHST").toInt();
    if (counts()) {
      const QString old = TrimmedField(c, "POSNR");
      // Counted before the checks, so a position that is skipped still uses up its place. Counting
      // in tens from 10 over 3, 3a and 4 gives 20, leaves 3a and gives 40.
      ++index;
      QString now;
      if (!old.isEmpty() && !old.startsWith(QLatin1Char('N')) && !HasLetters(base) && HasLetters(old)) {
        Raise(QStringLiteral("Alphanummerische Position gefunden.\rUmnummerieren der Position ") + Quoted(old) +
              QStringLiteral(" nicht möglich."));
        p = next;
        continue;
      }
      now = NextNumber(direction, old, index, base).trimmed();
      // The field holds 10 characters: a longer number would be cut into another one.
      if (now.size() > 10) {
        Raise(QStringLiteral("Umnummerieren der Position ") + Quoted(old) +
              QStringLiteral(" nicht möglich:\rdie neue Nummer hat mehr als 10 Stellen."));
        p = next;
        continue;
      }
      if (direction == 1) {
        // When numbers go down, the new one may belong to a position outside the run. In a gapless
        // row each number was given up by the position before: after 02 is deleted, 03 becomes 02
        // and then 04 becomes 03.
        c.SetIndexNumber(1);
        c.ClearBuffer();
        Put(c, "KOMMNR", ProjectKey(project));
        Put(c, "KZ", QStringLiteral("P"));
        Put(c, "POSNR", Key10(now));
        const int s = c.GetGreaterOrEqual();
        const bool taken = s == 0 && TrimmedField(c, "KOMMNR") == project && Kind(c) == QLatin1Char('P') &&
                           TrimmedField(c, "POSNR") == now && inGroup();
        c.SetIndexNumber(0);
        if (taken) {
          Raise(QStringLiteral("Komplette Umnummerierung wegen Nummerndopplung nicht möglich!\rÜberprüfen Sie ab Position ") +
                old + QStringLiteral(" die Nummerierung."));
          // Ends only the first pass. The positions changed so far keep their new numbers, and the
          // second pass still restores their ART.
          break;
        }
        // The lookup has replaced the buffer, so the position is read again before it is changed.
        const int r = ReadAt(p);
        if (r != 0) return r;
      }
      Put(c, "POSNR", Key10(now));
      Put(c, "ART", QString::number(Get(c, "ART").toInt() + kArtSetAside));
      const int u = c.Update();
      if (u != 0) {
        Raise(QStringLiteral("Es ist ein Problem beim Umnummerieren aufgetreten.\r\n\r\nBetroffene Position: ") + old +
              QStringLiteral(" -> ") + now + QStringLiteral("\r\nStatus: ") + QString::number(u));
        return u;
      }
      oldNumbers[p] = old;
      // Called in step with both passes: here with 0 and the old number, in the second pass with 1
      // and the new one.
      const int s = B.RenumberSubRecords(lot, title, 0, old);
      if (s != 0) return s;
    }
    p = next;
  }

  met.clear();
  for (int32_t p = startPos; p != 0 && !met.count(p) && ReadAt(p) == 0 && inGroup();) {
    met.insert(p);
    const int32_t next = Get(c, "NAECHST").toInt();
    const int art = Get(c, "ART").toInt();
    // An ART of 0 was raised to 99 by the first pass and returns to 0 here.
    if (counts() && art > 98) {
      const QString number = TrimmedField(c, "POSNR");
      Put(c, "ART", QString::number(art - kArtSetAside));
      const int u = c.Update();
      if (u != 0) {
        Raise(QStringLiteral("Es ist ein Problem beim Umnummerieren aufgetreten.\r\n\r\nBetroffene Position: ") +
              oldNumbers[p] + QStringLiteral(" -> ") + number + QStringLiteral("\r\nStatus: ") + QString::number(u));
        return u;
      }
      const int s = B.RenumberSubRecords(lot, title, 1, number);
      if (s != 0) return s;
    }
    p = next;
  }
  return 0;
}

// Only A to Z in either case count: 10a has letters, 01.02 has none, and umlauts are not
// recognised.
bool TZRChainOps::HasLetters(const QString& text) {
  for (QChar ch : text)
    if ((ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')))
      return true;
  return false;
}

QString TZRChainOps::NextNumber(int direction, const QString& number, int index, const QString& baseNumber) {
  return NextNumber(direction, number, index, baseNumber, TOpenDocument::PosAbStand());
}

QString TZRChainOps::NextNumber(int direction, const QString& number, int index, const QString& baseNumber, int step) {
  // Steps 99 and 100 count from the base number by index, other steps move each number from its
  // own value. An empty source gives 01.
  QString s = (step == 100 || step == 99) ? baseNumber : number;
  QString result;
  if (s.isEmpty()) {
    result = QStringLiteral("01");
  } else {
    // Every N and whatever follows the last digit are dropped, so 3a counts as 3. A text without
    // digits comes back as it was.
    s.remove(QLatin1Char('N'));
    while (!s.isEmpty() && !s.back().isDigit()) s.chop(1);
    if (s.isEmpty()) {
      result = number;
    } else {
      // Only the part behind the last dot is counted; 01.09 with step 1 becomes 01.10 and leaves
      // the 01 alone.
      const int dot = int(s.lastIndexOf(QLatin1Char('.')));
      const QString head = s.left(dot + 1);
      const QString tail = s.mid(dot + 1);
      int split = int(tail.size());
      while (split > 0 && (tail[split - 1].isDigit() || tail[split - 1] == QLatin1Char(' '))) --split;
      const QString prefix = tail.left(split);
      QString digits = tail.mid(split);
      QString lead;
      // With two or more blanks, only the digits behind the last blank are counted. The blanks go
      // back to the digits so that the width is kept: 1, two blanks and 5 become 1, two blanks and
      // 6.
      if (digits.count(QLatin1Char(' ')) >= 2) {
        const int lastBlank = int(digits.lastIndexOf(QLatin1Char(' ')));
        lead = digits.left(lastBlank + 1);
        digits = digits.mid(lastBlank + 1);
        while (lead.endsWith(QLatin1Char(' '))) {
          lead.chop(1);
          digits.prepend(QLatin1Char(' '));
        }
      }
      bool blankPad = digits.contains(QLatin1Char(' '));
      for (int i = 0; i + 1 < tail.size() && (tail[i] == QLatin1Char('0') || tail[i] == QLatin1Char(' ')); ++i)
        if (tail[i] == QLatin1Char(' ')) blankPad = true;
      bool ok = false;
      qint64 v = digits.trimmed().toLongLong(&ok);
      if (!ok) v = 0;
      // From base 10, index 3 gives 40 with step 100 and 13 with step 99. Direction 0 adds the
      // amount, 1 subtracts it.
      const qint64 delta = step == 100 ? 10LL * index : step == 99 ? qint64(index) : qint64(step);
      if (direction == 0) v += delta;
      else if (direction == 1) v -= delta;
      const QString value = QString::number(v);
      QString newTail = lead + prefix;
      // The old width is filled up with zeros or, where the number was padded with blanks, with
      // blanks: 10 less 1 becomes 09. A value that outgrows the width simply gets longer, as 9
      // becomes 10.
      const qsizetype pad = tail.size() - newTail.size() - value.size();
      if (pad > 0) newTail += QString(pad, blankPad ? QLatin1Char(' ') : QLatin1Char('0'));
      newTail += value;
      result = head + newTail;
    }
  }
  // Dropping one blank can bring 11 characters down to 10. Without a blank the length stays:
  // 999.999999 plus 1 becomes ?99.1000000, which DoRenumber refuses as too long.
  if (result.size() > 10) {
    const int blank = int(result.indexOf(QLatin1Char(' ')));
    if (blank >= 0) result.remove(blank, 1);
    else result[0] = QLatin1Char('?');
  }
  return result;
}

bool TZRChainOps::NumberExists(QChar kind, const QString& project, const QString& lot, const QString& title,
                               const QString& number) {
  QString t = title, n = number;
  // Fields below the level asked for are emptied, so the search starts at the beginning of that
  // lot or title. Kinds other than L, T and P are answered with true without a lookup.
  if (kind == QLatin1Char('L')) t.clear(), n.clear();
  else if (kind == QLatin1Char('T')) n.clear();
  else if (kind != QLatin1Char('P')) return true;
  TVAccess& c = B.Control();
  c.SetIndexNumber(0);
  c.ClearBuffer();
  SetChainKey(c, project, lot, t, n);
  Put(c, "KZ", QString(kind));
  const QString p = project.trimmed();
  // Reads on to the end of the project and skips what does not match, so the answer does not rest
  // on the key order within it. The buffer is left on another record afterwards.
  for (int s = c.GetGreaterOrEqual(); s == 0 && TrimmedField(c, "KOMMNR") == p; s = c.GetNext()) {
    if (TrimmedField(c, "LOSNR") != lot.trimmed()) continue;
    if (kind == QLatin1Char('L')) return true;
    if (TrimmedField(c, "TITELNR") != t.trimmed()) continue;
    if (kind == QLatin1Char('T')) return true;
    if (TrimmedField(c, "POSNR") == n.trimmed()) return true;
  }
  return false;
}
