// The page file of a finished report run: what the preview saves and opens again.
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

#include "PageStore.h"
#include "RtfReader.h"
#include "RtfWriter.h"

namespace report {

namespace {
constexpr char kMagic[4] = {'K', 'Z', 'R', '\x1A'};
// Loading accepts exactly this number, so a change to the fields, their order or the stream
// version needs a new one here.
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxPages = 20000;
constexpr quint32 kMaxItems = 200000;   // per page
constexpr quint32 kMaxBars = 20000;     // per barcode
// Bounds the file as read as well as the payload it unpacks to: 512 << 20 is 536870912 bytes.
constexpr quint32 kMaxUnpacked = 512u << 20;

QString BadFile() { return QStringLiteral("Die Datei ist keine gültige Reportdatei."); }
}  // namespace

// Builds the payload in memory, then writes magic, version and the compressed payload. The order
// of the fields is the format: LoadFromFile reads the same sequence, so both must change together.
bool TPageStore::SaveToFile(const QString& path, const QString& title, QString* error) const {
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    // How pens, brushes, colours and images are encoded depends on the stream version, so it is
    // pinned to the one LoadFromFile sets.
    out.setVersion(QDataStream::Qt_6_4);
    out << title << quint32(FPages.size());
    for (const TPage& page : FPages) {
      out << page.Width << page.Length << quint32(page.Items.size());
      for (const TPageItem& i : page.Items) {
        // The kind goes out as its enum number, so reordering TPageItemKind would change what
        // saved files mean.
        out << quint8(i.Kind) << i.Rect << i.Text << i.Band << i.Font.toString() << i.Color << qint32(i.Flags)
            << i.Pen << i.Brush << qint32(i.ShapeType) << i.Image << quint32(i.Bars.size());
        for (const QRectF& b : i.Bars) out << b;
        out << (i.Document ? richtext::TRtfWriter::Write(i.Document.get()) : QByteArray()) << i.DocumentTop;
      }
    }
  }
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
  // leaves an existing file as it was.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(path);
    return false;
  }
  QDataStream head(&f);
  head.writeRawData(kMagic, 4);
  head << kVersion;
  // qCompress puts the unpacked size in front as four big-endian bytes, which LoadFromFile checks
  // before it unpacks.
  const QByteArray packed = qCompress(payload);
  head.writeRawData(packed.constData(), int(packed.size()));
  if (head.status() != QDataStream::Ok || !f.commit()) {
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

// Reads into a local page list and moves it into FPages as the last step, so each early return
// leaves the store and the title unchanged.
bool TPageStore::LoadFromFile(const QString& path, QString* title, QString* error) {
  QFile f(path);
  if (!f.exists()) {
    if (error) *error = QStringLiteral("File does not exist");
    return false;
  }
  auto bad = [&] {
    if (error) *error = BadFile();
    return false;
  };
  if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(kMaxUnpacked)) return bad();
  const QByteArray bytes = f.readAll();
  // Magic, version and unpacked size take 4 bytes each, so 12 bytes keep packed[0] to packed[3] in
  // range.
  if (bytes.size() < 12 || !bytes.startsWith(QByteArray(kMagic, 4))) return bad();
  QDataStream head(bytes.mid(4, 4));
  quint32 version = 0;
  head >> version;
  if (version != kVersion) return bad();
  const QByteArray packed = bytes.mid(8);
  // The unpacked size stands in front (big-endian): bound it before anything is allocated.
  const quint32 unpacked = quint32(uchar(packed[0])) << 24 | quint32(uchar(packed[1])) << 16 |
                           quint32(uchar(packed[2])) << 8 | quint32(uchar(packed[3]));
  if (unpacked == 0 || unpacked > kMaxUnpacked) return bad();
  const QByteArray payload = qUncompress(packed);
  if (payload.isEmpty()) return bad();
  QDataStream in(payload);
  in.setVersion(QDataStream::Qt_6_4);
  QString t;
  quint32 pages = 0;
  in >> t >> pages;
  if (in.status() != QDataStream::Ok || pages > kMaxPages) return bad();
  std::vector<TPage> loaded;
  for (quint32 p = 0; p < pages; ++p) {
    TPage page;
    quint32 items = 0;
    in >> page.Width >> page.Length >> items;
    // The ranges are negated conditions so that a NaN, which fails every comparison, is refused
    // too. The upper limit of 1e5 units is 10 m.
    if (in.status() != QDataStream::Ok || items > kMaxItems || !(page.Width > 0 && page.Width < 1e5) ||
        !(page.Length > 0 && page.Length < 1e5))
      return bad();
    for (quint32 n = 0; n < items; ++n) {
      TPageItem i;
      quint8 kind = 0;
      QString font;
      qint32 flags = 0, shape = 0;
      quint32 bars = 0;
      in >> kind >> i.Rect >> i.Text >> i.Band >> font >> i.Color >> flags >> i.Pen >> i.Brush >> shape >> i.Image >> bars;
      // Frame is the last enumerator, which makes it the upper bound; a kind appended after it
      // must move this check.
      if (in.status() != QDataStream::Ok || kind > quint8(TPageItemKind::Frame) || bars > kMaxBars) return bad();
      i.Kind = TPageItemKind(kind);
      i.Font.fromString(font);
      i.Flags = flags;
      i.ShapeType = shape;
      for (quint32 b = 0; b < bars; ++b) {
        QRectF r;
        in >> r;
        i.Bars.push_back(r);
      }
      QByteArray rtf;
      in >> rtf >> i.DocumentTop;
      // A read past the end sets a status that stays set, so this check also covers the bars read
      // above.
      if (in.status() != QDataStream::Ok) return bad();
      if (i.Kind == TPageItemKind::RichText) {
        auto doc = std::make_shared<QTextDocument>();
        richtext::TRtfReader::Read(rtf, doc.get());
        doc->setDocumentMargin(0);
        // Converts 0.1 mm to pixels at 96 dpi, the resolution Paint assumes: a width of 1905 gives
        // 720 pixels.
        doc->setTextWidth(std::max(1.0, i.Rect.width() * 96.0 / 254.0));
        i.Document = doc;
      }
      page.Items.push_back(std::move(i));
    }
    loaded.push_back(std::move(page));
  }
  // Bytes left over after the last page mean the counts did not match the data, so the file is
  // refused.
  if (in.status() != QDataStream::Ok || !in.atEnd()) return bad();
  FPages = std::move(loaded);
  if (title) *title = t;
  return true;
}

}  // namespace report
