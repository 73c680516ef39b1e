#include "ElementCopier.h"

#include <chrono>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "PositionNumbering.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZRPositionContr.h"
#include "btrapi.h"

namespace {

QString CopierField(const TVAccess& view, const char* name) { return view.FieldValue(QString::fromLatin1(name)).trimmed(); }

QString TypeLevel(const char* prefix, int t, int l) {
  return QString::fromLatin1(prefix) + QString::number(t) + QString::number(l);
}

// A multiplier of (about) 0 would divide by zero: it counts as 1, as a missing head does.
double UsableMultiplier(double m) { return std::fabs(m) <= 0.00001 ? 1.0 : m; }

int InElementTransaction(const std::function<int()>& op) {
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  status = op();
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    return status;
  }
  return TLongTextStore::EndTransaction();
}

// A sub-record table without records for the source is no failure.
bool SubCopyFailed(int status) { return status != 0 && status != B_KEY_VALUE_NOT_FOUND && status != B_END_OF_FILE; }

}  // namespace

TElementCopier::TElementCopier(TVAccess& chain, TVAccess& lookup, TVAccess& head, TZRPositionContr& contr)
    : FChain(chain), FLookup(lookup), FHead(head), FContr(contr), FKalk(new TPos_Kalk) {}

TElementCopier::~TElementCopier() { delete FKalk; }

QString TElementCopier::CopyFailedMessage(int status) {
  return QStringLiteral("Fehler bei Projektkopie.\r\nStatus: ") + QString::number(status);
}
QString TElementCopier::LotPlaceMessage() {
  return QStringLiteral("Ein Los kann nur am Ende eines Loses oder Titels eingefügt werden.");
}
QString TElementCopier::TitleBeforePositionsQuestion() {
  return QStringLiteral(
      "Sie fügen einen Titel innerhalb von Positionen ein.\rDie nachfolgenden Positionen werden diesem Titel "
      "zuordnet.");
}
QString TElementCopier::CalculatedQuestion() {
  return QStringLiteral("Die Position wurde schon kalkuliert!\rKalkulation trotzdem übernehmen?");
}

// The state of a copy run when its group opened, and what the group holds back.
struct TElementCopier::TGroup {
  bool Open = false;
  std::chrono::steady_clock::time_point Start;
  int Elements = 0;
  size_t Line = 0;
  int Done = 0;
  int32_t Previous = 0, SetAside = 0, Last = 0;
  QString Running, PrevKZ, PrevKennung, PrevLot, PrevTitle;
  bool Inherit = false, ViaInterim = false, LotMark = false, TitleMark = false, Cancelled = false;
  int Positions = 0, Copied = 0, Status = 0;
  qsizetype Messages = 0;
  QStringList Shows;       // messages to show after the commit
  int ProgressDone = -1;   // the progress to report after the commit
  int ProgressTotal = 0;
  // The heads the group's price steps read, each as its first read found it.
  struct THeadRead {
    QString Project;
    bool Found = false;
    int32_t Position = 0;
    std::vector<uint8_t> Bytes;
  };
  std::vector<THeadRead> Heads;
};

void TElementCopier::Show(TResult& r, const QString& text) {
  r.Messages << text;
  if (FGroup && FGroup->Open) FGroup->Shows << text;
  else if (FShow) FShow(text);
}

void TElementCopier::Progress(int done, int total) {
  if (FGroup && FGroup->Open) {
    FGroup->ProgressDone = done;
    FGroup->ProgressTotal = total;
  } else if (FProgress) {
    FProgress(done, total);
  }
}

bool TElementCopier::ReadHead(const QString& project, TVAccess& into) {
  into.SetIndexNumber(6);
  into.ClearBuffer();
  into.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  return into.GetEqual() == 0;
}

// Inside an open group the price step reads each head once: the group is one transaction, so
// its copies are priced from the heads as they stood when its first copy read them, as if they
// were all copied at that moment. The memory ends with the group.
bool TElementCopier::ReadPriceHead(const QString& project) {
  TGroup* g = FGroup && FGroup->Open ? FGroup : nullptr;
  if (g)
    for (const TGroup::THeadRead& h : g->Heads)
      if (h.Project == project) {
        if (!h.Found) return false;
        FHead.CopyToBuffer(h.Bytes.data(), int(h.Bytes.size()), 0);
        FHead.SetPosition(h.Position);
        return true;
      }
  const bool found = ReadHead(project, FHead);
  if (g) {
    TGroup::THeadRead& h = g->Heads.emplace_back();
    h.Project = project;
    h.Found = found;
    if (found) {
      h.Position = FHead.Position();
      h.Bytes.assign(FHead.Buffer(), FHead.Buffer() + FHead.BufferCapacity());
    }
  }
  return found;
}

void TElementCopier::ClearPartQuantities(TVAccess& copy) {
  for (int part = 1; part <= 40; ++part) copy.SetFieldValue(QuantityField(part), QStringLiteral("0"));
}

