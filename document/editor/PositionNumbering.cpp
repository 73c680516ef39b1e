/*
 * Works out successor numbers and "?" marks for lots, titles and positions, and writes them along
 * the document chain. The checks look for the marked form of a number first and for the number
 * itself second, so a conflict left unresolved is reported before a duplicate. The run functions
 * collect the elements by following NAECHST, then change them inside one transaction, passing the
 * old numbers to ChangePosNr so that the sub-records follow. The two title switches instead write
 * element by element, so what was written before a failure stays. Results carry a status, a count
 * and message texts; nothing is shown from here.
 */
#include "PositionNumbering.h"

#include <unordered_set>
#include <vector>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "ZRPositionContr.h"

namespace PositionNumbering {

namespace {

QString PnField(const TVAccess& view, const char* name) { return view.FieldValue(QString::fromLatin1(name)).trimmed(); }

// Runs op between begin and end of a transaction. If the begin fails, op does not run at all; if
// op returns a status other than 0, everything it wrote is rolled back and that status is
// returned. An op must therefore return each failure and not swallow it.
int InCopyTransaction(const std::function<int()>& op) {
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  status = op();
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    return status;
  }
  return TLongTextStore::EndTransaction();
}

// Accepts ASCII digits only; QChar::isDigit would also take the digits of other scripts.
bool PnIsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The element a run walk reads, with its old numbers.
struct TPnRunElement {
  int32_t Position = 0;
  int32_t Naechst = 0;
  // The three numbers are kept untrimmed, as read, because ChangePosNr receives them as the old
  // numbers after the record itself has changed.
  QString KZ, Kennung, LosNr, TitelNr, PosNr;
};

// On success the view stands on the element, so a caller may set fields and update straight away.
// On a failed read e stays as it was.
bool PnReadRunElement(TVAccess& view, int32_t position, TPnRunElement& e) {
  view.SetPosition(position);
  if (view.GetDirect() != 0) return false;
  e.Position = position;
  e.Naechst = PnField(view, "NAECHST").toInt();
  e.KZ = PnField(view, "KZ");
  e.Kennung = PnField(view, "KENNUNG");
  e.LosNr = view.FieldValue(QStringLiteral("LOSNR"));
  e.TitelNr = view.FieldValue(QStringLiteral("TITELNR"));
  e.PosNr = view.FieldValue(QStringLiteral("POSNR"));
  return true;
}

// The elements from start on while `takes` holds; ends at a failed read, NAECHST 0 and an
// element met before.
template <typename F>
std::vector<TPnRunElement> PnCollectRun(TVAccess& view, int32_t start, F takes) {
  // The whole run is gathered before anything is written, so later writes cannot change which
  // elements belong to it.
  std::vector<TPnRunElement> out;
  std::unordered_set<int32_t> met;
  // insert reports false for a position already seen: a chain 5, 7, 5 gives the elements 5 and 7
  // and then stops.
  for (int32_t p = start; p != 0 && met.insert(p).second;) {
    TPnRunElement e;
    if (!PnReadRunElement(view, p, e) || !takes(e)) break;
    out.push_back(e);
    p = e.Naechst;
  }
  return out;
}

}  // namespace

