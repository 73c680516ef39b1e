// The notification letters of the Word button of the planning windows: "Benachrichtigung.docx"
// and "Benachrichtigung.odt" in the document folder, with fields of the operator, the
// customer, the plan entry, the device and its device data, so that the letter of the demo
// plan entry opens filled in.
#include "DemoSamples.h"

#include "OfficeArchive.h"

#include <QDir>
#include <QFile>

namespace demo {

namespace {

// One entry is one paragraph, and "" gives a blank one. The two literals of the "am ..." sentence
// have no comma between them and join into a single paragraph. The names between the guillemets
// are the fields to be filled in.
const char* const kLetterLines[] = {
    "\u00ABDebName1\u00BB",
    "\u00ABDebName2\u00BB",
    "\u00ABDebStrassse\u00BB",
    "\u00ABDebOrt\u00BB",
    "",
    "Wartungstermin f\u00FCr Ihre Anlage \u00ABANLBez1\u00BB",
    "Betreiber: \u00ABPROBetreiberName1\u00BB \u00ABPROBetreiberName2\u00BB",
    "",
    "Sehr geehrte Damen und Herren,",
    "am \u00ABWPLTermin\u00BB kommt unser Monteur \u00ABWPLMonteurName\u00BB zur vereinbarten Wartung Ihres "
    "Heizkessels (\u00ABG_Kesseltyp\u00BB, \u00ABG_LeistungkW\u00BB kW).",
    "Bitte sorgen Sie daf\u00FCr, dass die Anlage an diesem Tag zug\u00E4nglich ist.",
    "",
    "Mit freundlichen Gr\u00FC\u00DFen",
    "Ihr Kundendienst",
};

// Expects UTF-8 and escapes <, >, & and double quotes, so a letter line cannot break the XML
// around it. The guillemets pass through unchanged and stay visible as field marks.
QString XmlText(const char* line) {
  return QString::fromUtf8(line).toHtmlEscaped();
}

// Makes one paragraph with a single run per line, so a field name is never split over several
// runs. The page setup is in twentieths of a point: 11906 by 16838 is A4, a margin of 1417 is
// about 2.5 cm and 1134 about 2 cm. The sectPr element has to stay last in the body.
QByteArray DocxDocument() {
  QString body;
  for (const char* line : kLetterLines) {
    const QString text = XmlText(line);
    // The preserve attribute keeps spaces at the start and end of a line, which a reader may
    // otherwise drop.
    body += text.isEmpty() ? QStringLiteral("<w:p/>")
                           : QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>").arg(text);
  }
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
          body +
          QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                         "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                         "</w:sectPr></w:body></w:document>"))
      .toUtf8();
}

// Same lines as in DocxDocument, but without styles or page setup, so the layout is left to the
// program that opens the letter. An empty line needs no case of its own, as an empty text:p is
// already a blank paragraph.
QByteArray OdtContent() {
  QString body;
  for (const char* line : kLetterLines) body += QStringLiteral("<text:p>%1</text:p>").arg(XmlText(line));
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                         "<office:body><office:text>") +
          body + QStringLiteral("</office:text></office:body></office:document-content>"))
      .toUtf8();
}

// An existing file counts as success and is not touched, so a letter changed by the user survives
// another run. To get a new version of the sample, the old file has to be deleted first.
bool WriteLetter(const QString& path, const office::TOfficeArchive& archive, QString* why) {
  if (QFile::exists(path)) return true;
  QString reason;
  if (!archive.Write(path, &reason)) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(path, reason);
    return false;
  }
  return true;
}

}  // namespace

// Builds both packages in memory and writes them at the end. root must end in a separator, because
// the folder name is appended directly. mkpath also creates missing parent folders and succeeds if
// the folder is already there.
bool WriteWordLetterSamples(const QString& root, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  if (!QDir().mkpath(folder)) {
    if (why) *why = QStringLiteral("%1 kann nicht angelegt werden.").arg(folder);
    return false;
  }
  office::TOfficeArchive docx;
  // The Override gives the main part its own type; without it document.xml would count as plain
  // XML through the Default for its extension.
  docx.Entries().push_back(
      {QStringLiteral("[Content_Types].xml"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>",
       false});
  // A reader finds the letter through this relationship. Its Target, the PartName above (with a
  // leading slash) and the entry name below must name the same part.
  docx.Entries().push_back(
      {QStringLiteral("_rels/.rels"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>",
       false});
  docx.Entries().push_back({QStringLiteral("word/document.xml"), DocxDocument(), false});
  office::TOfficeArchive odt;
  // The OpenDocument format wants mimetype as the first entry and uncompressed, so that the file
  // type can be read at a fixed place. Keep it ahead of the other entries; it is the only one with
  // true as its last value.
  odt.Entries().push_back({QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", true});
  // Lists the package itself as "/" and its content; a further part added to the archive needs its
  // own line here.
  odt.Entries().push_back(
      {QStringLiteral("META-INF/manifest.xml"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
       "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>",
       false});
  odt.Entries().push_back({QStringLiteral("content.xml"), OdtContent(), false});
  // If the docx fails, the odt is not tried and why tells of the docx. A later run passes over the
  // letters that exist and writes the missing one.
  return WriteLetter(folder + QStringLiteral("Benachrichtigung.docx"), docx, why) &&
         WriteLetter(folder + QStringLiteral("Benachrichtigung.odt"), odt, why);
}

}  // namespace demo
