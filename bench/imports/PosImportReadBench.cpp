// bench_posimport_read [lines]: the position import reads a delimited file (default 5,000 data
// lines below a header, Windows-1252) through seven mappings, one of them joining two columns
// with " & " and one with the operator constant *1,19, into its buffer and preview text, and
// the preview is set once into a QPlainTextEdit. Against plain C++ doing the same work: the
// file read whole (single-byte text), lines split at ";", numbers read with the decimal comma (from_chars after the
// comma is made a point), the preview lines formatted with snprintf and set once into a
// QPlainTextEdit. Prints both times (best of 5) and their ratio (goal: at most 2), then the
// time of a 500-entry transfer to a callback that takes every position.

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "PosImportLogic.h"
#include "TCodePages.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Line i = 1 reads "M;100001;Stk;Rohrbogen 90° Kupfer Größe 1;2;2,01;0;für Heizung". The VK column
// stays 0 because both readers work out the sales price from EK. The path is returned so that the
// call can stand in an initializer.
QString WriteFile(const QString& path, int lines) {
  QString text = QStringLiteral("Kennzeichen;Nummer;Einheit;Text;Menge;EK;VK;Zusatz\r\n");
  for (int i = 0; i < lines; ++i)
    text += QStringLiteral("%1;%2;Stk;Rohrbogen 90° Kupfer Größe %3;%4;%5,%6;0;für Heizung\r\n")
                .arg(i % 3 == 0 ? QStringLiteral("S") : QStringLiteral("M"))
                .arg(100000 + i)
                .arg(i % 40)
                .arg(i % 17 + 1)
                .arg(i % 900 + 1)
                .arg(i % 100, 2, 10, QLatin1Char('0'));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::exit(1);
  f.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi));
  return path;
}

// ---- plain C++ ----

struct TPlainRecord {
  // The texts keep the file's single bytes; they become Unicode only when the preview is set.
  std::string Kind, Number, Unit, Text;
  double Quantity = 0, Purchase = 0, Sales = 0;
};

// Outer spaces are dropped and the rest must be a number to its last character: " 2,01 " gives
// 2.01, but "12,5x" and "1.234,5" are refused, the latter because it turns into "1.234.5". Empty
// text and text of 64 characters or more are refused too. *v may have been written even when the
// result is false.
bool GermanNumber(std::string_view s, double* v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  char buf[64];
  if (s.empty() || s.size() >= sizeof buf) return false;
  for (size_t i = 0; i < s.size(); ++i) buf[i] = s[i] == ',' ? '.' : s[i];
  const auto [end, ec] = std::from_chars(buf, buf + s.size(), *v);
  return ec == std::errc() && end == buf + s.size();
}

// Pads to ten places and turns the point into a comma, so 2.01 becomes six spaces and "2,01". A
// longer result is cut to n - 1 characters.
void Fixed2(char* out, size_t n, double v) {
  std::snprintf(out, n, "%10.2f", v);
  for (char* p = out; *p; ++p)
    if (*p == '.') *p = ',';
}

// Returns the seconds from opening the file to the filled edit. A quantity that is no number ends
// it with -1, before the preview is set and with *count left as it was.
double PlainRead(const QString& path, QPlainTextEdit* edit, size_t* count) {
  const auto t0 = Clock::now();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) std::exit(1);
  const QByteArray bytes = f.readAll();
  // The line and column views all point into bytes, so bytes must outlive them; what a record
  // keeps is copied into strings.
  const std::string_view all(bytes.constData(), size_t(bytes.size()));
  std::vector<TPlainRecord> records;
  std::string preview;
  // Without any line break find gives npos, and npos + 1 wraps to 0, so a lone line is read as
  // data.
  size_t start = all.find('\n') + 1;  // the header
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // A last line without a line break runs to the end of the text; start then lies past the end
    // and the loop stops.
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    std::string_view cols[8];
    size_t from = 0;
    // When no semicolon is left, from moves to the end of the line and the remaining columns come
    // out empty. "S;100000" fills the first two and leaves six empty; anything after the eighth is
    // ignored.
    for (int c = 0; c < 8; ++c) {
      const size_t at = line.find(';', from);
      cols[c] = line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
      from = at == std::string_view::npos ? line.size() : at + 1;
    }
    TPlainRecord r;
    // Kind, number and unit are cut to 1, 15 and 5 characters, which also keeps the formatted head
    // at 28 characters, well within its 64 bytes.
    r.Kind = std::string(cols[0].substr(0, 1));
    r.Number = std::string(cols[1].substr(0, 15));
    r.Unit = std::string(cols[2].substr(0, 5));
    r.Text = std::string(cols[3]) + ' ' + std::string(cols[7]);
    if (!GermanNumber(cols[4], &r.Quantity)) return -1;
    // A price that cannot be read counts as 0, unlike the quantity above, which ends the run. The
    // assignment is needed because a failed parse may have left a partial value.
    if (!GermanNumber(cols[5], &r.Purchase)) r.Purchase = 0;
    r.Sales = r.Purchase * 1.19;
    char q[32], p[32], s[32];
    Fixed2(q, sizeof q, r.Quantity);
    Fixed2(p, sizeof p, r.Purchase);
    Fixed2(s, sizeof s, r.Sales);
    char head[64];
    std::snprintf(head, sizeof head, "%s  %-15s  %-6s  ", r.Kind.c_str(), r.Number.c_str(), r.Unit.c_str());
    std::string text = r.Text;
    // Pads or cuts the preview's copy, while the record keeps the whole text. One byte is one
    // character here: with size 0 the text has exactly 40, with size 10 it has 41 and loses its
    // last letter.
    text.resize(40, ' ');
    // The break goes between lines and not after the last one; an extra one would upset the length
    // comparison in main.
    if (!preview.empty()) preview += '\n';
    preview += head;
    preview += text;
    preview += "  ";
    preview += q;
    preview += "  ";
    preview += p;
    preview += "  ";
    preview += s;
    records.push_back(std::move(r));
  }
  // Latin-1 is enough for this Windows-1252 file because the special characters written here (°,
  // ö, ß, ü) have the same codes in both.
  edit->setPlainText(QString::fromLatin1(preview.data(), qsizetype(preview.size())));
  *count = records.size();
  return Seconds(t0, Clock::now());
}

