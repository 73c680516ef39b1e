#include "ZRPositionContr.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "btrapi.h"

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

// A value of a text field as the bytes SetFieldValue gives it, encoded once: the walks below set
// and compare the same numbers on every line, where a text conversion per line and field cost
// more than the engine call. Any other field kind goes through SetFieldValue each time.
struct TFieldImage {
  int Index = -1;
  QString Value, Compared;
  int Offset = 0;
  std::string Bytes;
  bool Text = false;  // a text field inside the record: the bytes are what SetFieldValue writes
  mutable int Exact = -1;  // whether the bytes read back, trimmed, as Compared (-1: not asked yet)

  // Encodes through the view's buffer (the field is left holding the value).
  void Encode(TVAccess& a, int index, const QString& value, const QString& compared) {
    Index = index;
    Value = value;
    Compared = compared;
    a.SetFieldValue(Index, value);
    const TVAField* f = a.FieldAt(Index);
    Text = f && f->Offset >= 0 && f->Size > 0 && f->Offset + f->Size <= a.BufferCapacity() &&
           (f->Type == TVAFieldType::String || f->Type == TVAFieldType::LString || f->Type == TVAFieldType::ZString);
    if (!Text) return;
    Offset = f->Offset;
    Bytes.assign(reinterpret_cast<const char*>(a.Buffer()) + Offset, size_t(f->Size));
  }
  void Put(TVAccess& a) const {
    if (Text) std::memcpy(a.Buffer() + Offset, Bytes.data(), Bytes.size());
    else a.SetFieldValue(Index, Value);
  }
  // True only where the stored bytes are the encoded ones and those read as Compared; false
  // says nothing.
  bool Holds(const TVAccess& a) const {
    if (!Text || std::memcmp(a.Buffer() + Offset, Bytes.data(), Bytes.size()) != 0) return false;
    if (Exact < 0) Exact = a.FieldValue(Index).trimmed() == Compared ? 1 : 0;
    return Exact == 1;
  }
};

// The key fields of the lines of one element in a sub-record table, encoded once per call: the
// kind letter (where the key holds one) and the project, lot, title and position numbers,
// justified as SeekFirstLine puts them. fields: kind, project, lot, title, number, sequence.
struct TLineImage {
  bool HasKennung = false;
  TFieldImage Kennung, Project, Lot, Title, Pos;
  int Sequence = -1;

  void Encode(TVAccess& a, const std::array<int, 6>& fields, const TLineKey& k, const QString& kennung,
              const TNumbers& n) {
    Encode(a, fields, k, kennung, TNumbers{Project10(n.Project), PositionLot2(n.Lot), PositionKey10(n.Title), PositionKey10(n.Pos)},
           n);
  }
  // justified: the numbers as stored; n: as compared (trimmed).
  void Encode(TVAccess& a, const std::array<int, 6>& fields, const TLineKey& k, const QString& kennung,
              const TNumbers& justified, const TNumbers& n) {
    HasKennung = k.Kennung;
    if (HasKennung) Kennung.Encode(a, fields[0], kennung, kennung.trimmed());
    Project.Encode(a, fields[1], justified.Project, n.Project.trimmed());
    Lot.Encode(a, fields[2], justified.Lot, n.Lot.trimmed());
    Title.Encode(a, fields[3], justified.Title, n.Title.trimmed());
    Pos.Encode(a, fields[4], justified.Pos, n.Pos.trimmed());
    Sequence = fields[5];
  }
  // The buffer cleared and set to the line `sequence` of the element.
  void PutKey(TVAccess& a, int sequence) const {
    a.ClearBuffer();
    if (HasKennung) Kennung.Put(a);
    Project.Put(a);
    Lot.Put(a);
    Title.Put(a);
    Pos.Put(a);
    a.SetFieldValue(Sequence, QString::number(sequence));
  }
  // Whether the record the view stands on is a line of the element, field by field as IsLineOf
  // compares them: the bytes where they are the encoded ones, else the trimmed text.
  bool Holds(const TVAccess& a) const {
    auto same = [&a](const TFieldImage& f) { return f.Holds(a) || a.FieldValue(f.Index).trimmed() == f.Compared; };
    return same(Project) && same(Lot) && same(Title) && same(Pos) && (!HasKennung || same(Kennung));
  }
};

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

