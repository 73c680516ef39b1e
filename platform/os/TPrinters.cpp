/*
 * Keeps the sorted printer list, the program's chosen printer and the mapped capabilities in one
 * state object, and turns a print run into jobs for the backend behind it. List, default and
 * capabilities are read on first need and kept until RefreshPrinters or SetBackend drops them. One
 * plain mutex guards the state: functions ending in Locked expect it held, while the public
 * functions that touch the state take it themselves and must not be called with it held. PrintPdf
 * goes through JobsFor, which uses Capabilities to turn paper and bin codes back into the
 * backend's keywords, and then submits job by job.
 */
#include "TPrinters.h"

#include "TCupsPrinterBackend.h"
#include "TPaperTable.h"
#include "TPdfPrinter.h"

#include <QHash>
#include <QPageSize>
#include <QPrinter>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

constexpr int MaxDriverLength = 63;
constexpr int MaxPaperCodes = 255;
constexpr int MaxBins = 65;
constexpr int MaxBinNameLength = 24;

// ListRead and CurrentChosen mark what has been settled; an empty list or name cannot serve for
// that, since both are valid answers.
struct TPrinterState {
  std::mutex Lock;
  std::unique_ptr<TPrinterBackend> Backend;
  bool ListRead = false;
  QStringList Names;
  bool CurrentChosen = false;
  QString Current;
  QHash<QString, TPrinterCaps> Caps;  // by queue name
};

TPrinterState& State() {
  static TPrinterState state;
  return state;
}

// Built on first need, so a backend set earlier is used instead, and SetBackend with null brings
// this default pair back.
TPrinterBackend& BackendLocked(TPrinterState& s) {
  // The system's queues, and the program's own PDF printer beside them.
  if (!s.Backend) s.Backend = std::make_unique<TPdfPrinter>(std::make_unique<TCupsPrinterBackend>());
  return *s.Backend;
}

