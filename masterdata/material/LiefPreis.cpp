/*
 * Supplier prices are read from a Btrieve table into a page of kRows rows, shown in a grid, edited
 * there and written back, and the chosen row can be handed to the caller. ShowLief_Preis builds
 * the window, Prepare reads the rows when a choice is wanted, FormShow reads them for editing, and
 * TakeOver turns the current row into the result. The page object owns the rows and does the file
 * work, the model maps them to cells, and the window decides when an open row is saved. Page and
 * window share one file cursor in FLip, so each update or delete first goes back to its record by
 * position. An edited row has to be settled through LeaveRow before rows are shifted, paged or
 * searched.
 */
#include "LiefPreis.h"

#include <QBoxLayout>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "MaterialPrices.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

// Set by ShowLief_Preis just for the time the modal window runs, and null again afterwards; the
// window it points to lives on that function's stack.
TLief_Preis* Lief_Preis = nullptr;

namespace {

// When set, it answers ShowLief_Preis instead of the window, and no table is opened here.
std::function<bool(QWidget*, TLiefPreisCall&)> gHook;

// The cut comes after the trim, so leading blanks do not use up the width.
QString Text(const TVAccess& a, const char* field, int width) {
  return a.FieldValue(QString::fromLatin1(field)).trimmed().left(width);
}

double Number(const TVAccess& a, const char* field) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(field)).trimmed(), v);
  return v;
}

QString PriceText(double v) { return GermanFormat::FormatFixed(v, 2); }

// The parse result is not looked at: v starts at 0 and no message tells the user about a text that
// is not a number.
double ParseMoney(const QString& text) {
  double v = 0;
  TVAFieldCodec::ParseNumber(text.trimmed(), v);
  return v;
}

const char* const kHintBrowse = "Shift+ Bild hoch/runter = in Datei blättern";
const char* const kHintEdit =
    "|Entf = Lief.-Preis löschen, Einfg = einfügen! F2 = Lieferant suchen!, Shift+ Bild hoch/runter = blättern";
const char* const kHintArmed = "|ACHTUNG!!! Entf = Lieferantenpreis löschen!";

}  // namespace

// ---- the page ----

// Texts are decoded straight from the record into the row's strings, which keep their
// storage from page to page: a page copies 500 records of nine texts each.
namespace {

// The characters of a text field as the control decodes them, without the blanks it pads
// with; false for a field that is no text or not wholly in the record (the control's own
// decoding then serves).
bool RawText(const TVAField* f, const uint8_t* data, int length, const std::array<char16_t, 256>& codes,
             char16_t* out, int& n) {
  if (f->Offset < 0 || f->Size <= 0 || f->Offset + f->Size > length) return false;
  const uint8_t* p = data + f->Offset;
  switch (f->Type) {
    // strnlen stops at the first zero byte or at the field's end, so a text that fills its field
    // without a terminator is still read within bounds.
    case TVAFieldType::String:
    case TVAFieldType::ZString:
      n = int(strnlen(reinterpret_cast<const char*>(p), size_t(f->Size)));
      break;
    case TVAFieldType::LString:
      // The first byte holds the length and the characters follow it. The minimum keeps a wrong
      // length byte inside the field: with Size 16 and a length byte of 200, n becomes 15.
      n = std::min(int(p[0]), f->Size - 1);
      ++p;
      break;
    default:
      return false;
  }
  // There is no bound check on out: the callers pass 256 characters and come here only for fields
  // of at most that size.
  for (int i = 0; i < n; ++i) out[i] = codes[p[i]];
  return true;
}

// The span of the characters QString::trimmed keeps.
QStringView Trimmed(const char16_t* s, int n) {
  // b and e form a half-open span, so a text of four blanks ends with b = e = 4 and an empty view.
  // The view points into s and must not outlive that buffer.
  int b = 0, e = n;
  while (b < e && QChar(s[b]).isSpace()) ++b;
  while (e > b && QChar(s[e - 1]).isSpace()) --e;
  return QStringView(s + b, e - b);
}

// Equal text is left alone, and resize reuses the string's storage where it is large enough;
// assigning a new QString would allocate for each cell.
void Assign(QString& out, QStringView text) {
  if (out.size() == text.size() && QStringView(out) == text) return;
  out.resize(text.size());
  if (!text.isEmpty()) std::memcpy(out.data(), text.data(), size_t(text.size()) * sizeof(char16_t));
}

}  // namespace

// Field descriptors and the character table are looked up once and kept in FLayout, because a
// search by name for each record would slow the page down. A field that is not found may be null
// here, which the users of the layout check.
const TLiefPreisPage::TLayout& TLiefPreisPage::Layout() const {
  TLayout& l = FLayout;
  // The field count and the code page are the cache's key: if either changes, after the table is
  // opened for instance, everything is looked up again.
  if (l.FieldCount == FLip->FieldCount() && l.CodePage == FLip->DataCodePage()) return l;
  auto field = [this](const char* name) { return FLip->FieldAt(FLip->FieldNumber(QString::fromLatin1(name))); };
  l.Konto = field("P_Konto");
  l.Lif = field("LifNr");
  l.Name = field("Name");
  l.Bez = field("Bez");
  l.Bestell = field("Bestell");
  l.WarGrp = field("H_WarGrp");
  l.RabGrp = field("RabGrp");
  l.VK = field("VK");
  l.EK = field("EK");
  l.Rab1 = field("Rab1");
  l.Rab2 = field("Rab2");
  l.Aenderung = field("Aenderung");
  const int cp = FLip->DataCodePage();
  const TCodePages::TByteMap* map = cp == cpUnconverted ? nullptr : TCodePages::ByteMap(cp);
  // Without a byte map for the code page Table stays false, and texts then go through
  // TVAFieldCodec::ToText instead of RawText.
  l.Table = cp == cpUnconverted || map;
  // Unconverted data maps each byte to the character of the same number, so 0xE4 becomes U+00E4.
  for (size_t b = 0; b < 256 && l.Table; ++b) l.Codes[b] = map ? map->ToChar[b] : char16_t(b);
  l.FieldCount = FLip->FieldCount();
  l.CodePage = cp;
  return l;
}

// Tells whether the record now in FLip's buffer still belongs to the page. Key 0 holds one article
// together and key 1 one supplier; with another key number, such as 2 after SearchOrder, just a
// non-zero status ends the page early.
bool TLiefPreisPage::Qualifies(int status) const {
  if (status != 0) return false;
  if (KeyNumber == 0) return FLip->FieldValue(QStringLiteral("P_Konto")).trimmed() == ArtikelNr.trimmed();
  if (KeyNumber == 1) return FLip->FieldValue(QStringLiteral("LifNr")).trimmed() == LiefNr.trimmed();
  return true;
}

