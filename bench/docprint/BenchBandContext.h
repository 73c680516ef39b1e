#pragma once
// What the document-printing benchmarks share: a data root of their own with every table, the
// chain's tables opened on it, and the band engine's context (the print dialog's option
// defaults, run values set by the benchmark, the tables, no messages).

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocBandContext.h"
#include "DocPrintTypes.h"
#include "PositionServices.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

class TBenchContext : public TDocBandContext {
 public:
  TDocRunValues Run;
  TDocBindValues Bind;
  bool Split = false;
  TZRQuickRep* Designed = nullptr;
  TZRQuickRep* Store = nullptr;
  TDocBandTables T;
  QHash<QString, bool> Options;  // keys in lower case; others take the dialog's default
  // Looked up as the print run looks its boxes up: the key as stored first, then without regard
  // to case.
  bool Option(QStringView key) const override {
    if (!Options.isEmpty()) {
      const auto it = Options.constFind(key.toString().toLower());
      if (it != Options.constEnd()) return it.value();
    }
    for (const docprint::TOptionDef& def : docprint::kOptionDefs)
      if (key == QLatin1String(def.Key)) return def.Default;
    for (const docprint::TOptionDef& def : docprint::kOptionDefs)
      if (key.compare(QLatin1String(def.Key), Qt::CaseInsensitive) == 0) return def.Default;
    return false;
  }
  void Untick(QStringView) override {}
  TDocRunValues RunValues() const override { return Run; }
  void SetBookMaterial(bool) override {}
  bool& LMFGSSplit() override { return Split; }
  TDocBindValues BindValues() const override { return Bind; }
  TZRQuickRep* DesignedReport() override { return Designed; }
  TZRQuickRep* BandStore() override { return Store; }
  TDocBandTables& Tables() override { return T; }
  QTextDocument* MeasureEdit() override { return nullptr; }
  double PartQuantity(int n) override { return ::PartQuantity(*T.DBPOS, n); }
  bool IsPositionSelected(QChar, int32_t) override { return true; }
  void StartStatistics() override {}
  void CollectStatistics(double, const TPrintBOMLineSource&) override {}
  // The dialog's price engine costs about a field read per cost type; the stored price stands.
  TPositionCosts CalcPositionPrice(int level) override {
    TPositionCosts c{};
    for (int t = 1; t <= 5; ++t)
      c[size_t(t - 1)] = T.DBPOS->FieldValue(QStringLiteral("NETTO%1%2").arg(t).arg(level)).toDouble();
    return c;
  }
  QString FormFileName() const override { return QStringLiteral("Rechnung.FDC"); }
  QString PrinterName() const override { return QStringLiteral("PDF-Datei"); }
  // The end stages of other parts say once per run that they are not there yet: not timed noise.
  void Message(const QString&) override {}
};


// The dictionary of every table in dir's DATA\BASE\, the program-wide paths pointed at it.
inline bool WriteBenchRoot(const QTemporaryDir& dir) {
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  QDir().mkpath(dir.path() + QStringLiteral("/DATA/BASE"));
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles((dir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

// The tables of a document print, opened by their numbers.
struct TBenchTables {
  TVAccess head, lot, title, pos, text, mat, stk, mas, zahl, deb, per, adr, postxt, posrtf, fir;
  bool Open(TForm_Controll& fc) {
    for (auto [a, n] : {std::pair{&head, 17}, std::pair{&lot, 18}, std::pair{&title, 19}, std::pair{&pos, 20},
                        std::pair{&text, 21}, std::pair{&mat, 6}, std::pair{&stk, 22}, std::pair{&mas, 26},
                        std::pair{&zahl, 25}, std::pair{&deb, 3}, std::pair{&per, 5}, std::pair{&adr, 92},
                        std::pair{&postxt, 23}, std::pair{&posrtf, 24}, std::pair{&fir, 0}})
      if (!fc.OpenTable(n, a)) {
        std::fprintf(stderr, "file %d\n", n);
        return false;
      }
    return true;
  }
  TDocBandTables Tables() {
    return {&head, &lot, &title, &pos, &text, &zahl, &deb, &per, &adr, &mat, &stk, &mas, &postxt, &posrtf, &fir};
  }
};

// The elements of a benchmark's chain, inserted one by one and linked at the end.
struct TBenchChain {
  QString Project;  // KOMMNR as stored
  std::vector<int32_t> Elements;
  // Inserts the view's buffer as an element of kind kz; exits when the engine refuses.
  void Add(TVAccess& v, const char* kz, const QString& lot, const QString& title, const QString& position) {
    v.SetFieldValue(QStringLiteral("KZ"), QLatin1String(kz));
    v.SetFieldValue(QStringLiteral("KOMMNR"), Project);
    v.SetFieldValue(QStringLiteral("LOSNR"), lot);
    v.SetFieldValue(QStringLiteral("TITELNR"), title);
    v.SetFieldValue(QStringLiteral("POSNR"), position);
    if (v.Insert() != 0) std::exit(1);
    Elements.push_back(v.Position());
  }
  // Links the elements in their order (Naechst, Selbst) and makes the first the head's first.
  bool Link(TVAccess& pos, TVAccess& head, int32_t headPosition) {
    for (size_t i = 0; i < Elements.size(); ++i) {
      pos.SetPosition(Elements[i]);
      if (pos.GetDirect() != 0) return false;
      pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(i + 1 < Elements.size() ? Elements[i + 1] : 0));
      pos.SetFieldValue(QStringLiteral("SELBST"), QString::number(Elements[i]));
      if (pos.Update() != 0) return false;
    }
    head.SetPosition(headPosition);
    if (head.GetDirect() != 0) return false;
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(Elements.front()));
    return head.Update() == 0;
  }
};
