// The PDF printer beside the system's queues: always listed and known, the default without a
// system default, and jobs filed by title without overwriting anything.

#include "TFakePrinterBackend.h"
#include "TPdfPrinter.h"
#include "TPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Puts a TPdfPrinter in front of a fake system backend and installs the pair in TPrinters, so
// calls pass through the same layers as in the program. Both the backend and the environment are
// static and are taken out again after each test.
class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<TFakePrinterBackend>();
    // The plain pointer is kept before ownership moves into the PDF printer. It is valid only
    // until the backend is replaced.
    Fake = fake.get();
    TPrinters::SetBackend(std::make_unique<TPdfPrinter>(std::move(fake)));
    ASSERT_TRUE(Dir.isValid());
    Folder = Dir.filePath(QStringLiteral("user/PDF/"));
    TPdfPrinter::TEnvironment env;
    // The folder is read at each call, so a test can change Folder after SetUp and the next job
    // uses the new one.
    env.Folder = [this] { return Folder; };
    // The program's rule takes out ":" and "." among others; enough to see that it is used.
    env.CleanName = [](const QString& title) {
      QString name = title;
      name.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
      return name;
    };
    env.Report = [this](const QString& text) { Reports << text; };
    TPdfPrinter::SetEnvironment(env);
  }
  // The environment's callbacks hold a pointer to this fixture, so they must be gone before it is
  // destroyed.
  void TearDown() override {
    TPrinters::SetBackend(nullptr);
    TPdfPrinter::SetEnvironment({});
  }
  // The content is captured by value because the writer outlives the argument. It creates no
  // folders, so SaveJob must have made the target folder before calling it. The message pointer is
  // not used and may be null.
  static TPdfPrinter::TWriter Writes(const QByteArray& content) {
    return [content](const QString& path, QString*) {
      QFile f(path);
      return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
  }
  // The marker keeps a file that cannot be opened apart from one that is empty.
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  TFakePrinterBackend* Fake = nullptr;
  QTemporaryDir Dir;
  QString Folder;
  QStringList Reports;
};

TEST_F(PdfPrinterTest, ListedKnownAndCurrentWithoutSystemDefault) {
  const struct {
    const char* Case;
    bool SystemPrinters;
    const char* SystemDefault;
    const char* Current;
  } cases[] = {
      {"no system printer at all", false, "", "PDF-Datei"},
      {"system printers without a default", true, "", "PDF-Datei"},
      {"the system default stays current", true, "Laser", "Laser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Run again for each case to get a new fake and a new backend; otherwise printers added in one
    // case would still be listed in the next.
    SetUp();
    if (c.SystemPrinters) Fake->AddStandardPrinters();
    Fake->SetDefault(QString::fromUtf8(c.SystemDefault));
    TPrinters::RefreshPrinters();
    const QStringList printers = TPrinters::Printers();
    EXPECT_EQ(printers.count(QStringLiteral("PDF-Datei")), 1);
    // The fake's standard set has two printers, and the PDF printer makes three.
    EXPECT_EQ(printers.size(), c.SystemPrinters ? 3 : 1);
    EXPECT_EQ(TPrinters::CurrentPrinter(), QString::fromUtf8(c.Current));
  }

  // The name is asked for in lower case although it is listed as PDF-Datei: letter case does not
  // matter.
  const TPrinterCaps caps = TPrinters::Capabilities(QStringLiteral("pdf-datei"));
  EXPECT_TRUE(caps.Known);
  EXPECT_EQ(caps.PaperCodes, (QVector<int>{9, 11, 1}));  // A4, A5, Letter
  EXPECT_EQ(caps.DefaultPaper, 9);
  EXPECT_TRUE(caps.BinCodes.isEmpty());
  EXPECT_EQ(caps.DefaultBin, 0);
  EXPECT_EQ(Fake->DescribeCalls, 0);  // the system was never asked about it
}

TEST_F(PdfPrinterTest, JobsAreNamedByTitleAndNeverOverwrite) {
  QString first, second, third, error;
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("Rechnung: R.1100"), Writes("eins"), &first, &error)) << error.toStdString();
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("Rechnung: R.1100"), Writes("zwei"), &second));
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("Rechnung: R.1100"), Writes("drei"), &third));
  // The colon and the dot of the title each become an underscore. The extension is added after
  // cleaning, or its dot would be replaced too. A name already taken gets a number, beginning with
  // (2).
  EXPECT_EQ(first, Folder + QStringLiteral("Rechnung_ R_1100.pdf"));
  EXPECT_EQ(second, Folder + QStringLiteral("Rechnung_ R_1100 (2).pdf"));
  EXPECT_EQ(third, Folder + QStringLiteral("Rechnung_ R_1100 (3).pdf"));
  EXPECT_EQ(Read(first), "eins");
  EXPECT_EQ(Read(second), "zwei");
  EXPECT_EQ(Read(third), "drei");
  ASSERT_EQ(Reports.size(), 3);
  EXPECT_EQ(Reports[0], QStringLiteral("Das Dokument wurde gespeichert:\r") + QDir::toNativeSeparators(first));
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 3);  // no half-written files left

  // A title naming other folders stays in the PDF folder; an empty one still gets a name.
  QString escaped, unnamed;
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("../../etc/passwd"), Writes("x"), &escaped));
  // The cleaning rule of this test leaves slashes alone, so it is SaveJob that must keep the file
  // directly in the folder.
  EXPECT_EQ(QFileInfo(escaped).absolutePath() + QLatin1Char('/'), Folder);
  ASSERT_TRUE(TPdfPrinter::SaveJob(QString(), Writes("x"), &unnamed));
  EXPECT_EQ(unnamed, Folder + QStringLiteral("Dokument.pdf"));
}

