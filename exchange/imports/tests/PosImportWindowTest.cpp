// The window "Positionsimport" as a user works it, opened from the real page editor on the demo
// offer A-1001 with the demo's data-exchange folder: the keys and the button that open it, its
// buttons, the preset menu, the settings panel with a constant mapping and its saving, the
// transfer into the document and the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QMultiMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "BTRVIParams.h"
#include "PosImportWindow.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImport.h"
#include "PosImportCall.h"
#include "PosImportLogic.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "VAccessCompanyStore.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"

namespace {

class PosImportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPosImportWindow();  // as the program does at its start
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // The company's directories as the start-up reads them.
    TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(*FC));
    ASSERT_TRUE(para.ReadPaths());
    Exchange = root + QStringLiteral("/AUSTAUSCH/");
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return (m.Buttons & mbYes) ? Answer : int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    SetSearchFktHook([](QWidget*, TSearchFktCall& call) {
      call.KommNr = QStringLiteral("1001");
      return true;
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtAngebot;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
    TPageEditor::RegisterPageViewCommands();
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->resize(1000, 760);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    WaitForPass();
  }
  void TearDown() override {
    delete Editor.data();
    TPosImpForm::SetFileDialogHook({});
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  }
  // The positions the layout pass has laid out (once it has laid out any).
  int Positions() {
    for (int i = 0; i < 200 && Editor->LayoutThread()->NavigationLines().isEmpty(); ++i) QTest::qWait(25);
    int n = 0;
    for (const QString& line : Editor->LayoutThread()->NavigationLines())
      if (line.startsWith(QLatin1Char('P'))) ++n;
    return n;
  }
  // Opens the window with Open and runs Body inside it once it is shown; a window Body leaves
  // open is closed with "&Beenden".
  void InWindow(const std::function<void()>& open, const std::function<void(TPosImpForm*)>& body) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* w = qobject_cast<TPosImpForm*>(QApplication::activeModalWidget());
      if (ran || !w || !w->isVisible()) return;
      ran = true;
      poll.stop();
      body(w);
      if (w->isVisible()) w->Beenden();
    });
    poll.start(20);
    open();
    // A key's command runs once its event has returned.
    for (int i = 0; i < 150 && !ran; ++i) QTest::qWait(20);
    poll.stop();
    EXPECT_TRUE(ran) << "the window did not open";
  }
  void OpenByButton(const std::function<void(TPosImpForm*)>& body) {
    ASSERT_TRUE(Editor->butPosImport->isVisible() && Editor->butPosImport->isEnabled());
    InWindow([this] { QTest::mouseClick(Editor->butPosImport, Qt::LeftButton); }, body);
  }
  static QPushButton* ButtonByText(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  static void Click(QWidget* w, const QString& text) {
    QPushButton* b = ButtonByText(w, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static void ClickItem(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->scrollToItem(items[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  }
  // Opens the preset menu with "Funktionen" and clicks the entry Text.
  static void ChooseInMenu(TPosImpForm* w, const QString& text) {
    Click(w, QStringLiteral("Funktionen"));
    QMenu* menu = w->PresetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == text) chosen = a;
    ASSERT_NE(chosen, nullptr) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    QTest::qWait(20);
  }
  static QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  int Answer = mrYes;
  QString Exchange;
};

// The price and total each position band shows, by its first text line.
struct TShownPrice {
  double Quantity = 0, Price = 0, Total = 0;
};

QMultiMap<QString, TShownPrice> ShownPrices(TPageEditor& editor) {
  QMultiMap<QString, TShownPrice> shown;
  for (TZRCustomBand* b : editor.CurrentPage()->Bands)
    if (auto* pos = qobject_cast<TZRPosBand*>(b); pos && pos->TextEdit()) {
      const auto& v = pos->Values();
      shown.insert(pos->TextEdit()->toPlainText().section(QLatin1Char('\n'), 0, 0),
                   {v.EditQuantity, v.EditPrice, v.EditTotal});
    }
  return shown;
}

// Each imported article as the import hands it over (kind, number, unit, text, quantity,
// purchase and sales price) and the price the offer gives it with its factors 1 and its wage of
// 60,00 an hour.
TEST_F(PosImportWindowTest, HandedOverArticlesArePricedByTheOffer) {
  struct TCase {
    char Kind;
    const char *Number, *Unit, *Text;
    double Quantity, Ek, Vk, Price;
  };
  const TCase cases[] = {
      {'M', "1000", "m", "Kupferrohr 15 x 1 mm", 12, 6.86, 9.80, 6.86},    // the purchase price as net cost
      {' ', "", "Psch", "Entsorgung Altkessel", 1, 80, 120, 80},            // free: priced from its net cost
      {' ', "", "Psch", "Nur Verkaufspreis", 2, 0, 120, 120},               // free, sales price only: fixed
      {'S', "200", "m", "Kupferrohr 15 mm verlegen", 12, 0, 14.50, 13.60},  // the service's wage and minutes
  };
  SetPosImportHook([&](QWidget*, TPosImpCall& call) {
    for (const TCase& c : cases)
      EXPECT_TRUE(PosImport::DoFoundArticle(call, nullptr, 0, QString(), c.Kind == ' ' ? QChar(0) : QLatin1Char(c.Kind),
                                            QString::fromLatin1(c.Number), QString::fromLatin1(c.Unit),
                                            QString::fromUtf8(c.Text), QString(), QString(), QString(), c.Quantity, c.Ek,
                                            c.Vk, 0, false))
          << c.Text;
  });
  QTest::mouseClick(Editor->butPosImport, Qt::LeftButton);
  SetPosImportHook({});
  WaitForPass();
  const QMultiMap<QString, TShownPrice> shown = ShownPrices(*Editor);
  for (const TCase& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    // The demo's own position "Kupferrohr 15 x 1 mm" (9,80) stands beside the imported one.
    bool found = false;
    for (const TShownPrice& p : shown.values(text))
      if (p.Quantity == c.Quantity && std::abs(p.Price - c.Price) < 0.005) {
        found = true;
        EXPECT_NEAR(p.Total, c.Price * c.Quantity, 0.005) << c.Text;
      }
    EXPECT_TRUE(found) << c.Text << ": " << shown.value(text).Price;
  }
}

TEST_F(PosImportWindowTest, AltF2AndPosImportOpenItWithTheDemoFilesFivePositions) {
  auto check = [this](TPosImpForm* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Positionsimport (POSIMPORT.CSV)"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->minimumSize(), QSize(690, 250));
    EXPECT_TRUE(w->Memo1->isReadOnly());
    EXPECT_TRUE(QFontInfo(w->Memo1->font()).fixedPitch());
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    const QStringList lines = w->Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("M  1000 ")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("Entsorgung Altkessel")));
    // Every button of the bar on screen at the smallest size; the other imports' wait.
    w->resize(690, 250);
    QTest::qWait(10);
    struct TButton {
      const char* Text;
      bool Enabled;
    };
    for (const TButton& b : {TButton{"&Übernahme", true}, {"&Zwischenablage", true}, {"Funktionen", true},
                             {"UGL-Import", false}, {"UGS-Import", false}, {"Vorlek-Import", false},
                             {"LTZ-Import", false}, {"&Beenden", true}}) {
      QPushButton* button = ButtonByText(w, QString::fromUtf8(b.Text));
      ASSERT_NE(button, nullptr) << b.Text;
      EXPECT_EQ(button->isEnabled(), b.Enabled) << b.Text;
      const QRect r(button->mapTo(w, QPoint(0, 0)), button->size());
      EXPECT_TRUE(w->rect().contains(r)) << b.Text;
    }
    EXPECT_LT(ButtonByText(w, QStringLiteral("LTZ-Import"))->mapTo(w, QPoint()).x(),
              ButtonByText(w, QStringLiteral("&Beenden"))->mapTo(w, QPoint()).x());
  };
  // Alt+F2 on a position of the document, as typed.
  TZRCustomBand* position = nullptr;
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if (!position && qobject_cast<TZRPosBand*>(b)) position = b;
  ASSERT_NE(position, nullptr);
  Editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));
  Editor->SetActiveBand(position->BandNumber());
  QTest::qWait(20);
  ASSERT_EQ(Editor->GetActiveBand(false), position);
  if (auto* pos = qobject_cast<TZRPosBand*>(position); pos && pos->TextEdit()) pos->TextEdit()->setFocus();
  QTest::qWait(5);
  InWindow(
      [this] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Editor.data();
        QTest::keyClick(target, Qt::Key_F2, Qt::AltModifier);
      },
      check);
  OpenByButton(check);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PosImportWindowTest, UebernahmeInsertsTheFivePositionsAndCloses) {
  const int before = Positions();
  int inserted = -1;
  bool closed = false;
  OpenByButton([&](TPosImpForm* w) {
    Click(w, QStringLiteral("&Übernahme"));
    inserted = w->Call().InsertedCount;
    closed = !w->isVisible();
  });
  EXPECT_EQ(inserted, 5);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Übernahme beendet.")}));
  WaitForPass();
  EXPECT_EQ(Positions(), before + 5);
  EXPECT_TRUE(QFile::exists(Exchange + QStringLiteral("POSIMPORT.CSV")));  // the preset keeps it
  // The positions as they are laid out again from the file: quantities and texts taken over.
  QStringList shown;
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if (auto* pos = qobject_cast<TZRPosBand*>(b))
      shown << QStringLiteral("%1 %2").arg(pos->Values().EditQuantity).arg(pos->TextEdit() ? pos->TextEdit()->toPlainText().section(QLatin1Char('\n'), 0, 0) : QString());
  for (const char* want : {"12 Kupferrohr 15 x 1 mm", "8 Pressfitting Bogen 90°", "1 Gas-Brennwertkessel 24 kW",
                           "12 Kupferrohr 15 mm verlegen", "1 Entsorgung Altkessel"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(want))) << want << " in " << shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("0 "))) << shown.join(QStringLiteral(" | ")).toStdString();  // none empty
  // Each is priced, and its total follows its price.
  const QMultiMap<QString, TShownPrice> prices = ShownPrices(*Editor);
  for (const char* text : {"Kupferrohr 15 x 1 mm", "Pressfitting Bogen 90°", "Gas-Brennwertkessel 24 kW",
                           "Kupferrohr 15 mm verlegen", "Entsorgung Altkessel"})
    for (const TShownPrice& p : prices.values(QString::fromUtf8(text))) {
      EXPECT_GT(p.Price, 0) << text;
      EXPECT_NEAR(p.Total, std::round(p.Price * p.Quantity * 100) / 100, 0.005) << text;
    }
}

