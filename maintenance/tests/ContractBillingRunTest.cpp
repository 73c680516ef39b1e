// The contract billing's creation run on a data root of its own: projects per operator and
// recipient, their numbers, heads, addresses, chains and texts, the contracts moved on, and
// what another workstation does to a run - a held marker or contract, a contract billed
// meanwhile, a process killed inside a project, two runs at once.

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextEdit>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "ContractBillingLogic.h"
#include "ContractBillingRun.h"
#include "DefaultCompanyFile.h"
#include "DeviceRoot.h"
#include "DocumentTexts.h"
#include "EditorCalls.h"
#include "GetFirPara.h"
#include "LockHolderProcess.h"
#include "ProjectHeadStore.h"
#include "VAccessCompanyStore.h"
#include "ZRFunctions.h"

namespace {

// Drives TContractBillingRun on table files and reads back what it wrote. A test adds projects and
// contracts, takes the rows from the search with Rows(), passes them to FRun.Run and then looks at
// heads, position chains, texts, contracts and the company counter. What another workstation does
// is arranged after the search, so the run meets a list that has gone stale. The step tests put
// several such cases through one body. Tests that start another process call StopPara before it
// and StartPara after it, because open files must not be carried across fork().
struct TContractSpec {
  const char* Konto;
  const char* Vertrag;
  const char* Termin = "15.03.2025";
  const char* VFormular = "";
  // With IntervallArt 0 this counts months: 3 moves 15.03.2025 to 15.06.2025, the pair of dates
  // that many of the tests expect.
  int Intervall = 3;
};

// Operator and recipient are the pair by which neighbouring rows are gathered into one billed
// project.
struct TProjectSpec {
  const char* Konto;
  const char* Operator;
  const char* Recipient;
};

// One element of a project's chain as the file holds it.
struct TElement {
  // PosNr is kept with its blanks, since its alignment is checked; the other fields are trimmed.
  QString KZ, PosNr, PosBez1, PosBez2, Gesamt;
  // The element's own record position. A contract form's text is filed under this number.
  int32_t Self = 0;
};

class ContractBillingRunTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    // The index under which project addresses are filed. The tests look them up with 3, and
    // AddressThere writes Index 3 to collide with it.
    BTRVI::FibuMandant = 3;
    {
      TVAccess fir;
      ASSERT_TRUE(FC->OpenTable(0, &fir));
      fir.ClearBuffer();
      fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
      // The default records are inserted only when company 1 is not there yet. SetCounter below
      // depends on that record.
      if (fir.GetEqual(0) != 0) {
        int status = 0;
        ASSERT_TRUE(servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate(2025, 1, 2), &status)) << status;
      }
    }
    // The counter holds the last number given out, so the first project of a run becomes 24/0118.
    SetCounter(QStringLiteral("24/0117"));
    StartPara();
    // A fixed date, so that the head's DATUM does not depend on the day the test runs.
    FRun.Options.ProjectDate = QStringLiteral("20.03.2025");
    QDir().mkpath(FDir.path() + "/DATA/DOC");
    // The folder where the run looks for contract forms. The path ends in a slash because WriteRtf
    // appends the file name directly.
    BTRVI::Pfad[5] = FDir.path() + "/DATA/DOC/";
  }
  // The merge hook and GetFir_Para are global and would outlast the test; one hook even refers to
  // a local variable of its test. The pointer is cleared before its object goes, and the object
  // goes before the root whose FC its store uses.
  void TearDown() override {
    SetTemplateMerge({});
    GetFir_Para = nullptr;
    FPara.reset();
    TDeviceRoot::TearDown();
  }
  void StartPara() {
    FPara = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(*FC));
    FPara->FormCreate();
    // Small values let a locked company record give up soon. The two-workstation test sets 2000
    // instead, because there both processes really compete for the counter.
    FPara->SetLockRetry(3, 1);
    GetFir_Para = FPara.get();
  }
  // No file of this process may be open across fork().
  void StopPara() {
    GetFir_Para = nullptr;
    FPara.reset();
    FAccess.clear();
  }
  // GetEqual has to come before Update: it loads the whole company record, so that changing ProjNr
  // leaves the other fields as they were.
  void SetCounter(const QString& value) {
    TVAccess fir;
    ASSERT_TRUE(FC->OpenTable(0, &fir));
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    ASSERT_EQ(fir.GetEqual(0), 0);
    fir.SetFieldValue(QStringLiteral("ProjNr"), value);
    ASSERT_EQ(fir.Update(), 0);
  }
  // Opens the company file anew on each call and so reads what the run, or another process, has
  // left in it.
  QString Counter() {
    TVAccess fir;
    EXPECT_TRUE(FC->OpenTable(0, &fir));
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    EXPECT_EQ(fir.GetEqual(0), 0);
    return fir.FieldValue(QStringLiteral("ProjNr")).trimmed();
  }

  // The head's expected values come from these fields: RechName1 shows up as ANREDE, RechName2 as
  // BEZEICHN and BetreiberStrasse as BETR4. Site and device are both numbered 1, as AddContract
  // and ContractField assume.
  void AddProject(const TProjectSpec& p) {
    ASSERT_EQ(Insert(Projects(), {{"Konto", p.Konto},
                                  {"BetreiberNr", p.Operator},
                                  {"BetreiberName1", QStringLiteral("Betreiber ") + p.Operator},
                                  {"BetreiberName2", QStringLiteral("Hausverwaltung")},
                                  {"BetreiberStrasse", "Hauptstr. 1"},
                                  {"BetreiberORT", "70565 Stuttgart"},
                                  {"RechKonto", p.Recipient},
                                  {"RechName1", QStringLiteral("Empfänger ") + p.Recipient},
                                  {"RechName2", QStringLiteral("Buchhaltung")},
                                  {"RechStrasse", "Bahnhofstr. 7"},
                                  {"RechORT", "71032 Böblingen"}}),
              0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", p.Konto}, {"StOrtNr", "1"}, {"Bez1", "Haus A"}, {"Strasse", "Gartenweg 3"},
                               {"Ort", "71034 Böblingen"}}),
              0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", p.Konto},
                                 {"StOrtNr", "1"},
                                 {"AnlNr", "1"},
                                 {"Bez1", "Gaskessel"},
                                 {"Bez2", ""},
                                 {"AnlagenType", "GK 24"}}),
              0);
  }
  // Status 3 is needed for the search to list the contract. Uebernommen starts as True so that the
  // run's reset to False can be seen.
  void AddContract(const TContractSpec& c) {
    ASSERT_EQ(Insert(Contracts(), {{"Konto", c.Konto},
                                   {"StOrtNr", "1"},
                                   {"AnlNr", "1"},
                                   {"VertragNr", c.Vertrag},
                                   {"Bezeichn", QStringLiteral("Wartung ") + c.Vertrag},
                                   {"Status", "3"},
                                   {"Intervall", QString::number(c.Intervall)},
                                   {"IntervallArt", "0"},
                                   {"Termin", c.Termin},
                                   {"VFormular", c.VFormular},
                                   {"Preis", "95,00"},
                                   {"Uebernommen", "True"}}),
              0);
  }
  // The record from which the head takes KUNDENKEY and REC_KOPIE. Without it they come out as
  // empty and 0.
  void AddCustomer(const char* konto, const char* key, int copies) {
    ASSERT_EQ(Insert(File("DEB_Table", "KZ_ADR_1.DAT"),
                     {{"KZ", "D"}, {"Konto", konto}, {"Key", key}, {"Rec_Kopie", QString::number(copies)}}),
              0);
  }
  // The rows as the window's search lists them.
  QVector<QStringList> Rows(const char* from = "01.01.2025", const char* to = "31.12.2025") {
    // Lets go of the accesses the inserts went through before the logic reads the tables.
    FAccess.clear();
    TContractBillingLogic logic(FModule);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_EQ(logic.Search({QString::fromLatin1(from), QString::fromLatin1(to), true}),
              TContractBillingLogic::TSearchResult::Found);
    return logic.Rows();
  }
  // The head of a project number (false: none) and its chain.
  bool Head(const QString& number, TVAccess& head) {
    EXPECT_TRUE(FC->OpenTable(17, &head));
    head.ClearBuffer();
    head.SetIndexNumber(6);
    // The key is looked up at its full width of ten characters, so a number such as 24/0118 is
    // padded with three blanks.
    head.SetFieldValue(QStringLiteral("KEY"), TForm_Controll::LeftJustify(number, 10));
    return head.GetEqual() == 0;
  }
  QString HeadField(const QString& number, const char* field) {
    TVAccess h;
    if (!Head(number, h)) return QStringLiteral("<none>");
    return h.FieldValue(QLatin1String(field)).trimmed();
  }
  // Walks from the head's ERSTEPOS along NAECHST until 0 and checks each element's links on the
  // way: VOR must name the element before it (0 for the first), SELBST its own position and KOMMNR
  // the project. A missing head gives an empty chain.
  QVector<TElement> Chain(const QString& number) {
    QVector<TElement> out;
    TVAccess h;
    if (!Head(number, h)) return out;
    TVAccess p;
    EXPECT_TRUE(FC->OpenTable(20, &p));
    int32_t at = h.FieldValue(QStringLiteral("ERSTEPOS")).toInt();
    int32_t before = 0;
    // The limit of 100 ends the walk if the links ever form a ring.
    while (at != 0 && out.size() < 100) {
      p.SetPosition(at);
      // A link to a record that cannot be read cuts the chain short, and the caller's check of the
      // size then fails.
      if (p.GetDirect() != 0) break;
      EXPECT_EQ(p.FieldValue(QStringLiteral("VOR")).toInt(), before);
      EXPECT_EQ(p.FieldValue(QStringLiteral("SELBST")).toInt(), at);
      EXPECT_EQ(p.FieldValue(QStringLiteral("KOMMNR")).trimmed(), number);
      TElement e;
      e.KZ = p.FieldValue(QStringLiteral("KZ")).trimmed();
      e.PosNr = p.FieldValue(QStringLiteral("POSNR"));
      e.PosBez1 = p.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
      e.PosBez2 = p.FieldValue(QStringLiteral("POSBEZ2")).trimmed();
      e.Gesamt = p.FieldValue(QStringLiteral("GESAMT")).trimmed();
      e.Self = at;
      out << e;
      before = at;
      at = p.FieldValue(QStringLiteral("NAECHST")).toInt();
    }
    return out;
  }
  // The lines form of a text.
  QStringList TextLines(QChar kind, const QString& number, const QString& posNr) {
    // Kind X is a position's long text, filed under its position number; kind T is a contract
    // form's text, filed under the element's record position. A text that is not found gives an
    // empty list.
    TVAccess t;
    EXPECT_TRUE(FC->OpenTable(23, &t));
    TDocumentTexts texts(&t, nullptr);
    QStringList lines;
    if (!texts.LoadLines(kind, number, posNr, QString(), QString(), lines)) return {};
    for (QString& l : lines) l = l.trimmed();
    return lines;
  }
  // Counts a whole table by its file number: 17 holds the heads, 20 the chain elements, 92 the
  // addresses.
  int RecordsOf(int file) {
    TVAccess t;
    EXPECT_TRUE(FC->OpenTable(file, &t));
    return int(t.RecordCount());
  }
  QString ContractField(const char* vertrag, const char* field, const char* konto = "1") {
    TVAccess& c = Contracts();
    c.ClearBuffer();
    c.SetIndexNumber(0);
    c.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    c.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("VertragNr"), QString::fromLatin1(vertrag));
    if (c.GetEqual() != 0) return QStringLiteral("<none>");
    return c.FieldValue(QLatin1String(field)).trimmed();
  }
  void WriteRtf(const QString& name, const QString& text) {
    QFile f(BTRVI::Pfad[5] + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text goes in unescaped, so it can carry RTF escapes itself, such as \'fc for an umlaut.
    f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text.toLatin1() + "\\par}");
  }

  std::unique_ptr<TGetFir_Para> FPara;
  TContractBillingRun FRun;
};

