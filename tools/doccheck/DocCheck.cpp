// doccheck <dir>: every folder below dir (dir included) that holds a dictionary and the
// document files KZ_FKT_1.DAT and KZ_LTP_1.DAT is a data folder; each of its documents is
// checked: the element chain (CheckChain) and every text, bill-of-materials and take-off
// record of the project, which must belong to an element holding its numbers. Prints one
// German line per damage and one per folder; returns 0 when every document is sound, 1 when a
// damage was found, 2 when a folder's files do not open.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include "DocumentRecords.h"
#include "TVAccess.h"
#include "ZRPositionContr.h"

namespace {

void Print(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

std::unique_ptr<TVAccess> OpenTable(const QString& folder, const char* table, const char* file) {
  const QString location = folder + QLatin1Char('/') + QString::fromLatin1(file);
  if (!QFileInfo::exists(location)) return nullptr;
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetDdfPath(folder + QLatin1Char('/'));
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(location);
  if (a->Open() != 0) return nullptr;
  return a;
}

// 0 sound, 1 damaged, 2 not to be read.
int CheckFolder(const QString& folder, const QString& name) {
  auto heads = OpenTable(folder, "FKT_Table", "KZ_FKT_1.DAT");
  auto head = OpenTable(folder, "FKT_Table", "KZ_FKT_1.DAT");
  auto chain = OpenTable(folder, "POS_TXT_Table", "KZ_LTP_1.DAT");
  if (!heads || !head || !chain) {
    Print(QStringLiteral("Dokumente in %1 ... FEHLER: die Dokumentdateien sind nicht lesbar").arg(name));
    return 2;
  }
  auto texts = OpenTable(folder, "PTX_Table", "KZ_PTX_1.DAT");
  auto richTexts = OpenTable(folder, "PTX_Neu_Table", "KZ_PXN_1.DAT");
  auto parts = OpenTable(folder, "PMA_Table", "KZ_PMA_1.DAT");
  auto takeOff = OpenTable(folder, "MAS_Table", "KZ_MAS_1.DAT");
  TZRPositionContr contr;
  contr.SetLangtextBase(texts.get());
  contr.SetRTFBase(richTexts.get());
  contr.SetPartsBase(parts.get());
  contr.SetMassenBase(takeOff.get());
  int documents = 0, damaged = 0;
  heads->SetIndexNumber(6);
  for (int s = heads->GetFirst(); s == 0; s = heads->GetNext()) {
    const QString project = heads->FieldValue(QStringLiteral("KEY")).trimmed();
    if (project.isEmpty()) continue;
    ++documents;
    QStringList problems = CheckChain(*head, *chain, project);
    problems << contr.CheckSubRecords(*chain, project);
    if (problems.isEmpty()) continue;
    ++damaged;
    for (const QString& p : problems) Print(QStringLiteral("  %1, Projekt %2: %3").arg(name, project, p));
  }
  if (damaged == 0)
    Print(QStringLiteral("Prüfung der Dokumente in %1 (%2 Dokument(e)) ... in Ordnung").arg(name).arg(documents));
  else
    Print(QStringLiteral("Prüfung der Dokumente in %1 (%2 Dokument(e), %3 beschädigt) ... FEHLER")
              .arg(name)
              .arg(documents)
              .arg(damaged));
  return damaged == 0 ? 0 : 1;
}

bool IsDataFolder(const QString& folder) {
  return QFileInfo::exists(folder + QStringLiteral("/KZ_FKT_1.DAT")) &&
         QFileInfo::exists(folder + QStringLiteral("/KZ_LTP_1.DAT")) &&
         (QFileInfo::exists(folder + QStringLiteral("/FILE.DDF")) || QFileInfo::exists(folder + QStringLiteral("/file.ddf")));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: doccheck <Verzeichnis>\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  QStringList folders;
  if (IsDataFolder(root.absolutePath())) folders << root.absolutePath();
  for (QDirIterator it(root.absolutePath(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
    const QString folder = it.next();
    if (IsDataFolder(folder)) folders << folder;
  }
  int result = 0;
  for (const QString& folder : folders) {
    const QString name = root.relativeFilePath(folder).isEmpty() || root.relativeFilePath(folder) == QLatin1String(".")
                             ? QStringLiteral(".")
                             : root.relativeFilePath(folder);
    result = std::max(result, CheckFolder(folder, name));
  }
  if (folders.isEmpty()) Print(QStringLiteral("Prüfung der Dokumente: kein Datenordner gefunden"));
  return result;
}
