// The merge fields of maintenance letters: which rule fills which name, the value forms, the
// letter's formatting kept, and the page editor's templates through the registration.

#include "DatenModulRich.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "MaintenancePrintWindows.h"
#include "MaintenanceRoot.h"
#include "RtfReader.h"

#include <QDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Fixture with one linked chain of records: project 1, site 001, device 001, contract 001, a plan
// entry and a fault order for customer 10001. Sources that compete for the same name hold
// different values, so an expected text shows which rule filled it. Merge() runs a letter through
// the one module that the test keeps.
class MergeFieldsTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // Index 0 is left alone; every other path points at the test's data folder. The letter file
    // test empties path 5 again to reach DATA/DOC.
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = BTRVI::DataDir;
    FFc = std::make_unique<TForm_Controll>();
    // The global must point at the fixture's object before OpenTable below is called through it.
    // TearDown clears the global before the object is destroyed, so it never dangles.
    FormControll = FFc.get();
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"},
                                  {"Key", "MUSTER"},
                                  {"Bez1", "Wartung Haus Muster"},
                                  {"Ansprech", "Max Muster"},
                                  {"BetreiberName1", "Herrn"},
                                  {"BetreiberName2", "Max Muster"},
                                  {"BetreiberStrasse", "Lindenweg 1"},
                                  {"BetreiberORT", "70173 Stuttgart"},
                                  {"RechName1", "Firma"},
                                  {"RechStrasse", "Am Markt 2"},
                                  {"RechORT", "71032 Böblingen"}}),
              0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Einfamilienhaus"}, {"Ort", "70173 Stuttgart"}}),
              0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"},
                                 {"StOrtNr", "001"},
                                 {"AnlNr", "001"},
                                 {"AnlagenType", "Wandgerät"},
                                 {"Baujahr", "01.06.2020"}}),
              0);
    // The values are stored in a form that differs from the printed one: "7 " carries a trailing
    // blank, "1234,5" has one decimal and "99" none. The merge has to show 7, 1234,50 and 99,00,
    // which would prove nothing if the record already held them that way.
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"},
                                   {"StOrtNr", "001"},
                                   {"AnlNr", "001"},
                                   {"VertragNr", "001"},
                                   {"Bezeichn", "Jahreswartung"},
                                   {"Vertrag", "7 "},
                                   {"Preis", "1234,5"},
                                   {"Betrag", "99"},
                                   {"Vorgabezeit", "1,5"},
                                   {"WartEnde", "31.12.2027"},
                                   {"Termin", "15.03.2027"},
                                   {"Uebernommen", "True"}}),
              0);
    ASSERT_EQ(Insert(Plan(), {{"Termin", "15.03.2027"},
                              {"Kunde", "10001"},
                              {"ProjNr", "1"},
                              {"StOrtNr", "001"},
                              {"AnlNr", "001"},
                              {"VertragNR", "001"},
                              {"MonteurName", "Keller"},
                              {"vereinbarteZeit", "09:30"},
                              {"Satzzaehler", "0"}}),
              0);
    // The record went in with counter 0, and the buffer is expected to hold the assigned number
    // after the insert. Tests must use this number, because MergeRecord is told of "no entry" by
    // -1.
    FEntry = Plan().FieldValue(QStringLiteral("Satzzaehler")).trimmed().toInt();
    ASSERT_GT(FEntry, 0);
    // The fault order shares customer and project with the plan entry but names another
    // MonteurName, so a letter merged with both records shows which of them comes first.
    ASSERT_EQ(Insert(Faults(), {{"Termin", "02.04.2027"},
                                {"Kunde", "10001"},
                                {"ProjNr", "1"},
                                {"MonteurName", "Weber"},
                                {"Arbeiten", "Brenner prüfen"},
                                {"SatzZaehler", "0"}}),
              0);
    FFault = Faults().FieldValue(QStringLiteral("SatzZaehler")).trimmed().toInt();
    ASSERT_GT(FFault, 0);
    TVAccess adr;
    ASSERT_TRUE(FormControll->OpenTable(3, &adr) && adr.IsOpen());
    adr.ClearBuffer();
    // Konto matches the Kunde of the entry and of the order. Name, street and place differ from
    // the operator stored in the project, so a letter that took the customer instead of the
    // project would be noticed.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"KZ", "D"}, {"Konto", "10001"}, {"Extension", "0"}, {"Anrede", "Frau"}, {"Bezeichn", "Erika Kunde"},
             {"Strasse", "Kundenweg 5"}, {"Ort", "10115 Berlin"}})
      ASSERT_TRUE(adr.SetFieldValue(QString::fromLatin1(name), QString::fromUtf8(value))) << name;
    ASSERT_EQ(adr.Insert(), 0);
    adr.Close();
  }
  void TearDown() override {
    FormControll = nullptr;
    FFc.reset();
    TMaintenanceRoot::TearDown();
  }
  TVAccess& Faults() { return File("WN_WST", "KZ_WST_1.DAT"); }

  // The letter's text after the merge (the module kept by the fixture, as a window keeps it).
  QString Merge(const QString& letter, int plan = -1, int fault = -1, const QString& project = QStringLiteral("1"),
                const QString& site = QStringLiteral("001"), const QString& device = QStringLiteral("001"),
                const QString& contract = QStringLiteral("001")) {
    // Plan and fault default to -1, meaning none, while the other numbers default to the fixture's
    // chain. A test therefore passes just what it wants to differ.
    QTextDocument doc;
    doc.setPlainText(letter);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failed merge
    // the text is still returned, and the caller's comparison reports it as well.
    EXPECT_EQ(Module().MergeRecord(plan, fault, project, site, device, contract, &doc),
              TDataModuleRich::TMergeResult::Ok)
        << Module().ErrorText().toStdString();
    return doc.toPlainText();
  }
  TDataModuleRich& Module() {
    // Built at the first use and then kept, so two merges in one test share the module's state.
    // EachCallStartsCleanAndKeepsTheCallersTexts depends on that: with a new module per call,
    // leftovers could not show.
    if (!FRich) FRich = std::make_unique<TDataModuleRich>(&FModule);
    return *FRich;
  }

  std::unique_ptr<TForm_Controll> FFc;
  std::unique_ptr<TDataModuleRich> FRich;
  // Counters of the plan entry and the fault order, known once SetUp has inserted them.
  int FEntry = 0, FFault = 0;
};

