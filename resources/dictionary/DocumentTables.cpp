// Record layouts of the project documents: the head (KZ_FKT_1.DAT, one record per project) and
// the element chain (KZ_LTP_1.DAT), read through five views that share a common head of 115
// bytes and differ in the rest of the record.
//
// The layouts have long numbered families (MENGE01 ... MENGE41, NETTO11 ... NETTO103), so they
// are built once at start-up by a small builder: every row names the offset it starts at, and
// the builder refuses a row that does not start where the one before ended, so each row reads
// against the record layout and no byte goes missing.

#include "TableDefinitions.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace servalo::dictionary {
namespace {

// Collects the rows of one record layout in offset order. FEnd moves along with each row, and each
// row is held against it; the calls return the object itself, so a layout reads as one chain that
// Done closes.
class TLayout {
 public:
  explicit TLayout(uint16_t recordLength) : FLength(recordLength) {}

  // KZ at offset 0 with size 1 moves FEnd to 1, so the next row has to say 1. A gap or an overlap
  // throws and names the row. The name is copied into Names() because the field definition holds
  // only a view, and the callers often pass a string that dies at the end of the statement.
  TLayout& Field(uint16_t offset, std::string_view name, uint8_t type, uint16_t size) {
    if (offset != FEnd) throw std::logic_error("layout row " + std::string(name) + " does not start at " + std::to_string(FEnd));
    FFields.push_back({Names().emplace_back(name), type, offset, size});
    FEnd = uint16_t(offset + size);
    return *this;
  }
  // count fields of one size, named prefix + the number (from first on), with digits digits.
  TLayout& Numbered(uint16_t offset, std::string_view prefix, int first, int count, int digits, uint8_t type,
                    uint16_t size) {
    for (int i = 0; i < count; ++i) {
      // digits is a minimum width: with 2, number 1 becomes "01" and 41 stays "41"; a longer
      // number is not cut.
      std::string n = std::to_string(first + i);
      while (int(n.size()) < digits) n.insert(n.begin(), '0');
      // MENGE in the position view starts at 115 with 41 reals of 6 bytes: MENGE41 lies at 115 +
      // 40 x 6 = 355 and the family ends at 361, where the next row starts.
      Field(uint16_t(offset + i * size), std::string(prefix) + n, type, size);
    }
    return *this;
  }
  // A family over cost type t = 1..types and price level l = 1..3, t varying slowest:
  // prefix + t + l (NETTO11, NETTO12, NETTO13, NETTO21, ..., NETTO103).
  TLayout& Levels(uint16_t offset, std::string_view prefix, int types, uint8_t type, uint16_t size) {
    // Counts on through both loops, so it is the field's place in the family. For NETTO in the
    // position view, t = 10 and l = 2 give i = 28 and offset 461 + 28 x 6 = 629. The last digit of
    // a name is the price level, the digits before it the cost type.
    int i = 0;
    for (int t = 1; t <= types; ++t)
      for (int l = 1; l <= 3; ++l, ++i)
        Field(uint16_t(offset + i * size), std::string(prefix) + std::to_string(t) + std::to_string(l), type, size);
    return *this;
  }

  // Field finds gaps between rows; this finds bytes missing or surplus at the end. Without it a
  // layout that stops short would pass unnoticed.
  std::vector<TFieldDef> Done() const {
    if (FEnd != FLength) throw std::logic_error("layout ends at " + std::to_string(FEnd));
    return FFields;
  }

 private:
  // The names live as long as the program; string_views into a deque stay valid.
  static std::deque<std::string>& Names() {
    // A deque does not move its elements when it grows at the end. In a vector, short names would
    // move along with their string objects and leave the views dangling. Names are not shared:
    // those of the common head are stored once for each view.
    static std::deque<std::string> names;
    return names;
  }