// The same test as Qualifies, made on a raw record of a block that never reaches FLip's buffer.
// Both must agree, or the walk by blocks and the walk by single records would end at different
// places.
bool TLiefPreisPage::QualifiesRecord(const uint8_t* data, int length) const {
  if (KeyNumber != 0 && KeyNumber != 1) return true;
  const TLayout& l = Layout();
  const TVAField* f = KeyNumber == 0 ? l.Konto : l.Lif;
  const QString& wanted = KeyNumber == 0 ? ArtikelNr : LiefNr;
  char16_t chars[256];
  int n = 0;
  if (f && l.Table && f->Size <= 256 && RawText(f, data, length, l.Codes, chars, n))
    return Trimmed(chars, n) == wanted.trimmed();
  return (f ? TVAFieldCodec::ToText(*f, data, length, FLip->DataCodePage()) : QString()).trimmed() ==
         wanted.trimmed();
}

// Turns one raw record into a row. The widths match those that MaxLength and the Fill methods use.
// A missing field gives an empty text or 0, not an error.
void TLiefPreisPage::CopyRecord(const uint8_t* data, int length, int32_t position, TLiefPreisRow& row) const {
  const TLayout& l = Layout();
  const int cp = FLip->DataCodePage();
  auto text = [&](const TVAField* f, int width, QString& out) {
    char16_t chars[256];
    int n = 0;
    if (f && l.Table && f->Size <= 256 && RawText(f, data, length, l.Codes, chars, n)) {
      Assign(out, Trimmed(chars, n).left(width));
      return;
    }
    out = f ? TVAFieldCodec::ToText(*f, data, length, cp).trimmed().left(width) : QString();
  };
  auto number = [&](const TVAField* f) { return f ? TVAFieldCodec::ToDouble(*f, data, length) : 0.0; };
  text(l.Konto, 15, row.ArtikelNr);
  text(l.Lif, 10, row.LiefNr);
  text(l.Name, 30, row.Name);
  text(l.Bez, 40, row.Bezeichnung);
  text(l.Bestell, 15, row.BestellNr);
  text(l.WarGrp, 3, row.WarenGr);
  text(l.RabGrp, 5, row.RabattGr);
  row.VK = number(l.VK);
  row.EK = number(l.EK);
  row.Rab1 = number(l.Rab1);
  row.Rab2 = number(l.Rab2);
  text(l.Aenderung, 10, row.Aenderung);
  // The price unit is not taken from the record; the row is reused from page to page, so an older
  // value has to be cleared.
  row.PreisEinh = 0;
  // The record's position lets LookUp come back to it later without a key search.
  row.Position = position;
}

// These are copies, so editing, inserting or removing rows does not shift the keys from which
// paging and rereading start. FLast is empty when the page did not fill up, which NextPage takes
// as the end.
void TLiefPreisPage::RememberBounds() {
  FFirst = FRows.front();
  FLast = FRows.back();
}

// Expects the file to stand on the first wanted record, with status being the result of that read.
// Forward rows fill from index 0 up, backward rows from kRows - 1 down, so both come out in key
// order. FRead counts the rows filled.
void TLiefPreisPage::ReadRows(bool forward, int status) {
  FRead = 0;
  auto slot = [&]() -> TLiefPreisRow& { return FRows[size_t(forward ? FRead : kRows - 1 - FRead)]; };
  if (!Qualifies(status)) return;
  CopyRecord(FLip->Buffer(), FLip->BufferCapacity(), FLip->Position(), slot());
  ++FRead;
  // A walk of one record per call reads one record beyond the last row (the one that ends
  // the page or no longer belongs to it) and stands on it; the blocks read that record too
  // and end the walk on it. The first block is small: an article has a few suppliers, and a
  // block reads on beyond them.
  bool blocks = !RecordByRecord && !FLip->VariableLength();
  int ask = kFirstBlock;
  while (blocks) {
    // The extra one is the record that ends the walk. After 480 of 500 rows at most 21 are asked
    // for: 20 to fill the page and one beyond. With the page already full, one is still asked for.
    const int s = FLip->ReadPage(forward, std::min(ask, kRows - FRead + 1), FBlock);
    ask = kRows;
    size_t k = 0;
    while (k < FBlock.size() && FRead < kRows && QualifiesRecord(FBlock[k].Data, FBlock[k].Length)) {
      const TVAccess::TPageRecord& r = FBlock[k++];
      CopyRecord(r.Data, r.Length, r.Position, slot());
      ++FRead;
    }
    // k now stands at the first record that was not taken. If it is the last of the block, the
    // file already stands there and needs no move.
    if (k < FBlock.size()) {
      // Records were read past the one the walk ends on: the file goes back to it.
      if (k + 1 < FBlock.size()) {
        FLip->SetPosition(FBlock[k].Position);
        FLip->GetDirect();
      }
      return;
    }
    // All rows so far: on with the next block, unless the key ended (9) or the read failed as
    // a get-next would.
    if (s != 0 && s != B_DATA_BUFFER_TOO_SHORT) return;
    if (FBlock.empty()) {
      // The engine cannot hand these records over in blocks: on one by one from the last row.
      FLip->SetPosition(FRows[size_t(forward ? FRead - 1 : kRows - FRead)].Position);
      if (FLip->GetDirect() != 0) return;
      blocks = false;
    }
  }
  // Also the whole walk when blocks are switched off or records have variable length. Qualifies is
  // tested before the row count, so one record beyond a full page is read here too.
  for (status = forward ? FLip->GetNext() : FLip->GetPrevious(); Qualifies(status) && FRead < kRows;
       status = forward ? FLip->GetNext() : FLip->GetPrevious()) {
    CopyRecord(FLip->Buffer(), FLip->BufferCapacity(), FLip->Position(), slot());
    ++FRead;
  }
}

// Fills the page downwards from the record the file stands on. The bounds are taken last, after
// the unused rows are emptied, so that a short page leaves FLast empty.
void TLiefPreisPage::ReadForward(int status) {
  ReadRows(true, status);
  // Rows below the last read are emptied; those read keep their strings' storage.
  std::fill(FRows.begin() + FRead, FRows.end(), TLiefPreisRow{});
  RememberBounds();
}

// Fills the page upwards from the current record. A short read leaves its rows at the end: with 3
// of 500 read, rows 497 to 499 move to 0 to 2, and everything from 3 on is emptied, including the
// rows moved from.
void TLiefPreisPage::ReadBackward(int status) {
  ReadRows(false, status);
  if (FRead < kRows) {
    std::move(FRows.begin() + (kRows - FRead), FRows.end(), FRows.begin());
    std::fill(FRows.begin() + FRead, FRows.end(), TLiefPreisRow{});
  }
  RememberBounds();
}

