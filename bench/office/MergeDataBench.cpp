// Times the two heavy steps of the mail merge:
// - "GerData.txt" of 20,000 rows × 40 columns written by TmsWordMerge::WriteDataFile against a
//   plain writer that appends the same bytes to a QByteArray and writes it with QFile.
//   Target: ratio at or below 1.2.
// - A DOCX letter merged with 500 records against libzip rewriting the merged archive unchanged
//   (reading and writing the same entries: the packing every merge has to pay). Target: ratio
//   at or below 3.
//
//   bench_office [repetitions]

#include "OfficeArchive.h"
#include "OfficeMerge.h"
#include "msWordMerge.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The two sides run in turns, so that the load of a shared machine falls on both alike; the
// medians of each side.
std::pair<double, double> MedianPairMs(int repetitions, const std::function<void()>& ours,
                                       const std::function<void()>& theirs) {
  // Needs at least one repetition, since the median is read from the vectors without a check for
  // empty ones.
  std::vector<double> a, b;
  // The steady clock does not jump when the system time is adjusted.
  auto time = [](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (int i = 0; i < repetitions; ++i) {
    a.push_back(time(ours));
    b.push_back(time(theirs));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  // Takes the middle element after sorting: the fifth of 9 runs, and with an even count the upper
  // of the two middle ones, so the third of 4.
  return {a[a.size() / 2], b[b.size() / 2]};
}

// The same measurement for a single step, used where there is no opposite side to alternate with.
// It has the same need for at least one repetition.
double MedianMs(int repetitions, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The texts of a device list: numbers, names with umlauts, short values.
QString CellText(int row, int column) {
  // The factor 40 is the number of columns, which makes each number unique in the table: row 2,
  // column 5 gives 85. The other kinds cover non-ASCII letters, a value containing the separator,
  // an empty value and plain text.
  switch (column % 5) {
    case 0: return QString::number(row * 40 + column);
    case 1: return QStringLiteral("Müller Heiztechnik %1").arg(row % 97);
    case 2: return QStringLiteral("24,5");
    case 3: return QString();
    default: return QStringLiteral("Gas-Brennwert");
  }
}

// Writes the names as the first line, then one line per row, with nothing reserved in advance.
// Every value is quoted, so an empty one becomes "" and a decimal such as 24,5 is not split at its
// comma.
QByteArray PlainDataFile(const QStringList& names, const QVector<QStringList>& rows) {
  QByteArray out;
  auto line = [&out](const QStringList& values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      // Latin-1 turns an umlaut into a single byte, where UTF-8 would take two.
      out += values[i].toLatin1();
      out += '"';
    }
    out += "\r\n";
  };
  line(names);
  for (const QStringList& r : rows) line(r);
  return out;
}

// Builds the letter with placeholders in two forms: names in guillemets inside running text, and
// one real MERGEFIELD. The texts go into the XML unescaped, so a new line here must not contain &
// or <.
QByteArray LetterXml() {
  QByteArray body;
  const char* lines[] = {"«DebName1»", "«DebName2»", "«DebStrassse»", "«DebOrt»", "",
                         "Wartungstermin für Ihre Anlage «ANLBez1»",
                         "Sehr geehrte Damen und Herren, am «WPLTermin» kommt unser Monteur «WPLMonteurName».",
                         "Bitte sorgen Sie dafür, dass die Anlage an diesem Tag zugänglich ist.",
                         "Mit freundlichen Grüßen"};
  // Each text sits in a single run, so no placeholder is split over several runs.
  for (const char* l : lines)
    body += QByteArray("<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/>"
                       "<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">") +
            l + "</w:t></w:r></w:p>";
  // The simple field names its data column in w:instr; the guillemet text inside is the result
  // shown until the field is filled.
  body += "<w:p><w:r><w:t xml:space=\"preserve\">Kesseltyp: </w:t></w:r><w:fldSimple w:instr=\" MERGEFIELD G_Kesseltyp \">"
          "<w:r><w:t>«G_Kesseltyp»</w:t></w:r></w:fldSimple></w:p>";
  // The section properties have to be the last child of the body.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // At least one run, also for an argument that is not a number, because the medians need a value.
  const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  QTemporaryDir dir;

  // ---- the data file -------------------------------------------------------------------
  const int rows = 20000, columns = 40;
  QStringList names;
  for (int c = 0; c < columns; ++c) names << QStringLiteral("Spalte%1").arg(c);
  // Keeps a second copy of the texts for the plain writer, so both writers start from the same
  // cell values.
  QVector<QStringList> values(rows);
  TMemDataSet data;
  for (const QString& n : names) data.AddField(n, TMemFieldType::String, 40);
  data.Open();
  for (int r = 0; r < rows; ++r) {
    const int row = data.Append();
    for (int c = 0; c < columns; ++c) {
      values[r] << CellText(r, c);
      data.SetValue(row, c, values[r][c]);
    }
  }
  // The merge reaches the data through two plain pointers, so data and source must live as long as
  // the merge is used.
  TMemDataSource source{&data};
  TmsWordMerge merge;
  merge.DataSource = &source;
  merge.OutputFile = dir.filePath(QStringLiteral("GerData.txt"));
  const QString plainPath = dir.filePath(QStringLiteral("plain.txt"));
  // For a profile of the merge alone.
  const bool docxOnly = qEnvironmentVariableIsSet("BENCH_OFFICE_DOCX_ONLY");
  // The step includes building the bytes, and the file is closed when f goes out of scope, so the
  // flush falls inside the measured time.
  auto plain = [&] {
    QFile f(plainPath);
    f.open(QIODevice::WriteOnly);
    f.write(PlainDataFile(names, values));
  };
  // One untimed run of each side keeps first-run costs out of the medians and leaves both files
  // for the comparison below, even when the timing is skipped.
  merge.WriteDataFile();
  plain();
  // When skipped, the pair 0 and 1 stands in for the times, so the ratio prints as 0.00 without
  // dividing by zero.
  const auto [ours, theirs] = docxOnly ? std::pair<double, double>{0, 1}
                                       : MedianPairMs(repetitions, [&] { merge.WriteDataFile(); }, plain);
  QFile a(merge.OutputFile), b(plainPath);
  a.open(QIODevice::ReadOnly);
  b.open(QIODevice::ReadOnly);
  const QByteArray ab = a.readAll();
  // The plain writer has no quote doubling and writes Latin-1: for these texts the same bytes.
  const bool same = ab == b.readAll();

  // ---- the DOCX merge ------------------------------------------------------------------
  const QString letter = dir.filePath(QStringLiteral("Brief.docx"));
  {
    // A minimal package: the content types and the document part are its only entries. The block
    // ends the archive's life before the merge opens the letter.
    office::TOfficeArchive archive;
    archive.Entries().push_back(
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>",
         false});
    archive.Entries().push_back({QStringLiteral("word/document.xml"), LetterXml(), false});
    archive.Write(letter);
  }
  // Values belong to names by position, so each record below lists its eight values in this order.
  office::TMergeData records;
  records.Names = QStringList{"DebName1", "DebName2", "DebStrassse", "DebOrt", "ANLBez1", "WPLTermin", "WPLMonteurName",
                              "G_Kesseltyp"};
  for (int r = 0; r < 500; ++r)
    records.Records << QStringList{QStringLiteral("Herrn"), QStringLiteral("Kunde %1").arg(r), QStringLiteral("Weg %1").arg(r),
                                   QStringLiteral("70173 Stuttgart"), QStringLiteral("Gaskessel"),
                                   QStringLiteral("15.03.2027"), QStringLiteral("Keller"), QStringLiteral("Gas-Brennwert")};
  // Output of the merge and at the same time input of the rewrite.
  const QString merged = dir.filePath(QStringLiteral("Serienbrief.docx"));
  const QString rewritten = dir.filePath(QStringLiteral("Kopie.docx"));
  office::TMergeRequest request{letter, merged};
  auto mergeStep = [&] { office::MergeDocument(request, records); };
  // A fresh archive object each time, so that every run pays for reading as well as writing.
  auto rewriteStep = [&] {
    office::TOfficeArchive archive;
    archive.Read(merged);
    archive.Write(rewritten);
  };
  // The merge has to run first, since the rewrite reads the file it produces. MedianPairMs keeps
  // that order in every round.
  mergeStep();
  rewriteStep();
  const auto [mergeMs, rewriteMs] = MedianPairMs(repetitions, mergeStep, rewriteStep);
  office::TOfficeArchive check;
  check.Read(merged);
  const qsizetype xmlBytes = check.Find(QStringLiteral("word/document.xml"))->Data.size();

  // Optional breakdown of the XML work on the merged document; it does not change the figures
  // above.
  if (qEnvironmentVariableIsSet("BENCH_OFFICE_PARTS")) {
    const QByteArray xml = check.Find(QStringLiteral("word/document.xml"))->Data;
    office::TXmlDocument doc;
    // The last parse leaves the tree that the clone and serialize steps work on, so this one must
    // come first.
    const double parse = MedianMs(repetitions, [&] { doc.Parse(xml); });
    const double clone = MedianMs(repetitions, [&] { (void)doc.Root->Clone(); });
    const double serialize = MedianMs(repetitions, [&] { (void)doc.Serialize(); });
    std::printf("parts: parse %.2f ms, clone %.2f ms, serialize %.2f ms\n", parse, clone, serialize);
  }
  // A difference in bytes is reported in the output but does not stop the run or change the exit
  // code.
  std::printf("merge data file: %d rows x %d columns, %lld bytes%s\n", rows, columns, static_cast<long long>(ab.size()),
              same ? "" : " (bytes differ from the plain writer!)");
  std::printf("median of %d runs\n", repetitions);
  // "met" is decided by a product rather than the rounded ratio, so a printed 1.20 can still be a
  // miss: 120.4 ms against 100 ms.
  std::printf("write: WriteDataFile %8.2f ms   QByteArray+QFile %8.2f ms   ratio %.2f (target <= 1.20: %s)\n", ours,
              theirs, ours / theirs, ours <= 1.2 * theirs ? "met" : "MISSED");
  std::printf("docx:  merge of 500 records %8.2f ms   libzip rewrite %8.2f ms   ratio %.2f (target <= 3.00: %s), "
              "%lld bytes of document XML\n",
              mergeMs, rewriteMs, mergeMs / rewriteMs, mergeMs <= 3 * rewriteMs ? "met" : "MISSED",
              static_cast<long long>(xmlBytes));
  return 0;
}