void TElementCopier::AdjustCopiedPrices(TVAccess& copy, const TCopyPlace& place, const TCopyOptions& options,
                                        const TSourceNumbers& source) {
  TVAccessFieldBuffer pos(copy);
  double sourceMul[6][4];
  for (auto& row : sourceMul)
    for (double& m : row) m = 1.0;
  if (options.FactorMode == 2 && ReadPriceHead(options.SourceProject)) {
    TVAccessFieldBuffer src(FHead);
    for (int t = 1; t <= 5; ++t)
      for (int l = 1; l <= 3; ++l) sourceMul[t][l] = UsableMultiplier(src.FieldDouble(TypeLevel("MULTIPL", t, l)));
  }
  const bool head = ReadPriceHead(place.Project);
  TVAccessFieldBuffer target(FHead);
  const int level = place.Level < 1 || place.Level > 3 ? 1 : place.Level;
  const QString kennung = CopierField(copy, "KENNUNG"), konto = CopierField(copy, "POS_KONTO");
  auto festOn = [&](int l) { return CopierField(FHead, (QStringLiteral("FESTON") + QString::number(l)).toLatin1().constData()); };
  if (head && options.NewFixedPrice && festOn(level) == QLatin1String("True") && !konto.isEmpty() &&
      (kennung == QLatin1String("M") || kennung == QLatin1String("S"))) {
    const bool material = kennung == QLatin1String("M");
    TVAccess* catalogue = material ? FMaterial : FService;
    if (catalogue) {
      catalogue->SetIndexNumber(0);
      catalogue->ClearBuffer();
      catalogue->SetFieldValue(material ? QStringLiteral("M_Konto") : QStringLiteral("L_Konto"), konto);
      if (catalogue->GetEqual() == 0) {
        TVAccessFieldBuffer art(*catalogue);
        int group = int(target.FieldDouble(QStringLiteral("FESTGR") + QString::number(level)));
        if (group < 0 || group > 10) group = 0;  // a group the article has no price for
        for (int l = 1; l <= 3; ++l) {
          const QString on = QStringLiteral("FestOn") + QString::number(l);
          copy.SetFieldValue(on, festOn(l));
          double price = 0;
          if (material) {
            const double raw = group > 0 ? art.FieldDouble(QStringLiteral("Festpr") + QString::number(group))
                                         : art.FieldDouble(QStringLiteral("Verkauf"));
            price = TForm_Controll::RoundReal(2, TForm_Controll::GetPriceUnit(&art, raw));
          } else if (group < 1) {
            price = art.FieldDouble(QStringLiteral("VK"));
          } else {
            price = art.FieldDouble(QStringLiteral("Festpr") + QString::number(group));
            if (price == 0) copy.SetFieldValue(on, QStringLiteral("False"));
          }
          pos.SetFieldDouble(QStringLiteral("PREIS") + QString::number(l), price);
        }
      }
    }
  }
  double wageGross[4] = {};
  if (head && options.FactorMode != 1) {
    for (int t = 1; t <= 5; ++t)
      for (int l = 1; l <= 3; ++l) {
        const QString f = TypeLevel("FAKTOR", t, l);
        const double net = pos.FieldDouble(TypeLevel("NETTO", t, l));
        double factor = pos.FieldDouble(f);
        const double gross = net * (factor == 0 ? 1.0 : factor) * sourceMul[t][l];
        if (t == 1) wageGross[l] = gross;
        factor = target.FieldDouble(f);
        if (options.FactorMode == 2 && gross != 0 && net != 0)
          factor = gross / net / UsableMultiplier(target.FieldDouble(TypeLevel("MULTIPL", t, l)));
        pos.SetFieldDouble(f, factor);
      }
  }
  if (!head) return;
  // The document's own level last, so that EPREIS and GESAMT are its figures.
  auto price = [&](int l) {
    if (options.TargetWage) {
      // Reads only (no refresh, no store): the costs at the target's wage rates.
      QStringList notes;
      FKalk->UpdatePositionFromMaster(source.Project, source.Lot, source.Title, source.Pos, &FHead, nullptr, &copy,
                                      nullptr, FService, nullptr, nullptr, nullptr, FContr.PartsBase(), l, false,
                                      false, notes);
    }
    FKalk->CalcPositionPrice(target, pos, l);
    const double wageNet = pos.FieldDouble(TypeLevel("NETTO", 1, l));
    if (options.FactorMode == 2 && wageGross[l] != 0 && wageNet != 0)
      pos.SetFieldDouble(TypeLevel("FAKTOR", 1, l),
                         wageGross[l] / wageNet / UsableMultiplier(target.FieldDouble(TypeLevel("MULTIPL", 1, l))));
  };
  for (int l = 1; l <= 3; ++l)
    if (l != level) price(l);
  price(level);
  FKalk->CalcPositionPrice(target, pos, level);
}

int TElementCopier::TakeOverCalculation(const QString& letter, int32_t source, const TCopyPlace& place) {
  FLookup.SetPosition(source);
  int s = FLookup.GetDirect();
  if (s != 0) return s;
  TVAccessFieldBuffer src(FLookup);
  double values[3][6][4] = {};
  double wage[4] = {};
  for (int t = 1; t <= 5; ++t)
    for (int l = 1; l <= 3; ++l) {
      values[0][t][l] = src.FieldDouble(TypeLevel("NETTO", t, l));
      values[1][t][l] = src.FieldDouble(TypeLevel("FAKTOR", t, l));
      values[2][t][l] = src.FieldDouble(TypeLevel("ZEIT", t, l));
    }
  for (int l = 1; l <= 3; ++l) wage[l] = src.FieldDouble(QStringLiteral("STDLOHN") + QString::number(l));
  const QString srcLot = CopierField(FLookup, "LOSNR"), srcTitle = CopierField(FLookup, "TITELNR"),
                srcPos = CopierField(FLookup, "POSNR"), srcProject = CopierField(FLookup, "KOMMNR");
  if (letter == QLatin1String("s") && ReadHead(place.Project, FHead)) {
    TVAccessFieldBuffer h(FHead);
    for (int l = 1; l <= 3; ++l) wage[l] = h.FieldDouble(QStringLiteral("ANGEBLOHN") + QString::number(l));
  }
  // The parts list and the figures go in together or not at all.
  return InElementTransaction([&] {
    FChain.SetPosition(place.InsertAfter);
    int st = FChain.GetDirect();
    if (st != 0) return st;
    st = FContr.CopySub(5, FChain, srcPos, srcTitle, srcLot, srcProject);
    if (SubCopyFailed(st)) return st;
    FChain.SetPosition(place.InsertAfter);
    if ((st = FChain.GetDirect()) != 0) return st;
    TVAccessFieldBuffer pos(FChain);
    for (int t = 1; t <= 5; ++t)
      for (int l = 1; l <= 3; ++l) {
        pos.SetFieldDouble(TypeLevel("NETTO", t, l), values[0][t][l]);
        pos.SetFieldDouble(TypeLevel("FAKTOR", t, l), values[1][t][l] == 0 ? 1.0 : values[1][t][l]);
        pos.SetFieldDouble(TypeLevel("ZEIT", t, l), values[2][t][l]);
      }
    for (int l = 1; l <= 3; ++l) pos.SetFieldDouble(QStringLiteral("STDLOHN") + QString::number(l), wage[l]);
    return FChain.Update();
  });
}

