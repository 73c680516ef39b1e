// Page heads and feet through the report engine's own run, the carry-over elements, the
// recipient data, the contact placeholder and the fax printer's number.
#include <gtest/gtest.h>

#include <QSet>

#include "BandRecorder.h"
#include "ChainFixture.h"
#include "RichTextTools.h"
#include "TRegistry.h"

namespace {

class DocBandPagesTest : public TChainFixture {
 protected:
  // A form with letterhead, following-page head, both feet and a text band; N texts.
  void BuildForm(int options, int texts) {
    Ctx.Designed->SetOptions(options);
    // The ordinary foot is created as a stored band only when the options restrict it to the last
    // page; the other page bands are always stored.
    const bool footerStored = options & report::onlyLastPageFooter;
    for (const auto& [hint, type, height, stored] :
         {std::tuple{"PageHeader", report::rbPageHeader, 200.0, true},
          std::tuple{"2.PageHeader", report::rbPageHeader, 200.0, true},
          std::tuple{"PageFooter", report::rbPageFooter, 100.0, footerStored},
          std::tuple{"PageUebFooter", report::rbPageFooter, 100.0, true}}) {
      report::TQRCustomBand* band = Band(QLatin1String(hint), type, height, stored);
      Label(band, QStringLiteral("Kopf"), QLatin1String(hint));
    }
    // The engine's binding holds the foot heights separately from the bands, so they must match
    // the 100 used in the table above.
    Ctx.Bind.PageFooterHeight = Ctx.Bind.PageUebFooterHeight = 100;
    Label(Band(QStringLiteral("Text"), report::rbDetail, 100), QStringLiteral("T"), QStringLiteral("Text"));
    // The texts are chained in the order they are created, which makes the number of texts the
    // only thing that decides how many pages are filled.
    std::vector<int32_t> chain;
    for (int i = 0; i < texts; ++i) chain.push_back(AddText());
    Chain(chain);
  }
  // Per page, the page bands that printed on it ("-" for none), joined by "+".
  QStringList PageBands(const report::TPageStore& pages, const QStringList& hints) {
    QStringList out;
    // A band counts as printed when at least one item on the page bears its hint, so bands need an
    // element to be seen here; BuildForm gives each one a label. Several items of one band still
    // yield one entry.
    for (const report::TPage& page : pages.Pages()) {
      QStringList found;
      for (const QString& hint : hints)
        if (std::any_of(page.Items.begin(), page.Items.end(), [&](const report::TPageItem& i) { return i.Band == hint; }))
          found << hint;
      out << (found.isEmpty() ? QStringLiteral("-") : found.join(QLatin1Char('+')));
    }
    return out;
  }
  // Prints the form and returns the foot found on each page, so the length of the list also checks
  // the page count.
  QStringList Run() {
    TBandRecorder rec(MakeEngine(), *Ctx.Designed, {"Text"});
    EXPECT_TRUE(rec.Run());
    return PageBands(Ctx.Designed->PageStore(), {"PageFooter", "PageUebFooter"});
  }
};

// Sixty texts fill three pages and five fill one. On a single page that page is both first and
// last, and the ordinary foot is expected under all four option sets. With both restrictions set,
// page one of three has no foot at all, the middle page has the carry-over foot and the last page
// the ordinary one.
TEST_F(DocBandPagesTest, FeetFollowTheReportOptionsOverThreePagesAndOne) {
  const int none = report::LastPageFooter, last = report::onlyLastPageFooter, first = report::onlyFirstPageFooter;
  struct TCase {
    int Options;
    QStringList ThreePages;
  } cases[] = {
      {none, {"PageFooter", "PageFooter", "PageFooter"}},
      {last, {"PageUebFooter", "PageUebFooter", "PageFooter"}},
      {first, {"PageFooter", "PageUebFooter", "PageUebFooter"}},
      {last | first, {"-", "PageUebFooter", "PageFooter"}},
  };
  for (const TCase& c : cases)
    for (const int texts : {60, 5}) {
      SCOPED_TRACE(testing::Message() << "options " << c.Options << ", texts " << texts);
      // Each round builds a new host, report and store, so no band of the previous option set is
      // left over. The context's pointers have to be moved to the new objects before BuildForm
      // uses them.
      FHost = std::make_unique<TZRHostForm>();
      Ctx.Designed = new TZRQuickRep(FHost.get());
      FHost->InsertChild(Ctx.Designed);
      Ctx.Store = new TZRQuickRep(FHost.get());
      BuildForm(c.Options, texts);
      EXPECT_EQ(Run(), texts == 60 ? c.ThreePages : QStringList{"PageFooter"});
    }
}

TEST_F(DocBandPagesTest, LetterheadOnPageOneAndTheFollowingHeadFromPageTwo) {
  BuildForm(report::FirstPageHeader | report::onlyLastPageFooter, 60);
  TBandRecorder rec(MakeEngine(), *Ctx.Designed, {"Text"});
  ASSERT_TRUE(rec.Run());
  const report::TPageStore& pages = Ctx.Designed->PageStore();
  ASSERT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(PageBands(pages, {"PageHeader", "2.PageHeader"}), (QStringList{"PageHeader", "2.PageHeader", "2.PageHeader"}));
  EXPECT_EQ(PageBands(pages, {"PageFooter", "PageUebFooter"}), (QStringList{"PageUebFooter", "PageUebFooter", "PageFooter"}));
  EXPECT_TRUE(pages.Texts(0).contains(QStringLiteral("PageHeader")));
  EXPECT_EQ(rec.Log.count(QStringLiteral("Text")), 60);
  // The recorder logs page changes, not pages: three pages make two entries.
  EXPECT_EQ(rec.Log.count(QStringLiteral("NEWPAGE")), 2);
}

// Of the eight combinations only one shows the carry-over: a position has printed, the summary has
// not begun and the document is not priced as a lump sum. Only the elements are disabled; the band
// itself goes on printing, since it also carries other data such as the tax number.
TEST_F(DocBandPagesTest, CarryOverShowsFromTheFirstPositionUntilTheSummaryBegins) {
  report::TQRCustomBand* band = Band(QStringLiteral("2.PageHeader"), report::rbPageHeader);
  TZRLabel* text = Label(band, QStringLiteral("UebText"));
  auto* sum = new TZRDBLabel(FHost.get());
  sum->SetVarName(QStringLiteral("UebSumme"));
  band->InsertChild(sum);
  auto* tax = new TZRDBLabel(FHost.get());
  tax->SetVarName(QStringLiteral("AdrSteuernummer"));
  band->InsertChild(tax);
  BTRVI::Steuernummer = QStringLiteral("99/815/12345");
  TDocBandEngine& e = MakeEngine();
  for (const bool printed : {false, true})
    for (const bool summary : {false, true})
      for (const bool lumpSum : {false, true}) {
        e.PositionPrinted = printed;
        e.SummaryDone = summary;
        Ctx.Set(QStringLiteral("Pauschal"), lumpSum);
        bool print = true;
        // The engine decides afresh on every call, so the same band can be switched on and off
        // repeatedly within the loop.
        e.PageBandBeforePrint(band, print);
        const bool shown = printed && !summary && !lumpSum;
        EXPECT_EQ(text->BoolProp("Enabled", true), shown) << printed << summary << lumpSum;
        EXPECT_EQ(sum->BoolProp("Enabled", true), shown) << printed << summary << lumpSum;
        EXPECT_TRUE(print);
      }
  EXPECT_EQ(tax->Caption(), QStringLiteral("99/815/12345"));
}

TEST_F(DocBandPagesTest, CarryOverGoesIntoTheHeadAsGermanNumberText) {
  Chain({AddText()});
  TDocBandEngine& e = MakeEngine();
  bool go = false;
  // Starting the report sets the carry-over field in the head to 0, so the sum below begins from a
  // known value.
  e.ReportBeforePrint(Ctx.Designed, go);
  ASSERT_TRUE(go);
  EXPECT_EQ(Ctx.T.DBFKT->FieldValue(QStringLiteral("Summe14")).trimmed(), QStringLiteral("0"));
  for (const double amount : {1234.5, 0.1, 0.2}) {
    e.PendingCarryOver = amount;
    // A forced page change moves the pending amount into the running sum, writes that sum to the
    // head and clears the pending amount, so nothing is counted twice. Here 1234.5 + 0.1 + 0.2
    // becomes "1234,8", with a decimal comma and no stray binary digits.
    e.DetailNewPageForced(nullptr);
    EXPECT_EQ(e.PendingCarryOver, 0);
  }
  EXPECT_EQ(Ctx.T.DBFKT->FieldValue(QStringLiteral("Summe14")).trimmed(), QStringLiteral("1234,8"));
  e.PendingCarryOver = 10;
  bool more = false;
  e.HandleBandPrint(Ctx.Designed, more);  // every step adds the pending amount first
  EXPECT_EQ(e.CarryOverSum, 1244.8);
}

class DocBandRecipientTest : public TChainFixture {
 protected:
  // The base set-up comes first because the registry's folders are derived from the root path,
  // which is read afterwards.
  void SetUp() override {
    TChainFixture::SetUp();
    TRegistry::SetStoreFolders(BTRVI::RootPath + QStringLiteral("user"), BTRVI::RootPath);
  }
  // Inserts a customer record. Konto, KZ "D" and Extension "0" are the same three fields the
  // missing-customer test fills for its exact lookup.
  void Customer(const QString& konto, const QString& mail, const QString& fax, const QString& contact) {
    auto a = Open(3);
    a->ClearBuffer();
    Put(*a, "Konto", konto);
    Put(*a, "KZ", QStringLiteral("D"));
    Put(*a, "Extension", QStringLiteral("0"));
    Put(*a, "EMail", mail);
    Put(*a, "Telefax", fax);
    Put(*a, "Ansprech", contact);
    ASSERT_EQ(a->Insert(), 0);
  }
  // Inserts an extended address. In these tests KZ tells the kinds apart: "R" is an invoice
  // address whose index matches the head's RecAnsch, "P" is a project address under the project
  // number with the FibuMandant as index, and "e" is the customer's own address.
  void Extended(const QString& kz, const QString& konto, const QString& index, const QString& mail) {
    auto a = Open(92);
    a->ClearBuffer();
    Put(*a, "KZ", kz);
    Put(*a, "Konto", konto);
    Put(*a, "Index", index);
    Put(*a, "Email", mail);
    ASSERT_EQ(a->Insert(), 0);
  }
  // Reuses an existing engine, so repeated calls also prove that the recipient data is worked out
  // anew at each report start and nothing remains from the previous document.
  TDocBandEngine& Start() {
    TDocBandEngine& e = Engine ? *Engine : MakeEngine();
    bool go = false;
    e.ReportBeforePrint(Ctx.Designed, go);
    return e;
  }
};

TEST_F(DocBandRecipientTest, MailComesFromTheInvoiceOrProjectAddress) {
  Customer(QStringLiteral("10001"), QStringLiteral("kunde@example.org"), QStringLiteral("0711 99"), QStringLiteral("Frau Weber"));
  Extended(QStringLiteral("R"), QStringLiteral("10001"), QStringLiteral("2"), QString());
  Extended(QStringLiteral("P"), Project, QString::number(BTRVI::FibuMandant), QString());
  SetHeadField("RecAnsch", QStringLiteral("2"));
  struct TCase {
    const char* DocType;
    const char* RecAnsch;
    const char* Mail;
    bool Invoice, Project;
  } cases[] = {
      {"Rechnung", "2", "", true, false},     // the chosen invoice address has no mail
      {"Rechnung", "3", "", false, true},     // no such invoice address: the project's (empty)
      {"Angebot", "2", "", false, true},      // an offer takes the project's address, empty or not
  };
  for (const TCase& c : cases) {
    SetHeadField("RecAnsch", QLatin1String(c.RecAnsch));
    Ctx.Run.DocType = QLatin1String(c.DocType);
    TDocBandEngine& e = Start();
    EXPECT_EQ(BTRVI::MailRecipient, QLatin1String(c.Mail)) << c.DocType << c.RecAnsch;
    EXPECT_EQ(e.InvoiceAddressUsed, c.Invoice) << c.DocType << c.RecAnsch;
    EXPECT_EQ(e.ProjectAddressUsed, c.Project) << c.DocType << c.RecAnsch;
    EXPECT_EQ(e.RecipientFax, QStringLiteral("0711 99"));
    EXPECT_EQ(e.RecipientContact, QStringLiteral("Frau Weber"));
  }
  // Without extended addresses the customer's own mail.
  Extended(QStringLiteral("e"), QStringLiteral("10001"), QStringLiteral("0"), QStringLiteral("info@example.org"));
  // The head now names a project without an extended address, so the search goes on to the
  // customer's "e" record. Its mail is expected, not the one in the customer record itself.
  SetHeadField("KEY", TForm_Controll::LeftJustify(QStringLiteral("9999"), 10));
  Ctx.Run.DocType = QStringLiteral("Angebot");
  Start();
  EXPECT_EQ(BTRVI::MailRecipient, QStringLiteral("info@example.org"));
}

TEST_F(DocBandRecipientTest, MissingCustomerLeavesNoOtherCustomerAndAnEmptyContact) {
  Customer(QStringLiteral("20002"), QStringLiteral("x@example.org"), QStringLiteral("1"), QStringLiteral("Herr Fremd"));
  TVAccess& deb = *Ctx.T.DBDEB;
  deb.ClearBuffer();
  deb.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("20002"));
  deb.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  deb.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  // The customer table is deliberately left standing on a different customer. The document's own
  // customer does not exist, so the engine must clear the buffer, or Herr Fremd's contact and mail
  // would end up in this document.
  ASSERT_EQ(deb.GetEqual(), 0);
  TDocBandEngine& e = Start();
  EXPECT_TRUE(deb.FieldValue(QStringLiteral("Konto")).trimmed().isEmpty());
  EXPECT_TRUE(e.RecipientContact.isEmpty());
  EXPECT_TRUE(BTRVI::MailRecipient.isEmpty());
  // With no contact both spellings of the placeholder are replaced by nothing, and the surrounding
  // text, including the comma and blanks, stays.
  QString text = QStringLiteral("Guten Tag #ansprech, #ANSPRECH");
  e.ContactPlaceholder(nullptr, text);
  EXPECT_EQ(text, QStringLiteral("Guten Tag , "));
}

