#pragma once
// The title and lot bands on a page of the shipped offer form over the document fixture's
// chain: the chain's title and lot views the editor binds these bands to, the position
// controller that moves the sub-records, and helpers that build and read the chain.

#include <QTimer>

#include <functional>
#include <string>

#include "TextBandsFixture.h"
#include "ZRLosBand.h"
#include "ZRPositionContr.h"
#include "ZRTitelBand.h"

class TTitelLosFixture : public TTextBandsFixture {
 public:
  void SetUp() override {
    TTextBandsFixture::SetUp();
    Titles = Open("Titel_Table", "KZ_LTP_1.DAT");
    Lots = Open("LOS_Table", "KZ_LTP_1.DAT");
    ASSERT_TRUE(Titles->IsOpen() && Lots->IsOpen());
    Contr.SetPositionBase(Pos.get());
    Contr.SetLangtextBase(Ptx.get());
    Contr.SetRTFBase(Pxn.get());
    InsertHead();
  }

  // Lots and titles carry a blank position number, every other element without one its own
  // position.
  int32_t Rec(char kind, const char* lot, const char* title, const char* number, const TFieldValues& fields = {}) {
    if ((kind == 'L' || kind == 'T') && !*number) number = " ";
    return Append(kind, QString::fromLatin1(lot), QString::fromLatin1(title), QString::fromLatin1(number), fields);
  }

  // A band bound as the editor binds it: the record at position (0: a new one after current).
  TZRTitelBand* MakeTitle(int32_t position, int32_t current = 0) {
    Page->CurrentPos = current;
    auto* band = new TZRTitelBand(Page, &Contr, Size);
    band->SetRecord(Titles.get(), position, QStringLiteral("1001"));
    Show(band);
    return band;
  }
  TZRLosBand* MakeLot(int32_t position, int32_t current = 0) {
    Page->CurrentPos = current;
    auto* band = new TZRLosBand(Page, &Contr, Size);
    band->SetRecord(Lots.get(), position, QStringLiteral("1001"));
    Show(band);
    return band;
  }
  // A band taken off the page and freed, as the editor does when it drops one (the page's list
  // does not own its bands).
  static void Drop(TZRCustomBand* band) {
    band->RemoveFromPage();
    delete band;
  }
  void Show(TZRCustomBand* band) {
    band->show();
    Page->Realign();
    QApplication::processEvents();
  }

  // Replaces the text of a band's edit as a user does: select all, type, leave the band.
  void TypeNumber(QLineEdit* edit, const QString& number) {
    ASSERT_TRUE(Focus(edit));
    edit->selectAll();
    QTest::keyClicks(edit, number);
  }
  void TypeText(TZRRichEdit* edit, const QString& line1, const QString& line2 = QString()) {
    ASSERT_TRUE(Focus(edit));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, line1);
    if (!line2.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Return);
      QTest::keyClicks(edit, line2);
    }
  }

  // "KZ lot/title/number" of the element at the position.
  std::string At(int32_t position) {
    auto view = Open("POS_Table", "KZ_LTP_1.DAT");
    view->SetPosition(position);
    if (view->GetDirect() != 0) return "unreadable";
    return (view->FieldValue(QStringLiteral("KZ")).trimmed() + QLatin1Char(' ') +
            view->FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char('/') +
            view->FieldValue(QStringLiteral("TITELNR")).trimmed() + QLatin1Char('/') +
            view->FieldValue(QStringLiteral("POSNR")).trimmed())
        .toStdString();
  }
  QString TitleField(int32_t position, const char* field) {
    auto view = Open("Titel_Table", "KZ_LTP_1.DAT");
    return Field(*view, position, field);
  }
  QString LotField(int32_t position, const char* field) {
    auto view = Open("LOS_Table", "KZ_LTP_1.DAT");
    return Field(*view, position, field);
  }

  // Runs open(); the first modal dialog it shows is handed to act (which closes it).
  static void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& act) {
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      timer.stop();
      act(modal);
    });
    timer.start();
    open();
    timer.stop();
  }

  std::unique_ptr<TVAccess> Titles, Lots;
  TZRPositionContr Contr;
};