TEST_F(PdfPrinterTest, FailedWritesLeaveNothingAndSayWhy) {
  QString saved, error;
  // Fails before creating a file and leaves its reason in the message, which SaveJob has to pass
  // on unchanged.
  const TPdfPrinter::TWriter refuses = [](const QString&, QString* message) {
    *message = QStringLiteral("Platte voll");
    return false;
  };
  EXPECT_FALSE(TPdfPrinter::SaveJob(QStringLiteral("Angebot"), refuses, &saved, &error));
  EXPECT_EQ(error, QStringLiteral("Platte voll"));
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_TRUE(Reports.isEmpty());
  EXPECT_TRUE(QDir(Folder).entryList(QDir::Files).isEmpty());

  // A folder that cannot be made (a file is in its way).
  QFile blocker(Dir.filePath(QStringLiteral("block")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A folder cannot be made below a regular file, whatever rights the user has, so this failure
  // also occurs when running as root.
  Folder = Dir.filePath(QStringLiteral("block/PDF/"));
  EXPECT_FALSE(TPdfPrinter::SaveJob(QStringLiteral("Angebot"), Writes("x"), &saved, &error));
  // error still held the writer's text from the first attempt, so this also shows that it was
  // replaced.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Der Ordner \""))) << error.toStdString();
  EXPECT_TRUE(Reports.isEmpty());
}

TEST_F(PdfPrinterTest, FinishedFilesThroughThePrinterLayer) {
  Fake->AddStandardPrinters();
  TPrinters::RefreshPrinters();
  const QString source = Dir.filePath(QStringLiteral("druck.pdf"));
  // Calls the writer directly to make a finished file outside the PDF folder.
  ASSERT_TRUE(Writes("%PDF-fertig")(source, nullptr));

  TPrintSettings settings;
  settings.Copies = 3;  // one file all the same
  QString error;
  // The title and not the source's name decides the file name: druck.pdf is filed as Auftrag.pdf.
  ASSERT_TRUE(TPrinters::PrintPdf(QStringLiteral("PDF-Datei"), source, QStringLiteral("Auftrag"), settings, &error))
      << error.toStdString();
  EXPECT_EQ(Read(Folder + QStringLiteral("Auftrag.pdf")), "%PDF-fertig");
  EXPECT_TRUE(Fake->Jobs.isEmpty());

  // A page range cannot be cut from a finished file: refused, nothing filed.
  settings.FromPage = 2;
  EXPECT_FALSE(TPrinters::PrintPdf(QStringLiteral("PDF-Datei"), source, QStringLiteral("Teil"), settings, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("Teil.pdf")));

  // The system's printers still get their jobs.
  settings.FromPage = 0;
  // With FromPage back at 0 no range is set. The job goes to the fake by its printer name,
  // although the PDF printer sits in front.
  ASSERT_TRUE(TPrinters::PrintPdf(QStringLiteral("Laser"), source, QStringLiteral("Auftrag"), settings, &error));
  ASSERT_EQ(Fake->Jobs.size(), 1);
  EXPECT_EQ(Fake->Jobs[0].Printer, QStringLiteral("Laser"));
  // Just the first job was filed as a PDF; neither the refused range nor the job for Laser
  // produces a report.
  EXPECT_EQ(Reports.size(), 1);
}

}  // namespace