// What the steps of copying one element share: its source's kind and numbers and the copy's
// neighbours.
struct TElementCopier::TCopiedElement {
  int32_t Follower = 0;  // the element the copy goes in front of
  QString KZ, Kennung, Lot, Title, Pos, Project;  // of the source
  bool Subtotal = false, TextPosition = false, AtStart = false;
  int32_t Inserted = 0;
};

bool TElementCopier::CopyElement(QChar letter, int32_t source, bool sourceRead, const TCopyPlace& place,
                                 const TCopyOptions& options, TResult& r) {
  Q_UNUSED(letter);
  TCopiedElement e;
  const bool inGroup = FGroup && FGroup->Open;
  if (FPrevious != 0 && inGroup && FPreviousNext >= 0) {
    e.Follower = FPreviousNext;
  } else if (FPrevious != 0) {
    FLookup.SetPosition(FPrevious);
    if (FLookup.GetDirect() == 0) e.Follower = CopierField(FLookup, "NAECHST").toInt();
  } else if (ReadHead(place.Project, FHead)) {
    e.Follower = CopierField(FHead, "ERSTEPOS").toInt();
  }
  FPreviousNext = -1;
  int s = 0;
  if (!sourceRead) {
    FChain.SetPosition(source);
    s = FChain.GetDirect();
  }
  if (s != 0) {
    Show(r, CopyFailedMessage(s));
    r.Status = s;
    return false;
  }
  e.KZ = CopierField(FChain, "KZ");
  e.Kennung = CopierField(FChain, "KENNUNG");
  e.Lot = CopierField(FChain, "LOSNR");
  e.Title = CopierField(FChain, "TITELNR");
  e.Pos = CopierField(FChain, "POSNR");
  e.Project = CopierField(FChain, "KOMMNR");
  e.Subtotal = e.KZ == QLatin1String("P") && e.Kennung == QLatin1String("Z");
  e.TextPosition = e.KZ == QLatin1String("X") && e.Kennung == QLatin1String("T");
  e.AtStart = FPrevious == 0;
  if (!SetCopyKeys(e, place, r) || !PrepareCopy(e, place, options, r)) return false;
  s = InElementTransaction([&] { return WriteCopy(e, place, options); });
  if (s != 0) {
    FWriteFailed = true;
    r.Status = s;
    Show(r, CopyFailedMessage(s));
    return false;
  }
  // The buffer holds the copy as written: its kind and numbers need no read back.
  FPrevious = e.Inserted;
  if (inGroup) FPreviousNext = e.Follower;
  FPrevKZ = CopierField(FChain, "KZ");
  FPrevKennung = CopierField(FChain, "KENNUNG");
  FPrevLot = CopierField(FChain, "LOSNR");
  FPrevTitle = CopierField(FChain, "TITELNR");
  ++r.Copied;
  r.Last = e.Inserted;
  return true;
}

// The copy's project, lot, title and number by what it follows; false (cancelled) when a
// position keeping its number would meet one of the same number.
bool TElementCopier::SetCopyKeys(const TCopiedElement& e, const TCopyPlace& place, TResult& r) {
  FChain.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(place.Project));
  const bool inherit = FInherit && e.KZ == QLatin1String("P");
  auto setLot = [&](const QString& v) { FChain.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(v, 2)); };
  auto setTitle = [&](const QString& v) { FChain.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(v, 10)); };
  if (inherit) {
    setLot(FPrevLot);
    setTitle(FPrevTitle);
    if (e.Subtotal) return true;
    if (place.AutoNumbering) {
      FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(FRunning, 10));
    } else if (PositionNumbering::ElementExists(FLookup, place.Project, QLatin1Char('P'), FPrevLot, FPrevTitle, e.Pos)) {
      Show(r, PositionNumbering::PositionExistsMessage(e.Pos, false));
      r.Cancelled = true;
      return false;
    }
    return true;
  }
  const QString& pk = FPrevKZ;
  if (pk == QLatin1String("L")) setLot(FPrevLot);
  if (pk == QLatin1String("T")) setTitle(FPrevTitle);
  if ((pk == QLatin1String("T") && e.KZ == QLatin1String("P")) || (pk == QLatin1String("P") && e.KZ == QLatin1String("T")))
    setLot(FPrevLot);
  if (e.KZ == QLatin1String("T")) {
    if (pk == QLatin1String("X")) setLot(FPrevLot);
    setTitle(e.Title);
    if (e.AtStart) setLot(QString());
  } else if (e.KZ == QLatin1String("P")) {
    setLot(FPrevLot);
    if (pk == QLatin1String("P") || pk == QLatin1String("X")) setTitle(FPrevTitle);
  } else if (e.KZ == QLatin1String("X")) {
    setLot(FPrevLot);
    setTitle(FPrevTitle);
    FChain.SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("WAITNUMBER"));
  }
  return true;
}