// Braces and the backslash are control characters in RTF, so the contact must be escaped when it
// is put into the text. Converting the result back to plain text shows that the name survives
// exactly as typed.
TEST_F(DocBandRecipientTest, ContactIsPutIntoThePreTextAsTyped) {
  Customer(QStringLiteral("10001"), QString(), QString(), QStringLiteral("Dr. {Meier} \\ Söhne"));
  TDocBandEngine& e = Start();
  for (const char* written : {"#ansprech", "#ANSPRECH"}) {
    QString text = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Sehr geehrte(r) %1,\\par}").arg(QLatin1String(written));
    e.ContactPlaceholder(nullptr, text);
    EXPECT_EQ(richtext::RtfToPlainText(text.toLatin1()), QStringLiteral("Sehr geehrte(r) Dr. {Meier} \\ Söhne,")) << written;
  }
}

// The number is written only when the printer is one of the two fax printers and the registry
// value already exists. A missing value is not created, and with another printer the old value
// "alt" stays.
TEST_F(DocBandRecipientTest, FaxPrinterGetsTheCustomersFaxNumber) {
  Customer(QStringLiteral("10001"), QString(), QStringLiteral("0711 123456"), QString());
  const QString key = QStringLiteral("SOFTWARE\\AVM\\FRITZ! 2.0\\FAX");
  struct TCase {
    const char* Printer;
    bool HasValue;
    const char* After;  // "" = no value
  } cases[] = {
      {"FRITZfax Color Drucker", true, "0711 123456"},
      {"FRITZfax Drucker", true, "0711 123456"},
      {"FRITZfax Color Drucker", false, ""},
      {"Laser", true, "alt"},
  };
  for (const TCase& c : cases) {
    {
      TRegistry r(HKEY_CURRENT_USER);
      // Deleting the key first keeps a number written in one round from showing up in the next. In
      // the round without a value the key itself does not exist either.
      r.DeleteKey(key);
      if (c.HasValue) {
        ASSERT_TRUE(r.OpenKey(key, true));
        r.WriteString(QStringLiteral("Rufnummer"), QStringLiteral("alt"));
        r.CloseKey();
      }
    }
    // The printer has to be set before Start, because the fax number is written while the report
    // starts.
    Ctx.Printer = QLatin1String(c.Printer);
    Start();
    TRegistry r(HKEY_CURRENT_USER);
    // Opening without the create flag keeps the check from making the key it looks for. If the key
    // is missing, the value is not queried at all and counts as absent.
    const bool open = r.OpenKey(key, false);
    EXPECT_EQ(open && r.ValueExists(QStringLiteral("Rufnummer")), c.HasValue) << c.Printer;
    if (open && c.HasValue) {
      EXPECT_EQ(r.ReadString(QStringLiteral("Rufnummer")), QLatin1String(c.After)) << c.Printer;
    }
  }
}

}  // namespace