// Each row gives a letter, the records handed over and the text expected. Where a field may end up
// empty it stands in brackets, so "[]" means filled with nothing, while a field that no rule took
// keeps its guillemets.
TEST_F(MergeFieldsTest, NamesAreFilledByTheFirstRuleThatKnowsThem) {
  struct TCase {
    const char* Letter;
    // 0 stands for the fixture's record and is swapped for its real counter in the loop; the rows
    // use -1 for none. The counters cannot stand in the table as constants, since the insert
    // assigns them.
    int Plan, Fault;
    const char* Project;
    const char* Expected;
  };
  const TCase cases[] = {
      // letter case ignored
      {"«prokonto»/«PROBEZ1»", -1, -1, "1", "1/Wartung Haus Muster"},
      // without entry or order the operator comes from the project, plain names stay
      {"«Betreibername1» «Betreibername2», «Betreiberstrasse», «Betreiberort» «MonteurName»", -1, -1, "1",
       "Herrn Max Muster, Lindenweg 1, 70173 Stuttgart «MonteurName»"},
      // the entry's customer is found, but the project's operator wins
      {"«Betreibername2»|«Kunde»|«MonteurName»|«WplMonteurName»", 0, -1, "1", "Max Muster|10001|Keller|Keller"},
      // the fault order: its own family and the names without prefix
      {"«WstArbeiten»|«MonteurName»|«Betreibername2»", -1, 0, "1", "Brenner prüfen|Weber|Max Muster"},
      // an entry and an order: the entry's plain names come first
      {"«MonteurName»|«WstMonteurName»", 0, 0, "1", "Keller|Weber"},
      // without project: fixed project and contract fields empty, the families stay, the entry fills
      {"[«ProKonto»][«ProBez1»][«Rechort»][«Betrag»][«Vertrag»][«Betreibername1»]«ProAnsprech»«VerTermin»«StoOrt»|«WplMonteurName»",
       0, -1, "", "[][][][][][]«ProAnsprech»«VerTermin»«StoOrt»|Keller"},
      // contract: fixed amounts, the contract number trimmed
      {"«Betrag»|«VerPreis»|«VerBetrag»|«VerVorgabezeit»|«Vertrag».", -1, -1, "1", "1234,50|1234,50|99,00|1,50|7."},
      // generic families in the table layer's text form
      {"«StoOrt»|«AnlAnlagenType»|«AnlBaujahr»|«VerWartEnde»|«VerUebernommen»|«VerBezeichn»", -1, -1, "1",
       "70173 Stuttgart|Wandgerät|01.06.2020|31.12.2027|True|Jahreswartung"},
      // the billing names as stored, street and place trimmed
      {"«Rechname1»|«Rechstrasse»|«Rechort»", -1, -1, "1", "Firma|Am Markt 2|71032 Böblingen"},
      // the entry's date and agreed time when the caller gave none
      {"«Termin» «vereinbarteZeit» «WplvereinbarteZeit»", 0, -1, "1", "15.03.2027 09:30:00 09:30:00"},
      // unknown names, an unclosed and an empty field stay
      {"«Unbekannt» «ProKonto «» «ProKonto»", -1, -1, "1", "«Unbekannt» «ProKonto «» 1"},
  };
  for (const TCase& c : cases) {
    const int plan = c.Plan == 0 ? FEntry : -1;
    const int fault = c.Fault == 0 ? FFault : -1;
    // Site, device and contract stay at 001 even in the row with an empty project. That row thus
    // shows that a missing project alone is enough to empty the contract's fixed fields and to
    // leave the Pro, Ver and Sto names standing.
    EXPECT_EQ(Merge(QString::fromUtf8(c.Letter), plan, fault, QString::fromLatin1(c.Project)),
              QString::fromUtf8(c.Expected))
        << c.Letter;
  }
}

