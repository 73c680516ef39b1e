// The file helpers the sample writers share.
#include "DemoSamples.h"

#include <QFile>

#include "TVAccess.h"

namespace demo {

// Hands back an open table, or null with the reason in why. The path is dataDir and file simply
// joined, so dataDir must end in a separator. A missing file is created first, and pageSize counts
// only then; 0 for codePage or pageSize skips that setting.
std::unique_ptr<TVAccess> OpenSampleFile(const QString& dataDir, const char* table, const QString& file, QString* why,
                                         int codePage, int pageSize) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetDdfPath(dataDir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dataDir + file);
  if (codePage) a->SetDataCodePage(codePage);
  if (!QFile::exists(dataDir + file)) {
    if (pageSize) a->SetPageSize(pageSize);
    a->Create(0);
  }
  if (a->Open() != 0) {
    if (why) *why = QStringLiteral("%1 kann nicht geöffnet werden (Status %2).").arg(file).arg(a->Status());
    return nullptr;
  }
  return a;
}

// Works on the record already in the buffer of a; why changes only on failure.
bool InsertSample(TVAccess& a, const QString& what, QString* why) {
  const int status = a.Insert();
  if (status == 0 || status == 5) return true;  // a second run finds its records
  if (why) *why = QStringLiteral("Beispieldaten %1: Status %2.").arg(what).arg(status);
  return false;
}

void SetSampleHeadCalculation(TVAccess& head, const QString& hourlyWage) {
  for (int l = 1; l <= 3; ++l) {
    const QString level = QString::number(l);
    head.SetFieldValue(QStringLiteral("ANGEBLOHN") + level, hourlyWage);
    for (int t = 1; t <= 5; ++t) {
      // Index first, level last: t = 2 and l = 3 fill FAKTOR23 and MULTIPL23.
      head.SetFieldValue(QStringLiteral("FAKTOR%1").arg(t) + level, QStringLiteral("1"));
      head.SetFieldValue(QStringLiteral("MULTIPL%1").arg(t) + level, QStringLiteral("1"));
    }
  }
}

}  // namespace demo