// The links, the conflict marks, and the fields a copy never takes over; a position's prices
// for the target. False (cancelled) when a conflict mark cancels.
bool TElementCopier::PrepareCopy(const TCopiedElement& e, const TCopyPlace& place, const TCopyOptions& options,
                                 TResult& r) {
  FChain.SetFieldValue(QStringLiteral("VOR"), QString::number(FPrevious));
  FChain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(e.Follower));
  if (e.KZ == QLatin1String("T")) FTitleMark = true;
  const PositionNumbering::TMarkResult marked = PositionNumbering::MarkCopyConflicts(
      FChain, FLookup, place.Project, PositionNumbering::TCopyMarks{FLotMark, FTitleMark, false},
      e.Project == place.Project.trimmed());
  for (const QString& m : marked.Messages) Show(r, m);
  if (marked.Cancelled) {
    r.Cancelled = true;
    return false;
  }
  // A copy is never set aside, whoever's record it came from.
  const int art = CopierField(FChain, "ART").toInt();
  if (art >= kArtCopyNumbering) FChain.SetFieldValue(QStringLiteral("ART"), QString::number(art - kArtCopyNumbering));
  FChain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  if (e.KZ == QLatin1String("P")) {
    // The price step reads the heads through the head control: the record buffer is kept.
    AdjustCopiedPrices(FChain, place, options, TSourceNumbers{e.Project, e.Lot, e.Title, e.Pos});
    if (!options.WithMeasurement && !e.TextPosition) ClearPartQuantities(FChain);
  }
  for (const char* f : {"Ausgeschrieben", "AufmassMobil", "UNTERPOS", "UNTERPOSNR"})
    FChain.SetFieldValue(QString::fromLatin1(f), QStringLiteral("0"));
  return true;
}

// The writes of one copy (in the caller's transaction): the record, its sub-records and texts,
// the two links.
int TElementCopier::WriteCopy(TCopiedElement& e, const TCopyPlace& place, const TCopyOptions& options) {
  int st = FChain.Insert();
  if (st != 0) return st;
  const int32_t inserted = e.Inserted = FChain.Position();
  FChain.SetFieldValue(QStringLiteral("SELBST"), QString::number(inserted));
  if (CopierField(FChain, "POSNR") == QLatin1String("WAITNUMBER") || e.Subtotal)
    FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(inserted), 10));
  if ((st = FChain.Update()) != 0) return st;
  std::vector<int> tables;
  if (e.KZ == QLatin1String("P") && !e.TextPosition && !(e.AtStart && e.Subtotal)) {
    tables = {3, 4, 5};
    if (options.WithMeasurement) tables.push_back(6);
  } else if (e.TextPosition) {
    // A text position's long-text and rich-text tables are the files 23 and 24, whose records
    // it files under its own record position (rich text without lot and title): they are
    // copied once, here, and need no interim number.
    const TSourceNumbers from{e.Project, e.Lot, e.Title, e.Pos};
    const QString lot = CopierField(FChain, "LOSNR"), title = CopierField(FChain, "TITELNR");
    for (auto [table, no] : {std::pair{FContr.LangtextBase(), 23}, std::pair{FContr.RTFBase(), 24}}) {
      if (!table || !table->IsOpen()) continue;
      st = CopyTextRecords(*table, no, from, place.Project, lot, title, inserted);
      if (st != 0) return st;
    }
  }
  if ((st = CopySubRecords(e, tables)) != 0) return st;
  return LinkCopy(e, place);
}

// While a run is set aside its sub-records wait under the same numbers: the copy's go to a
// number of their own first and are then moved to the copy's.
int TElementCopier::CopySubRecords(const TCopiedElement& e, const std::vector<int>& tables) {
  const QString realPos = FChain.FieldValue(QStringLiteral("POSNR"));
  const QString interim = QStringLiteral("#") + QString::number(e.Inserted);
  if (FViaInterim && !tables.empty()) FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(interim, 10));
  if (const int st = FContr.CopySubs(tables, FChain, e.Pos, e.Title, e.Lot, e.Project); SubCopyFailed(st)) return st;
  if (FViaInterim && !tables.empty()) {
    FChain.SetFieldValue(QStringLiteral("POSNR"), realPos);
    const int st = FContr.ChangePosNr(FChain, -1, interim, CopierField(FChain, "TITELNR"), CopierField(FChain, "LOSNR"));
    if (st != 0) return st;
  }
  return 0;
}

