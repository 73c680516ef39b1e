// The address and letterhead fields of a page head: field placeholders, mail and tax-number
// labels, empty address and subject lines closing up, the bindings to the recipient's address.
#include <memory>

#include "AddressFields.h"
#include "DocPrintRoot.h"
#include "QuickRep.h"
#include "ZRLabel.h"

namespace {

using docprint::FillAddressFields;
using docprint::SubjectAreaOverlapped;
using docprint::TAddressSources;

// Each test lays labels on one band, fills the record buffers, calls FillAddressFields and reads
// captions, positions and bindings back from the labels. The records are only buffers here:
// nothing is inserted into a file. S holds plain pointers to Adr, Head and Deb, so these must stay
// alive as long as a fill may run.
class AddressFieldsTest : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    Adr = Open(92);
    Head = Open(17);
    Deb = Open(3);
    // A field that a test does not put stays empty, and the tests for hidden lines rely on that.
    for (TVAccess* t : {Adr.get(), Head.get(), Deb.get()}) t->ClearBuffer();
    S.ADR = Adr.get();
    S.DBFKT = Head.get();
    S.DBDEB = Deb.get();
    Host = std::make_unique<TZRHostForm>();
    // Nothing here deletes the band or the labels: they are created with the host form, which
    // TearDown resets.
    Band = new report::TQRBand(Host.get());
    Band->SetStringProp("Hint", QStringLiteral("PageHeader"));
    // The height of 1000 is the base of the later checks: 920 after two closed lines of 40, still
    // 1000 when nothing moves.
    Band->SetGeometryUnits(0, 0, 1900, 1000);
  }
  void TearDown() override {
    // The form and its labels go while the data root is still set up. The three records are
    // members and outlive this call.
    Host.reset();
    TDocPrintRoot::TearDown();
  }
  // The default top of 900 lies below the subject area, 400 to 600, so a caption label overlaps it
  // only when a test passes another top.
  TZRLabel* Fixed(const QString& caption, double top = 900) {
    auto* l = new TZRLabel(Host.get());
    l->SetCaption(caption);
    Band->InsertChild(l);
    l->SetGeometryUnits(10, top, 800, 40);
    return l;
  }
  TZRDBLabel* Bound(const QString& varName, double top, double height = 40) {
    auto* l = new TZRDBLabel(Host.get());
    l->SetVarName(varName);
    l->SetCaption(varName);
    Band->InsertChild(l);
    l->SetGeometryUnits(10, top, 800, height);
    return l;
  }
  // The address lines at 100, 140, ... and the subject lines at 400, 440, ...
  std::vector<TZRDBLabel*> AddressLines() {
    std::vector<TZRDBLabel*> out;
    double top = 100;
    // The tests address these lines by index, so the order counts: index 0 is AdrName1 at 100,
    // index 5 is AdrOrt at 300.
    for (const char* n : {"AdrName1", "AdrName2", "AdrName3", "AdrName4", "AdrStrasse", "AdrOrt"}) {
      out.push_back(Bound(QLatin1String(n), top));
      top += 40;
    }
    return out;
  }
  std::vector<TZRDBLabel*> SubjectLines() {
    std::vector<TZRDBLabel*> out;
    for (int i = 1; i <= 5; ++i) out.push_back(Bound(QStringLiteral("AdrBetreff%1").arg(i), 400 + 40 * (i - 1)));
    return out;
  }
  // A label on which "Enabled" was never set counts as shown.
  static bool Shown(const report::TQRPrintable* e) { return e->BoolProp("Enabled", true); }

  std::unique_ptr<TVAccess> Adr, Head, Deb;
  TAddressSources S;
  std::unique_ptr<TZRHostForm> Host;
  report::TQRBand* Band = nullptr;
};

