/*
 * Finds free numbers for new titles and lots, and carries a changed title or lot number on to the
 * records chained behind it. For a new number, TitleStart or LotStart derives a candidate from the
 * current record, and the search steps it until no record found carries it. For a change, the
 * chain is first collected with its old values and then written in one transaction, with the
 * position controller told of the old numbers. All of this moves the record position of the view
 * passed in; the search restores only the index number.
 */
#include "BandNumbering.h"

#include <unordered_set>
#include <vector>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "ZRChainOps.h"
#include "ZRPositionContr.h"
#include "btrapi.h"

namespace BandNumbering {

namespace {

QString NumberingField(const TVAccess& view, const char* name) {
  return view.FieldValue(QString::fromLatin1(name)).trimmed();
}

// The old values of a record the walk will renumber.
struct TWalkRecord {
  int32_t Position = 0;
  int32_t Naechst = 0;
  // LosNr, TitelNr and PosNr keep their padding as stored, because the controller is given them as
  // the old numbers; Kennung and KZ are trimmed for comparing.
  QString LosNr, TitelNr, PosNr, Kennung, KZ;
};

// The records after `start` that the walk takes: the first unless its kind stops the walk, then
// each next one while it carries the number of the one before and that one's kind did not
// stop the walk. A failed read, a link to 0 or a record met before end the collection.
std::vector<TWalkRecord> CollectWalk(TVAccess& view, int32_t start, const char* numberField, const QString& stopKinds) {
  std::vector<TWalkRecord> out;
  view.SetPosition(start);
  if (start == 0 || view.GetDirect() != 0) return out;
  // Positions already visited, the start included, so that a chain that loops back ends the walk.
  std::unordered_set<int32_t> met{start};
  int32_t next = NumberingField(view, "NAECHST").toInt();
  while (next != 0 && met.insert(next).second) {
    view.SetPosition(next);
    if (view.GetDirect() != 0) break;
    TWalkRecord r;
    r.Position = next;
    r.Naechst = NumberingField(view, "NAECHST").toInt();
    r.LosNr = view.FieldValue(QStringLiteral("LOSNR"));
    r.TitelNr = view.FieldValue(QStringLiteral("TITELNR"));
    r.PosNr = view.FieldValue(QStringLiteral("POSNR"));
    r.Kennung = NumberingField(view, "KENNUNG");
    r.KZ = NumberingField(view, "KZ");
    // A later record is judged by the one before it. One of a stopping kind that still carries the
    // same number is therefore taken, and the walk ends behind it; only as the first record is it
    // left out.
    if (!out.empty()) {
      const TWalkRecord& before = out.back();
      const QString mine = QString::fromLatin1(numberField) == QLatin1String("TITELNR") ? r.TitelNr : r.LosNr;
      const QString theirs = QString::fromLatin1(numberField) == QLatin1String("TITELNR") ? before.TitelNr : before.LosNr;
      if (mine.trimmed() != theirs.trimmed() || stopKinds.contains(before.KZ.left(1))) break;
    } else if (!r.KZ.isEmpty() && stopKinds.contains(r.KZ.left(1))) {
      break;
    }
    out.push_back(r);
    next = r.Naechst;
  }
  return out;
}

// Text records get the new title number but keep their position number. Subtotals keep theirs too,
// and in a title walk they are not reported to the controller either.
bool IsTextRecord(const TWalkRecord& r) { return r.KZ == QLatin1String("X") && r.Kennung == QLatin1String("T"); }
bool IsSubtotal(const TWalkRecord& r) { return r.Kennung == QLatin1String("Z"); }

// Runs the writes in one transaction (joining the caller's); a failure undoes them all.
int InNumberingTransaction(const std::function<int()>& op) {
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  status = op();
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    return status;
  }
  return TLongTextStore::EndTransaction();
}

// Reads the record afresh, so that the update that follows changes only the fields set in between.
int ReadForWrite(TVAccess& view, int32_t position) {
  view.SetPosition(position);
  return view.GetDirect();
}

// Without a dot the text comes back whole. Applied twice, "01.02.0003" gives "0003", and a bare
// "0003" stays as it is.
QString AfterFirstDot(const QString& s) {
  const qsizetype dot = s.indexOf(QLatin1Char('.'));
  return dot < 0 ? s : s.mid(dot + 1);
}

}  // namespace

QString TitleNumberTooLongMessage() {
  return QStringLiteral(
      "Die automatische Titelnummer belegt zu viele Stellen\r\nund ist somit nicht erlaubt. Der Titel kann nicht "
      "gespeichert werden.");
}
QString LotNumberTooHighMessage() {
  return QStringLiteral(
      "Die automatische LosNr. ist größer als 99\r\nund somit nicht erlaubt. Das Los kann nicht gespeichert werden.");
}
QString LotTextCutMessage() {
  return QStringLiteral(
      "ACHTUNG: Der Los-Text kann aufgrund von Zeilenumbrüchen nicht vollständig gespeichert werden");
}
QString PositionNumberTooLongMessage() {
  return QStringLiteral(
      "Positionsnummer kann nicht automatisch vergeben werden!\rPositionsnummer zu lang! Andere Nummer "
      "vergeben!\r\rBitte zuerst Los- o. Positionsnr. verkleinern!");
}
QString CheckPositionNumbersMessage() { return QStringLiteral("Überprüfen Sie die Positionsnummern!"); }