QString EmptyNumberMessage() { return QStringLiteral("FEHLER beim Umnummerieren der nachfolgenden Positionen!"); }
QString LotExistsMessage(const QString& number) {
  return QStringLiteral("Die Losnummer \"") + number + QStringLiteral("\" ist bereits vorhanden.\rBitte ändern Sie die Losnummer.");
}
QString TitleExistsMessage(const QString& number) {
  return QStringLiteral("Die Titelnummer \"") + number +
         QStringLiteral("\" ist bereits vorhanden.\rBitte ändern Sie die Titelnummer.");
}
QString PositionExistsMessage(const QString& number, bool autoNumbering) {
  const QString head = QStringLiteral("Die Position \"") + number + QStringLiteral("\" ist bereits vorhanden.\r\n");
  if (autoNumbering) return head + QStringLiteral("Bitte ändern Sie die Positionsnummer.");
  return head + QStringLiteral(
                    "Kopieren bei manueller Nummernvergabe nicht möglich.\rTipp: Deaktivieren Sie die \"Manuelle "
                    "Nummernvergabe\".");
}
QString LotMarkedMessage() { return QStringLiteral("Eine bestehende Losnummer enthält ein \"?\"!\rLosnummer ändern!!!"); }
QString TitleMarkedMessage() {
  return QStringLiteral("Eine bestehende Titelnummer enthält ein \"?\"!\rTitelnummer ändern!!!");
}
QString PositionMarkedMessage() {
  return QStringLiteral(
      "Eine bestehende Positionsnummer enthält ein \"?\",\rBitte ändern Sie zunächst die betroffene Positionsnummer.");
}
QString RunNumberTooLongMessage(const QString& number) {
  return QStringLiteral("Die Positionsnummer: ") + number +
         QStringLiteral(" ist zu lang!\rBitte überprüfen Sie diese und nachfolgende Positionen!");
}

// Raises the digits at the end of the last dotted segment: "1.2.009" with step 1 splits into
// "1.2." and "009" and becomes "1.2.010". An empty number yields "001" and, if the caller passed a
// place for it, a message.
QString NextPositionNumber(const QString& number, int step, QString* message) {
  if (number.trimmed().isEmpty()) {
    if (message) *message = EmptyNumberMessage();
    return QStringLiteral("001");
  }
  // Anything after the last digit is dropped, so "12a" counts on as "13". A number without a
  // single digit comes back unchanged.
  QString n = number;
  while (!n.isEmpty() && !PnIsDigit(n.back())) n.chop(1);
  if (n.isEmpty()) return number;
  const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
  const QString head = dot < 0 ? QString() : n.left(dot + 1);
  const QString segment = dot < 0 ? n : n.mid(dot + 1);
  qsizetype cut = segment.size();
  while (cut > 0 && PnIsDigit(segment[cut - 1])) --cut;
  const QString prefix = segment.left(cut);
  const QString digits = segment.mid(cut);
  // A step of 100 adds 1000, and a step below 1 adds 1. From "0050", step 10 leads to 60 and step
  // 100 to 1050.
  const qlonglong value = digits.toLongLong() + (step == 100 ? 1000 : qMax(step, 1));
  // Keeps the width of the digits: a value that gains a digit eats one of the leading zeros.
  const QString grown = QString::number(value).rightJustified(digits.size(), QLatin1Char('0'));
  return head + prefix + grown;
}

// Counts a number on while trying to hold its width. Only numbers of exactly three dotted parts
// get the treatment of blanks; others go straight to NextPositionNumber.
QString AdvanceCopyNumber(const QString& number, int step) {
  const QStringList parts = number.split(QLatin1Char('.'));
  if (parts.size() != 3) return NextPositionNumber(number, step);
  const QString old = parts[2];
  QString seg = NextPositionNumber(old, step);
  // Leading blanks of the segment take up the digit it gained.
  for (qsizetype gained = seg.size() - old.size(); gained > 0 && seg.startsWith(QLatin1Char(' ')); --gained) seg.remove(0, 1);
  QString out = parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + seg;
  // Drops further blanks while the whole number exceeds ten characters: "10.10.  996" has eleven
  // and becomes "10.10. 996". Without blanks left the result stays too long, and RenumberFollowing
  // cuts it.
  while (out.size() > 10 && seg.startsWith(QLatin1Char(' '))) {
    seg.remove(0, 1);
    out = parts[0] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + seg;
  }
  return out;
}

// Removes the first blank if there is one; otherwise it overwrites the first character with "?"
// and the length stays the same. "12.10.10000" turns into "?2.10.10000", still eleven characters.
QString ShortenOnce(const QString& number) {
  QString n = number;
  const qsizetype blank = n.indexOf(QLatin1Char(' '));
  if (blank >= 0) n.remove(blank, 1);
  else if (!n.isEmpty()) n.replace(0, 1, QLatin1Char('?'));
  return n;
}

