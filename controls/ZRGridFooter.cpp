#include "ZRGridFooter.h"

#include <QLocale>

namespace ZRGridFooter {

double Number(const QString& value) {
  const QString t = value.trimmed();
  if (t.isEmpty()) return 0;
  bool ok = false;
  // The table layer hands plain C numbers; a text typed the German way is taken as well.
  double v = t.toDouble(&ok);
  if (!ok) v = QLocale(QLocale::German, QLocale::Germany).toDouble(t, &ok);
  return ok ? v : 0;
}

QString Text(TZRFooterKind kind, const QStringList& values, const std::function<QString(const QString&)>& display) {
  switch (kind) {
    case TZRFooterKind::None:
      return QString();
    case TZRFooterKind::Count:
      return QString::number(values.size());
    case TZRFooterKind::Sum: {
      double sum = 0;
      for (const QString& v : values) sum += Number(v);
      const QString stored = QString::number(sum, 'f', 6);
      return display ? display(stored) : QLocale(QLocale::German, QLocale::Germany).toString(sum, 'f', 2);
    }
  }
  return QString();
}

}  // namespace ZRGridFooter