// Starts at the first record at or after the page's article, and in the supplier view the page's
// supplier. Status 0 says just that some record was found: asked for an article that has no
// prices, the search may land on the next article, and the page stays empty. Gelesen tells the
// number of rows.
int TLiefPreisPage::FirstPage() {
  // Clearing first leaves the key parts that are not set below empty, instead of holding values
  // from the last record read.
  FLip->ClearBuffer();
  FLip->SetFieldValue(QStringLiteral("P_Konto"), ArtikelNr.trimmed());
  if (SupplierView()) FLip->SetFieldValue(QStringLiteral("LifNr"), LiefNr.trimmed());
  FLip->SetIndexNumber(KeyNumber);
  const int status = FLip->GetGreaterOrEqual();
  ReadForward(status);
  return status;
}

// Puts the file on a remembered row, with the supplier taken from the page. Keys 0 and 1 need an
// exact match; key 2 accepts the next record, so a page in order-number sequence can go on even if
// that row is gone.
int TLiefPreisPage::SeekRow(const TLiefPreisRow& row) {
  FLip->ClearBuffer();
  FLip->SetFieldValue(QStringLiteral("LifNr"), LiefNr.trimmed());
  FLip->SetFieldValue(QStringLiteral("P_Konto"), row.ArtikelNr);
  if (KeyNumber == 2) FLip->SetFieldValue(QStringLiteral("Bestell"), row.BestellNr);
  FLip->SetIndexNumber(KeyNumber);
  return KeyNumber == 2 ? FLip->GetGreaterOrEqual() : FLip->GetEqual();
}

// Reads the page again from the row it began with, which drops unsaved changes without moving the
// user. If that row cannot be found, or outside the supplier view, it starts over with the first
// page.
int TLiefPreisPage::RereadPage() {
  if (!SupplierView() || FFirst.Empty()) return FirstPage();
  const int status = SeekRow(FFirst);
  if (status != 0) return FirstPage();
  ReadForward(status);
  return 0;
}

// The old last row becomes the first row of the new page, so the pages overlap by one: row 499
// reappears as row 0. A non-zero return leaves the rows as they were, and PageKey then does not
// move.
int TLiefPreisPage::NextPage() {
  if (!SupplierView()) return 99;
  if (FLast.ArtikelNr.isEmpty()) return 9;  // the page did not fill up: nothing follows
  const int status = SeekRow(FLast);
  if (status != 0) return status;
  ReadForward(status);
  return 0;
}

// The old first row becomes the last row of the new page. If it is the supplier's eleventh article
// under key 1, the new page holds 11 rows, with it in row 10. Nothing before it for this supplier
// gives 99 and leaves the page untouched.
int TLiefPreisPage::PreviousPage() {
  if (!SupplierView() || FFirst.Empty()) return 99;
  int status = SeekRow(FFirst);
  if (status != 0) return status;
  // The look at the preceding record moves the file, so the position is kept and the file is put
  // back on the first row before reading backward.
  const int32_t position = FLip->Position();
  status = FLip->GetPrevious();
  if (status != 0 || FLip->FieldValue(QStringLiteral("LifNr")).trimmed() != LiefNr.trimmed()) return 99;
  FLip->SetPosition(position);
  status = FLip->GetDirect();
  if (status != 0) return status;
  ReadBackward(status);
  return 0;
}

// Shows the page from the given article, or from the next higher one if it does not exist. Key 2
// runs by order number and cannot be searched by article, hence the change back to key 1. When no
// record follows, the first page is shown.
void TLiefPreisPage::SearchArticle(const QString& nr) {
  if (KeyNumber == 2) KeyNumber = 1;
  FLip->ClearBuffer();
  FLip->SetFieldValue(QStringLiteral("P_Konto"), nr.trimmed());
  if (SupplierView()) FLip->SetFieldValue(QStringLiteral("LifNr"), LiefNr.trimmed());
  FLip->SetIndexNumber(KeyNumber);
  const int status = FLip->GetGreaterOrEqual();
  if (status == 0) ReadForward(status);
  else FirstPage();
}

// KeyNumber stays 2 after the search, so paging and looking up go by order number until
// SearchArticle sets it back.
void TLiefPreisPage::SearchOrder(const QString& nr) {
  KeyNumber = 2;
  FLip->ClearBuffer();
  FLip->SetFieldValue(QStringLiteral("Bestell"), nr.trimmed());
  FLip->SetFieldValue(QStringLiteral("LifNr"), LiefNr.trimmed());
  FLip->SetIndexNumber(2);
  const int status = FLip->GetGreaterOrEqual();
  if (status == 0) ReadForward(status);
  else FirstPage();
}

// Finds the record behind a row and returns its position, or 0 if there is none; on success the
// file stands on it. BeginEdit takes 0 as a new row and DeleteKey takes it as nothing to delete.
int TLiefPreisPage::LookUp(const TLiefPreisRow& row) {
  if (row.Position != 0) {
    FLip->SetPosition(row.Position);
    // The position alone is not enough: article and supplier must still match the row, otherwise
    // the search goes on by key.
    if (FLip->GetDirect() == 0 && FLip->FieldValue(QStringLiteral("P_Konto")).trimmed() == row.ArtikelNr &&
        FLip->FieldValue(QStringLiteral("LifNr")).trimmed() == row.LiefNr)
      return row.Position;
  }
  FLip->ClearBuffer();
  FLip->SetFieldValue(QStringLiteral("P_Konto"), row.ArtikelNr);
  FLip->SetFieldValue(QStringLiteral("LifNr"), row.LiefNr);
  if (KeyNumber == 2) FLip->SetFieldValue(QStringLiteral("Bestell"), row.BestellNr);
  FLip->SetIndexNumber(KeyNumber);
  const int status = FLip->GetEqual();
  if (!Qualifies(status) || FLip->FieldValue(QStringLiteral("LifNr")).trimmed() != row.LiefNr) return 0;
  return FLip->Position();
}