// The result fits the two characters of a lot: "1" gives "1?", "01" gives "?1" and "12" gives
// "1?". Different lots can share a mark, as "12" and "13" do.
QString LotMarkForm(const QString& lot) {
  const QString l = lot.trimmed();
  if (l.size() <= 1) return l + QLatin1Char('?');
  if (l.startsWith(QLatin1Char('0'))) return QLatin1Char('?') + l.mid(1, 1);
  return l.left(1) + QLatin1Char('?');
}

QString TitleMarkForm(const QString& title) {
  const QString t = title.trimmed();
  if (t.size() < 10) return t + QLatin1Char('?');
  return t.left(9) + QLatin1Char('?');
}

// Existing marks are removed first, so marking twice gives the same as marking once: "1.2.003" and
// "1.2.003?" both give "1.2.003?". Cutting to nine characters leaves room for the mark within ten.
QString PositionMarkForm(const QString& number) {
  QString n = number.trimmed();
  n.remove(QLatin1Char('?'));
  if (n.size() > 9) n = n.left(9);
  return n + QLatin1Char('?');
}

// Tells whether the project holds a lot ('L'), title ('T') or position ('P') with this number. The
// number takes the place of the key field of its kind, and the fields below it stay empty; a title
// is looked up within its lot, a position within lot and title. Fields are compared trimmed, and a
// failed read counts as not found. The view is moved and its buffer cleared, so it must not hold
// unsaved changes.
bool ElementExists(TVAccess& view, const QString& project, QChar kind, const QString& lot, const QString& title,
                   const QString& number) {
  view.SetIndexNumber(0);
  view.ClearBuffer();
  const QString k(kind);
  const QString l = kind == QLatin1Char('L') ? number : lot;
  const QString t = kind == QLatin1Char('T') ? number : (kind == QLatin1Char('P') ? title : QString());
  const QString p = kind == QLatin1Char('P') ? number : QString();
  SetChainKey(view, project, l, t, p);
  view.SetFieldValue(QStringLiteral("KZ"), k);
  // The key holds ART after the number: every ART of one number is looked at.
  for (int s = view.GetGreaterOrEqual(); s == 0; s = view.GetNext()) {
    if (PnField(view, "KOMMNR") != project.trimmed() || PnField(view, "KZ") != k) return false;
    if (PnField(view, "LOSNR") != l.trimmed()) return false;
    if (kind == QLatin1Char('L')) return true;
    if (PnField(view, "TITELNR") != t.trimmed()) return false;
    if (kind == QLatin1Char('T')) return true;
    if (PnField(view, "POSNR") != p.trimmed()) return false;
    return true;
  }
  return false;
}

// Two kinds of refusal come back. Number "?" without a message means that a marked lot is in the
// way, and MarkedMessage has the text for it; a lot that merely exists keeps its number and brings
// its own message.
TNumberCheck CheckLotNumber(TVAccess& view, const QString& project, const QString& lot) {
  TNumberCheck c;
  c.Number = lot;
  if (lot.contains(QLatin1Char('?'))) {
    c.Ok = false;
    c.Number = QStringLiteral("?");
    return c;
  }
  // For lot "12" this looks for "1?", so a lot still marked that way blocks "12" until it has been
  // renamed.
  if (ElementExists(view, project, QLatin1Char('L'), QString(), QString(), LotMarkForm(lot))) {
    c.Ok = false;
    c.Number = QStringLiteral("?");
    return c;
  }
  if (ElementExists(view, project, QLatin1Char('L'), QString(), QString(), lot)) {
    c.Ok = false;
    c.Messages << LotExistsMessage(lot.trimmed());
  }
  return c;
}