// The part before the dot picks the record, in either letter case, and a name without it is found
// in the customer record. Name1 is stored with a trailing blank, yet only the caption's own blank
// stands before "GmbH". A field that does not exist leaves its placeholder as it was, and the mail
// address comes from S, since the customer's buffer is empty.
TEST_F(AddressFieldsTest, PlaceholdersNameTheirRecordAndOnlyTheFirstIsExpanded) {
  Put(*Deb, "Konto", QStringLiteral("10001"));
  Put(*Adr, "Name1", QStringLiteral("Firma Kessler "));
  Put(*Head, "BEZEICHN", QStringLiteral("Heizungsanlage"));
  TZRLabel* account = Fixed(QStringLiteral("Kunde: +\"DEB.Konto\"+"));
  TZRLabel* name = Fixed(QStringLiteral("+\"adr.name1\"+ GmbH"));
  TZRLabel* two = Fixed(QStringLiteral("+\"FKT.Bezeichn\"+ / +\"DEB.Konto\"+"));
  TZRLabel* plain = Fixed(QStringLiteral("+\"Konto\"+"));
  TZRLabel* unknown = Fixed(QStringLiteral("+\"DEB.Unbekannt\"+"));
  TZRLabel* mail = Fixed(QStringLiteral("Mail +\"DEB.EMail\"+"));
  S.RecipientMail = QStringLiteral("rechnung@kessler.de");
  FillAddressFields(Band, S);
  EXPECT_EQ(account->Caption(), QStringLiteral("Kunde: 10001"));
  EXPECT_EQ(name->Caption(), QStringLiteral("Firma Kessler GmbH"));
  EXPECT_EQ(two->Caption(), QStringLiteral("Heizungsanlage / +\"DEB.Konto\"+"));
  EXPECT_EQ(plain->Caption(), QStringLiteral("10001"));
  EXPECT_EQ(unknown->Caption(), QStringLiteral("+\"DEB.Unbekannt\"+"));
  EXPECT_EQ(mail->Caption(), QStringLiteral("Mail rechnung@kessler.de"));
}

TEST_F(AddressFieldsTest, MailAndTaxNumberLabels) {
  TZRDBLabel* tax = Bound(QStringLiteral("AdrSteuernummer"), 800);
  TZRDBLabel* staff = Bound(QStringLiteral("AdrPerEMail"), 840);
  TZRDBLabel* recipient = Bound(QStringLiteral("AdrErwEMail"), 880);
  TZRDBLabel* per = Bound(QStringLiteral("PerEMail"), 920);
  // The three labels are bound beforehand so that a binding removed by the fill can be told from
  // one that never existed.
  staff->SetVAccess(Adr.get());
  recipient->SetVAccess(Adr.get());
  per->SetVAccess(Adr.get());
  S.Steuernummer = QStringLiteral("12/345/67890");
  S.StaffMail = QStringLiteral("monteur@firma.de");
  S.RecipientMail = QStringLiteral("kunde@web.de");
  FillAddressFields(Band, S);
  EXPECT_EQ(tax->Caption(), QStringLiteral("12/345/67890"));
  EXPECT_EQ(staff->Caption(), QStringLiteral("monteur@firma.de"));
  EXPECT_EQ(staff->VAccess(), nullptr);
  EXPECT_EQ(recipient->Caption(), QStringLiteral("kunde@web.de"));
  EXPECT_EQ(recipient->VAccess(), nullptr);
  EXPECT_EQ(per->Caption(), QStringLiteral("monteur@firma.de"));
  EXPECT_EQ(per->VAccess(), Adr.get());  // stays bound
}

// Without an invoice or project address the head record decides which lines are empty. Only the
// third line has no value, so the lines below it move up by one height of 40: the fourth from 220
// to 180, the last from 300 to 260.
TEST_F(AddressFieldsTest, AnEmptyHeadLineHidesAndTheLinesBelowMoveUp) {
  Put(*Head, "ANREDE", QStringLiteral("Herrn"));
  Put(*Head, "BEZEICHN", QStringLiteral("Karl Berger"));
  Put(*Head, "POSTFACH", QStringLiteral("Postfach 12"));
  Put(*Head, "STRASSE", QStringLiteral("Ring 4"));
  Put(*Head, "ORT", QStringLiteral("12345 Musterstadt"));
  const std::vector<TZRDBLabel*> l = AddressLines();  // Branche empty: AdrName3
  FillAddressFields(Band, S);
  EXPECT_TRUE(Shown(l[0]) && Shown(l[1]) && Shown(l[3]));
  EXPECT_FALSE(Shown(l[2]));
  EXPECT_EQ(l[1]->TopUnits(), 140);
  EXPECT_EQ(l[3]->TopUnits(), 180);
  EXPECT_EQ(l[4]->TopUnits(), 220);
  EXPECT_EQ(l[5]->TopUnits(), 260);
  EXPECT_EQ(l[0]->VAccess(), nullptr);  // no extended address: the labels keep their binding
}

