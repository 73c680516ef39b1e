// The merge component: the in-memory data set, the data file byte for byte, Execute's
// refusals in their order, the text driver value around the merge, and the dialogs.

#include "OfficeTestSupport.h"

#include <QDate>
#include <QTime>

#include <stdexcept>

namespace {

class WordMergeTest : public OfficeTestBase {
 protected:
  void SetUp() override {
    OfficeTestBase::SetUp();
    // The address stays valid for the whole test, because ProjectCustomerData assigns a new value
    // to Data and does not replace the object.
    Source.DataSet = &Data;
  }
  // Projekt Nr., Kunde and a memo, one record.
  void ProjectCustomerData(const QString& project, const QString& customer) {
    Data.Close();
    Data.RemoveFieldsFrom(0);
    // A default data set refuses names with a dot or a blank, as the names test expects. This one
    // is made with false so that "Projekt Nr." can be added.
    Data = TMemDataSet(false);
    Data.AddField(QStringLiteral("Projekt Nr."), TMemFieldType::String, 10);
    Data.AddField(QStringLiteral("Kunde"), TMemFieldType::String, 30);
    // The memo has a value, yet the expected bytes of the data file contain neither "Notiz" nor
    // "lang": memo fields are left out of the file.
    Data.AddField(QStringLiteral("Notiz"), TMemFieldType::Memo);
    Data.Open();
    const int r = Data.Append();
    Data.SetValue(r, 0, project);
    Data.SetValue(r, 1, customer);
    Data.SetValue(r, 2, QStringLiteral("lang"));
  }

  TMemDataSet Data;
  TMemDataSource Source;
};

TEST_F(WordMergeTest, DataSetRefusesBadAndDuplicateNamesInGerman) {
  TMemDataSet data;
  EXPECT_NO_THROW(data.AddField(QStringLiteral("G_Druck_1"), TMemFieldType::Integer));
  // The loop catches by hand because the message text is checked too; reaching ADD_FAILURE means
  // the name was accepted. Letters, digits and underscores pass, as in G_Druck_1, while one degree
  // sign, apostrophe, blank, dot or µ is enough for a refusal.
  for (const char* bad : {"G_Temp°C", "M_Typ's", "Leistung kW", "Nr.", "", "G_µ"}) {
    try {
      data.AddField(QString::fromUtf8(bad), TMemFieldType::String, 5);
      ADD_FAILURE() << bad;
    } catch (const EMemDataSetError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("kein gültiger Spaltenname"))) << bad;
    }
  }
  // Differs from the first name only in case, so duplicates are found without regard to case. The
  // count of 1 below also shows that a refused name leaves no field behind.
  EXPECT_THROW(data.AddField(QStringLiteral("g_druck_1"), TMemFieldType::String, 5), EMemDataSetError);
  EXPECT_EQ(data.FieldCount(), 1);
}

TEST_F(WordMergeTest, EditTextsAreTheRecordAccessForms) {
  TMemDataSet data;
  data.AddField(QStringLiteral("I"), TMemFieldType::Integer);
  data.AddField(QStringLiteral("F"), TMemFieldType::Float);
  data.AddField(QStringLiteral("S"), TMemFieldType::String, 4);
  data.AddField(QStringLiteral("D"), TMemFieldType::Date);
  data.AddField(QStringLiteral("T"), TMemFieldType::Time);
  data.AddField(QStringLiteral("B"), TMemFieldType::Boolean);
  data.Open();
  const int r = data.Append();
  data.SetValue(r, 0, -12);
  data.SetValue(r, 1, 2.5);
  // Six characters go into a field of size 4, and the text comes back cut to "abcd" without an
  // error.
  data.SetValue(r, 2, QStringLiteral("abcdef"));
  data.SetValue(r, 3, QDate(2026, 2, 1));
  data.SetValue(r, 4, QTime(7, 5, 9));
  data.SetValue(r, 5, true);
  const QStringList expected{"-12", "2,5", "abcd", "01.02.2026", "07:05:09", "True"};
  for (int c = 0; c < data.FieldCount(); ++c) EXPECT_EQ(data.EditText(r, c), expected[c]) << c;
  // A record with nothing set reads as empty text in all six types, so an unset number is not "0"
  // and an unset Boolean is not "False".
  const int empty = data.Append();
  for (int c = 0; c < data.FieldCount(); ++c) EXPECT_EQ(data.EditText(empty, c), QString()) << c;
  // Text is converted on the way in with the decimal comma, the same form EditText returns; text
  // that is no number throws.
  data.SetValue(empty, 1, QStringLiteral("0,1"));
  EXPECT_EQ(data.EditText(empty, 1), QStringLiteral("0,1"));
  EXPECT_THROW(data.SetValue(empty, 0, QStringLiteral("zwölf")), EMemDataSetError);
}