  // The record length the rows must add up to, tested in Done.
  uint16_t FLength;
  // End of the last row, which is the offset the next row must state.
  uint16_t FEnd = 0;
  std::vector<TFieldDef> FFields;
};

// One length for the five chain views, since they describe records of the same file. Each view
// closes with spare fields that fill it up to this size.
constexpr uint16_t kChainLength = 1498;
constexpr uint16_t kHeadLength = 2018;
// Elements without a number of their own carry their record position as POSNR, and text
// positions key their texts by POSNR too; positions start above every number a user types.
constexpr uint32_t kChainFirstRecordId = 1000000;

// The 115 bytes every element shares.
TLayout ChainHead() {
  // The last row ends at 88 + 27 = 115, so each view goes on with a row at 115. The layout is
  // returned by value, and every view extends a copy of its own.
  TLayout l(kChainLength);
  l.Field(0, "KZ", dtString, 1)
      .Field(1, "VOR", dtInteger, 4)
      .Field(5, "SELBST", dtInteger, 4)
      .Field(9, "NAECHST", dtInteger, 4)
      .Field(13, "KOMMNR", dtLString, 11)
      .Field(24, "LOSNR", dtLString, 3)
      .Field(27, "TITELNR", dtLString, 11)
      .Field(38, "POSNR", dtLString, 11)
      .Field(49, "KENNUNG", dtString, 1)
      // Raised by 99 while a renumbering sets an element aside and by 128 for copy numbering:
      // unsigned, so both fit and the stored byte stays as it is.
      .Field(50, "ART", dtUnsigned, 1)
      .Field(51, "POS_KONTO", dtLString, 16)
      .Field(67, "GRUPPE", dtLString, 11)
      .Field(78, "TDATUM", dtDate, 4)
      .Numbered(82, "DUMMY", 1, 6, 1, dtInteger, 1)
      .Field(88, "TGL_KONTO", dtLString, 27);
  return l;
}

// The fields from AUSSCHREIB at 963 to NACHTRAG at 979 have counterparts with the prefix TXP_ in
// the text view, at the same offsets and with the same types and sizes. Move or resize them in
// both views together, otherwise the same bytes are read differently depending on the view.
std::vector<TFieldDef> PositionFields() {
  TLayout l = ChainHead();
  // The families over cost type and price level differ in size: ten types make 30 reals or 180
  // bytes (461 to 641), five types make 15 reals or 90 bytes (641 to 731, then 731 to 821).
  l.Numbered(115, "MENGE", 1, 41, 2, dtReal6, 6)
      .Field(361, "POSBEZ1", dtLString, 41)
      .Field(402, "POSBEZ2", dtLString, 41)
      .Field(443, "EM", dtLString, 6)
      .Field(449, "EPREIS", dtReal6, 6)
      .Field(455, "GESAMT", dtReal6, 6)
      .Levels(461, "NETTO", 10, dtReal6, 6)
      .Levels(641, "ZEIT", 5, dtReal6, 6)
      .Levels(731, "FAKTOR", 5, dtReal6, 6)
      .Numbered(821, "KALKON", 1, 3, 1, dtLogical, 1)
      .Numbered(824, "FESTON", 1, 3, 1, dtLogical, 1)
      .Numbered(827, "FESTGR", 1, 3, 1, dtInteger, 1)
      .Numbered(830, "VKON", 1, 3, 1, dtLogical, 1)
      .Numbered(833, "PREIS", 1, 3, 1, dtReal6, 6)
      .Numbered(851, "STDLOHN", 1, 3, 1, dtReal6, 6)
      .Field(869, "PREISEINH", dtReal6, 6)
      .Field(875, "MENGENEINHEIT", dtReal6, 6)
      .Field(881, "RECEINHEIT", dtReal6, 6)
      .Field(887, "VP_KOMMNR", dtLString, 11)
      .Field(898, "VP_LOSNR", dtLString, 3)
      .Field(901, "VP_TITELNR", dtLString, 11)
      .Field(912, "VP_POSNR", dtLString, 11)
      .Field(923, "VP_KENNUNG", dtString, 1)
      .Field(924, "BP_KOMMNR", dtLString, 11)
      .Field(935, "BP_LOSNR", dtLString, 3)
      .Field(938, "BP_TITELNR", dtLString, 11)
      .Field(949, "BP_POSNR", dtLString, 11)
      .Field(960, "BP_KENNUNG", dtString, 1)
      .Field(961, "VON_BIS_ART", dtString, 1)
      .Field(962, "VON_BIS_KZ", dtString, 1)
      .Field(963, "AUSSCHREIB", dtLString, 11)
      .Field(974, "STATLMFGS", dtInteger, 1)
      .Field(975, "STATDR", dtInteger, 1)
      .Field(976, "STATM", dtInteger, 1)
      .Field(977, "STATB", dtInteger, 2)
      .Field(979, "NACHTRAG", dtLogical, 1)
      .Field(980, "MITPUNKT", dtReal6, 6)
      .Field(986, "MWST", dtInteger, 1)
      .Numbered(987, "WERKSTOFF_ZU", 1, 4, 1, dtReal6, 6)
      .Field(1011, "MATLAGERNR", dtLString, 11)
      .Field(1022, "TGP_PERKONTO", dtLString, 11)
      .Field(1033, "AKKORD_T_ART", dtInteger, 1)
      .Field(1034, "AKKORD_PREIS", dtReal6, 6)
      .Field(1040, "UNTERPOSNR", dtInteger, 4)
      .Field(1044, "UNTERPOS", dtInteger, 1)
      .Field(1045, "KONTOVLA", dtLString, 16)
      .Field(1061, "BEZVLA", dtLString, 41)
      .Field(1102, "LIEFERNR", dtLString, 11)
      .Field(1113, "RTF_Text", dtString, 200)
      .Field(1313, "isTXT", dtInteger, 2)
      .Field(1315, "isPMA", dtInteger, 2)
      .Field(1317, "isMAS", dtInteger, 2)
      .Field(1319, "isRTF", dtInteger, 2)
      .Numbered(1321, "SD", 1, 20, 2, dtReal6, 6)
      .Field(1441, "StatAnz", dtString, 10)
      .Field(1451, "ID", dtInteger, 2)
      .Field(1453, "Parent", dtInteger, 2)
      .Field(1455, "Ausgeschrieben", dtInteger, 1)
      .Field(1456, "D2", dtString, 31)
      .Field(1487, "AusNrID", dtInteger, 4)
      .Field(1491, "AufmassMobil", dtInteger, 1)
      .Field(1492, "Filler", dtString, 6);
  return l.Done();
}

// Holds up to ten text lines where a position has its quantities and prices. FILLER_A takes up 38
// bytes, 925 to 963, so that the TXP_ fields land on the offsets of their counterparts in the
// position view.
std::vector<TFieldDef> TextFields() {
  TLayout l = ChainHead();
  // Each line takes 81 bytes, a length byte and up to 80 characters; ten of them run from 115 to
  // 925.
  l.Numbered(115, "LINE", 1, 10, 2, dtLString, 81)
      .Field(925, "FILLER_A", dtString, 38)
      .Field(963, "TXP_AUSSCHREIB", dtLString, 11)
      .Field(974, "TXP_STATLMFGS", dtInteger, 1)
      .Field(975, "TXP_STATDR", dtInteger, 1)
      .Field(976, "TXP_STATM", dtInteger, 1)
      .Field(977, "TXP_STATB", dtInteger, 2)
      .Field(979, "TXP_NACHTRAG", dtLogical, 1)
      .Field(980, "FILLER_B", dtString, 26)
      .Field(1006, "GUELTIGEANZAHL", dtInteger, 1)
      .Field(1007, "Pic_Top", dtInteger, 2)
      .Field(1009, "Pic_Left", dtInteger, 2)
      .Field(1011, "Pic_Width", dtInteger, 2)
      .Field(1013, "Pic_Hight", dtInteger, 2)
      .Field(1015, "Wert", dtReal6, 6)
      .Field(1021, "RechnNr", dtString, 10)
      .Field(1031, "TRechnNr", dtInteger, 2)
      .Field(1033, "dd1", dtString, 174)
      .Field(1207, "dd2", dtString, 200)
      .Field(1407, "dd3", dtString, 91);
  return l.Done();
}

// After the common head this view has its own meaning for the bytes: offset 115 begins T_BEZ1 here
// but MENGE01 in the position view. A record must therefore be read through the view that fits its
// kind.
std::vector<TFieldDef> TitleFields() {
  TLayout l = ChainHead();
  // The spare rest is cut into dd1, then dd2 to dd5 numbered from 2, then dd6: 444 + 197 = 641,
  // 641 + 4 x 200 = 1441, 1441 + 57 = 1498.
  l.Field(115, "T_BEZ1", dtLString, 51)
      .Field(166, "T_BEZ2", dtLString, 51)
      .Numbered(217, "T_STDLOHN", 1, 3, 1, dtReal6, 6)
      .Numbered(235, "T_AUFAB", 1, 3, 1, dtReal6, 6)
      .Levels(253, "T_MULTIPL", 10, dtReal6, 6)
      .Numbered(433, "T_KALKON", 1, 3, 1, dtLogical, 1)
      .Numbered(436, "T_FESTON", 1, 3, 1, dtLogical, 1)
      .Field(439, "T_STATUS", dtInteger, 1)
      .Field(440, "T_NTDRUCK", dtLogical, 1)
      .Numbered(441, "T_AufAbProz", 1, 3, 1, dtLogical, 1)
      .Field(444, "dd1", dtString, 197)
      .Numbered(641, "dd", 2, 4, 1, dtString, 200)
      .Field(1441, "dd6", dtString, 57);
  return l.Done();
}

// The same rates and multipliers as in the title view come at other offsets here, L_MULTIPL at 133
// against T_MULTIPL at 253, so these bytes cannot be copied from one view to the other as a block.
std::vector<TFieldDef> LotFields() {
  TLayout l = ChainHead();
  // L_MULTIPL has 10 x 3 reals, 180 bytes, and ends at 313; the five texts of 41 bytes run from
  // 315 to 520, and the spare fields fill 520 to 1498.
  l.Numbered(115, "L_STDLOHN", 1, 3, 1, dtReal6, 6)
      .Levels(133, "L_MULTIPL", 10, dtReal6, 6)
      .Field(313, "L_STATUS_N_U", dtInteger, 1)
      .Field(314, "L_DRUCK", dtLogical, 1)
      .Numbered(315, "L_BEZ", 1, 5, 1, dtLString, 41)
      .Numbered(520, "dd", 1, 4, 1, dtString, 200)
      .Field(1320, "dd5", dtString, 178);
  return l.Done();
}

// Three families of five reals stand one behind the other at 308, 338 and 368, 30 bytes each, and
// end at 398. The spare fields from 404 are numbered with two digits, zd01 to zd05, so that zd06
// continues the row.
std::vector<TFieldDef> PartPaymentFields() {
  TLayout l = ChainHead();
  l.Field(115, "RECHNNR", dtLString, 11)
      .Field(126, "TEILBETRAG", dtReal6, 6)
      .Field(132, "MWSTPRO", dtReal6, 6)
      .Field(138, "MWSTBETRAG", dtReal6, 6)
      .Field(144, "SICHPRO", dtReal6, 6)
      .Field(150, "SICHERHEIT", dtReal6, 6)
      .Field(156, "RABPRO", dtReal6, 6)
      .Field(162, "RABATT", dtReal6, 6)
      .Field(168, "REDATUM", dtLString, 9)
      .Field(177, "ZAHLRECH", dtReal6, 6)
      .Field(183, "ZAHLRAB", dtReal6, 6)
      .Field(189, "ZAHLNETTO", dtReal6, 6)
      .Field(195, "ZAHLMWST", dtReal6, 6)
      .Field(201, "ZAHLBRUTTO", dtReal6, 6)
      .Field(207, "ZAHLSICH", dtReal6, 6)
      .Field(213, "ZAHLBETRAG", dtReal6, 6)
      .Field(219, "SKONTOPROZ", dtReal6, 6)
      .Field(225, "SKONTOBTR", dtReal6, 6)
      .Field(231, "ZAHLDATUM", dtLString, 9)
      .Field(240, "BEMERKUNG", dtLString, 41)
      .Field(281, "VERBUCHT", dtLogical, 1)
      .Field(282, "R_ART", dtString, 1)
      .Field(283, "RABART", dtString, 1)
      .Field(284, "RABLPROZ", dtReal6, 6)
      .Field(290, "RABMPROZ", dtReal6, 6)
      .Field(296, "RABLZAHL", dtReal6, 6)
      .Field(302, "RABMZAHL", dtReal6, 6)
      .Numbered(308, "EINZELBTR", 1, 5, 1, dtReal6, 6)
      .Numbered(338, "EINZELMWSTPRO", 1, 5, 1, dtReal6, 6)
      .Numbered(368, "E_MWST_B", 1, 5, 1, dtReal6, 6)
      .Field(398, "GESNETTOBTR", dtReal6, 6)
      .Numbered(404, "zd", 1, 5, 2, dtString, 200)
      .Field(1404, "zd06", dtString, 94);
  return l.Done();
}

// Starts from an empty layout and not from ChainHead: the head lives in a file of its own, with
// its own record length of 2018 bytes.
std::vector<TFieldDef> HeadFields() {
  TLayout l(kHeadLength);
  // The four families MULTIPL, BRUTTO, NETTO and FAKTOR have seven cost types here, not ten: 21
  // reals or 126 bytes each, from 636 over 762, 888 and 1014 to 1140.
  l.Field(0, "KONTO", dtLString, 16)
      .Field(16, "KEY", dtLString, 11)
      .Field(27, "RECHNNR", dtLString, 11)
      .Field(38, "ANGEBOTSNR", dtLString, 11)
      .Field(49, "AUFTRAGSNR", dtLString, 11)
      .Field(60, "DELDATUM", dtLString, 8)
      .Field(68, "BEZEICHN", dtLString, 31)
      .Field(99, "DATUM", dtLString, 11)
      .Field(110, "ANREDE", dtLString, 31)
      .Field(141, "BRANCHE", dtLString, 31)
      .Field(172, "POSTFACH", dtLString, 31)
      .Field(203, "STRASSE", dtLString, 31)
      .Field(234, "ORT", dtLString, 31)
      .Field(265, "U_ZCHN", dtLString, 16)
      .Field(281, "I_ZCHN", dtLString, 16)
      .Numbered(297, "BETR", 1, 5, 1, dtLString, 51)
      .Field(552, "TEXTNAME1", dtLString, 9)
      .Field(561, "TEXTNAME2", dtLString, 9)
      .Field(570, "MITTELLOHN", dtReal6, 6)
      .Numbered(576, "ANGEBLOHN", 1, 3, 1, dtReal6, 6)
      .Numbered(594, "ZEIT", 1, 3, 1, dtReal6, 6)
      .Field(612, "AUFWBRUTTO", dtReal6, 6)
      .Field(618, "AUFWNETTO", dtReal6, 6)
      .Field(624, "AUFWZEIT", dtReal6, 6)
      .Field(630, "PROZBRUTTO", dtReal6, 6)
      .Levels(636, "MULTIPL", 7, dtReal6, 6)
      .Levels(762, "BRUTTO", 7, dtReal6, 6)
      .Levels(888, "NETTO", 7, dtReal6, 6)
      .Levels(1014, "FAKTOR", 7, dtReal6, 6)
      .Numbered(1140, "FESTGR", 1, 3, 1, dtInteger, 2)
      .Field(1146, "Ausgeschrieben", dtInteger, 1)
      .Field(1147, "AufmassMobil", dtInteger, 1)
      .Field(1148, "GAEB_mitPunkt", dtInteger, 1)
      .Field(1149, "ShowExpImp", dtInteger, 1)
      .Numbered(1150, "KALKON", 1, 3, 1, dtLogical, 1)
      .Numbered(1153, "FESTON", 1, 3, 1, dtLogical, 1)
      .Field(1156, "DRSTAT", dtInteger, 2)
      .Field(1158, "TRECHNR", dtInteger, 2)
      .Numbered(1160, "GRRABATT", 1, 5, 1, dtReal6, 6)
      .Field(1190, "SICHERHEIT", dtReal6, 6)
      .Field(1196, "MWST", dtReal6, 6)
      .Field(1202, "GRRABATTDM", dtReal6, 6)
      .Field(1208, "SH_BR_NE", dtInteger, 1)
      .Field(1209, "LIEFNR", dtLString, 9)
      .Field(1218, "TEILMASS", dtLogical, 1)
      .Field(1219, "AUFEBENE", dtInteger, 2)
      .Field(1221, "BuchungsKZ", dtInteger, 1)
      .Field(1222, "GEMKOSTEN", dtReal6, 6)
      .Field(1228, "GEMKOSTENDM", dtReal6, 6)
      .Field(1234, "SORTMERK", dtInteger, 1)
      .Field(1235, "LOESCHMERK", dtLogical, 1)
      .Field(1236, "VERTRETER", dtLString, 11)
      .Field(1247, "BESTELLDRK", dtInteger, 1)
      .Field(1248, "VOB_RECHN", dtLogical, 1)
      .Field(1249, "SCHLUSSRECHN", dtLogical, 1)
      .Field(1250, "BAUSTELLE", dtLString, 21)
      .Field(1271, "BAUHERR", dtLString, 21)
      .Field(1292, "ARCHITEKT", dtLString, 21)
      .Field(1313, "BORT", dtLString, 21)
      .Field(1334, "BSTRASSE", dtLString, 21)
      .Field(1355, "BTEL", dtLString, 16)
      .Field(1371, "ATEL", dtLString, 16)
      .Field(1387, "UTEL", dtLString, 16)
      .Field(1403, "ANFAHRT", dtReal6, 6)
      .Field(1409, "AUSLOESUNG", dtReal6, 6)
      .Field(1415, "BAUBEGIN", dtLString, 9)
      .Field(1424, "TERMIN", dtLString, 9)
      .Field(1433, "FAELLIG", dtLString, 9)
      .Field(1442, "BEMERKUNG", dtLString, 41)
      .Field(1483, "BUCHUNGKZ", dtInteger, 1)
      .Field(1484, "BESTELLSUMME", dtReal6, 6)
      .Field(1490, "ERSTEPOS", dtInteger, 4)
      .Field(1494, "KENNZ", dtString, 1)
      .Field(1495, "KUNDENKEY", dtLString, 31)
      .Field(1526, "REC_NR", dtInteger, 1)
      .Field(1527, "lfdLIEF_NR", dtInteger, 1)
      .Numbered(1528, "KLIMAWERT", 1, 11, 2, dtInteger, 2)
      .Field(1550, "GAEBLOSPUNKT", dtLString, 9)
      .Field(1559, "FAELLIG_TAGE", dtInteger, 1)
      .Field(1560, "REC_KOPIE", dtInteger, 1)
      .Field(1561, "AUFTRAG_UBER", dtLogical, 1)
      .Field(1562, "GUTSCHRNR", dtLString, 11)
      .Field(1573, "KOSTENSTELLE", dtInteger, 4)
      .Field(1577, "ADR_KZ", dtString, 1)
      .Field(1578, "NACHKLK", dtLogical, 1)
      .Field(1579, "GAEB_OS", dtLString, 10)
      .Field(1589, "AUSGELAGERT", dtLogical, 1)
      .Field(1590, "TR_BRUTTO", dtReal6, 6)
      .Field(1596, "TR_NETTO", dtReal6, 6)
      .Field(1602, "TR_ZEIT", dtReal6, 6)
      .Field(1608, "ANLTYPE", dtLString, 31)
      .Field(1639, "OBJ_GROESSE", dtInteger, 2)
      .Field(1641, "STORTANLVTR", dtLString, 11)
      .Field(1652, "LETZTENR", dtInteger, 4)
      .Field(1656, "MASSENART", dtInteger, 1)
      .Field(1657, "WARTFORM", dtLString, 9)
      .Field(1666, "STUFE", dtInteger, 1)
      .Field(1667, "KUPFERWERT", dtReal6, 6)
      .Field(1673, "PERVERBUCHT", dtLogical, 1)
      .Field(1674, "BESTELLFORM", dtInteger, 1)
      .Field(1675, "SkontoMerk", dtInteger, 4)
      .Field(1679, "RUECKFORMDummy", dtLString, 8)
      .Field(1687, "NrManuell", dtLogical, 1)
      .Field(1688, "BuergWert", dtReal6, 6)
      .Field(1694, "BuergProz", dtReal6, 6)
      .Field(1700, "BuergVonDate", dtFloat, 8)
      .Field(1708, "BuergBisDate", dtFloat, 8)
      .Field(1716, "NurEineMwSt", dtLogical, 1)
      .Field(1717, "W_DBType", dtInteger, 1)
      .Field(1718, "W_Agb", dtInteger, 1)
      .Field(1719, "EURO_JN", dtLogical, 1);
  // Four groups of the same four fields, 21 + 1 + 6 + 1 = 29 bytes each, start at 1720, 1749, 1778
  // and 1807. The chain is broken off here because the names and offsets come from the loop.
  uint16_t at = 1720;
  for (int n = 1; n <= 4; ++n) {
    const std::string p = "BWV" + std::to_string(n) + "_";
    l.Field(at, p + "Bez", dtLString, 21)
        .Field(uint16_t(at + 21), p + "ProzJN", dtLogical, 1)
        .Field(uint16_t(at + 22), p + "Wert", dtReal6, 6)
        .Field(uint16_t(at + 28), p + "VomBrutto", dtLogical, 1);
    at = uint16_t(at + 29);
  }
  // The offset is written out again instead of taken from the loop: 1720 + 4 x 29 = 1836. If a
  // group changes its size or number, this row throws rather than shifting the rest of the record.
  l.Numbered(1836, "Summe", 1, 15, 2, dtReal6, 6)
      .Field(1926, "ErloesKto", dtInteger, 4)
      .Field(1930, "RechDate", dtFloat, 8)
      .Field(1938, "AngDate", dtFloat, 8)
      .Field(1946, "AuftrDate", dtFloat, 8)
      .Field(1954, "GutschrDate", dtFloat, 8)
      .Field(1962, "CU_Wert", dtReal6, 6)
      .Field(1968, "CU_Gewicht", dtReal6, 6)
      .Field(1974, "PosAbstand", dtInteger, 1)
      .Field(1975, "MontageDate", dtFloat, 8)
      .Field(1983, "Kostentraeger", dtInteger, 4)
      .Field(1987, "Statistik", dtLogical, 1)
      .Field(1988, "MwSt7", dtReal6, 6)
      .Field(1994, "AufWNetto7", dtReal6, 6)
      .Field(2000, "AufWMwSt7", dtReal6, 6)
      .Field(2006, "AufWBrutto7", dtReal6, 6)
      .Field(2012, "Netto_vor0104", dtInteger, 1)
      .Field(2013, "RecAnsch", dtInteger, 4)
      .Field(2017, "Dummy", dtString, 1);
  return l.Done();
}

// ---- keys ----


// Every view carries the same keys: whichever view creates the file creates all of them.
constexpr TSegmentDef kLtpKey0[] = {{"KOMMNR", kMod}, {"KZ", kMod},    {"LOSNR", kMod},
                                    {"TITELNR", kMod}, {"POSNR", kMod}, {"ART", kMod}};
// The six fields of key 0 in another order: with POSNR ahead of LOSNR and TITELNR, a position can
// be sought in a project by its number alone. ART closes both keys, so an element whose ART was
// raised does not clash with one that takes over its number.
constexpr TSegmentDef kLtpKey1[] = {{"KOMMNR", kMod},  {"KZ", kMod},      {"POSNR", kMod},
                                    {"LOSNR", kMod},   {"TITELNR", kMod}, {"ART", kMod}};
// Runs within one project by kind and group; many elements share the values, hence the duplicate
// flag.
constexpr TSegmentDef kLtpKey2[] = {{"KOMMNR", kDupMod}, {"KENNUNG", kDupMod}, {"GRUPPE", kDupMod}};
// Begins with KZ and leaves out KOMMNR, so elements with the same account stand together across
// projects.
constexpr TSegmentDef kLtpKey3[] = {{"KZ", kDupMod}, {"KENNUNG", kDupMod}, {"POS_KONTO", kDupMod}};
// An element being inserted has SELBST 0 and stays out of this key until it knows its position.
constexpr TSegmentDef kLtpKey4[] = {{"KOMMNR", kMod | kfNullAnySegment}, {"SELBST", kMod | kfNullAnySegment}};
// As in key 4, a null segment keeps the element out: one without a TDATUM has no entry, and a walk
// along this key does not meet it.
constexpr TSegmentDef kLtpKey5[] = {{"KOMMNR", kDupMod | kfNullAnySegment}, {"TDATUM", kDupMod | kfNullAnySegment}};
// Elements without a TGL_KONTO are left out, so this key cannot serve to read the whole chain.
constexpr TSegmentDef kLtpKey6[] = {{"TGL_KONTO", kDupMod | kfNull}};
// The names are not empty, so the dictionary gets an index name record for each key: seven per
// view, 35 for the five views.
constexpr TIndexDef kLtpIndexes[] = {{0, "0", kLtpKey0}, {1, "1", kLtpKey1}, {2, "2", kLtpKey2}, {3, "3", kLtpKey3},
                                     {4, "4", kLtpKey4}, {5, "5", kLtpKey5}, {6, "6", kLtpKey6}};

constexpr uint16_t kAcsNoCase = kfAlternate | kfCaseInsensitive;
// KENNZ leads, so the heads of one kind stand together, sorted by KEY; key 6 finds a head when
// only KEY is known.
constexpr TSegmentDef kFktKey0[] = {{"KENNZ", kMod}, {"KEY", kMod}};
// Keys 1 to 3 take no duplicates, and most of their use rests on kfNull: a project whose number is
// still null has no entry. Without the flag, the second project lacking an offer, order or invoice
// number would be refused as a duplicate.
constexpr TSegmentDef kFktKey1[] = {{"ANGEBOTSNR", kMod | kfNull}};
constexpr TSegmentDef kFktKey2[] = {{"AUFTRAGSNR", kMod | kfNull}};
constexpr TSegmentDef kFktKey3[] = {{"RECHNNR", kMod | kfNull}};
// Sorts customers within one kind of head, while key 5 sorts them over all kinds with KENNZ last.
// In both, a head with a null segment is missing, so a search here may pass over heads that key 0
// finds.
constexpr TSegmentDef kFktKey4[] = {{"KENNZ", kDupMod | kfNullAnySegment},
                                    {"KUNDENKEY", kDupMod | kfNullAnySegment | kfAlternate}};
// The two text segments carry the additional flags of kAcsNoCase; KENNZ, a one-byte mark, goes
// without them.
constexpr TSegmentDef kFktKey5[] = {{"KUNDENKEY", kDupMod | kfNullAnySegment | kAcsNoCase},
                                    {"KEY", kDupMod | kfNullAnySegment | kAcsNoCase},
                                    {"KENNZ", kDupMod | kfNullAnySegment}};
constexpr TSegmentDef kFktKey6[] = {{"KEY", kMod}};
// Many projects may share a building site or have none; there is no null flag, so those without
// one are in the key too.
constexpr TSegmentDef kFktKey7[] = {{"BAUSTELLE", kDupMod}};
constexpr TIndexDef kFktIndexes[] = {{0, "0", kFktKey0}, {1, "1", kFktKey1}, {2, "2", kFktKey2}, {3, "3", kFktKey3},
                                     {4, "4", kFktKey4}, {5, "5", kFktKey5}, {6, "6", kFktKey6}, {7, "7", kFktKey7}};

// The index is the place in this list: 0 head, 1 lot, 2 title, 3 position, 4 text, 5 part payment.
// The numbers in Tables() must follow the same order, and which must be from 0 to 5. The first
// call builds all six; if a builder throws, the list stays unbuilt and the next call tries again.
const std::vector<TFieldDef>& Fields(int which) {
  static const std::vector<TFieldDef> all[] = {HeadFields(),  LotFields(),         TitleFields(),
                                               PositionFields(), TextFields(), PartPaymentFields()};
  return all[which];
}

const std::vector<const TTableDef*>& Tables() {
  // Static, because the list below and the callers keep pointers to these definitions. The five
  // chain views must agree in file name, record length, keys, code page and first record id, since
  // any of them may create the file.
  static const TTableDef defs[] = {
      {"FKT_Table", "KZ_FKT_1.DAT", kHeadLength, Fields(0), kFktIndexes},
      {"LOS_Table", "KZ_LTP_1.DAT", kChainLength, Fields(1), kLtpIndexes, TTextCodePage::Oem, kChainFirstRecordId},
      {"Titel_Table", "KZ_LTP_1.DAT", kChainLength, Fields(2), kLtpIndexes, TTextCodePage::Oem, kChainFirstRecordId},
      {"POS_Table", "KZ_LTP_1.DAT", kChainLength, Fields(3), kLtpIndexes, TTextCodePage::Oem, kChainFirstRecordId},
      {"POS_TXT_Table", "KZ_LTP_1.DAT", kChainLength, Fields(4), kLtpIndexes, TTextCodePage::Oem, kChainFirstRecordId},
      {"ZAHL_Table", "KZ_LTP_1.DAT", kChainLength, Fields(5), kLtpIndexes, TTextCodePage::Oem, kChainFirstRecordId},
  };
  // A definition added above is not seen by callers until its address is listed here as well.
  static const std::vector<const TTableDef*> list = {&defs[0], &defs[1], &defs[2], &defs[3], &defs[4], &defs[5]};
  return list;
}

}  // namespace

// The first call builds the layouts, so an error in a row shows up here as std::logic_error. The
// span looks into a static list and stays valid until the program ends.
std::span<const TTableDef* const> DocumentTables() { return Tables(); }

}  // namespace servalo::dictionary