TNumberCheck CheckTitleNumber(TVAccess& view, const QString& project, const QString& lot, const QString& title) {
  TNumberCheck c;
  c.Number = title;
  // The marked form comes first, so a title "1.2" is refused with "?" as long as "1.2?" exists in
  // the same lot.
  if (ElementExists(view, project, QLatin1Char('T'), lot, QString(), TitleMarkForm(title))) {
    c.Ok = false;
    c.Number = QStringLiteral("?");
    return c;
  }
  if (ElementExists(view, project, QLatin1Char('T'), lot, QString(), title)) {
    c.Ok = false;
    c.Messages << TitleExistsMessage(title.trimmed());
  }
  return c;
}

TNumberCheck CheckPositionNumber(TVAccess& view, const QString& project, const QString& lot, const QString& title,
                                 const QString& number, bool autoNumbering) {
  TNumberCheck c;
  c.Number = number;
  // Since PositionMarkForm removes marks before adding one, "1.2.003" and "1.2.003?" are both
  // checked against "1.2.003?".
  if (ElementExists(view, project, QLatin1Char('P'), lot, title, PositionMarkForm(number))) {
    c.Ok = false;
    c.Number = QStringLiteral("?");
    return c;
  }
  if (ElementExists(view, project, QLatin1Char('P'), lot, title, number)) {
    c.Ok = false;
    c.Messages << PositionExistsMessage(number.trimmed(), autoNumbering);
  }
  return c;
}

// Letters other than 'L' and 'T' get the text for positions.
QString MarkedMessage(QChar kind) {
  if (kind == QLatin1Char('L')) return LotMarkedMessage();
  if (kind == QLatin1Char('T')) return TitleMarkedMessage();
  return PositionMarkedMessage();
}

// Changes only the buffer of copy; writing the record is left to the caller. lookup must be a
// different view, because ElementExists clears its buffer and would wipe the copied fields.
TMarkResult MarkCopyConflicts(TVAccess& copy, TVAccess& lookup, const QString& project, const TCopyMarks& marks,
                              bool ownProject) {
  TMarkResult r;
  QString lot = copy.FieldValue(QStringLiteral("LOSNR"));
  // The lot is marked on request alone, without a look whether it exists, and the title search
  // below already uses the marked lot.
  if (marks.Lot && !lot.contains(QLatin1Char('?'))) {
    lot = TForm_Controll::LeftJustify(LotMarkForm(lot), 2);
    copy.SetFieldValue(QStringLiteral("LOSNR"), lot);
  }
  if (marks.Title) {
    QString title = copy.FieldValue(QStringLiteral("TITELNR")).trimmed();
    while (ElementExists(lookup, project, QLatin1Char('T'), lot, QString(), title)) {
      // A full number already ending in "?" cannot be marked any further.
      if (title.size() >= 10 && title.endsWith(QLatin1Char('?'))) {
        // The lot may already be changed in the buffer at this point, so a caller must not write
        // the copy when Cancelled is set.
        r.Cancelled = true;
        r.Messages << TitleMarkedMessage();
        return r;
      }
      title = TitleMarkForm(title);
    }
    copy.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(title, 10));
  }
  if (marks.Position) {
    const QString number = copy.FieldValue(QStringLiteral("POSNR")).trimmed();
    if (!number.contains(QLatin1Char('?'))) {
      const QString marked = number.size() < 10 ? number + QLatin1Char('?') : number.left(9) + QLatin1Char('?');
      copy.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(marked, 10));
    }
  }
  if (ownProject) {
    copy.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
    const int art = PnField(copy, "ART").toInt();
    // Takes back the offset that RenumberFollowing adds to ART in mode 1; smaller values do not
    // carry it and stay.
    if (art >= kArtCopyNumbering) copy.SetFieldValue(QStringLiteral("ART"), QString::number(art - kArtCopyNumbering));
  }
  return r;
}

