// A position's texts, bill of materials and take-off lines deleted with it, moved to its new
// number and copied to another position, over stand-ins of their files with the key fields.

#include "DocumentFixture.h"

#include "ZRPositionContr.h"

namespace {

using namespace servalo::dictionary;

constexpr TFieldDef kPtxFields[] = {{"kennung", dtString, 0, 1},  {"KommNr", dtLString, 1, 11},
                                    {"LosNr", dtLString, 12, 3},  {"Titel", dtLString, 15, 11},
                                    {"PosNr", dtLString, 26, 11}, {"Naechst", dtInteger, 37, 4},
                                    {"Text", dtString, 41, 20}};
constexpr TFieldDef kPxnFields[] = {{"kennung", dtString, 0, 1},  {"KommNr", dtLString, 1, 11},
                                    {"LosNr", dtLString, 12, 3},  {"TitelNr", dtLString, 15, 11},
                                    {"PosNr", dtLString, 26, 11}, {"Naechst", dtInteger, 37, 4},
                                    {"Text", dtString, 41, 20}};
constexpr TFieldDef kPmaFields[] = {{"KommNr", dtLString, 0, 11}, {"Losnr", dtLString, 11, 3},
                                    {"Titel", dtLString, 14, 11}, {"PosNR", dtLString, 25, 11},
                                    {"Naechst", dtInteger, 36, 4}, {"Text", dtString, 40, 20}};
constexpr TFieldDef kMasFields[] = {{"KOMMNR", dtLString, 0, 11}, {"LOSNR", dtLString, 11, 3},
                                    {"TITELNR", dtLString, 14, 11}, {"POSNR", dtLString, 25, 11},
                                    {"LFDNR", dtInteger, 58, 2},    {"Text", dtString, 60, 20}};
constexpr uint16_t kM = kfModifiable;
constexpr TSegmentDef kPtxKey[] = {{"kennung", kM}, {"KommNr", kM}, {"LosNr", kM},
                                   {"Titel", kM},   {"PosNr", kM},  {"Naechst", kM}};
constexpr TSegmentDef kPxnKey[] = {{"kennung", kM}, {"KommNr", kM}, {"LosNr", kM},
                                   {"TitelNr", kM}, {"PosNr", kM},  {"Naechst", kM}};
constexpr TSegmentDef kPmaKey[] = {{"KommNr", kM}, {"Losnr", kM}, {"Titel", kM},
                                   {"PosNR", kM},  {"Naechst", kM}};
constexpr TSegmentDef kMasKey[] = {{"KOMMNR", kM}, {"LOSNR", kM}, {"TITELNR", kM},
                                   {"POSNR", kM},  {"LFDNR", kM}};
constexpr TIndexDef kPtxIndexes[] = {{0, "", kPtxKey}};
constexpr TIndexDef kPxnIndexes[] = {{0, "", kPxnKey}};
constexpr TIndexDef kPmaIndexes[] = {{0, "", kPmaKey}};
constexpr TIndexDef kMasIndexes[] = {{0, "", kMasKey}};
constexpr TTableDef kStandIns[] = {
    {"PTX_Table", "KZ_PTX_1.DAT", 61, kPtxFields, kPtxIndexes},
    {"PTX_Neu_Table", "KZ_PXN_1.DAT", 61, kPxnFields, kPxnIndexes},
    {"PMA_Table", "KZ_PMA_1.DAT", 60, kPmaFields, kPmaIndexes},
    {"MAS_Table", "KZ_MAS_1.DAT", 80, kMasFields, kMasIndexes},
};
const char* const kTitleField[] = {"Titel", "TitelNr", "Titel", "TITELNR"};
const char* const kSequenceField[] = {"Naechst", "Naechst", "Naechst", "LFDNR"};

class PositionContr : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    std::vector<const TTableDef*> tables(DocumentTables().begin(), DocumentTables().end());
    for (const auto& t : kStandIns) tables.push_back(&t);
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
    for (int i = 0; i < 4; ++i)
      Sub[i] = OpenStandIn(kStandIns[i]);
    Contr.SetLangtextBase(Sub[0].get());
    Contr.SetRTFBase(Sub[1].get());
    Contr.SetPartsBase(Sub[2].get());
    Contr.SetMassenBase(Sub[3].get());
    Contr.SetPositionBase(nullptr);  // ignored
    Contr.SetMessageHandler([this](const QString& text, bool) { Shown << text; });
  }
  std::unique_ptr<TVAccess> OpenStandIn(const TTableDef& t) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(Dir->path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(t.Name.data(), qsizetype(t.Name.size())));
    a->SetLocation(Dir->path() + QLatin1Char('/') + QString::fromLatin1(t.Location.data(), qsizetype(t.Location.size())));
    a->SetPageSize(4096);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
    EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
    return a;
  }
  // The position record the controller reads its numbers from.
  void Position(const QString& lot, const QString& title, const QString& number, const QString& kennung = " ") {
    Pos->ClearBuffer();
    SetChainKey(*Pos, QStringLiteral("1001"), lot, title, number);
    Pos->SetFieldValue(QStringLiteral("KENNUNG"), kennung);
    Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  }
  void Put(int table, const QString& lot, const QString& title, const QString& number, int sequence,
           const QString& kennung = " ", const QString& text = "t") {
    TVAccess& a = *Sub[table - 3];
    a.ClearBuffer();
    if (table <= 4) a.SetFieldValue(QStringLiteral("kennung"), kennung);
    a.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QStringLiteral("1001")));
    a.SetFieldValue(QStringLiteral("LosNr"), TForm_Controll::LeftJustify(lot, 2));
    a.SetFieldValue(QString::fromLatin1(kTitleField[table - 3]), TForm_Controll::JustifyKey(title, 10));
    a.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(number, 10));
    a.SetFieldValue(QString::fromLatin1(kSequenceField[table - 3]), QString::number(sequence));
    a.SetFieldValue(QStringLiteral("Text"), text);
    ASSERT_EQ(a.Insert(), 0) << table << " " << number.toStdString() << " " << sequence;
  }
  // "kennung lot/title/number:sequence=text" of every record of the table, in key order.
  QStringList Records(int table) {
    TVAccess& a = *Sub[table - 3];
    a.SetIndexNumber(0);
    QStringList out;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      out << QStringLiteral("%1 %2/%3/%4:%5=%6")
                 .arg(table <= 4 ? a.FieldValue(QStringLiteral("kennung")).trimmed() : QStringLiteral("-"),
                      a.FieldValue(QStringLiteral("LosNr")).trimmed(),
                      a.FieldValue(QString::fromLatin1(kTitleField[table - 3])).trimmed(),
                      a.FieldValue(QStringLiteral("PosNr")).trimmed(),
                      a.FieldValue(QString::fromLatin1(kSequenceField[table - 3])).trimmed(),
                      a.FieldValue(QStringLiteral("Text")).trimmed());
    return out;
  }

  std::unique_ptr<TVAccess> Sub[4];
  TZRPositionContr Contr;
  QStringList Shown;
};

