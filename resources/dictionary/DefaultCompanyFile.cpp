/*
 * Builds a new company data file and fills it with its three starting records.
 * WriteDefaultCompanyFile points a record-access control at the dictionary and the target path,
 * creates and opens the file, then hands the open control to InsertDefaultCompanyRecords. That
 * function fills the control's one record buffer field by field and inserts it three times, so the
 * buffer must be cleared between records. One status variable travels through create, open and
 * insert and ends up in the error text.
 */
#include "DefaultCompanyFile.h"

#include <QFile>

#include "TVAccess.h"

namespace servalo::dictionary {

QString CompanyFileName(int company) { return QStringLiteral("KZ_FIR_%1.DAT").arg(company); }

// A date of 5 March 2024 is stored as "05.03.24". Values are passed as texts, decimals with a
// comma, and the control converts them to the field types.
bool InsertDefaultCompanyRecords(TVAccess& access, const QDate& today, int* status) {
  struct TValue {
    const char* Field;
    QString Text;
  };
  // The creation date as the short date text, two year digits.
  const QString date = today.toString(QStringLiteral("dd.MM.yy"));
  const QString counter = QStringLiteral("2100000");
  const TValue record1[] = {
      {"NL_Nr", QStringLiteral("1")},         {"Datum", date},
      {"FirNr", QStringLiteral("1")},         {"Name1", QStringLiteral("Orvilan Software")},
      {"ProjNr", counter},                    {"AngebNr", counter},
      {"LiefNr", counter},                    {"AuftrNr", counter},
      {"RechnNr", counter},                   {"GutschrNr", QStringLiteral("G2100000")},
      {"BestellNr", counter},                 {"W_VertragNr", counter},
      {"MwStS1", QStringLiteral("19")},       {"MwStS2", QStringLiteral("7")},
      {"MwStS3", QStringLiteral("0")},        {"Mittellohn", QStringLiteral("20")},
      {"NK_P_Direkt", QStringLiteral("100")}, {"NK_DM_Allgem", QStringLiteral("10")},
      {"M_Gem1", QStringLiteral("0")},        {"EM1", QStringLiteral("m")},
      {"EM2", QStringLiteral("m²")},          {"EM3", QStringLiteral("cbm")},
      {"EM4", QStringLiteral("Stück")},       {"EM5", QStringLiteral("Std")},
      {"EM6", QStringLiteral("kg")},          {"EM7", QStringLiteral("to")},
      {"EM8", QStringLiteral("ltr")},         {"EM9", QStringLiteral("Rolle")},
      {"EM10", QStringLiteral("%")},          {"EUROKurs", QStringLiteral("1,95583")},
      {"Suchbaum", QStringLiteral("True")},   {"Geraet_Min", QStringLiteral("True")},
      {"OhneLip", QStringLiteral("False")},   {"TR_Mengen", QStringLiteral("False")},
      {"Anschrift_1_2", QStringLiteral("2")}, {"EuroKonv", QStringLiteral("True")},
      {"MwStPauschal", QStringLiteral("True")}, {"StlPreis_In_Pos", QStringLiteral("True")},
      {"Zeilenabst", QStringLiteral("1")},    {"notMasOverwrite", QStringLiteral("True")},
      {"stkMenge", QStringLiteral("True")},
  };
  // Copies the status of each insert to the caller, 0 included, so after a failure it holds the
  // code of the insert that stopped the run.
  auto insert = [&]() {
    const int s = access.Insert();
    if (status) *status = s;
    return s == 0;
  };
  access.SetIndexNumber(0);
  access.ClearBuffer();
  for (const TValue& v : record1) {
    if (!access.SetFieldValue(QString::fromLatin1(v.Field), v.Text)) {
      if (status) *status = -1;  // a layout that lacks a default field: nothing is inserted
      return false;
    }
  }
  if (!insert()) return false;
  // Clearing first keeps the defaults of record 1 out of records 2 and 3. A failure here leaves
  // the records inserted before it in the file; removing them is the caller's business.
  for (const char* number : {"2", "3"}) {
    access.ClearBuffer();
    access.SetFieldValue(QStringLiteral("FirNr"), QString::fromLatin1(number));
    if (!insert()) return false;
  }
  return true;
}

bool WriteDefaultCompanyFile(const QString& ddfPath, const QString& location, const QDate& today, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  TVAccess access;
  access.SetRefreshLocations(false);
  access.SetRequireOpen(true);
  access.SetDdfPath(ddfPath);
  access.SetTableName(QStringLiteral("FIR_Table"));
  access.SetLocation(location);
  access.SetPageSize(2048);
  access.SetCreateFlag(cfDataCompression, false);
  access.SetCompressionParameter(0);
  access.SetPreAllocatedPages(0);
  int status = access.Create(0);
  if (status != 0)
    return fail(QStringLiteral("%1 kann nicht angelegt werden (Status %2). %3").arg(location).arg(status).arg(access.ErrorText()));
  status = access.Open();
  // When Open fails, the && skips the inserts and status keeps the open error; otherwise the
  // insert routine overwrites it, with -1 for a missing field.
  if (status == 0 && InsertDefaultCompanyRecords(access, today, &status)) {
    access.Close();
    return true;
  }
  // Closed before the removal, since Windows does not delete a file that is still open. Leaving it
  // would pass off a file with fewer than three records as a complete one.
  access.Close();
  QFile::remove(location);
  return fail(QStringLiteral("%1: Firmenstamm kann nicht geschrieben werden (Status %2).").arg(location).arg(status));
}

}  // namespace servalo::dictionary
