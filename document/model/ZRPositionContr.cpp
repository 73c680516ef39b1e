#include "ZRPositionContr.h"

#include <QSet>

#include <set>
#include <vector>

#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"

namespace {

QString TrimmedValue(const TVAccess& c, const char* field) { return c.FieldValue(QString::fromLatin1(field)).trimmed(); }
void PutValue(TVAccess& c, const char* field, const QString& value) { c.SetFieldValue(QString::fromLatin1(field), value); }
QString Project10(const QString& t) { return TForm_Controll::LeftJustify(t.trimmed(), 10); }
QString PositionLot2(const QString& t) { return TForm_Controll::LeftJustify(t.trimmed(), 2); }
QString PositionKey10(const QString& t) { return TForm_Controll::JustifyKey(t.trimmed(), 10); }

struct TNumbers {
  QString Project, Lot, Title, Pos;
};

// Where a sub-record table keeps its title and sequence fields, and whether its key holds the
// element kind.
struct TLineKey {
  const char* Title;
  const char* Sequence;
  bool Kennung;
};

// Stands on the first line of the element n (kind letter kennung where the key holds one).
int SeekFirstLine(TVAccess& a, const TLineKey& k, const QString& kennung, const TNumbers& n) {
  a.SetIndexNumber(0);
  a.ClearBuffer();
  if (k.Kennung) PutValue(a, "kennung", kennung);
  PutValue(a, "KommNr", Project10(n.Project));
  PutValue(a, "LosNr", PositionLot2(n.Lot));
  PutValue(a, k.Title, PositionKey10(n.Title));
  PutValue(a, "PosNr", PositionKey10(n.Pos));
  PutValue(a, k.Sequence, QStringLiteral("1"));
  return a.GetGreaterOrEqual();
}

// Whether the record the table stands on is a line of the element n.
bool IsLineOf(const TVAccess& a, const TLineKey& k, const QString& kennung, const TNumbers& n) {
  return TrimmedValue(a, "KommNr") == n.Project && TrimmedValue(a, "LosNr") == n.Lot && TrimmedValue(a, k.Title) == n.Title &&
         TrimmedValue(a, "PosNr") == n.Pos && (!k.Kennung || TrimmedValue(a, "kennung") == kennung.trimmed());
}

}  // namespace

TZRPositionContr::TTableInfo TZRPositionContr::Info(int table) const {
  switch (table) {
    case 3: return {FTables[0], "Titel", "Naechst", true};
    case 4: return {FTables[1], "TitelNr", "Naechst", true};
    case 5: return {FTables[2], "Titel", "Naechst", false};
    case 6: return {FTables[3], "TITELNR", "LFDNR", false};
    default: return {nullptr, "", "", false};
  }
}

void TZRPositionContr::Show(const QString& text, bool error) {
  FMessages << text;
  if (FHandler) FHandler(text, error);
}

int TZRPositionContr::InTransaction(const std::function<int()>& op) {
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  status = op();
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    return status;
  }
  return TLongTextStore::EndTransaction();
}

int TZRPositionContr::DeleteSubRecords(TVAccess& position) {
  FMessages.clear();
  return InTransaction([&] {
    for (int table : {3, 4, 5, 6}) {
      const int s = DoDelete(table, position);
      if (s != 0) return s;
    }
    return 0;
  });
}

int TZRPositionContr::DeleteTableSubRecords(int table, TVAccess& position) {
  FMessages.clear();
  return InTransaction([&] { return DoDelete(table, position); });
}

int TZRPositionContr::DoDelete(int table, TVAccess& position) {
  const TTableInfo t = Info(table);
  if (!t.Access || !t.Access->IsOpen()) return 0;
  TVAccess& a = *t.Access;
  const QString kennung = position.FieldValue(QStringLiteral("Kennung"));
  const TNumbers n{TrimmedValue(position, "KommNr"), TrimmedValue(position, "LosNr"), TrimmedValue(position, "TitelNr"), TrimmedValue(position, "PosNr")};
  const TLineKey k{t.Title, t.Sequence, t.Kennung};
  auto seek = [&] { return SeekFirstLine(a, k, kennung, n); };
  auto mine = [&] { return IsLineOf(a, k, kennung, n); };
  // After a delete the walk starts again at the key: the deleted record is no longer there.
  for (int s = seek(); s == 0 && mine(); s = seek()) {
    const int d = a.Delete();
    if (d != 0) return d;
  }
  return 0;
}