const QStringList& NamesLocked(TPrinterState& s) {
  if (!s.ListRead) {
    s.Names = BackendLocked(s).PrinterNames();
    // Printer indexes are positions in this order. The sort is stable, so names that differ only
    // in case stay in the backend's order.
    std::stable_sort(s.Names.begin(), s.Names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    s.ListRead = true;
  }
  return s.Names;
}

int IndexOfLocked(TPrinterState& s, const QString& name) {
  const QStringList& names = NamesLocked(s);
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString CurrentLocked(TPrinterState& s) {
  if (!s.CurrentChosen) {
    const QString def = BackendLocked(s).DefaultPrinter();
    const int index = IndexOfLocked(s, def);
    const QStringList& names = NamesLocked(s);
    // Takes the list's own spelling. A default that is not in the list leaves the name empty, and
    // that answer is kept too, until a refresh, a choice or a new backend.
    s.Current = index >= 0 ? names[index] : QString();
    s.CurrentChosen = true;
  }
  return s.Current;
}

// An address QUrl cannot parse gives an empty port instead of the raw text, which could still
// carry a password.
QString PortOf(const QString& uri) {
  if (uri.isEmpty()) return QString();
  const QUrl url(uri);
  if (!url.isValid()) return QString();
  return url.adjusted(QUrl::RemoveUserInfo).toString();
}

// Pages count from 1 and 0 means open: (0, 0) gives an empty range, (0, 3) "1-3", (3, 0) "3-" and
// (2, 2) "2".
QString ClippedPageRange(int from, int to) {
  if (from <= 0 && to <= 0) return QString();
  const int first = std::max(from, 1);
  if (to <= 0) return QString::number(first) + QLatin1Char('-');
  if (to == first) return QString::number(first);
  return QString::number(first) + QLatin1Char('-') + QString::number(to);
}

}  // namespace

// PaperCodes and PaperMedia run in parallel, so whatever fills them must append to both together;
// the bin lists below work alike.
QString TPrinterCaps::MediaForPaper(int paperCode) const {
  const int at = PaperCodes.indexOf(paperCode);
  return at >= 0 && at < PaperMedia.size() ? PaperMedia[at] : QString();
}

QString TPrinterCaps::SourceForBin(int binCode) const {
  const int at = BinCodes.indexOf(binCode);
  return at >= 0 && at < BinKeywords.size() ? BinKeywords[at] : QString();
}

namespace TPrinters {

void SetBackend(std::unique_ptr<TPrinterBackend> backend) {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Backend = std::move(backend);
  s.ListRead = false;
  s.Names.clear();
  s.CurrentChosen = false;
  s.Current.clear();
  s.Caps.clear();
}

// The lock ends with this call, so the caller uses the backend unguarded, and a later SetBackend
// destroys the object behind the reference.
TPrinterBackend& Backend() {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return BackendLocked(s);
}

QStringList Printers() {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return NamesLocked(s);
}

int IndexOf(const QString& name) {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return IndexOfLocked(s, name);
}

QString CurrentPrinter() {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return CurrentLocked(s);
}

int CurrentIndex() {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return IndexOfLocked(s, CurrentLocked(s));
}

bool SetCurrentPrinter(const QString& name) {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  const int index = IndexOfLocked(s, name);
  if (index < 0) return false;
  s.Current = s.Names[index];
  s.CurrentChosen = true;
  return true;
}

bool SetCurrentIndex(int index) {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  const QStringList& names = NamesLocked(s);
  if (index < 0 || index >= names.size()) return false;
  s.Current = names[index];
  s.CurrentChosen = true;
  return true;
}

TPrinterCaps Capabilities(const QString& printer) {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  const int index = IndexOfLocked(s, printer);
  if (index < 0) return TPrinterCaps();
  const QString name = s.Names[index];
  const auto found = s.Caps.constFind(name);
  if (found != s.Caps.constEnd()) return found.value();
  // The cache key is the list's spelling, so "laser" and "Laser" share one entry. A description
  // with Known false is cached like any other and asked for again only after RefreshPrinters or
  // SetBackend.
  const TPrinterCaps caps = MapDescription(BackendLocked(s).Describe(name));
  s.Caps.insert(name, caps);
  return caps;
}

void RefreshPrinters() {
  TPrinterState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Remembered before the reset, because IndexOfLocked below reads the new list and the old choice
  // returns only if found there. When it is gone CurrentChosen stays false, and the next
  // CurrentLocked asks for the default.
  const QString current = s.CurrentChosen ? s.Current : QString();
  s.ListRead = false;
  s.Names.clear();
  s.Caps.clear();
  s.CurrentChosen = false;
  if (!current.isEmpty()) {
    const int index = IndexOfLocked(s, current);
    if (index >= 0) {
      s.Current = s.Names[index];
      s.CurrentChosen = true;
    }
  }
}

// A keyword without its own code takes the current value of other, which then counts down, so the
// result depends on the order of the keywords. "tray-2" gives 258; "tray-0" and "tray-x" fall
// through to the running code.
int BinCodeForSource(const QString& keyword, int& other) {
  static const QHash<QString, int> fixed = {
      {QStringLiteral("top"), 1},    {QStringLiteral("bottom"), 2},   {QStringLiteral("middle"), 3},
      {QStringLiteral("manual"), 4}, {QStringLiteral("envelope"), 5}, {QStringLiteral("auto"), 7},
      {QStringLiteral("large-capacity"), 11}};
  const auto it = fixed.constFind(keyword);
  if (it != fixed.constEnd()) return it.value();
  if (keyword.startsWith(QLatin1String("tray-"))) {
    bool ok = false;
    const int n = keyword.mid(5).toInt(&ok);
    if (ok && n > 0 && n < 44) return 256 + n;  // stays below the running codes
  }
  return other--;
}

TPrinterCaps MapDescription(const TPrinterDescription& d) {
  TPrinterCaps caps;
  caps.Known = d.Known;
  caps.DeviceName = d.DeviceName;
  if (!d.Known) return caps;
  caps.Driver = d.MakeAndModel.left(MaxDriverLength);
  caps.Port = PortOf(d.DeviceUri);

  int unlisted = TPaperTable::UnlistedCodeBase;
  for (const QString& media : d.Media) {
    if (caps.PaperCodes.size() >= MaxPaperCodes) break;
    // Ranges of custom sizes are no paper of their own.
    if (media.startsWith(QLatin1String("custom_min_")) || media.startsWith(QLatin1String("custom_max_"))) continue;
    if (caps.PaperMedia.contains(media)) continue;
    int code = TPaperTable::WindowsCodeForMedia(media);
    if (code < 0) {
      code = unlisted++;
    } else if (caps.PaperCodes.contains(code)) {
      continue;  // a second name of a size already listed (borderless and the like)
    }
    caps.PaperCodes.append(code);
    caps.PaperMedia.append(media);
  }
  if (!d.DefaultMedia.isEmpty()) {
    const int at = caps.PaperMedia.indexOf(d.DefaultMedia);
    if (at >= 0) {
      caps.DefaultPaper = caps.PaperCodes[at];
    } else {
      // The default may be missing from the list, for example cut off by MaxPaperCodes or dropped
      // as a second name of a listed size; the table alone then supplies its code, or it becomes
      // 0.
      const int code = TPaperTable::WindowsCodeForMedia(d.DefaultMedia);
      caps.DefaultPaper = code > 0 ? code : 0;
    }
  }

  int other = 300;
  for (int i = 0; i < d.Sources.size() && caps.BinCodes.size() < MaxBins; ++i) {
    const QString& keyword = d.Sources[i];
    const int code = BinCodeForSource(keyword, other);
    if (caps.BinCodes.contains(code)) continue;
    QString name = i < d.SourceNames.size() ? d.SourceNames[i] : QString();
    if (name.isEmpty()) name = keyword;
    caps.BinCodes.append(code);
    caps.BinNames.append(name.left(MaxBinNameLength));
    caps.BinKeywords.append(keyword);
  }
  if (!caps.BinCodes.isEmpty()) {
    // DefaultSource may be empty or may have been skipped above; the first bin then counts as the
    // default.
    const int at = caps.BinKeywords.indexOf(d.DefaultSource);
    caps.DefaultBin = caps.BinCodes[at >= 0 ? at : 0];
  }
  return caps;
}

QVector<TPrintJob> JobsFor(const QString& printer, const QString& pdfFile, const QString& title,
                           const TPrintSettings& settings) {
  const TPrinterCaps caps = Capabilities(printer);
  TPrintJob base;
  base.Printer = printer;
  const int index = IndexOf(printer);
  if (index >= 0) base.Printer = Printers().value(index);
  base.FileName = pdfFile;
  base.Title = title;
  if (settings.PaperCode > 0) base.Media = caps.MediaForPaper(settings.PaperCode);
  // A paper the printer does not list is still requested by the table's name for it, if there is a
  // code; otherwise Media stays empty and the printer's default applies.
  if (base.Media.isEmpty() && settings.PaperCode > 0) {
    const int code = TPaperTable::CodeForWindows(settings.PaperCode);
    if (code > 0) base.Media = TPaperTable::CupsName(code);
  }
  base.Copies = std::max(settings.Copies, 1);
  base.Collate = settings.Collate;
  const QString firstSource = settings.FirstBin > 0 ? caps.SourceForBin(settings.FirstBin) : QString();
  const QString nextSource = settings.NextBin > 0 ? caps.SourceForBin(settings.NextBin) : firstSource;

  QVector<TPrintJob> jobs;
  // A run of a single page needs no second source: from 0 to 1 ends here as one job with the range
  // "1".
  if (firstSource == nextSource || (settings.ToPage > 0 && settings.ToPage <= std::max(settings.FromPage, 1))) {
    TPrintJob job = base;
    job.MediaSource = firstSource;
    job.PageRanges = ClippedPageRange(settings.FromPage, settings.ToPage);
    jobs.append(job);
    return jobs;
  }
  // The first page from one bin and the rest from another: the spooler knows one source per
  // job, so every copy becomes a job for the first page and one for the others.
  const int first = std::max(settings.FromPage, 1);
  // Pages 1 to 3 in two copies give the ranges "1", "2-3", "1", "2-3", each job with Copies 1, so
  // the sheets of one copy stay together.
  for (int copy = 0; copy < base.Copies; ++copy) {
    TPrintJob head = base;
    head.Copies = 1;
    head.MediaSource = firstSource;
    head.PageRanges = QString::number(first);
    TPrintJob rest = head;
    rest.MediaSource = nextSource;
    rest.PageRanges = ClippedPageRange(first + 1, settings.ToPage);
    jobs.append(head);
    jobs.append(rest);
  }
  return jobs;
}

bool PrintPdf(const QString& printer, const QString& pdfFile, const QString& title,
              const TPrintSettings& settings, QString* error) {
  if (IndexOf(printer) < 0) {
    if (error) *error = QStringLiteral("Der Drucker \"%1\" ist nicht installiert.").arg(printer);
    return false;
  }
  for (const TPrintJob& job : JobsFor(printer, pdfFile, title, settings)) {
    QString message;
    bool ok;
    {
      // Taken per job because JobsFor has to run unlocked. The backend works with the lock held,
      // so neither it nor a PDF reporter it calls may call back into the locking functions here.
      TPrinterState& s = State();
      std::lock_guard<std::mutex> guard(s.Lock);
      ok = BackendLocked(s).Submit(job, &message);
    }
    if (!ok) {
      if (error) *error = message;
      return false;
    }
  }
  return true;
}

void SetupQPrinter(QPrinter& printer, const QString& printerName, const TPrintSettings& settings) {
  const int index = IndexOf(printerName);
  if (index >= 0) printer.setPrinterName(Printers().value(index));
  if (settings.PaperCode > 0) {
    const int code = TPaperTable::CodeForWindows(settings.PaperCode);
    // Custom means that no Qt size matches; the page size is then left as it is.
    const QPageSize::PageSizeId id = code > 0 ? TPaperTable::PageSizeId(code) : QPageSize::Custom;
    if (id != QPageSize::Custom) printer.setPageSize(QPageSize(id));
  }
  printer.setCopyCount(std::max(settings.Copies, 1));
  printer.setCollateCopies(settings.Collate);
  if (settings.FromPage > 0 || settings.ToPage > 0) {
    printer.setPrintRange(QPrinter::PageRange);
    // setFromTo needs an upper page, so 9999 stands for an open end.
    printer.setFromTo(std::max(settings.FromPage, 1), settings.ToPage > 0 ? settings.ToPage : 9999);
  }
  // The keys must match the fixed codes in BinCodeForSource; for a code outside this table, such
  // as 258 for "tray-2", the source stays unchanged.
  static const QHash<int, QPrinter::PaperSource> sources = {
      {1, QPrinter::Upper},    {2, QPrinter::Lower},    {3, QPrinter::Middle},        {4, QPrinter::Manual},
      {5, QPrinter::Envelope}, {7, QPrinter::Auto},     {11, QPrinter::LargeCapacity}};
  const auto it = sources.constFind(settings.FirstBin);
  if (it != sources.constEnd()) printer.setPaperSource(it.value());
}

}  // namespace TPrinters