// The element before (or the head) and the one after point to the copy.
int TElementCopier::LinkCopy(const TCopiedElement& e, const TCopyPlace& place) {
  int st = 0;
  if (FPrevious != 0) {
    FLookup.SetPosition(FPrevious);
    if ((st = FLookup.GetDirect()) != 0) return st;
    FLookup.SetFieldValue(QStringLiteral("NAECHST"), QString::number(e.Inserted));
    if ((st = FLookup.Update()) != 0) return st;
  } else {
    if (FGroup) FGroup->Heads.clear();  // the price step reads the head as written
    if (!ReadHead(place.Project, FHead)) return int(B_KEY_VALUE_NOT_FOUND);
    FHead.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(e.Inserted));
    if ((st = FHead.Update()) != 0) return st;
  }
  if (e.Follower != 0) {
    FLookup.SetPosition(e.Follower);
    if ((st = FLookup.GetDirect()) != 0) return st;
    FLookup.SetFieldValue(QStringLiteral("VOR"), QString::number(e.Inserted));
    if ((st = FLookup.Update()) != 0) return st;
  }
  return 0;
}

namespace {

// The key fields of the two text tables.
struct TTextFields {
  const char* Title;
  bool LotAndTitle;
};
TTextFields TextFieldsOf(int tableNo) {
  return tableNo == 24 ? TTextFields{"TitelNr", false} : TTextFields{"Titel", true};
}

}  // namespace

bool TElementCopier::SameTextKey(const TVAccess& table, int tableNo, const TSourceNumbers& source) {
  const TTextFields k = TextFieldsOf(tableNo);
  const QString lot = k.LotAndTitle ? source.Lot.trimmed() : QString();
  const QString title = k.LotAndTitle ? source.Title.trimmed() : QString();
  // The whole key: the search stands on the next record, which may be another element's text.
  return CopierField(table, "KommNr") == source.Project.trimmed() && CopierField(table, "Losnr") == lot &&
         CopierField(table, k.Title) == title && CopierField(table, "PosNr") == source.Pos.trimmed() &&
         CopierField(table, "kennung") == QLatin1String("T");
}

int TElementCopier::CopyTextRecords(TVAccess& table, int tableNo, const TSourceNumbers& source, const QString& project,
                                    const QString& lot, const QString& title, int32_t newRecPos) {
  const TTextFields k = TextFieldsOf(tableNo);
  const QString title10 = QString::fromLatin1(k.Title);
  auto seek = [&](int line) {
    table.SetIndexNumber(0);
    table.ClearBuffer();
    table.SetFieldValue(QStringLiteral("kennung"), QStringLiteral("T"));
    table.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(source.Project));
    table.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(k.LotAndTitle ? source.Lot.trimmed() : QString(), 2));
    table.SetFieldValue(title10, TForm_Controll::JustifyKey(k.LotAndTitle ? source.Title.trimmed() : QString(), 10));
    table.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(source.Pos.trimmed(), 10));
    table.SetFieldValue(QStringLiteral("Naechst"), QString::number(line));
    return table.GetGreaterOrEqual();
  };
  for (int s = seek(1); s == 0 && SameTextKey(table, tableNo, source);) {
    const int line = CopierField(table, "Naechst").toInt();
    table.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(project));
    table.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(k.LotAndTitle ? lot.trimmed() : QString(), 2));
    table.SetFieldValue(title10, TForm_Controll::JustifyKey(k.LotAndTitle ? title.trimmed() : QString(), 10));
    table.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(QString::number(newRecPos), 10));
    const int st = table.Insert();
    if (st != 0) return st;
    s = seek(line + 1);
  }
  return 0;
}

QString TElementCopier::TextBaseNumber(int32_t from) {
  // Back over the text positions to the number they stand under.
  std::unordered_set<int32_t> met;
  for (int32_t p = from; p != 0 && met.insert(p).second;) {
    FLookup.SetPosition(p);
    if (FLookup.GetDirect() != 0) break;
    const QString kz = CopierField(FLookup, "KZ");
    if (kz == QLatin1String("X") && CopierField(FLookup, "KENNUNG") == QLatin1String("T")) {
      p = CopierField(FLookup, "VOR").toInt();
      continue;
    }
    if (kz == QLatin1String("T")) return CopierField(FLookup, "TITELNR") + QStringLiteral(".000");
    if (kz == QLatin1String("P")) return CopierField(FLookup, "POSNR");
    break;
  }
  return QStringLiteral("000");
}

// What the steps of one copy run share: the lines, the insertion point's neighbours, the first
// source's numbers and the running number.
struct TElementCopier::TCopyRun {
  struct TLine {
    QString Letter;
    int32_t Source = 0;
  };
  std::vector<TLine> Lines;
  QString PrevPos;
  int32_t Follower = 0;
  QString FollowerKZ, FollowerKennung, FollowerPos;
  QString SrcLot, SrcTitle, SrcPos;  // of the first line's element
  int32_t SetAside = 0;              // the first of the elements set aside behind the copies
  bool TitleBeforePositions = false;
  QString Base;                      // the number the first position copy takes
  int Positions = 0;                 // position copies numbered so far
};

TElementCopier::TResult TElementCopier::Run(const QStringList& copyList, const TCopyPlace& place,
                                            const TCopyOptions& options) {
  TResult r;
  TCopyRun run;
  for (const QString& l : copyList) {
    const QStringList f = l.split(QLatin1Char(';'));
    if (f.size() < 2 || f[0].isEmpty()) continue;
    run.Lines.push_back({f[0].left(1), f[1].trimmed().toInt()});
  }
  if (run.Lines.empty()) return r;
  if (!ReadInsertPoint(run, place, r)) return r;
  if (TakesOverCalculation(run, place, r)) return r;
  if (!ReadFirstSource(run, r) || !CheckFirstElement(run, place, r) || !SetFollowersAside(run, place, r)) return r;
  CopyLines(run, place, options, r);
  FinishRun(run, place, r);
  return r;
}

