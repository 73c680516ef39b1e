/*
 * Runs the journal window's deletions, flag resets and field corrections against a TVAccess
 * control passed into each call. LoadDeleteSelection fills Rows and notes each entry's record
 * position; the row actions later go through ReadRowEntry, which reads that position again and
 * leaves the control on the entry, so that the Delete, Update or field access after it hits the
 * right record. Rows is the shared state: it must be loaded before a row action, and it shrinks or
 * changes only after the engine has accepted the write. DeleteAll alone does not need Rows; it
 * walks the file itself under an exclusive open.
 */
#include "RECJournalLogic.h"

#include "JournalLayout.h"
#include "Messages.h"
#include "TVAccess.h"

namespace {

const QString kProcessingProblem = QStringLiteral(
    "Es ist ein Problem aufgetreten. Mindestens eine Rechnung\r\nkonnte nicht korrekt verarbeitet werden. Bitte prüfen "
    "Sie\r\nJournal, Zahlungen und das Rechnungsbuch (falls aktiv).");

const char* FlagField(TRECJournalLogic::TFlag flag) {
  switch (flag) {
    case TRECJournalLogic::fOpenItems: return "OPUebernahme";
    case TRECJournalLogic::fTurnover: return "DMerk";
    case TRECJournalLogic::fAccounting: return "FMerk";
  }
  return "FMerk";
}

int FlagValue(const TJournalRecord& e, TRECJournalLogic::TFlag flag) {
  switch (flag) {
    case TRECJournalLogic::fOpenItems: return e.OPUebernahme;
    case TRECJournalLogic::fTurnover: return e.DMerk;
    case TRECJournalLogic::fAccounting: return e.FMerk;
  }
  return 0;
}

const char* EditField(TRECJournalLogic::TField field) {
  switch (field) {
    case TRECJournalLogic::efCostCentre: return "Kostenstelle";
    case TRECJournalLogic::efCostUnit: return "Kostentraeger";
    case TRECJournalLogic::efRevenueAccount: return "Erloeskonto";
  }
  return "Kostenstelle";
}

void Failed(const QString& number, const char* what, int status) {
  Messages::MessageDlg(QStringLiteral("Der Journaleintrag %1 konnte nicht %2 werden (Status %3).")
                           .arg(number, QString::fromUtf8(what))
                           .arg(status),
                       TMsgDlgType::mtError, mbOK);
}

// DeleteAll answers these three statuses with the message about another workstation; any other
// status goes into the general message with its number.
bool IsInUseElsewhere(int status) { return status == 88 || status == 85 || status == 46; }

}  // namespace

int TRECJournalLogic::SortKeyOf(int choice) {
  switch (choice) {
    case 1: return 3;
    case 2: return 2;
    default: return 0;
  }
}

// Walks the file from the selection's start until the engine returns a nonzero status, so the end
// of the file and a read error end the list in the same way. Rows and Truncated are cleared first,
// so nothing of an earlier selection survives.
void TRECJournalLogic::LoadDeleteSelection(TVAccess& journal) {
  Rows.clear();
  Truncated = false;
  const bool anyRange = Selection.AnyRange();
  TJournalSelection ranges = Selection;
  // The copy has no cost-centre filter, so an entry inside the ranges but without a document
  // number is reported even when the filter then keeps it off the list.
  ranges.CostCentreFilter.clear();
  int status = Selection.PositionStart(journal);
  for (; status == 0; status = journal.GetNext()) {
    const TJournalRecord e = ReadJournalRecord(journal);
    if (anyRange && !ranges.Passes(e)) continue;
    if (e.Drucknummer.trimmed().isEmpty()) Messages::MessageDlg(kProcessingProblem, TMsgDlgType::mtError, mbOK);
    if (!Selection.Passes(e)) continue;
    // Tested only after the entry has passed: exactly 10000 passing entries leave Truncated false,
    // and the 10001st sets it.
    if (Rows.size() >= kRowLimit) {
      Truncated = true;
      break;
    }
    TJournalRow r;
    r.Position = journal.Position();
    r.DebKonto = e.DebKonto;
    r.DebName = e.DebName;
    r.Nummer = e.Drucknummer.trimmed();
    r.Datum = JournalDateText(e.DruckDatum);
    r.Netto = e.Warenwert;
    r.Brutto = e.Gesamtpreis;
    r.Transferred = e.FMerk > 0;
    Rows.push_back(r);
  }
}

// On success the control stands on the row's entry, which the callers rely on for their Delete,
// Update or field access. The number is compared because another entry may by now be at the
// remembered position.
bool TRECJournalLogic::ReadRowEntry(TVAccess& journal, int row) const {
  if (row < 0 || row >= Rows.size()) return false;
  journal.SetPosition(Rows[row].Position);
  if (journal.GetDirect() != 0) return false;
  return ReadJournalRecord(journal).Drucknummer.trimmed() == Rows[row].Nummer;
}

bool TRECJournalLogic::UpdateChecked(TVAccess& journal, const QString& number) {
  const int status = journal.Update();
  if (status == 0) return true;
  Failed(number, "geändert", status);
  return false;
}

// Works on the head of Rows. A row whose entry no longer matches leaves the list without a
// deletion, while a failed delete keeps its row and all after it: if the second of three fails,
// rows two and three remain.
bool TRECJournalLogic::DeleteListed(TVAccess& journal) {
  while (!Rows.isEmpty()) {
    if (ReadRowEntry(journal, 0)) {
      const int status = journal.Delete();
      if (status != 0) {
        Failed(Rows[0].Nummer, "gelöscht", status);
        return false;
      }
    }
    Rows.removeFirst();
  }
  return true;
}

