/*
 * Lists print queues, reports what one of them supports and hands PDF files to CUPS. Each public
 * call fetches its own destination list into a TDests holder and frees it on return, so no queue
 * data is kept between calls. The names that PrinterNames and DefaultPrinter give out are the ones
 * Describe and Submit take back: NameOf joins queue and instance, and Find splits them again. Text
 * that points into the list or the destination info is copied into a QString before either is
 * freed.
 */
#include "TCupsPrinterBackend.h"

#include <cups/cups.h>

#include <QByteArray>

namespace {

// The destinations of the scheduler, freed with the holder.
struct TDests {
  cups_dest_t* List = nullptr;
  int Count = 0;
  TDests() { Count = cupsGetDests2(CUPS_HTTP_DEFAULT, &List); }
  ~TDests() { cupsFreeDests(Count, List); }
  // A copy would free the same list a second time.
  TDests(const TDests&) = delete;
  TDests& operator=(const TDests&) = delete;
};

// A queue with an instance is named "queue/instance", as lpstat shows it.
QString NameOf(const cups_dest_t& dest) {
  QString name = QString::fromUtf8(dest.name);
  if (dest.instance) name += QLatin1Char('/') + QString::fromUtf8(dest.instance);
  return name;
}

// Splits at the first slash, the reverse of NameOf: "laser/duplex" looks up queue "laser" with
// instance "duplex", while "laser" passes a null instance. The result points into the list held by
// dests, so the holder must outlive it; it is null when nothing matches.
cups_dest_t* Find(TDests& dests, const QString& printer) {
  const QByteArray bytes = printer.toUtf8();
  const int slash = bytes.indexOf('/');
  const QByteArray queue = slash >= 0 ? bytes.left(slash) : bytes;
  const QByteArray instance = slash >= 0 ? bytes.mid(slash + 1) : QByteArray();
  return cupsGetDest(queue.constData(), instance.isEmpty() ? nullptr : instance.constData(), dests.Count, dests.List);
}

QStringList Strings(ipp_attribute_t* attribute) {
  QStringList values;
  // A null attribute gives an empty list, which the value(0) calls in Describe turn into an empty
  // string.
  if (!attribute) return values;
  const int count = ippGetCount(attribute);
  for (int i = 0; i < count; ++i) {
    const char* value = ippGetString(attribute, i, nullptr);
    if (value) values.append(QString::fromUtf8(value));
  }
  return values;
}

QString Option(const cups_dest_t& dest, const char* name) {
  const char* value = cupsGetOption(name, dest.num_options, dest.options);
  return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

QStringList TCupsPrinterBackend::PrinterNames() {
  TDests dests;
  QStringList names;
  for (int i = 0; i < dests.Count; ++i) names.append(NameOf(dests.List[i]));
  return names;
}

QString TCupsPrinterBackend::DefaultPrinter() {
  TDests dests;
  for (int i = 0; i < dests.Count; ++i)
    if (dests.List[i].is_default) return NameOf(dests.List[i]);
  return QString();
}

TPrinterDescription TCupsPrinterBackend::Describe(const QString& printer) {
  TPrinterDescription d;
  d.DeviceName = printer;
  TDests dests;
  cups_dest_t* dest = Find(dests, printer);
  // Both early returns leave only DeviceName filled in; Known is set once the destination info has
  // been fetched.
  if (!dest) return d;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (!info) return d;
  d.Known = true;
  d.MakeAndModel = Option(*dest, "printer-make-and-model");
  d.DeviceUri = Option(*dest, "device-uri");
  d.Media = Strings(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA));
  d.DefaultMedia = Strings(cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA)).value(0);
  d.Sources = Strings(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE));
  d.DefaultSource = Strings(cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)).value(0);
  for (const QString& source : d.Sources) {
    const QByteArray keyword = source.toUtf8();
    const char* name = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE, keyword.constData());
    // The keyword stands in for a missing localised name, so SourceNames stays index for index
    // with Sources.
    d.SourceNames.append(name ? QString::fromUtf8(name) : source);
  }
  cupsFreeDestInfo(info);
  return d;
}

bool TCupsPrinterBackend::Submit(const TPrintJob& job, QString* error) {
  TDests dests;
  cups_dest_t* dest = Find(dests, job.Printer);
  if (!dest) {
    if (error) *error = QStringLiteral("Der Drucker \"%1\" ist nicht installiert.").arg(job.Printer);
    return false;
  }
  int count = 0;
  cups_option_t* options = nullptr;
  const auto add = [&](const char* name, const QString& value) {
    // An empty value adds no option and leaves the choice to the queue. The call may reallocate
    // the array, so count and options are updated together.
    if (!value.isEmpty()) count = cupsAddOption(name, value.toUtf8().constData(), count, &options);
  };
  add(CUPS_MEDIA, job.Media);
  add(CUPS_MEDIA_SOURCE, job.MediaSource);
  add(CUPS_COPIES, QString::number(job.Copies < 1 ? 1 : job.Copies));
  add("collate", job.Collate ? QStringLiteral("true") : QStringLiteral("false"));
  add("multiple-document-handling", job.Collate ? QStringLiteral("separate-documents-collated-copies")
                                                : QStringLiteral("separate-documents-uncollated-copies"));
  add("page-ranges", job.PageRanges);
  add("document-format", QStringLiteral("application/pdf"));
  const QByteArray file = job.FileName.toLocal8Bit();
  const QByteArray title = job.Title.toUtf8();
  const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, file.constData(), title.constData(), count, options);
  cupsFreeOptions(count, options);
  // Job id 0 is the failure value of cupsPrintFile2. Any other id means the scheduler accepted the
  // job, not that it has been printed.
  if (id == 0) {
    if (error) *error = QStringLiteral("Der Druckauftrag wurde nicht angenommen: %1").arg(QString::fromUtf8(cupsLastErrorString()));
    return false;
  }
  return true;
}