// Keeps list price, purchase price and discounts in step after a cell was changed. It expects the
// new value to be in the row already.
void TLiefPreisPage::CellEdited(TLiefPreisRow& row, int column) {
  switch (column) {
    case lpVerkauf:
    case lpEinkauf:
      // With both prices known and no first discount, the discount is derived and the prices stay:
      // VK 100 and EK 80 set Rab1 from DiscountOf(80, 100). Otherwise the price that was not typed
      // is worked out: EK typed as 80 with VK still 0 gives VK.
      if (row.Rab1 == 0 && row.VK != 0 && row.EK != 0)
        row.Rab1 = TMaterialPrices::DiscountOf(row.EK, row.VK);
      else if (column == lpVerkauf)
        row.EK = TMaterialPrices::PurchaseFromList(row.VK, row.Rab1, row.Rab2);
      else
        row.VK = TMaterialPrices::ListFromPurchase(row.EK, row.Rab1, row.Rab2);
      break;
    case lpRabatt1:
    case lpRabatt2:
      row.EK = TMaterialPrices::PurchaseFromList(row.VK, row.Rab1, row.Rab2);
      break;
    default:
      // Text columns leave before the date below, so just a change of price or discount renews the
      // change date.
      return;
  }
  row.Aenderung = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// Fills FLip's record buffer from the row and stores nothing itself. With Currency set the two
// prices are multiplied by EuroKurs and the discounts are not: at a rate of 2, a VK of 10 is
// written as 20.
bool TLiefPreisPage::WriteRow(const TLiefPreisRow& row) {
  const double rate = Currency ? EuroKurs : 1.0;
  bool ok = true;
  auto put = [&](const char* field, const QString& text) {
    // The call stands before the && so that the remaining fields are still set after one has
    // failed; ok stays false once it is false.
    ok = FLip->SetFieldValue(QString::fromLatin1(field), text) && ok;
  };
  put("P_Konto", row.ArtikelNr);
  put("LifNr", row.LiefNr);
  put("Name", row.Name);
  put("Bez", row.Bezeichnung);
  put("Bestell", row.BestellNr);
  put("H_WarGrp", row.WarenGr);
  put("RabGrp", row.RabattGr);
  put("VK", TVAFieldCodec::FormatNumber(rate * row.VK, 11));
  put("EK", TVAFieldCodec::FormatNumber(rate * row.EK, 11));
  put("Rab1", TVAFieldCodec::FormatNumber(row.Rab1, 11));
  put("Rab2", TVAFieldCodec::FormatNumber(row.Rab2, 11));
  put("Aenderung", row.Aenderung);
  return ok;
}

// Returns 0, the status of the failed file call, or -1 if a value does not fit its field. Each
// failure is reported here, so the caller needs no message of its own.
int TLiefPreisPage::SaveRow(const TLiefPreisRow& row, bool isNew, int position) {
  int status = 0;
  if (isNew) {
    FLip->ClearBuffer();
  } else {
    // An update works on the current record, so that record is read first; this also keeps the
    // stored values of fields WriteRow does not set.
    FLip->SetPosition(position);
    status = FLip->GetDirect();
  }
  if (status == 0 && !WriteRow(row)) {
    Messages::ShowError(QStringLiteral("Lieferantenpreis passt nicht in die Datei!"));
    return -1;
  }
  if (status == 0) status = isNew ? FLip->Insert() : FLip->Update();
  if (status != 0)
    Messages::ShowError(QStringLiteral("Lieferantenpreis konnte nicht gespeichert werden (Status %1)!").arg(status));
  return status;
}

// The delete acts on the current record, which is why it is fetched by position first. The row
// leaves the page only after the file has let the record go, so the two stay in agreement.
int TLiefPreisPage::DeleteRecord(int i, int position) {
  FLip->SetPosition(position);
  int status = FLip->GetDirect();
  if (status == 0) status = FLip->Delete();
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lieferantenpreis konnte nicht gelöscht werden (Status %1)!").arg(status));
    return status;
  }
  RemoveRow(i);
  return 0;
}

// Makes room in memory alone. For i = 2, rows 2 to 498 move to 3 to 499 and the old row 499 drops
// off the page, though its record stays in the file.
void TLiefPreisPage::InsertEmpty(int i) {
  if (i < 0 || i >= kRows) return;
  std::move_backward(FRows.begin() + i, FRows.end() - 1, FRows.end());
  FRows[size_t(i)] = TLiefPreisRow{};
}

// Closes the gap and leaves an empty last row; no further record is read to fill it.
void TLiefPreisPage::RemoveRow(int i) {
  if (i < 0 || i >= kRows) return;
  std::move(FRows.begin() + i + 1, FRows.end(), FRows.begin() + i);
  FRows.back() = TLiefPreisRow{};
}

// For the article view: the supplier comes from the search, article and description from the page.
// Prices are not touched and stay to be typed in.
void TLiefPreisPage::FillFromSupplier(int i, const QString& liefNr, const QString& name) {
  TLiefPreisRow& row = Row(i);
  row.LiefNr = liefNr.trimmed().left(10);
  row.Name = name.trimmed().left(30);
  row.ArtikelNr = ArtikelNr.trimmed().left(15);
  row.Bezeichnung = Bezeichnung.trimmed().left(40);
  row.PreisEinh = ParseMoney(PreisEinheit);
  // Position 0 marks a row that has no record yet.
  row.Position = 0;
}

// For the supplier view: the supplier comes from the page and the rest from the record in FMat,
// which the caller must have read just before.
void TLiefPreisPage::FillFromMaterial(int i) {
  TLiefPreisRow& row = Row(i);
  row.LiefNr = LiefNr.trimmed().left(10);
  row.Name = LiefName.trimmed().left(30);
  row.ArtikelNr = Text(*FMat, "M_Konto", 15);
  row.Bezeichnung = Text(*FMat, "Bezeichn", 40);
  row.VK = Number(*FMat, "Verkauf");
  row.Rab1 = Number(*FMat, "Rabatt1");
  row.Rab2 = Number(*FMat, "Rabatt2");
  row.EK = Number(*FMat, "Einkauf");
  row.WarenGr = Text(*FMat, "Warengr", 3);
  row.RabattGr = Text(*FMat, "Rabattgr", 5);
  row.PreisEinh = Number(*FMat, "Preiseinheit");
  row.Position = 0;
}

