// formc <source.txt> <form file>: compiles the text form of a print form into its binary form
// file, checking every class against the print-form classes.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

#include "FormText.h"
#include "ZRLabel.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "Aufruf: formc <Quelltext> <Formulardatei>\n");
    return 2;
  }
  RegisterPrintFormClasses();
  QFile in(args[1]);
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s kann nicht gelesen werden.\n", qPrintable(args[1]));
    return 1;
  }
  QByteArray bytes;
  QString error;
  if (!report::TFormText::FromText(QString::fromUtf8(in.readAll()), &bytes, &error)) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(error));
    return 1;
  }
  QSaveFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    std::fprintf(stderr, "%s kann nicht geschrieben werden.\n", qPrintable(args[2]));
    return 1;
  }
  return 0;
}