QStringList ContrTexts(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

TEST_F(PositionContr, DeletingTakesThePositionsRecordsOnly) {
  for (int n = 1; n <= 3; ++n) Put(3, "01", "1", "3", n);
  Put(3, "01", "1", "4", 1);
  Put(4, "01", "1", "3", 1);
  Put(5, "01", "1", "3", 1);
  Put(6, "01", "1", "3", 1);
  Put(6, "01", "1", "30", 1);
  Position("01", "1", "3");
  ASSERT_EQ(Contr.DeleteSubRecords(*Pos), 0);
  EXPECT_EQ(Records(3), ContrTexts({" 01/1/4:1=t"}));
  EXPECT_EQ(Records(4), QStringList());
  EXPECT_EQ(Records(5), QStringList());
  EXPECT_EQ(Records(6), ContrTexts({"- 01/1/30:1=t"}));
}

// Both passes of a renumbering from 01/2/3 to 01/2/4: the same sequences under the new
// number, also for more take-off lines than the temporary sequences of two digits allowed.
TEST_F(PositionContr, RenumberingMovesEverySubRecordInTwoPasses) {
  Put(5, "01", "2", "3", 1, " ", "a");
  Put(5, "01", "2", "3", 2, " ", "b");
  for (int n = 1; n <= 120; ++n) Put(6, "01", "2", "3", n, " ", QString::number(n));
  Position("01", "2", "4");
  ASSERT_EQ(Contr.ChangePosNr(*Pos, 1, "3", "2", "01"), 0);
  ASSERT_EQ(Contr.ChangePosNr(*Pos, 0, "4", "2", "01"), 0);
  EXPECT_EQ(Records(5), ContrTexts({"- 01/2/4:1=a", "- 01/2/4:2=b"}));
  const QStringList mas = Records(6);
  ASSERT_EQ(mas.size(), 120);
  for (int n = 1; n <= 120; ++n) EXPECT_TRUE(mas.contains(QStringLiteral("- 01/2/4:%1=%1").arg(n))) << n;
  EXPECT_TRUE(Shown.isEmpty());
}

// A title text is found under its old lot and title and moves without them (a lot renumbering
// takes it along); a failed update undoes the whole move.
TEST_F(PositionContr, TitleTextsAndAFailedMove) {
  Put(3, "01", "2", "7", 1, "T", "titel");
  Put(3, "01", "2", "7", 2, "T", "zweite Zeile");
  Position("02", "2", "8", "T");
  ASSERT_EQ(Contr.ChangePosNr(*Pos, -1, "7", "2", "01"), 0);
  EXPECT_EQ(Records(3), ContrTexts({"T //8:1=titel", "T //8:2=zweite Zeile"}));

  Put(5, "01", "1", "3", 1, " ", "a");
  Put(5, "01", "1", "3", 2, " ", "b");
  Put(5, "01", "1", "4", 2, " ", "x");  // the second record cannot follow
  Position("01", "1", "4");
  EXPECT_EQ(Contr.ChangeTablePosNr(5, *Pos, -1, "3", "1", "01"), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(Records(5), ContrTexts({"- 01/1/3:1=a", "- 01/1/3:2=b", "- 01/1/4:2=x"}));
  EXPECT_EQ(Shown, QStringList(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: 5\r\nStatus: 5 (ChangePosNr)")));
}

TEST_F(PositionContr, CopyingTakesTheTargetsKindAndNeverMixesBillsOfMaterials) {
  Put(3, "01", "1", "1", 1, " ", "eins");
  Put(3, "01", "1", "1", 2, " ", "zwei");
  Put(3, "01", "1", "1", 1, "T", "titeltext");
  Put(5, "01", "1", "1", 1, " ", "m1");
  Put(5, "01", "1", "1", 2, " ", "m2");
  Put(5, "01", "1", "1", 3, " ", "m3");
  Position("01", "1", "5");
  ASSERT_EQ(Contr.CopySub(3, *Pos, "1", "1", "01", "1001"), 0);
  EXPECT_EQ(Records(3), ContrTexts({" 01/1/1:1=eins", " 01/1/1:2=zwei", " 01/1/5:1=eins", " 01/1/5:2=zwei", "T 01/1/1:1=titeltext"}));
  ASSERT_EQ(Contr.CopySub(5, *Pos, "1", "1", "01", "1001"), 0);
  EXPECT_EQ(Records(5).filter("/5:").size(), 3);

  // A target that has a bill of materials already: one message, nothing copied.
  Put(5, "01", "1", "6", 1, " ", "eigen");
  Position("01", "1", "6");
  ASSERT_EQ(Contr.CopySub(5, *Pos, "1", "1", "01", "1001"), 0);
  EXPECT_EQ(Shown, QStringList(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!")));
  EXPECT_EQ(Records(5).filter("/6:"), ContrTexts({"- 01/1/6:1=eigen"}));

  // A failing insert in another table undoes the copy.
  Shown.clear();
  Put(3, "01", "1", "6", 2, " ", "eigen");
  EXPECT_EQ(Contr.CopySub(3, *Pos, "1", "1", "01", "1001"), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(Contr.LastInsertStatus(), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(Records(3).filter("/6:"), ContrTexts({" 01/1/6:2=eigen"}));
  EXPECT_EQ(Shown, QStringList(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: 3\r\nStatus: 5 (CopySub)")));
}

// The tables copied in one call: each takes its lines (a table without any is no failure), and
// a failing insert in a later table undoes the earlier tables' copies too.
TEST_F(PositionContr, CopyingSeveralTablesAtOnceIsOneStep) {
  Put(3, "01", "1", "1", 1, " ", "text");
  Put(5, "01", "1", "1", 1, " ", "m1");
  Put(5, "01", "1", "1", 2, " ", "m2");
  Put(6, "01", "1", "1", 1, " ", "a1");
  Put(6, "01", "1", "1", 2, " ", "a2");
  Position("01", "1", "7");
  ASSERT_EQ(Contr.CopySubs({3, 4, 5, 6}, *Pos, "1", "1", "01", "1001"), 0);
  EXPECT_EQ(Records(3).filter("/7:"), ContrTexts({" 01/1/7:1=text"}));
  EXPECT_EQ(Records(4), QStringList());
  EXPECT_EQ(Records(5).filter("/7:"), ContrTexts({"- 01/1/7:1=m1", "- 01/1/7:2=m2"}));
  EXPECT_EQ(Records(6).filter("/7:"), ContrTexts({"- 01/1/7:1=a1", "- 01/1/7:2=a2"}));
  EXPECT_TRUE(Shown.isEmpty());

  Put(6, "01", "1", "8", 2, " ", "eigen");  // the second take-off line cannot follow
  Position("01", "1", "8");
  EXPECT_EQ(Contr.CopySubs({3, 5, 6}, *Pos, "1", "1", "01", "1001"), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(Records(3).filter("/8:"), QStringList());
  EXPECT_EQ(Records(5).filter("/8:"), QStringList());
  EXPECT_EQ(Records(6).filter("/8:"), ContrTexts({"- 01/1/8:2=eigen"}));
  EXPECT_EQ(Shown, QStringList(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nBaseNr: 6\r\nStatus: 5 (CopySub)")));
}

// Copies one after another whose sources have fewer and more lines than the copy before
// (read in pages sized by that copy): each takes exactly its source's lines, in their order,
// and none of the position filed after it.
TEST_F(PositionContr, EachCopyTakesItsSourcesLinesWhateverTheCopyBeforeHad) {
  const int counts[] = {1, 5, 2, 40, 3, 3, 1};
  for (size_t i = 0; i < std::size(counts); ++i)
    for (int table : {3, 5, 6})
      for (int n = 1; n <= counts[i]; ++n)
        Put(table, "01", "1", QString::number(10 + i), n, " ", QStringLiteral("s%1-%2").arg(i).arg(n));
  for (int table : {3, 5, 6}) Put(table, "01", "1", "99", 1, " ", "nachher");
  for (size_t i = 0; i < std::size(counts); ++i) {
    SCOPED_TRACE(i);
    const QString target = QString::number(200 + i);
    Position("01", "1", target);
    ASSERT_EQ(Contr.CopySubs({3, 5, 6}, *Pos, QString::number(10 + i), "1", "01", "1001"), 0);
    for (int table : {3, 5, 6}) {
      QStringList expected;
      for (int n = 1; n <= counts[i]; ++n)
        expected << QStringLiteral("%1 01/1/%2:%3=s%4-%3").arg(table <= 4 ? "" : "-", target).arg(n).arg(i);
      EXPECT_EQ(Records(table).filter(QStringLiteral("/%1:").arg(target)), expected) << table;
    }
  }
  EXPECT_TRUE(Shown.isEmpty());
}

// A copy takes the lines whose numbers read as the source's, whatever the field can hold: a
// source number longer than the field is not the number the field holds cut to its width.
TEST_F(PositionContr, CopyingComparesTheNumbersAsTheyRead) {
  const QString stored = QStringLiteral("1001111111");  // ten characters, the field's width
  for (int table : {3, 5, 6}) {
    TVAccess& a = *Sub[table - 3];
    for (int n = 1; n <= 2; ++n) {
      a.ClearBuffer();
      if (table == 3) a.SetFieldValue(QStringLiteral("kennung"), QStringLiteral(" "));
      a.SetFieldValue(QStringLiteral("KommNr"), stored);
      a.SetFieldValue(QStringLiteral("LosNr"), QStringLiteral("01"));
      a.SetFieldValue(QString::fromLatin1(kTitleField[table - 3]), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
      a.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
      a.SetFieldValue(QString::fromLatin1(kSequenceField[table - 3]), QString::number(n));
      a.SetFieldValue(QStringLiteral("Text"), QStringLiteral("z") + QString::number(n));
      ASSERT_EQ(a.Insert(), 0) << table;
    }
  }
  Position("01", "1", "5");
  for (int table : {3, 5, 6}) {
    ASSERT_EQ(Contr.CopySub(table, *Pos, "1", "1", "01", stored + QLatin1Char('1')), 0) << table;
    EXPECT_EQ(Records(table).filter("/5:"), QStringList()) << table;
    ASSERT_EQ(Contr.CopySub(table, *Pos, "1", "1", "01", stored), 0) << table;
    const QString kind = table == 3 ? QString() : QStringLiteral("-");
    EXPECT_EQ(Records(table).filter("/5:"),
              (QStringList{kind + QStringLiteral(" 01/1/5:1=z1"), kind + QStringLiteral(" 01/1/5:2=z2")}))
        << table;
  }
  EXPECT_TRUE(Shown.isEmpty());
}

}  // namespace

// A sub-record whose numbers no element of the project holds is named with its table and
// numbers; those of the project's elements and of another project are not.
TEST_F(PositionContr, TheCheckNamesEveryStrandedSubRecord) {
  InsertHead();
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("3"));
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("4"), {{"KENNUNG", QStringLiteral("T")}});
  for (int table : {3, 4, 5, 6}) Put(table, "01", "1", "3", 1);
  Put(3, "", "", "4", 1, "T");  // a title text's lines, filed without lot and title
  Put(3, "01", "1", "9", 1);
  Put(5, "01", "2", "3", 1);
  Put(6, "01", "1", "7", 2);
  auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
  EXPECT_EQ(Contr.CheckSubRecords(*view, QStringLiteral("1001")).size(), 3);
  const QStringList problems = Contr.CheckSubRecords(*view, QStringLiteral("1001"));
  ASSERT_EQ(problems.size(), 3);
  EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Positionstext 01/1/9 (Satz "))) << problems[0].toStdString();
  EXPECT_TRUE(problems[0].endsWith(QStringLiteral(") gehört zu keinem Element des Projekts 1001.")));
  EXPECT_TRUE(problems[1].startsWith(QStringLiteral("Stückliste 01/2/3 "))) << problems[1].toStdString();
  EXPECT_TRUE(problems[2].startsWith(QStringLiteral("Aufmaß 01/1/7 "))) << problems[2].toStdString();
  EXPECT_EQ(Contr.CheckSubRecords(*view, QStringLiteral("2002")), QStringList());
}
