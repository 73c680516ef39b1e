#include "ElementCopier.h"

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

void TElementCopier::Show(TResult& r, const QString& text) {
  r.Messages << text;
  if (FShow) FShow(text);
}

bool TElementCopier::ReadHead(const QString& project, TVAccess& into) {
  into.SetIndexNumber(6);
  into.ClearBuffer();
  into.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  return into.GetEqual() == 0;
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
  if (options.FactorMode == 2 && ReadHead(options.SourceProject, FHead)) {
    TVAccessFieldBuffer src(FHead);
    for (int t = 1; t <= 5; ++t)
      for (int l = 1; l <= 3; ++l) sourceMul[t][l] = UsableMultiplier(src.FieldDouble(TypeLevel("MULTIPL", t, l)));
  }
  const bool head = ReadHead(place.Project, FHead);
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

bool TElementCopier::CopyElement(QChar letter, int32_t source, const TCopyPlace& place, const TCopyOptions& options,
                                 TResult& r) {
  Q_UNUSED(letter);
  // The element the copy follows and the one it goes in front of.
  int32_t follower = 0;
  if (FPrevious != 0) {
    FLookup.SetPosition(FPrevious);
    if (FLookup.GetDirect() == 0) follower = CopierField(FLookup, "NAECHST").toInt();
  } else if (ReadHead(place.Project, FHead)) {
    follower = CopierField(FHead, "ERSTEPOS").toInt();
  }
  FChain.SetPosition(source);
  int s = FChain.GetDirect();
  if (s != 0) {
    Show(r, CopyFailedMessage(s));
    r.Status = s;
    return false;
  }
  const QString srcKZ = CopierField(FChain, "KZ"), srcKennung = CopierField(FChain, "KENNUNG");
  const QString srcLot = CopierField(FChain, "LOSNR"), srcTitle = CopierField(FChain, "TITELNR"),
                srcPos = CopierField(FChain, "POSNR"), srcProject = CopierField(FChain, "KOMMNR");
  const bool subtotal = srcKZ == QLatin1String("P") && srcKennung == QLatin1String("Z");
  const bool textPosition = srcKZ == QLatin1String("X") && srcKennung == QLatin1String("T");
  FChain.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(place.Project));
  const bool inherit = FInherit && srcKZ == QLatin1String("P");
  const bool atStart = FPrevious == 0;
  auto setLot = [&](const QString& v) { FChain.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(v, 2)); };
  auto setTitle = [&](const QString& v) { FChain.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(v, 10)); };
  if (inherit) {
    setLot(FPrevLot);
    setTitle(FPrevTitle);
    if (!subtotal) {
      if (place.AutoNumbering) {
        FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(FRunning, 10));
      } else if (PositionNumbering::ElementExists(FLookup, place.Project, QLatin1Char('P'), FPrevLot, FPrevTitle, srcPos)) {
        Show(r, PositionNumbering::PositionExistsMessage(srcPos, false));
        r.Cancelled = true;
        return false;
      }
    }
  } else {
    const QString& pk = FPrevKZ;
    if (pk == QLatin1String("L")) setLot(FPrevLot);
    if (pk == QLatin1String("T")) setTitle(FPrevTitle);
    if ((pk == QLatin1String("T") && srcKZ == QLatin1String("P")) || (pk == QLatin1String("P") && srcKZ == QLatin1String("T")))
      setLot(FPrevLot);
    if (srcKZ == QLatin1String("T")) {
      if (pk == QLatin1String("X")) setLot(FPrevLot);
      setTitle(srcTitle);
      if (atStart) setLot(QString());
    } else if (srcKZ == QLatin1String("P")) {
      setLot(FPrevLot);
      if (pk == QLatin1String("P") || pk == QLatin1String("X")) setTitle(FPrevTitle);
    } else if (srcKZ == QLatin1String("X")) {
      setLot(FPrevLot);
      setTitle(FPrevTitle);
      FChain.SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("WAITNUMBER"));
    }
  }
  FChain.SetFieldValue(QStringLiteral("VOR"), QString::number(FPrevious));
  FChain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(follower));
  if (srcKZ == QLatin1String("T")) FTitleMark = true;
  const PositionNumbering::TMarkResult marked = PositionNumbering::MarkCopyConflicts(
      FChain, FLookup, place.Project, PositionNumbering::TCopyMarks{FLotMark, FTitleMark, false},
      srcProject == place.Project.trimmed());
  for (const QString& m : marked.Messages) Show(r, m);
  if (marked.Cancelled) {
    r.Cancelled = true;
    return false;
  }
  // A copy is never set aside, whoever's record it came from.
  const int art = CopierField(FChain, "ART").toInt();
  if (art >= kArtCopyNumbering) FChain.SetFieldValue(QStringLiteral("ART"), QString::number(art - kArtCopyNumbering));
  FChain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  if (srcKZ == QLatin1String("P")) {
    // The price step reads the heads through the head control: the record buffer is kept.
    AdjustCopiedPrices(FChain, place, options, TSourceNumbers{srcProject, srcLot, srcTitle, srcPos});
    if (!options.WithMeasurement && !textPosition) ClearPartQuantities(FChain);
  }
  for (const char* f : {"Ausgeschrieben", "AufmassMobil", "UNTERPOS", "UNTERPOSNR"})
    FChain.SetFieldValue(QString::fromLatin1(f), QStringLiteral("0"));

  int32_t inserted = 0;
  s = InElementTransaction([&] {
    int st = FChain.Insert();
    if (st != 0) return st;
    inserted = FChain.Position();
    FChain.SetFieldValue(QStringLiteral("SELBST"), QString::number(inserted));
    if (CopierField(FChain, "POSNR") == QLatin1String("WAITNUMBER") || subtotal)
      FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(inserted), 10));
    if ((st = FChain.Update()) != 0) return st;
    std::vector<int> tables;
    if (srcKZ == QLatin1String("P") && !textPosition && !(atStart && subtotal)) {
      tables = {3, 4, 5};
      if (options.WithMeasurement) tables.push_back(6);
    } else if (textPosition) {
      // A text position's long-text and rich-text tables are the files 23 and 24, whose records
      // it files under its own record position (rich text without lot and title): they are
      // copied once, here, and need no interim number.
      const TSourceNumbers from{srcProject, srcLot, srcTitle, srcPos};
      const QString lot = CopierField(FChain, "LOSNR"), title = CopierField(FChain, "TITELNR");
      for (auto [table, no] : {std::pair{FContr.LangtextBase(), 23}, std::pair{FContr.RTFBase(), 24}}) {
        if (!table || !table->IsOpen()) continue;
        st = CopyTextRecords(*table, no, from, place.Project, lot, title, inserted);
        if (st != 0) return st;
      }
    }
    // While a run is set aside its sub-records wait under the same numbers: the copy's go to a
    // number of their own first and are then moved to the copy's.
    const QString realPos = FChain.FieldValue(QStringLiteral("POSNR"));
    const QString interim = QStringLiteral("#") + QString::number(inserted);
    if (FViaInterim && !tables.empty()) FChain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(interim, 10));
    for (int table : tables) {
      st = FContr.CopySub(table, FChain, srcPos, srcTitle, srcLot, srcProject);
      if (SubCopyFailed(st)) return st;
    }
    if (FViaInterim && !tables.empty()) {
      FChain.SetFieldValue(QStringLiteral("POSNR"), realPos);
      st = FContr.ChangePosNr(FChain, -1, interim, CopierField(FChain, "TITELNR"), CopierField(FChain, "LOSNR"));
      if (st != 0) return st;
    }
    // The two links.
    if (FPrevious != 0) {
      FLookup.SetPosition(FPrevious);
      if ((st = FLookup.GetDirect()) != 0) return st;
      FLookup.SetFieldValue(QStringLiteral("NAECHST"), QString::number(inserted));
      if ((st = FLookup.Update()) != 0) return st;
    } else {
      if (!ReadHead(place.Project, FHead)) return int(B_KEY_VALUE_NOT_FOUND);
      FHead.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(inserted));
      if ((st = FHead.Update()) != 0) return st;
    }
    if (follower != 0) {
      FLookup.SetPosition(follower);
      if ((st = FLookup.GetDirect()) != 0) return st;
      FLookup.SetFieldValue(QStringLiteral("VOR"), QString::number(inserted));
      if ((st = FLookup.Update()) != 0) return st;
    }
    return 0;
  });
  if (s != 0) {
    r.Status = s;
    Show(r, CopyFailedMessage(s));
    return false;
  }
  FChain.SetPosition(inserted);
  FChain.GetDirect();
  FPrevious = inserted;
  FPrevKZ = CopierField(FChain, "KZ");
  FPrevKennung = CopierField(FChain, "KENNUNG");
  FPrevLot = CopierField(FChain, "LOSNR");
  FPrevTitle = CopierField(FChain, "TITELNR");
  ++r.Copied;
  r.Last = inserted;
  return true;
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

