// The list-print dialogs of customers, suppliers and staff offscreen over a small data root:
// what each kind shows, the sort table and range fields handed to the finder, print, preview
// and close.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "AddressListPrint.h"
#include "BTRVIParams.h"
#include "DebListSel.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "FormText.h"
#include "KreListSel.h"
#include "Messages.h"
#include "PERListSel.h"
#include "QRExport.h"
#include "TableDefinitions.h"
#include "ZRGetReport.h"

using namespace report;

namespace {

// A list form of one band printing account and name of each record.
QByteArray ListForm() {
  const QString text = QStringLiteral(
      "object F: TZRHostForm\n object R: TZRQuickRep\n  object D: TQRBand\n   Height = 20\n"
      "   BandType = rbDetail\n   Hint = 'DetailBand'\n"
      "   object K: TZRDBLabel\n    Left = 0\n    Top = 0\n    Width = 150\n    Height = 17\n"
      "    VAFieldName = 'Konto'\n    VarName = 'konto'\n    Datatype = pftString\n    Format = ''\n   end\n"
      "   object N: TZRDBLabel\n    Left = 200\n    Top = 0\n    Width = 150\n    Height = 17\n"
      "    VAFieldName = 'Ort'\n    VarName = 'ort'\n    Datatype = pftString\n    Format = ''\n   end\n"
      "  end\n end\nend\n");
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  return bytes;
}

class TAddressListPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    BTRVI::DataDir = Root() + QStringLiteral("DATA\\BASE\\");
    ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("DATA/BASE")));
    ASSERT_TRUE(QDir().mkpath(FormsDir()));
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((Root() + QStringLiteral("DATA/BASE/")).toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrOk);
    });
    TQRPrinter::SetPrintPdfHandler([this](const QString&, const TQRPrintJob&, bool*, QString*) {
      ++Printed;
      return true;
    });
    TQuickRep::SetPreviewFactory([this](TQuickRep* r, TQRPrinter*, const TPreviewOptions& o) {
      ++Previews;
      PreviewOptions = o;
      PreviewReportOptions = r->Options();
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    TQRPrinter::SetPrintPdfHandler({});
    TQuickRep::SetPreviewFactory({});
    QDir::setCurrent(QDir::tempPath());
    BTRVI::ResetToInitialValues();
  }
  QString Root() const { return Dir.path() + QLatin1Char('/'); }
  QString FormsDir() const { return Root() + QStringLiteral("system/form"); }
  void WriteForm(const QString& name) {
    QFile f(FormsDir() + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ListForm());
  }
  void WriteAllForms() {
    for (const char* n : {"Liste.FR1", "Liste.FR2", "Liste.FR3"}) WriteForm(QString::fromLatin1(n));
  }
  // Inserts address records of a view (the kind letter is the view's own).
  void Seed(int fileNumber, const QString& kz, const std::vector<std::map<QString, QString>>& rows) {
    TForm_Controll fc;
    TVAccess a;
    ASSERT_TRUE(fc.OpenTable(fileNumber, &a));
    for (const auto& row : rows) {
      a.ClearBuffer();
      ASSERT_TRUE(a.SetFieldValue(QStringLiteral("KZ"), kz));
      for (const auto& [k, v] : row) ASSERT_TRUE(a.SetFieldValue(k, v)) << k.toStdString();
      ASSERT_EQ(a.Insert(), 0) << a.ErrorText().toStdString();
    }
    a.Close();
  }
  static std::unique_ptr<TAddressListDialog> Make(TAddressListKind kind) {
    switch (kind) {
      case TAddressListKind::Customers: return std::make_unique<TKdAusgabe>();
      case TAddressListKind::Suppliers: return std::make_unique<TKreAusgabe>();
      case TAddressListKind::Staff: return std::make_unique<TPerAusgabe>();
    }
    return nullptr;
  }
  // The texts the last run put on its pages.
  static QStringList Texts(TZRGetReport* finder) {
    QStringList out;
    const TPageStore& pages = finder->Report()->PageStore();
    for (int p = 0; p < pages.PageCount(); ++p)
      for (const TPageItem& i : pages.Page(p).Items)
        if (i.Kind == TPageItemKind::Text) out << i.Text;
    return out;
  }

  QTemporaryDir Dir;
  QStringList Shown;
  int Printed = 0, Previews = 0;
  TPreviewOptions PreviewOptions;
  int PreviewReportOptions = 0;
};