// Copies the row into a result and adds the calculated prices. If the row has no article or the
// material is not found, the result is returned with the row's values alone.
TLiefPreisResult TLiefPreisPage::TakeOver(int i) {
  const TLiefPreisRow& row = Row(i);
  TLiefPreisResult r;
  r.ArtikelNr = row.ArtikelNr;
  r.LiefNr = row.LiefNr;
  r.LiefName = row.Name;
  r.BestellNr = row.BestellNr;
  r.Verkauf = row.VK;
  r.Rabatt1 = row.Rab1;
  r.Rabatt2 = row.Rab2;
  r.Einkauf = row.EK;
  r.WarenGr = row.WarenGr;
  r.RabattGr = row.RabattGr;
  r.Gelesen = FRead;
  if (row.ArtikelNr.isEmpty() || !FMat) return r;
  FMat->ClearBuffer();
  FMat->SetFieldValue(QStringLiteral("M_Konto"), row.ArtikelNr);
  FMat->SetIndexNumber(0);
  if (FMat->GetEqual() != 0) return r;
  // The calculation runs on the window's own view of the material with the supplier's price
  // in Einkauf; the view is never posted.
  TVAccessFieldBuffer mat(*FMat);
  FMat->SetFieldValue(QStringLiteral("Einkauf"), TVAFieldCodec::FormatNumber(row.EK, 11));
  std::unique_ptr<TVAccessFieldBuffer> copper;
  // Without a caller's table a null pointer is passed on to the calculation in its place.
  if (CallerAccess) copper = std::make_unique<TVAccessFieldBuffer>(*CallerAccess);
  TForm_Controll::CalcKalkEK(copper.get(), &mat, BTRVI::MitCU, true);
  // KalkEK is read only now because the calculation before it works on this same view.
  r.KalkEK = TForm_Controll::GetPriceUnit(&mat, Number(*FMat, "KalkEK"));
  // This selling price comes from the material view, while r.Verkauf above is the supplier's own.
  r.VerkaufPE = TForm_Controll::Round2(TForm_Controll::GetPriceUnit(&mat, Number(*FMat, "Verkauf")));
  // Drops the supplier's price put into Einkauf, so that no later use of FMat finds it there.
  FMat->ClearBuffer();
  return r;
}

// ---- the grid model ----

int TLiefPreisModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : TLiefPreisPage::kRows; }
int TLiefPreisModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lpColumnCount; }

// Character limit of a text column, where 0 means that no length applies; price columns get their
// limits from the delegate's pattern. Number and name change width with the view, since they show
// either the article or the supplier.
int TLiefPreisModel::MaxLength(int column) const {
  const bool supplier = FPage->SupplierView();
  switch (column) {
    case lpNummer: return supplier ? 15 : 10;
    case lpName: return supplier ? 40 : 30;
    case lpBestell: return 15;
    case lpWarengr: return 3;
    case lpRabattgr: return 5;
    case lpAenderung: return 10;
    default: return 0;
  }
}

QVariant TLiefPreisModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TLiefPreisRow& r = FPage->Row(index.row());
  const bool supplier = FPage->SupplierView();
  if (role == Qt::BackgroundRole && index.row() == ArmedRow) return QColor(Qt::red);
  // The range test relies on the price and discount columns lying next to each other between
  // lpVerkauf and lpEinkauf.
  if (role == Qt::TextAlignmentRole && index.column() >= lpVerkauf && index.column() <= lpEinkauf)
    return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const bool empty = r.Empty();
  // A zero is left blank in an empty row, so unused rows do not fill with 0,00; a row in use shows
  // its zeros, and a price typed into an empty row is shown at once.
  auto money = [&](double v) -> QVariant { return empty && v == 0 ? QVariant(QString()) : QVariant(PriceText(v)); };
  switch (index.column()) {
    case lpNr: return index.row() + 1;
    case lpNummer: return supplier ? r.ArtikelNr : r.LiefNr;
    case lpName: return supplier ? r.Bezeichnung : r.Name;
    case lpVerkauf: return money(r.VK);
    case lpRabatt1: return money(r.Rab1);
    case lpRabatt2: return money(r.Rab2);
    case lpEinkauf: return money(r.EK);
    case lpBestell: return r.BestellNr;
    case lpWarengr: return r.WarenGr;
    case lpRabattgr: return r.RabattGr;
    case lpAenderung: return r.Aenderung;
    default: return {};
  }
}

QVariant TLiefPreisModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const bool supplier = FPage->SupplierView();
  switch (section) {
    case lpNr: return QString();
    case lpNummer: return supplier ? QStringLiteral("Nummer") : QStringLiteral("Lief.Nr.");
    case lpName: return supplier ? QStringLiteral("Materialbezeichnung") : QStringLiteral("Lieferantenname");
    case lpVerkauf: return QStringLiteral("Verkauf");
    case lpRabatt1: return QStringLiteral("Rabatt 1");
    case lpRabatt2: return QStringLiteral("Rabatt 2");
    case lpEinkauf: return QStringLiteral("Einkauf");
    case lpBestell: return QStringLiteral("Bestellnummer");
    case lpWarengr: return QStringLiteral("Warengr.");
    case lpRabattgr: return QStringLiteral("Rabattgr.");
    case lpAenderung: return QStringLiteral("Änderung");
    default: return {};
  }
}

// Editable is set by Prepare; the running number stays locked because it is just the row index
// plus one.
Qt::ItemFlags TLiefPreisModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable && index.column() != lpNr) f |= Qt::ItemIsEditable;
  return f;
}

bool TLiefPreisModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !Editable || index.column() == lpNr) return false;
  // Must come before the row changes: the window finds the stored record by the row's article and
  // supplier, and with the new number already in place it would look for the wrong one.
  if (OnBeginEdit) OnBeginEdit(index.row());
  TLiefPreisRow& r = FPage->Row(index.row());
  const bool supplier = FPage->SupplierView();
  const int max = MaxLength(index.column());
  const QString text = max > 0 ? value.toString().trimmed().left(max) : value.toString().trimmed();
  switch (index.column()) {
    case lpNummer: (supplier ? r.ArtikelNr : r.LiefNr) = text; break;
    case lpName: (supplier ? r.Bezeichnung : r.Name) = text; break;
    case lpVerkauf: r.VK = ParseMoney(text); break;
    case lpRabatt1: r.Rab1 = ParseMoney(text); break;
    case lpRabatt2: r.Rab2 = ParseMoney(text); break;
    case lpEinkauf: r.EK = ParseMoney(text); break;
    case lpBestell: r.BestellNr = text; break;
    case lpWarengr: r.WarenGr = text; break;
    case lpRabattgr: r.RabattGr = text; break;
    case lpAenderung: r.Aenderung = text; break;
    default: return false;
  }
  // A number typed into a blank row brings the other half of the key from the page, so the row can
  // be stored without the user entering the supplier. The next block does the same with the
  // article in the article view.
  if (supplier && index.column() == lpNummer && r.LiefNr.isEmpty()) {
    r.LiefNr = FPage->LiefNr.trimmed().left(10);
    r.Name = FPage->LiefName.trimmed().left(30);
  }
  if (!supplier && index.column() == lpNummer && r.ArtikelNr.isEmpty()) {
    r.ArtikelNr = FPage->ArtikelNr.trimmed().left(15);
    r.Bezeichnung = FPage->Bezeichnung.trimmed().left(40);
  }
  // Runs after the value is in the row, since the other prices are worked out from it.
  TLiefPreisPage::CellEdited(r, index.column());
  // The whole row is announced, because one typed price can change another price, the discount and
  // the date.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), lpColumnCount - 1));
  return true;
}