// The element the copies follow and the one after it; false (cancelled) when it cannot be read.
bool TElementCopier::ReadInsertPoint(TCopyRun& run, const TCopyPlace& place, TResult& r) {
  FPrevious = place.InsertAfter;
  FLotMark = FTitleMark = FInherit = FViaInterim = false;
  FPrevKZ.clear();
  FPrevKennung.clear();
  FPrevLot.clear();
  FPrevTitle.clear();
  if (FPrevious != 0) {
    FLookup.SetPosition(FPrevious);
    if (FLookup.GetDirect() != 0) {
      r.Cancelled = true;
      return false;
    }
    FPrevKZ = CopierField(FLookup, "KZ");
    FPrevKennung = CopierField(FLookup, "KENNUNG");
    FPrevLot = CopierField(FLookup, "LOSNR");
    FPrevTitle = CopierField(FLookup, "TITELNR");
    run.PrevPos = CopierField(FLookup, "POSNR");
    run.Follower = CopierField(FLookup, "NAECHST").toInt();
  } else if (ReadHead(place.Project, FHead)) {
    run.Follower = CopierField(FHead, "ERSTEPOS").toInt();
  }
  r.Last = FPrevious;
  return true;
}

// A calculation ('p', 's') put onto a position or text position takes over its calculation
// instead of copying (asked first when the target is priced); true when that ended the run.
bool TElementCopier::TakesOverCalculation(const TCopyRun& run, const TCopyPlace& place, TResult& r) {
  const TCopyRun::TLine& first = run.Lines.front();
  if ((first.Letter != QLatin1String("p") && first.Letter != QLatin1String("s")) || FPrevious == 0) return false;
  if (FPrevKZ != QLatin1String("P") && FPrevKZ != QLatin1String("X")) return false;
  TVAccessFieldBuffer active(FLookup);
  if (active.FieldDouble(QStringLiteral("EPREIS")) != 0) {
    r.Messages << CalculatedQuestion();
    if (!FAsk || !FAsk(CalculatedQuestion())) {
      r.Cancelled = true;
      return true;
    }
  }
  r.Status = TakeOverCalculation(first.Letter, first.Source, place);
  if (r.Status != 0) Show(r, CopyFailedMessage(r.Status));
  return true;
}

// The first source's numbers and the follower's kind and number; false (cancelled) when the
// source cannot be read.
bool TElementCopier::ReadFirstSource(TCopyRun& run, TResult& r) {
  FLookup.SetPosition(run.Lines.front().Source);
  if (FLookup.GetDirect() != 0) {
    r.Cancelled = true;
    return false;
  }
  run.SrcLot = CopierField(FLookup, "LOSNR");
  run.SrcTitle = CopierField(FLookup, "TITELNR");
  run.SrcPos = CopierField(FLookup, "POSNR");
  if (run.Follower != 0) {
    FLookup.SetPosition(run.Follower);
    if (FLookup.GetDirect() == 0) {
      run.FollowerKZ = CopierField(FLookup, "KZ");
      run.FollowerKennung = CopierField(FLookup, "KENNUNG");
      run.FollowerPos = CopierField(FLookup, "POSNR");
    } else {
      run.Follower = 0;
    }
  }
  return true;
}

// A failed check shows its message; an existing "?" number cancels; with a mark the copy is
// marked instead.
bool TElementCopier::NumberCheckPasses(const PositionNumbering::TNumberCheck& c, QChar kind, bool* mark, TResult& r) {
  for (const QString& m : c.Messages) Show(r, m);
  if (c.Ok) return true;
  if (c.Number == QLatin1String("?")) {
    Show(r, PositionNumbering::MarkedMessage(kind));
    return false;
  }
  if (!mark) return false;
  *mark = true;
  return true;
}

// The first element's number is checked by its kind (a lot not in front of titles or
// positions, a title before positions only when the user agrees); a position run gets its
// base number. False (cancelled) when the run does not start.
bool TElementCopier::CheckFirstElement(TCopyRun& run, const TCopyPlace& place, TResult& r) {
  const QChar kind = run.Lines.front().Letter.at(0);
  bool ok = true;
  if (kind == QLatin1Char('L')) {
    ok = NumberCheckPasses(PositionNumbering::CheckLotNumber(FLookup, place.Project, run.SrcLot), kind, &FLotMark, r);
    if (ok && FPrevious != 0 && (run.FollowerKZ == QLatin1String("P") || run.FollowerKZ == QLatin1String("T"))) {
      Show(r, LotPlaceMessage());
      ok = false;
    }
  } else if (kind == QLatin1Char('P') || kind == QLatin1Char('X')) {
    const QString checkLot = FPrevious != 0 ? FPrevLot : QString();
    const QString checkTitle = FPrevious != 0 ? FPrevTitle : QString();
    ok = place.AutoNumbering ||
         NumberCheckPasses(PositionNumbering::CheckPositionNumber(FLookup, place.Project, checkLot, checkTitle,
                                                                  run.SrcPos, false),
                           QLatin1Char('P'), nullptr, r);
    if (ok) {
      FInherit = true;
      run.Base = PositionBaseNumber(run, place);
      if (run.Follower != 0) run.SetAside = run.Follower;
    }
  } else if (kind == QLatin1Char('T')) {
    const QString lot = FPrevious != 0 ? FPrevLot : run.SrcLot;
    ok = NumberCheckPasses(PositionNumbering::CheckTitleNumber(FLookup, place.Project, lot, run.SrcTitle), kind,
                           &FTitleMark, r);
    if (ok && FPrevious != 0 && run.FollowerKZ == QLatin1String("P")) {
      r.Messages << TitleBeforePositionsQuestion();
      ok = FAsk && FAsk(TitleBeforePositionsQuestion());
      run.TitleBeforePositions = ok;
    }
  }
  if (ok && run.Base.size() > 10) {
    Show(r, QStringLiteral("Die Positionsnummer: ") + run.Base +
                QStringLiteral(" ist zu lang!\rÄndern Sie die vorhergehende Positionsnummer\roder vergeben Sie einen "
                               "neuen Titel!"));
    ok = false;
  }
  if (!ok) r.Cancelled = true;
  return ok;
}