TEST_F(ContractBillingRunTest, OneProjectPerRunOfOperatorAndRecipient) {
  // Projects 1 and 2 share operator 100 and recipient 500; project 3 has operator 101; project
  // 4 has 100/500 again, but after project 3 in the list.
  AddProject({"1", "100", "500"});
  AddProject({"2", "100", "500"});
  AddProject({"3", "101", "500"});
  AddProject({"4", "100", "500"});
  AddContract({"1", "1"});
  AddContract({"2", "1"});
  AddContract({"2", "2"});
  AddContract({"3", "1"});
  AddContract({"4", "1"});
  AddCustomer("500", "MUSTER", 2);
  QVector<QStringList> rows = Rows();
  ASSERT_EQ(rows.size(), 5);
  // Drops whatever the setup and the search said, so that the later check speaks for the run
  // alone.
  FMessages.clear();
  ASSERT_TRUE(FRun.Run(rows));
  // Five rows make three projects: 100/500 covers projects 1 and 2, 101/500 is project 3, and
  // project 4 starts anew because its pair is not next to the first.
  EXPECT_EQ(FRun.Projects(), (QStringList{"24/0118", "24/0119", "24/0120"}));
  EXPECT_EQ(FRun.Invoices(), 3);
  EXPECT_EQ(FRun.Positions(), 5);
  EXPECT_EQ(Counter(), "24/0120");
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("|").toStdString();

  const QVector<TElement> first = Chain("24/0118");
  // One contract of project 1 and two of project 2 stand under the same head.
  ASSERT_EQ(first.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first[i].KZ, "P");
    // Position numbers are right-aligned in ten characters and count from 1 within the project.
    EXPECT_EQ(first[i].PosNr, QString(9, QLatin1Char(' ')) + QString::number(i + 1)) << i;
    EXPECT_EQ(first[i].Gesamt, "95");
  }
  EXPECT_EQ(first[0].PosBez1, "Wartung 1");
  // The billed period runs from the contract's due date to its next one, three months on.
  EXPECT_EQ(first[0].PosBez2, "15.03.2025 - 15.06.2025");
  ASSERT_EQ(Chain("24/0119").size(), 1);
  ASSERT_EQ(Chain("24/0120").size(), 1);
  EXPECT_EQ(Chain("24/0120")[0].PosNr.trimmed(), "1");

  // The head as the document editor reads it.
  const QString n = QStringLiteral("24/0118");
  EXPECT_EQ(HeadField(n, "KENNZ"), "w");
  // The head's account is the recipient, not the operator; the operator's number goes into
  // BAUSTELLE.
  EXPECT_EQ(HeadField(n, "KONTO"), "500");
  EXPECT_EQ(HeadField(n, "KUNDENKEY"), "MUSTER");
  EXPECT_EQ(HeadField(n, "REC_KOPIE"), "2");
  EXPECT_EQ(HeadField(n, "DATUM"), "20.03.2025");
  EXPECT_EQ(HeadField(n, "BAUSTELLE"), "100");
  EXPECT_EQ(HeadField(n, "BEZEICHN"), "Buchhaltung");
  EXPECT_EQ(HeadField(n, "ANREDE"), "Empfänger 500");
  EXPECT_EQ(HeadField(n, "BETR1"), "Ihre Bestellung: 100");
  EXPECT_EQ(HeadField(n, "BETR4"), "Hauptstr. 1");
  EXPECT_EQ(HeadField(n, "EURO_JN"), "True");
  EXPECT_EQ(HeadField(n, "KUPFERWERT"), "0");  // copper surcharges off
  EXPECT_EQ(HeadField(n, "MULTIPL53"), "1");

  // The project address, found as the editor finds it.
  TVAccess adl;
  ASSERT_TRUE(FC->OpenTable(92, &adl));
  EXPECT_TRUE(TProjectHeadStore::HasProjectAddress(adl, n, 3));
  // HasProjectAddress leaves the access on the record it found, so its fields can be read straight
  // away.
  EXPECT_EQ(adl.FieldValue(QStringLiteral("Name1")).trimmed(), "Empfänger 500");

  // Each position's long text names the device; its empty second line is left out.
  EXPECT_EQ(TextLines('X', n, "1"), (QStringList{"Gaskessel", "GK 24"}));

  // The contracts moved on; so did the rows.
  EXPECT_EQ(ContractField("1", "Termin"), "15.06.2025");
  // Durchgef takes the due date just billed, while Termin moves on by the interval.
  EXPECT_EQ(ContractField("1", "Durchgef"), "15.03.2025");
  EXPECT_EQ(ContractField("1", "Uebernommen"), "False");
  EXPECT_EQ(TContractBillingLogic::Cell(rows[0], "Ver_Termin"), "15.06.2025");
}