TEST_F(MergeFieldsTest, EachCallStartsCleanAndKeepsTheCallersTexts) {
  // Texts set by the caller go before the entry's own date and time. The time given as 08:00:00 is
  // printed as 08:00, whereas the entry's stored 09:30 comes out as 09:30:00 in the test above.
  Module().TerminText = QStringLiteral("Montag, 15.03.");
  Module().ZeitText = QStringLiteral("08:00:00");
  EXPECT_EQ(Merge(QStringLiteral("«Termin» «vereinbarteZeit»"), FEntry), QStringLiteral("Montag, 15.03. 08:00"));
  // HasPlanEntry and BetrName2 can be read after a merge, so they too must describe the latest
  // call; they are checked again below, after a call without entry and project.
  EXPECT_TRUE(Module().HasPlanEntry);
  EXPECT_EQ(Module().BetrName2, QStringLiteral("Max Muster"));
  // The two texts belong to the caller and are cleared here by the caller. Otherwise the next
  // merge could still fill «Termin» from them, and the check that nothing remains would say
  // nothing about the entry.
  Module().TerminText.clear();
  Module().ZeitText.clear();
  // The next call: no entry, no project; nothing of the call before remains.
  EXPECT_EQ(Merge(QStringLiteral("[«Termin»][«Betreibername2»][«ProBez1»]"), -1, -1, QString()),
            QStringLiteral("[«Termin»][][]"));
  EXPECT_FALSE(Module().HasPlanEntry);
  EXPECT_TRUE(Module().BetrName2.isEmpty());
  // An entry whose project is not given: the customer's address is the operator until the
  // project's missing record empties it.
  EXPECT_EQ(Merge(QStringLiteral("«Betreibername2»|«Kunde»"), FEntry, -1, QStringLiteral("99")),
            QStringLiteral("|10001"));
}

// A value that looks like a field must reach the letter unchanged, so text already inserted may
// not be searched again.
TEST_F(MergeFieldsTest, ValuesAreDataAndNeverFieldsThemselves) {
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  // Update writes to the record the table stands on, so the project is looked up by its key first
  // and the two fields are changed afterwards.
  ASSERT_EQ(p.GetEqual(), 0);
  ASSERT_TRUE(p.SetFieldValue(QStringLiteral("Bez1"), QStringLiteral("«VerPreis»")));
  // This value is the name of its own field. A merge that went on replacing until no field was
  // left would never end here, while the value in Bez1 would wrongly turn into the contract's
  // price.
  ASSERT_TRUE(p.SetFieldValue(QStringLiteral("Bez2"), QStringLiteral("«ProBez2»")));
  ASSERT_EQ(p.Update(), 0);
  // The same «VerPreis» occurs twice in the outcome of the rules: the first comes from Bez1 and
  // stays as text, the last one stands in the letter itself and becomes 1234,50.
  EXPECT_EQ(Merge(QStringLiteral("«ProBez1» «ProBez2» «VerPreis»")), QStringLiteral("«VerPreis» «ProBez2» 1234,50"));
}

TEST_F(MergeFieldsTest, RtfLettersKeepTheFormatOfTheFieldsFirstCharacter) {
  // Guillemets as \'ab and \u171, and a name split into a bold and a plain run.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Projekt \\'abProKonto\\'bb, "
      "\\u171?StoOrt\\u187?, {\\b \\'abProB}ez1\\'bb Ende.\\par}";
  QTextDocument doc;
  richtext::TRtfReader::Read(rtf, &doc);
  ASSERT_EQ(Module().MergeRecord(-1, -1, QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001"),
                                 QStringLiteral("001"), &doc),
            TDataModuleRich::TMergeResult::Ok);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("Projekt 1, 70173 Stuttgart, Wartung Haus Muster Ende."));
  const int at = int(doc.toPlainText().indexOf(QStringLiteral("Wartung")));
  QTextCursor c(&doc);
  // A cursor's charFormat() is that of the character before it, so at + 3 looks at the third
  // letter of the value and at - 2 at the end of the plain text before the comma. The second half
  // of the field name is plain, so bold here cannot come from the last character.
  c.setPosition(at + 3);
  EXPECT_TRUE(c.charFormat().font().bold()) << "the value takes the format of the «";
  c.setPosition(at - 2);
  EXPECT_FALSE(c.charFormat().font().bold());
}

