#pragma once
// A data root of its own with one document head, its positions chained element by element, the
// invoice texts of a down-payment invoice and part-payment entries, and a totals context of the
// test's own over them: run values, boxes and band state as plain fields, the cost amounts of
// each position given by the test (the price engine's part), messages collected.

#include <QHash>
#include <QSet>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "DocBandPercent.h"
#include "DocPrintRoot.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "PositionServices.h"

class TTestTotalsContext : public TTotalsContext {
 public:
  TVAccess* Fkt = nullptr;
  TVAccess* Pos = nullptr;
  TVAccess* Text = nullptr;
  TVAccess* Zahl = nullptr;
  TVAccess* Mat = nullptr;
  TTotalsRunValues Run;
  TTotalsOptions Opt;
  TTotalsBandState Band;
  QHash<int32_t, TPositionCosts> Costs;  // by record position
  QSet<int32_t> Deselected;
  QStringList Shown;
  TDocTotals Sums;
  int Released = 0;
  int PriceCalls = 0;

  TVAccess& DBFKT() override { return *Fkt; }
  TVAccess& DBPOS() override { return *Pos; }
  TVAccess& DBTEXT() override { return *Text; }
  TVAccess& DBZAHL() override { return *Zahl; }
  TVAccess* DBMAT() override { return Mat; }
  TVAccess* DBSTK() override { return nullptr; }
  TTotalsRunValues RunValues() const override { return Run; }
  void SetHeadVatRate(double rate) override { Run.HeadVatRate = rate; }
  TTotalsOptions Options() const override { return Opt; }
  TTotalsBandState BandState() const override { return Band; }
  bool IsPositionSelected(QChar, int32_t position) override { return !Deselected.contains(position); }
  double PartQuantity(int n) override { return ::PartQuantity(*Pos, n); }
  TPositionCosts CalcPositionPrice(int) override {
    ++PriceCalls;
    return Costs.value(Pos->Position());
  }
  void ReleaseStatCollection() override { ++Released; }
  TDocTotals& Totals() override { return Sums; }
  void Message(const QString& text) override { Shown << text; }
  // Back to a fresh run of a fresh document (tables stay).
  void Clear() {
    Run = TTotalsRunValues();
    Opt = TTotalsOptions();
    Band = TTotalsBandState();
    Costs.clear();
    Deselected.clear();
    Shown.clear();
    Sums = TDocTotals();
    Released = PriceCalls = 0;
  }
};