TEST_F(ContractBillingRunTest, HeadOptionsAsTicked) {
  AddProject({"1", "100", "500"});
  AddContract({"1", "1"});
  // Composing puts the operator into ANREDE and moves the recipient to BRANCHE; without it the
  // recipient stands in ANREDE. Subjects chooses BETR1: 0 gives the order line, 1 the site's name,
  // 2 nothing.
  struct TCase {
    bool Compose;
    int Subjects;
    const char* Anrede;
    const char* Branche;
    const char* Betr1;
  } cases[] = {{false, 0, "Empfänger 500", "", "Ihre Bestellung: 100"},
               {true, 1, "Betreiber 100", "Empfänger 500", "Haus A"},
               {true, 2, "Betreiber 100", "Empfänger 500", ""}};
  // Each case bills one project, so the expected number rises by one per case, from 24/0118 to
  // 24/0120.
  int n = 118;
  for (const TCase& c : cases) {
    QVector<QStringList> rows = Rows();
    FRun.Options.ComposeAddress = c.Compose;
    FRun.Options.Subjects = c.Subjects;
    // The same contract has to be billed in all three cases. With its date left alone, each new
    // search finds it due on 15.03. again and the run does not take it for billed.
    FRun.Options.AdvanceDates = false;
    FRun.Options.OperatorInSite = false;
    ASSERT_TRUE(FRun.Run(rows));
    const QString number = QStringLiteral("24/0%1").arg(n++);
    EXPECT_EQ(HeadField(number, "ANREDE"), c.Anrede) << number.toStdString();
    EXPECT_EQ(HeadField(number, "BRANCHE"), c.Branche) << number.toStdString();
    EXPECT_EQ(HeadField(number, "BETR1"), c.Betr1) << number.toStdString();
    // Empty because OperatorInSite is off; in the first test the same field holds the operator's
    // number.
    EXPECT_EQ(HeadField(number, "BAUSTELLE"), "");
    // No customer record: nothing of another record is taken.
    EXPECT_EQ(HeadField(number, "KUNDENKEY"), "");
    EXPECT_EQ(HeadField(number, "REC_KOPIE"), "0");
  }
  // "Termin erhöhen" off: the contract keeps its date.
  EXPECT_EQ(ContractField("1", "Termin"), "15.03.2025");

  // Operator account equal to the recipient's: the plain address although composing is on.
  AddProject({"2", "600", "600"});
  AddContract({"2", "1"});
  QVector<QStringList> rows = Rows();
  // The search lists project 1 again, and its row comes first. Without it the run bills project 2
  // alone, which gets 24/0121.
  rows.removeFirst();
  FRun.Options.ComposeAddress = true;
  ASSERT_TRUE(FRun.Run(rows));
  EXPECT_EQ(HeadField("24/0121", "ANREDE"), "Empfänger 600");
}

