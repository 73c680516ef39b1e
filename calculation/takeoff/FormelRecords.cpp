// The formula library's records: finding, showing, numbering, saving and deleting formulas.

#include "FormelLogic.h"

#include "BTRListLogic.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace {

// Limits a typed number before it becomes a key in StoredNumber and, in Save, the formula text,
// which is stored up to this length.
constexpr int kMaxNumber = 128;

// Text fields come back padded with blanks.
QString Field(const TVAccess& access, const QString& name) { return access.FieldValue(name).trimmed(); }

// Fills the two fields that index 0 searches by, so callers select that index first and pass the
// number in its stored form. Save also uses it to put both fields into the record it is about to
// write.
void SetKey0(TVAccess& access, const QString& kind, const QString& number) {
  access.SetFieldValue(QStringLiteral("KZ"), kind);
  access.SetFieldValue(QStringLiteral("Konto"), number);
}

// Save calls this with the duplicate status when its own check finds the number in use, so the
// user reads the same text whether that check or the insert itself noticed the clash.
QString StatusMessage(int status) {
  if (status == B_DUPLICATE_KEY_VALUE) return QStringLiteral("Nummer schon angelegt!\r\nandere Nummer vergeben!");
  return QStringLiteral("Die Formel konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status);
}

}  // namespace

// Gives a number the form it has in the file, and lookups must go through it to match. Kind "F" is
// right-justified to five places, so that 12 comes before 100 in key order; as left-aligned text
// it would come after.
QString TFormelLogic::StoredNumber(const QString& kind, const QString& number) {
  const QString n = number.left(kMaxNumber);
  return kind == QLatin1String("F") ? RightJustify(n, 5) : n.trimmed();
}

// Positions on the first record at or after the text, so a partial entry lands on the nearest
// following formula. Index 1 searches by Key, any other by number. On status 0 the record is in
// the buffer, ready for ShowRecord; on another status the buffer may hold a record of a different
// kind and must not be shown.
int TFormelLogic::Find(TVAccess& access, const QString& kind, const QString& text, int keyNumber) {
  access.ClearBuffer();
  access.SetIndexNumber(keyNumber);
  if (keyNumber == 1) access.SetFieldValue(QStringLiteral("Key"), text.trimmed());
  else access.SetFieldValue(QStringLiteral("Konto"), StoredNumber(kind, text));
  access.SetFieldValue(QStringLiteral("KZ"), kind);
  int status = access.GetGreaterOrEqual();
  // Past the last formula of the kind the next kind's records follow.
  if (status == 0 && Field(access, QStringLiteral("KZ")) != kind) status = B_END_OF_FILE;
  return status;
}

// Reads nothing from the file: it converts the record that Find or Browse left in the buffer.
// FilterSZ gets false on this way out and true in Save on the way in.
TFormelLogic::TShown TFormelLogic::ShowRecord(const TVAccess& access, const QString& kind) {
  TShown shown;
  shown.Number = FilterSZ(Field(access, QStringLiteral("Konto")), false).trimmed();
  shown.Key = FilterSZ(Field(access, QStringLiteral("Key")), false).trimmed();
  shown.Description = FilterSZ(Field(access, QStringLiteral("Bezeichnung")), false);
  shown.Formula.Kind = kind;
  shown.Formula.Formula = FilterSZ(Field(access, QStringLiteral("Formel")), false);
  shown.Formula.Description = shown.Description;
  // For other kinds the variables, sub-formula numbers and AsText keep their defaults.
  if (kind == QLatin1String("F")) {
    shown.Formula.AsText = Field(access, QStringLiteral("Kennung")) == QLatin1String("1");
    for (int i = 0; i < 5; ++i) {
      // Slots count from 0 here and from 1 in the record: i = 0 reads IF_Variable_1 and
      // IF_FormelNr_1.
      shown.Formula.Variables[i] = Field(access, QStringLiteral("IF_Variable_%1").arg(i + 1)).trimmed();
      shown.SubNumbers[i] = Field(access, QStringLiteral("IF_FormelNr_%1").arg(i + 1)).trimmed();
    }
  }
  return shown;
}

// Replaces the buffer and the current record of the access, so a formula being shown must be
// copied out with ShowRecord first. The found flag tells a missing formula from one whose text is
// empty.
QString TFormelLogic::ReadSubFormula(TVAccess& access, const QString& number, bool* found) {
  if (found) *found = false;
  if (number.trimmed().isEmpty()) return {};
  access.ClearBuffer();
  access.SetIndexNumber(0);
  SetKey0(access, QStringLiteral("F"), RightJustify(number, 5));
  if (access.GetEqual() != 0) return {};
  if (found) *found = true;
  return FilterSZ(Field(access, QStringLiteral("Formel")), false).trimmed();
}

// Searches downwards from the top five-digit number, which lands on the highest one in use. With 3
// and 17 stored it stops at 17 and passes that on to ProposedNumber. A record of another kind
// there means this kind has no formulas yet.
QString TFormelLogic::ProposeNumber(TVAccess& access, const QString& kind) {
  if (kind != QLatin1String("F")) return {};
  access.ClearBuffer();
  access.SetIndexNumber(0);
  SetKey0(access, kind, QStringLiteral("99999"));
  const bool found = access.GetLessOrEqual() == 0 && Field(access, QStringLiteral("KZ")) == kind;
  return ProposedNumber(found ? Field(access, QStringLiteral("Konto")) : QString(), found);
}