bool TRECJournalLogic::DeleteAll(TVAccess& journal) {
  // Both ways out reopen the control and set this key again, so the window keeps its sort order.
  const int key = journal.IndexNumber();
  journal.Close();
  journal.SetOpenMode(omExclusive);
  int status = journal.Open();
  if (status != 0) {
    // The control is reopened in normal mode before the message, so the window has its journal
    // back when the refusal appears.
    journal.SetOpenMode(omNormal);
    journal.Open();
    journal.SetIndexNumber(key);
    if (IsInUseElsewhere(status))
      Messages::MessageDlg(QStringLiteral("Das Rechnungsjournal wird an einem anderen Arbeitsplatz benutzt und kann "
                                          "jetzt nicht gelöscht werden."),
                           TMsgDlgType::mtError, mbOK);
    else
      Messages::MessageDlg(Messages::WithEngineStatusCause(
                               QStringLiteral("Das Rechnungsjournal kann nicht geöffnet werden (Status %1).").arg(status)),
                           TMsgDlgType::mtError, mbOK);
    return false;
  }
  journal.SetIndexNumber(key);
  journal.ClearBuffer();
  bool ok = true;
  status = journal.GetFirst();
  // Each round fetches the first remaining entry, so no position has to survive a delete. That is
  // also why a failed delete must leave the loop: GetFirst would return the same entry again and
  // again.
  while (status == 0) {
    const QString number = ReadJournalRecord(journal).Drucknummer.trimmed();
    const int deleted = journal.Delete();
    if (deleted != 0) {
      Failed(number, "gelöscht", deleted);
      ok = false;
      break;
    }
    journal.ClearBuffer();
    status = journal.GetFirst();
  }
  journal.Close();
  journal.SetOpenMode(omNormal);
  journal.Open();
  journal.SetIndexNumber(key);
  journal.ClearBuffer();
  if (ok) Rows.clear();
  return ok;
}

// The entry is checked before confirm is called, so the user is never asked about a row that can't
// be deleted. A null confirm deletes without a question.
TRECJournalLogic::TRowDelete TRECJournalLogic::DeleteRow(TVAccess& journal, int row,
                                                         const std::function<bool()>& confirm) {
  if (row < 0 || row >= Rows.size()) return rdNothing;
  if (!ReadRowEntry(journal, row)) {
    // Only an empty row goes without its entry.
    if (Rows[row].DebKonto.isEmpty() && Rows[row].DebName.isEmpty()) {
      Rows.remove(row);
      return rdRowRemoved;
    }
    return rdNothing;
  }
  if (confirm && !confirm()) return rdNothing;
  const int status = journal.Delete();
  if (status != 0) {
    Failed(Rows[row].Nummer, "gelöscht", status);
    return rdFailed;
  }
  Rows.remove(row);
  return rdDeleted;
}

bool TRECJournalLogic::ResetAll(TVAccess& journal, TFlag flag) {
  // The "set" value depends on the flag; ResetAll skips entries holding anything else, whereas
  // ResetCurrent clears whatever value is there.
  const int set = flag == fOpenItems ? kJournalOpenItemsHandedOver : kJournalBooked;
  for (int i = 0; i < Rows.size(); ++i) {
    if (!ReadRowEntry(journal, i)) continue;
    if (FlagValue(ReadJournalRecord(journal), flag) != set) continue;
    journal.SetFieldValue(QLatin1String(FlagField(flag)), QStringLiteral("0"));
    if (!UpdateChecked(journal, Rows[i].Nummer)) return false;
    // Transferred mirrors FMerk only, so the other two flags leave the row as it is; it changes
    // after the update succeeded.
    if (flag == fAccounting) Rows[i].Transferred = false;
  }
  return true;
}

bool TRECJournalLogic::ResetCurrent(TVAccess& journal, int row, TFlag flag) {
  if (!ReadRowEntry(journal, row)) return false;
  journal.SetFieldValue(QLatin1String(FlagField(flag)), QStringLiteral("0"));
  if (!UpdateChecked(journal, Rows[row].Nummer)) return false;
  if (flag == fAccounting) Rows[row].Transferred = false;
  return true;
}

QString TRECJournalLogic::FieldLabel(TField field) {
  switch (field) {
    case efCostCentre: return QStringLiteral("Kostenstelle");
    case efCostUnit: return QStringLiteral("Kostenträger");
    case efRevenueAccount: return QStringLiteral("Erlöskonto");
  }
  return {};
}

bool TRECJournalLogic::CurrentValue(TVAccess& journal, int row, TField field, QString& value) {
  if (!ReadRowEntry(journal, row)) return false;
  value = journal.FieldValue(QLatin1String(EditField(field))).trimmed();
  return true;
}

TRECJournalLogic::TEditResult TRECJournalLogic::WriteField(TVAccess& journal, int row, TField field,
                                                           const QString& typed, QString& readBack) {
  QString old;
  if (!CurrentValue(journal, row, field, old)) return erRefused;
  // Trimming comes before the cut, so blanks don't use up places: " 123456789 " becomes
  // "12345678". The comparison with the stored value uses this shortened text.
  const QString value = typed.trimmed().left(8);
  if (value == old) return erUnchanged;
  if (!value.isEmpty()) {
    bool whole = false;
    value.toLongLong(&whole);
    if (!whole) {
      Messages::MessageDlg(QStringLiteral("Bitte geben Sie eine ganze Zahl ein."), TMsgDlgType::mtError, mbOK);
      return erRefused;
    }
  }
  const QLatin1String name(EditField(field));
  // An emptied field is stored as "0", and the value is read back from the control to show what
  // the field really took.
  journal.SetFieldValue(name, value.isEmpty() ? QStringLiteral("0") : value);
  readBack = journal.FieldValue(name).trimmed();
  if (!UpdateChecked(journal, Rows[row].Nummer)) return erRefused;
  return erWritten;
}