QStringList TZRPositionContr::CheckSubRecords(TVAccess& positions, const QString& projectText) const {
  const QString project = projectText.trimmed();
  // The numbers the project's elements hold: lot/title/number, and the number alone (a title
  // text files its lines without lot and title).
  QSet<QString> full, numbers;
  positions.SetIndexNumber(0);
  positions.ClearBuffer();
  PutValue(positions, "KOMMNR", Project10(project));
  for (int s = positions.GetGreaterOrEqual(); s == 0 && TrimmedValue(positions, "KOMMNR") == project;
       s = positions.GetNext()) {
    const QString number = TrimmedValue(positions, "POSNR");
    full.insert(TrimmedValue(positions, "LOSNR") + QLatin1Char('/') + TrimmedValue(positions, "TITELNR") +
                QLatin1Char('/') + number);
    numbers.insert(number);
  }
  static const char* const kTableNames[] = {"Positionstext", "Positionstext (formatiert)", "Stückliste", "Aufmaß"};
  QStringList problems;
  for (int table : {3, 4, 5, 6}) {
    const TTableInfo t = Info(table);
    if (!t.Access || !t.Access->IsOpen()) continue;
    TVAccess& a = *t.Access;
    a.SetIndexNumber(0);
    a.ClearBuffer();
    // The project's records are found by key 0 whether it starts with the project or, as
    // some files have it, with the kind: from the project on, and from each kind's project on.
    std::set<int32_t> seen;
    auto examine = [&] {
      if (!seen.insert(a.Position()).second) return;
      const QString kind = t.Kennung ? a.FieldValue(QStringLiteral("kennung")).trimmed() : QString();
      const QString lot = TrimmedValue(a, "LosNr"), title = TrimmedValue(a, t.Title), number = TrimmedValue(a, "PosNr");
      const bool titleText = kind == QLatin1String("T") && lot.isEmpty() && title.isEmpty();
      if (full.contains(lot + QLatin1Char('/') + title + QLatin1Char('/') + number) ||
          (titleText && numbers.contains(number)))
        return;
      problems << QStringLiteral("%1 %2/%3/%4 (Satz %5) gehört zu keinem Element des Projekts %6.")
                      .arg(QString::fromUtf8(kTableNames[table - 3]), lot, title, number)
                      .arg(a.Position())
                      .arg(project);
    };
    const QStringList kinds = t.Kennung ? QStringList{QString(), QStringLiteral(" "), QStringLiteral("T")} : QStringList{QString()};
    for (const QString& kind : kinds) {
      a.ClearBuffer();
      if (!kind.isEmpty()) PutValue(a, "kennung", kind);
      PutValue(a, "KommNr", Project10(project));
      for (int s = a.GetGreaterOrEqual(); s == 0 && TrimmedValue(a, "KommNr") == project; s = a.GetNext()) {
        if (!kind.isEmpty() && a.FieldValue(QStringLiteral("kennung")).trimmed() != kind.trimmed()) break;
        examine();
      }
    }
  }
  return problems;
}

int TZRPositionContr::ChangePosNr(TVAccess& position, int mode, const QString& oldPosNr, const QString& oldTitleNr,
                                  const QString& oldLotNr) {
  FMessages.clear();
  return InTransaction([&] {
    for (int table : {4, 3, 5, 6}) {
      const int s = DoChange(table, position, mode, oldPosNr, oldTitleNr, oldLotNr);
      if (s != 0) return s;
    }
    return 0;
  });
}

int TZRPositionContr::ChangeTablePosNr(int table, TVAccess& position, int mode, const QString& oldPosNr,
                                       const QString& oldTitleNr, const QString& oldLotNr) {
  FMessages.clear();
  return InTransaction([&] { return DoChange(table, position, mode, oldPosNr, oldTitleNr, oldLotNr); });
}

