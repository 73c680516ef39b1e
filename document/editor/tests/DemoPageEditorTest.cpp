// The demo root's maintenance invoice R-1100 of project 1100, written by mkdataroot: the
// document the page editor opens unasked in maintenance mode, long enough to page through.
#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "Messages.h"
#include "PosValues.h"
#include "TVAccess.h"
#include "ZRLabel.h"
#include "ZRPositionController.h"
#include "ZRStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DemoPageEditor, TheMaintenanceInvoiceHasItsElementsChainedOverSeveralPages) {
  QTemporaryDir dir;
  QString root;
  ASSERT_NO_FATAL_FAILURE(WriteDemoRootTwice(dir, &root));
  TForm_Controll fc;
  FormControll = &fc;
  struct TRestore {
    ~TRestore() {
      TOpenDocument::Clear();
      FormControll = nullptr;
      Messages::SetHook(nullptr);
      BTRVI::ResetToInitialValues();
    }
  } restore;
  TVAccess head, pos, title, lot, text, lines, rich;
  for (auto [n, c] : {std::pair{17, &head}, {20, &pos}, {19, &title}, {18, &lot}, {21, &text}, {23, &lines},
                      {24, &rich}})
    ASSERT_TRUE(fc.OpenTable(n, c)) << n;

  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1100")));
  ASSERT_EQ(head.GetEqual(), 0);
  EXPECT_EQ(head.FieldValue(QStringLiteral("KENNZ")).trimmed(), QStringLiteral("w"));
  // A maintenance head with an invoice number: the editor opens the invoice without asking.
  EXPECT_EQ(head.FieldValue(QStringLiteral("RECHNNR")).trimmed(), QStringLiteral("R-1100"));
  EXPECT_EQ(CheckChain(head, text, QStringLiteral("1100")), QStringList());

  // Walked along its links: pre-text, two lots of two titles of ten positions, closing text.
  QString kinds;
  QStringList titles;
  int32_t preText = 0, closingText = 0;
  TChainWalker walk(text, head.FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt());
  while (walk.Next()) {
    const QString kz = text.FieldValue(QStringLiteral("KZ")).trimmed();
    kinds += kz;
    if (kz == QLatin1String("V")) preText = walk.Position();
    if (kz == QLatin1String("A")) closingText = walk.Position();
    if (kz == QLatin1String("T")) {
      title.SetPosition(walk.Position());
      ASSERT_EQ(title.GetDirect(), 0);
      titles << title.FieldValue(QStringLiteral("LOSNR")).trimmed() + QLatin1Char('.') +
                    title.FieldValue(QStringLiteral("TITELNR")).trimmed();
    }
  }
  EXPECT_EQ(walk.End(), TChainWalker::ceLastElement);
  const QString ten(10, QLatin1Char('P'));
  EXPECT_EQ(kinds, QStringLiteral("VLT") + ten + QLatin1Char('T') + ten + QStringLiteral("LT") + ten +
                       QLatin1Char('T') + ten + QLatin1Char('A'));
  EXPECT_EQ(titles, QStringList({"01.1", "01.2", "02.1", "02.2"}));

  TDocumentTexts texts(&lines, &rich);
  for (auto [at, first] : {std::pair{preText, "Sehr geehrter Herr Mustermann,"},
                           {closingText, "Die nächste Wartung empfehlen wir in zwölf Monaten."}}) {
    QStringList got;
    ASSERT_TRUE(texts.LoadLines(QLatin1Char('T'), QStringLiteral("1100"), QString::number(at), QString(), QString(), got));
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.first(), QString::fromUtf8(first));
  }

  // Laid out with the shipped invoice form, it fills at least three pages.
  TZRFormController form;
  ASSERT_TRUE(form.LoadFormFile(root + QStringLiteral("/SYSTEM/FORM/Rechnung.FDC"), QStringLiteral("Rechnung.FDC")));
  TOpenDocument::SetCurrentAufEbene(1);
  TZRStreamController stream;
  TFormHeightMeasurer measurer;
  {
    TZRPositionController layout;
    layout.SetMeasurer(&measurer);
    layout.Prepare(&stream, &form, &text, &rich, &lines, &pos, &title, &lot, &head);
    layout.PartIndex = 0;
    layout.Restart(true, true);
    QElapsedTimer timer;
    timer.start();
    while (!(layout.Finished() && layout.Sleeping()) && timer.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(layout.Finished());
    EXPECT_GE(layout.PageCounter(), 3);
    EXPECT_EQ(layout.LastStatus(), 0);
  }

  // The position band prices each position from its calculation values: the unit price and total
  // it shows are the ones stored, which the grand total adds up.
  int priced = 0;
  TChainWalker positions(pos, head.FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt());
  while (positions.Next()) {
    if (pos.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("P")) continue;
    const QString name = pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
    SCOPED_TRACE(name.toStdString());
    double price = 0, total = 0;
    ASSERT_TRUE(TVAFieldCodec::ParseNumber(pos.FieldValue(QStringLiteral("PREIS1")).trimmed(), price));
    ASSERT_TRUE(TVAFieldCodec::ParseNumber(pos.FieldValue(QStringLiteral("GESAMT")).trimmed(), total));
    TPosValues values;
    values.Head = &head;
    values.ReadPosition(pos);
    EXPECT_GT(values.EditPrice, 0);
    EXPECT_DOUBLE_EQ(values.EditPrice, price);
    EXPECT_DOUBLE_EQ(values.EditTotal, total);
    ++priced;
  }
  EXPECT_EQ(priced, 40);
}

}  // namespace