// Project and Customer are UTF-8 text, while Expected holds the raw bytes of the file, so the two
// spell an umlaut differently.
struct TGoldenCase {
  const char* Label;
  tzrsDelimiters Delimiter;
  const char* Project;
  const char* Customer;
  QByteArray Expected;
};

TEST_F(WordMergeTest, DataFileBytesAreExact) {
  // The ü must come out as the single byte FC, not as the UTF-8 pair C3 BC. Fields are quoted even
  // when empty, lines end in CR LF, and a quote inside a value is doubled: 12" becomes "12""" with
  // its enclosing quotes. The comma in a,b needs nothing more than those quotes.
  const TGoldenCase cases[] = {
      {"comma", zrsComma, "4711", "Müller", QByteArray("\"Projekt_Nr\",\"Kunde\"\r\n\"4711\",\"M\xFC" "ller\"\r\n")},
      {"tab", zrsTab, "4711", "Müller", QByteArray("\"Projekt_Nr\"\t\"Kunde\"\r\n\"4711\"\t\"M\xFC" "ller\"\r\n")},
      {"quote doubled", zrsComma, "12\"", "a,b", QByteArray("\"Projekt_Nr\",\"Kunde\"\r\n\"12\"\"\",\"a,b\"\r\n")},
      {"empty", zrsComma, "", "", QByteArray("\"Projekt_Nr\",\"Kunde\"\r\n\"\",\"\"\r\n")},
  };
  for (const TGoldenCase& c : cases) {
    ProjectCustomerData(QString::fromUtf8(c.Project), QString::fromUtf8(c.Customer));
    TmsWordMerge merge;
    merge.DataSource = &Source;
    merge.Delimiter = c.Delimiter;
    merge.OutputFile = Path(QStringLiteral("GerData.txt"));
    // Called directly, so the checks Execute makes beforehand play no part in the bytes.
    merge.WriteDataFile();
    EXPECT_EQ(ReadAll(merge.OutputFile), c.Expected) << c.Label;
  }
}

TEST_F(WordMergeTest, CreationDefaultsAndHelpers) {
  // Has to be created after SetUp has moved HOME, since the default output file is expected in the
  // Documents folder below it.
  TmsWordMerge merge;
  EXPECT_EQ(merge.OutputFile, QDir(Documents()).filePath(QStringLiteral("GerData.txt")));
  EXPECT_EQ(merge.MergeOption, zrsPreview);
  EXPECT_EQ(merge.Delimiter, zrsComma);
  EXPECT_TRUE(merge.ODBCTextOff);
  EXPECT_FALSE(merge.CloseWord);
  EXPECT_FALSE(merge.PromptSave);
  EXPECT_TRUE(merge.WordMergeDocument.isEmpty());
  // Applied one after the other to "Projekt Nr.", these two replacements give the "Projekt_Nr"
  // that heads the data file.
  EXPECT_EQ(TmsWordMerge::ReplaceAll(QStringLiteral("a.b.c"), QLatin1Char('.'), QString()), QStringLiteral("abc"));
  EXPECT_EQ(TmsWordMerge::ReplaceAll(QStringLiteral("a b"), QLatin1Char(' '), QStringLiteral("_")), QStringLiteral("a_b"));
}