TEST_F(ContractBillingRunTest, AMonthEndMovesToTheFirstOfTheMonthAfter) {
  AddProject({"1", "100", "500"});
  // One month after 31.01.2025 would be 31.02., which does not exist. The date goes to 01.03., not
  // back to 28.02.
  AddContract({"1", "1", "31.01.2025", "", 1});
  QVector<QStringList> rows = Rows();
  ASSERT_TRUE(FRun.Run(rows));
  EXPECT_EQ(Chain("24/0118").value(0).PosBez2, "31.01.2025 - 01.03.2025");
  EXPECT_EQ(ContractField("1", "Termin"), "01.03.2025");
  EXPECT_EQ(ContractField("1", "Durchgef"), "31.01.2025");
  EXPECT_EQ(TContractBillingLogic::Cell(rows[0], "Ver_Termin"), "01.03.2025");
}

TEST_F(ContractBillingRunTest, TakenNumbersAreSkipped) {
  AddProject({"1", "100", "500"});
  AddContract({"1", "1"});
  // A project 24/0118 exists; another workstation holds the marker of 24/0119.
  {
    TVAccess h;
    ASSERT_TRUE(FC->OpenTable(17, &h));
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), QStringLiteral("24/0118"));
    h.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("R"));
    ASSERT_EQ(h.Insert(), 0);
  }
  // A number in use is marked by a file in the data folder named after it, with the slash
  // replaced: 24/0120 gives 24_0120.TMP.
  QFile marker(BTRVI::DataDir + ZRFunctions::CleanedFileName(QStringLiteral("24/0119")) + ".TMP");
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  // The file only has to exist. Closed and empty, it still makes the run treat the number as
  // taken.
  marker.close();
  QVector<QStringList> rows = Rows();
  FMessages.clear();
  ASSERT_TRUE(FRun.Run(rows));
  // 24/0118 is taken by its head and 24/0119 by its marker. Each is named in a message, the next
  // number is drawn, and the counter ends on the one used.
  EXPECT_EQ(FRun.Projects(), QStringList{"24/0120"});
  EXPECT_EQ(FMessages, (QStringList{TContractBillingRun::ExistsText("24/0118"), TContractBillingRun::ExistsText("24/0119")}));
  EXPECT_EQ(Counter(), "24/0120");
  EXPECT_TRUE(marker.exists());  // the other workstation's marker stays
  EXPECT_FALSE(QFile::exists(BTRVI::DataDir + "24_0120.TMP"));  // ours went
}

