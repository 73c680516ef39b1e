#include "ZRFunctionsLib.h"

#include "TPathHelper.h"
#include "ZRFunctions.h"

namespace archivon::ZRFunctionsLib {

QString AddDocExtension(const QString& name) {
  const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  const QString bare = name.mid(cut + 1);
  const int dot = bare.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || bare.size() - dot > 6) return name + QStringLiteral(".doc");
  return name;
}

QString DocumentPath(const QString& name) { return ZRFunctions::DocumentPath(name); }

QString StripDocumentDir(const QString& name) { return ZRFunctions::StripDocumentDir(name); }

QString DocumentFile(const QString& textname) {
  const QString trimmed = textname.trimmed();
  if (trimmed.isEmpty()) return QString();
  return TPathHelper::NativePath(DocumentPath(AddDocExtension(trimmed)));
}

}  // namespace archivon::ZRFunctionsLib