// ---- the import ----

double ImportRead(TPosImportLogic& logic, QPlainTextEdit* edit) {
  const auto t0 = Clock::now();
  const TPosImportLogic::TReadResult r = logic.ReadImportFile();
  if (!r.Ok) {
    std::fprintf(stderr, "Lesen: %s\n", r.Error.toUtf8().constData());
    std::exit(1);
  }
  // Setting the text is part of the measured time, as it is in PlainRead.
  edit->setPlainText(r.Preview);
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform when constructed; a platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const QString path = WriteFile(dir.filePath(QStringLiteral("POS.CSV")), lines);

  TPosImportLogic logic;
  logic.ExchangeDir = dir.path() + QLatin1Char('/');
  logic.Settings.Datenquelle = QStringLiteral("POS.CSV");
  logic.Settings.AbZeile = 2;
  // The last mapping takes the sales price from column 6, not from the VK column: 2,01 times 1,19
  // gives 2.3919, shown as 2,39. PlainRead has the same columns and factor written into its code,
  // so a change here must be made there too.
  logic.Settings.Mappings = {QStringLiteral("01 | Kennzeichen > Kennzeichen"),
                             QStringLiteral("02 | Nummer > Nummer"),
                             QStringLiteral("03 | Einheit > Einheit"),
                             QStringLiteral("04 | Text & 08 | Zusatz > Bezeichnung"),
                             QStringLiteral("05 | Menge > Menge"),
                             QStringLiteral("06 | EK > EK"),
                             QStringLiteral("00 | *1,19 & 06 | EK > VK")};
  QPlainTextEdit importEdit, plainEdit;
  double best = 1e9, plainBest = 1e9;
  size_t plainCount = 0;
  // The two readers take turns, so a passing load on the machine is less likely to hit just one,
  // and the best of five drops slow runs.
  for (int run = 0; run < 5; ++run) {
    best = std::min(best, ImportRead(logic, &importEdit));
    plainBest = std::min(plainBest, PlainRead(path, &plainEdit, &plainCount));
  }
  // Compares the number of positions and the length of the previews, not their content. It also
  // relies on each read replacing the buffer's positions rather than adding to them.
  if (logic.Buffer.size() != plainCount || importEdit.toPlainText().size() != plainEdit.toPlainText().size()) {
    std::fprintf(stderr, "Ergebnisse verschieden: %zu/%zu Positionen, %lld/%lld Zeichen\n", logic.Buffer.size(),
                 plainCount, static_cast<long long>(importEdit.toPlainText().size()),
                 static_cast<long long>(plainEdit.toPlainText().size()));
    return 1;
  }
  std::printf("Positionsimport lesen: %d Zeilen, 7 Zuordnungen\n", lines);
  std::printf("  Import:      %8.2f ms\n", best * 1000);
  std::printf("  C++ direkt:  %8.2f ms\n", plainBest * 1000);
  std::printf("  Verhältnis:  %8.2f (Ziel: höchstens 2)\n", best / plainBest);

  // The transfer of 500 entries to a callback that takes each one.
  logic.Buffer.resize(std::min<size_t>(logic.Buffer.size(), 500));
  TPosImpCall call;
  call.StopImport = false;
  // Stands in for the editor: it counts the call and reports the article as taken. It holds a
  // reference to call, which therefore must live until Transfer returns.
  call.OnFoundArticle = [&call](QObject*, int, const QString&, QChar, const QString&, const QString&, const QString&,
                                const QString&, const QString&, const QString&, double, double, double, double, int,
                                bool, bool) {
    ++call.InsertedCount;
    call.ArticleTaken = true;
  };
  const auto t0 = Clock::now();
  const TPosImportLogic::TTransferResult t = logic.Transfer(call, nullptr);
  std::printf("Übernahme: %d Positionen in %.2f ms\n", t.Done, Seconds(t0, Clock::now()) * 1000);
  // A transfer that stopped early makes the exit code 1, though its time has been printed.
  return t.Complete ? 0 : 1;
}
