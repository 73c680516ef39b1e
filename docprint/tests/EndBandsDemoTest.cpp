// The demo root's final invoice of project 1002 (part 3 after the booked parts 1 and 2) printed
// through the program's own slots (band engine, totals, end bands) with "VOB Abrechnung" on a
// form made here: summary, payment terms, settlement and letterhead in their order.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "BandRecorder.h"
#include "DocPrintRun.h"
#include "DemoRoot.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "SummaryBands.h"
#include "TVAccess.h"
#include "TestPrint.h"
#include "ZRLabel.h"

namespace {

// Prints a final invoice from a demo root in a temporary folder and checks which bands come out,
// in which order and with which captions. The band engine, totals and end bands are registered
// process-wide first, then the run is prepared from the project's head and given a form built by
// hand. A recorder drives the engine over that form, and the captions are read back from the bands
// afterwards. The message hook, the handlers and the FormControll pointer are shared by the whole
// process, so the test puts them back at the end.
TEST(EndBandsDemo, FinalInvoiceOfProject1002PrintsSummaryTermsSettlementAndLetterhead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRootWithUserFolder(root));
  QStringList shown;
  // Answering here keeps a question from waiting for a user; the collected texts are checked at
  // the end.
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrNo);  // "Werte verbuchen?": no
  });
  // Copies, taken before the three registrations below change the shared handlers, so that the end
  // of the test can put them back.
  const TDocPrintHandlers handlers = DefaultDocPrintHandlers();
  const TDocTotalsHooks hooks = DocTotalsHooks();
  RegisterDocBandEngine();
  RegisterDocTotals();
  RegisterDocEndBands();
  {
    // This block ends before the shared handlers are restored, so the run is destroyed while they
    // are still in place.
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head;
    ASSERT_TRUE(ReadDemoHead(fc, head, QStringLiteral("1002")));

    TDocPrintRun run(nullptr);
    run.FormCreate();
    run.PrepareDocument(head.Position(), QStringLiteral("SchlussRech"), 0, 3);
    run.ShowSteps();
    run.Option(QStringLiteral("Abrechn")).Checked = true;
    // #7 marks where the due date goes; the check below expects the date in its place.
    run.SkontoTexts = {QStringLiteral("Zahlbar bis #7 ohne Abzug.")};
    run.SkontoSelection = 0x8000;

    run.FormHost = std::make_shared<TZRHostForm>();
    auto* designed = new TZRQuickRep(run.FormHost.get());
    run.FormHost->InsertChild(designed);
    run.DesignedReport = designed;
    run.BandStore = std::make_unique<TZRQuickRep>(run.FormHost.get());
    // The hint is the name under which a stored band is found again. All bands get the same
    // geometry, and AbrPaySummary is created before AbrBill, so the printed order can come neither
    // from position nor from creation.
    auto band = [&](const char* hint, report::TQRBandType type = report::rbDetail) {
      auto* b = new report::TQRBand(run.FormHost.get());
      b->SetBandType(type);
      b->SetStringProp("Hint", QLatin1String(hint));
      run.BandStore->AddBand(b);
      b->SetGeometryUnits(0, 0, 1900, 50);
      return b;
    };
    // The caption starts as the variable name, so a label that was not filled stays recognisable.
    auto label = [&](report::TQRCustomBand* b, const char* var, bool bound = false) {
      TZRLabel* l = bound ? new TZRDBLabel(run.FormHost.get()) : new TZRLabel(run.FormHost.get());
      l->SetVarName(QLatin1String(var));
      l->SetCaption(QLatin1String(var));
      b->InsertChild(l);
      l->SetGeometryUnits(10, 5, 800, 40);
      return l;
    };
    for (const char* hint : {"Vortext", "Los", "Titel", "Position", "Text", "Picture"}) band(hint);
    report::TQRCustomBand* pageHead = band("PageHeader", report::rbPageHeader);
    // The quoted part between the plus signs is a field reference that printing replaces with the
    // customer's account number.
    label(pageHead, "Kunde")->SetCaption(QStringLiteral("Kunde +\"DEB.Konto\"+"));
    for (const char* hint : {"NettoSummary", "TaxSummary", "BruttoSummary", "PartSummary", "BillSummary", "AbrHead",
                             "AbrPaySummary"})
      band(hint);
    label(band("Skonto"), "SumSkontoText");
    label(band("AbrBill"), "Zaehler");
    label(band("AbrPayment"), "Zaehler");
    label(band("AbrBillSummary"), "AbrReDifBrutto");
    report::TQRCustomBand* end = band("AbrEndSummary");
    label(end, "AbrEndSumme");

    TDocBandEngine& engine = RunBandEngine(run);
    run.Handlers.ResetRunValues(run);
    TBandRecorder rec(engine, *designed,
                      {"NettoSummary", "TaxSummary", "BruttoSummary", "PartSummary", "BillSummary", "Skonto", "Text",
                       "AbrHead", "AbrBill", "AbrBillSummary", "AbrPayment", "AbrPaySummary", "AbrEndSummary"});
    ASSERT_TRUE(rec.Run());
    // AbrBill and AbrPayment come twice, for the two earlier parts, and the bills are summed up
    // before the first payment.
    EXPECT_EQ(rec.Hints(), (QStringList{"NettoSummary", "TaxSummary", "BruttoSummary", "PartSummary", "BillSummary",
                                        "Skonto", "Text", "AbrHead", "AbrBill", "AbrBill", "AbrBillSummary",
                                        "AbrPayment", "AbrPayment", "AbrPaySummary", "AbrEndSummary"}))
        << rec.Log.join(QLatin1Char('\n')).toStdString();
    const TDocTotals& totals = DocTotalsOf(engine);
    EXPECT_TRUE(totals.TotalsComputed);
    // The due date of the terms text, and the customer's account in the page head.
    const QString skonto =
        qobject_cast<report::TQRLabel*>(TDocBandEngine::Elements(engine.FindStoredBand("Skonto", false), "SumSkontoText").front())
            ->Caption();
    // The cast to a reference throws if the engine holds end stages of another type.
    auto& stages = dynamic_cast<TDocEndBands&>(engine.EndStages());
    // Computed from the base date instead of written out: a base of 01.03.2026 would give
    // 31.03.2026.
    EXPECT_EQ(skonto, QStringLiteral("Zahlbar bis %1 ohne Abzug.")
                          .arg(stages.PaymentBaseDate(engine).addDays(30).toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_EQ(stages.SkontoPercent, 3);  // the project's terms
    EXPECT_EQ(stages.DueDaysText, QStringLiteral("30"));
    EXPECT_EQ(qobject_cast<report::TQRLabel*>(TDocBandEngine::Elements(pageHead, "Kunde").front())->Caption(),
              QStringLiteral("Kunde ") + run.DBDEB.FieldValue(QStringLiteral("Konto")).trimmed());
    // What remains: the gross less the payments of 1 190,00 and 1 000,00 on parts 1 and 2.
    const double gross = endbands::Number(run.DBFKT, QStringLiteral("Summe07"));
    // 1190 + 1000 = 2190, so this makes sure that an amount is still owed before the remainder is
    // compared.
    EXPECT_GT(gross, 2190);
    EXPECT_EQ(qobject_cast<report::TQRLabel*>(TDocBandEngine::Elements(end, "AbrEndSumme").front())->Caption(),
              endbands::Amount(TForm_Controll::Round2(gross - 2190)));
    EXPECT_FALSE(shown.contains(
        QStringLiteral("Die Summen- und Abrechnungsbänder des Dokumentendrucks sind noch nicht verfügbar.")));
    // The report was created under the form host, so the run drops its pointer before both are
    // torn down.
    run.DesignedReport = nullptr;
    FormControll = nullptr;
  }
  TDocBandEngine::SetEndStagesFactory({});
  DefaultDocPrintHandlers() = handlers;
  DocTotalsHooks() = hooks;
  // The hook refers to the local list of texts and must not outlive it.
  Messages::SetHook(nullptr);
  BTRVI::ResetToInitialValues();
}

}  // namespace
