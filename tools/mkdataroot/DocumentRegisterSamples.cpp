// The document register beyond order 1003's two entries: a supplier's price list (a real PDF),
// a mailed maintenance contract (RTF), a photo of a boiler room, a staff member's training
// notes and an offer whose file is missing, each with its file in the document folder.
#include "DemoSamples.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "TVAccess.h"

namespace demo {

namespace {

// A one-page PDF written directly (the tool runs without a display, so no font system): the
// objects, then the cross-reference table with their byte offsets.
void WritePriceList(const QString& file) {
  // Td moves relative to the start of the current line, so "0 -18 Td" puts the next row 18 points
  // lower. The name /F1 must match the font resource of the page object below.
  const QByteArray content =
      "BT /F1 18 Tf 56 780 Td (Preisliste Heiztechnik 2025) Tj ET\n"
      "BT /F1 11 Tf 56 740 Td (Gas-Brennwertkessel 24 kW    3.480,00 EUR) Tj 0 -18 Td "
      "(Pufferspeicher 500 l    1.260,00 EUR) Tj 0 -18 Td (Heizkreispumpe    289,00 EUR) Tj ET\n";
  // The order is fixed: entry i becomes object i + 1, and references such as "4 0 R" rely on it. A
  // further object also changes the loop bound, the entry count of the table and /Size.
  const QByteArray objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < 5; ++i) {
    // Taken before the object is appended, so it is the byte at which its "n 0 obj" begins. The
    // first is 9, the length of the header line.
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // Six entries: the fixed one for object 0, which heads the free list, and the five objects.
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  // The format demands exactly 20 bytes per entry, hence the zero padding and the space before the
  // line feed. Offset 9 becomes "0000000009 00000 n ".
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  QFile f(file);
  // Binary mode matters here: translated line ends would shift the bytes and make the offsets
  // wrong.
  if (f.open(QIODevice::WriteOnly)) f.write(pdf);
}

// Draws nothing but filled rectangles, so it needs no font either.
void WritePhoto(const QString& file) {
  QImage img(480, 320, QImage::Format_RGB32);
  img.fill(QColor(200, 200, 190));
  QPainter p(&img);
  p.fillRect(60, 60, 140, 220, QColor(230, 230, 235));  // the boiler
  p.fillRect(240, 120, 180, 160, QColor(120, 140, 170));  // the storage tank
  p.fillRect(100, 20, 40, 40, QColor(90, 90, 90));  // the flue
  p.end();
  img.save(file, "PNG");
}

}  // namespace

// Makes sure of an entry's file first, then inserts its register record. The first record that
// fails ends the run; the entries before it stay.
bool WriteDocumentRegisterSamples(const QString& dataDir, int company, QString* why) {
  auto doc = OpenSampleFile(dataDir, "DOC_Table", QStringLiteral("KZ_DOC_%1.DAT").arg(company), why, 437, 1024);
  if (!doc) return false;
  // The document folder is a sibling of the data folder; cleanPath resolves the "..".
  const QString docDir = QDir::cleanPath(dataDir + QStringLiteral("/../DOC"));
  QDir().mkpath(docDir);
  const QDate today = QDate::currentDate();
  // Dates are stored as the number of days since 30 December 1899, so 1 January 1900 is "2".
  auto day = [](const QDate& d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); };
  // Betr and Name2 contain umlauts and are read as UTF-8 below; the other texts are plain ASCII,
  // for which Latin-1 is enough.
  struct Entry {
    const char *KZ, *Konto, *Key, *Kommnr, *Kategorie, *Name, *Betr, *Name2;
    int AgeDays;
    bool Mailed;
  };
  const Entry entries[] = {
      {"K", "70001", "HEIZTECHNIK", "", "Preisliste", "preisliste_heiztechnik.pdf", "Preisliste 2025", "Heiztechnik Süd GmbH", 40, false},
      {"D", "10002", "WOHNBAU", "", "Vertrag", "wartungsvertrag_wohnbau.rtf", "Wartungsvertrag Heizungsanlagen", "Wohnbau eG", 20, true},
      {"D", "10001", "MUSTERMANN", "1003", "Foto", "heizraum_mustermann.png", "Heizraum vor dem Umbau", "Max Mustermann", 70, false},
      {"P", "1001", "KELLER", "", "Schulung", "schulung_keller.txt", "Schulung Brennwerttechnik", "Keller", 10, false},
      {"D", "10003", "OEZTUERK", "", "Angebot", "angebot_oeztuerk.doc", "Angebot Badsanierung", "Öztürk", 5, false},
  };
  for (const Entry& e : entries) {
    const QString file = docDir + QLatin1Char('/') + QLatin1String(e.Name);
    const QString name = QLatin1String(e.Name);
    // A file already there is kept as it is, while its record is still passed on below. The ending
    // of the name picks the writer.
    if (!QFile::exists(file)) {
      if (name.endsWith(QLatin1String(".pdf"))) {
        WritePriceList(file);
      } else if (name.endsWith(QLatin1String(".png"))) {
        WritePhoto(file);
      } else if (name.endsWith(QLatin1String(".rtf"))) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
          f.write("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Wartungsvertrag}\\par "
                  "zwischen der Wohnbau eG und dem Fachbetrieb \\'fcber die j\\'e4hrliche Wartung der "
                  "Heizungsanlagen.\\par}");
      } else if (name.endsWith(QLatin1String(".txt"))) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
          f.write(QStringLiteral("Schulung Brennwerttechnik\nTeilnehmer: Keller\nInhalt: Abgasmessung, Kondensat, Regelung\n")
                      .toUtf8());
      }
      // the offer's file stays missing, as a deleted file would
    }
    // Needed for each entry: the send fields are set for the mailed contract alone and would
    // otherwise carry over to the entries after it.
    doc->ClearBuffer();
    doc->SetFieldValue(QStringLiteral("KZ"), QLatin1String(e.KZ));
    doc->SetFieldValue(QStringLiteral("konto"), QLatin1String(e.Konto));
    doc->SetFieldValue(QStringLiteral("key"), QLatin1String(e.Key));
    doc->SetFieldValue(QStringLiteral("Kommnr"), QLatin1String(e.Kommnr));
    doc->SetFieldValue(QStringLiteral("Kategorie"), QLatin1String(e.Kategorie));
    doc->SetFieldValue(QStringLiteral("datum"), day(today.addDays(-e.AgeDays)));
    // Half the age, rounded towards today: 40 days gives 20, 5 days gives 2. The last change
    // therefore never lies before the document's date.
    doc->SetFieldValue(QStringLiteral("letzteAenderung"), day(today.addDays(-e.AgeDays / 2)));
    doc->SetFieldValue(QStringLiteral("Textname"), name);
    doc->SetFieldValue(QStringLiteral("betr1"), QString::fromUtf8(e.Betr));
    doc->SetFieldValue(QStringLiteral("Name2"), QString::fromUtf8(e.Name2));
    if (e.Mailed) {
      doc->SetFieldValue(QStringLiteral("SendeStatus"), QStringLiteral("1"));
      // Three days ago is later than the contract's last change, which lies 10 days back.
      doc->SetFieldValue(QStringLiteral("SendeDatum"), day(today.addDays(-3)));
    }
    if (!InsertSample(*doc, QStringLiteral("Dokument ") + name, why)) return false;
  }
  return true;
}

}  // namespace demo