namespace {

// An element of another kind ends the run, so a run does not reach past the next lot or title.
bool PnInRun(const TPnRunElement& e) {
  return e.KZ == QLatin1String("P") || e.KZ == QLatin1String("X") || e.KZ == QLatin1String("B");
}
// Meant for elements PnInRun has let through: what remains is kind "P" without the Kennung "T".
// The others are passed over when numbers are handed out.
bool PnIsRealPosition(const TPnRunElement& e) {
  return e.Kennung != QLatin1String("T") && e.KZ != QLatin1String("B") && e.KZ != QLatin1String("X");
}

}  // namespace

// Mode 1 raises ART of each real position by kArtCopyNumbering, and as ART is part of the key, the
// raised records no longer share a key with unraised ones. Mode 0 takes the offset back, gives out
// the new numbers and links the run to Previous. Without AutoNumbering, or with an empty run,
// nothing is written.
TRunResult RenumberFollowing(TVAccess& view, TZRPositionContr& contr, const TRunRequest& q, QString* running) {
  TRunResult r;
  if (!q.AutoNumbering) return r;
  const std::vector<TPnRunElement> run = PnCollectRun(view, q.Start, PnInRun);
  if (run.empty()) return r;
  // Running is the last number in use, not the first to give out: with "1.2.005" and step 1 the
  // run gets "1.2.006", "1.2.007" and so on.
  QString number = q.Running;
  bool warned = false;
  r.Status = InCopyTransaction([&] {
    for (size_t i = 0; i < run.size(); ++i) {
      const TPnRunElement& e = run[i];
      view.SetPosition(e.Position);
      int s = view.GetDirect();
      if (s != 0) return s;
      const bool real = PnIsRealPosition(e);
      const int art = PnField(view, "ART").toInt();
      if (q.Mode == 0 && i == 0) view.SetFieldValue(QStringLiteral("VOR"), QString::number(q.Previous));
      if (real && q.Mode == 1) {
        // The sub-records are handled before the record is written in mode 1, and after it in mode
        // 0, both times with the numbers read before the change.
        s = contr.ChangePosNr(view, 1, e.PosNr, e.TitelNr, e.LosNr);
        if (s != 0) return s;
        // The test keeps the offset from being added twice when a run already raised comes by
        // again.
        if (art < kArtCopyNumbering) view.SetFieldValue(QStringLiteral("ART"), QString::number(art + kArtCopyNumbering));
      } else if (real && q.Mode == 0) {
        if (art >= kArtCopyNumbering) view.SetFieldValue(QStringLiteral("ART"), QString::number(art - kArtCopyNumbering));
        if (!q.KeepNumbers) {
          number = AdvanceCopyNumber(number.trimmed(), q.Step);
          if (number.size() > 10) {
            // One message per run is enough, although each following number may be too long as
            // well.
            if (!warned) r.Messages << RunNumberTooLongMessage(number);
            warned = true;
            number = ShortenOnce(number);
            // Marking the first character does not shorten: the field keeps the first ten.
            if (number.size() > 10) number = number.left(10);
          }
          view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(number, 10));
        }
      }
      s = view.Update();
      if (s != 0) return s;
      if (real && q.Mode == 0) {
        s = contr.ChangePosNr(view, 0, e.PosNr, e.TitelNr, e.LosNr);
        if (s != 0) return s;
      }
      if (real) ++r.Count;
      if (q.Mode == 0 && i == 0 && q.Previous != 0) {
        // The view leaves the run here, which does no harm because each pass positions it anew.
        view.SetPosition(q.Previous);
        if ((s = view.GetDirect()) != 0) return s;
        // Still linked (nothing was copied in between): no write, which another workstation
        // holding that element would refuse.
        if (PnField(view, "NAECHST").toInt() != e.Position) {
          view.SetFieldValue(QStringLiteral("NAECHST"), QString::number(e.Position));
          if ((s = view.Update()) != 0) return s;
        }
      }
    }
    return 0;
  });
  if (r.Status != 0) {
    // The transaction was rolled back, so no element counts as changed, and the caller's running
    // number stays untouched too.
    r.Count = 0;
    return r;
  }
  r.Last = run.back().Position;
  if (running && q.Mode == 0) *running = number;
  return r;
}

