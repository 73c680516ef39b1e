// The list walk of the report-form finder over small fixture files: repeats, ranges, running
// sums and formulas, open-item subtotals, bill-of-materials lines, the CSV export of a walk.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "FormText.h"
#include "Messages.h"
#include "PrintFixture.h"
#include "QRExport.h"
#include "ZRGetReport.h"

using namespace report;
using printfixture::TPrintData;

namespace {

QString El(const char* cls, const QString& name, int top, const QString& props) {
  return QStringLiteral("   object %1: %2\n    Left = %3\n    Top = 0\n    Width = 150\n    Height = 17\n%4   end\n")
      .arg(name, QLatin1String(cls))
      .arg(top)
      .arg(props);
}
QString BandText(const QString& name, const QString& hint, const char* type, const QString& elements) {
  return QStringLiteral("  object %1: TQRBand\n   Height = 20\n   BandType = %3\n   Hint = '%2'\n%4  end\n")
      .arg(name, hint, QLatin1String(type), elements);
}
QString Field(const QString& name, int left, const char* field, const char* var, const char* type,
              const char* format = "") {
  return El("TZRDBLabel", name, left,
            QStringLiteral("    VAFieldName = '%1'\n    VarName = '%2'\n    Datatype = %3\n    Format = '%4'\n")
                .arg(QLatin1String(field), QLatin1String(var), QLatin1String(type), QLatin1String(format)));
}
QString Expr(const QString& name, int left, const char* formel, const char* type, const char* format) {
  return El("TZRExpr", name, left,
            QStringLiteral("    Formel = '%1'\n    Datatype = %2\n    Format = '%3'\n    VarName = '%4'\n")
                .arg(QLatin1String(formel), QLatin1String(type), QLatin1String(format), name));
}

class TListWalk : public TPrintData {
 protected:
  void SetUp() override {
    TPrintData::SetUp();
    RegisterPrintFormClasses();
    Finder = std::make_unique<TZRGetReport>();
  }
  // Writes the form and loads it into the finder as a list of that category.
  void Load(const QString& category, const QString& bands) {
    const QString text = QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n%1 end\nend\n").arg(bands);
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    QDir().mkpath(Path() + QStringLiteral("/forms"));
    QFile f(Path() + QStringLiteral("/forms/liste.FRX"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    Finder->SetDBName(category);
    Finder->SetNativeDirectory(Path() + QStringLiteral("/forms"));
    Finder->FileList()->clear();
    Finder->FileList()->addItem(QStringLiteral("liste.FRX"));
    Finder->FileList()->setCurrentRow(0);
    Finder->LoadSelectedForm();
    ASSERT_NE(Finder->Report(), nullptr);
  }
  // The texts of every page, in print order, with the band that printed them.
  QStringList Run(QStringList* bands = nullptr) {
    Finder->Report()->Prepare();
    QStringList out;
    const TPageStore& pages = Finder->Report()->PageStore();
    for (int p = 0; p < pages.PageCount(); ++p)
      for (const TPageItem& i : pages.Page(p).Items)
        if (i.Kind == TPageItemKind::Text) {
          out << i.Text;
          if (bands && (bands->isEmpty() || bands->last() != i.Band)) *bands << i.Band;
        }
    return out;
  }
  void Customers(std::initializer_list<std::pair<const char*, double>> rows) {
    for (const auto& [konto, umsatz] : rows)
      Put(List(), {{"KZ", "K"}, {"Konto", konto}, {"Umsatz", QString::number(umsatz)}, {"Menge", "2"}});
  }
  std::unique_ptr<TZRGetReport> Finder;
};

}  // namespace

TEST_F(TListWalk, RepeatsRangesAndTheCsvExport) {
  Customers({{"10000", 10}, {"20000", 20.5}, {"69999", 30}, {"70000", 40}});
  Finder->VAccess1 = List();
  Finder->VAKeys = {QStringLiteral("Konto")};
  Load(QStringLiteral("Kunden"),
       BandText("D", "DetailBand", "rbDetail",
                Expr("Produkt", 0, "@DB_Umsatz*DB_Menge", "pftDouble", "###.##") +
                    Expr("Vorher", 150, "@ums*1", "pftDouble", "###.##") +
                    Field("K", 300, "Konto", "konto", "pftString") +
                    Field("U", 450, "Umsatz", "ums", "pftDouble", "#,###.##")) +
           BandText("S", "Summe", "rbSummary", Expr("Total", 450, "!ums", "pftDouble", "#,###.##")));
  // The whole file once each, the formula over two fields of the record, the element that has
  // not printed yet counting 0, and the running sum at the end.
  EXPECT_EQ(Run(), (QStringList{" 20,00", "  0,00", "10000", "10,00", " 41,00", "  0,00", "20000", "20,50",
                                " 60,00", "  0,00", "69999", "30,00", " 80,00", "  0,00", "70000", "40,00",
                                "  100,50"}));
  Finder->SetFrom = QStringLiteral("10000");
  Finder->SetTo = QStringLiteral("69999");
  Finder->ItemRepeat = 2;
  QStringList konten;
  for (const QString& t : Run())
    if (t.size() == 5 && !t.contains(QLatin1Char(','))) konten << t;
  EXPECT_EQ(konten, (QStringList{"10000", "10000", "20000", "20000", "69999", "69999"}));
  // A shorter end compares only as many characters: "69999" is still at "699".
  Finder->ItemRepeat = 1;
  Finder->SetFrom = QStringLiteral("20000");
  Finder->SetTo = QStringLiteral("699");
  konten.clear();
  for (const QString& t : Run())
    if (t.size() == 5 && !t.contains(QLatin1Char(','))) konten << t;
  EXPECT_EQ(konten, (QStringList{"20000", "69999"}));
  // The same pages through the CSV filter: one line per record, the sum line last.
  RegisterEngineExportFilters();
  const QString csv = Path() + QStringLiteral("/liste.csv");
  {
    TQRCSVExportFilter filter(csv);
    ExportPages(Finder->Report()->PageStore(), filter, Finder->Report()->PrintFont());
  }
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("41,00;0,00;20000;20,50\r\n60,00;0,00;69999;30,00\r\n50,50\r\n"));
  // A first record already above the end: no record line, only the (empty) sum.
  Finder->SetFrom = QStringLiteral("70000");
  Finder->SetTo = QStringLiteral("69999");
  EXPECT_EQ(Run(), QStringList{""});
  // No first record at all: the print is cancelled and the preview says so.
  Finder->SetFrom = QStringLiteral("80000");
  QStringList messages;
  Messages::SetHook([&](const TMessageRecord& r) {
    messages << r.Text;
    return int(mrOk);
  });
  Finder->PreviewReport(true, true, false, true);
  Messages::SetHook(nullptr);
  EXPECT_EQ(messages, QStringList{"Die Reporterstellung ist beendet.\r\nEs wurden keine Daten zur Anzeige gefunden."});
}

TEST_F(TListWalk, SumsAndFormulas) {
  // More than 100 names: sums and record values for the first 100 only.
  for (int i = 0; i < 105; ++i) Finder->SumNames << QStringLiteral("f%1").arg(i);
  for (int i = 0; i < 105; ++i) {
    QString t = QStringLiteral("1.000,5");
    Finder->SumField(QStringLiteral("f%1").arg(i), t);
  }
  EXPECT_EQ(Finder->Sums[99], 1000.5);
  EXPECT_EQ(Finder->ValueNames.size(), 100);
  EXPECT_EQ(Finder->VariableValue(QStringLiteral("f99")), 1000.5L);
  EXPECT_EQ(Finder->VariableValue(QStringLiteral("f104")), 0.0L);
  QString bad = QStringLiteral("abc");
  Finder->SumField(QStringLiteral("f0"), bad);  // no number: nothing added
  EXPECT_EQ(Finder->Sums[0], 1000.5);

  TZRExpr expr;
  auto print = [&](const char* formel, const char* type, const char* format) {
    expr.SetStringProp("Formel", QString::fromLatin1(formel));
    expr.SetIdentProp("Datatype", type);
    expr.SetStringProp("Format", QString::fromLatin1(format));
    QString text = QStringLiteral("vorher");
    Finder->EvaluateCalculatedField(&expr, text);
    return text;
  };
  EXPECT_EQ(print("f1", "pftDouble", "#,###.##"), QStringLiteral("1.000,50"));
  EXPECT_EQ(print("f1", "pftLongInt", ""), QStringLiteral("vorher"));  // decimals: not a whole number
  EXPECT_EQ(print("!f1", "pftDouble", "#,###.##"), QStringLiteral("1.000,50"));
  EXPECT_EQ(Finder->Sums[1], 0);  // reset after printing
  EXPECT_EQ(print("f1", "pftDouble", "#,###.##"), QStringLiteral("vorher"));  // a zero sum prints nothing
  EXPECT_EQ(print("@\r\nf2*2", "pftDouble", "#.##"), QStringLiteral("2001,00"));
  EXPECT_EQ(print("@2*", "pftDouble", "#.##"), QStringLiteral("0,00"));  // a failing formula is 0
  Finder->Sums[3] = 12;
  EXPECT_EQ(print("f3", "pftLongInt", ""), QStringLiteral("        12"));
  Finder->Sums[3] = 5e9;
  QStringList messages;
  Messages::SetHook([&](const TMessageRecord& r) {
    messages << r.Caption + QLatin1Char(':') + r.Text;
    return int(mrOk);
  });
  EXPECT_EQ(print("f3", "pftInteger", ""), QStringLiteral("vorher"));
  Messages::SetHook(nullptr);
  EXPECT_EQ(messages, QStringList{"Hinweis:Falscher Formelwert in einem Rechenfeld"});
}

TEST_F(TListWalk, OpenItemSubtotalsPerAccount) {
  Put(List(), {{"KZ", "A"}, {"Konto", "1"}, {"Preis", "10"}});
  Put(List(), {{"KZ", "A"}, {"Konto", "1"}, {"Preis", "20"}});
  Put(List(), {{"KZ", "A"}, {"Konto", "2"}, {"Preis", "5"}});
  Finder->VAccess1 = List();
  Finder->VAKeys = {QStringLiteral("Konto")};
  Load(QStringLiteral("OffenePosten"),
       BandText("P", "OPPosition", "rbDetail", Field("B", 0, "Preis", "betrag", "pftDouble", "###.##")) +
           BandText("Z", "OPZwSummary", "rbDetail", Expr("ZS", 0, "!betrag", "pftDouble", "####.##")));
  QStringList bands;
  EXPECT_EQ(Run(&bands), (QStringList{"10,00", "20,00", "  30,00", "5,00", "   5,00"}));
  EXPECT_EQ(bands, (QStringList{"OPPosition", "OPZwSummary", "OPPosition", "OPZwSummary"}));
  // Nothing in range: only the final subtotal band.
  Finder->SetFrom = QStringLiteral("2");
  Finder->SetTo = QStringLiteral("1");
  bands.clear();
  EXPECT_EQ(Run(&bands), QStringList{""});
  EXPECT_EQ(bands, QStringList{"OPZwSummary"});
}

TEST_F(TListWalk, ServiceWithItsBillOfMaterials) {
  TVAccess* lei = Open("LEI_Table", "KZ_LEI_1.DAT");
  TVAccess* lma = Open("LMA_Table", "KZ_LMA_1.DAT");
  Put(lei, {{"L_Konto", "100"}, {"Key", "Heizung"}});
  Put(lei, {{"L_Konto", "200"}, {"Key", "Sanitaer"}});
  for (int n = 1; n <= 3; ++n)
    Put(lma, {{"Kennung", "S"}, {"Pos_konto", "100"}, {"Naechst", QString::number(n)},
              {"Preis1_1", QString::number(n)}, {"Preis2_1", "0.5"}});
  Put(lma, {{"Kennung", "S"}, {"Pos_konto", "300"}, {"Naechst", "1"}, {"Preis1_1", "9"}});
  Finder->VAccess1 = lei;
  Finder->VAccess4 = lma;
  Finder->VAKeys = {QStringLiteral("L_Konto")};
  Load(QStringLiteral("Leistungen"),
       El("TQRBand", "DetailBand1", 0, "   BandType = rbDetail\n").replace(QStringLiteral("    Left = 0\n    Top = 0\n    Width = 150\n    Height = 17\n"), QStringLiteral("   Height = 20\n")).replace(QStringLiteral("   end\n"), Field("K", 0, "Key", "key", "pftString") + QStringLiteral("  end\n")) +
           BandText("L", "Stückliste", "rbDetail", El("TZRDBLabel", "P", 0, "    VarName = 'Preis'\n")));
  QStringList bands;
  EXPECT_EQ(Run(&bands), (QStringList{"Heizung", "1,50", "2,50", "3,50", "Sanitaer"}));
  EXPECT_EQ(bands, (QStringList{"DetailBand", "Stückliste", "DetailBand"}));
}

TEST_F(TListWalk, CustomerSelectorAndRemarkFilter) {
  Put(List(), {{"KZ", "D"}, {"Konto", "1"}, {"Bemerkung1", "abc"}});
  Put(List(), {{"KZ", "D"}, {"Konto", "2"}, {"Bemerkung1", "mit XyZ drin"}});
  Put(List(), {{"KZ", "D"}, {"Konto", "3"}, {"Bemerkung1", "xyz"}, {"Bemerkung", "ohne"}});
  Put(List(), {{"KZ", "K"}, {"Konto", "4"}, {"Bemerkung1", "xyz"}});
  Finder->VAccess1 = List();
  Finder->VAKeys = {QStringLiteral("Konto"), QStringLiteral("Konto")};
  Finder->SetIndexNumber(1);
  Finder->SetVASelect(QLatin1Char('D'));
  Finder->VASelKey = QStringLiteral("KZ");
  Load(QStringLiteral("Kunden"), BandText("D", "DetailBand", "rbDetail", Field("K", 0, "Konto", "k", "pftString")));
  Finder->Report()->SetOptions(LastPageFooter | FirstPageHeader);
  // Remark 1 must hold the filter (any letter case); the walk ends at the first other kind.
  Finder->SetBEMTo = QStringLiteral("xyz");
  EXPECT_EQ(Run(), (QStringList{"2", "3"}));
  EXPECT_EQ(Finder->Report()->Options(), int(FirstPageHeader));  // last-page footers off at the end
  Finder->SetBEMFrom = QStringLiteral("OHNE");
  EXPECT_EQ(Run(), QStringList{"3"});
}

namespace {

// Another workstation: a child process forked before this one opens any file; on the word it
// runs its step (opening files of its own) and answers, then keeps what the step holds (its
// locks) until it is told to end.
class TOtherStation {
 public:
  explicit TOtherStation(std::function<std::shared_ptr<void>()> step) {
    if (pipe(FUp) != 0 || pipe(FDown) != 0) return;
    FChild = fork();
    if (FChild == 0) {
      char c = 0;
      if (read(FDown[0], &c, 1) != 1) _exit(1);
      const std::shared_ptr<void> held = step();
      const char ok = held ? 'y' : 'n';
      (void)!write(FUp[1], &ok, 1);
      (void)!read(FDown[0], &c, 1);
      _exit(0);
    }
  }
  // Runs the step in the other process; true when it succeeded.
  bool Run() {
    const char go = 'g';
    char ok = 0;
    return FChild > 0 && write(FDown[1], &go, 1) == 1 && read(FUp[0], &ok, 1) == 1 && ok == 'y';
  }
  ~TOtherStation() {
    if (FChild > 0) {
      const char end = 'x';
      (void)!write(FDown[1], &end, 1);
      (void)!write(FDown[1], &end, 1);
      waitpid(FChild, nullptr, 0);
    }
    for (int fd : {FUp[0], FUp[1], FDown[0], FDown[1]})
      if (fd >= 0) close(fd);
  }