TEST_F(ContractBillingRunTest, ACounterThatCannotMoveOnEndsTheRun) {
  AddProject({"1", "100", "500"});
  AddProject({"2", "101", "500"});
  AddContract({"1", "1"});
  AddContract({"2", "1"});
  // There is no digit at the end to count up, so the counter cannot be moved on and still reads
  // 24/A after the run.
  SetCounter(QStringLiteral("24/A"));
  QVector<QStringList> rows = Rows();
  FMessages.clear();
  // The first project takes "00/0000"; the second finds it taken and cannot draw another.
  EXPECT_FALSE(FRun.Run(rows));
  // The run returns false, yet the project finished before the stop remains.
  EXPECT_EQ(FRun.Projects(), QStringList{"00/0000"});
  EXPECT_EQ(FMessages, QStringList{TContractBillingRun::CounterStuckText()});
  EXPECT_EQ(Counter(), "24/A");
  // The second project got no number, so its contract was not moved on either.
  EXPECT_EQ(ContractField("1", "Termin", "2"), "15.03.2025");
}

TEST_F(ContractBillingRunTest, ThePreTextIsTheMergedContractForm) {
  AddProject({"1", "100", "500"});
  AddProject({"2", "101", "500"});
  AddProject({"3", "102", "500"});
  AddProject({"4", "103", "500"});
  AddContract({"1", "1", "15.03.2025", "VERTRAG"});
  AddContract({"2", "1", "15.03.2025", "FEHLT"});     // no such file
  AddContract({"3", "1", "15.03.2025", "..\\DOC"});   // would leave the document folder
  AddContract({"4", "1", "15.03.2025", "VERTRAG"});   // the merge fails
  // The escapes \'ab and \'bb put «» around the field name, which is what the merge hook below
  // replaces.
  WriteRtf("VERTRAG.RTF", QStringLiteral("Vertrag f\\'fcr \\'abVerPreis\\'bb"));
  QStringList merged;
  // Plays the part of the field merge: it records which contract it was called for, fails for
  // project 4 and otherwise puts the price into the loaded form.
  SetTemplateMerge([&merged](TTemplateMergeCall& call) {
    merged << call.ProjNr + "." + call.StOrtNr + "." + call.AnlNr + "." + call.VertragNr;
    if (call.ProjNr == "4") {
      call.Failed = true;
      return;
    }
    auto* edit = qobject_cast<QTextEdit*>(call.Editor);
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(edit->toPlainText().replace(QStringLiteral("«VerPreis»"), QStringLiteral("95,00")));
  });
  QVector<QStringList> rows = Rows();
  ASSERT_TRUE(FRun.Run(rows));
  // Only the two contracts whose form file was found reach the merge; FEHLT and ..\DOC are dropped
  // before it.
  EXPECT_EQ(merged, (QStringList{"1.1.1.1", "4.1.1.1"}));
  const QVector<TElement> chain = Chain("24/0118");
  ASSERT_EQ(chain.size(), 2);
  EXPECT_EQ(chain[0].KZ, "V");
  // The form's element carries its own record position as its number, and its text is filed under
  // the same one. The billed position after it still counts from 1.
  EXPECT_EQ(chain[0].PosNr.trimmed(), QString::number(chain[0].Self));
  EXPECT_EQ(TextLines('T', "24/0118", QString::number(chain[0].Self)), QStringList{"Vertrag für 95,00"});
  EXPECT_EQ(chain[1].PosNr.trimmed(), "1");
  // A form that is missing, refused or not merged costs the project its pre-text only. The head
  // and the billed position are written, and the run goes on.
  for (const char* n : {"24/0119", "24/0120", "24/0121"}) {
    const QVector<TElement> c = Chain(QString::fromLatin1(n));
    ASSERT_EQ(c.size(), 1) << n;
    EXPECT_EQ(c[0].KZ, "P") << n;
  }
}

// ---- steps that pass over, warn or end -------------------------------------------------------

// Two projects of one contract each (operators 100 and 101, recipient 500), each step's case
// arranged on them after the search.
class ContractBillingRunStepTest;
// One disturbance between search and run, and what must come of it. Arrange and Check are pointers
// to members of the fixture, so they can use its tables and its FRun; the class is therefore
// declared ahead.
struct TStepCase {
  const char* Name;
  void (ContractBillingRunStepTest::*Arrange)(QVector<QStringList>& rows);
  bool Ok;
  QStringList Projects;
  QStringList Messages;
  const char* Counter;
  void (ContractBillingRunStepTest::*Check)(const QVector<QStringList>& rows);
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.Name; }

// The two projects differ in their operator, so an undisturbed run would write 24/0118 and
// 24/0119. The step methods are public because the list of cases takes their addresses from
// outside the class.
class ContractBillingRunStepTest : public ContractBillingRunTest, public ::testing::WithParamInterface<TStepCase> {
 protected:
  void SetUp() override {
    ContractBillingRunTest::SetUp();
    AddProject({"1", "100", "500"});
    AddProject({"2", "101", "500"});
    AddContract({"1", "1"});
    AddContract({"2", "1"});
  }