int TZRPositionContr::DoChange(int table, TVAccess& position, int mode, const QString& oldPosNr,
                               const QString& oldTitleNr, const QString& oldLotNr) {
  const TTableInfo t = Info(table);
  if (!t.Access || !t.Access->IsOpen()) return 0;
  TVAccess& a = *t.Access;
  const QString kennung = position.FieldValue(QStringLiteral("Kennung"));
  const TNumbers now{TrimmedValue(position, "KommNr"), TrimmedValue(position, "LosNr"), TrimmedValue(position, "TitelNr"), TrimmedValue(position, "PosNr")};
  // The records are found under the old numbers; a title text's are filed without lot and title.
  const QString lot = oldLotNr.trimmed();
  const QString title = oldTitleNr.trimmed();
  auto searched = [&](int n) { return mode == 0 ? TemporarySequence(n) : n; };
  auto given = [&](int n) { return mode != 0 && mode != -1 ? TemporarySequence(n) : n; };

  // Line n is read by its whole key (key 0 is exactly these fields, unique) and rewritten at
  // once; then line n + 1 under the old numbers. A walk along the key would have to read ahead
  // before each rewrite, which moves the line elsewhere in the key, and read it again.
  const QString kennungKey = kennung;
  for (int n = 1;; ++n) {
    a.SetIndexNumber(0);
    a.ClearBuffer();
    if (t.Kennung) PutValue(a, "kennung", kennungKey);
    PutValue(a, "KommNr", Project10(now.Project));
    PutValue(a, "LosNr", PositionLot2(lot));
    PutValue(a, t.Title, PositionKey10(title));
    PutValue(a, "PosNr", PositionKey10(oldPosNr));
    PutValue(a, t.Sequence, QString::number(searched(n)));
    if (a.GetEqual() != 0) break;
    if (TrimmedValue(a, "kennung") != QLatin1String("T") || !t.Kennung) {
      PutValue(a, "LosNr", PositionLot2(now.Lot));
      PutValue(a, t.Title, PositionKey10(now.Title));
    } else {
      PutValue(a, "LosNr", PositionLot2(QString()));
      PutValue(a, t.Title, PositionKey10(QString()));
    }
    PutValue(a, "PosNr", PositionKey10(now.Pos));
    PutValue(a, t.Sequence, QString::number(given(n)));
    const int u = a.Update();
    if (u != 0) {
      // Going on would leave the position's records under two numbers: the call is undone.
      Show(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: ") + QString::number(table) +
               QStringLiteral("\r\nStatus: ") + QString::number(u) + QStringLiteral(" (ChangePosNr)"),
           true);
      return u;
    }
  }
  return 0;
}

int TZRPositionContr::CopySub(int table, TVAccess& position, const QString& sourcePosNr, const QString& sourceTitleNr,
                              const QString& sourceLotNr, const QString& sourceProjectNumber) {
  FMessages.clear();
  return InTransaction(
      [&] { return DoCopy(table, position, sourcePosNr, sourceTitleNr, sourceLotNr, sourceProjectNumber); });
}

int TZRPositionContr::DoCopy(int table, TVAccess& position, const QString& sourcePosNr, const QString& sourceTitleNr,
                             const QString& sourceLotNr, const QString& sourceProjectNumber) {
  const TTableInfo t = Info(table);
  if (!t.Access || !t.Access->IsOpen()) return 0;
  TVAccess& a = *t.Access;
  const QString kennung = position.FieldValue(QStringLiteral("Kennung"));
  const TNumbers target{TrimmedValue(position, "KommNr"), TrimmedValue(position, "LosNr"), TrimmedValue(position, "TitelNr"), TrimmedValue(position, "PosNr")};
  const TNumbers source{sourceProjectNumber.trimmed(), sourceLotNr.trimmed(), sourceTitleNr.trimmed(),
                        sourcePosNr.trimmed()};
  const TLineKey k{t.Title, t.Sequence, t.Kennung};
  auto seek = [&](const TNumbers& n) { return SeekFirstLine(a, k, kennung, n); };
  auto of = [&](const TNumbers& n) { return IsLineOf(a, k, kennung, n); };
  // Copying beside a bill of materials the target already has would mix the two.
  if (table == 5 && seek(target) == 0 && of(target)) {
    Show(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!"), false);
    return 0;
  }
  int count = 0;
  for (int s = seek(source); s == 0 && of(source); s = a.GetNext()) {
    const int32_t here = a.Position();
    PutValue(a, "KommNr", Project10(target.Project));
    PutValue(a, "LosNr", PositionLot2(target.Lot));
    PutValue(a, t.Title, PositionKey10(target.Title));
    PutValue(a, "PosNr", PositionKey10(target.Pos));
    PutValue(a, t.Sequence, QString::number(++count));
    FInsertStatus = a.Insert();
    if (FInsertStatus != 0) {
      if (table == 5)
        Show(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!"), false);
      else
        Show(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: ") + QString::number(table) +
                 QStringLiteral("\r\nStatus: ") + QString::number(FInsertStatus) + QStringLiteral(" (CopySub)"),
             true);
      return FInsertStatus;
    }
    a.ClearBuffer();
    a.SetPosition(here);
    const int r = a.GetDirect();
    if (r != 0) return r;
  }
  return 0;
}