// On a lot "03" the candidate is "03.00", which the search steps before its first try. A position
// or text passes on its own title number. With no current record, a failed read or another kind,
// both parts stay empty.
TTitleStart TitleStart(TVAccess& view, int32_t currentPos) {
  TTitleStart s;
  if (currentPos == 0) return s;
  view.SetPosition(currentPos);
  if (view.GetDirect() != 0) return s;
  const QString kz = NumberingField(view, "KZ");
  if (kz == QLatin1String("L")) {
    s.Lot = NumberingField(view, "LOSNR");
    if (!s.Lot.isEmpty()) s.Candidate = s.Lot + QStringLiteral(".00");
  } else if (kz == QLatin1String("P") || kz == QLatin1String("X")) {
    s.Lot = NumberingField(view, "LOSNR");
    s.Candidate = NumberingField(view, "TITELNR");
  }
  return s;
}

namespace {

// The search both bands make: step the candidate, walk the project's records in key order and
// take the first candidate no record carries in `field`. `refused` says when a candidate that
// meets another record is not allowed.
TFreeNumber FindFree(TVAccess& view, const QString& project, const QString& lot, const QString& start, const char* field,
                     bool title, const std::function<bool(const QString&)>& refused) {
  TFreeNumber r;
  const int savedIndex = view.IndexNumber();
  // The walk below relies on the key order of index 0; the caller's index is put back after the
  // loop, on every way out.
  view.SetIndexNumber(0);
  const QString projectKey = project.trimmed();
  QString candidate = start;
  for (;;) {
    const QString stepped = TZRChainOps::NextNumber(0, candidate, 1, QString(), 1);
    if (stepped == candidate) {  // nothing left to step: no number can be found
      r.Number = NoNumber();
      r.Refused = true;
      break;
    }
    candidate = stepped;
    // Starts from an empty buffer holding only project, lot and, for a title, the candidate, so
    // the walk begins behind that key and not at the project's first record.
    view.ClearBuffer();
    view.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
    view.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(title ? lot : candidate, 2));
    if (title) view.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(candidate, 10));
    bool taken = false;
    bool stop = false;
    for (int s = view.GetGreater(); s == 0 && NumberingField(view, "KOMMNR") == projectKey; s = view.GetNext()) {
      // Checked before the refusal: a number that is taken leads to the next candidate, and only a
      // record with a different number can end the search through `refused`.
      if (NumberingField(view, field) == candidate.trimmed()) {
        taken = true;
        break;
      }
      if (refused(candidate)) {
        stop = true;
        break;
      }
    }
    if (stop) {
      r.Number = NoNumber();
      r.Refused = true;
      break;
    }
    if (!taken) {
      r.Number = candidate;
      break;
    }
  }
  view.SetIndexNumber(savedIndex);
  return r;
}

}  // namespace

TFreeNumber FindFreeTitleNumber(TVAccess& view, const QString& project, const QString& lot, const QString& candidate) {
  // The tenth character of the field is kept free: a title number of ten characters is already
  // refused.
  return FindFree(view, project, lot, candidate, "TITELNR", true,
                  [](const QString& c) { return c.trimmed().size() > 9; });
}

// A position or text continues from its own lot, so one in lot "03" starts the search at "03".
// Every other kind, a blank lot or a failed read starts at "00".
QString LotStart(TVAccess& view, int32_t currentPos) {
  QString start = QStringLiteral("00");
  if (currentPos != 0) {
    view.SetPosition(currentPos);
    if (view.GetDirect() == 0) {
      const QString kz = NumberingField(view, "KZ");
      const QString lot = view.FieldValue(QStringLiteral("LOSNR"));
      if (kz == QLatin1String("P")) start = lot;
      else if (kz == QLatin1String("X")) start = lot.trimmed().isEmpty() ? QStringLiteral("00") : lot;
      else start.clear();
    }
  }
  start = start.trimmed();
  return start.isEmpty() ? QStringLiteral("00") : start;
}

TFreeNumber FindFreeLotNumber(TVAccess& view, const QString& project, const QString& start) {
  // The lot field takes two characters, so 99 is the last number. A candidate that is not a number
  // converts to 0 and is not refused here.
  return FindFree(view, project, QString(), start, "LOSNR", false,
                  [](const QString& c) { return c.trimmed().toInt() >= 100; });
}

// What does not fit in the first line moves to the front of the second, with a space between. At
// width 5, "ABCDEFG" and "XY" become "ABCDE" and "FG XY", which just fits. Line2 is not shortened
// here; Cut only reports that it is longer than the width.
TTextFields SplitText(const QString& line1, const QString& line2, int width) {
  TTextFields f;
  QString first = line1.trimmed();
  QString carry;
  if (first.size() > width) {
    carry = first.mid(width) + QLatin1Char(' ');
    first = first.left(width);
  }
  f.Line1 = first;
  f.Line2 = carry + line2.trimmed();
  f.WriteLine2 = !f.Line2.isEmpty();
  f.Cut = f.Line2.size() > width;
  return f;
}