 public:
  // The counter's next number 24/10000000 would not fit its field: the company data answer
  // with their message and no number.
  void CounterExhausted(QVector<QStringList>&) { SetCounter(QStringLiteral("24/9999999")); }
  // The search lists a row without recipient; the run passes over it.
  void NoRecipient(QVector<QStringList>& rows) {
    // Only the row is changed; the project in the file keeps its recipient. The run decides by the
    // row.
    rows[0][TContractBillingLogic::FieldIndex(QStringLiteral("RechKonto"))].clear();
  }
  // Another workstation deleted the first contract after the search.
  void ContractGone(QVector<QStringList>&) {
    TVAccess& c = Contracts();
    c.ClearBuffer();
    c.SetIndexNumber(0);
    c.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("1"));
    // Makes the contract the current record, the one Delete then removes.
    ASSERT_EQ(c.GetEqual(), 0);
    ASSERT_EQ(c.Delete(), 0);
  }
  // The first number has an extended project address of the accounting client already.
  void AddressThere(QVector<QStringList>&) {
    ASSERT_EQ(Insert(File("ADR_Table", "KZ_ADL_1.DAT"),
                     {{"KZ", "P"}, {"Konto", "24/0118"}, {"Index", "3"}, {"Name1", "Alte Anschrift"}}),
              0);
  }

  // Without a number nothing may be left behind: no head, no chain element, and the due date
  // unchanged both in the row and in the file.
  void NothingWritten(const QVector<QStringList>& rows) {
    EXPECT_EQ(RecordsOf(17), 0);
    EXPECT_EQ(RecordsOf(20), 0);
    EXPECT_EQ(TContractBillingLogic::Cell(rows[0], "Ver_Termin"), "15.03.2025");
    EXPECT_EQ(ContractField("1", "Termin"), "15.03.2025");
  }
  // The row passed over uses up no number: the second project gets 24/0118, and the first contract
  // keeps its date in the file and in the row.
  void SecondBilledAlone(const QVector<QStringList>& rows) {
    EXPECT_EQ(FRun.Positions(), 1);
    EXPECT_EQ(ContractField("1", "Termin"), "15.03.2025");
    EXPECT_EQ(ContractField("1", "Termin", "2"), "15.06.2025");
    EXPECT_EQ(TContractBillingLogic::Cell(rows[0], "Ver_Termin"), "15.03.2025");
  }
  // The row from the search holds what the position needs, so the contract is billed although its
  // record is gone. Its period is still worked out from the row: 15.03. plus three months.
  void GoneContractBilled(const QVector<QStringList>& rows) {
    EXPECT_EQ(FRun.Positions(), 2);
    ASSERT_EQ(Chain("24/0118").size(), 1);
    EXPECT_EQ(Chain("24/0118")[0].PosBez2, "15.03.2025 - 15.06.2025");
    EXPECT_EQ(ContractField("1", "Termin"), "<none>");
    // Nothing moved on: the row keeps its date.
    EXPECT_EQ(TContractBillingLogic::Cell(rows[0], "Ver_Termin"), "15.03.2025");
    EXPECT_EQ(TContractBillingLogic::Cell(rows[1], "Ver_Termin"), "15.06.2025");
  }
  // The address already there wins over the new one, but the project is written all the same and
  // its head names the actual recipient.
  void AddressKept(const QVector<QStringList>&) {
    EXPECT_EQ(RecordsOf(92), 2);  // the old one and the second project's
    TVAccess adl;
    ASSERT_TRUE(FC->OpenTable(92, &adl));
    ASSERT_TRUE(TProjectHeadStore::HasProjectAddress(adl, QStringLiteral("24/0118"), 3));
    EXPECT_EQ(adl.FieldValue(QStringLiteral("Name1")).trimmed(), "Alte Anschrift");
    EXPECT_EQ(HeadField("24/0118", "ANREDE"), "Empfänger 500");
  }
};

TEST_P(ContractBillingRunStepTest, RunsAsTheStepFinds) {
  const TStepCase& c = GetParam();
  // The search comes before Arrange on purpose: the run must cope with rows that no longer match
  // the files.
  QVector<QStringList> rows = Rows();
  ASSERT_EQ(rows.size(), 2);
  (this->*c.Arrange)(rows);
  // Cleared after Arrange, so that only the run's own messages are compared.
  FMessages.clear();
  EXPECT_EQ(FRun.Run(rows), c.Ok);
  EXPECT_EQ(FRun.Projects(), c.Projects);
  EXPECT_EQ(FMessages, c.Messages);
  EXPECT_EQ(Counter(), c.Counter);
  (this->*c.Check)(rows);
}

// Each case's Name becomes part of its test's name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, ContractBillingRunStepTest,
    ::testing::Values(
        TStepCase{"NoNumberFromTheCounterEndsTheRun", &ContractBillingRunStepTest::CounterExhausted, false, {},
                  {"Der Nummernkreis \"ProjNr\" ist erschöpft: die nächste Nummer hat mehr als 10 Stellen.\r\nBitte "
                   "passen Sie den Zähler im Firmenstamm an."},
                  "24/9999999", &ContractBillingRunStepTest::NothingWritten},
        TStepCase{"ARowWithoutRecipientIsPassedOver", &ContractBillingRunStepTest::NoRecipient, true, {"24/0118"}, {},
                  "24/0118", &ContractBillingRunStepTest::SecondBilledAlone},
        TStepCase{"AContractGoneIsBilledWithoutADateToMove", &ContractBillingRunStepTest::ContractGone, true,
                  {"24/0118", "24/0119"}, {}, "24/0119", &ContractBillingRunStepTest::GoneContractBilled},
        TStepCase{"AnAddressAlreadyThereIsKeptAndNamed", &ContractBillingRunStepTest::AddressThere, true,
                  {"24/0118", "24/0119"}, {TContractBillingRun::AddressExistsText("24/0118")}, "24/0119",
                  &ContractBillingRunStepTest::AddressKept}),
    [](const ::testing::TestParamInfo<TStepCase>& info) { return std::string(info.param.Name); });