TEST_F(MergeFieldsTest, ReplacePlaceholderAndTheLetterFiles) {
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("a «X» b «x»"));
  // One call replaces every occurrence and ignores letter case, so «x» goes as well. The result
  // tells whether something was replaced: the second call finds nothing and returns false, as does
  // a call without a document.
  EXPECT_TRUE(TDataModuleRich::ReplacePlaceholder(QStringLiteral("«X»"), QStringLiteral("1"), &doc));
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("a 1 b 1"));
  EXPECT_FALSE(TDataModuleRich::ReplacePlaceholder(QStringLiteral("«X»"), QStringLiteral("1"), &doc));
  EXPECT_FALSE(TDataModuleRich::ReplacePlaceholder(QStringLiteral("«X»"), QStringLiteral("1"), nullptr));

  // A name without folder lies in the document folder, found whatever its letter case; a
  // text file is read as text.
  BTRVI::Pfad[5].clear();
  ASSERT_TRUE(QDir().mkpath(BTRVI::RootPath + QStringLiteral("DATA/DOC")));
  QFile f(BTRVI::RootPath + QStringLiteral("DATA/DOC/Brief.RTF"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\\rtf1\\ansi Sehr geehrte \\'abBetreibername1\\'bb\\par}");
  // The file must be closed before LoadLetter opens it by name, or the buffered bytes might not be
  // on disk yet.
  f.close();
  QFile t(BTRVI::RootPath + QStringLiteral("DATA/DOC/Notiz.txt"));
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  // The bytes are single-byte Latin text, not UTF-8: fc is ü, df is ß, ab and bb are the
  // guillemets. The literal is split before the e because a hex escape takes all hex digits that
  // follow, and \xdfe would be one number.
  t.write("Gr\xfc\xdf" "e \xabProKonto\xbb");
  t.close();
  QTextDocument letter;
  ASSERT_TRUE(TDataModuleRich::LoadLetter(QStringLiteral("brief.rtf"), &letter));
  EXPECT_EQ(Module().MergeRecord(-1, -1, QStringLiteral("1"), {}, {}, {}, &letter), TDataModuleRich::TMergeResult::Ok);
  EXPECT_EQ(letter.toPlainText(), QStringLiteral("Sehr geehrte Herrn"));
  // Loaded into the document that still holds the first letter: the old content has to be
  // replaced, not extended. No merge follows, so «ProKonto» stays.
  ASSERT_TRUE(TDataModuleRich::LoadLetter(QStringLiteral("NOTIZ.TXT"), &letter));
  EXPECT_EQ(letter.toPlainText(), QStringLiteral("Grüße «ProKonto»"));
  QString why;
  EXPECT_FALSE(TDataModuleRich::LoadLetter(QStringLiteral("Fehlt.RTF"), &letter, &why));
  EXPECT_TRUE(why.startsWith(QStringLiteral("Die Datei \""))) << why.toStdString();
  EXPECT_EQ(TDataModuleRich::MergeFailureText(QStringLiteral("Brief.RTF"), QStringLiteral("Status 2")),
            QStringLiteral("Das Anschreiben \"Brief.RTF\" konnte nicht gefüllt werden: Status 2"));
}

TEST_F(MergeFieldsTest, PageEditorTemplatesAreFilledWithoutMessage) {
  // The call structure carries no data module, so the program-wide pointer is set to the fixture's
  // for this test and put back at the end.
  btrv::TDM_Btrieve* saved = btrv::DM_Btrieve;
  btrv::DM_Btrieve = &FModule;
  RegisterMaintenancePrint(nullptr);
  ASSERT_TRUE(bool(TemplateMerge()));
  QTextEdit edit;
  edit.setPlainText(QStringLiteral("Wartung «ProBez1» am «Termin», «MonteurName»"));
  TTemplateMergeCall call;
  call.EntryNr = FEntry;
  call.ProjNr = QStringLiteral("1");
  call.StOrtNr = call.AnlNr = call.VertragNr = QStringLiteral("001");
  call.Editor = &edit;
  // Runs the registered function as the page editor would, directly on the text in the editor. The
  // date comes from the entry, as the call gives no text of its own.
  TemplateMerge()(call);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Wartung Wartung Haus Muster am 15.03.2027, Keller"));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  // The registration is program-wide, so it is taken back for the tests that follow.
  SetTemplateMerge({});
  btrv::DM_Btrieve = saved;
}

}  // namespace
