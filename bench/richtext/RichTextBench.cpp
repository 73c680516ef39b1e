// Times the RTF reader and writer on a long text at the storage limit (64 000 bytes) and Qt's
// QTextDocument::setHtml / toHtml on the same content in the same run. Target: both ratios
// (ours ÷ Qt's) at or below 1.0.
//
//   bench_richtext [repetitions]

#include "RtfReader.h"
#include "RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace richtext;

namespace {

// A long text as the long-text editors write it: paragraphs of German text with umlauts,
// bold, italic and underlined runs, size and colour changes, tabs, bullets.
QByteArray MakeRtf(qsizetype target) {
  // The body refers to these tables by number: \f2 is the symbol font for bullets, \cf1 red and
  // \cf2 dark blue. The empty first colour entry is the default that \cf0 returns to.
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\froman\\fcharset0 Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  // Each piece switches its own formatting off again, so the pieces can follow one another in any
  // order.
  static const char* const sentences[] = {
      "Die Wartung der Heizungsanlage umfasst die Pr\\'fcfung des Brenners, ",
      "die Reinigung der Heizfl\\'e4chen und die Messung der Abgaswerte. ",
      "\\b Wichtig:\\b0  Die Anlage ist vor Beginn der Arbeiten auszuschalten. ",
      "Der Kunde erh\\'e4lt ein \\i Pr\\'fcfprotokoll\\i0  \\'fcber alle Messungen. ",
      "\\ul Ersatzteile\\ulnone  werden nach Aufwand berechnet (\\cf1 12,50 \\'80\\cf0  je Stunde). ",
      "Gr\\'f6\\'dfere Reparaturen bed\\'fcrfen der Zustimmung des Auftraggebers. ",
      "\\f1\\fs24 Stra\\'dfe und Hausnummer\\f0\\fs20  stehen im Auftrag. ",
  };
  int n = 0;
  // Stops 400 bytes early. One pass adds less than that, so the text cannot overshoot the target
  // before it is padded.
  while (rtf.size() < target - 400) {
    if (n % 9 == 8) {
      rtf += "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720 "
             "Kessel pr\\'fcfen\\par\r\n{\\pntext\\f2\\'b7\\tab}Brenner reinigen\\par\r\n\\pard ";
    } else {
      // Steps of 3 through seven sentences give four different ones per paragraph: n = 0 takes 0,
      // 3, 6 and 2.
      for (int s = 0; s < 4; ++s) rtf += sentences[(n + s * 3) % std::size(sentences)];
      if (n % 5 == 0) rtf += "\\tab\\cf2 Pos. " + QByteArray::number(n) + "\\cf0";
      rtf += "\\par\r\n";
      // Centring set after paragraph 3 applies to paragraph 4 and is cleared after it. Where a
      // bullet block falls in between, its own \pard clears it.
      if (n % 7 == 3) rtf += "\\pard\\qc\\sa120 ";
      if (n % 7 == 4) rtf += "\\pard ";
    }
    ++n;
  }
  while (rtf.size() < target - 6) rtf += "x";  // exactly the target size
  rtf += "\\par\r\n}";
  // For 64,000 the padding ends at 63,994 bytes and the closing line makes it 64,001. Cutting to
  // 63,999 drops the line feed and brace, and the new brace closes the group at exactly 64,000.
  return rtf.left(target - 1) + "}";
}

// Runs step repetitions times, at least once, and returns the median in milliseconds. For an even
// count it is the upper of the two middle values: index 20 of 40.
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

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when the application object is built, so the default is set
  // before that. A value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 40;

  const QByteArray rtf = MakeRtf(64000);
  QTextDocument source;
  RtfToDocument(rtf, &source);
  // The HTML comes from the document just read from the RTF, so both readers get the same content.
  const QString html = source.toHtml();

  // One untimed round each, so that first-use costs (fonts, tables) count for neither side.
  {
    QTextDocument warm;
    RtfToDocument(rtf, &warm);
    warm.setHtml(html);
    (void)DocumentToRtf(&source);
    (void)source.toHtml();
  }

  // Creating and destroying the document is timed too, in the same way for both readers.
  const double readRtf = MedianMs(repetitions, [&] {
    QTextDocument doc;
    RtfToDocument(rtf, &doc);
  });
  const double readHtml = MedianMs(repetitions, [&] {
    QTextDocument doc;
    doc.setHtml(html);
  });
  // Keeps the last result outside the timed step, so its size can be printed below.
  QByteArray written;
  const double writeRtf = MedianMs(repetitions, [&] { written = DocumentToRtf(&source); });
  QString htmlOut;
  const double writeHtml = MedianMs(repetitions, [&] { htmlOut = source.toHtml(); });

  std::printf("rich text: %lld RTF bytes, %lld HTML characters, %d paragraphs, %d characters of text\n",
              static_cast<long long>(rtf.size()), static_cast<long long>(html.size()), source.blockCount(),
              source.characterCount());
  std::printf("median of %d runs\n", repetitions);
  std::printf("read:  RtfToDocument %8.3f ms   QTextDocument::setHtml %8.3f ms   ratio %.2f\n", readRtf, readHtml,
              readRtf / readHtml);
  std::printf("write: DocumentToRtf %8.3f ms   QTextDocument::toHtml  %8.3f ms   ratio %.2f (%lld bytes written)\n",
              writeRtf, writeHtml, writeRtf / writeHtml, static_cast<long long>(written.size()));
  // Compares the unrounded times, so a ratio of 1.004 prints as 1.00 and still counts as MISSED.
  // The exit code is 0 either way.
  std::printf("target ratio <= 1.00: read %s, write %s\n", readRtf <= readHtml ? "met" : "MISSED",
              writeRtf <= writeHtml ? "met" : "MISSED");
  return 0;
}