// ---- other workstations -----------------------------------------------------------------------

TEST_F(ContractBillingRunTest, AContractHeldElsewhereEndsTheRunAndItsProjectIsAbsent) {
  AddProject({"1", "100", "500"});
  AddProject({"2", "101", "500"});
  AddContract({"1", "1"});
  AddContract({"2", "1"});
  AddContract({"2", "2"});
  QVector<QStringList> rows = Rows();
  TVAccess& c = Contracts();
  c.ClearBuffer();
  c.SetIndexNumber(0);
  c.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("2"));
  c.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
  c.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("1"));
  c.SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("2"));
  ASSERT_EQ(c.GetEqual(), 0);
  // The holder locks the record by its position in the file, which must be read before StopPara
  // lets the accesses go.
  const int32_t held = c.Position();
  StopPara();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_VER"), FData + "KZ_WVE_1.DAT", held)));
  StartPara();
  FMessages.clear();
  // The run ends at the held contract, the second of its project, and returns false. The project
  // finished before it stays.
  EXPECT_FALSE(FRun.Run(rows));
  EXPECT_EQ(FMessages, QStringList{TContractBillingRun::HeldText("2.1.1.2")});
  EXPECT_EQ(FRun.Projects(), QStringList{"24/0118"});
  // The second project is not there, nor its first position, nor its contract's new date; its
  // number went back to the counter.
  EXPECT_EQ(HeadField("24/0119", "KEY"), "<none>");
  EXPECT_EQ(RecordsOf(20), 1);
  EXPECT_EQ(ContractField("1", "Termin", "2"), "15.03.2025");
  EXPECT_EQ(Counter(), "24/0118");
  // Held until here, so the lock stands for the whole run and the checks after it.
  holder.Release();
}

TEST_F(ContractBillingRunTest, AContractBilledMeanwhileIsLeftOutAndNamed) {
  AddProject({"1", "100", "500"});
  AddProject({"2", "101", "500"});
  AddContract({"1", "1"});
  AddContract({"1", "2"});
  AddContract({"2", "1"});
  QVector<QStringList> rows = Rows();
  // Another workstation billed 1.1.1.2 and the whole of project 2 after this search.
  for (const auto& [konto, vertrag] : {std::pair{"1", "2"}, std::pair{"2", "1"}}) {
    TVAccess& c = Contracts();
    c.ClearBuffer();
    c.SetIndexNumber(0);
    c.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    c.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("VertragNr"), QString::fromLatin1(vertrag));
    ASSERT_EQ(c.GetEqual(), 0);
    // The row still says 15.03.; a different date in the file is how the run sees that the
    // contract was billed since the search.
    c.SetFieldValue(QStringLiteral("Termin"), QStringLiteral("15.06.2025"));
    ASSERT_EQ(c.Update(), 0);
  }
  FMessages.clear();
  // Leaving contracts out is no failure: the run returns true and names them all in a single
  // message at the end.
  ASSERT_TRUE(FRun.Run(rows));
  EXPECT_EQ(FRun.Projects(), QStringList{"24/0118"});
  // Project 1 keeps its head with the one contract still due.
  EXPECT_EQ(FRun.Positions(), 1);
  EXPECT_EQ(FRun.LeftOut(), (QStringList{"1.1.1.2", "2.1.1.1"}));
  EXPECT_EQ(FMessages, QStringList{TContractBillingRun::LeftOutText(FRun.LeftOut())});
  EXPECT_EQ(ContractField("2", "Termin"), "15.06.2025");
  EXPECT_EQ(ContractField("1", "Termin", "2"), "15.06.2025");
  // The empty project was not written; its number went back.
  EXPECT_EQ(Counter(), "24/0118");
}

TEST_F(ContractBillingRunTest, AProcessKilledInsideAProjectLeavesAllOrNothing) {
  AddProject({"1", "100", "500"});
  AddProject({"2", "101", "500"});
  AddContract({"1", "1", "15.03.2025"});
  AddContract({"2", "1", "15.03.2025"});
  AddContract({"2", "2", "15.03.2025"});
  QVector<QStringList> rows = Rows();
  StopPara();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child sets up a hook, a controller and company data of its own instead of using those
    // inherited from the parent.
    Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
    TForm_Controll fc;
    FormControll = &fc;
    TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
    para.FormCreate();
    GetFir_Para = &para;
    TContractBillingRun run;
    run.Options = FRun.Options;
    // Dies with the second project's writes done and not committed.
    run.BeforeCommit = [](const QString& number) {
      // _exit ends the process on the spot: no destructor runs, so nothing gets the chance to
      // commit or to undo the open writes in an orderly way.
      if (number == QLatin1String("24/0119")) _exit(0);
    };
    run.Run(rows);
    // Reached only if the hook did not see 24/0119. The parent then finds status 1 and the test
    // fails instead of passing for the wrong reason.
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  StartPara();
  EXPECT_EQ(HeadField("24/0118", "KEY"), "24/0118");
  EXPECT_EQ(Chain("24/0118").size(), 1);
  // The first project was committed before the kill and is complete. Of the second nothing shows:
  // no head, position, address or text, and both its contracts keep their date.
  EXPECT_EQ(HeadField("24/0119", "KEY"), "<none>");
  EXPECT_EQ(RecordsOf(20), 1);
  EXPECT_EQ(RecordsOf(92), 1);
  EXPECT_EQ(TextLines('X', "24/0119", "1"), QStringList());
  EXPECT_EQ(ContractField("1", "Termin"), "15.06.2025");
  EXPECT_EQ(ContractField("1", "Termin", "2"), "15.03.2025");
  EXPECT_EQ(ContractField("2", "Termin", "2"), "15.03.2025");
}

