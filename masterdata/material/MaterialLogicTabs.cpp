// The material window's tabs apart from their widgets: picture file and placement, the notes
// file name, the stock tab's total and main-store row, and taking back the stock window.

#include <QFileInfo>
#include <QImageReader>

#include "BTRVIParams.h"
#include "GermanFormat.h"
#include "Lager.h"
#include "MaterialLogic.h"
#include "MaterialPrices.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

namespace {

QString Num(double v) { return GermanFormat::FormatFixed(v, 3); }
// Text that is no number counts as 0, whatever the parser left in the variable.
double FieldNumber(const QString& text) {
  double v = 0;
  return GermanFormat::TryStrToFloat(text, v) ? v : 0;
}

}  // namespace

namespace MaterialTabs {

QString PictureFile(const QString& folder, const QString& bilddatei) {
  const QString name = bilddatei.trimmed();
  // Bilddatei names a file of the pictures directory, never a path.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QStringLiteral("..")))
    return QString();
  // The resolved path must also be a regular file; a directory of that name gives an empty result.
  const QString path = TPathHelper::ResolveInside(folder, name);
  if (path.isEmpty() || !QFileInfo(path).isFile()) return QString();
  return path;
}

QImage LoadPicture(const QString& folder, const QString& bilddatei) {
  const QString path = PictureFile(folder, bilddatei);
  if (path.isEmpty()) return QImage();
  // The suffix comes without its dot and is cut to four characters, so "jpg" becomes "JPG" and a
  // longer ending is judged by its first four. An unreadable file gives a null image from the
  // reader.
  const QString ext = QFileInfo(path).suffix().toUpper().left(4);
  QByteArray format;
  if (ext == QStringLiteral("BMP")) format = "bmp";
  else if (ext == QStringLiteral("ICO")) format = "ico";
  else if (ext == QStringLiteral("JPG") || ext == QStringLiteral("JPEG")) format = "jpeg";
  else return QImage();  // metafiles have no reader here; other kinds are not pictures of ours
  QImageReader reader(path, format);
  return reader.read();
}

QRect PictureRect(const QSize& picture, const QSize& frameSize) {
  const int fw = frameSize.width(), fh = frameSize.height();
  // A picture without width or height gets an empty rectangle, which also keeps the divisions
  // below from dividing by zero.
  if (picture.isEmpty()) return QRect(1, 1, 0, 0);
  if (picture.width() <= fw - 2 && picture.height() <= fh - 2) return QRect(QPoint(1, 1), picture);
  // The smaller ratio keeps the proportions, and 2 pixels are taken off for a border of 1 on each
  // side. A 400 x 100 picture in a 200 x 100 frame has scale 0.5, size 198 x 48 and position (1,
  // 26).
  const double scale = std::min(double(fw) / picture.width(), double(fh) / picture.height());
  const int w = int(std::lround(picture.width() * scale - 2));
  const int h = int(std::lround(picture.height() * scale - 2));
  return QRect(1 + (fw - w - 2) / 2, 1 + (fh - h - 2) / 2, w, h);
}

// The number "12/34" becomes "12_34.TXM" before CleanName has the last word. "12_34" leads to the
// same name.
QString NotesFileName(const QString& mKonto) {
  QString name = mKonto.trimmed();
  name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  return TPathHelper::CleanName(name + QStringLiteral(".TXM"));
}

}  // namespace MaterialTabs

// Walks the article's stock rows twice: once to add them up, once to find the main store's row.
// The total is written to the record buffer, not to the file.
bool TMaterialLogic::LeseLager() {
  if (!FMat || !EnsureStock()) return false;
  const QString article = Field(QStringLiteral("M_Konto"));
  const QString mainStore = Field(QStringLiteral("LagerPlatz"));
  double total = 0;
  bool rows = false;
  // A blank number is skipped because it would match stock rows without an article.
  if (!article.isEmpty()) {
    FLag->ClearBuffer();
    FLag->SetIndexNumber(3);
    FLag->SetFieldValue(QStringLiteral("L_KONTO"), article);
    for (int s = FLag->GetGreaterOrEqual(); s == 0 && FLag->FieldValue(QStringLiteral("L_KONTO")).trimmed() == article;
         s = FLag->GetNext()) {
      total += StockRowQuantity(ReadStockRow(*FLag));
      rows = true;
    }
  }
  // An article without stock rows keeps what its record says.
  if (rows) {
    FStockTotal = total;
    SetField(QStringLiteral("Lagermenge"), Num(total));
  } else {
    FStockTotal = FieldNumber(Field(QStringLiteral("Lagermenge")));
  }
  bool found = false;
  if (!article.isEmpty()) {
    // The sum loop has run past the article's rows, so the search starts afresh. Greater-or-equal
    // may land on a neighbour: with main store 2 and rows for 1 and 3 it stops at 3, so both
    // fields are compared before the row counts as found.
    FLag->ClearBuffer();
    FLag->SetIndexNumber(3);
    FLag->SetFieldValue(QStringLiteral("L_KONTO"), article);
    FLag->SetFieldValue(QStringLiteral("LAGERNR"), mainStore);
    found = FLag->GetGreaterOrEqual() == 0 && FLag->FieldValue(QStringLiteral("L_KONTO")).trimmed() == article &&
            FLag->FieldValue(QStringLiteral("LAGERNR")).trimmed() == mainStore;
  }
  if (!found) FLag->ClearBuffer();
  return found;
}