TEST_F(AddressFieldsTest, EmptySubjectLinesCloseUpAndShortenTheBand) {
  Put(*Head, "BETR1", QStringLiteral("Wartung"));
  Put(*Head, "BETR4", QStringLiteral("Anlage 3"));
  Put(*Head, "BETR5", QStringLiteral("Keller"));
  const std::vector<TZRDBLabel*> b = SubjectLines();
  FillAddressFields(Band, S);
  EXPECT_FALSE(Shown(b[1]));
  EXPECT_FALSE(Shown(b[2]));
  EXPECT_EQ(b[0]->TopUnits(), 400);
  EXPECT_EQ(b[3]->TopUnits(), 440);
  EXPECT_EQ(b[4]->TopUnits(), 480);
  EXPECT_EQ(Band->HeightUnits(), 920);
}

// Four of the five lines are empty, but the label at 440 to 480 lies inside the area. Closing up
// would push lines over it, so nothing moves and even the empty lines stay shown.
TEST_F(AddressFieldsTest, ALabelInTheSubjectAreaKeepsTheLinesWhereTheyAre) {
  Put(*Head, "BETR1", QStringLiteral("Wartung"));
  const std::vector<TZRDBLabel*> b = SubjectLines();
  Fixed(QStringLiteral("Betreff:"), 440);
  EXPECT_TRUE(SubjectAreaOverlapped(Band));
  FillAddressFields(Band, S);
  for (TZRDBLabel* l : b) EXPECT_TRUE(Shown(l));
  EXPECT_EQ(b[4]->TopUnits(), 560);
  EXPECT_EQ(Band->HeightUnits(), 1000);
}

// The subject lines themselves do not count as overlapping. The label at 590 ends at 630, past
// 600, and is ignored; the one at 500 ends at 540 and counts.
TEST_F(AddressFieldsTest, SubjectAreaIsOverlappedOnlyByLabelsWhollyInside) {
  EXPECT_FALSE(SubjectAreaOverlapped(Band));  // no AdrBetreff1
  SubjectLines();                             // 400 .. 600
  Fixed(QStringLiteral("darunter"), 590);     // reaches past the area
  EXPECT_FALSE(SubjectAreaOverlapped(Band));
  Bound(QStringLiteral("Datum"), 500);
  EXPECT_TRUE(SubjectAreaOverlapped(Band));
}

// The flag binds the address lines to the address record, and emptiness is then judged by that
// record: Name2 is empty and its line hides. The contact label stays shown although its field is
// empty too.
TEST_F(AddressFieldsTest, AnInvoiceAddressBindsTheAddressAndContactLabels) {
  Put(*Adr, "Name1", QStringLiteral("Hausverwaltung Nord"));
  const std::vector<TZRDBLabel*> l = AddressLines();
  TZRDBLabel* contact = Bound(QStringLiteral("RechAnsprechpartner"), 700);
  TZRDBLabel* phone = Bound(QStringLiteral("RechTel"), 740);
  S.InvoiceAddressUsed = true;
  FillAddressFields(Band, S);
  EXPECT_EQ(l[0]->VAccess(), Adr.get());
  EXPECT_EQ(l[0]->VAFieldName(), QStringLiteral("Name1"));
  EXPECT_EQ(l[5]->VAFieldName(), QStringLiteral("Ort"));
  EXPECT_FALSE(Shown(l[1]));  // Name2 of the address is empty
  EXPECT_EQ(contact->VAccess(), Adr.get());
  EXPECT_EQ(contact->VAFieldName(), QStringLiteral("Ansprechpartner"));
  EXPECT_EQ(phone->VAFieldName(), QStringLiteral("Telefon"));
  EXPECT_TRUE(Shown(contact));
}

TEST_F(AddressFieldsTest, WithoutAnInvoiceAddressTheContactLabelsAreHidden) {
  TZRDBLabel* contact = Bound(QStringLiteral("RechAnsprechpartner"), 700);
  TZRDBLabel* fax = Bound(QStringLiteral("RechFax"), 740);
  // Only the contact label is bound beforehand, the fax label never is; both must end hidden and
  // unbound. A project address does not count as an invoice address here.
  contact->SetVAccess(Adr.get());
  contact->SetVAFieldName(QStringLiteral("Ansprechpartner"));
  S.ProjectAddressUsed = true;
  FillAddressFields(Band, S);
  for (TZRDBLabel* e : {contact, fax}) {
    EXPECT_FALSE(Shown(e));
    EXPECT_EQ(e->VAccess(), nullptr);
    EXPECT_TRUE(e->VAFieldName().isEmpty());
  }
}

}  // namespace