TEST_F(WordMergeTest, ExecuteRefusesInOrderWithItsMessages) {
  // The file exists, so its case below is refused for the upper-case ending and not because it is
  // missing.
  WriteAll(Path(QStringLiteral("Brief.DOT")), "x");
  // Set receives a merge with a filled data source and an output file, and spoils it for one
  // refusal. Cases that leave MergeOption alone run with the default zrsPreview.
  struct TCase {
    const char* Label;
    std::function<void(TmsWordMerge&)> Set;
    QString Message;
  };
  const QString brief = Path(QStringLiteral("Brief.DOT"));
  const TCase cases[] = {
      {"no source", [](TmsWordMerge& m) { m.DataSource = nullptr; }, QStringLiteral("Keine Datendatei angegeben!")},
      {"no data set",
       [](TmsWordMerge& m) {
         // Static because the merge keeps the pointer and Execute uses it after this lambda has
         // returned.
         static TMemDataSource empty;
         m.DataSource = &empty;
       },
       QStringLiteral("DataSource nicht angegeben!")},
      {"missing template",
       [this](TmsWordMerge& m) {
         m.MergeOption = zrsNew;
         m.WordMergeDocument = Path(QStringLiteral("fehlt.dotx"));
       },
       QStringLiteral("Vorlagendatei zur Erstellung eines neuen Dokumentes angeben!")},
      {"upper-case template",
       [brief](TmsWordMerge& m) {
         m.MergeOption = zrsNew;
         m.WordMergeDocument = brief;
       },
       brief + QStringLiteral(" ist keine Vorlagendatei! Bitte wiederholen.")},
      {"no data file", [](TmsWordMerge& m) { m.OutputFile.clear(); }, QStringLiteral("Datendatei (Mergefile) nicht angegeben!")},
      {"missing document",
       [this](TmsWordMerge& m) { m.WordMergeDocument = Path(QStringLiteral("fehlt.docx")); },
       QStringLiteral("Kein Worddokument zur Serienbrieferstellung gefunden!")},
  };
  ProjectCustomerData(QStringLiteral("1"), QStringLiteral("K"));
  for (const TCase& c : cases) {
    Errors.clear();
    // Removed before each case, so that a file found afterwards was written by this very Execute.
    QFile::remove(Path(QStringLiteral("WartPlan.txt")));
    TmsWordMerge merge;
    merge.DataSource = &Source;
    merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
    c.Set(merge);
    EXPECT_FALSE(merge.Execute()) << c.Label;
    EXPECT_EQ(Errors, QStringList{c.Message}) << c.Label;
    // Only the last refusal comes after the data file.
    EXPECT_EQ(QFile::exists(Path(QStringLiteral("WartPlan.txt"))), QString::fromLatin1(c.Label) == "missing document")
        << c.Label;
  }
  // Opened is not cleared in the loop, so this covers all the cases together.
  EXPECT_TRUE(Opened.isEmpty());
}

// WordMergeDocument stays empty here: with zrsNoMerge, Execute succeeds without a document, and it
// creates the missing folders of the output path itself.
TEST_F(WordMergeTest, DataFileOnlyWritesAndOpensNothing) {
  ProjectCustomerData(QStringLiteral("1"), QStringLiteral("K"));
  TmsWordMerge merge;
  merge.DataSource = &Source;
  merge.MergeOption = zrsNoMerge;
  // A new user's documents folder does not exist yet.
  merge.OutputFile = Path(QStringLiteral("Neu/Dokumente/WartPlan.txt"));
  EXPECT_TRUE(merge.Execute());
  EXPECT_TRUE(QFile::exists(merge.OutputFile));
  EXPECT_TRUE(Errors.isEmpty());
  EXPECT_TRUE(Opened.isEmpty());
}