// Keeps the last part of the old number and replaces what stands before it. "01.02.0003" in lot
// "01" under the new title "01.05" becomes "01.05.0003"; without a lot it becomes "05.0003".
QString TitlePositionNumber(const QString& oldPosNr, const QString& lot, const QString& newTitle) {
  const QString position = AfterFirstDot(AfterFirstDot(oldPosNr.trimmed())).trimmed();
  const QString title = AfterFirstDot(newTitle.trimmed()).trimmed();
  const QString l = lot.trimmed();
  return l.isEmpty() ? title + QLatin1Char('.') + position : l + QLatin1Char('.') + title + QLatin1Char('.') + position;
}

TRenumberResult RenumberTitle(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, const QString& newTitle,
                              const TProgress& progress) {
  TRenumberResult r;
  const std::vector<TWalkRecord> walk = CollectWalk(view, titlePos, "TITELNR", QStringLiteral("TLA"));
  // Every new position number first: a walk stopped half way would leave the title's
  // positions under two numbers.
  std::vector<QString> numbers;
  numbers.reserve(walk.size());
  for (const TWalkRecord& w : walk) {
    // Subtotals and text records enter their old number, so that `numbers` keeps the same indexes
    // as `walk`.
    QString n = w.PosNr;
    if (!IsSubtotal(w) && !IsTextRecord(w)) {
      n = TitlePositionNumber(w.PosNr, w.LosNr, newTitle);
      // Only positions are held to the ten characters. The first one too long ends the call before
      // the transaction starts, so nothing has been written.
      if (w.KZ == QLatin1String("P") && n.size() > 10) {
        r.TooLong = true;
        r.Messages << PositionNumberTooLongMessage();
        return r;
      }
    }
    numbers.push_back(n);
  }
  const QString title = TForm_Controll::JustifyKey(newTitle.trimmed(), 10);
  r.Status = InNumberingTransaction([&] {
    for (size_t i = 0; i < walk.size(); ++i) {
      const TWalkRecord& w = walk[i];
      int s = ReadForWrite(view, w.Position);
      if (s != 0) return s;
      view.SetFieldValue(QStringLiteral("TITELNR"), title);
      if (!IsSubtotal(w) && !IsTextRecord(w)) view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(numbers[i], 10));
      s = view.Update();
      // A duplicate does not undo the run: the record is written again with a question mark behind
      // its number, and only a failure of that second update aborts.
      if (s == B_DUPLICATE_KEY_VALUE) {
        // Another record holds the number: keep it visible as one to be checked.
        view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(numbers[i] + QLatin1Char('?'), 10));
        s = view.Update();
        r.Marked = true;
      }
      if (s != 0) return s;
      if (!IsSubtotal(w)) {
        // The view holds the record with its new numbers by now, so the old ones have to come from
        // the collected walk.
        s = contr.ChangePosNr(view, -1, w.PosNr, w.TitelNr, w.LosNr);
        if (s != 0) return s;
      }
      ++r.Count;
      if (progress) progress(r.Count);
    }
    return 0;
  });
  // The abort has undone every write, whatever count `progress` was last given.
  if (r.Status != 0) r.Count = 0;
  // Marked numbers bring the message too, although in that case the renumbering stays in place.
  if (r.Status != 0 || r.Marked) r.Messages << CheckPositionNumbersMessage();
  return r;
}

TRenumberResult RenumberLot(TVAccess& view, TZRPositionContr& contr, int32_t lotPos, const QString& newLot,
                            const TProgress& progress) {
  TRenumberResult r;
  // "T" is not among the stopping kinds here, so the walk goes on through the titles of the lot
  // and their positions.
  const std::vector<TWalkRecord> walk = CollectWalk(view, lotPos, "LOSNR", QStringLiteral("LA"));
  const QString lot = TForm_Controll::LeftJustify(newLot.trimmed(), 2);
  r.Status = InNumberingTransaction([&] {
    for (const TWalkRecord& w : walk) {
      int s = ReadForWrite(view, w.Position);
      if (s != 0) return s;
      view.SetFieldValue(QStringLiteral("LOSNR"), lot);
      // Unlike in the title walk, a duplicate key counts as a failure here and undoes the whole
      // renumbering.
      s = view.Update();
      if (s != 0) return s;
      // Called for every record of the walk, subtotals included. The position number in the record
      // itself is left as it was; only the lot field has been written.
      s = contr.ChangePosNr(view, -1, w.PosNr, w.TitelNr, w.LosNr);
      if (s != 0) return s;
      ++r.Count;
      if (progress) progress(r.Count);
    }
    return 0;
  });
  if (r.Status != 0) {
    r.Count = 0;
    r.Messages << CheckPositionNumbersMessage();
  }
  return r;
}

}  // namespace BandNumbering