const std::array<int, 6>& TZRPositionContr::LineFields(int table) const {
  TLineFields& c = FLineFields[std::clamp(table - 3, 0, 3)];
  const TTableInfo t = Info(table);
  if (t.Access && (c.Access != t.Access || c.Stamp != t.Access->LayoutStamp())) {
    const TVAccess& a = *t.Access;
    c.Numbers = {a.FieldNumber(QLatin1StringView("kennung")), a.FieldNumber(QLatin1StringView("KommNr")),
                 a.FieldNumber(QLatin1StringView("LosNr")), a.FieldNumber(QLatin1StringView(t.Title)),
                 a.FieldNumber(QLatin1StringView("PosNr")), a.FieldNumber(QLatin1StringView(t.Sequence))};
    c.Access = t.Access;
    c.Stamp = a.LayoutStamp();
  }
  return c.Numbers;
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

struct TZRPositionContr::TMoveNumbers {
  QString Kennung;
  TNumbers Now;          // the position's numbers, trimmed
  TNumbers Old;          // the numbers the records are found under (project: the position's)
  TNumbers OldStored, NowStored;  // both as the key fields hold them
  QString BlankLot, BlankTitle;   // a title text's lot and title

  TMoveNumbers(const TVAccess& position, const QString& oldPosNr, const QString& oldTitleNr,
               const QString& oldLotNr)
      : Kennung(position.FieldValue(QStringLiteral("Kennung"))),
        Now{TrimmedValue(position, "KommNr"), TrimmedValue(position, "LosNr"), TrimmedValue(position, "TitelNr"),
            TrimmedValue(position, "PosNr")},
        Old{Now.Project, oldLotNr.trimmed(), oldTitleNr.trimmed(), oldPosNr.trimmed()},
        OldStored{Project10(Now.Project), PositionLot2(Old.Lot), PositionKey10(Old.Title), PositionKey10(Old.Pos)},
        NowStored{OldStored.Project, PositionLot2(Now.Lot), PositionKey10(Now.Title), PositionKey10(Now.Pos)},
        BlankLot(PositionLot2(QString())),
        BlankTitle(PositionKey10(QString())) {}
};

int TZRPositionContr::ChangePosNr(TVAccess& position, int mode, const QString& oldPosNr, const QString& oldTitleNr,
                                  const QString& oldLotNr) {
  FMessages.clear();
  const TMoveNumbers m(position, oldPosNr, oldTitleNr, oldLotNr);
  return InTransaction([&] {
    for (int table : {4, 3, 5, 6}) {
      const int s = DoChange(table, m, mode);
      if (s != 0) return s;
    }
    return 0;
  });
}

int TZRPositionContr::ChangeTablePosNr(int table, TVAccess& position, int mode, const QString& oldPosNr,
                                       const QString& oldTitleNr, const QString& oldLotNr) {
  FMessages.clear();
  const TMoveNumbers m(position, oldPosNr, oldTitleNr, oldLotNr);
  return InTransaction([&] { return DoChange(table, m, mode); });
}

int TZRPositionContr::DoChange(int table, const TMoveNumbers& m, int mode) {
  const TTableInfo t = Info(table);
  if (!t.Access || !t.Access->IsOpen()) return 0;
  TVAccess& a = *t.Access;
  // The records are found under the old numbers; a title text's are filed without lot and title.
  auto searched = [&](int n) { return mode == 0 ? TemporarySequence(n) : n; };
  auto given = [&](int n) { return mode != 0 && mode != -1 ? TemporarySequence(n) : n; };

  // Line n is read by its whole key (key 0 is exactly these fields, unique) and rewritten at
  // once; then line n + 1 under the old numbers. A walk along the key would have to read ahead
  // before each rewrite, which moves the line elsewhere in the key, and read it again.
  const TLineKey k{t.Title, t.Sequence, t.Kennung};
  const std::array<int, 6>& fields = LineFields(table);
  TLineImage search;
  search.Encode(a, fields, k, m.Kennung, m.OldStored, m.Old);
  TFieldImage newLot, newTitle, newPos, blankLot, blankTitle;
  newLot.Encode(a, fields[2], m.NowStored.Lot, m.Now.Lot);
  newTitle.Encode(a, fields[3], m.NowStored.Title, m.Now.Title);
  newPos.Encode(a, fields[4], m.NowStored.Pos, m.Now.Pos);
  blankLot.Encode(a, fields[2], m.BlankLot, QString());
  blankTitle.Encode(a, fields[3], m.BlankTitle, QString());
  const int kennungField = fields[0];
  for (int n = 1;; ++n) {
    a.SetIndexNumber(0);
    search.PutKey(a, searched(n));
    if (a.GetEqual() != 0) break;
    if (a.FieldValue(kennungField).trimmed() != QLatin1String("T") || !t.Kennung) {
      newLot.Put(a);
      newTitle.Put(a);
    } else {
      blankLot.Put(a);
      blankTitle.Put(a);
    }
    newPos.Put(a);
    a.SetFieldValue(search.Sequence, QString::number(given(n)));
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

// The numbers a copy of sub-records goes from and to, read from the position once for every
// table.
struct TZRPositionContr::TCopyNumbers {
  QString Kennung;
  TNumbers Target, Source;

  TCopyNumbers(const TVAccess& position, const QString& sourcePosNr, const QString& sourceTitleNr,
               const QString& sourceLotNr, const QString& sourceProjectNumber)
      : Kennung(position.FieldValue(QStringLiteral("Kennung"))),
        Target{TrimmedValue(position, "KommNr"), TrimmedValue(position, "LosNr"), TrimmedValue(position, "TitelNr"),
               TrimmedValue(position, "PosNr")},
        Source{sourceProjectNumber.trimmed(), sourceLotNr.trimmed(), sourceTitleNr.trimmed(), sourcePosNr.trimmed()} {}
};

int TZRPositionContr::CopySub(int table, TVAccess& position, const QString& sourcePosNr, const QString& sourceTitleNr,
                              const QString& sourceLotNr, const QString& sourceProjectNumber) {
  FMessages.clear();
  const TCopyNumbers n(position, sourcePosNr, sourceTitleNr, sourceLotNr, sourceProjectNumber);
  return InTransaction([&] { return DoCopy(table, n); });
}

int TZRPositionContr::CopySubs(const std::vector<int>& tables, TVAccess& position, const QString& sourcePosNr,
                               const QString& sourceTitleNr, const QString& sourceLotNr,
                               const QString& sourceProjectNumber) {
  FMessages.clear();
  if (tables.empty()) return 0;
  const TCopyNumbers n(position, sourcePosNr, sourceTitleNr, sourceLotNr, sourceProjectNumber);
  return InTransaction([&] {
    for (int table : tables) {
      const int s = DoCopy(table, n);
      if (s != 0 && s != 4 && s != 9) return s;  // a table without lines of the source is no failure
    }
    return 0;
  });
}

int TZRPositionContr::DoCopy(int table, const TCopyNumbers& n) {
  const TTableInfo t = Info(table);
  if (!t.Access || !t.Access->IsOpen()) return 0;
  TVAccess& a = *t.Access;
  const QString& kennung = n.Kennung;
  const TNumbers& target = n.Target;
  const TNumbers& source = n.Source;
  const TLineKey k{t.Title, t.Sequence, t.Kennung};
  const std::array<int, 6>& fields = LineFields(table);
  TLineImage to, from;
  to.Encode(a, fields, k, kennung, target);
  from.Encode(a, fields, k, kennung, source);
  auto seek = [&](const TLineImage& n) {
    a.SetIndexNumber(0);
    n.PutKey(a, 1);
    return a.GetGreaterOrEqual();
  };
  // Copying beside a bill of materials the target already has would mix the two.
  if (table == 5 && seek(to) == 0 && to.Holds(a)) {
    Show(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!"), false);
    return 0;
  }
  // The source's lines are read first and inserted after: an insert moves the view to the copy,
  // from where the walk could only go on by reading the source line again. A file of
  // variable-length records keeps the walk that reads each line back by its position, since a
  // record put into the buffer would be written at the file's record length.
  std::vector<std::string> lines;
  const bool readFirst = !a.VariableLength();
  int count = 0;
  auto insert = [&] {
    to.Project.Put(a);
    to.Lot.Put(a);
    to.Title.Put(a);
    to.Pos.Put(a);
    a.SetFieldValue(to.Sequence, QString::number(++count));
    FInsertStatus = a.Insert();
    if (FInsertStatus != 0) {
      if (table == 5)
        Show(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!"), false);
      else
        Show(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: ") + QString::number(table) +
                 QStringLiteral("\r\nStatus: ") + QString::number(FInsertStatus) + QStringLiteral(" (CopySub)"),
             true);
    }
    return FInsertStatus;
  };
  if (readFirst && seek(from) == 0 && from.Holds(a)) {
    // The lines after the first come in pages (one engine call each) sized by the lines the
    // table's last copy had, so that a copy like the one before reads its lines and the record
    // after them in one call; a longer one reads on in larger pages. The walk ends at the first
    // record that is not a line of the source, as a step-by-step walk would, or where a read
    // fails.
    lines.emplace_back(reinterpret_cast<const char*>(a.Buffer()), size_t(a.DataLength()));
    int& hint = FPageHint[std::clamp(table - 3, 0, 3)];
    std::vector<TVAccess::TPageRecord> page;
    for (int size = std::max(1, hint);; size = std::min(2 * size, 256)) {
      const int st = a.ReadPage(true, size, page);
      bool lineOf = true;
      for (const TVAccess::TPageRecord& rec : page) {
        a.ShowPageRecord(rec);
        if (!(lineOf = from.Holds(a))) break;
        lines.emplace_back(reinterpret_cast<const char*>(rec.Data), size_t(rec.Length));
      }
      if (!lineOf || page.empty() || (st != 0 && st != B_DATA_BUFFER_TOO_SHORT)) break;
    }
    hint = int(lines.size());
  }
  for (int s = readFirst ? 1 : seek(from); s == 0 && from.Holds(a); s = a.GetNext()) {
    const int32_t here = a.Position();
    if (const int st = insert(); st != 0) return st;
    a.ClearBuffer();
    a.SetPosition(here);
    const int r = a.GetDirect();
    if (r != 0) return r;
  }
  for (const std::string& line : lines) {
    a.ClearBuffer();
    a.CopyToBuffer(line.data(), int(line.size()), 0);
    if (const int st = insert(); st != 0) return st;
  }
  return 0;
}