// The number the first position copy takes: "001" at the start, else the step after the
// element before (the follower's own number when the copies go in front of a position).
QString TElementCopier::PositionBaseNumber(const TCopyRun& run, const TCopyPlace& place) {
  if (FPrevious == 0) return QStringLiteral("001");
  QString base;
  if (FPrevKZ == QLatin1String("X") && FPrevKennung == QLatin1String("T")) {
    base = TextBaseNumber(FPrevious);
  } else if (FPrevKZ == QLatin1String("V") && FPrevKennung == QLatin1String("T")) {
    base = QStringLiteral("000");
  } else if (FPrevKZ == QLatin1String("P")) {
    base = run.PrevPos;
  }
  if (base.isEmpty()) {
    if (!FPrevTitle.isEmpty()) base = FPrevTitle + QStringLiteral(".000");
    else if (!FPrevLot.isEmpty()) base = FPrevLot + QStringLiteral(".000");
    else base = QStringLiteral("000");
  }
  if (run.Follower == 0 || run.FollowerKZ != QLatin1String("P"))
    return PositionNumbering::AdvanceCopyNumber(base, place.Step);
  if (run.FollowerKennung != QLatin1String("Z") && run.FollowerKennung != QLatin1String("T")) return run.FollowerPos;
  return PositionNumbering::AdvanceCopyNumber(base, place.Step);
}

// The positions after the insertion point are set aside under interim numbers while the copies
// go in; false (cancelled) when that fails.
bool TElementCopier::SetFollowersAside(TCopyRun& run, const TCopyPlace& place, TResult& r) {
  if (run.SetAside != 0) {
    PositionNumbering::TRunRequest q;
    q.Mode = 1;
    q.Start = run.SetAside;
    q.Step = place.Step;
    q.AutoNumbering = place.AutoNumbering;
    const PositionNumbering::TRunResult a = PositionNumbering::RenumberFollowing(FChain, FContr, q);
    if (a.Status != 0) {
      r.Status = a.Status;
      Show(r, CopyFailedMessage(a.Status));
      r.Cancelled = true;
      return false;
    }
    if (a.Count == 0 || !place.AutoNumbering) run.SetAside = 0;
  }
  FViaInterim = run.SetAside != 0;
  return true;
}

// The set-aside positions come back behind the last copy, numbered on from the running number.
PositionNumbering::TRunResult TElementCopier::PutBackSetAside(const TCopyRun& run, const TCopyPlace& place,
                                                              TResult& r) {
  PositionNumbering::TRunRequest q;
  q.Mode = 0;
  q.Start = run.SetAside;
  q.Previous = FPrevious;
  q.Running = FRunning;
  q.KeepNumbers = run.Positions == 0;
  q.Step = place.Step;
  const PositionNumbering::TRunResult b = PositionNumbering::RenumberFollowing(FChain, FContr, q);
  for (const QString& m : b.Messages) Show(r, m);
  return b;
}

// Every line in its order: positions take the running number while they follow positions; a lot
// or title ends that and puts the set-aside positions back first.
bool TElementCopier::CopyLine(size_t index, TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options,
                              TResult& r, int& done) {
  const TCopyRun::TLine& line = run.Lines[index];
  const QChar letter = line.Letter.at(0);
  if (letter == QLatin1Char('L') || letter == QLatin1Char('T')) FInherit = false;
  bool sourceSubtotal = false, sourceRead = false;
  if (letter == QLatin1Char('P')) {
    // Read into the copy's view: the copy starts from this buffer.
    FChain.SetPosition(line.Source);
    sourceRead = FChain.GetDirect() == 0;
    sourceSubtotal = sourceRead && CopierField(FChain, "KENNUNG") == QLatin1String("Z");
  }
  bool counted = false;
  QString backup;
  if (FInherit) {
    FRunning = FRunning.trimmed();
    backup = FRunning;
    if (!sourceSubtotal) {
      ++run.Positions;
      counted = true;
      if (run.Positions > 1) FRunning = PositionNumbering::AdvanceCopyNumber(FRunning, place.Step);
    }
    if (FRunning.size() > 10) {
      Show(r, QStringLiteral("Die Positionsnummer ") + FRunning +
                  QStringLiteral(" ist zu lang!\rÄndern Sie die vorhergehende Positionsnummer\roder vergeben Sie "
                                 "einen neuen Titel!\rKOPIERVORGANG WIRD ABGEBROCHEN!!!"));
      FRunning = backup;
      return false;
    }
  } else if (run.SetAside != 0) {
    FPreviousNext = -1;
    PutBackSetAside(run, place, r);
    run.SetAside = 0;
    FViaInterim = false;
    sourceRead = false;
  }
  if (!CopyElement(letter, line.Source, sourceRead, place, options, r)) {
    // The run put back follows the last copy made, not the one that failed.
    if (counted) {
      --run.Positions;
      FRunning = backup;
    }
    return false;
  }
  FLotMark = FTitleMark = false;
  ++done;
  Progress(done, int(run.Lines.size()));
  return true;
}

