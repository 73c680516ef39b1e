// libFuzzer target over the RTF reader and everything that consumes its result: the writer,
// a second read of what the writer produced (which must give the same text), the merge-field
// scan, the font-size scaling and the text measurement.

#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rtf_reader_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QTextDocument doc;
  richtext::TRtfReader::Read(input, &doc);

  const QByteArray written = richtext::TRtfWriter::Write(&doc);
  QTextDocument again;
  richtext::TRtfReader::Read(written, &again);
  if (again.toRawText() != doc.toRawText()) {
    std::fprintf(stderr, "written RTF reads back to another text\n");
    __builtin_trap();
  }

  (void)richtext::ScanMergeFields(&doc);
  (void)richtext::ScaleRtfFontSizes(input, 375, 250, 2);
  if (size < 4096) (void)richtext::DocumentTextHeight(&doc, 200);
  return 0;
}
