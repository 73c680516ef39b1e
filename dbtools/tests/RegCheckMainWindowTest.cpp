// The engine settings check as the main window runs it: from "Hilfe" → "Datenbanküberprüfung",
// and the program's end after changed settings; "Hilfe" → "Konvertierung" opens the conversion.
#include "AppCoreFixture.h"
#include "ConversionWindows.h"
#include "REGEintragCheck.h"
#include "WartKonvForm.h"
#include "ZRFunctions.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class RegCheckMainWindowTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
  }
  void TearDown() override {
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  QString FOldDir;
};

QAction* Entry(QWidget* w, const QString& text) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

TEST_F(RegCheckMainWindowTest, TheMenuShowsTheCheckAndChangedSettingsEndTheProgram) {
  int logoffs = 0;
  ZRFunctions::SetLogoffHandler([&] { ++logoffs; });
  THauptform hf({});
  ASSERT_FALSE(hf.StopRequested);
  QStringList seen;
  RegisterConversionWindows(&hf, [&](QDialog* d) {
    QTimer::singleShot(0, d, [&, d] {
      seen << (d->isVisible() ? d->windowTitle() : QStringLiteral("unsichtbar"));
      for (auto* b : d->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Beenden")) QTest::mouseClick(b, Qt::LeftButton);
    });
    return d->exec();
  });
  QAction* check = Entry(&hf, QStringLiteral("Datenbanküberprüfung"));
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->isEnabled());

  // Our engine with no engine settings: shown, nothing to change, the program goes on.
  check->trigger();
  EXPECT_EQ(seen, QStringList{"Datenbanküberprüfung"});
  EXPECT_FALSE(hf.StopRequested);

  // A 6.15 engine whose settings are corrected: "Beenden" asks to end the program.
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf8(RegCheck::BtrieveSettingsKey), true));
    reg.WriteInteger(QStringLiteral("Compression Buffer Size"), 1024);
  }
  BTRVI::EngineMajorVersion = 6;
  BTRVI::EngineVersionText = QStringLiteral("6.15");
  FAnswer = mrYes;
  check->trigger();
  EXPECT_EQ(seen.size(), 2);
  EXPECT_TRUE(hf.StopRequested);
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Damit die Datenbankänderungen wirksam werden,\r\nmuss Windows einige "
                                                "Einstellungen neu laden.\r\nDazu wird der aktuelle Benutzer abgemeldet.\r\n\r\n"
                                                "Abmeldevorgang jetzt durchführen?")));
  EXPECT_EQ(logoffs, 1);
  ZRFunctions::SetLogoffHandler({});
}

TEST_F(RegCheckMainWindowTest, KonvertierungOpensTheConversionWindow) {
  THauptform hf({});
  QAction* entry = Entry(&hf, QStringLiteral("&Konvertierung"));
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->isEnabled());  // nothing registered yet
  RegisterConversionWindows(&hf, [](QDialog*) { return 0; });
  EXPECT_TRUE(entry->isEnabled());
  hf.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hf));
  FAnswer = mrYes;  // "Wartungsdaten wurden schon konvertiert! Konvertierung nochmal starten?"
  entry->trigger();
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Wartungsdaten wurden schon konvertiert!\rKonvertierung nochmal starten?")));
  auto* w = hf.findChild<TWartKonv*>(QStringLiteral("WartKonv"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvilan Wartungskonvertierung"));  // the window's own caption
  EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
}

}  // namespace
