// The demo's maintenance invoice R-1100 printed as a new user prints it: the dialog "Dokumente
// drucken" on the program's real run (band engine, totals, end bands, bookings), the printer
// "PDF-Datei", and the PDF read back with pdftotext. Every position line multiplies out, the
// payment terms stand on the paper, and a number another station already booked is refused.
// With SERVALO_LOOK_DIR set the PDF is copied there for a look.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "Bookings.h"
#include "DemoRoot.h"
#include "DocBandEngine.h"
#include "DocPrint.h"
#include "DocPrintCall.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "PaymentTermTexts.h"
#include "PdfPrinterSetup.h"
#include "SummaryBands.h"
#include "TFakePrinterBackend.h"
#include "TPdfPrinter.h"
#include "TPrinters.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"

namespace {

double GermanNumber(QString text) {
  text.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
  return text.toDouble();
}

class DemoInvoicePdf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Root = Dir.path() + QStringLiteral("/root");
    ASSERT_TRUE(MakeDemoRootWithUserFolder(Root));
    BTRVI::UserName = QStringLiteral("Demo");
    FormControll = &FC;
    Para = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(FC));
    Para->FormCreate();
    GetFir_Para = Para.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (!(m.Buttons & mbYes)) return int(mrOk);
      // A new number for an invoice that has one: yes; overwriting a journal entry: never.
      return int(m.Text.contains(QStringLiteral("im Journal schon vorhanden")) ? mrNo : mrYes);
    });
    auto system = std::make_unique<TFakePrinterBackend>();
    system->AddStandardPrinters();
    system->SetDefault(QStringLiteral("Laser"));
    TPrinters::SetBackend(std::make_unique<TPdfPrinter>(std::move(system)));
    RegisterPdfPrinter();
    RegisterDocPrint();
    RegisterDocBandEngine();
    RegisterDocTotals();
    RegisterDocEndBands();
    RegisterDocBookings();
  }
  void TearDown() override {
    TDocBandEngine::SetEndStagesFactory({});
    TPdfPrinter::SetEnvironment({});
    TPrinters::SetBackend(nullptr);
    Messages::SetHook(nullptr);
    GetFir_Para = nullptr;
    Para.reset();
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }

  // A journal entry of the number, written by another station (no project).
  void BookElsewhere(const QString& number) {
    TVAccess jou;
    ASSERT_TRUE(FC.OpenTable(37, &jou));
    jou.ClearBuffer();
    for (const char* f : {"Drucknummer", "NrKey", "DruckNr"}) jou.SetFieldValue(QLatin1String(f), number);
    jou.SetFieldValue(QStringLiteral("DebKonto"), QStringLiteral("10003"));
    jou.SetFieldValue(QStringLiteral("Gesamtpreis"), QStringLiteral("119"));
    ASSERT_EQ(jou.Insert(), 0);
  }
  int JournalEntries(const QString& number) {
    TVAccess jou;
    if (!FC.OpenTable(37, &jou)) return -1;
    int n = 0;
    for (int s = jou.GetFirst(); s == 0; s = jou.GetNext())
      if (jou.FieldValue(QStringLiteral("Drucknummer")).trimmed() == number) ++n;
    return n;
  }
  QString CounterNext() {
    TVAccess fir;
    if (!FC.OpenTable(0, &fir)) return {};
    fir.ClearBuffer();
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    if (fir.GetEqual() != 0) return {};
    return QString::number(fir.FieldValue(QStringLiteral("RechnNr")).trimmed().toLongLong() + 1);
  }

  // Opens the dialog on R-1100 as the page editor does and runs `act` on it.
  void OpenInvoice(const std::function<void(TDocPrint&)>& act) {
    TVAccess head;
    ASSERT_TRUE(ReadDemoHead(FC, head, QStringLiteral("1100")));
    TDocPrintCall call;
    call.HeadPosition = head.Position();
    call.DocType = QStringLiteral("Rechnung");
    call.Copies = 1;
    call.Maintenance = true;
    call.ProjectKey = QStringLiteral("1100");
    call.HeadInvoiceNo = QStringLiteral("R-1100");
    bool acted = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TDocPrint*>(QApplication::activeModalWidget());
      if (!dialog) return;
      acted = true;
      act(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_TRUE(ShowDocPrint(nullptr, call));
    EXPECT_TRUE(acted);
  }
  void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // Prints on "PDF-Datei"; the PDF's text, page by page as pdftotext lays it out.
  QString PrintToPdf(TDocPrint& d) {
    auto* printer = d.findChild<QComboBox*>(QStringLiteral("PrinterList"));
    if (!printer || printer->findText(QStringLiteral("PDF-Datei")) < 0) return {};
    printer->setCurrentIndex(printer->findText(QStringLiteral("PDF-Datei")));
    Click(d.PrintButton());
    const QFileInfoList pdfs = QDir(BTRVI::UserDataDir + QStringLiteral("PDF")).entryInfoList({QStringLiteral("*.pdf")});
    if (pdfs.isEmpty()) return {};
    Pdf = pdfs.front().absoluteFilePath();
    if (const QString look = qEnvironmentVariable("SERVALO_LOOK_DIR"); !look.isEmpty())
      QFile::copy(Pdf, look + QStringLiteral("/R-1100.pdf"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // The material position of the article: priced at factor 1,5 over its cost, so that what is
  // charged differs from what it costs (as for a bill of materials or a typed price).
  void PriceAboveCost(const QString& article) {
    TVAccess pos;
    ASSERT_TRUE(FC.OpenTable(20, &pos));
    pos.SetIndexNumber(3);
    pos.ClearBuffer();
    pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
    pos.SetFieldValue(QStringLiteral("POS_KONTO"), article);
    ASSERT_EQ(pos.GetEqual(), 0);
    for (int l = 1; l <= 3; ++l) pos.SetFieldValue(QStringLiteral("FAKTOR2%1").arg(l), QStringLiteral("1,5"));
    ASSERT_EQ(pos.Update(), 0);
  }

  QTemporaryDir Dir;
  QString Root, Pdf;
  TForm_Controll FC;
  std::unique_ptr<TGetFir_Para> Para;
  QStringList Shown;
};

TEST_F(DemoInvoicePdf, PositionsMultiplyOutAndTheTermsArePrinted) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      << "pdftotext (poppler-utils, scripts/install-deps) is needed to read the PDF back";
  ASSERT_NO_FATAL_FAILURE(PriceAboveCost(QStringLiteral("1040")));
  QString text;
  OpenInvoice([&](TDocPrint& d) {
    // The company's payment-term texts are offered; the user picks the first.
    QListWidget* terms = d.SkontoPanel()->List();
    ASSERT_GE(terms->count(), 2);
    QTest::mouseClick(terms->viewport(), Qt::LeftButton, {}, terms->visualItemRect(terms->item(0)).center());
    ASSERT_TRUE(terms->item(0)->isSelected());
    text = PrintToPdf(d);
  });
  ASSERT_FALSE(text.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();

  // A position line: number, quantity, unit, text, unit price, total.
  static const QRegularExpression line(
      QStringLiteral("^\\s*\\d+\\s+(\\d[\\d.]*,\\d{2,3})\\s+\\S+\\s+(.+?)\\s{2,}(\\d[\\d.]*,\\d{2})\\s+(\\d[\\d.]*,\\d{2})\\s*$"));
  int positions = 0;
  for (const QString& l : text.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = line.match(l);
    if (!m.hasMatch()) continue;
    ++positions;
    const double q = GermanNumber(m.captured(1)), u = GermanNumber(m.captured(3)), t = GermanNumber(m.captured(4));
    EXPECT_GT(u, 0) << l.toStdString();
    EXPECT_NEAR(TForm_Controll::Round2(q * u), t, 0.005) << l.toStdString();
  }
  EXPECT_GE(positions, 30) << text.toStdString();
  // The seal of 11,70 at factor 1,5: its printed unit price is the charged 17,55.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("Dichtung Rückstauklappe\\s+17,55\\s+17,55")).match(text).hasMatch())
      << text.toStdString();
  // No catalogue number on a line of its own without "mit Artikelnr.".
  static const QRegularExpression catalogue(QStringLiteral("^\\s*(100|10[0-9]{2})\\s*$"), QRegularExpression::MultilineOption);
  EXPECT_FALSE(catalogue.match(text).hasMatch()) << catalogue.match(text).captured(0).toStdString();
  // The customer's terms: 2 % within 14 days, net within 30, dated from the invoice date.
  const QDate invoiceDate = QDate::currentDate();
  const QString discountDate = invoiceDate.addDays(14).toString(QStringLiteral("dd.MM.yyyy"));
  const QString dueDate = invoiceDate.addDays(30).toString(QStringLiteral("dd.MM.yyyy"));
  EXPECT_TRUE(text.contains(QStringLiteral("Zahlbar bis %1 mit 2 % Skonto").arg(discountDate))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("oder bis %1 ohne Abzug.").arg(dueDate))) << text.toStdString();
  // The address of the customer.
  EXPECT_TRUE(text.contains(QStringLiteral("Max Mustermann")));
  EXPECT_TRUE(text.contains(QStringLiteral("70173 Stuttgart")));
  EXPECT_EQ(JournalEntries(QStringLiteral("R-1100")), 1);
}

TEST_F(DemoInvoicePdf, ANumberAnotherStationBookedIsRefusedAndNeverBookedTwice) {
  const QString next = CounterNext();
  ASSERT_FALSE(next.isEmpty());
  BookElsewhere(next);
  OpenInvoice([&](TDocPrint& d) {
    Shown.clear();
    Click(d.NextNumberButton());
    EXPECT_TRUE(Shown.contains(QStringLiteral("Die Rechnungsnummer ist bereits im Journal vorhanden!")))
        << Shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("Die Rechnungsnummer wurde NICHT geändert.")));
    EXPECT_EQ(d.NumberEdit()->text(), QStringLiteral("R-1100"));
    EXPECT_FALSE(PrintToPdf(d).isEmpty());
  });
  EXPECT_EQ(JournalEntries(next), 1);
  EXPECT_EQ(JournalEntries(QStringLiteral("R-1100")), 1);
  // The demo's own samples stay below the counter: a number drawn in the demo is a new one.
  for (const char* sample : {"2100001", "2100012", "2100022"}) EXPECT_LT(QString::fromLatin1(sample).toLongLong(), next.toLongLong());
}

}  // namespace