void TElementCopier::OpenGroup(TGroup& g, const TCopyRun& run, const TResult& r, int done, size_t line) {
  g = TGroup{};
  FPreviousNext = -1;
  if (TLongTextStore::BeginTransaction() != 0) return;  // the copies go alone, each noting its failure
  g.Open = true;
  g.Start = std::chrono::steady_clock::now();
  g.Line = line;
  g.Done = done;
  g.Previous = FPrevious;
  g.SetAside = run.SetAside;
  g.Last = r.Last;
  g.Running = FRunning;
  g.PrevKZ = FPrevKZ;
  g.PrevKennung = FPrevKennung;
  g.PrevLot = FPrevLot;
  g.PrevTitle = FPrevTitle;
  g.Inherit = FInherit;
  g.ViaInterim = FViaInterim;
  g.LotMark = FLotMark;
  g.TitleMark = FTitleMark;
  g.Cancelled = r.Cancelled;
  g.Positions = run.Positions;
  g.Copied = r.Copied;
  g.Status = r.Status;
  g.Messages = r.Messages.size();
}

// After the group's transaction was aborted or its commit failed: the run as it stood when the
// group opened; its held-back messages go, the copies made again will give them.
void TElementCopier::RestoreGroupStart(TGroup& g, TCopyRun& run, TResult& r, int& done) {
  g.Open = false;
  FPreviousNext = -1;
  FPrevious = g.Previous;
  run.SetAside = g.SetAside;
  r.Last = g.Last;
  FRunning = g.Running;
  FPrevKZ = g.PrevKZ;
  FPrevKennung = g.PrevKennung;
  FPrevLot = g.PrevLot;
  FPrevTitle = g.PrevTitle;
  FInherit = g.Inherit;
  FViaInterim = g.ViaInterim;
  FLotMark = g.LotMark;
  FTitleMark = g.TitleMark;
  r.Cancelled = g.Cancelled;
  run.Positions = g.Positions;
  r.Copied = g.Copied;
  r.Status = g.Status;
  r.Messages.resize(g.Messages);
  done = g.Done;
  g.Shows.clear();
  g.ProgressDone = -1;
}

bool TElementCopier::CopyAlone(size_t from, size_t to, TCopyRun& run, const TCopyPlace& place,
                               const TCopyOptions& options, TResult& r, int& done) {
  for (size_t i = from; i <= to; ++i) {
    FWriteFailed = false;
    if (!CopyLine(i, run, place, options, r, done)) return false;
  }
  return true;
}

bool TElementCopier::EndGroup(TGroup& g, TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options,
                              TResult& r, int& done, size_t before) {
  if (!g.Open) return true;
  g.Open = false;
  FPreviousNext = -1;
  if (TLongTextStore::EndTransaction() != 0) {
    RestoreGroupStart(g, run, r, done);
    return before == g.Line || CopyAlone(g.Line, before - 1, run, place, options, r, done);
  }
  for (const QString& text : g.Shows)
    if (FShow) FShow(text);
  g.Shows.clear();
  if (g.ProgressDone >= 0 && FProgress) FProgress(g.ProgressDone, g.ProgressTotal);
  g.ProgressDone = -1;
  return true;
}

void TElementCopier::CopyLines(TCopyRun& run, const TCopyPlace& place, const TCopyOptions& options, TResult& r) {
  FRunning = run.Base;
  int done = 0;
  TGroup g;
  FGroup = &g;
  for (size_t i = 0; i < run.Lines.size(); ++i) {
    const QChar letter = run.Lines[i].Letter.at(0);
    // A lot or title may put the set-aside run back (transactions of their own): it goes alone.
    const bool alone = letter == QLatin1Char('L') || letter == QLatin1Char('T');
    if (g.Open && alone && !EndGroup(g, run, place, options, r, done, i)) break;
    if (!g.Open && !alone) OpenGroup(g, run, r, done, i);
    FWriteFailed = false;
    if (!CopyLine(i, run, place, options, r, done)) {
      if (g.Open && FWriteFailed) {
        // The abort took the group's earlier copies along: they and this one go again alone.
        TLongTextStore::AbortTransaction();
        RestoreGroupStart(g, run, r, done);
        if (CopyAlone(g.Line, i, run, place, options, r, done)) continue;
      } else {
        EndGroup(g, run, place, options, r, done, i);
      }
      break;
    }
    if (g.Open && (++g.Elements >= kGroupElements ||
                   std::chrono::steady_clock::now() - g.Start >= std::chrono::milliseconds(kGroupMs)) &&
        !EndGroup(g, run, place, options, r, done, i + 1))
      break;
  }
  EndGroup(g, run, place, options, r, done, run.Lines.size());
  FGroup = nullptr;
}

// After the copies: the set-aside positions back, and a title put before positions takes them.
void TElementCopier::FinishRun(const TCopyRun& run, const TCopyPlace& place, TResult& r) {
  if (run.SetAside != 0) {
    const PositionNumbering::TRunResult b = PutBackSetAside(run, place, r);
    if (b.Status != 0) {
      r.Status = b.Status;
      Show(r, CopyFailedMessage(b.Status));
    }
  }
  if (run.TitleBeforePositions && r.Copied > 0) {
    const PositionNumbering::TRunResult t =
        PositionNumbering::AssignPositionsToTitle(FChain, FContr, FPrevious, place.Step, place.AutoNumbering);
    if (t.Status != 0) {
      r.Status = t.Status;
      Show(r, CopyFailedMessage(t.Status));
    }
  }
}
