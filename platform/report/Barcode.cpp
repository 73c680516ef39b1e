// Barcodes of the print forms through libzint's vector output.
#include <zint.h>

#include <cstring>
#include <memory>

#include "QuickRep.h"

namespace report {

namespace {
// One row of the table that ties a type name to zint's symbology. The row number is the type index
// that the functions below take and return.
struct TBarcodeType {
  const char* Name;
  int Symbology;
  const char* Prefix;  // put in front of the text (UPC-E with number system 1)
};

// In `Typ` order.
const TBarcodeType kTypes[] = {
    {"bcCode_2_5_interleaved", BARCODE_C25INTER, ""},
    {"bcCode_2_5_industrial", BARCODE_C25IND, ""},
    {"bcCode_2_5_matrix", BARCODE_C25STANDARD, ""},
    {"bcCode39", BARCODE_CODE39, ""},
    {"bcCode39Extended", BARCODE_EXCODE39, ""},
    {"bcCode128A", BARCODE_CODE128, ""},
    {"bcCode128B", BARCODE_CODE128B, ""},
    {"bcCode128C", BARCODE_CODE128, ""},
    {"bcCode93", BARCODE_CODE93, ""},
    {"bcCode93Extended", BARCODE_CODE93, ""},
    {"bcCodeMSI", BARCODE_MSI_PLESSEY, ""},
    {"bcCodePostNet", BARCODE_POSTNET, ""},
    {"bcCodeCodabar", BARCODE_CODABAR, ""},
    {"bcCodeEAN8", BARCODE_EANX, ""},
    {"bcCodeEAN13", BARCODE_EANX, ""},
    {"bcCodeUPC_A", BARCODE_UPCA, ""},
    {"bcCodeUPC_E0", BARCODE_UPCE, ""},
    {"bcCodeUPC_E1", BARCODE_UPCE, "1"},
    {"bcCodeUPC_Supp2", BARCODE_EANX, ""},
    {"bcCodeUPC_Supp5", BARCODE_EANX, ""},
    {"bcCodeEAN128A", BARCODE_GS1_128, ""},
    {"bcCodeEAN128B", BARCODE_GS1_128, ""},
    {"bcCodeEAN128C", BARCODE_GS1_128, ""},
};
constexpr int kTypeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));

// Lets unique_ptr free the symbol on each return path of EncodeBarcode. The vector data goes with
// it, which is why the rectangles are copied out.
struct TSymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
}  // namespace

// The comparison is exact, including letter case. An unknown name gives 0, the index of the first
// row.
int BarcodeTypeIndex(const QByteArray& typIdent) {
  for (int i = 0; i < kTypeCount; ++i)
    if (typIdent == kTypes[i].Name) return i;
  return 0;
}

QByteArray BarcodeTypeName(int index) { return index >= 0 && index < kTypeCount ? QByteArray(kTypes[index].Name) : QByteArray(); }

// Has zint lay out the symbol as rectangles and scales these into area. With bars null it only
// tells whether the text can be encoded. The error text is set only when zint itself refuses the
// data; bad arguments return false without one.
bool EncodeBarcode(int typIndex, const QString& text, bool checksum, const QRectF& area, std::vector<QRectF>* bars,
                   QString* error) {
  if (bars) bars->clear();
  if (typIndex < 0 || typIndex >= kTypeCount || text.isEmpty() || area.width() <= 0 || area.height() <= 0) return false;
  const TBarcodeType& type = kTypes[typIndex];
  std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol) return false;
  symbol->symbology = type.Symbology;
  // Without the readable text line the vector holds just the symbol.
  symbol->show_hrt = 0;
  symbol->output_options = 0;
  // The optional check digit of the codes that have one.
  if (checksum && (type.Symbology == BARCODE_C25INTER || type.Symbology == BARCODE_C25IND ||
                   type.Symbology == BARCODE_C25STANDARD || type.Symbology == BARCODE_CODE39 ||
                   type.Symbology == BARCODE_EXCODE39 || type.Symbology == BARCODE_CODABAR))
    symbol->option_2 = 1;
  if (type.Symbology == BARCODE_MSI_PLESSEY) symbol->option_2 = checksum ? 1 : 0;
  // The prefix comes on top of the 256 character limit: "1" and "234567" are encoded as "1234567".
  QByteArray data = QByteArray(type.Prefix) + text.toLatin1().left(256);
  if (type.Symbology == BARCODE_GS1_128 && !data.startsWith('[')) {
    symbol->symbology = BARCODE_CODE128;  // plain text without application identifiers
  }
  int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                             int(data.size()), 0);
  // Return codes below ZINT_ERROR are warnings, and the symbol is still used.
  if (rc >= ZINT_ERROR || !symbol->vector) {
    if (error) *error = QString::fromLatin1(symbol->errtxt);
    return false;
  }
  const zint_vector* v = symbol->vector;
  if (v->width <= 0 || v->height <= 0) return false;
  // Width and height scale independently, so the symbol fills the area. With a vector 100 wide and
  // an area 50 wide, sx is 0.5, and a bar at 10 with width 2 lands at left + 5 with width 1.
  const double sx = area.width() / v->width;
  const double sy = area.height() / v->height;
  for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
    if (bars) bars->push_back(QRectF(area.left() + r->x * sx, area.top() + r->y * sy, r->width * sx, r->height * sy));
  return bars ? !bars->empty() : true;
}

}  // namespace report