 private:
  int FUp[2] = {-1, -1};
  int FDown[2] = {-1, -1};
  pid_t FChild = -1;
};

}  // namespace

// While the list prints, another workstation locks the next customer, deletes the one after
// it and renames a later one: the walk prints what is there when it gets there and ends.
TEST_F(TListWalk, ListPrintsWhileAnotherProcessChangesAndDeletes) {
  const QString dir = Path() + QLatin1Char('/');
  TOtherStation other([dir]() -> std::shared_ptr<void> {
    auto open = [&dir] {
      auto a = std::make_shared<TVAccess>();
      a->SetRefreshLocations(false);
      a->SetDdfPath(dir);
      a->SetTableName(QStringLiteral("LST_Table"));
      a->SetLocation(dir + QStringLiteral("KZ_LST_1.DAT"));
      a->SetIndexNumber(0);
      return a->Open() == 0 ? a : nullptr;
    };
    auto a = open();
    if (!a) return nullptr;
    auto seek = [&](const char* konto, int lock) {
      a->ClearBuffer();
      a->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
      return a->GetEqual(lock) == 0;
    };
    if (!seek("4", 0) || a->Delete() != 0) return nullptr;
    if (!seek("6", 0) || !a->SetFieldValue(QStringLiteral("Name"), QStringLiteral("geändert")) || a->Update() != 0)
      return nullptr;
    auto locker = open();
    if (!locker) return nullptr;
    locker->ClearBuffer();
    locker->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("3"));
    return locker->GetEqual(200) == 0 ? std::shared_ptr<void>(std::make_shared<std::pair<decltype(a), decltype(locker)>>(a, locker)) : nullptr;
  });
  for (int i = 1; i <= 8; ++i)
    Put(List(), {{"KZ", "K"}, {"Konto", QString::number(i)}, {"Name", QStringLiteral("N%1").arg(i)}});
  Finder->VAccess1 = List();
  Finder->VAKeys = {QStringLiteral("Konto")};
  Load(QStringLiteral("Kunden"), BandText("D", "DetailBand", "rbDetail",
                                          Field("K", 0, "Konto", "k", "pftString") +
                                              Field("N", 200, "Name", "n", "pftString")));
  auto walk = Finder->Report()->OnNeedData;
  int rounds = 0;
  bool changed = false;
  Finder->Report()->OnNeedData = [&](TQuickRep* r, bool& more) {
    walk(r, more);
    if (more && ++rounds == 2) changed = other.Run();
    ASSERT_LT(rounds, 20);
  };
  const QStringList texts = Run();
  EXPECT_TRUE(changed);
  EXPECT_EQ(texts, (QStringList{"1", "N1", "2", "N2", "3", "N3", "5", "N5", "6", "geändert", "7", "N7", "8", "N8"}));
}
