// The per-form printer settings file: loading, lookups, adding, deleting, importing, the
// record layout byte for byte, safe saving, and the printer rules on the fake printers.

#include "GetFormularPrinter.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test works on files in its own temporary folder with two fake printers, "Etiketten" at
// index 0 and "Laser" at 1. Messages are recorded and answered with OK. The program-wide values
// are not reset here, so a test that changes them has to do it.
class GetFormularPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Fake = TFakePrinterBackend::Install();
    Fake->AddStandardPrinters();
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(mrOk);
    });
  }
  void TearDown() override { Messages::SetHook({}); }

  QString Path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }

  // The printer index is left at 0 although "Laser" is at 1. A test that reads 1 after loading
  // therefore knows that it was looked up from the name.
  static TFormularPrinterRec Record(const QString& form, const QString& printer = QStringLiteral("Laser")) {
    TFormularPrinterRec r;
    r.SetFormName(form);
    r.SetPrinterName(printer);
    r.SetPaperSize(9);
    r.SetTray1(7);
    r.SetTray2(257);
    r.SetCopies(2);
    return r;
  }
  // Writes the bare records one after another, so the file may be shorter than 25 records. A
  // failed assertion here ends this helper but not the calling test.
  void WriteRecords(const QString& file, const std::vector<TFormularPrinterRec>& records) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const auto& r : records) f.write(reinterpret_cast<const char*>(r.Bytes.data()), TFormularPrinterRec::Size);
  }
  // Two digits give names such as "Formular03", long enough to count as used.
  static QString Form(int i) { return QStringLiteral("Formular%1").arg(i, 2, 10, QLatin1Char('0')); }
  void FillAll(TGetFormularPrinter& p) {
    for (int i = 1; i <= 25; ++i) p.AddFormular(Form(i), "Laser", 1, 9, 7, 7, 1);
  }

  QTemporaryDir FDir;
  TFakePrinterBackend* Fake = nullptr;
  QStringList FMessages;
};