TElementCopier::TResult TElementCopier::Run(const QStringList& copyList, const TCopyPlace& place,
                                            const TCopyOptions& options) {
  TResult r;
  struct TLine {
    QString Letter;
    int32_t Source = 0;
  };
  std::vector<TLine> lines;
  for (const QString& l : copyList) {
    const QStringList f = l.split(QLatin1Char(';'));
    if (f.size() < 2 || f[0].isEmpty()) continue;
    lines.push_back({f[0].left(1), f[1].trimmed().toInt()});
  }
  if (lines.empty()) return r;

  FPrevious = place.InsertAfter;
  FLotMark = FTitleMark = FInherit = FViaInterim = false;
  FPrevKZ.clear();
  FPrevKennung.clear();
  FPrevLot.clear();
  FPrevTitle.clear();
  QString prevPos;
  int32_t follower = 0;
  if (FPrevious != 0) {
    FLookup.SetPosition(FPrevious);
    if (FLookup.GetDirect() != 0) {
      r.Cancelled = true;
      return r;
    }
    FPrevKZ = CopierField(FLookup, "KZ");
    FPrevKennung = CopierField(FLookup, "KENNUNG");
    FPrevLot = CopierField(FLookup, "LOSNR");
    FPrevTitle = CopierField(FLookup, "TITELNR");
    prevPos = CopierField(FLookup, "POSNR");
    follower = CopierField(FLookup, "NAECHST").toInt();
  } else if (ReadHead(place.Project, FHead)) {
    follower = CopierField(FHead, "ERSTEPOS").toInt();
  }
  r.Last = FPrevious;

  const TLine& first = lines.front();
  if ((first.Letter == QLatin1String("p") || first.Letter == QLatin1String("s")) && FPrevious != 0) {
    if (FPrevKZ == QLatin1String("P") || FPrevKZ == QLatin1String("X")) {
      TVAccessFieldBuffer active(FLookup);
      if (active.FieldDouble(QStringLiteral("EPREIS")) != 0) {
        r.Messages << CalculatedQuestion();
        if (!FAsk || !FAsk(CalculatedQuestion())) {
          r.Cancelled = true;
          return r;
        }
      }
      r.Status = TakeOverCalculation(first.Letter, first.Source, place);
      if (r.Status != 0) Show(r, CopyFailedMessage(r.Status));
      return r;
    }
  }

  FLookup.SetPosition(first.Source);
  if (FLookup.GetDirect() != 0) {
    r.Cancelled = true;
    return r;
  }
  const QString srcLot = CopierField(FLookup, "LOSNR"), srcTitle = CopierField(FLookup, "TITELNR"),
                srcPos = CopierField(FLookup, "POSNR");
  QString followerKZ, followerKennung, followerPos;
  if (follower != 0) {
    FLookup.SetPosition(follower);
    if (FLookup.GetDirect() == 0) {
      followerKZ = CopierField(FLookup, "KZ");
      followerKennung = CopierField(FLookup, "KENNUNG");
      followerPos = CopierField(FLookup, "POSNR");
    } else {
      follower = 0;
    }
  }

  // A failed check shows its message; an existing "?" number cancels.
  auto ensure = [&](const PositionNumbering::TNumberCheck& c, QChar kind, bool* mark) {
    for (const QString& m : c.Messages) Show(r, m);
    if (c.Ok) return true;
    if (c.Number == QLatin1String("?")) {
      Show(r, PositionNumbering::MarkedMessage(kind));
      return false;
    }
    if (!mark) return false;
    *mark = true;
    return true;
  };
  int32_t setAside = 0;
  bool titleBeforePositions = false;
  const QChar kind = first.Letter.at(0);
  QString base;
  if (kind == QLatin1Char('L')) {
    if (!ensure(PositionNumbering::CheckLotNumber(FLookup, place.Project, srcLot), kind, &FLotMark)) {
      r.Cancelled = true;
      return r;
    }
    if (FPrevious != 0 && (followerKZ == QLatin1String("P") || followerKZ == QLatin1String("T"))) {
      Show(r, LotPlaceMessage());
      r.Cancelled = true;
      return r;
    }
  } else if (kind == QLatin1Char('P') || kind == QLatin1Char('X')) {
    const QString checkLot = FPrevious != 0 ? FPrevLot : QString();
    const QString checkTitle = FPrevious != 0 ? FPrevTitle : QString();
    if (!place.AutoNumbering &&
        !ensure(PositionNumbering::CheckPositionNumber(FLookup, place.Project, checkLot, checkTitle, srcPos, false),
                QLatin1Char('P'), nullptr)) {
      r.Cancelled = true;
      return r;
    }
    FInherit = true;
    if (FPrevious == 0) {
      base = QStringLiteral("001");
    } else {
      if (FPrevKZ == QLatin1String("X") && FPrevKennung == QLatin1String("T")) {
        base = TextBaseNumber(FPrevious);
      } else if (FPrevKZ == QLatin1String("V") && FPrevKennung == QLatin1String("T")) {
        base = QStringLiteral("000");
      } else if (FPrevKZ == QLatin1String("P")) {
        base = prevPos;
      }
      if (base.isEmpty()) {
        if (!FPrevTitle.isEmpty()) base = FPrevTitle + QStringLiteral(".000");
        else if (!FPrevLot.isEmpty()) base = FPrevLot + QStringLiteral(".000");
        else base = QStringLiteral("000");
      }
      if (follower == 0 || followerKZ != QLatin1String("P"))
        base = PositionNumbering::AdvanceCopyNumber(base, place.Step);
      else if (followerKennung != QLatin1String("Z") && followerKennung != QLatin1String("T"))
        base = followerPos;
      else
        base = PositionNumbering::AdvanceCopyNumber(base, place.Step);
    }
    if (follower != 0) setAside = follower;
  } else if (kind == QLatin1Char('T')) {
    const QString lot = FPrevious != 0 ? FPrevLot : srcLot;
    if (!ensure(PositionNumbering::CheckTitleNumber(FLookup, place.Project, lot, srcTitle), kind, &FTitleMark)) {
      r.Cancelled = true;
      return r;
    }
    if (FPrevious != 0 && followerKZ == QLatin1String("P")) {
      r.Messages << TitleBeforePositionsQuestion();
      if (!FAsk || !FAsk(TitleBeforePositionsQuestion())) {
        r.Cancelled = true;
        return r;
      }
      titleBeforePositions = true;
    }
  }
  if (base.size() > 10) {
    Show(r, QStringLiteral("Die Positionsnummer: ") + base +
                QStringLiteral(" ist zu lang!\rÄndern Sie die vorhergehende Positionsnummer\roder vergeben Sie einen "
                               "neuen Titel!"));
    r.Cancelled = true;
    return r;
  }
  if (setAside != 0) {
    PositionNumbering::TRunRequest q;
    q.Mode = 1;
    q.Start = setAside;
    q.Step = place.Step;
    q.AutoNumbering = place.AutoNumbering;
    const PositionNumbering::TRunResult a = PositionNumbering::RenumberFollowing(FChain, FContr, q);
    if (a.Status != 0) {
      r.Status = a.Status;
      Show(r, CopyFailedMessage(a.Status));
      r.Cancelled = true;
      return r;
    }
    if (a.Count == 0 || !place.AutoNumbering) setAside = 0;
  }
  FViaInterim = setAside != 0;

  FRunning = base;
  int positions = 0;
  int done = 0;
  for (const TLine& line : lines) {
    const QChar letter = line.Letter.at(0);
    if (letter == QLatin1Char('L') || letter == QLatin1Char('T')) FInherit = false;
    bool sourceSubtotal = false;
    if (letter == QLatin1Char('P')) {
      FLookup.SetPosition(line.Source);
      sourceSubtotal = FLookup.GetDirect() == 0 && CopierField(FLookup, "KENNUNG") == QLatin1String("Z");
    }
    bool counted = false;
    QString backup;
    if (FInherit) {
      FRunning = FRunning.trimmed();
      backup = FRunning;
      if (!sourceSubtotal) {
        ++positions;
        counted = true;
        if (positions > 1) FRunning = PositionNumbering::AdvanceCopyNumber(FRunning, place.Step);
      }
      if (FRunning.size() > 10) {
        Show(r, QStringLiteral("Die Positionsnummer ") + FRunning +
                    QStringLiteral(" ist zu lang!\rÄndern Sie die vorhergehende Positionsnummer\roder vergeben Sie "
                                   "einen neuen Titel!\rKOPIERVORGANG WIRD ABGEBROCHEN!!!"));
        FRunning = backup;
        break;
      }
    } else if (setAside != 0) {
      PositionNumbering::TRunRequest q;
      q.Mode = 0;
      q.Start = setAside;
      q.Previous = FPrevious;
      q.Running = FRunning;
      q.KeepNumbers = positions == 0;
      q.Step = place.Step;
      const PositionNumbering::TRunResult b = PositionNumbering::RenumberFollowing(FChain, FContr, q);
      for (const QString& m : b.Messages) Show(r, m);
      setAside = 0;
      FViaInterim = false;
    }
    if (!CopyElement(letter, line.Source, place, options, r)) {
      // The run put back follows the last copy made, not the one that failed.
      if (counted) {
        --positions;
        FRunning = backup;
      }
      break;
    }
    FLotMark = FTitleMark = false;
    ++done;
    if (FProgress) FProgress(done, int(lines.size()));
  }

  if (setAside != 0) {
    PositionNumbering::TRunRequest q;
    q.Mode = 0;
    q.Start = setAside;
    q.Previous = FPrevious;
    q.Running = FRunning;
    q.KeepNumbers = positions == 0;
    q.Step = place.Step;
    const PositionNumbering::TRunResult b = PositionNumbering::RenumberFollowing(FChain, FContr, q);
    for (const QString& m : b.Messages) Show(r, m);
    if (b.Status != 0) {
      r.Status = b.Status;
      Show(r, CopyFailedMessage(b.Status));
    }
  }
  if (titleBeforePositions && r.Copied > 0) {
    const PositionNumbering::TRunResult t =
        PositionNumbering::AssignPositionsToTitle(FChain, FContr, FPrevious, place.Step, place.AutoNumbering);
    if (t.Status != 0) {
      r.Status = t.Status;
      Show(r, CopyFailedMessage(t.Status));
    }
  }
  return r;
}
