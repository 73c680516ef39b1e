#pragma once
// The rules behind the position band's marks, menus and keys, apart from the band's widgets so
// that they run without a display: what a print status shows, which status a menu caption
// means, the supplement mark on the number, the number edit's colours, the quantity's decimals
// by unit, the unit typed as a digit, and the items of the number and quantity menus. The band
// (TZRPosBand) applies them to its controls.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace PosBandMarks {

// Where each menu opens above the cursor.
constexpr int kBandMenuOffset = 100;
constexpr int kNumberMenuOffset = 50;
constexpr int kUnitMenuOffset = 185;
constexpr int kQuantityItemHeight = 23;  // the quantity menu opens this times its item count above
constexpr int kMarkedColour = 15658734;  // #EEEEEE, a band marked for copying
constexpr int kStatusHeight = 32;

enum class TShow { Unchanged, Shown, Hidden };
enum class TEpLabel { Unchanged, Freed, Created, EP };

// What a print status makes of the band's controls; Known is false for a value that changes no
// control (1, 6, 8, 9, 10 and others).
struct TStatusLook {
  bool Known = false;
  QString Marker;        // empty: no marker label
  TShow Total = TShow::Unchanged;
  TEpLabel EpLabel = TEpLabel::Unchanged;
  bool UnitPriceShown = false;  // status 0 shows the unit-price edit again
  bool Height32 = false;
};
TStatusLook StatusLook(int status);

// The status a caption of the status menu sets: "rücksetzen" and anything unknown give 0.
int StatusFromCaption(const QString& caption);
QStringList StatusCaptions();  // the menu's items in their order
// Leaving the alternative status tells the editor (the position may belong to an alternative title).
inline bool LeavesAlternative(int oldStatus, int newStatus) { return oldStatus == 3 && newStatus != 3; }

// "Nachtrag": the number with its "N" (empty number: nothing happens, Changed false).
struct TSupplement {
  bool Changed = false;
  QString Number;
  QString Warning;  // shown, the mark is set all the same
};
TSupplement MarkSupplement(const QString& number);
// Whether "Nachtrag rücksetzen" takes the mark away; the "N" stays.
bool CanUnmarkSupplement(const QString& number, bool setHere, bool numberSilver);

struct TNumberColours {
  QColor Text;
  bool Bold = false;
  QColor Background;
};
// Written out: blue (bold when numbered); supplement: silver; mobile measurement: aqua.
TNumberColours NumberColours(bool writtenOut, bool numberedWrittenOut, bool supplement, int aufmassMobil);

// The quantity's picture mask for the unit: three decimals for no unit and units starting with
// blank, "%", "C", "G", "K" or "T" (upper-cased), else two.
QString QuantityMask(const QString& unit);

// A digit typed at the start of the unit edit names unit n of the ten (0 = unit 10); nothing
// for other characters or another caret place.
std::optional<int> UnitNumberFromKey(QChar typed, int caret);

// The number menu's article item by KENNUNG ("Mat.-Nr: 4711", ... "manuell").
QString ArticleCaption(const QString& kennung, const QString& posKonto);
// The text a click on the article item puts on the clipboard: behind the first ":", trimmed.
QString CopyMenuValue(const QString& caption);

// The quantity menu's items (none for the unit "%").
QStringList QuantityMenuItems(const QString& kennung, const QString& posKonto, const QString& unit);

// The position the store-as windows take over. The band re-reads its record first; when that
// read fails, the numbers the band remembers serve rather than whatever the buffer holds, and a
// band without a record position hands over the placeholder number "99999999".
struct TStoreAsKey {
  QString KommNr, LosNr, TitelNr, PosNr;
  QChar Kennung;
};
TStoreAsKey StoreAsKey(bool reReadOk, int32_t recordPosition, const TStoreAsKey& record, const TStoreAsKey& remembered);
// The net fields of price level 1 a window takes: material NETTO11, NETTO21; service NETTO11 to NETTO51.
QStringList StoreAsNetFields(bool material);

}  // namespace PosBandMarks
