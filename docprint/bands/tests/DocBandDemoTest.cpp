// The demo root's final invoice of project 1002 printed through the print run's own engine
// (RegisterDocBandEngine's context over TDocPrintRun) on a form made here: the chain's
// elements in the document's order, the customer's contact for the pre-text.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DemoRoot.h"
#include "BTRVIParams.h"
#include "BandRecorder.h"
#include "DocPrintRun.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRLabel.h"

namespace {

// The final invoice is set up as the dialog would do it, then the test hangs its own form on the
// run and plays the bands through a recorder. The inner block makes the run, the head record and
// the controller go away before the message hook is taken off and the global settings are reset.
TEST(DocBandDemo, FinalInvoiceOfProject1002PrintsEveryElementInOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRootWithUserFolder(root));
  QStringList shown;
  // Every message is answered with mrOk and its text kept. The test checks later that two
  // particular texts are absent; other messages do not fail it.
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head;
    ASSERT_TRUE(ReadDemoHead(fc, head, QStringLiteral("1002")));

    TDocPrintRun run(nullptr);
    run.FormCreate();
    run.PrepareDocument(head.Position(), QStringLiteral("SchlussRech"), 0, 3);
    run.ShowSteps();
    ASSERT_TRUE(run.Cumulative);

    // The form: the document bands in the store, the report empty.
    run.FormHost = std::make_shared<TZRHostForm>();
    auto* designed = new TZRQuickRep(run.FormHost.get());
    run.FormHost->InsertChild(designed);
    run.DesignedReport = designed;
    run.BandStore = std::make_unique<TZRQuickRep>(run.FormHost.get());
    // Position gets a band in the store but is left out of the recorder's list further down, which
    // is why the expected sequence names no Position band.
    for (const char* hint : {"Vortext", "Los", "Titel", "Position", "Text", "Picture"}) {
      auto* band = new report::TQRBand(run.FormHost.get());
      band->SetBandType(report::rbDetail);
      band->SetStringProp("Hint", QLatin1String(hint));
      run.BandStore->AddBand(band);
      band->SetGeometryUnits(0, 0, 1900, 50);
      // Only the Titel band carries an element the recorder is told to watch, so its log gets
      // entries of the form "Titel TitelStatus=value".
      if (QByteArray(hint) == "Titel") {
        auto* status = new TZRLabel(run.FormHost.get());
        status->SetVarName(QStringLiteral("TitelStatus"));
        band->InsertChild(status);
      }
      if (QByteArray(hint) == "Picture") band->InsertChild(new TZRImage(run.FormHost.get()));
    }

    TDocBandEngine& engine = RunBandEngine(run);
    TBandRecorder rec(engine, *designed, {"Vortext", "Los", "Titel", "Text", "Picture"});
    rec.Elements = {QStringLiteral("TitelStatus")};
    ASSERT_TRUE(rec.Run());
    // The sequence mirrors the two lists checked below: lot 01 is followed by its titles 1 and 2,
    // lot 02 by its title 1, then the picture and the closing text.
    EXPECT_EQ(rec.Hints(), (QStringList{"Vortext", "Los", "Titel", "Titel", "Los", "Titel", "Picture", "Text"}));
    EXPECT_TRUE(rec.Log.contains(QStringLiteral("Titel TitelStatus=alternativ")));
    EXPECT_EQ(engine.LotList, (QStringList{"01", "02"}));
    EXPECT_EQ(engine.TitleList, (QStringList{"01 | 1", "01 | 2", "02 | 1"}));
    EXPECT_EQ(engine.RecipientContact, QStringLiteral("Herr Schäfer"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Bild konnte nicht gelesen werden!")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Die Positionsbänder des Dokumentendrucks sind noch nicht verfügbar.")));

    // Part-payment entries of parts 1 and 2.
    TVAccess zahl;
    ASSERT_TRUE(fc.OpenTable(25, &zahl));
    int entries = 0;
    zahl.SetIndexNumber(0);
    zahl.ClearBuffer();
    // The search starts at the project's key with empty lower parts and KZ "Z", so
    // greater-or-equal lands on its first such entry, if there is one. The loop leaves at the
    // first record of another project or another KZ.
    SetChainKey(zahl, QStringLiteral("1002"), QString(), QString(), QString());
    zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    for (int s = zahl.GetGreaterOrEqual(); s == 0; s = zahl.GetNext()) {
      if (zahl.FieldValue(QStringLiteral("KOMMNR")).trimmed() != QLatin1String("1002") ||
          zahl.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("Z"))
        break;
      ++entries;
      EXPECT_EQ(zahl.FieldValue(QStringLiteral("TEILBETRAG")).trimmed(), QStringLiteral("1190"));
    }
    EXPECT_EQ(entries, 2);
    run.DesignedReport = nullptr;
    // The global points at the block's local controller and would dangle if it were not cleared
    // before the block ends.
    FormControll = nullptr;
  }
  // The hook captures the local list by reference, so it has to be removed before the test
  // returns.
  Messages::SetHook(nullptr);
  BTRVI::ResetToInitialValues();
}

// The default handlers are shared by the whole process. The test keeps a copy, registers the
// engine, and puts the copy back at the end so that later tests find the slots as they were.
TEST(DocBandDemo, RegisteringFillsTheEngineSlotsOfEveryNewRun) {
  const TDocPrintHandlers before = DefaultDocPrintHandlers();
  RegisterDocBandEngine();
  // What remains open is the totals' slot.
  EXPECT_EQ(DefaultDocPrintHandlers().FirstEmptySlot(), QStringLiteral("ComputeDocumentTotals"));
  QTemporaryDir dir;
  BTRVI::UserDataDir = dir.path() + QLatin1Char('/');
  TDocPrintRun run(nullptr);
  EXPECT_EQ(&RunBandEngine(run), &RunBandEngine(run));  // one engine for the dialog's life
  DefaultDocPrintHandlers() = before;
  BTRVI::ResetToInitialValues();
}

}  // namespace
