// The demo root's data-import pairs in "AUSTAUSCH\": every preset reads its file and imports it
// into the demo's files, the material with "Datenpflege zulassen" (article 1000 updated).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "DatenImpRun.h"
#include "DemoRoot.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"

using namespace DatenImp;

namespace {

TEST(DatenImpDemoTest, TheDemoPresetsImportTheirFiles) {
  QTemporaryDir dir;
  QString root;
  // The macro matters: a failed ASSERT inside the helper would otherwise only leave the helper,
  // and the test would go on without a data root.
  ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(dir, &root));
  TForm_Controll fc;
  // The global points at a local object, so it has to be cleared again before fc goes out of
  // scope.
  FormControll = &fc;
  QStringList shown;
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
  ASSERT_TRUE(para.ReadPaths());
  const QString exchange = root + QStringLiteral("/AUSTAUSCH/");
  struct TCase {
    const char* Name;
    bool Maintenance;
    int Taken;
  };
  // Taken counts updated records as well as new ones, so an article already in the demo file still
  // adds to the number.
  for (const TCase& c : {TCase{"KUNDEN", false, 3}, TCase{"MATERIAL", true, 6}, TCase{"LIEFPREISE", true, 2},
                         TCase{"LANGTEXT", false, 1}, TCase{"GERAETE", false, 1}}) {
    SCOPED_TRACE(c.Name);
    TPreset preset;
    QString error;
    ASSERT_TRUE(ReadPreset(exchange + QLatin1String(c.Name) + QStringLiteral(".IMP"), &preset, &error));
    EXPECT_EQ(preset.Source, QLatin1String(c.Name) + QStringLiteral(".CSV"));
    TOptions options = TOptions::FromPreset(preset);
    // A preset has no line for maintenance, so the case sets it after FromPreset.
    options.Maintenance = c.Maintenance;
    options.TakeCompanyParameters(para);
    TRun run(fc);
    // The preset holds a bare file name, which needs the exchange folder in front.
    const TResult r = run.Import(exchange + preset.Source, preset.Mappings, options);
    EXPECT_EQ(r.Outcome, TResult::roDone) << r.Message.toStdString();
    EXPECT_EQ(r.Taken, c.Taken) << r.Message.toStdString();
  }
  auto mat = std::make_unique<TVAccess>();
  ASSERT_TRUE(fc.OpenTable(6, mat.get()));
  mat->SetIndexNumber(0);
  // The buffer is emptied before the key field is set, so that GetEqual searches with nothing left
  // over from an earlier record.
  mat->ClearBuffer();
  mat->SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
  ASSERT_EQ(mat->GetEqual(), 0);
  EXPECT_EQ(mat->FieldValue(QStringLiteral("Einkauf")).trimmed(), QStringLiteral("7,12"));
  EXPECT_EQ(mat->FieldValue(QStringLiteral("Bezeichn")).trimmed(), QStringLiteral("Kupferrohr 15 x 1 mm"));
  Messages::SetHook(nullptr);
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}

}  // namespace
