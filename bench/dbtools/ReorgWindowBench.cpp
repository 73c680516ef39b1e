// A full reorganisation run through the shown window (offscreen: labels, progress bars, the
// elapsed time and the event pumping per record) against the same run through the rebuild
// steps with the silent context, over the same root (addresses, material, and the empty files
// of the other items). Target: the window costs at most 1.1x.
//
//   bench_reorg_window [records]      (default 200000: half addresses, half material)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "Reorg.h"
#include "ReorgContext.h"
#include "ReorgSteps.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRInfo.h"
#include "btrapi.h"

namespace {

namespace dict = servalo::dictionary;

// Creates one table file and inserts n records; the callback sets the fields of record i in a
// buffer that was cleared just before, so no value carries over from the previous record. A
// non-zero status from creating, opening or inserting ends the whole program with exit code 1.
template <typename F>
void Fill(const QString& data, const char* table, const char* file, int n, F fields) {
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  a.SetDataCodePage(437);
  if (a.Create(0) != 0 || a.Open() != 0) {
    std::fprintf(stderr, "%s not created\n", file);
    std::exit(1);
  }
  for (int i = 0; i < n; ++i) {
    // Inserts are grouped into transactions of 1000. With n = 2500 they begin at i = 0, 1000 and
    // 2000 and end at 999, 1999 and 2499; the i == n - 1 test closes the last, partial group.
    if (i % 1000 == 0) BTRCALL(B_BEGIN_TRAN, nullptr, nullptr, nullptr, nullptr, 0, 0);
    a.ClearBuffer();
    fields(a, i);
    if (a.Insert() != 0) std::exit(1);
    if (i % 1000 == 999 || i == n - 1) BTRCALL(B_END_TRAN, nullptr, nullptr, nullptr, nullptr, 0, 0);
  }
  a.Close();
}

// Deletes both files before refilling them, so each measured run starts from the same records. The
// second table takes the remainder, so an odd count loses nothing: 25 gives 12 addresses and 13
// materials. The closing B_STOP ends the Btrieve session before the caller starts its clock.
void FillRoot(const QString& data, int records) {
  for (const char* file : {"KZ_ADR_1.DAT", "KZ_MAT_1.DAT"})
    if (ReorgFiles::Exists(data + QLatin1String(file))) ReorgFiles::Remove(data + QLatin1String(file));
  Fill(data, "DEB_Table", "KZ_ADR_1.DAT", records / 2, [](TVAccess& a, int i) {
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    a.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    a.SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Kunde %1 GmbH").arg(i));
  });
  Fill(data, "MAT_Table", "KZ_MAT_1.DAT", records - records / 2, [](TVAccess& a, int i) {
    // Zero-padded to six digits: i = 0 gives M000001.
    a.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M%1").arg(i + 1, 6, 10, QLatin1Char('0')));
  });
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
  // value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // Text that is not a number makes atoi return 0, which the lower bound turns into 20 records.
  const int records = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200000;
  QTemporaryDir tmp;
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = tmp.path() + QLatin1Char('/');
  BTRVI::UserDataDir = BTRVI::RootPath;
  // The trailing slash is needed because file names are appended directly to this path.
  const QString data = tmp.path() + QStringLiteral("/DATA/BASE/");
  BTRVI::DataDir = data;
  QDir().mkpath(data);
  std::string error;
  if (!dict::WriteDictionaryFiles(data.toStdString(), dict::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = data;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = data;
  btrv::TDM_Btrieve module;
  // The lambda holds a reference to settings, so settings must be declared before module and
  // outlive it.
  module.SetSettingsSource([&] { return settings; });
  module.SetConfirmHandler([](const QString&) { return true; });
  btrv::DM_Btrieve = &module;
  TForm_Controll controll;
  FormControll = &controll;
  // Answers message boxes without a user: Yes where that button is offered, otherwise OK.
  Messages::SetHook([](const TMessageRecord& m) { return int(m.Buttons & mbYes ? mrYes : mrOk); });

  std::printf("filling %d records...\n", records);
  FillRoot(data, records);
  TReorgContext silent;
  TReorgSteps steps(silent);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < int(TReorgSteps::ItemCaptions().size()); ++i) steps.RunItem(i);
  const double plain = double(t.nsecsElapsed()) / 1e6;
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);

  std::printf("filling %d records again...\n", records);
  FillRoot(data, records);
  double shown = 0;
  {
    TReorgForm form(nullptr);
    form.EndProgram = [] {};
    form.show();
    QCoreApplication::processEvents();
    form.SB1Click();
    // Fires only while events are being processed, so it acts during the click handler below. The
    // first tick that finds Info visible takes the time and closes it; polling every 5 ms can add
    // about that much to the result.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (form.Info && form.Info->isVisible()) {
        shown = double(t.nsecsElapsed()) / 1e6;
        form.Info->close();
      }
    });
    closer.start();
    // Restarted here so that building and showing the form are not counted.
    t.restart();
    form.B_GReorgClick();
    // Stops a run that skipped the material from being reported as a fast one.
    if (!form.LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Material"))) {
      std::fprintf(stderr, "the window's run did not rebuild the material\n");
      return 1;
    }
    form.FRestartNeeded = false;
  }
  // The ratio is only printed: 1100 ms against 1000 ms shows 1.10, and a value above the target
  // still exits with 0.
  std::printf("full run of %d records through the shown window: %.1f ms, through the steps with the silent context "
              "%.1f ms, ratio %.2f (target <= 1.1)\n",
              records, shown, plain, shown / plain);
  // Both globals point to locals of main, so they are cleared before those objects are destroyed.
  FormControll = nullptr;
  btrv::DM_Btrieve = nullptr;
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  return 0;
}
