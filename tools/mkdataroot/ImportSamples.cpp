// The position import's demo: the company's data-exchange folder "AUSTAUSCH\" with a delimited
// file of five positions (three materials, a service, a free position), the preset that reads it
// ("ARTIKEL.PIM", also the start preset "DEFAULT.PIM") and a second one that prices the sales
// price as purchase price × 1,19 ("AUFSCHLAG.PIM"). Files already there are kept.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TCodePages.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace demo {

namespace {

// Written as a Windows program exports them: Windows-1252, CR LF.
bool WriteSampleFile(const QString& path, const QStringList& lines, QString* why) {
  // A file that exists counts as written and returns true, so a second run keeps changed content
  // and the chain of calls in WriteImportSamples goes on to the next file.
  if (QFileInfo::exists(path)) return true;
  QFile f(path);
  const QByteArray bytes = TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                                   TCodePages::cpAnsi);
  // QFile buffers its writes, so a full disk may show up as late as the flush. Leaving the flush
  // to the destructor would lose that error.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

// The first line is the preset's own path, the last the mapping of the sales price, passed in as
// vk. The numbers left of the bar follow the column order of POSIMPORT.CSV: 01 is Kennzeichen, 06
// is EK, 07 is VK. Reordering the columns there means renumbering here.
QStringList Preset(const QString& path, const QString& vk) {
  return {path,
          QStringLiteral("POSIMPORT.CSV"),
          QStringLiteral(";"),
          QStringLiteral("false false"),
          QStringLiteral("false false"),
          QStringLiteral("2"),
          QStringLiteral("01 | Kennzeichen > Kennzeichen"),
          QStringLiteral("02 | Artikelnummer > Nummer"),
          QStringLiteral("03 | Einheit > Einheit"),
          QStringLiteral("04 | Bezeichnung > Bezeichnung"),
          QStringLiteral("05 | Menge > Menge"),
          QStringLiteral("06 | EK > EK"),
          vk};
}

}  // namespace

bool WriteImportSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  auto fir = OpenSampleFile(dataDir, "FIR_LW_Table", QStringLiteral("KZ_FIR_%1.DAT").arg(company), why);
  if (!fir) return false;
  fir->ClearBuffer();
  fir->SetIndexNumber(0);
  // Record 2 holds the folder fields of FIR_LW_Table; WriteJournalWindowSamples opens the same
  // KZ_FIR file as FIR_Table and changes record 1.
  fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("2"));
  int status = fir->GetEqual();
  // Update runs only after a successful GetEqual, because it rewrites the record found there.
  // Status carries the result of whichever call came last, so the check below covers both.
  if (status == B_NO_ERROR) {
    fir->SetFieldValue(QStringLiteral("Pfad23"), QStringLiteral("AUSTAUSCH\\"));
    status = fir->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Firmenstamm, Datenaustausch-Verzeichnis: Status %1.").arg(status);
    return false;
  }
  const QString folder = QDir(root).filePath(QStringLiteral("AUSTAUSCH"));
  if (!QDir().mkpath(folder)) {
    if (why) *why = QStringLiteral("%1 kann nicht angelegt werden.").arg(folder);
    return false;
  }
  // The semicolon separates the fields, which leaves the comma free for decimals such as 6,86. The
  // last row leaves its first two fields empty, which makes it the free position.
  const QStringList positions = {
      QStringLiteral("Kennzeichen;Artikelnummer;Einheit;Bezeichnung;Menge;EK;VK"),
      QStringLiteral("M;1000;m;Kupferrohr 15 x 1 mm;12;6,86;9,80"),
      QStringLiteral("M;1010;Stk;Pressfitting Bogen 90°;8;3,15;4,20"),
      QStringLiteral("M;2000;Stk;Gas-Brennwertkessel 24 kW;1;2242,50;3450,00"),
      QStringLiteral("S;200;m;Kupferrohr 15 mm verlegen;12;0;14,50"),
      QStringLiteral(";;Psch;Entsorgung Altkessel;1;80,00;120,00"),
  };
  // This path also goes into DEFAULT.PIM as its first line, so the start preset names ARTIKEL.PIM
  // and not itself.
  const QString artikel = folder + QStringLiteral("/ARTIKEL.PIM");
  const QString aufschlag = folder + QStringLiteral("/AUFSCHLAG.PIM");
  // With AUFSCHLAG.PIM the copper pipe's 6,86 gives 6,86 × 1,19 = 8,1634, about 8,16, in place of
  // the 9,80 in the file's VK column.
  return WriteSampleFile(folder + QStringLiteral("/POSIMPORT.CSV"), positions, why) &&
         WriteSampleFile(artikel, Preset(artikel, QStringLiteral("07 | VK > VK")), why) &&
         WriteSampleFile(aufschlag, Preset(aufschlag, QStringLiteral("00 | *1,19 & 06 | EK > VK")), why) &&
         WriteSampleFile(folder + QStringLiteral("/DEFAULT.PIM"), Preset(artikel, QStringLiteral("07 | VK > VK")), why);
}

}  // namespace demo
