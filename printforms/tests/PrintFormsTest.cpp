// The print-form model, the shipped forms, the document-form controller and the report-form
// finder, on forms built in the test and on the default forms installed into a temporary root.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DefaultForms.h"
#include "FormText.h"
#include "Messages.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

using namespace report;

namespace {

// Collects the message boxes instead of showing them.
class TMessageSink {
 public:
  // The hook captures this object, so the sink has to stay in place for as long as it is
  // installed. Each message text is appended in the order raised, and the answer is mrOk, so the
  // code that asked carries on as if the user had confirmed.
  TMessageSink() {
    Messages::SetHook([this](const TMessageRecord& r) {
      Texts << r.Text;
      return int(mrOk);
    });
  }
  // Clears the hook instead of putting back an earlier one, so two sinks must not be nested: the
  // end of the inner one would leave the outer one without messages.
  ~TMessageSink() { Messages::SetHook(nullptr); }
  QStringList Texts;
};

// A temporary program root with the forms directory "SYSTEM/FORM" as company path 9.
class TFormsRoot : public ::testing::Test {
 protected:
  // The form classes are registered before a test reads or converts a form. The root and path 9
  // are shared by the whole program, so their old values are kept before they are pointed at the
  // temporary directory.
  void SetUp() override {
    RegisterPrintFormClasses();
    ASSERT_TRUE(Dir.isValid());
    Root = Dir.path() + QLatin1Char('/');
    // Created in capitals with a forward slash, while path 9 below says the same in small letters
    // with backslashes. On a case-sensitive file system the code under test has to bring the two
    // spellings together to find a form.
    Forms = Root + QStringLiteral("SYSTEM/FORM");
    ASSERT_TRUE(QDir().mkpath(Forms));
    SavedRoot = BTRVI::RootPath;
    SavedPfad = BTRVI::Pfad[9];
    BTRVI::RootPath = Root;
    BTRVI::Pfad[9] = QStringLiteral("system\\form\\");
  }
  // Puts the shared paths back, since the temporary directory goes away with the fixture and a
  // later test would otherwise look for forms in a deleted place.
  void TearDown() override {
    BTRVI::RootPath = SavedRoot;
    BTRVI::Pfad[9] = SavedPfad;
  }
  // Turns the readable form text into the binary form and stores that under the given name. A
  // failed ASSERT leaves just this helper and the calling test runs on. The file is closed when f
  // goes out of scope, so the bytes are on disk before the caller loads the form.
  void WriteText(const QString& name, const QString& text) {
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    QFile f(QDir(Forms).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  QTemporaryDir Dir;
  QString Root, Forms, SavedRoot, SavedPfad;
};

// Writes one band as form text. The three texts are filled in together as %1 to %3, then the
// height takes %4 and the body %5, since a single arg() replaces the lowest number still open. The
// body goes in last, so a percent sign inside it is not taken for a placeholder.
QString Band(const QString& name, const QString& hint, const char* type, int height, const QString& body) {
  return QStringLiteral("object %1: TQRBand\n Height = %4\n Hint = '%2'\n BandType = %3\n%5end\n")
      .arg(name, hint, QLatin1String(type))
      .arg(height)
      .arg(body);
}
// The properties must be whole lines that each end in a line break, because "end" follows them
// directly. An empty text gives an element without stored properties.
QString Element(const char* cls, const QString& name, const QString& props) {
  return QStringLiteral("object %1: %2\n%3end\n").arg(name, QLatin1String(cls), props);
}
// Takes one or more report texts strung together; their order here is the order of the reports in
// the host form.
QString Form(const QString& reports) { return QStringLiteral("object F: TZRHostForm\n%1end\n").arg(reports); }
// Properties come before the bands, as the text form lists an object's own properties ahead of its
// child objects.
QString Report(const QString& name, const QString& props, const QString& bands) {
  return QStringLiteral("object %1: TZRQuickRep\n%2%3end\n").arg(name, props, bands);
}

}  // namespace

// Reads each shipped form into a host form and writes it back, then sends the same bytes through
// the text form and back. Both ways must end in the identical bytes, so a form that is merely
// opened and saved does not change.
TEST(PrintFormModelTest, DefaultFormsRoundTripByteForByte) {
  RegisterPrintFormClasses();
  const QStringList names = DefaultFormNames();
  // The checks below name at most 9 + 6 + 9 = 24 forms, so the total of 25 also covers at least
  // one that none of them names.
  EXPECT_EQ(names.size(), 25);
  for (int kind = 0; kind <= 8; ++kind) EXPECT_TRUE(names.contains(DocumentFormName(kind))) << kind;
  for (const char* n : {"Lieferschein.FDC", "Kunden.FR1", "Lieferanten.FR2", "Personal.FR3", "Artikel.FR4",
                        "Leistungen.FR5"})
    EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
  // The underscore after the prefix closes it: WL_P becomes "^WL_P_.*\.WRL$" and cannot pick up a
  // longer prefix that begins the same way. The anchors are needed because filter() accepts a
  // match anywhere in the name.
  for (const char* prefix : {"WP_K", "WP_N", "WR_P", "WS_K", "WL_V", "WL_F", "WL_TER", "WL_P", "WL_TOU"})
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^%1_.*\\.WRL$").arg(QLatin1String(prefix)))).size(), 1) << prefix;

  for (const QString& name : names) {
    const QByteArray bytes = DefaultFormBytes(name);
    TZRHostForm host;
    QString error;
    ASSERT_TRUE(TFormStream::Read(bytes, &host, &error)) << name.toStdString() << error.toStdString();
    // Comparing bytes instead of values also catches a changed property order or a value stored
    // with another type.
    EXPECT_EQ(TFormStream::Write(&host), bytes) << name.toStdString();
    QString text;
    QByteArray back;
    ASSERT_TRUE(TFormText::ToText(bytes, &text, &error));
    ASSERT_TRUE(TFormText::FromText(text, &back, &error)) << error.toStdString();
    EXPECT_EQ(back, bytes) << name.toStdString();
    ASSERT_EQ(host.Reports().size(), 1u) << name.toStdString();
    // The wide field names stay wide.
    for (TStreamComponent* c : host.Descendants())
      if (qobject_cast<TZRDBLabel*>(c)) { EXPECT_EQ(c->Props().Find("VAFieldName")->Type, vaWString); }
  }
}

// Works on a shipped form: reads stored values through the typed accessors, adds properties the
// form has not stored, and then checks that a data access named in the form and one bound at run
// time are kept apart.
TEST(PrintFormModelTest, TypedAccessorsKeepTheStoredOrder) {
  RegisterPrintFormClasses();
  TZRHostForm host;
  QString error;
  ASSERT_TRUE(TFormStream::Read(DefaultFormBytes(QStringLiteral("Kunden.FR1")), &host, &error));
  auto* db = qobject_cast<TZRDBLabel*>(host.FindComponent(QStringLiteral("ZRDBLabel1")));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->VAFieldName(), QStringLiteral("Konto"));
  EXPECT_EQ(db->BaseName(), QStringLiteral("Adressen"));
  EXPECT_EQ(db->Datatype(), pftString);
  EXPECT_TRUE(db->Visible());  // default
  // A property not stored yet goes to its place in the class's order: EuroFaktor between
  // Datatype and Visible, OnDblClick after WordWrap.
  db->SetFloatProp("EuroFaktor", 1.95583);
  db->SetIdentProp("OnDblClick", "Klick");
  QList<QByteArray> names;
  for (const TProperty& p : db->Props().Items()) names << p.Name;
  // A missing name has index -1, while the right side is at least 0, so this cannot pass when
  // EuroFaktor was not stored at all.
  EXPECT_EQ(names.indexOf("EuroFaktor"), names.indexOf("Datatype") + 1);
  EXPECT_EQ(names.indexOf("OnDblClick"), names.indexOf("WordWrap") + 1);
  // VAccess names are kept, never bound.
  db->SetIdentProp("VAccess", "VAccess1");
  // Storing the name leaves the pointer null; only SetVAccess below fills it.
  EXPECT_EQ(db->VAccessName(), QStringLiteral("VAccess1"));
  EXPECT_EQ(db->VAccess(), nullptr);
  TVAccess access;
  db->SetVAccess(&access);
  EXPECT_EQ(db->VAccess(), &access);
  // The access object is declared after the host form and so is destroyed before it. Unbinding
  // here keeps the label from holding a pointer to an object that is gone.
  db->SetVAccess(nullptr);
  EXPECT_EQ(db->VAccess(), nullptr);
}

// The same band hint gets two captions, one for the designer and one for the copy list, and they
// treat an unknown hint differently. The designer falls back to the caption of the band type, here
// "Detail", while the copy list shows the hint itself, or a fixed notice when it is empty.
// PageUebFooter shows that a hint known to the designer may still appear raw in the copy list.
TEST(PrintFormModelTest, BandIdentifiers) {
  const struct {
    const char* Hint;
    const char* Designer;
    const char* Copy;
    bool Known;
  } cases[] = {
      {"TitelLosSummary", "TitelLosSumme", "Titel- Lossumme", true},
      {"PageHeader", "Kopf 1. Seite", "Seitenkopf 1. Seite", true},
      {"PageUebFooter", "Übertragfuss", "PageUebFooter", true},
      {"NettoSubstractSummary", "Nettoabzugssumme", "SummenBlock: Nettosumme-(Rabatt+Sicherheit+Nettoabzug)", true},
      {"MasRepSummary", "Zus.Summe", "Massen: Zusammenstellung", true},
      {"DetailStoerung", "Detail Störung", "DetailStoerung", true},
      {"Stückliste", "Stückliste", "Stückliste", true},
      {"pageheader", "Detail", "pageheader", false},  // letter case counts
      {"Irgendwas", "Detail", "Irgendwas", false},
      {"", "Detail", "(Bandname kann nicht angezeigt werden)", false},
  };
  for (const auto& c : cases) {
    // Starts as true, so the rows that expect false prove that the function writes the flag for an
    // unknown hint.
    bool known = true;
    EXPECT_EQ(DesignerBandCaption(QString::fromUtf8(c.Hint), rbDetail, &known), QString::fromUtf8(c.Designer)) << c.Hint;
    EXPECT_EQ(known, c.Known) << c.Hint;
    EXPECT_EQ(CopyListCaption(QString::fromUtf8(c.Hint)), QString::fromUtf8(c.Copy)) << c.Hint;
  }
  // The flag argument can be left out. "DetailBand" ends up with the plain type name.
  EXPECT_EQ(DesignerBandCaption(QStringLiteral("DetailBand"), rbDetail), BandTypeName(rbDetail));
}

// Pins the table that turns a category, a select letter and the euro flag into a file mask. The
// last argument is the mask handed back when the table has no entry, seen as "alt" in the rows.
// Letter case of the select letter counts: for Wartungsliste 'P' gives WR_P*.WRL and 'p' gives
// WL_P*.WRL. An unlisted letter such as 'x' falls to the general *.WRL, and an empty category has
// its own mask, unlike an unknown one.
TEST(PrintFormModelTest, MaskTable) {
  const struct {
    const char* DBName;
    char Select;
    bool Euro;
    const char* Mask;
  } categories[] = {
      {"Kunden", ' ', false, "*.FR1"},        {"Lieferanten", ' ', false, "*.FR2"},
      {"Personal", ' ', false, "*.FR3"},      {"Artikel", ' ', false, "*.FR4"},
      {"Leistungen", ' ', false, "*.FR5"},    {"Fremdleistungen", ' ', false, "*.FR6"},
      {"Geräte", ' ', false, "*.FR7"},        {"Lohnarten", ' ', false, "*.FR8"},
      {"Positionen", ' ', false, "*.FR9"},    {"Positionen", 'V', false, "SollIst*.FRB"},
      {"Positionen", 'Z', false, "Zeiten*.FRB"}, {"Nachkalk", ' ', false, "*.FRN"},
      {"OffenePosten", ' ', false, "*.FRO"},  {"OffenePosten", 'A', false, "OP_DEB*.FRO"},
      {"OffenePosten", 'E', false, "OP_KRE*.FRO"}, {"OffenePosten", 'P', false, "BANK_U*.FRO"},
      {"OffenePosten", 'U', false, "BANK_U*.FRO"}, {"OffenePosten", 'S', false, "BANK_S*.FRO"},
      {"OffenePosten", 'Z', false, "BANK_Z*.FRO"}, {"OPHistorie", 'A', false, "OPH_DEB*.FRO"},
      {"OPHistorie", 'E', false, "OPH_KRE*.FRO"}, {"OPHistorie", ' ', false, "*.FRO"},
      {"Mahnung", ' ', false, "OP_Mahn*.FRO"}, {"Dokumente", ' ', false, "*.FDC"},
      {"Dokumente", ' ', true, "*EUR.FDC"},    {"Aufmass", ' ', false, "*.FDM"},
      {"Statistik", ' ', false, "*.FRS"},     {"Projektübersicht", ' ', false, "alt"},
      {"Projektübersicht", 'd', false, "D*.FRP"}, {"Projektübersicht", 'l', false, "P*.FRP"},
      {"Kasse", ' ', false, "*.FDK"},         {"Kassenliste", ' ', false, "*.FRK"},
      {"Regieauftrag", ' ', false, "*.FDT"},  {"Regieliste", ' ', false, "*.FRT"},
      {"Regiearchiv", ' ', false, "*.FRT"},   {"Preisanfrage", ' ', false, "*.FDP"},
      {"Wartungsliste", ' ', false, "*.WRL"}, {"Wartungsliste", 'K', false, "WP_K*.WRL"},
      {"Wartungsliste", 'N', false, "WP_N*.WRL"}, {"Wartungsliste", 'P', false, "WR_P*.WRL"},
      {"Wartungsliste", 'S', false, "WS_K*.WRL"}, {"Wartungsliste", 'V', false, "WL_V*.WRL"},
      {"Wartungsliste", 'f', false, "WL_F*.WRL"}, {"Wartungsliste", 'l', false, "WL_TER*.WRL"},
      {"Wartungsliste", 'p', false, "WL_P*.WRL"}, {"Wartungsliste", 't', false, "WL_TOU*.WRL"},
      {"Wartungsliste", 'x', false, "*.WRL"},  {"Bestellung", ' ', false, "*.FRE"},
      {"Bestellung", 'A', false, "Anfrage*.FRE"}, {"Bestellung", 'B', false, "Best*.FRE"},
      {"Bestellung", 'D', false, "Dispo*.FRE"}, {"Bestellung", 'P', false, "Preis*.FRE"},
      {"Bestellung", 'R', false, "Rueck*.FRE"}, {"Bestellung", 'U', false, "Ueber*.FRE"},
      {"Bestellung", 'u', false, "best*.FRE"}, {"ProjektBestellung", ' ', false, "ProjBest*.FRE"},
      {"Belege", ' ', false, "*.FRB"},         {"Belege", 'F', false, "FRMDispo*.FRB"},
      {"Belege", 'I', false, "Dispo*.FRB"},    {"Belege", 'J', false, "Jour*.FRB"},
      {"Belege", 'M', false, "MatDispo*.FRB"}, {"Belege", 'O', false, "Kost*.FRB"},
      {"Belege", 'R', false, "Proj*.FRB"},     {"Belege", 'V', false, "Soll-Ist*.FRB"},
      {"DTA", ' ', false, "DTA*.FRD"},         {"KalkGRP", ' ', false, "*.FRG"},
      {"Lager", ' ', false, "*.FRL"},          {"Metall", ' ', false, "*.FRM"},
      {"Vergabe", ' ', false, "*.FVG"},        {"Baustellenlieferschein", ' ', false, "*.FLB"},
      {"", ' ', false, "*.BBB"},               {"Unbekannt", ' ', false, "alt"},
  };
  for (const auto& c : categories)
    EXPECT_EQ(CategoryMask(QString::fromUtf8(c.DBName), QLatin1Char(c.Select), c.Euro, QStringLiteral("alt")),
              QString::fromUtf8(c.Mask))
        << c.DBName << " " << c.Select;

  // With a document name the mask gets narrower, and the euro flag puts EUR before the extension:
  // Ang*.FDC becomes Ang*EUR.FDC. Preisanfrage gives Lief*.FDP for both names tried. For
  // Bestellung the select letter matters, and 'A' yields *.FRE here although the category table
  // above gives Anfrage*.FRE. Kunden has no document masks and returns the passed one.
  const struct {
    const char* DBName;
    const char* DocName;
    char Select;
    bool Euro;
    const char* Mask;
  } documents[] = {
      {"Dokumente", "Angebot", ' ', false, "Ang*.FDC"},   {"Dokumente", "Angebot", ' ', true, "Ang*EUR.FDC"},
      {"Dokumente", "Lieferschein", ' ', false, "Lief*.FDC"}, {"Dokumente", "Auftrag", ' ', false, "Auf*.FDC"},
      {"Dokumente", "Rechnung", ' ', false, "Rec*.FDC"},  {"Dokumente", "TeilRechnung", ' ', false, "TeilRechnung*.FDC"},
      {"Aufmass", "Positionsliste", ' ', false, "Pos*.FDM"}, {"Aufmass", "Aufmassliste", ' ', false, "Aufma*.FDM"},
      {"Aufmass", "Zusammenstellung", ' ', false, "Massenzus*.FDM"}, {"Aufmass", "Frei", ' ', false, "Frei*.FDM"},
      {"Kasse", "KassenBon", ' ', false, "Kas*.FDK"},    {"Kasse", "Rechnung", ' ', false, "Rec*.FDK"},
      {"Kasse", "Sonst", ' ', false, "alt"},             {"Regieauftrag", "Regieliste", ' ', false, "Regie*.FRT"},
      {"Regieauftrag", "Regiearchiv", ' ', false, "RgAr*.FRT"}, {"Regieauftrag", "Rechnung", ' ', false, "Regierec*.FDT"},
      {"Regieauftrag", "Lieferschein", ' ', false, "Lief*.FDT"}, {"Regieauftrag", "X", ' ', false, "alt"},
      {"Preisanfrage", "Angebot", ' ', false, "Lief*.FDP"}, {"Preisanfrage", "Beliebig", ' ', false, "Lief*.FDP"},
      {"Bestellung", "Brief", 'A', false, "*.FRE"},       {"Bestellung", "Brief", 'B', false, "Best*.FRE"},
      {"Kunden", "Egal", ' ', false, "alt"},
  };
  for (const auto& c : documents)
    EXPECT_EQ(DocumentMask(QString::fromUtf8(c.DBName), QString::fromUtf8(c.DocName), QLatin1Char(c.Select), c.Euro,
                           QStringLiteral("alt")),
              QString::fromUtf8(c.Mask))
        << c.DBName << " " << c.DocName;

  // Letter case is ignored and the star may stand for nothing, as between "Teilrechnung" and the
  // dot.
  EXPECT_TRUE(MaskMatches(QStringLiteral("TeilRechnung*.FDC"), QStringLiteral("Teilrechnung.FDC")));
  EXPECT_TRUE(MaskMatches(QStringLiteral("*.FR1"), QStringLiteral("kunden.fr1")));
  // The mask has to cover the whole name; the trailing 0 is enough to refuse it.
  EXPECT_FALSE(MaskMatches(QStringLiteral("*.FR1"), QStringLiteral("Kunden.FR10")));
  EXPECT_FALSE(MaskMatches(QStringLiteral("Ang*.FDC"), QStringLiteral("Auftrag.FDC")));
}

// A form the user already has must survive an installation, even if its file name differs from the
// shipped one in letter case.
TEST_F(TFormsRoot, InstallWritesOnlyMissingForms) {
  QFile own(QDir(Forms).filePath(QStringLiteral("kunden.fr1")));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("eigenes Formular");
  // Closing flushes the text before the installation looks at the directory, and lets the same
  // object be opened again for reading.
  own.close();
  QStringList written;
  QString error;
  ASSERT_TRUE(InstallDefaultForms(Forms, &written, &error)) << error.toStdString();
  // 25 shipped forms less the one found under "kunden.fr1".
  EXPECT_EQ(written.size(), 24);
  EXPECT_FALSE(written.contains(QStringLiteral("Kunden.FR1")));
  ASSERT_TRUE(own.open(QIODevice::ReadOnly));
  EXPECT_EQ(own.readAll(), QByteArray("eigenes Formular"));
  written.clear();
  // The second run finds every form in place and writes nothing, so an installation can be
  // repeated at each start.
  ASSERT_TRUE(InstallDefaultForms(Forms, &written, &error));
  EXPECT_TRUE(written.isEmpty());
}

// Loads the installed form of each kind from 0 to 8 into a fresh controller and checks the bands
// and fields looked up by band hint and variable name. A shipped form that loses one of these
// names fails here with its kind number.
TEST_F(TFormsRoot, ControllerLoadsEveryDocumentKind) {
  ASSERT_TRUE(InstallDefaultForms(Forms));
  for (int kind = 0; kind <= 8; ++kind) {
    TZRFormController controller;
    ASSERT_TRUE(controller.LoadDocumentForm(kind)) << kind;
    EXPECT_NE(controller.PageHeaderBand, nullptr);
    EXPECT_NE(controller.Header2Band, nullptr);
    EXPECT_NE(controller.PosHeadBand, nullptr);
    EXPECT_NE(controller.PositionBand, nullptr);
    EXPECT_NE(controller.FooterBand, nullptr);
    EXPECT_NE(controller.DocSummaryBand, nullptr);
    for (const char* name : {"PosNr", "PosMenge", "PosEinheit", "PosBezeichnung", "PosEinzelpreis", "PosGesamtpreis", "PosKonto"})
      EXPECT_NE(controller.FindField(QStringLiteral("Position"), QLatin1String(name)), nullptr) << kind << name;
    for (const char* name : {"SumNettoPreis", "SumMwSt", "SumBruttoPreis", "NachlassProz", "NachlassWert", "SumZwischen1"})
      EXPECT_NE(controller.FindField(QStringLiteral("DocSummary"), QLatin1String(name)), nullptr) << kind << name;
    for (const char* name : {"AdrName1", "AdrStrasse", "AdrOrt", "AdrDatum", "AdrBetreff5"})
      EXPECT_NE(controller.FindField(QStringLiteral("PageHeader"), QLatin1String(name)), nullptr) << kind << name;
    EXPECT_NE(controller.FindField(QStringLiteral("Titel"), QStringLiteral("TitelNr")), nullptr);
    EXPECT_NE(controller.FindField(QStringLiteral("Los"), QStringLiteral("LosText")), nullptr);
    // Has to stay the last lookup before the next check, because CurrentField is the record of the
    // latest successful FindField.
    EXPECT_NE(controller.FindField(QStringLiteral("Text"), QStringLiteral("TxtTextZeile")), nullptr);
    EXPECT_EQ(controller.CurrentField->VarName, QString());  // rich texts carry no VarName record
    TZRPageSizeController size(nullptr, &controller);
    // The body is what the footer leaves of 830 units. With the scale at 1.0 no rounding comes
    // into it.
    EXPECT_EQ(size.GetBodyHeight(), 830 - int(controller.FooterBand->IntProp("Height")));
    EXPECT_DOUBLE_EQ(size.GetScale(), 1.0);
  }
}

// The editor lays out its pages by the band heights the controller reads from the shipped
// forms; the bands document printing adds to them must leave these as they were.
TEST_F(TFormsRoot, ControllerReadsTheShippedBandHeights) {
  ASSERT_TRUE(InstallDefaultForms(Forms));
  // Same order as the list of heights below: header 340, second header 40, position head 26, text
  // 20, Los 22, Titel 22, position 38, document summary 246, ZwSummary 24, footer 44, and the body
  // as 830 - 44 = 786. The two lists have to be changed together.
  const std::vector<int> expected = {340, 40, 26, 20, 22, 22, 38, 246, 24, 44, 786};
  for (int kind = 0; kind <= 8; ++kind) {
    TZRFormController controller;
    ASSERT_TRUE(controller.LoadDocumentForm(kind)) << kind;
    TZRPageSizeController size(nullptr, &controller);
    const std::vector<int> heights = {size.HeaderHeight,   size.Header2Height,    size.PosHeadHeight,
                                      size.TextHeight,     size.LosHeight,        size.TitelHeight,
                                      size.PositionHeight, size.DocSummaryHeight, size.ZwSummaryHeight,
                                      size.FooterHeight,   size.GetBodyHeight()};
    // Writes the measured heights in the layout of the expected list, so a failure shows the whole
    // row next to the kind.
    std::string got;
    for (int h : heights) got += std::to_string(h) + ", ";
    EXPECT_EQ(heights, expected) << kind << ": " << got;
    // A form may hold more than one band of the footer type; the one whose hint is PageFooter has
    // to be the one that gives the height.
    EXPECT_EQ(controller.FooterBand->Hint(), QStringLiteral("PageFooter")) << kind;
  }
}

// Builds a form with doubled bands, unnamed elements and a second report, and checks how the
// controller chooses and numbers them. It then extends the key list by hand to pin the lookup
// rules, and ends with page size arithmetic and the message for a missing form.
TEST_F(TFormsRoot, ControllerIndexAndEdgeCases) {
  const QString label = QStringLiteral(" Left = 10\n Top = 5\n Width = 50\n Height = 17\n Caption = 'x'\n");
  // Two labels in the header and three in the footer show that the label number runs on across
  // bands: the footer begins with 3, not with 1.
  QString header = Element("TZRLabel", QStringLiteral("L1"), label) + Element("TZRLabel", QStringLiteral("L2"), label);
  QString footer = Element("TZRLabel", QStringLiteral("L3"), label) + Element("TZRLabel", QStringLiteral("L4"), label) +
                   Element("TZRLabel", QStringLiteral("L5"), label) +
                   Element("TZRBarcode", QStringLiteral("B1"), QString()) + Element("TZRBarcode", QStringLiteral("B2"), QString()) +
                   Element("TZRShape", QStringLiteral("S1"), QString()) + Element("TZRImage", QStringLiteral("I1"), QString());
  // The format carries the mark "$EU" in front, which the field record is expected to drop.
  const QString db = Element("TZRDBLabel", QStringLiteral("D1"),
                             QStringLiteral(" VarName = 'PosEinzelpreis'\n VAFieldName = 'EPREIS'\n Format = '$EU#,###,###.##'\n"));
  // The file takes the name of document kind 1. The two Text bands differ in height and name, the
  // PageUebFooter band has the footer type with a height of 99, and the second report is empty, so
  // each wrong choice would show in a check below.
  WriteText(QStringLiteral("Angebot.FDC"),
            Form(Report(QStringLiteral("R1"), QString(),
                        Band(QStringLiteral("B1"), QStringLiteral("PageHeader"), "rbPageHeader", 300, header) +
                            Band(QStringLiteral("B2"), QStringLiteral("Text"), "rbDetail", 20, QString()) +
                            Band(QStringLiteral("B3"), QStringLiteral("Text"), "rbDetail", 30, QString()) +
                            Band(QStringLiteral("B4"), QStringLiteral("Position"), "rbDetail", 40, db) +
                            Band(QStringLiteral("B5"), QStringLiteral("PageFooter"), "rbPageFooter", 60, footer) +
                            Band(QStringLiteral("B6"), QStringLiteral("PageUebFooter"), "rbPageFooter", 99, QString())) +
                 Report(QStringLiteral("R2"), QString(), QString())));
  TZRFormController c;
  ASSERT_TRUE(c.LoadDocumentForm(1));
  EXPECT_EQ(c.Report()->Name(), QStringLiteral("R1"));  // the first report
  EXPECT_EQ(c.TextBand->Name(), QStringLiteral("B3"));  // the later one wins
  EXPECT_EQ(c.FooterBand->Name(), QStringLiteral("B5"));  // PageUebFooter never counts
  for (int n = 1; n <= 5; ++n) {
    FieldRecord* r = c.FindLabel(n <= 2 ? QStringLiteral("PageHeader") : QStringLiteral("PageFooter"), n);
    ASSERT_NE(r, nullptr) << n;
    EXPECT_EQ(r->Element->Name(), QStringLiteral("L%1").arg(n));
    EXPECT_DOUBLE_EQ(r->Left, 10);
    EXPECT_DOUBLE_EQ(r->Height, 17);
  }
  // Label 1 exists, but under PageHeader; the band is part of the key.
  EXPECT_EQ(c.FindLabel(QStringLiteral("PageFooter"), 1), nullptr);
  // Barcodes are not counted up, so both get the number 0 and the key stands in the list twice.
  EXPECT_EQ(c.FieldKeys.count(QStringLiteral("PageFooter/Barcode0")), 2);
  // FieldKeys and Fields run in parallel: the index of a key is the index of its record. indexOf
  // returns the first match, here the record of B1.
  EXPECT_EQ(c.Fields[size_t(c.FieldKeys.indexOf(QStringLiteral("PageFooter/Barcode0")))]->Element->Name(), QStringLiteral("B1"));
  EXPECT_NE(c.FindShape(QStringLiteral("PageFooter"), 1), nullptr);
  EXPECT_NE(c.FindImage(QStringLiteral("PageFooter"), 1), nullptr);
  // The numbers a band's copy asks for: labels count across the form, pictures and shapes too.
  EXPECT_EQ(c.ElementNumbers(QStringLiteral("PageFooter")), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(c.ElementNumbers(QStringLiteral("PageHeader")), (std::vector<int>{1, 2}));
  // This band has just a field with a VarName, whose key carries no number.
  EXPECT_TRUE(c.ElementNumbers(QStringLiteral("Position")).empty());
  FieldRecord* price = c.FindField(QStringLiteral("Position"), QStringLiteral("PosEinzelpreis"));
  ASSERT_NE(price, nullptr);
  // "$EU#,###,###.##" without its first three characters.
  EXPECT_EQ(price->Format, QStringLiteral("#,###,###.##"));
  EXPECT_EQ(c.CurrentField, price);
  // The lookups follow the key list as a search of it would: a key added later is found, an
  // equal earlier key wins, and only the numbers a key is written with count.
  for (const char* key : {"PageFooter/Label9", "PageFooter/Label3", "PageFooter/Label07"}) {
    // Key and record are added together, since a lookup uses the position in the one list as index
    // into the other.
    c.FieldKeys.append(QString::fromLatin1(key));
    c.Fields.push_back(std::make_unique<FieldRecord>());
  }
  // Three records were appended, so Label9 is the third from the end, Label3 the second and
  // Label07 the last.
  EXPECT_EQ(c.FindLabel(QStringLiteral("PageFooter"), 9), c.Fields[c.Fields.size() - 3].get());
  // The earlier key still leads to L3, not to the empty record just appended under the same key.
  EXPECT_EQ(c.FindLabel(QStringLiteral("PageFooter"), 3)->Element->Name(), QStringLiteral("L3"));
  // "Label07" is not how the number 7 is written, so a search by number passes it by.
  EXPECT_EQ(c.FindLabel(QStringLiteral("PageFooter"), 7), nullptr);
  // The appended 9 joins the list, the second 3 is not repeated, and 07 does not count as a
  // number.
  EXPECT_EQ(c.ElementNumbers(QStringLiteral("PageFooter")), (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_EQ(c.FindLabel(QStringLiteral("PageFooter"), -1), nullptr);
  EXPECT_EQ(c.FindShape(QStringLiteral("PageHeader"), 1), nullptr);
  // A search by name compares the text as it stands and so finds the key that the search by number
  // left out.
  EXPECT_EQ(c.FindField(QStringLiteral("PageFooter"), QStringLiteral("Label07")), c.Fields.back().get());
  TZRPageSizeController size(nullptr, &c);
  // 830 - 60 from band B5. Taking the 99 of PageUebFooter would give 731.
  EXPECT_EQ(size.GetBodyHeight(), 770);
  EXPECT_TRUE(size.AutoRenumber);
  // A write to AutoNumbering shows in AutoRenumber at once, with no call in between.
  size.AutoNumbering = false;
  EXPECT_FALSE(size.AutoRenumber);

  // No footer: 830; rounding halves to even with another scale.
  TZRPageSizeController none(nullptr, nullptr);
  // A size controller without a form controller is allowed; its footer height counts as 0 here.
  EXPECT_EQ(none.GetBodyHeight(), 830);
  none.FooterHeight = 1;
  none.ScaleDenominator = 125;  // h = 414.5 -> 414, result 414 * 250 / 125 = 828
  // 830 - 1 leaves 829, which is 414.5 after scaling. Rounding the half up to 415 would end in 830
  // instead of 828.
  EXPECT_EQ(none.GetBodyHeight(), 828);

  // Set up just before the load that must fail. Only Angebot.FDC was written to this root, so kind
  // 3, Rechnung.FDC, is not there.
  TMessageSink sink;
  TZRFormController missing;
  EXPECT_FALSE(missing.LoadDocumentForm(3));
  // An ASSERT, because the next line reads the first entry and must not run on an empty list.
  ASSERT_EQ(sink.Texts.size(), 1);
  EXPECT_EQ(sink.Texts[0], QStringLiteral("Es ist ein Fehler aufgetreten.\r\nDas Formular ist fehlerhaft oder nicht "
                                          "vorhanden.\r\n\r\nDateiname: Rechnung.FDC"));
}

// Follows the finder through its normal use: category and document name give the list of files,
// selecting an item loads the form, and certain bands are set aside in the store until they are
// swapped in. It also covers requests during a load, a host form held across loads, and printing
// to PDF.
TEST_F(TFormsRoot, FinderListsLoadsAndBinds) {
  ASSERT_TRUE(InstallDefaultForms(Forms));
  // A second file for the mask Ang*.FDC beside the shipped Angebot.FDC, and the single one for
  // Ang*EUR.FDC.
  WriteText(QStringLiteral("AngebotEUR.FDC"), Form(Report(QStringLiteral("R1"), QString(), QString())));
  TZRGetReport finder;
  BTRVI::Pfad[9].clear();  // a new company file: the program's own forms folder
  finder.SetDirectory(QStringLiteral("egal"));
  // With path 9 empty, the name passed in leaves no trace in the result.
  EXPECT_EQ(finder.Directory(), Root + QStringLiteral("system\\form\\"));
  finder.SetDBName(QStringLiteral("Kunden"));
  ASSERT_EQ(finder.FileList()->count(), 1);
  EXPECT_EQ(finder.FileList()->item(0)->text(), QStringLiteral("Kunden.FR1"));
  finder.SetDBName(QStringLiteral("Dokumente"));
  finder.SetDocName(QStringLiteral("Angebot"));
  ASSERT_EQ(finder.FileList()->count(), 2);
  // The detour over Rechnung makes the last SetDocName a real change, so the check does not rest
  // on SetEuro refilling the list by itself.
  finder.SetEuro(true);
  finder.SetDocName(QStringLiteral("Rechnung"));
  finder.SetDocName(QStringLiteral("Angebot"));
  ASSERT_EQ(finder.FileList()->count(), 1);
  EXPECT_EQ(finder.FileList()->item(0)->text(), QStringLiteral("AngebotEUR.FDC"));

  // Services: the bill-of-materials band and "DetailBand1" wait in the band store.
  finder.SetDBName(QStringLiteral("Leistungen"));
  int clicks = 0;
  // Called while the load is still under way. Both requests in it have to be turned away; if one
  // started another load, the handler would run again and the count below would exceed 1.
  finder.OnItemClick = [&](QObject*) {
    ++clicks;
    finder.LoadSelectedForm();  // a second request while loading is ignored
    EXPECT_FALSE(finder.LoadFormByName(QStringLiteral("Kunden.FR1")));
  };
  finder.SelectFirstForm();
  ASSERT_NE(finder.Report(), nullptr);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(finder.FileName(), finder.Directory() + QStringLiteral("Leistungen.FR5"));
  EXPECT_EQ(finder.CommentMemo()->toPlainText(), QStringLiteral("Liste der Leistungen mit Stückliste"));
  // Neither band is in the report after loading; the next checks find both in the store, the first
  // under its new name "DetailBand".
  EXPECT_EQ(finder.Report()->FindBand(QStringLiteral("DetailBand")), nullptr);
  EXPECT_EQ(finder.Report()->FindBand(QStringLiteral("Stückliste")), nullptr);
  EXPECT_NE(finder.BandStore()->FindBand(QStringLiteral("DetailBand")), nullptr);
  EXPECT_NE(finder.BandStore()->FindBand(QStringLiteral("Stückliste")), nullptr);
  EXPECT_TRUE(finder.SumNames.contains(QStringLiteral("VK")));
  // Brings the band back from the store by name, after which the report finds it again.
  finder.SwapIn(QStringLiteral("DetailBand"));
  EXPECT_NE(finder.Report()->FindBand(QStringLiteral("DetailBand")), nullptr);
  // The handler expects to be refused during a load and counts into a local variable, so it is
  // removed before further forms are loaded.
  finder.OnItemClick = nullptr;

  // A host form handed out stays alive across the next load.
  std::shared_ptr<TZRHostForm> held = finder.GetSelectedReportForm();
  ASSERT_NE(held, nullptr);
  finder.SetDBName(QStringLiteral("Kunden"));
  finder.SelectFirstForm();
  // Each load builds a new host form instead of refilling the old one. The shared pointer keeps
  // the old one whole, so its report still answers with its own category.
  EXPECT_NE(finder.HostForm(), held);
  EXPECT_EQ(held->Reports().size(), 1u);
  EXPECT_EQ(held->Reports()[0]->DBName(), QStringLiteral("Leistungen"));
  // Kunden: nothing is moved, and a list prints to PDF.
  EXPECT_NE(finder.Report()->FindBand(QStringLiteral("DetailBand")), nullptr);
  QString error;
  // The export leaves the laid-out pages in the page store, where the checks below read the page
  // count and the texts of page 0 without opening the PDF.
  ASSERT_TRUE(finder.Report()->ExportToPdf(Dir.filePath(QStringLiteral("kunden.pdf")), &error)) << error.toStdString();
  EXPECT_EQ(finder.Report()->PageStore().PageCount(), 1);
  EXPECT_TRUE(finder.Report()->PageStore().Texts(0).contains(QStringLiteral("Kundenliste")));
}

// Covers special treatment while loading (mail address, choice among several reports, options,
// moved bands) and then the failures: no name, a missing file, an empty selection and a damaged
// file.
TEST_F(TFormsRoot, FinderEdgeCases) {
  const QString email = Element("TZRLabel", QStringLiteral("Mail"), QStringLiteral(" Caption = 'alt'\n VarName = 'EMail'\n"));
  // Written out by hand because Band() adds a Hint line, and this band is to be known by its
  // object name alone.
  const QString detail1 = QStringLiteral("object DetailBand1: TQRBand\n BandType = rbDetail\nend\n");
  const QString stk = Band(QStringLiteral("S"), QStringLiteral("Stückliste"), "rbDetail", 20, QString());
  // Two reports in one file, so that the names "Erster" and "Letzter" tell which one a load has
  // taken. The mail label sits in the first, the options in the second.
  WriteText(QStringLiteral("Best_Brief.FRE"),
            Form(Report(QStringLiteral("Erster"), QString(), Band(QStringLiteral("T"), QStringLiteral("Titel"), "rbTitle", 20, email)) +
                 Report(QStringLiteral("Letzter"), QStringLiteral(" Options = [LastPageFooter]\n"), QString())));
  WriteText(QStringLiteral("Artikel.FR4"), Form(Report(QStringLiteral("R"), QString(), detail1 + stk)));
  // Set ahead of the load, as the address is put into the label while the form is loaded.
  BTRVI::MailRecipient = QStringLiteral("einkauf@example.de");
  TZRGetReport finder;
  finder.SetDirectory();
  // With the letter 'B' the category Bestellung uses the mask Best*.FRE, which fits
  // Best_Brief.FRE.
  finder.SetVASelect(QLatin1Char('B'));
  finder.SetDBName(QStringLiteral("Bestellung"));
  ASSERT_EQ(finder.FileList()->count(), 1);
  finder.SelectFirstForm();
  ASSERT_NE(finder.Report(), nullptr);
  EXPECT_EQ(finder.Report()->Name(), QStringLiteral("Erster"));
  auto* mail = qobject_cast<TZRLabel*>(finder.HostForm()->FindComponent(QStringLiteral("Mail")));
  // The stored caption "alt" gives way to the recipient because the label's VarName is EMail.
  EXPECT_EQ(mail->Caption(), QStringLiteral("einkauf@example.de"));
  // Loading by name takes the last report of the file, whereas selecting it in the list took the
  // first.
  EXPECT_TRUE(finder.LoadFormByName(QStringLiteral("Best_Brief.FRE")));
  EXPECT_EQ(finder.Report()->Name(), QStringLiteral("Letzter"));
  // The form stores LastPageFooter, yet after the load the options hold FirstPageHeader alone.
  EXPECT_EQ(finder.Report()->Options(), int(FirstPageHeader));

  // Articles: only the band named "DetailBand1" moves, and it becomes "DetailBand".
  finder.SetVASelect(QLatin1Char(' '));
  finder.SetDBName(QStringLiteral("Artikel"));
  finder.SelectFirstForm();
  ASSERT_NE(finder.Report(), nullptr);
  // Unlike with the services above, this band stays in the report.
  EXPECT_NE(finder.Report()->FindBand(QStringLiteral("Stückliste")), nullptr);
  EXPECT_NE(finder.BandStore()->FindBand(QStringLiteral("DetailBand")), nullptr);

  TMessageSink sink;
  EXPECT_FALSE(finder.LoadFormByName(QString()));
  EXPECT_EQ(sink.Texts, QStringList{"Report nicht gefunden! \rFormular im Formulardesigner anlegen!"});
  EXPECT_FALSE(finder.LoadFormByName(QStringLiteral("Fehlt.FR1")));
  // The count is still 1: a name without a file is refused silently, while the empty name above
  // brought a message.
  EXPECT_EQ(sink.Texts.size(), 1);
  EXPECT_EQ(finder.GetReportFormByName(QStringLiteral("Fehlt.FR1")), nullptr);
  finder.SetDBName(QStringLiteral("Lager"));  // no forms: nothing selected
  // Nothing is listed, so nothing is selected. This message differs in wording and line breaks
  // from the one for an empty name, and both are compared in full.
  finder.LoadSelectedForm();
  EXPECT_EQ(sink.Texts.back(), QStringLiteral("Report nicht gefunden.\rBitte legen Sie das Formular im Formulardesigner an."));
  // A damaged file gives the open error with the reader's text.
  QFile bad(QDir(Forms).filePath(QStringLiteral("Kaputt.FRL")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("\xFF\x0A\x00X\x00\x30\x10\x04\x00\x00\x00TPF1");
  bad.close();
  // The category is already Lager. Setting it again has to read the directory anew, or the file
  // just written would not be in the list.
  finder.SetDBName(QStringLiteral("Lager"));
  finder.SelectFirstForm();
  // The text is made of a fixed opening, the full file name and the reader's own reason. Only the
  // beginning is compared, which leaves the wording of the reason open.
  EXPECT_TRUE(sink.Texts.back().startsWith(QStringLiteral("Fehler beim Öffnen des Formulars.\r\n") + finder.Directory() +
                                           QStringLiteral("Kaputt.FRL\r\nUngültige Formulardatei: ")));
  // After the failed load no report from an earlier form is left, so a caller has to test for null
  // before using it.
  EXPECT_EQ(finder.Report(), nullptr);
}