// Gives the positions that follow a title its number and, with autoNumbering, new position numbers
// counted from the start. Without autoNumbering only TITELNR changes. A title that cannot be read
// returns an empty result.
TRunResult AssignPositionsToTitle(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, int step,
                                  bool autoNumbering) {
  TRunResult r;
  TPnRunElement title;
  if (!PnReadRunElement(view, titlePos, title)) return r;
  const QString titleNr = title.TitelNr.trimmed();
  // Texts of kind "X" are taken only with Kennung "T"; any other kind ends the run.
  auto takes = [](const TPnRunElement& e) {
    return e.KZ == QLatin1String("P") || (e.KZ == QLatin1String("X") && e.Kennung == QLatin1String("T"));
  };
  std::vector<TPnRunElement> run = PnCollectRun(view, title.Naechst, takes);
  // The position part keeps the width the first position's numbers have.
  QString running;
  for (const TPnRunElement& e : run) {
    if (e.KZ == QLatin1String("P") && e.Kennung != QLatin1String("Z") && e.Kennung != QLatin1String("T")) {
      const QString pos = e.PosNr.trimmed();
      const QString last = pos.mid(pos.lastIndexOf(QLatin1Char('.')) + 1);
      // Builds a zero number to count from: title "1.2" and a first position ending in "010" give
      // "1.2.000", so step 10 makes the first new number "1.2.010".
      running = (titleNr.isEmpty() ? QString() : titleNr + QLatin1Char('.')) + QString(last.size(), QLatin1Char('0'));
      break;
    }
  }
  r.Status = InCopyTransaction([&] {
    for (const TPnRunElement& e : run) {
      // Elements with Kennung "Z" are skipped without ending the run; they neither change nor use
      // up a number.
      if (e.Kennung == QLatin1String("Z")) continue;
      view.SetPosition(e.Position);
      int s = view.GetDirect();
      if (s != 0) return s;
      view.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(titleNr, 10));
      const bool position = e.KZ == QLatin1String("P") && e.Kennung != QLatin1String("T");
      if (position && autoNumbering) {
        running = AdvanceCopyNumber(running, step);
        view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(running, 10));
      }
      if ((s = view.Update()) != 0) return s;
      // Runs after the update, so the view already holds the new numbers while the arguments carry
      // the old ones.
      if ((s = contr.ChangePosNr(view, -1, e.PosNr, e.TitelNr, e.LosNr)) != 0) return s;
      ++r.Count;
      r.Last = e.Position;
    }
    return 0;
  });
  if (r.Status != 0) r.Count = 0;
  return r;
}

}  // namespace PositionNumbering

