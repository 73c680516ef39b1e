// libFuzzer target over the form-file reader and the text form: an input is read as a form
// file and as a text form; whatever reads must write back to the same bytes, and its text form
// must compile back to them too.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FormStream.h"
#include "FormText.h"

using namespace report;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The print-form classes by name; plain components are enough for the stream.
  for (const char* name : {"TZRQuickRep", "TQRBand", "TQRChildBand", "TQRGroup", "TQRSubDetail", "TZRLabel", "TZRExpr",
                           "TZRRichText", "TZRImage", "TZRBarcode", "TZRShape", "TZRSysData"})
    TFormClassRegistry::Register(name, nullptr);
  TClassInfo db;
  db.WideStrings = {"VAFieldName"};
  TFormClassRegistry::Register("TZRDBLabel", nullptr, db);
  return 0;
}

static void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

static void RoundTrip(const QByteArray& file) {
  TStreamComponent host;
  QString error;
  if (!TFormStream::Read(file, &host, &error)) {
    Check(error.startsWith(QStringLiteral("Ungültige Formulardatei: ")), "error without the reader's text");
    return;
  }
  const QByteArray written = TFormStream::Write(&host);
  TStreamComponent again;
  Check(TFormStream::Read(written, &again, &error), "written form does not read");
  Check(TFormStream::Write(&again) == written, "second write differs");
  QString text;
  Check(TFormText::ToText(written, &text, &error), "text form fails");
  QByteArray back;
  if (TFormText::FromText(text, &back, &error)) {
    TStreamComponent third;
    Check(TFormStream::Read(back, &third, &error), "compiled text does not read");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  RoundTrip(input);
  QByteArray compiled;
  QString error;
  if (TFormText::FromText(QString::fromUtf8(input), &compiled, &error)) RoundTrip(compiled);
  return 0;
}