class TDocTotalsFixture : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    FHead = Open(17);
    FPos = Open(20);
    FText = Open(21);
    FZahl = Open(25);
    FWriter = Open(20);
    FTextWriter = Open(21);
    FZahlWriter = Open(25);
    FHeadWriter = Open(17);
    Ctx.Fkt = FHead.get();
    Ctx.Pos = FPos.get();
    Ctx.Text = FText.get();
    Ctx.Zahl = FZahl.get();
    Ctx.Mat = nullptr;
    Ctx.Clear();
    FChain.clear();
    HeadPosition = InsertHead(*FHeadWriter, Project, QStringLiteral("10001"));
    SetHead("MWST", QStringLiteral("19"));
    SetHead("MwSt7", QStringLiteral("7"));
    Ctx.Run.DocType = QStringLiteral("Rechnung");
    DocTotalsHooks() = TDocTotalsHooks();
  }
  void TearDown() override {
    DocTotalsHooks() = TDocTotalsHooks();
    TDocPrintRoot::TearDown();
  }

  // The next case of a table: a new project in the same root, a fresh context.
  void Restart() {
    TearDown();
    Project = QString::number(Project.toInt() + 100);
    SetUp();
  }

  // A position at unit price `price` (level 1) with quantities by part (index 0 = MENGE01, the
  // whole document); further fields as given. Appended to the chain.
  int32_t AddPosition(double price, const std::vector<double>& quantities,
                      const std::vector<std::pair<const char*, QString>>& fields = {}, TPositionCosts costs = {}) {
    TVAccess& a = *FWriter;
    a.ClearBuffer();
    Put(a, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(a, "KZ", QStringLiteral("P"));
    Put(a, "LOSNR", QStringLiteral("1"));
    Put(a, "TITELNR", QStringLiteral("1"));
    Put(a, "POSNR", QString::number(++FCounter));
    Put(a, "EM", QStringLiteral("Stk"));
    Put(a, "NACHTRAG", QStringLiteral("False"));
    Put(a, "STATDR", QStringLiteral("0"));
    Put(a, "PREIS1", QString::number(price).replace(QLatin1Char('.'), QLatin1Char(',')));
    for (size_t i = 0; i < quantities.size(); ++i)
      Put(a, QuantityField(int(i)).toLatin1().constData(),
          QString::number(quantities[i]).replace(QLatin1Char('.'), QLatin1Char(',')));
    for (const auto& [name, value] : fields) Put(a, name, value);
    EXPECT_EQ(a.Insert(), 0);
    const int32_t position = a.Position();
    Ctx.Costs.insert(position, costs);
    FChain.push_back(position);
    Relink();
    return position;
  }
  // Any other element (kind letter) in the chain.
  int32_t AddElement(QChar kind) {
    TVAccess& a = *FTextWriter;
    a.ClearBuffer();
    Put(a, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(a, "KZ", QString(kind));
    Put(a, "POSNR", QString::number(++FCounter));
    EXPECT_EQ(a.Insert(), 0);
    FChain.push_back(a.Position());
    Relink();
    return a.Position();
  }
  // Links the chain in the order added and makes its first element the head's first.
  void Relink() {
    for (size_t i = 0; i < FChain.size(); ++i)
      SetNext(FChain[i], i + 1 < FChain.size() ? FChain[i + 1] : 0);
    SetHead("ERSTEPOS", QString::number(FChain.empty() ? 0 : FChain.front()));
  }
  void SetNext(int32_t element, int32_t next) { SetElementField(element, "NAECHST", QString::number(next)); }
  void SetElementField(int32_t element, const char* name, const QString& value) {
    TVAccess& a = *FTextWriter;
    a.SetPosition(element);
    ASSERT_EQ(a.GetDirect(), 0);
    Put(a, name, value);
    ASSERT_EQ(a.Update(), 0);
  }
  void SetHead(const char* name, const QString& value) {
    TVAccess& h = *FHeadWriter;
    h.SetPosition(HeadPosition);
    ASSERT_EQ(h.GetDirect(), 0);
    Put(h, name, value);
    ASSERT_EQ(h.Update(), 0);
  }
  // A deduction definition k (1..4) of the head.
  void SetDeduction(int k, bool fromGross, bool percent, double value) {
    const QByteArray p = "BWV" + QByteArray::number(k) + "_";
    SetHead((p + "VomBrutto").constData(), fromGross ? QStringLiteral("True") : QStringLiteral("False"));
    SetHead((p + "ProzJN").constData(), percent ? QStringLiteral("True") : QStringLiteral("False"));
    SetHead((p + "Wert").constData(), Decimal(value));
  }
  // The invoice text ("R") of part `part` of a down-payment invoice with its amount.
  void AddInvoiceText(int part, double amount) {
    TVAccess& a = *FTextWriter;
    a.ClearBuffer();
    SetChainKey(a, Project, QString::number(part), QStringLiteral("00000"), QString());
    Put(a, "KZ", QStringLiteral("R"));
    Put(a, "WERT", Decimal(amount));
    EXPECT_EQ(a.Insert(), 0);
  }
  // A part-payment entry ("Z") of part `part` (of `project`, empty: the fixture's).
  void AddEntry(int part, double teilbetrag, const char* rate, double vat, const char* kind = "T", double paid = 0,
                double skonto = 0, const QString& project = QString()) {
    TVAccess& a = *FZahlWriter;
    a.ClearBuffer();
    Put(a, "KOMMNR", TForm_Controll::LeftJustify(project.isEmpty() ? Project : project, 10));
    Put(a, "KZ", QStringLiteral("Z"));
    Put(a, "LOSNR", QString::number(part));
    Put(a, "POSNR", QString::number(++FCounter));
    Put(a, "R_ART", QString::fromLatin1(kind));
    Put(a, "TEILBETRAG", Decimal(teilbetrag));
    if (*rate) Put(a, "MWSTPRO", QString::fromLatin1(rate));
    Put(a, "MWSTBETRAG", Decimal(vat));
    Put(a, "ZAHLBETRAG", Decimal(paid));
    Put(a, "SKONTOBTR", Decimal(skonto));
    EXPECT_EQ(a.Insert(), 0);
  }
  static QString Decimal(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

  // Reads the head into the run's buffer (as the print run holds it) and computes.
  void Compute() {
    FHead->SetPosition(HeadPosition);
    ASSERT_EQ(FHead->GetDirect(), 0);
    bool print = true;
    ComputeDocumentTotals(Ctx, nullptr, print);
    EXPECT_TRUE(print);
  }
  // A head amount in the buffer (to a millionth: the stored 6-byte real carries no more).
  double Head(const char* name) const { return std::round(Number(*FHead, name) * 1e6) / 1e6; }
  TDocTotals& T() { return Ctx.Sums; }

  QString Project = QStringLiteral("1001");
  int32_t HeadPosition = 0;
  TTestTotalsContext Ctx;
  std::vector<int32_t> FChain;
  std::unique_ptr<TVAccess> FHead, FPos, FText, FZahl, FWriter, FTextWriter, FZahlWriter, FHeadWriter;
  int FCounter = 0;
};
