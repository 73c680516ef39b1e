// Document printing's sample files: KZADD.INI in the root, whose [PDF] ExportName makes the
// title of every printed and previewed document (and so the name of its PDF file).
#include <QFile>
#include <QFileInfo>

#include "DemoSamples.h"

namespace demo {

bool WriteDocPrintSamples(const QString& root, QString* why) {
  const QString path = root + QStringLiteral("KZADD.INI");
  if (QFileInfo::exists(path)) return true;  // a root's own template is never replaced
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write("[PDF]\r\nExportName=%PrjArt_%PrjNr_%Nummer\r\n") < 0) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

}  // namespace demo