// The data set has a field but was never opened. Execute has to turn that error into one message
// and a false result instead of letting the exception out, and no data file may be left.
TEST_F(WordMergeTest, ClosedDataSetEndsWithItsError) {
  TMemDataSet closed;
  closed.AddField(QStringLiteral("A"), TMemFieldType::Integer);
  TMemDataSource source{&closed};
  TmsWordMerge merge;
  merge.DataSource = &source;
  merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
  EXPECT_FALSE(merge.Execute());
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Die Datenmenge ist nicht geöffnet.")});
  EXPECT_FALSE(QFile::exists(merge.OutputFile));
}

// Watches the registry at the moment of the merge and may fail there.
class TWatchingMerge : public TmsWordMerge {
 public:
  bool Throw = false;
  // Differs from the values the tests expect, so a merge that never reached RunMerge fails the
  // comparison instead of passing as an empty driver.
  QString DriverDuringMerge = QStringLiteral("<nicht aufgerufen>");
  // Execute reaches this through the virtual call, so no document is opened and the registry is
  // read at the point where the real merge would run.
  bool RunMerge(const QString&, const QString&, TzrsMergeOptions) override {
    TRegistry reg(HKEY_CURRENT_USER);
    // Keeps a missing key apart from a key whose Driver is empty; the two driver tests rely on
    // that difference.
    DriverDuringMerge = reg.OpenKeyReadOnly(QStringLiteral("\\Software\\ODBC\\ODBC.ini\\TextFiles"))
                            ? reg.ReadString(QStringLiteral("Driver"))
                            : QStringLiteral("<kein Schlüssel>");
    // A standard exception, not one of the data set's own, and the test expects it to pass through
    // Execute to the caller.
    if (Throw) throw std::runtime_error("Abbruch im Merge");
    return true;
  }
};

TEST_F(WordMergeTest, TextDriverIsEmptyDuringTheMergeAndRestoredAfterAThrow) {
  const QString key = QStringLiteral("\\Software\\ODBC\\ODBC.ini\\TextFiles");
  {
    // The block ends the life of this registry object before a merge works on the same key.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(QStringLiteral("Driver"), QStringLiteral("C:\\WINDOWS\\System32\\odbcjt32.dll"));
  }
  ProjectCustomerData(QStringLiteral("1"), QStringLiteral("K"));
  WriteAll(Path(QStringLiteral("Brief.docx")), "x");
  // The order matters little to the result, but both passes need the driver in place at the start:
  // the second one also depends on the first having restored it. The throwing pass shows that the
  // value comes back when RunMerge is left by an exception.
  for (bool fail : {false, true}) {
    TWatchingMerge merge;
    merge.DataSource = &Source;
    merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
    merge.WordMergeDocument = Path(QStringLiteral("Brief.docx"));
    merge.Throw = fail;
    if (fail) EXPECT_THROW(merge.Execute(), std::runtime_error);
    else EXPECT_TRUE(merge.Execute());
    EXPECT_EQ(merge.DriverDuringMerge, QString()) << fail;
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Driver")), QStringLiteral("C:\\WINDOWS\\System32\\odbcjt32.dll")) << fail;
  }
  // Switched off, the value stays during the merge.
  TWatchingMerge merge;
  merge.DataSource = &Source;
  merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
  merge.WordMergeDocument = Path(QStringLiteral("Brief.docx"));
  merge.ODBCTextOff = false;
  EXPECT_TRUE(merge.Execute());
  EXPECT_EQ(merge.DriverDuringMerge, QStringLiteral("C:\\WINDOWS\\System32\\odbcjt32.dll"));
}