TStockWindowCall TMaterialLogic::StockWindowInput() const {
  TStockWindowCall call;
  call.ArtikelNr = Field(QStringLiteral("M_Konto"));
  call.Hauptlager = Field(QStringLiteral("LagerPlatz"));
  call.ArtikelKey = Field(QStringLiteral("Key"));
  call.Bezeichnung1 = Field(QStringLiteral("Bezeichn"));
  call.Bezeichnung2 = Field(QStringLiteral("Bez2"));
  // The total comes from FStockTotal, not from the field, so LeseLager has to have run for the
  // article shown. The two output members keep their defaults of 0 and false.
  call.GesamtMenge = FStockTotal;
  call.EKDurchschnitt = FieldNumber(Field(QStringLiteral("EinkaufD")));
  call.EKPreis = FieldNumber(Field(QStringLiteral("Einkauf")));
  return call;
}

// The new Einkauf must already be in the record, since the price object calculates on its fields.
// Rechne_EK_VK runs only when Rechne_Rab returns false.
void TMaterialLogic::PurchasePriceChanged() {
  if (!FMat) return;
  SetField(QStringLiteral("Neudatum"), WorkDate());
  TVAccessFieldBuffer buffer(*FMat);
  TMaterialPrices prices(&buffer);
  if (!prices.Rechne_Rab(QLatin1Char('1'))) prices.Rechne_EK_VK(QLatin1Char('V'));
}

// Totals and average price are taken over first, then either a chosen main store or a deleted one;
// a chosen row takes precedence over the deletion flag. An average of 0 leaves EinkaufD as it was.
void TMaterialLogic::StockWindowReturned(const TStockWindowCall& call, double totalBefore, double ekBefore) {
  if (!FMat) return;
  FStockTotal = call.GesamtMenge;
  SetField(QStringLiteral("Lagermenge"), Num(call.GesamtMenge));
  if (call.EKDurchschnitt != 0) SetField(QStringLiteral("EinkaufD"), GermanFormat::FormatFixed(call.EKDurchschnitt, 2));
  if (call.GewaehltePosition != 0 && EnsureStock()) {
    FLag->SetPosition(call.GewaehltePosition);
    // The main store changes only if the chosen row can be read; the price question below depends
    // solely on the two prices differing.
    if (FLag->GetDirect() == 0) SetField(QStringLiteral("LagerPlatz"), FLag->FieldValue(QStringLiteral("LAGERNR")).trimmed());
    if (call.EKPreis != ekBefore &&
        Messages::MessageDlg(QStringLiteral("Neuen EK übernehmen?"), TMsgDlgType::mtInformation, mbYesNo) == mrYes) {
      SetField(QStringLiteral("Einkauf"), GermanFormat::FormatFixed(call.EKPreis, 2));
      PurchasePriceChanged();
    }
  } else if (call.LagerGeloescht && EnsureStock()) {
    // Only the main store's own row empties the main store: check that it is really gone.
    const QString article = Field(QStringLiteral("M_Konto"));
    const QString mainStore = Field(QStringLiteral("LagerPlatz"));
    FLag->ClearBuffer();
    FLag->SetIndexNumber(3);
    FLag->SetFieldValue(QStringLiteral("L_KONTO"), article);
    FLag->SetFieldValue(QStringLiteral("LAGERNR"), mainStore);
    const bool stillThere = FLag->GetEqual() == 0;
    if (!stillThere) SetField(QStringLiteral("LagerPlatz"), QString());
  }
  emit RecordChanged();
  // A total going from 10 to 12 is stored at once if the article is being edited; an unchanged 10
  // is not. Save ends in browse mode and an update gives up the lock, so StartEdit takes both up
  // again.
  if (call.GesamtMenge != totalBefore && (FMode == emEdit || FMode == emNew)) {
    if (Save()) StartEdit();
  }
  // The steps above may have moved the stock table, so the total is summed again and the main
  // store's row is put back into its buffer. As this can rewrite Lagermenge, the window is
  // refreshed a second time.
  LeseLager();
  emit RecordChanged();
}