TEST_F(PosImportWindowTest, FunktionenListsThePresetsAndAChoiceBecomesTheDefault) {
  OpenByButton([&](TPosImpForm* w) {
    const QPoint mouse = w->mapToGlobal(w->rect().center());
    QCursor::setPos(mouse);
    Click(w, QStringLiteral("Funktionen"));
    QMenu* menu = w->PresetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, QStringList({"Importeinstellungen", "-", "Einstellung", "ARTIKEL.PIM", "AUFSCHLAG.PIM",
                                  "DEFAULT.PIM", "VORLEK.PIM", "-", "Beenden"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[2]->toolTip(), QStringLiteral("Einstellung erstellen & ändern"));
    EXPECT_EQ(menu->actions()[3]->toolTip(), QStringLiteral("Vordefinierte Einstellung."));
    if (QCursor::pos() == mouse) {
      EXPECT_EQ(menu->geometry().top(), mouse.y() - 50);  // 50 pixels above the mouse
    }
    menu->close();
    ChooseInMenu(w, QStringLiteral("AUFSCHLAG.PIM"));
    // VK is EK × 1,19 now: 6,86 × 1,19 = 8,16.
    const QStringList lines = w->Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("      8,16"))) << lines[0].toStdString();
  });
  EXPECT_EQ(ReadFile(Exchange + QStringLiteral("DEFAULT.PIM")), ReadFile(Exchange + QStringLiteral("AUFSCHLAG.PIM")));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PosImportWindowTest, TheSettingsBuildAConstantMappingSaveItAndRestoreTheSize) {
  QSize old;
  const QString saved = Exchange + QStringLiteral("NEU.PIM");
  TPosImpForm::SetFileDialogHook([&](bool save, const QString& folder, const QString& filter) {
    EXPECT_TRUE(save);
    EXPECT_EQ(folder, Exchange);
    EXPECT_EQ(filter, QStringLiteral("Voreinstellung (*.PIM)"));
    return Exchange + QStringLiteral("NEU");  // the extension comes from the window
  });
  OpenByButton([&](TPosImpForm* w) {
    old = w->size();
    ChooseInMenu(w, QStringLiteral("Einstellung"));
    EXPECT_EQ(w->size(), QSize(470, 340));
    EXPECT_TRUE(w->PanelEinstellung->isVisible());
    EXPECT_FALSE(w->PanelTrans->isVisible());
    EXPECT_EQ(w->VonListBox->item(0)->text(), QStringLiteral("00 | KONSTANTE"));
    EXPECT_EQ(w->VonListBox->item(1)->text(), QStringLiteral("01 | Kennzeichen"));
    EXPECT_EQ(w->WriteList->count(), 7);
    EXPECT_FALSE(w->PanelKzuw->isVisible());
    ClickItem(w->VonListBox, QStringLiteral("00 | KONSTANTE"));
    ClickItem(w->NachListBox, QStringLiteral("Einheit"));
    Click(w, QStringLiteral("Zuweisen >"));
    ASSERT_TRUE(w->PanelKzuw->isVisible());
    // Focus arrives through the event loop. The window's own focus widget is asked: the
    // application's follows only an active window, which a loaded offscreen run may not grant.
    for (int i = 0; i < 500 && w->focusWidget() != w->Konstante; ++i) QTest::qWait(10);
    EXPECT_EQ(w->focusWidget(), w->Konstante);
    QTest::keyClicks(w->Konstante, QStringLiteral("Stk"));
    Click(w, QStringLiteral("OK"));
    EXPECT_FALSE(w->PanelKzuw->isVisible());
    ASSERT_EQ(w->WriteList->count(), 8);
    EXPECT_EQ(w->WriteList->item(7)->text(), QStringLiteral("00 | Stk > Einheit"));
    // Two columns joined to one target.
    ClickItem(w->VonListBox, QStringLiteral("02 | Artikelnummer"));
    ClickItem(w->VonListBox, QStringLiteral("04 | Bezeichnung"));
    ClickItem(w->NachListBox, QStringLiteral("Bezeichnung"));
    Click(w, QStringLiteral("Zuweisen >"));
    EXPECT_FALSE(w->PanelKzuw->isVisible());
    EXPECT_EQ(w->WriteList->item(8)->text(), QStringLiteral("02 | Artikelnummer & 04 | Bezeichnung > Bezeichnung"));
    Click(w, QStringLiteral("&Speichern"));
    EXPECT_EQ(w->size(), old);
    EXPECT_TRUE(w->PanelTrans->isVisible());
    EXPECT_EQ(w->Voreinstellung->text(), saved);
  });
  const QString text = ReadFile(saved);
  EXPECT_TRUE(text.startsWith(saved + QStringLiteral("\r\nPOSIMPORT.CSV\r\n;\r\nfalse false\r\nfalse false\r\n2\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("00 | Stk > Einheit\r\n02 | Artikelnummer & 04 | Bezeichnung > Bezeichnung\r\n")));
  EXPECT_EQ(ReadFile(Exchange + QStringLiteral("DEFAULT.PIM")), text);
  // Saved again under its name: asked first; "Nein" keeps the file, DEFAULT.PIM is written.
  TPosImpForm::SetFileDialogHook([&](bool, const QString&, const QString&) { return saved; });
  Answer = mrNo;
  OpenByButton([&](TPosImpForm* w) {
    ChooseInMenu(w, QStringLiteral("Einstellung"));
    w->WriteList->setCurrentRow(8);
    Click(w, QStringLiteral("<Löschen"));
    Click(w, QStringLiteral("&Speichern"));
  });
  EXPECT_TRUE(Shown.contains(QStringLiteral("Voreinstellungen überschreiben!?")));
  EXPECT_EQ(ReadFile(saved), text);
  EXPECT_NE(ReadFile(Exchange + QStringLiteral("DEFAULT.PIM")), text);
  // The settings' "&Beenden" closes the window; the next one has the old size.
  OpenByButton([&](TPosImpForm* w) {
    ChooseInMenu(w, QStringLiteral("Einstellung"));
    EXPECT_EQ(w->size(), QSize(470, 340));
    Click(w, QStringLiteral("&Beenden"));
    EXPECT_FALSE(w->isVisible());
  });
  OpenByButton([&](TPosImpForm* w) { EXPECT_EQ(w->size(), old); });
}

TEST_F(PosImportWindowTest, TheClipboardsPositionsGoOverWithTheUnitStueck) {
  const int before = Positions();
  QApplication::clipboard()->setText(QStringLiteral("ARTIKEL;MENGE;PREIS;ARTIKELNUMMER;LAGERSTELLPLATZ\r\n"
                                                    "Kupferrohr 15 x 1 mm;12;6,86;1000;R-12\r\n"
                                                    "Kleinmaterial;1;12,50\r\n"));
  int inserted = -1;
  OpenByButton([&](TPosImpForm* w) {
    Click(w, QStringLiteral("&Zwischenablage"));
    EXPECT_TRUE(w->Memo1->toPlainText().startsWith(QStringLiteral("ARTIKEL;MENGE")));
    EXPECT_TRUE(w->Memo1->isReadOnly());
    ASSERT_EQ(w->Logic.Buffer.size(), 2u);
    EXPECT_EQ(w->Logic.Buffer[1].Einheit, QStringLiteral("Stück"));
    Click(w, QStringLiteral("&Übernahme"));
    inserted = w->Call().InsertedCount;
  });
  EXPECT_EQ(inserted, 2);
  WaitForPass();
  EXPECT_EQ(Positions(), before + 2);
  // A clipboard of the wrong layout: its message, nothing to take over.
  Shown.clear();
  QApplication::clipboard()->setText(QStringLiteral("Rohr;12"));
  OpenByButton([&](TPosImpForm* w) {
    Click(w, QStringLiteral("Funktionen"));  // any menu opened and closed leaves the buffer
    w->PresetMenu()->close();
    Click(w, QStringLiteral("&Zwischenablage"));
    EXPECT_FALSE(ButtonByText(w, QStringLiteral("&Übernahme"))->isEnabled());
  });
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Falsches Clipboard - Format(Daten) oder keine Daten gefunden!")}));
}

}  // namespace
