// The conversion on the demo root: its old maintenance file becomes projects of customers
// 10001 and 10002, its old masks land converted in the forms folder, and the converted device
// and measurement data read back through those masks as the device-data window shows them.
#include "WartKonvForm.h"

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "FormControll.h"
#include "MaskConvert.h"
#include "Messages.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a demo data root with an external program, converts its old masks and data, and reads the
// result back. SetUp points the global BTRVI paths into a temporary folder and provides the global
// FormControll, which the shown test relies on. The test converts the masks first, then runs
// TWartKonvLogic, and finally loads device sheets through TDMGeraet using the converted masks. As
// this state is shared by the whole process, TearDown puts it back.
class WartKonvDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    QProcess p;
    p.start(QStringLiteral(MKDATAROOT_PROGRAM), {FDir.path()});
    // Allows the generator up to three minutes; a non-zero exit code stops the set-up and prints
    // its error output.
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QStringLiteral("/");
    BTRVI::DataDir = FDir.path() + QStringLiteral("/DATA/BASE/");
    BTRVI::UserDataDir = FDir.path() + QStringLiteral("/user/");
    QDir().mkpath(BTRVI::UserDataDir);
    // Index 0 is left alone. Entry 9 is set to the data folder here as well, so the forms folder
    // must be assigned after the loop.
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = BTRVI::DataDir;
    BTRVI::Pfad[9] = FDir.path() + QStringLiteral("/SYSTEM/FORM/");
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, FDir.path() + QStringLiteral("/SYSTEM/"));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(m.Buttons & mbYes ? mrYes : mrOk);
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    // The global pointer is cleared before its object is destroyed, so it never points to a
    // deleted one. The engine is stopped after that.
    FormControll = nullptr;
    FC.reset();
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    BTRVI::ResetToInitialValues();
  }
  // The project number the conversion gave the customer; empty when none.
  QString ProjectOf(const QString& customer) {
    TVAccess p;
    p.SetRefreshLocations(false);
    p.SetDdfPath(BTRVI::DataDir);
    p.SetTableName(QStringLiteral("WN_PROJ"));
    p.SetLocation(BTRVI::DataDir + QStringLiteral("KZ_WPJ_1.DAT"));
    // A file that cannot be opened gives the same empty result as a customer without a project.
    if (p.Open() != 0) return {};
    p.SetIndexNumber(0);
    p.ClearBuffer();
    QString found;
    // Reads the whole file in index order until a non-zero status; with several projects for one
    // customer the last one found would win.
    for (int s = p.GetFirst(); s == 0; s = p.GetNext())
      if (p.FieldValue(QStringLiteral("Key")).trimmed() == customer) found = p.FieldValue(QStringLiteral("Konto")).trimmed();
    p.Close();
    return found;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QStringList FMessages;
};

TEST_F(WartKonvDemoTest, TheDemoDataAndMasksAreTakenOver) {
  TWartKonvLogic l;
  l.SetDefaultPaths();
  ASSERT_EQ(l.OldDataPath, FDir.path() + QStringLiteral("/QOLT/DATEN/HW/"));
  // Writes to the folder from which the sheets below are loaded, and returns the number of masks
  // converted.
  EXPECT_EQ(TMaskConvert::Run(l.MaskPath, BTRVI::Pfad[9]), 2);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Formularkonvertierung beendet!"));
  ASSERT_TRUE(l.CheckStart());
  l.Run();
  ASSERT_FALSE(l.Error) << l.Log.join('\n').toStdString();
  EXPECT_TRUE(l.Log.contains(QStringLiteral("Projekte angelegt:2, Standorte:3, Anlagen:3, Verträge:3, Gerätedaten:3, Messwerte:1")))
      << l.Log.join('\n').toStdString();
  const QString first = ProjectOf(QStringLiteral("10001")), second = ProjectOf(QStringLiteral("10002"));
  ASSERT_FALSE(first.isEmpty());
  // Numbers are given out consecutively: if customer 10001 gets 3, customer 10002 gets 4.
  EXPECT_EQ(second.toInt(), first.toInt() + 1);
  EXPECT_GT(first.toInt(), 2);  // above the demo's own projects

  TDMGeraet dev;
  // A row names the mask, the kind of data, the project and the values expected in field order.
  // KESSEL.MSK appears twice, so the same mask must show different values per project.
  const struct {
    const char* mask;
    const char* kind;
    QString project;
    QStringList values;
  } sheets[] = {{"KESSEL.MSK", "G", first, {"Gas-Spezial", "1998", "18"}},
                {"ABGAS.MES", "M", first, {"142,5", "9,5", "35", "Wöhler A 97"}},
                {"KESSEL.MSK", "G", second, {"Öl-Niedertemperatur", "1994", "45"}}};
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.mask);
    ASSERT_TRUE(dev.LoadDeviceForm(false, QString::fromLatin1(s.mask)));
    EXPECT_EQ(dev.Fields().front().FieldType, QLatin1Char('A'));  // the frame lines went, the title stays
    bool framed = false;
    // One field of type b anywhere in the mask is enough to set the flag.
    for (const auto& f : dev.Fields()) framed |= f.FieldType == QLatin1Char('b');
    EXPECT_TRUE(framed);
    ASSERT_TRUE(dev.ReadDeviceData(QString::fromLatin1(s.kind), s.project, QStringLiteral("001"), QStringLiteral("001")));
    QStringList values;
    // Captions and frames are skipped, so just the data fields are compared, in the order of the
    // mask.
    for (int e = 0; e < dev.EntryCount(); ++e)
      if (dev.Fields()[size_t(e)].IsDataField()) values << dev.ValueText(e);
    EXPECT_EQ(values, s.values);
  }
}

}  // namespace
