#include "TableDefinitions.h"

namespace servalo::dictionary {
namespace {

// The texts of document elements (pre-text, closing text, text, invoice text, position long
// text) in both forms. One text is the chain of records with the same project, lot, title,
// position number and kind letter, numbered by Naechst from 1; both files are keyed that way,
// uniquely. The key is modifiable so that a text can move to another position number.

// Lines form, file 23: 11 lines of 80 characters a record; Line1 ... Line11 are field numbers
// 18 ... 28, as in the master texts' lines form, and the text code addresses them by number.
constexpr TFieldDef kPtxFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"Titel", dtLString, 26, 11},
    {"PosNR", dtLString, 37, 11},
    {"kennung", dtString, 48, 1},
    {"Art", dtString, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"Tdatum", dtInteger, 77, 4},
    {"Dummy1", dtString, 81, 1},
    {"Dummy2", dtString, 82, 1},
    {"Dummy3", dtString, 83, 1},
    {"Dummy4", dtString, 84, 1},
    {"Dummy5", dtString, 85, 1},
    {"Dummy6", dtString, 86, 1},
    {"Line1", dtLString, 87, 81},
    {"Line2", dtLString, 168, 81},
    {"Line3", dtLString, 249, 81},
    {"Line4", dtLString, 330, 81},
    {"Line5", dtLString, 411, 81},
    {"Line6", dtLString, 492, 81},
    {"Line7", dtLString, 573, 81},
    {"Line8", dtLString, 654, 81},
    {"Line9", dtLString, 735, 81},
    {"Line10", dtLString, 816, 81},
    {"Line11", dtLString, 897, 81},
    {"GueltigeAnzahl", dtInteger, 978, 1},
    {"LieferNr", dtLString, 979, 11},
    {"Filler", dtString, 990, 22},
};
constexpr TSegmentDef kPtxKey0[] = {{"KommNr", kfModifiable}, {"Losnr", kfModifiable}, {"Titel", kfModifiable},
                                    {"kennung", kfModifiable}, {"PosNR", kfModifiable}, {"Naechst", kfModifiable}};
constexpr TIndexDef kPtxIndexes[] = {{0, "", kPtxKey0}};
constexpr TTableDef kPtxTable{"PTX_Table", "KZ_PTX_1.DAT", 1012, kPtxFields, kPtxIndexes};

// Formatted form, file 24 (variable-length records): chunk k holds T_Len bytes (at most 3900)
// of the rich-text stream from byte 3900*(k-1) on, in the note behind the 144-byte fixed part.
constexpr TFieldDef kPxnFields[] = {
    {"VOR", dtInteger, 0, 4},
    {"Selbst", dtInteger, 4, 4},
    {"Naechst", dtInteger, 8, 4},
    {"KommNr", dtLString, 12, 11},
    {"Losnr", dtLString, 23, 3},
    {"TitelNr", dtLString, 26, 11},
    {"PosNr", dtLString, 37, 11},
    {"kennung", dtString, 48, 1},
    {"Art", dtString, 49, 1},
    {"Pos_konto", dtLString, 50, 16},
    {"Gruppe", dtLString, 66, 11},
    {"TDatum", dtInteger, 77, 4},
    {"LierantenNr", dtLString, 81, 11},
    {"Dummy", dtString, 92, 50},
    {"T_Len", dtInteger, 142, 2},
    {"Text", dtNote, 144, 3900},
};
constexpr TSegmentDef kPxnKey0[] = {{"KommNr", kfModifiable}, {"Losnr", kfModifiable}, {"TitelNr", kfModifiable},
                                    {"PosNr", kfModifiable},  {"kennung", kfModifiable}, {"Naechst", kfModifiable}};
constexpr TIndexDef kPxnIndexes[] = {{0, "", kPxnKey0}};
constexpr TTableDef kPxnTable{"PTX_Neu_Table", "KZ_PXN_1.DAT", 4044, kPxnFields, kPxnIndexes};

constexpr const TTableDef* kDocumentTextTables[] = {&kPtxTable, &kPxnTable};

}  // namespace

std::span<const TTableDef* const> DocumentTextTables() { return kDocumentTextTables; }

}  // namespace servalo::dictionary
