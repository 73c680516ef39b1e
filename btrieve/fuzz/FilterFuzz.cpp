// libFuzzer target over filter texts. Any text either compiles or is refused with the table
// layer's exception, never a crash or an endless walk; a client filter that compiles reads
// the same records by itself as with the extended filter derived from it (the engine's
// pre-selection may only ever be a superset); an extended filter text of any form reaches the
// engine without harm. The first byte chooses the filter options.

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "DataFileMaker.h"
#include "FilterTableFixture.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace btrv;
using namespace btrvtest;

namespace {

using TRow = TFilterRow;

const TRow kRows[] = {
    {"Maier", "1001", 1, 2, 3, 1.5, 1, 1, 2020, 100, 1},    {"Mr", "1002", 1, 0, 0, 2.0, 15, 6, 2021, 60, 2},
    {"Maierx", "2001", 0, 2, 3, 1.0, 0, 0, 0, 40, 1},       {"AB", "10", 0, 2, 0, 0.5, 31, 12, 2019, 120, 3},
    {"AxB", "3000", 2, 1, 3, 1.25, 2, 1, 2020, 55, 1},      {"O'Brien", "1050", 2, 2, 2, 3.0, 0, 0, 0, 50, 2},
    {"maus", "4000", 0, 0, 3, 0.0, 1, 1, 2020, 10, 1},      {"Zander", "5000", 1, 1, 1, 1.75, 28, 2, 2022, 200, 4},
    {"\xc4rger", "a*?b", -5, 7, 0, -2.5, 29, 2, 2024, 70, 5}, {"", "", 0, 0, 0, 0.0, 0, 0, 0, 0, 0},
};

struct TFixture {
  QTemporaryDir Dir;
  TBTRVTable Table;
};

TFixture* Fixture() {
  static TFixture* f = [] {
    static int argc = 1;
    static char name[] = "filter_fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    if (std::strlen(ENGINE_LIBRARY) > 0) SetBtrieveLibraryFileName(QString::fromUtf8(ENGINE_LIBRARY));
    if (!EngineAvailable()) {
      std::fprintf(stderr, "the engine library cannot be loaded (%s)\n", ENGINE_LIBRARY);
      std::abort();
    }
    // Kept mapped to the end: unloaded at exit, the engine's static data would vanish under the
    // leak check, which would then report everything it still points to.
    dlopen(std::strlen(ENGINE_LIBRARY) > 0 ? ENGINE_LIBRARY : "libwbtrv32.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    auto* fx = new TFixture;
    const QString path = fx->Dir.path() + QStringLiteral("/KZ_FLT_1.DAT");
    TBTRVTable& t = fx->Table;
    if (MakeFilterTable(path, std::vector<TRow>(std::begin(kRows), std::end(kRows)), t) != 0) std::abort();
    t.SetIndexName(QStringLiteral("KommLos"));
    t.Open();
    // Closed before the leak check at exit, so that the engine's open file is not taken for a leak.
    std::atexit([] {
      TFixture* open = Fixture();
      open->Table.Close();
      delete open;
      delete QCoreApplication::instance();
    });
    return fx;
  }();
  return f;
}

// The records a walk gives, by position; more than the file holds means the walk runs away.
bool Walk(TBTRVTable& t, QStringList& out) {
  out.clear();
  for (t.First(); !t.Eof(); t.Next()) {
    out << t.FieldByName(QStringLiteral("Name")).AsString() + QLatin1Char('/') +
               t.FieldByName(QStringLiteral("Konto")).AsString();
    if (out.size() > int(std::size(kRows))) return false;
  }
  return true;
}

[[noreturn]] void Fail(const char* what, const QString& text, const QStringList& a, const QStringList& b) {
  std::fprintf(stderr, "%s\nfilter: %s\nclient filter alone: %s\nwith the derived filter: %s\n", what,
               text.toUtf8().constData(), a.join(QLatin1Char('|')).toUtf8().constData(),
               b.join(QLatin1Char('|')).toUtf8().constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) return 0;
  TBTRVTable& t = Fixture()->Table;
  TFilterOptions options;
  if (data[0] & 1) options.Include(foCaseInsensitive);
  if (data[0] & 2) options.Include(foNoPartialCompare);
  // Latin-1, so that every byte is a character of the text (umlauts as the program writes them).
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  t.SetFilterOptions(options);
  QStringList alone, derived;
  bool compiled = true;
  try {
    t.SetFilter(text);
    t.SetFiltered(true);
    t.SetExtendedFilter(QString());
    if (!Walk(t, alone)) Fail("the client filter's walk runs away", text, alone, {});
  } catch (const Exception&) {
    compiled = false;
  }
  if (compiled) {
    try {
      t.SetFilter(text);
      t.SetFiltered(true);
      t.ExtendedFilterObject().AnalyzeFilter(t.FilterObject());
      if (!Walk(t, derived)) Fail("the walk with the derived filter runs away", text, alone, derived);
    } catch (const Exception& e) {
      Fail(("the derived filter fails where the client filter alone works: " + e.Message().toStdString()).c_str(),
           text, alone, {});
    }
    if (alone != derived) Fail("the derived filter changes what the client filter reads", text, alone, derived);
  }

  // The same text as an extended filter of its own, with a client filter that accepts everything.
  try {
    t.SetFilter(QStringLiteral("Name = '*'"));
    t.SetFiltered(true);
    t.SetExtendedFilter(text);
    QStringList engine;
    if (!Walk(t, engine)) Fail("the extended filter's walk runs away", text, engine, {});
  } catch (const Exception&) {
  }
  try {
    t.SetExtendedFilter(QString());
    t.SetFiltered(false);
  } catch (const Exception&) {
  }
  return 0;
}
