// The long texts of the sample offer's positions, in both text files, the way the page editor
// stores them: under the position's lot, title and number and the position's kind letter.
#include "DemoSamples.h"

#include <memory>

#include "DocumentTexts.h"
#include "TVAccess.h"

namespace demo {

// Builds each long text twice from one list of lines, as plain lines and as RTF, and hands both to
// TDocumentTexts::Save, which works on the two opened files. The project, lot, title, numbers and
// kind letters repeat those of offer 1001, so a change there has to be made here too. The first
// failed save ends the run with its error text in why.
bool WriteDocumentTextSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto lines = OpenSampleFile(dataDir, "PTX_Table", QStringLiteral("KZ_PTX_%1.DAT").arg(n), why, 437, 1024);
  auto rich = OpenSampleFile(dataDir, "PTX_Neu_Table", QStringLiteral("KZ_PXN_%1.DAT").arg(n), why, 437, 4096);
  if (!lines || !rich) return false;
  struct TTextSample {
    const char *Nr, *Kind;
    QStringList Lines;
  };
  const TTextSample samples[] = {
      {"1", "S",
       {QStringLiteral("Jährliche Wartung des Gas-Brennwertkessels nach Herstellervorgabe:"),
        QStringLiteral("Brenner und Wärmetauscher reinigen, Abgaswerte messen und protokollieren,"),
        QStringLiteral("Sicherheitseinrichtungen prüfen.")}},
      {"2", "M", {QStringLiteral("Kupferrohr nach DIN EN 1057, halbhart, in Stangen zu 5 m.")}},
      {"3", "M", {QStringLiteral("Pressfitting aus Kupfer, mit SC-Contur."), QStringLiteral("Für Trinkwasser und Heizung.")}},
  };
  // Gets plain pointers to the two files, so both must stay open for as long as texts is used.
  TDocumentTexts texts(lines.get(), rich.get());
  for (const TTextSample& s : samples) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < s.Lines.size(); ++i) {
      // The paragraph mark goes between lines only: three lines give two marks and no empty
      // paragraph at the end.
      if (i > 0) rtf += "\\par ";
      for (const QChar c : s.Lines[i]) {
        // ASCII is copied as it is, so a sample text must not contain a backslash or a brace,
        // which RTF reads as control characters. Other characters become a hex escape: ä is U+00E4
        // and gives \'e4, while one from U+0100 upwards gives \'3f, a question mark.
        if (c.unicode() < 128)
          rtf += char(c.unicode());
        else
          rtf += "\\'" + QByteArray::number(c.unicode() < 256 ? c.unicode() : '?', 16);
      }
    }
    rtf += "\\par}";
    const QChar kind = QLatin1Char(s.Kind[0]);
    const int status = texts.Save(kind, QStringLiteral("1001"), QString::fromLatin1(s.Nr), QStringLiteral("1"),
                                  QStringLiteral("01"), rtf, s.Lines);
    if (status != 0) {
      if (why) *why = QStringLiteral("Langtext der Position %1: %2").arg(QString::fromLatin1(s.Nr), texts.ErrorText());
      return false;
    }
  }
  return true;
}

}  // namespace demo