const TAddressListKind kKinds[] = {TAddressListKind::Customers, TAddressListKind::Suppliers, TAddressListKind::Staff};

TEST_F(TAddressListPrint, EachKindShowsItsOwnTextsPresetsAndFinderSetup) {
  struct Expected {
    TAddressListKind Kind;
    const char* Title;
    const char* StreetItem;
    const char* From;
    const char* To;
    const char* StreetCaption;
    const char* DBName;
    char Select;
    int Keys;
    bool Customers;
    int AccountLength;
  };
  const Expected cases[] = {
      {TAddressListKind::Customers, "Kunden", "nach Straße", "10000", "69999", "Staße", "Kunden", 'D', 7, true, 8},
      {TAddressListKind::Suppliers, "Lieferanten", "nach Strasse", "70000", "99999", "Straße", "Lieferanten", 'K', 4,
       false, 32767},
      {TAddressListKind::Staff, "Personal", "nach Strasse", "0000", "9999", "Straße", "Personal", 'P', 4, false, 8},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.Title);
    auto d = Make(c.Kind);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Drucken"));
    EXPECT_EQ(d->TitleLabel->text(), QString::fromUtf8(c.Title));
    EXPECT_EQ(d->SortGroup->title(), QStringLiteral("Sortierung"));
    EXPECT_EQ(d->SortItems[0]->text(), QStringLiteral("nach Konto-Nr."));
    EXPECT_EQ(d->SortItems[2]->text(), QString::fromUtf8(c.StreetItem));
    EXPECT_EQ(d->SortItems[3]->text(), QStringLiteral("nach Ort"));
    EXPECT_TRUE(d->SortItems[0]->isChecked());
    EXPECT_EQ(d->FromEdits[0]->text(), QString::fromLatin1(c.From));
    EXPECT_EQ(d->ToEdits[0]->text(), QString::fromLatin1(c.To));
    EXPECT_EQ(d->FromEdits[2]->text(), QStringLiteral("00000"));
    EXPECT_EQ(d->ToEdits[2]->text(), QStringLiteral("999999"));
    EXPECT_EQ(d->ToEdits[1]->text(), QStringLiteral("ü"));
    EXPECT_EQ(d->Panels[3]->title(), QString::fromUtf8(c.StreetCaption));
    EXPECT_EQ(d->FromEdits[0]->maxLength(), c.AccountLength);
    EXPECT_EQ(d->TurnoverFrom != nullptr, c.Customers);
    EXPECT_EQ(d->RemarkGroup != nullptr, c.Customers);
    EXPECT_FALSE(d->PrinterLabel->text().isEmpty());
    EXPECT_EQ(d->PrinterLabel->toolTip(), d->PrinterLabel->text());
    EXPECT_EQ(d->PrintButton->text(), QStringLiteral("&Drucken"));
    EXPECT_EQ(d->PreviewButton->text(), QStringLiteral("&Anzeigen"));
    EXPECT_EQ(d->CloseButton->text(), QStringLiteral("Be&enden"));
    TZRGetReport* f = d->Finder();
    EXPECT_EQ(f->DBName(), QString::fromLatin1(c.DBName));
    EXPECT_EQ(f->VASelect(), QLatin1Char(c.Select));
    EXPECT_EQ(f->VAKeys.size(), c.Keys);
    EXPECT_EQ(f->VASelKey, QStringLiteral("KZ"));
    EXPECT_EQ(f->IndexNumber(), 0);
    EXPECT_FALSE(f->Euro());
    EXPECT_EQ(f->VAccess1.data(), &d->Addresses);
    EXPECT_TRUE(d->Addresses.IsOpen());
    EXPECT_EQ(f->VAccess2.data(), c.Customers ? &d->Extended : nullptr);
    EXPECT_EQ(d->Extended.IsOpen(), c.Customers);
  }
  // Customer mode widens the customers' default range to its eight-digit accounts.
  BTRVI::FenuroMode = true;
  EXPECT_EQ(Make(TAddressListKind::Customers)->ToEdits[0]->text(), QStringLiteral("99999999"));
  EXPECT_EQ(Make(TAddressListKind::Suppliers)->ToEdits[0]->text(), QStringLiteral("99999"));
}

}  // namespace