// Used after the page's rows were replaced or shifted behind the model. The view loses its current
// cell with it, and CurrentRow gives 0 until one is set again.
void TLiefPreisModel::Reset() {
  beginResetModel();
  endResetModel();
}

namespace {

// Masks as validators: prices "#######.##", discounts "###.##", texts by the field widths.
class TLiefPreisDelegate : public QStyledItemDelegate {
 public:
  TLiefPreisDelegate(TLiefPreisModel* model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* e = new QLineEdit(parent);
    const int c = index.column();
    // The pattern takes up to seven digits and two decimals with comma or point: 1234567,89 passes
    // and an eighth digit before the comma does not. The validator belongs to the editor and goes
    // with it.
    if (c == lpVerkauf || c == lpEinkauf)
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}([,.]\\d{0,2})?")), e));
    else if (c == lpRabatt1 || c == lpRabatt2)
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}([,.]\\d{0,2})?")), e));
    else if (FModel->MaxLength(c) > 0)
      e->setMaxLength(FModel->MaxLength(c));
    return e;
  }

 private:
  TLiefPreisModel* FModel;
};

}  // namespace

// ---- the window ----

TLief_Preis::TLief_Preis(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Lief_Preis"));
  setWindowTitle(QStringLiteral("Lieferantenpreise"));
  setMinimumSize(700, 218);
  FLip = std::make_unique<TVAccess>();
  FMat = std::make_unique<TVAccess>();
  // The first failure ends the chain, so the material table is not tried once the price table has
  // failed; the window is still built after the message.
  if (!FormControll || !FormControll->OpenTable(7, FLip.get()) || !FormControll->OpenTable(6, FMat.get()))
    Messages::ShowError(QStringLiteral("Lieferantenpreise konnten nicht geöffnet werden!"));
  FPage = std::make_unique<TLiefPreisPage>(FLip.get(), FMat.get());

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QHBoxLayout;
  auto addButton = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    FButtons << b;
    return b;
  };
  addButton("Suchen", QStringLiteral("&Suchen"), QStringLiteral("Artikel suchen!"));
  addButton("NeueZuweisung", QStringLiteral("Neue Zuweisung"),
            QStringLiteral("Neue Lieferantenpreise anlegen, oder F2 in der Tabelle! "));
  bar->addStretch(1);
  addButton("Uebernehmen", QStringLiteral("&Übernehmen"),
            QStringLiteral("Lieferant übernehmen!|Lieferant als Hauptlieferant übernehmen!"));
  addButton("Beenden", QStringLiteral("B&eenden"), QStringLiteral("Lieferantenpreise beenden!"));
  root->addLayout(bar);

  FSuchPanel = new QWidget(this);
  auto* search = new QHBoxLayout(FSuchPanel);
  search->setContentsMargins(0, 0, 0, 0);
  FSuchArtikel = new QLineEdit(FSuchPanel);
  FSuchArtikel->setMaxLength(15);
  FSuchArtikel->setToolTip(QStringLiteral("Bitte die Artikelnummer angeben!"));
  FSuchBestell = new QLineEdit(FSuchPanel);
  FSuchBestell->setMaxLength(15);
  FSuchBestell->setToolTip(QStringLiteral("Bitte die Bestellnummer angeben!"));
  search->addWidget(new QLabel(QStringLiteral("Artikelnr.:"), FSuchPanel));
  search->addWidget(FSuchArtikel);
  search->addWidget(new QLabel(QStringLiteral("Bestellnr.:"), FSuchPanel));
  search->addWidget(FSuchBestell);
  FSuchArtikel->installEventFilter(this);
  FSuchBestell->installEventFilter(this);
  FSuchPanel->hide();
  root->addWidget(FSuchPanel);

  FModel = new TLiefPreisModel(FPage.get(), this);
  // Lets the model announce the first change of a row without knowing the window.
  FModel->OnBeginEdit = [this](int row) { BeginEdit(row); };
  FGrid = new QTableView(this);
  FGrid->setModel(FModel);
  FGrid->setItemDelegate(new TLiefPreisDelegate(FModel, FGrid));
  FGrid->verticalHeader()->hide();
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setToolTip(QString::fromUtf8(kHintBrowse));
  FGrid->installEventFilter(this);
  root->addWidget(FGrid, 1);
  // Connected after setModel, because the view gets its selection model there and an earlier one
  // would be replaced.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) { CurrentRowChanged(now.row(), before.row()); });
  // A double click chooses the row when the window is opened for choosing; in edit mode it opens
  // the cell editor instead.
  connect(FGrid, &QTableView::doubleClicked, this, [this] {
    if (FEditFlag == 0) TakeOverClick();
  });

  connect(Button("Suchen"), &QToolButton::clicked, this, [this] {
    FSuchPanel->show();
    FSuchArtikel->setFocus();
  });
  connect(Button("NeueZuweisung"), &QToolButton::clicked, this, &TLief_Preis::NeueZuweisungClick);
  connect(Button("Uebernehmen"), &QToolButton::clicked, this, &TLief_Preis::TakeOverClick);
  connect(Button("Beenden"), &QToolButton::clicked, this, &TLief_Preis::BeendenClick);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
}

TLief_Preis::~TLief_Preis() {
  FLip->Close();
  FMat->Close();
}

// Gives null for an unknown name, and the callers use the result unchecked, so the names they pass
// must be those given to addButton.
QToolButton* TLief_Preis::Button(const QString& name) const {
  for (QToolButton* b : FButtons)
    if (b->objectName() == name) return b;
  return nullptr;
}

QString TLief_Preis::GridHint() const { return FGrid->toolTip(); }

// Takes over the caller's values and, for a choice, reads the rows before the window is shown.
// Three suppliers give result 3; a single one is taken over into Result at once and leaves result
// at -1, as does an empty page.
void TLief_Preis::Prepare(TVAccess* callerAccess, int& result, const QString& preisEinheit,
                          const QString& bezeichnung, const QString& liefNr, const QString& artikelNr, int editFlag,
                          bool currency, int keyNumber) {
  TLiefPreisPage& p = *FPage;
  p.CallerAccess = callerAccess;
  p.PreisEinheit = preisEinheit;
  p.Bezeichnung = bezeichnung;
  p.LiefNr = liefNr.trimmed();
  p.ArtikelNr = artikelNr.trimmed();
  p.Currency = currency;
  p.EuroKurs = BTRVI::EuroKurs;
  p.KeyNumber = keyNumber;
  FEditFlag = editFlag;
  FLip->SetIndexNumber(keyNumber);
  FModel->Editable = editFlag == 1;
  result = -1;
  // In edit mode nothing is read yet; FormShow does that when the window appears.
  if (editFlag != 0) return;
  p.FirstPage();
  FModel->Reset();
  if (p.Gelesen() == 1) Result = p.TakeOver(0);
  else if (p.Gelesen() > 1) result = p.Gelesen();
}