TEST_F(GetFormularPrinterTest, FileNameAndDescription) {
  BTRVI::UserDataDir = Path("user/");
  QDir().mkpath(BTRVI::UserDataDir);
  BTRVI::Mandant = "  ";
  BTRVI::Firma = "";
  BTRVI::UserName = "";
  {
    TGetFormularPrinter p;
    // A blank client becomes "Standard", an empty company "1" and an empty login "Orvilan", so the
    // file name has no empty parts.
    EXPECT_EQ(p.FileName(), Path("user/Druck_Standard_1_Orvilan.DAT"));
    EXPECT_EQ(p.Description(), "PC: " + QSysInfo::machineHostName() + " / Login: Orvilan / Mandant: Standard / Firma: 1");
    // Constructing the object is enough to create the file.
    EXPECT_TRUE(QFile::exists(p.FileName()));
  }
  // Parts from the login cannot leave the folder; ordinary names stay as they are.
  BTRVI::Mandant = "../../etc";
  BTRVI::Firma = "2";
  BTRVI::UserName = "Meier/Bau";
  BTRVI::NewFileNames = false;
  {
    TGetFormularPrinter p;
    // The folder must be exactly the user folder: a slash or ".." surviving in a name part would
    // lead somewhere else.
    EXPECT_EQ(QFileInfo(p.FileName()).absolutePath(), QFileInfo(Path("user")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(p.FileName()).fileName().startsWith("DruckJVQ_"));
  }
  BTRVI::Mandant = "Mueller";
  BTRVI::UserName = "Demo";
  BTRVI::NewFileNames = true;
  {
    TGetFormularPrinter p;
    EXPECT_EQ(p.FileName(), Path("user/Druck_Mueller_2_Demo.DAT"));
  }
  // Puts the program-wide values back, or the next tests would run with this client, login and
  // folder.
  BTRVI::ResetToInitialValues();
}

TEST_F(GetFormularPrinterTest, NoFileIsCreatedEmpty) {
  TGetFormularPrinter p(Path("Druck_a.DAT"), "x");
  EXPECT_TRUE(QFile::exists(Path("Druck_a.DAT")));
  EXPECT_EQ(p.Count(), 0);
  EXPECT_FALSE(p.HasFormularPrinter("Rechnung"));
  TFormularPrinterRec r;
  // Filled with a pattern first, so that zeros afterwards prove the record was cleared and not
  // just left alone.
  r.Bytes.fill(0xAA);
  p.GetFormularRecord("Rechnung", r);
  EXPECT_TRUE(r.IsZero());
  EXPECT_TRUE(FMessages.isEmpty());

  // A folder that does not exist: the reading message, the object stays usable.
  TGetFormularPrinter q(Path("fehlt/Druck.DAT"), "x");
  EXPECT_EQ(FMessages, QStringList{"Die Formulardaten für die Druckersteuerung konnten nicht gelesen werden."});
  // Records can still be added in memory although the file could not be read.
  q.AddFormular("Rechnung", "Laser", 1, 9, 0, 0, 1);
  EXPECT_EQ(q.Count(), 1);
}

TEST_F(GetFormularPrinterTest, ShortNamesAreSkippedAndSlotsStayDense) {
  // "Kurz5" has five characters and "   ab   " two after trimming, both under the minimum of six.
  // The used records from file positions 2 and 4 must move up to slots 1 and 2.
  WriteRecords(Path("d.DAT"), {Record("Kurz5"), Record("Rechnung"), Record("   ab   "), Record("Lieferschein")});
  TGetFormularPrinter p(Path("d.DAT"), "x");
  EXPECT_EQ(p.Count(), 2);
  TFormularPrinterRec r;
  p.GetRecordByIndex(1, r);
  EXPECT_EQ(r.FormName(), "Rechnung");
  EXPECT_EQ(r.PrinterIndex(), 1);  // resolved on loading: "Etiketten", "Laser"
  p.GetRecordByIndex(2, r);
  EXPECT_EQ(r.FormName(), "Lieferschein");
  p.GetRecordByIndex(3, r);
  EXPECT_TRUE(r.IsZero());
}

TEST_F(GetFormularPrinterTest, FullTableAndSlotNumbers) {
  TGetFormularPrinter p(Path("f.DAT"), "x");
  FillAll(p);
  ASSERT_EQ(p.Count(), 25);
  // A 26th form is dropped without a message, so a caller has to look at Count() to notice.
  p.AddFormular("Neues Formular", "Laser", 1, 9, 7, 7, 1);
  EXPECT_EQ(p.Count(), 25);
  EXPECT_TRUE(FMessages.isEmpty());
  TFormularPrinterRec r;
  p.GetFormularRecord("Neues Formular", r);
  EXPECT_TRUE(r.IsZero());

  const struct {
    int Slot;
    const char* Form;
  } cases[] = {{25, "Formular25"}, {1, "Formular01"}, {0, ""}, {26, ""}, {-1, ""}};
  for (const auto& c : cases) {
    r.Bytes.fill(0x55);
    p.GetRecordByIndex(c.Slot, r);
    if (*c.Form)
      EXPECT_EQ(r.FormName(), c.Form) << c.Slot;
    else
      EXPECT_TRUE(r.IsZero()) << c.Slot;
  }

  // Record 3 of 25 goes; 4..25 move down, slot 25 is cleared.
  p.DeleteFormular("Formular03");
  EXPECT_EQ(p.Count(), 24);
  // After the move slot 3 holds "Formular04" and slot 24 "Formular25".
  for (int slot = 3; slot <= 24; ++slot) {
    p.GetRecordByIndex(slot, r);
    EXPECT_EQ(r.FormName(), Form(slot + 1));
  }
  p.GetRecordByIndex(25, r);
  EXPECT_TRUE(r.IsZero());
  p.DeleteFormular("gibt es nicht");
  EXPECT_EQ(p.Count(), 24);
}

TEST_F(GetFormularPrinterTest, AddSetDeleteAndLookupRules) {
  TGetFormularPrinter p(Path("s.DAT"), "x");
  // The wrong index -1 and the lower-case name are deliberate: the lookups below must find Laser
  // at 1 by its name.
  p.AddFormular("Rechnung", "laser", -1, 9, 0, 257, 3);
  EXPECT_EQ(p.Count(), 1);
  p.AddFormular("Rechnung", "Etiketten", 0, 9, 0, 0, 1);
  EXPECT_EQ(FMessages, QStringList{"Diese Formular-Druckerzuordnung ist bereits angelegt."});
  EXPECT_EQ(p.Count(), 1);

  // Printer names regardless of case, form names exactly.
  EXPECT_TRUE(p.HasFormularPrinter("Rechnung"));
  EXPECT_FALSE(p.HasFormularPrinter("rechnung"));
  TFormularPrinterRec r;
  p.GetFormularRecord("Rechnung", r);
  EXPECT_EQ(r.PrinterIndex(), 1);
  EXPECT_EQ(p.IndexOfPrinter("LASER"), 1);
  EXPECT_EQ(p.IndexOfPrinter("Nirgends"), -1);

  // A stored tray 0 stands for bin 1; a bin the printer lacks is not applied.
  QString printer;
  TPrintSettings settings;
  ASSERT_TRUE(p.SettingsFor("Rechnung", &printer, &settings));
  EXPECT_EQ(printer, "Laser");
  EXPECT_EQ(TGetFormularPrinter::BinCode(0), 1);
  EXPECT_EQ(settings.FirstBin, 0);    // Laser has no bin 1
  // Laser does have bin 257, so this tray is passed on, unlike the first one.
  EXPECT_EQ(settings.NextBin, 257);
  EXPECT_EQ(settings.PaperCode, 9);
  EXPECT_EQ(settings.Copies, 3);

  // SetFormular changes the record in place, or adds.
  p.SetFormular("Rechnung", "Etiketten", 0, 11, 1, 1, 4);
  // No record for "Angebot" exists yet, so this call adds one and the count becomes 2.
  p.SetFormular("Angebot", "Laser", 1, 9, 7, 7, 1);
  EXPECT_EQ(p.Count(), 2);
  p.GetFormularRecord("Rechnung", r);
  EXPECT_EQ(r.PrinterName(), "Etiketten");
  EXPECT_EQ(r.PaperSize(), 11);
  EXPECT_EQ(r.Copies(), 4);

  // The printer vanishes: false, and the stored index becomes -1.
  Fake->RemovePrinter("Etiketten");
  // The printer list is kept between calls, so the removal shows after this refresh.
  TPrinters::RefreshPrinters();
  EXPECT_FALSE(p.HasFormularPrinter("Rechnung"));
  p.GetFormularRecord("Rechnung", r);
  EXPECT_EQ(r.PrinterIndex(), -1);
  EXPECT_FALSE(p.SettingsFor("Rechnung", &printer, &settings));

  // Deleting the only record.
  TGetFormularPrinter one(Path("one.DAT"), "x");
  one.AddFormular("Rechnung", "Laser", 1, 9, 0, 0, 1);
  one.DeleteFormular("Rechnung");
  EXPECT_EQ(one.Count(), 0);
  one.GetRecordByIndex(1, r);
  EXPECT_TRUE(r.IsZero());

  // Names are cut to their fields.
  one.AddFormular(QString(30, 'F'), QString(300, 'P'), 0, 9, 0, 0, 1);
  // 30 characters are cut to 20 and 300 to 221. Anything longer would run into the next field of
  // the record.
  one.GetRecordByIndex(1, r);
  EXPECT_EQ(r.FormName().size(), 20);
  EXPECT_EQ(r.PrinterName().size(), 221);
}

TEST_F(GetFormularPrinterTest, RecordLayoutRoundTripsByteExact) {
  // Hand-built: strings with stray bytes after their length, numbers little-endian.
  QByteArray fixture(TFormularPrinterRec::Size, '\0');
  const QByteArray form = "Gutschrift";
  fixture[0] = char(form.size());
  fixture.replace(1, form.size(), form);
  // Byte 19 still belongs to the name field, which covers 1 to 20, but lies behind the ten
  // characters of "Gutschrift".
  fixture[19] = 'Z';  // after the length: kept, ignored
  const QByteArray printer = "M\xfcller Laser";  // Windows-1252 "Müller Laser"
  fixture[21] = char(printer.size());
  fixture.replace(22, printer.size(), printer);
  const char index[] = {2, 0, 0, 0};
  fixture.replace(243, 4, QByteArray(index, 4));
  fixture[247] = char(11);
  fixture[248] = char(0x01);  // tray 257 = 0x0101
  fixture[249] = char(0x01);
  fixture[250] = char(4);
  // 0x2c is 44 and the next byte counts 256, together 300.
  fixture[252] = char(0x2c);  // 300 copies
  fixture[253] = char(0x01);
  fixture[270] = char(0x7f);  // reserved bytes go round as they are
  // 25 records and four more bytes. The tail lies past the last slot and has to come through a
  // save unchanged.
  QByteArray file = fixture + QByteArray(TFormularPrinterRec::Size * 24, '\0') + QByteArray("TAIL");
  {
    QFile f(Path("b.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
  }
  TPrinterDescription p;
  p.Known = true;
  p.DeviceName = QString::fromUtf8("Müller Laser");
  // The printer must exist and come third in the list. Loading looks the index up by name, and
  // another result than the stored 2 would change the saved bytes.
  Fake->AddPrinter(p);
  TPrinters::RefreshPrinters();

  TGetFormularPrinter g(Path("b.DAT"), "x");
  ASSERT_EQ(g.Count(), 1);
  TFormularPrinterRec r;
  g.GetRecordByIndex(1, r);
  EXPECT_EQ(r.FormName(), "Gutschrift");
  EXPECT_EQ(r.PrinterName(), QString::fromUtf8("Müller Laser"));
  EXPECT_EQ(r.PrinterIndex(), 2);  // Etiketten, Laser, Müller Laser
  EXPECT_EQ(r.PaperSize(), 11);
  EXPECT_EQ(r.Tray1(), 257);
  EXPECT_EQ(r.Tray2(), 4);
  EXPECT_EQ(r.Copies(), 300);
  ASSERT_TRUE(g.Save());
  QFile f(Path("b.DAT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), file);
  // The temporary file was renamed over the old one, so nothing is left beside it.
  EXPECT_FALSE(QFile::exists(Path("b.DAT.tmp")));
}

TEST_F(GetFormularPrinterTest, FailedSaveKeepsTheOldFile) {
  TGetFormularPrinter g(Path("k.DAT"), "x");
  g.AddFormular("Rechnung", "Laser", 1, 9, 7, 7, 1);
  ASSERT_TRUE(g.Save());
  QFile f(Path("k.DAT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // The whole table is written even for one record: 25 × 281 = 7025 bytes.
  EXPECT_EQ(before.size(), 25 * TFormularPrinterRec::Size);

  // Something in the temporary file's place makes the write fail.
  ASSERT_TRUE(QDir().mkpath(Path("k.DAT.tmp")));
  g.AddFormular("Angebot", "Laser", 1, 9, 7, 7, 1);
  EXPECT_FALSE(g.Save());
  EXPECT_EQ(FMessages, QStringList{"Die Formulardaten für die Druckersteuerung konnten nicht gespeichert werden."});
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(g.Count(), 2);  // the slots stay as they are
}

TEST_F(GetFormularPrinterTest, Import) {
  // One form that exists already, one name too short to count and two new forms.
  WriteRecords(Path("Druck_in.DAT"), {Record("Rechnung"), Record("ab"), Record("Angebot"), Record("Mahnung")});
  TGetFormularPrinter g(Path("Druck_me.DAT"), "x");
  g.AddFormular("Rechnung", "Etiketten", 0, 9, 0, 0, 1);

  // The file in use is refused.
  g.ImportFile(g.FileName());
  EXPECT_EQ(FMessages.count("Die gewählte Datei ist die momentane Konfigurationsdatei\r\nund kann nicht importiert werden."), 1);
  FMessages.clear();

  // A missing file is passed over silently, even without the closing note.
  g.ImportFile(Path("fehlt.DAT"));
  EXPECT_TRUE(FMessages.isEmpty());

  g.ImportFile(Path("Druck_in.DAT"));
  EXPECT_EQ(FMessages, (QStringList{"Das Formular \"Rechnung\" existiert bereits.", "Importvorgang abgeschlossen."}));
  ASSERT_TRUE(g.Save());
  // Importing changes the slots in memory, so the result is saved and loaded again. The 3 is
  // "Rechnung" plus the two new forms.
  EXPECT_EQ(g.Load(), 3);
  TFormularPrinterRec r;
  g.GetRecordByIndex(2, r);
  EXPECT_EQ(r.FormName(), "Angebot");
  // The imported record carried index 0, while 1 is the place of Laser on this workstation.
  EXPECT_EQ(r.PrinterIndex(), 1);
  g.GetRecordByIndex(3, r);
  EXPECT_EQ(r.FormName(), "Mahnung");

  // All present already: one message each, then the closing note; nothing changes.
  FMessages.clear();
  // Kept as bytes, so that the comparison at the end also notices a change in printer, tray or
  // order and not just in the number of records.
  const QByteArray before = [&] {
    QFile f(g.FileName());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  g.ImportFile(Path("Druck_in.DAT"));
  EXPECT_EQ(FMessages, (QStringList{"Das Formular \"Rechnung\" existiert bereits.",
                                    "Das Formular \"Angebot\" existiert bereits.",
                                    "Das Formular \"Mahnung\" existiert bereits.", "Importvorgang abgeschlossen."}));
  ASSERT_TRUE(g.Save());
  QFile f(g.FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // "Rechnung" must still have its own printer "Etiketten", not the "Laser" of the imported file.
  EXPECT_EQ(f.readAll(), before);
}

}  // namespace