// The store is new for this test and has no TextFiles key. Although ODBCTextOff is on by default,
// the merge must not create the key, neither while RunMerge runs nor as part of restoring a value
// that was not there.
TEST_F(WordMergeTest, EmptyTextDriverLeavesTheRegistryUntouched) {
  ProjectCustomerData(QStringLiteral("1"), QStringLiteral("K"));
  WriteAll(Path(QStringLiteral("Brief.docx")), "x");
  TWatchingMerge merge;
  merge.DataSource = &Source;
  merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
  merge.WordMergeDocument = Path(QStringLiteral("Brief.docx"));
  EXPECT_TRUE(merge.Execute());
  EXPECT_EQ(merge.DriverDuringMerge, QStringLiteral("<kein Schlüssel>"));
  TRegistry reg(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\ODBC\\ODBC.ini\\TextFiles")));
}

TEST_F(WordMergeTest, DialogsCarryTheirTitlesFiltersAndFolders) {
  QVector<TmsWordMerge::TFileDialogRequest> seen;
  QString answer;
  // Records each request and returns the current answer. While answer is empty it stands for a
  // cancelled dialog; setting it later changes what the same hook returns.
  TmsWordMerge::SetFileDialog([&](const TmsWordMerge::TFileDialogRequest& r) {
    seen << r;
    return answer;
  });
  TmsWordMerge merge;
  EXPECT_FALSE(merge.SelectDocument());
  EXPECT_FALSE(merge.SelectTemplate());
  // Cancelling must leave the old path in place, and that path is also the file name the save
  // dialog is expected to propose.
  const QString before = merge.OutputFile;
  EXPECT_FALSE(merge.SelectDataFile());
  EXPECT_EQ(merge.OutputFile, before);
  // An ASSERT, because the checks below index into seen and would read past its end if a dialog
  // had not been requested.
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0].Title, QStringLiteral("Auswahl Word-Dokument"));
  EXPECT_EQ(seen[0].Filter, QStringLiteral("Word-Dokument (*.docx *.doc *.odt *.rtf)"));
  EXPECT_EQ(seen[0].Folder, Documents());
  EXPECT_EQ(seen[1].Title, QStringLiteral("Auswahl Vorlage"));
  EXPECT_EQ(seen[1].Filter, QStringLiteral("Word-Vorlagen (*.dotx *.dot *.ott)"));
  EXPECT_EQ(seen[2].Title, QStringLiteral("Datendatei"));
  EXPECT_EQ(seen[2].Filter, QStringLiteral("Datendatei (Mergedatafile) (*.txt)"));
  EXPECT_TRUE(seen[2].Save);
  EXPECT_EQ(seen[2].FileName, before);
  answer = Path(QStringLiteral("Brief.docx"));
  EXPECT_TRUE(merge.SelectDocument());
  EXPECT_EQ(merge.WordMergeDocument, answer);
  answer = Path(QStringLiteral("Daten.txt"));
  EXPECT_TRUE(merge.SelectDataFile());
  EXPECT_EQ(merge.OutputFile, answer);
}

}  // namespace

namespace {

// RunMerge is called without Execute and without a data source, so it has to check both files
// itself. The message names both paths whichever of them is missing.
TEST_F(WordMergeTest, RunMergeNamesTheMissingFiles) {
  WriteAll(Path(QStringLiteral("Daten.txt")), "\"A\"\r\n\"1\"\r\n");
  WriteAll(Path(QStringLiteral("Brief.docx")), "x");
  const QString missing = Path(QStringLiteral("fehlt.txt"));
  struct TCase {
    QString Document, DataFile;
  };
  const TCase cases[] = {{Path(QStringLiteral("fehlt.docx")), Path(QStringLiteral("Daten.txt"))},
                         {Path(QStringLiteral("Brief.docx")), missing}};
  for (const TCase& c : cases) {
    Errors.clear();
    TmsWordMerge merge;
    EXPECT_FALSE(merge.RunMerge(c.Document, c.DataFile, zrsPreview));
    // The arg call with two strings fills both places in one pass, so a percent sign in the first
    // path cannot be taken for a place marker.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Entweder die Dokumentendatei \"%1\" oder die Datendatei \"%2\" nicht "
                                                 "gefunden oder defekt. Ausführung nicht möglich!")
                                      .arg(c.Document, c.DataFile)});
  }
  EXPECT_TRUE(Opened.isEmpty());
}

}  // namespace