void TLief_Preis::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FShown) FormShow();
}

// Runs at the first showing only, so hiding and showing the window again does not throw away the
// page or an open row.
void TLief_Preis::FormShow() {
  if (FShown) return;
  FShown = true;
  FPosition->RestorePosition();
  FEditRow = -1;
  Disarm();
  FSuchPanel->hide();
  Button("Suchen")->hide();
  Button("NeueZuweisung")->hide();
  // In the supplier view there is no main supplier to take over, so the search takes that button's
  // place.
  if (FPage->SupplierView()) {
    Button("Uebernehmen")->hide();
    Button("Suchen")->show();
  }
  // Prepare has already read the rows for a choice; for editing they are read here, and single
  // cells instead of whole rows can be selected.
  if (FEditFlag == 1) {
    FPage->FirstPage();
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  } else {
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  // Each column at least as wide as its head ("Lieferantenname", "Materialbezeichnung").
  QHeaderView* heads = FGrid->horizontalHeader();
  for (int c = 0; c < FModel->columnCount(); ++c)
    heads->resizeSection(c, std::max(heads->sectionSize(c), heads->sectionSizeHint(c)));
  ShowPage();
  FGrid->setFocus();
}

// Without a current cell it answers 0, so callers can use the result as a row index directly.
int TLief_Preis::CurrentRow() const {
  const QModelIndex i = FGrid->currentIndex();
  return i.isValid() ? i.row() : 0;
}

void TLief_Preis::ShowPage(int column) {
  // Setting the current cell below would otherwise count as the user leaving a row, and
  // CurrentRowChanged would ask about saving.
  FMoving = true;
  FModel->Reset();
  FGrid->setCurrentIndex(FModel->index(0, column));
  FMoving = false;
  UpdateNewAssignment();
}

void TLief_Preis::UpdateNewAssignment() {
  Button("NeueZuweisung")->setVisible(FEditFlag == 1 && FPage->Row(CurrentRow()).Empty());
}

// Takes back the first press of the delete key. ArmedRow is reset before the repaint is announced,
// otherwise the row would be drawn red again.
void TLief_Preis::Disarm() {
  if (FModel->ArmedRow < 0) return;
  const int row = FModel->ArmedRow;
  FModel->ArmedRow = -1;
  emit FModel->dataChanged(FModel->index(row, 0), FModel->index(row, lpColumnCount - 1));
  FGrid->setToolTip(QString::fromUtf8(FEditFlag == 1 ? kHintEdit : kHintBrowse));
}

// Called for each changed cell, but only the first one of a row counts: later calls return at once
// and keep the record found before any change was made.
void TLief_Preis::BeginEdit(int row) {
  if (FEditRow >= 0 || FEditFlag != 1) return;
  FEditPosition = FPage->LookUp(FPage->Row(row));
  FEditNew = FEditPosition == 0;
  FEditRow = row;
}

// Closes the open row and returns false only if a wanted save failed. True also covers a change
// the user declined, so FRowSaved tells whether something was really written.
bool TLief_Preis::LeaveRow() {
  FRowSaved = false;
  if (FEditRow < 0) return true;
  const int row = FEditRow;
  TLiefPreisRow& r = FPage->Row(row);
  // A new row with neither article nor supplier holds nothing to store and is closed without a
  // question.
  if (FEditNew && r.ArtikelNr.trimmed().isEmpty() && r.LiefNr.trimmed().isEmpty()) {
    FEditRow = -1;
    return true;
  }
  const bool yes = Messages::AskYesNo(FEditNew ? QStringLiteral("Neuen Datensatz speichern!?")
                                                : QStringLiteral("Datenänderung speichern!?"));
  if (yes) {
    // A refused write is reported and the row stays open for a correction.
    if (FPage->SaveRow(r, FEditNew, FEditPosition) != 0) return false;
    // After an insert the row had position 0; with the new position a further edit finds the
    // record instead of adding a second one.
    r.Position = FLip->Position();
    FRowSaved = true;
  } else if (FEditNew) {
    FPage->FirstPage();
    FModel->Reset();
  } else {
    // The typed values are already in the row, so declining means reading the page again from the
    // file.
    FPage->RereadPage();
    FModel->Reset();
  }
  FEditRow = -1;
  FGrid->setToolTip(QString::fromUtf8(kHintEdit));
  return true;
}

// A move to another row first settles the open one. If its save is refused, the cursor goes back
// to it, with FMoving set so that this move does not start the same check again.
void TLief_Preis::CurrentRowChanged(int row, int previous) {
  if (FMoving) return;
  if (row != previous) Disarm();
  if (FEditRow >= 0 && row != FEditRow && !LeaveRow()) {
    FMoving = true;
    FGrid->setCurrentIndex(FModel->index(FEditRow, FGrid->currentIndex().column()));
    FMoving = false;
  }
  UpdateNewAssignment();
}

void TLief_Preis::CommitOpenEditor() {
  const QModelIndex current = FGrid->currentIndex();
  QWidget* editor = current.isValid() ? FGrid->indexWidget(current) : nullptr;
  if (!editor) return;
  // Commit comes before close, since closing alone would drop the typed text. The commit passes
  // through setData and can open a row, so FEditRow is looked at only afterwards.
  emit FGrid->itemDelegate()->commitData(editor);
  emit FGrid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TLief_Preis::TakeOverClick() {
  // The button takes no focus, so the value typed last may still sit in its cell editor and
  // the row may not be stored yet: both are settled first, and the row is handed back as it
  // was saved. A row the user does not save is not taken over; the window stays open.
  CommitOpenEditor();
  if (FEditRow >= 0) {
    const TLiefPreisRow& r = FPage->Row(FEditRow);
    // Worked out before LeaveRow, which closes the edit and may read the page again. A blank new
    // row is never saved, so FRowSaved alone would wrongly hold the window open.
    const bool blank = FEditNew && r.ArtikelNr.trimmed().isEmpty() && r.LiefNr.trimmed().isEmpty();
    if (!LeaveRow() || (!blank && !FRowSaved)) return;
  }
  Result = FPage->TakeOver(CurrentRow());
  accept();
}

// The result is emptied first, because Prepare may already have filled it with a single supplier.
// A pending change is still asked for in done.
void TLief_Preis::BeendenClick() {
  Result = TLiefPreisResult{};
  reject();
}

// Fills an empty row from a search: in the article view a supplier is picked, in the supplier view
// a material. A row open elsewhere is settled first, because only one row can be open at a time.
void TLief_Preis::NeueZuweisungClick() {
  const int row = CurrentRow();
  if (FEditFlag != 1 || !FPage->Row(row).Empty()) return;
  if (FEditRow >= 0 && FEditRow != row && !LeaveRow()) return;
  TSearchDialogCall call;
  if (!FPage->SupplierView()) {
    call.SuchKZ = QLatin1Char('K');
    if (!ShowSearchDialog(this, call)) return;
    FPage->FillFromSupplier(row, call.ResultNumber, BTRVI::Anschrift12 == 2 ? call.ResultText[2] : call.ResultText[1]);
  } else {
    call.SuchKZ = QLatin1Char('M');
    if (!ShowSearchDialog(this, call)) return;
    // The search returns just the number, so the material is read here for FillFromMaterial to
    // copy from.
    FMat->ClearBuffer();
    FMat->SetFieldValue(QStringLiteral("M_Konto"), call.ResultNumber.trimmed());
    FMat->SetIndexNumber(0);
    if (FMat->GetEqual() != 0) return;
    FPage->FillFromMaterial(row);
  }
  // The fill goes straight into the row and not through setData, so the row has to be opened as
  // new by hand; otherwise LeaveRow would not offer to save it.
  FEditRow = row;
  FEditNew = true;
  FEditPosition = 0;
  emit FModel->dataChanged(FModel->index(row, 0), FModel->index(row, lpColumnCount - 1));
  UpdateNewAssignment();
}

void TLief_Preis::InsertKey() {
  // The open row is settled first, because the shift below would leave FEditRow pointing at
  // another row.
  if (FEditFlag != 1 || !LeaveRow()) return;
  FPage->InsertEmpty(CurrentRow());
  FModel->Reset();
  UpdateNewAssignment();
}

// Deleting takes two presses and a question: the first press marks the row red, the second on the
// same row asks and deletes. Moving to another row takes the mark back.
void TLief_Preis::DeleteKey() {
  if (FEditFlag != 1) return;
  const int row = CurrentRow();
  // A copy, since removing the row moves the following ones into its place.
  const TLiefPreisRow r = FPage->Row(row);
  // An empty row has no record, so it is removed from the page at once.
  if (r.Empty()) {
    if (FEditRow == row) FEditRow = -1;
    FPage->RemoveRow(row);
    FModel->Reset();
    return;
  }
  if (FModel->ArmedRow != row) {
    Disarm();
    FModel->ArmedRow = row;
    emit FModel->dataChanged(FModel->index(row, 0), FModel->index(row, lpColumnCount - 1));
    FGrid->setToolTip(QString::fromUtf8(kHintArmed));
    return;
  }
  const int position = FPage->LookUp(r);
  if (position != 0 && Messages::AskYesNo(QStringLiteral("Lieferantenpreis löschen!?")) &&
      FPage->DeleteRecord(row, position) == 0) {
    if (FEditRow == row) FEditRow = -1;
    FModel->Reset();
  }
  // Reached after a declined question or a failed delete as well, so the next attempt starts again
  // with the first press.
  Disarm();
}

// Pages only once the open row is settled, as the rows are replaced. The column is kept and the
// cursor goes to the first row; at either end the page stays as it is.
void TLief_Preis::PageKey(bool down) {
  if (!FPage->SupplierView() || !LeaveRow()) return;
  const int column = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : 0;
  if ((down ? FPage->NextPage() : FPage->PreviousPage()) == 0) ShowPage(column);
}

// A refused save stops the search and leaves the panel open with the number typed.
void TLief_Preis::SearchEntered(bool order) {
  if (!LeaveRow()) return;
  if (order) FPage->SearchOrder(FSuchBestell->text());
  else FPage->SearchArticle(FSuchArtikel->text());
  ShowPage(order ? lpBestell : 0);
  FSuchPanel->hide();
  FGrid->setFocus();
}

// Returning true keeps the key from the widget. Escape in a search field therefore closes just the
// panel and not the whole window.
bool TLief_Preis::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  if (watched == FSuchArtikel || watched == FSuchBestell) {
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      SearchEntered(watched == FSuchBestell);
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      FSuchPanel->hide();
      FGrid->setFocus();
      return true;
    }
    return false;
  }
  if (watched != FGrid) return QDialog::eventFilter(watched, e);
  const bool shift = k->modifiers() & Qt::ShiftModifier;
  switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const TLiefPreisRow& r = FPage->Row(CurrentRow());
      if (FEditFlag == 1 && !r.ArtikelNr.isEmpty() && !r.LiefNr.isEmpty()) TakeOverClick();
      return true;
    }
    case Qt::Key_Escape:
      // Handled here and not left to QDialog, so that Result is emptied as with the button.
      BeendenClick();
      return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      // Without Shift the grid scrolls within the page as usual.
      if (!shift) return false;
      PageKey(k->key() == Qt::Key_PageDown);
      return true;
    case Qt::Key_Insert:
      InsertKey();
      return true;
    case Qt::Key_Delete:
      DeleteKey();
      return true;
    case Qt::Key_F2:
      NeueZuweisungClick();
      return true;
    default:
      return false;
  }
}

