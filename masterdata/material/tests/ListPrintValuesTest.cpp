// The shipped list forms as a user prints them: the article list from "Material drucken" and
// the customer list from the address list dialog, each shown with "&Anzeigen". On the page
// store every value of a detail line must be there and fit its field, so that nothing is cut
// off on the page.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>

#include <ostream>

#include "DebListSel.h"
#include "DefaultForms.h"
#include "FormControll.h"
#include "MATListSel.h"
#include "MasterDataFiles.h"
#include "PageStore.h"
#include "QuickRep.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include "../../../core/tests/TestPrint.h"

namespace {

using namespace report;

void PressListCommand(QWidget* window, const QString& text) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible() && b->isEnabled()) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
      QApplication::processEvents();
      return;
    }
  ADD_FAILURE() << "no command " << text.toStdString();
}

// A text item of the detail band as it is laid out on the page.
struct TLine {
  QString Text;
  bool Fits = false;
};

class ListPrintValues : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    if (HasFatalFailure()) return;
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
    RegisterPrintFormClasses();
    QString error;
    ASSERT_TRUE(InstallDefaultForms(FDir.path() + QStringLiteral("/system/form"), nullptr, &error))
        << error.toStdString();
    // The preview window makes its pages when it opens; here they are made at once.
    TQuickRep::SetPreviewFactory([this](TQuickRep* r, TQRPrinter* printer, const TPreviewOptions&) {
      printer->GeneratePages();
      Collect(*r);
    });
  }
  void TearDown() override {
    TQuickRep::SetPreviewFactory({});
    QDir::setCurrent(QDir::tempPath());
    TMasterDataFiles::TearDown();
  }
  // The detail band's texts with whether each fits its field: the text, laid out with the
  // field's font and flags at the page's 96 dpi, needs no more room than the field has.
  void Collect(TQuickRep& report) {
    static QImage device = [] {
      QImage i(8, 8, QImage::Format_ARGB32);
      i.setDotsPerMeterX(3780);
      i.setDotsPerMeterY(3780);
      return i;
    }();
    const TPageStore& pages = report.PageStore();
    for (int p = 0; p < pages.PageCount(); ++p)
      for (const TPageItem& item : pages.Page(p).Items) {
        if (item.Kind != TPageItemKind::Text || item.Band != QStringLiteral("DetailBand")) continue;
        const double k = 96.0 / 254.0;
        const QRectF room(0, 0, item.Rect.width() * k, item.Rect.height() * k);
        const QRectF needed =
            QFontMetricsF(item.Font, &device).boundingRect(QRectF(0, 0, room.width(), 1e6), item.Flags, item.Text);
        Lines.push_back({item.Text, needed.width() <= room.width() + 0.5 && needed.height() <= room.height() + 0.5});
      }
  }
  QStringList Texts() const {
    QStringList out;
    for (const TLine& l : Lines) out << l.Text;
    return out;
  }
  void ExpectAllFit() const {
    for (const TLine& l : Lines) EXPECT_TRUE(l.Fits) << "cut on the page: " << l.Text.toStdString();
  }
  std::vector<TLine> Lines;
};

TEST_F(ListPrintValues, ArticleListShowsTheSalesPriceOfEveryArticle) {
  AddRow(6, {{"M_Konto", "1000"}, {"Key", "KUPFERROHR"}, {"Bezeichn", "Kupferrohr 15 x 1 mm"}, {"Einheit", "m"},
             {"Verkauf", "9,8"}});
  AddRow(6, {{"M_Konto", "2000"}, {"Key", "HEIZKESSEL"}, {"Bezeichn", "Gas-Brennwertkessel 24 kW"},
             {"Einheit", "Stk"}, {"Verkauf", "3450"}});
  TMATAusgabe w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_NE(w.ZRGetReport1->Report(), nullptr) << "no article form loaded";
  PressListCommand(&w, QStringLiteral("&Anzeigen"));
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("1000"), QStringLiteral("KUPFERROHR"),
                                  QStringLiteral("Kupferrohr 15 x 1 mm"), QStringLiteral("m"), QStringLiteral("9,80"),
                                  QStringLiteral("2000"), QStringLiteral("HEIZKESSEL"),
                                  QStringLiteral("Gas-Brennwertkessel 24 kW"), QStringLiteral("Stk"),
                                  QStringLiteral("3.450,00")}));
  ExpectAllFit();
}

TEST_F(ListPrintValues, CustomerListShowsWholePhoneNumbers) {
  TVAccess customers;
  ASSERT_TRUE(FFc->OpenTable(3, &customers));
  struct Customer {
    const char *konto, *key, *name, *street, *town, *phone;
  } rows[] = {{"10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart", "0711 123456"},
              {"10002", "BAUER", "Bauer GmbH & Co. KG", "Hauptstraße 120", "73728 Esslingen", "0711 93 54 78-0"}};
  for (const Customer& c : rows) {
    customers.ClearBuffer();
    for (const auto& [field, value] : {std::pair{"KZ", "D"}, {"Konto", c.konto}, {"Key", c.key}, {"Bezeichn", c.name},
                                       {"Strasse", c.street}, {"Ort", c.town}, {"Telefon", c.phone}})
      ASSERT_TRUE(customers.SetFieldValue(QString::fromLatin1(field), QString::fromUtf8(value))) << field;
    ASSERT_EQ(customers.Insert(), 0);
  }
  customers.Close();
  TKdAusgabe w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_NE(w.Finder()->Report(), nullptr) << "no customer form loaded";
  PressListCommand(&w, QStringLiteral("&Anzeigen"));
  ASSERT_FALSE(Lines.empty());
  for (const Customer& c : rows) EXPECT_TRUE(Texts().contains(QString::fromLatin1(c.phone))) << c.phone;
  ExpectAllFit();
}

}  // namespace