TEST_F(ContractBillingRunTest, TwoWorkstationsBillEachContractOnceUnderDistinctNumbers) {
  constexpr int kProjects = 8;
  for (int p = 1; p <= kProjects; ++p) {
    // The specs hold bare pointers, so these byte arrays must live until the inserts below are
    // done.
    const QByteArray konto = QByteArray::number(p), op = QByteArray::number(100 + p);
    AddProject({konto.constData(), op.constData(), "500"});
    AddContract({konto.constData(), "1"});
    AddContract({konto.constData(), "2"});
  }
  QVector<QStringList> rows = Rows();
  ASSERT_EQ(rows.size(), 2 * kProjects);
  StopPara();
  // Three pipes per workstation: ready tells the parent that the files are open, start lets the
  // run begin, and pipes brings the project numbers back.
  int pipes[2][2], start[2][2], ready[2][2];
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    ASSERT_EQ(pipe(pipes[w]), 0);
    ASSERT_EQ(pipe(start[w]), 0);
    ASSERT_EQ(pipe(ready[w]), 0);
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      close(pipes[w][0]);
      Messages::SetHook([](const TMessageRecord& m) {
        fprintf(stderr, "child: %s\n", m.Text.toUtf8().constData());
        return int(mrOk);
      });
      TForm_Controll fc;
      FormControll = &fc;
      TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
      para.FormCreate();
      // Many retries, so that a counter locked by the other process is waited for and does not end
      // the run.
      para.SetLockRetry(2000, 1);
      GetFir_Para = &para;
      QByteArray out;
      // Both workstations have their files open before either starts.
      for (int other = 0; other < w; ++other) close(start[other][1]);
      TContractBillingRun run;
      run.Options = FRun.Options;
      // Exit codes 2 and 3 tell a failed opening from a start signal that did not come.
      if (!run.Open()) _exit(2);
      (void)!write(ready[w][1], "r", 1);
      char go = 0;
      if (read(start[w][0], &go, 1) != 1) _exit(3);
      // A run ended by a contract the other holds starts again; what the other billed
      // meanwhile is left out then.
      for (int pass = 0; pass < 4; ++pass) {
        // Each pass starts from the rows as first searched. Contracts billed since then have
        // another date in the file and are left out, so starting again bills nothing twice.
        QVector<QStringList> mine = rows;
        const bool done = run.Run(mine);
        // Collected even when the pass ended early, because the projects finished before the stop
        // remain.
        for (const QString& n : run.Projects()) out += n.toLatin1() + '\n';
        if (done) break;
      }
      (void)!write(pipes[w][1], out.constData(), size_t(out.size()));
      close(pipes[w][1]);
      // Leaves without returning into the test framework, which would otherwise go on running in
      // the child as well.
      _exit(0);
    }
    // The parent gives up its write ends. Otherwise its reads would not see the end of the data
    // once the child is gone.
    close(pipes[w][1]);
    close(ready[w][1]);
    // One opens its files after the other: two opens at once may meet on a file.
    char c = 0;
    ASSERT_EQ(read(ready[w][0], &c, 1), 1) << "workstation " << w << " could not open its files";
  }
  // Sent only after both have reported ready, so that the two runs overlap as far as possible.
  for (int w = 0; w < 2; ++w) (void)!write(start[w][1], "g", 1);
  QStringList numbers;
  for (int w = 0; w < 2; ++w) {
    QByteArray out;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipes[w][0], buf, sizeof buf)) > 0) out.append(buf, r);
    close(pipes[w][0]);
    int status = 0;
    // Waits only after the pipe is read to its end; a child blocked on a full pipe would not exit.
    waitpid(pids[w], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const QByteArray& l : out.split('\n'))
      if (!l.isEmpty()) numbers << QString::fromLatin1(l);
  }
  StartPara();
  // Every project number once, every contract billed once and moved on once.
  EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
  // Each project has its own operator, so there are eight pairs and eight numbers, however the two
  // processes share them.
  EXPECT_EQ(numbers.size(), kProjects);
  int positions = 0;
  for (const QString& n : numbers) positions += int(Chain(n).size());
  // Sixteen contracts make sixteen positions. One billed twice would raise the sum and one lost
  // would lower it.
  EXPECT_EQ(positions, 2 * kProjects);
  EXPECT_EQ(RecordsOf(17), kProjects);
  // A contract moved on twice would stand at 15.09.2025.
  for (int p = 1; p <= kProjects; ++p)
    for (const char* v : {"1", "2"})
      EXPECT_EQ(ContractField(v, "Termin", QByteArray::number(p).constData()), "15.06.2025") << p << "." << v;
}

}  // namespace