// Accept and reject both end here, so the check holds for each way of closing. After a take-over
// the row is already settled and no second question appears.
void TLief_Preis::done(int result) {
  // A pending change is asked for before the window goes; a refused write keeps it open.
  if (FEditFlag == 1 && FEditRow >= 0 && !LeaveRow()) return;
  if (FShown) FPosition->SavePosition();
  QDialog::done(result);
}

// ---- the callers' entry ----

void SetLief_PreisHook(std::function<bool(QWidget*, TLiefPreisCall&)> hook) { gHook = std::move(hook); }

// Opens the price window for a caller, or settles the matter without showing it, and returns
// whether something was taken.
bool ShowLief_Preis(QWidget* owner, TLiefPreisCall& call) {
  if (gHook) return gHook(owner, call);
  TLief_Preis w(owner);
  // Prepare has no parameter for the supplier's name, which the page needs when new rows are
  // filled.
  w.Page().LiefName = call.LiefName;
  int result = -1;
  w.Prepare(call.CallerAccess, result, call.PreisEinheit, call.Bezeichnung, call.LiefNr, call.ArtikelNr,
            call.EditFlag, call.Currency, call.KeyNumber);
  call.PrepareResult = result;
  // With ShowOnlyOnChoice the window appears only if Prepare found several rows. For one supplier
  // result is -1, the window is skipped and w.Result already holds that row.
  if (!call.ShowOnlyOnChoice || result >= 0) {
    Lief_Preis = &w;
    w.exec();
    Lief_Preis = nullptr;
  }
  call.Result = w.Result;
  return call.Taken();
}
