// The phone list of the demo's addresses, so that a simulated ring from 0711 123456 is
// recognised as customer 10001 ("MUSTERMANN"): the pair Telefon_<company>.DAT/.DNT in the root
// (the program's folder of a single-client installation), built from the address file as the
// settings window's "Telefonliste erstellen" does.

#include "DemoSamples.h"

#include "PhoneLines.h"
#include "TCodePages.h"
#include "TVAccess.h"

#include <QSaveFile>

namespace demo {

bool WritePhoneListSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString digit = QString::number(company);
  auto adr = OpenSampleFile(dataDir, "DEB_Table", QStringLiteral("KZ_ADR_%1.DAT").arg(digit), why);
  if (!adr) return false;
  QByteArray dat, dnt;
  adr->SetIndexNumber(0);
  adr->ClearBuffer();
  for (int status = adr->GetFirst(); status == 0; status = adr->GetNext()) {
    const QString line = PhoneLines::BuildLine([&](const QString& name) { return adr->FieldValue(name); });
    if (line.isEmpty()) continue;
    dat += line.toLatin1() + "\r\n";
    dnt += TCodePages::FromUnicode(PhoneLines::TrimRight(adr->FieldValue(QStringLiteral("KZ"))) +
                                       PhoneLines::TrimRight(adr->FieldValue(QStringLiteral("Konto"))),
                                   TCodePages::cpAnsi, '?') +
           "\r\n";
  }
  const QString base = root + QStringLiteral("Telefon_") + digit;
  QSaveFile datFile(base + QStringLiteral(".DAT")), dntFile(base + QStringLiteral(".DNT"));
  if (!datFile.open(QIODevice::WriteOnly) || datFile.write(dat) != dat.size() || !dntFile.open(QIODevice::WriteOnly) ||
      dntFile.write(dnt) != dnt.size() || !dntFile.commit() || !datFile.commit()) {
    if (why) *why = QStringLiteral("Telefonliste %1.DAT kann nicht geschrieben werden.").arg(base);
    return false;
  }
  return true;
}

}  // namespace demo
