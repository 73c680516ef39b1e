#pragma once
// The end bands over the band engine of a document without elements, printed on a "_KDA" form so
// that the report runs straight into the end of the chain: the summary sequence and the VOB
// settlement print through the report engine's own loop (TBandRecorder). The totals are set
// by the test itself (no computation runs: the end stages have no totals context), the head's
// fields are written into its record, the part-payment entries into the chain file.

#include <QRegularExpression>

#include "BandRecorder.h"
#include "ChainFixture.h"
#include "DocTotals.h"
#include "SummaryBands.h"
#include "TestPrint.h"

class TEndBandsFixture : public TChainFixture {
 protected:
  void SetUp() override {
    TChainFixture::SetUp();
    TDocBandEngine::SetEndStagesFactory([] { return std::make_unique<TDocEndBands>(); });
    Ctx.FormFile = QStringLiteral("Rechnung_KDA.FDC");
    Ctx.Run.DocType = QStringLiteral("Rechnung");
    FZahl = Open(25);
    Ctx.T.DBZAHL = FZahl.get();
    MakeEngine();
    Totals().NonZeroTotals.fill(true);
  }
  void TearDown() override {
    FZahl.reset();
    TChainFixture::TearDown();
  }

  TDocEndBands& Stages() { return dynamic_cast<TDocEndBands&>(Engine->EndStages()); }
  TDocTotals& Totals() { return DocTotalsOf(*Engine); }

  // A data-bound label on a band.
  TZRDBLabel* DbLabel(report::TQRCustomBand* band, const QString& varName, double top = 5, double height = 40) {
    auto* label = new TZRDBLabel(FHost.get());
    label->SetVarName(varName);
    label->SetCaption(varName);
    band->InsertChild(label);
    label->SetGeometryUnits(10, top, 800, height);
    return label;
  }
  // A band with fixed-text labels of these VarNames.
  report::TQRCustomBand* BandWith(const QString& hint, const QStringList& labels = {}) {
    report::TQRCustomBand* band = Band(hint);
    for (const QString& l : labels) Label(band, l);
    return band;
  }

  // One part-payment entry of the project.
  void AddEntry(int part, const QString& kind, double teil, double vat, double rate, double paid = 0, double net = 0,
                double paidVat = 0, double retention = 0) {
    TVAccess& z = *FZahl;
    z.ClearBuffer();
    Put(z, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(z, "KZ", QStringLiteral("Z"));
    Put(z, "LOSNR", QString::number(part));
    Put(z, "POSNR", QString::number(++FEntries));
    Put(z, "R_ART", kind);
    auto num = [](double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); };
    Put(z, "TEILBETRAG", num(teil));
    Put(z, "MWSTBETRAG", num(vat));
    Put(z, "MWSTPRO", num(rate));
    Put(z, "ZAHLBETRAG", num(paid));
    Put(z, "ZAHLNETTO", num(net));
    Put(z, "ZAHLMWST", num(paidVat));
    Put(z, "SICHERHEIT", num(retention));
    ASSERT_EQ(z.Insert(), 0);
  }

  // Prints the report; the log of the watched bands with the named elements.
  QStringList Print(const QStringList& watch, const QStringList& elements) {
    TBandRecorder rec(*Engine, *Ctx.Designed, watch);
    rec.Elements = elements;
    rec.Run();
    EXPECT_FALSE(rec.Looped);
    Steps = rec.Steps;
    QStringList out;
    for (const QString& line : rec.Log)
      if (line != QLatin1String("NEWPAGE")) out << line;
    return out;
  }
  // Amount and rate texts as the bands show them.
  static QString A(double v) { return endbands::Amount(v); }
  static QString R(double v) { return endbands::Rate(v); }

  int Steps = 0;

 private:
  std::unique_ptr<TVAccess> FZahl;
  int FEntries = 0;
};