// Overwrites the buffer. Save does not rely on this answer but makes the same read again.
bool TFormelLogic::NumberTaken(TVAccess& access, const QString& kind, const QString& number) {
  access.ClearBuffer();
  access.SetIndexNumber(0);
  SetKey0(access, kind, StoredNumber(kind, number));
  return access.GetEqual() == 0;
}

// Reads the record under the typed number first and then decides between update and insert. If
// formula 7 is shown and the number is changed to 9, a free 9 is inserted and 7 stays in the file;
// a 9 already in use is refused. A blank number returns true without touching the file.
bool TFormelLogic::Save(TVAccess& access, const TEdits& edits, bool newMode, const QString& shownNumber,
                        QString* message) {
  const QString number = StoredNumber(edits.Kind, edits.Number);
  if (number.trimmed().isEmpty()) return true;  // nothing to write
  access.ClearBuffer();
  access.SetIndexNumber(0);
  SetKey0(access, edits.Kind, number);
  const int read = access.GetEqual();
  // Not finding the number is the normal case for a new formula. After any other status it is
  // unknown whether the record exists, so nothing is written.
  if (read != 0 && read != B_KEY_VALUE_NOT_FOUND) {
    if (message) *message = StatusMessage(read);
    return false;
  }
  const bool found = read == 0;
  // Both sides are compared in stored form, so a difference in padding does not count as a new
  // number. In new mode this is false, and an existing record is then refused.
  const bool sameNumber = !newMode && StoredNumber(edits.Kind, shownNumber) == number;
  // Another formula under the number typed must not be overwritten.
  if (found && !sameNumber) {
    if (message) *message = StatusMessage(B_DUPLICATE_KEY_VALUE);
    return false;
  }
  // The cut comes after the filter, so the limit holds for the text that is stored.
  const QString formula = FilterSZ(edits.Formula.trimmed(), true).left(kMaxNumber);
  if (!found && formula.isEmpty()) {
    if (message) *message = QStringLiteral("Die Formel darf nicht leer sein!");
    return false;
  }
  // A new record starts from an empty buffer. For an update the record just read stays in it, so
  // fields not set below keep their values.
  if (!found) access.ClearBuffer();
  SetKey0(access, edits.Kind, number);
  access.SetFieldValue(QStringLiteral("Formel"), formula);
  access.SetFieldValue(QStringLiteral("Bezeichnung"), FilterSZ(edits.Description, true));
  access.SetFieldValue(QStringLiteral("Key"), FilterSZ(edits.Key, true));
  if (edits.Kind == QLatin1String("F")) {
    access.SetFieldValue(QStringLiteral("Kennung"), edits.AsText ? QStringLiteral("1") : QStringLiteral("0"));
    for (int i = 0; i < 5; ++i) {
      if (edits.SubNumbers[i].trimmed().isEmpty() || edits.Variables[i].isEmpty()) continue;
      access.SetFieldValue(QStringLiteral("IF_Variable_%1").arg(i + 1), edits.Variables[i]);
      access.SetFieldValue(QStringLiteral("IF_FormelNr_%1").arg(i + 1), RightJustify(edits.SubNumbers[i], 5));
    }
  }
  // Update changes the record that GetEqual made current, so no other read on this access may come
  // between the two.
  const int status = found ? access.Update() : access.Insert();
  if (status != 0) {
    if (message) *message = StatusMessage(status);
    return false;
  }
  return true;
}

int TFormelLogic::Browse(TVAccess& access, const QString& kind, const QString& number, TBrowseStep step) {
  access.ClearBuffer();
  access.SetIndexNumber(0);
  int status = 0;
  switch (step) {
    case bsFirst:
      SetKey0(access, kind, QString());
      status = access.GetGreaterOrEqual();
      break;
    case bsLast:
      // Above every number a formula can have.
      SetKey0(access, kind, BTRList::HighKey(15));
      status = access.GetLessOrEqual();
      break;
    case bsPrior:
    case bsNext:
      // Stepping needs a current record, so the shown one is read again first. If it is gone, the
      // status of that read is returned and no step is made.
      SetKey0(access, kind, StoredNumber(kind, number));
      status = access.GetEqual();
      if (status == 0) status = step == bsNext ? access.GetNext() : access.GetPrevious();
      break;
  }
  // The formulas of the other kind lie before or after this kind's.
  if (status == 0 && Field(access, QStringLiteral("KZ")) != kind) status = B_END_OF_FILE;
  return status;
}

// GetEqual must come first because Delete removes the current record. False covers both a number
// that was not found and a delete that failed.
bool TFormelLogic::DeleteFormula(TVAccess& access, const QString& kind, const QString& number) {
  access.ClearBuffer();
  access.SetIndexNumber(0);
  SetKey0(access, kind, StoredNumber(kind, number));
  if (access.GetEqual() != 0) return false;
  return access.Delete() == 0;
}