namespace PositionNumbering {

QString AlternativeTitleProblemMessage() { return QStringLiteral("Problem mit Alternativtitel."); }
QString SupplementTooLongMessage() {
  return QStringLiteral(
      "Nachtragskennzeichen kann nicht gesetzt\rwerden, Positionsnummer ist zu lang!\rDie automatische Einstellung "
      "wird abgebrochen!");
}
QString WriteFailedMessage(int status) {
  return QStringLiteral("Das Element konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status);
}

// Writes T_STATUS of the title first and then STATDR of its positions. A title that cannot be read
// or written ends the call with TitleFailed before any position is touched. There is no
// transaction around the walk: after a failure the earlier positions stay changed, and Count tells
// how many.
TTitleMarkResult SetAlternativeTitle(TVAccess& titleView, TVAccess& view, int32_t titlePos, bool on) {
  TTitleMarkResult r;
  titleView.SetPosition(titlePos);
  int s = titleView.GetDirect();
  const QString title = PnField(titleView, "TITELNR");
  const int32_t first = PnField(titleView, "NAECHST").toInt();
  if (s == 0) {
    titleView.SetFieldValue(QStringLiteral("T_STATUS"), on ? QStringLiteral("1") : QStringLiteral("0"));
    s = titleView.Update();
  }
  if (s != 0) {
    r.Status = s;
    r.TitleFailed = true;
    r.Messages << AlternativeTitleProblemMessage();
    return r;
  }
  // The title counts as met from the start, so a chain leading back to it ends the walk.
  std::unordered_set<int32_t> met{titlePos};
  for (int32_t p = first; p != 0 && met.insert(p).second;) {
    view.SetPosition(p);
    // The first element with another title number ends the title's range; a failed read ends it
    // too, without setting a status.
    if ((s = view.GetDirect()) != 0 || PnField(view, "TITELNR") != title) break;
    if (PnField(view, "KZ") == QLatin1String("P")) {
      const QString stat = PnField(view, "STATDR");
      // Switching on sets each position of the title to "3"; switching off resets only those that
      // have "3", so other values survive.
      if (on || stat == QLatin1String("3")) {
        view.SetFieldValue(QStringLiteral("STATDR"), on ? QStringLiteral("3") : QStringLiteral("0"));
        if ((s = view.Update()) != 0) {
          r.Status = s;
          r.Messages << WriteFailedMessage(s);
          break;
        }
        ++r.Count;
      }
    }
    p = PnField(view, "NAECHST").toInt();
  }
  return r;
}

// Sets or clears NACHTRAG for the elements of a title and, when setting it, puts an "N" in front
// of their numbers. The walk starts at the title and ends at the first element with another title
// number.
TTitleMarkResult SetTitleSupplement(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, bool on) {
  TTitleMarkResult r;
  view.SetPosition(titlePos);
  if (view.GetDirect() != 0) return r;
  const QString title = PnField(view, "TITELNR");
  std::unordered_set<int32_t> met;
  for (int32_t p = titlePos; p != 0 && met.insert(p).second;) {
    TPnRunElement e;
    if (!PnReadRunElement(view, p, e) || e.TitelNr.trimmed() != title) break;
    // Moved on before the first continue, so that skipped elements do not stop the walk; the view
    // still stands on e, and the fields set below belong to it.
    p = e.Naechst;
    if (e.KZ != QLatin1String("P") && e.KZ != QLatin1String("X")) continue;
    // These elements get the flag but keep their number.
    const bool onlyMark = (e.KZ == QLatin1String("X") && e.Kennung == QLatin1String("T")) ||
                          (e.KZ == QLatin1String("P") && e.Kennung == QLatin1String("Z"));
    const QString number = e.PosNr.trimmed();
    QString renamed = number;
    bool write = true;
    if (onlyMark) {
      view.SetFieldValue(QStringLiteral("NACHTRAG"), on ? QStringLiteral("True") : QStringLiteral("False"));
    } else if (on) {
      // "1.2.003" becomes "N1.2.003"; a number already starting with "N" is not given a second
      // one, and an empty number stays empty.
      if (!number.isEmpty() && !number.startsWith(QLatin1Char('N'))) renamed = QLatin1Char('N') + number;
      // A number of ten characters would need eleven with the "N". The walk ends there, while
      // elements already written keep their new numbers.
      if (renamed.size() > 10) {
        r.Messages << SupplementTooLongMessage();
        break;
      }
      view.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("True"));
      view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(renamed, 10));
    } else if (!number.isEmpty()) {
      view.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    } else {
      write = false;
    }
    if (!write) continue;
    // The record and its sub-records under the new number go together.
    const int s = InCopyTransaction([&] {
      int st = view.Update();
      if (st != 0) return st;
      // Sub-records need attention only when the number has really changed.
      if (!onlyMark && renamed != number) st = contr.ChangePosNr(view, -1, e.PosNr, e.TitelNr, e.LosNr);
      return st;
    });
    // Only this element's transaction is rolled back; those before it are complete and remain
    // counted.
    if (s != 0) {
      r.Status = s;
      r.Messages << WriteFailedMessage(s);
      break;
    }
    ++r.Count;
  }
  return r;
}

}  // namespace PositionNumbering
