// Around the sample order 1003: its payment terms, a tender awarded to a supplier, two linked
// documents (one of them without its file, as the explorer marks it) and a project address;
// and the payment code of customer 10002 that a new project takes over.
#include "DemoSamples.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include "DocumentRecords.h"
#include "TVAccess.h"

namespace demo {

// Opens every table first, then writes the records group by group and stops at the first failure,
// so records inserted before it stay in the files. Apart from the last block, which changes an
// existing customer, each group fills a cleared buffer and hands it to InsertSample.
bool WriteProjectRegisterSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto zbd = OpenSampleFile(dataDir, "ZBD_Table", QStringLiteral("KZ_ZBD_%1.DAT").arg(n), why, 437, 2048);
  auto fvk = OpenSampleFile(dataDir, "FVK_Table", QStringLiteral("KZ_FVK_%1.DAT").arg(n), why, 437, 2048);
  auto doc = OpenSampleFile(dataDir, "DOC_Table", QStringLiteral("KZ_DOC_%1.DAT").arg(n), why, 437, 1024);
  auto adl = OpenSampleFile(dataDir, "ADR_Table", QStringLiteral("KZ_ADL_%1.DAT").arg(n), why, 437, 1536);
  auto adr = OpenSampleFile(dataDir, "DEB_Table", QStringLiteral("KZ_ADR_%1.DAT").arg(n), why, 437);
  // The five tables are checked together, so one that cannot be opened ends the call before any
  // record is written.
  if (!zbd || !fvk || !doc || !adl || !adr) return false;
  const QString project = QStringLiteral("1003");

  // The percentage is text because it goes into the field as it stands; the day counts are
  // converted. The first entry gives SkontoProz 3, SkontoTage 14 and FaelligTage 30 under TRNummer
  // 0.
  struct Terms {
    int Nr;
    const char* Proz;
    int Tage, Faellig;
  };
  for (const Terms& t : {Terms{0, "3", 14, 30}, Terms{1, "2", 10, 30}}) {
    zbd->ClearBuffer();
    zbd->SetFieldValue(QStringLiteral("KommNr"), project);
    zbd->SetFieldValue(QStringLiteral("TRNummer"), QString::number(t.Nr));
    zbd->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
    zbd->SetFieldValue(QStringLiteral("SkontoProz"), QString::fromLatin1(t.Proz));
    zbd->SetFieldValue(QStringLiteral("SkontoTage"), QString::number(t.Tage));
    zbd->SetFieldValue(QStringLiteral("FaelligTage"), QString::number(t.Faellig));
    if (!InsertSample(*zbd, QStringLiteral("Zahlungsbedingung %1").arg(t.Nr), why)) return false;
  }

  fvk->ClearBuffer();
  fvk->SetFieldValue(QStringLiteral("KommNr"), project);
  fvk->SetFieldValue(QStringLiteral("AusNr"), QStringLiteral("AS-1003"));
  fvk->SetFieldValue(QStringLiteral("AusNrID"), QStringLiteral("1"));
  // Dates count back from the day of the run, so the samples keep their age. This field takes
  // dd.MM.yyyy text, while the document records below take a day number.
  fvk->SetFieldValue(QStringLiteral("Datum"), QDate::currentDate().addDays(-75).toString(QStringLiteral("dd.MM.yyyy")));
  fvk->SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Fußbodenheizung Neubau"));
  fvk->SetFieldValue(QStringLiteral("Zuschlag"), QStringLiteral("70001"));
  if (!InsertSample(*fvk, QStringLiteral("Ausschreibung AS-1003"), why)) return false;

  // The document folder beside the data directory; the first document's file is there.
  const QString docDir = QDir::cleanPath(dataDir + QStringLiteral("/../DOC"));
  // cleanPath has resolved the "..", so a data directory /x/DATA gives /x/DOC. The folder has to
  // be there before the letter is opened, because QFile creates files but no folders.
  QDir().mkpath(docDir);
  QFile letter(docDir + QStringLiteral("/auftragsbestaetigung_1003.rtf"));
  // WriteOnly would empty an existing letter, hence the test first. The \'e4 in the text is the
  // RTF escape for ä, which keeps the file plain ASCII.
  if (!letter.exists() && letter.open(QIODevice::WriteOnly))
    letter.write("{\\rtf1\\ansi Auftragsbest\\'e4tigung 1003\\par}");
  // Days since 30 December 1899, so 1 January 1900 would give 2.
  const QString today = QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
  struct Entry {
    const char* Name;
    const char* Kategorie;
    const char* Betr;
  };
  for (const Entry& e : {Entry{"auftragsbestaetigung_1003.rtf", "Brief", "Auftragsbestätigung"},
                         Entry{"aufmass_1003.pdf", "Aufmaß", "Aufmaß Erdgeschoss"}}) {
    doc->ClearBuffer();
    doc->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    doc->SetFieldValue(QStringLiteral("konto"), QStringLiteral("10001"));
    doc->SetFieldValue(QStringLiteral("key"), QStringLiteral("MUSTERMANN"));
    doc->SetFieldValue(QStringLiteral("Kommnr"), project);
    // Kategorie and Betr hold umlauts or ß as UTF-8 and need fromUtf8; the file names are plain
    // ASCII, so fromLatin1 is enough for them.
    doc->SetFieldValue(QStringLiteral("Kategorie"), QString::fromUtf8(e.Kategorie));
    doc->SetFieldValue(QStringLiteral("datum"), today);
    doc->SetFieldValue(QStringLiteral("letzteAenderung"), today);
    doc->SetFieldValue(QStringLiteral("Textname"), QString::fromLatin1(e.Name));
    doc->SetFieldValue(QStringLiteral("betr1"), QString::fromUtf8(e.Betr));
    doc->SetFieldValue(QStringLiteral("Name2"), QStringLiteral("Max Mustermann"));
    if (!InsertSample(*doc, QStringLiteral("Dokument ") + QString::fromLatin1(e.Name), why)) return false;
  }

  adl->ClearBuffer();
  // Konto holds the project number here, together with KZ "P"; the document and customer records
  // put a customer number there with KZ "D".
  adl->SetFieldValue(QStringLiteral("Konto"), project);
  adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("1"));
  adl->SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Baustelle Neubau Mustermann"));
  adl->SetFieldValue(QStringLiteral("Strasse"), QStringLiteral("Lindenstraße 14"));
  adl->SetFieldValue(QStringLiteral("Ort"), QStringLiteral("70173 Stuttgart"));
  if (!InsertSample(*adl, QStringLiteral("Projektadresse 1003"), why)) return false;

  adr->ClearBuffer();
  // The index and its key fields must be set before GetEqual. A hit loads the whole record, so the
  // Update below changes Zahlung and keeps the other fields.
  adr->SetIndexNumber(0);
  adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  adr->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10002"));
  adr->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  // A data directory without customer 10002 is no error: the step is skipped and the call still
  // succeeds.
  if (adr->GetEqual() == 0) {
    adr->SetFieldValue(QStringLiteral("Zahlung"), QStringLiteral("0314"));
    if (const int s = adr->Update(); s != 0) {
      if (why) *why = QStringLiteral("Kunde 10002: Status %1.").arg(s);
      return false;
    }
  }
  return true;
}

}  // namespace demo
