/*
 * Answers three questions from one constant table and the program-wide settings: which entry
 * belongs to a file number, in which directory its group lies, and what the file is called. A
 * number goes through a lookup array to its entry; the entry's group is then turned into a
 * directory and its code into a file name, and the caller joins the two. Apart from the lookup
 * array, built once at first use, nothing is cached, so results follow the current values of
 * Firma, NewFileNames, DataDir and Pfad. The reorganisation and backup names are derived from a
 * finished file name by replacing characters.
 */
#include "DataFileCatalogue.h"

#include "BTRVIParams.h"

#include <array>

namespace DataFileCatalogue {
namespace {

using G = TDataDirGroup;

// Several numbers may name one file with different table definitions (views): 0-2 the
// company file, 3-5 the address file, 18-21 and 25 the document chain.
constexpr TDataFileEntry kEntries[] = {
    {0, "FIR", "FIR_Table", 2048, 2048, false, G::DataRoot, G::DataRoot, "company parameters (record 1)"},
    {1, "FIR", "FIR_TX_Table", 2048, 2048, false, G::DataRoot, G::DataRoot, "company texts (record 3)"},
    {2, "FIR", "FIR_LW_Table", 2048, 2048, false, G::DataRoot, G::DataRoot, "company directories (record 2)"},
    {3, "ADR", "DEB_Table", 1536, 1536, false, G::Pfad1, G::Pfad1, "addresses: customers"},
    {4, "ADR", "KRE_Table", 1536, 1536, false, G::Pfad1, G::Pfad1, "addresses: suppliers"},
    {5, "ADR", "PER_Table", 1536, 1536, false, G::Pfad1, G::Pfad1, "addresses: staff"},
    {6, "MAT", "MAT_Table", 2048, 1536, false, G::Pfad2, G::Pfad2, "material"},
    {7, "LIP", "LIP_Table", 1536, 1536, false, G::Pfad2, G::Pfad2, "supplier prices"},
    {8, "LAG", "LAG_Table", 1536, 1536, false, G::Pfad2, G::Pfad2, "stock"},
    {9, "LEI", "LEI_Table", 1024, 512, false, G::Pfad3, G::Pfad3, "services"},
    {10, "LTX", "LTX_Table", 1024, 1024, false, G::Pfad3, G::Pfad3, "long texts, lines form"},
    {11, "LXN", "LTX_Neu_Table", 4096, 4096, true, G::Pfad3, G::Pfad3, "long texts, variable-length form"},
    {12, "LMA", "LMA_Table", 1024, 1024, false, G::Pfad3, G::Pfad3, "bills of materials of services"},
    {13, "GER", "GER_Table", 1536, 1024, false, G::Pfad6, G::Pfad6, "equipment cost items"},
    {14, "LHA", "LHA_Table", 512, 512, false, G::Pfad3, G::Pfad3, "wage types"},
    {15, "FRM", "FRM_Table", 1536, 1024, false, G::Pfad3, G::Pfad3, "outside services"},
    {16, "DTX", "DTX_Table", 1024, 1024, false, G::Pfad3, G::Pfad3, "DATANORM long texts"},
    {17, "FKT", "FKT_Table", 2560, 2048, false, G::Pfad4, G::Pfad4, "document heads"},
    {18, "LTP", "LOS_Table", 2048, 1536, false, G::Pfad4, G::Pfad4, "document chain: Lose"},
    {19, "LTP", "Titel_Table", 2048, 1536, false, G::Pfad4, G::Pfad4, "document chain: titles"},
    {20, "LTP", "POS_Table", 2048, 1536, false, G::Pfad4, G::Pfad4, "document chain: positions"},
    {21, "LTP", "POS_TXT_Table", 2048, 1536, false, G::Pfad4, G::Pfad4, "document chain: position texts"},
    {22, "PMA", "PMA_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "bills of materials of positions"},
    {23, "PTX", "PTX_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "position texts, lines form"},
    {24, "PXN", "PTX_Neu_Table", 4096, 4096, true, G::Pfad4, G::Pfad4, "position texts, variable-length form"},
    {25, "LTP", "ZAHL_Table", 2048, 1024, false, G::Pfad4, G::Pfad4, "document chain: part-payment entries"},
    {26, "MAS", "MAS_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "quantity take-off lines"},
    {27, "MUF", "MASP_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "quantity take-off"},
    {28, "AUF", "MASB_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "quantity take-off"},
    {29, "WRS", "WAR_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "companion table of the formula library"},
    {30, "WRS", "RAB_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "companion table of the formula library"},
    {31, "SET", "SET_Table", 2048, 2048, false, G::Pfad6, G::Pfad6, ""},
    {32, "SBK", "SUBKey_Table", 4096, 4096, false, G::Pfad6, G::Pfad6, "search-tree keys"},
    {33, "SBN", "SUBNr_Table", 4096, 4096, false, G::Pfad6, G::Pfad6, "search-tree numbers"},
    {34, "REF", "REF_Table", 1536, 1536, false, G::Pfad6, G::Pfad6, ""},
    {35, "BLB", "BLOB_Table", 4096, 4096, false, G::Pfad8, G::Pfad8, "large objects"},
    {36, "JOU", "JOU_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "invoice journal, earlier layout"},
    {37, "JOU", "JOU_TableNeu", 1024, 1024, false, G::Pfad6, G::Pfad6, "invoice journal"},
    {38, "WRS", "FOR_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "formula library"},
    {39, "DOC", "DOC_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "document register"},
    {40, "BEN", "BEN_Table", 512, 512, false, G::DataRoot, G::DataRoot, "users"},
    {41, "OP", "OP_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "open items"},
    {42, "OPH", "OPH_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "open-items history"},
    {43, "BEL", "BEL_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "booking records"},
    {44, "KSH", "KSH_Table", 512, 512, false, G::Pfad4, G::Pfad4, ""},
    {45, "KSP", "KSP_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, ""},
    {46, "BKO", "BKO_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "purchase-order heads"},
    {47, "BPO", "BPO_Table", 2048, 2048, false, G::Pfad4, G::Pfad4, "purchase-order positions"},
    {48, "BXN", "BXN_Table", 4096, 4096, true, G::Pfad4, G::Pfad4, "variable-length companion records"},
    {49, "TGH", "TGLH_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "day-book heads"},
    {50, "TGP", "TGLP_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "day-book positions"},
    {51, "TGA", "TGLA_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, ""},
    {53, "GAR", "GAR_Table", 1024, 1024, false, G::Pfad2, G::Pfad2, ""},
    {54, "STA", "STA_Table", 2048, 2048, false, G::Pfad6, G::Pfad6, "sales statistics"},
    {55, "LLI", "LLI_Table", 1536, 1536, false, G::Pfad2, G::Pfad2, "list of stores"},
    {56, "GRP", "GRP_Table", 512, 512, false, G::Pfad2, G::Pfad2, "article groups"},
    {57, "PAF", "PAF_Table", 1024, 1024, false, G::Pfad4, G::Pfad4, "supplier per document position"},
    {58, "REA", "REA_Table", 2048, 2048, false, G::Pfad6, G::Pfad6, "invoice book"},
    {59, "ZBD", "ZBD_Table", 2048, 2048, false, G::Pfad4, G::Pfad4, "payment terms"},
    {60, "ADD", "ADD_Table", 1024, 1024, false, G::Pfad1, G::Pfad1, "access data"},
    {61, "ZAD", "ZAD_Table", 2048, 2048, false, G::Pfad4, G::DataRoot, "payments received"},
    {62, "ADD", "DAZ_Table", 1024, 1024, false, G::Pfad1, G::Pfad1, "access data, second view"},
    {63, "GAE", "GAE_Table", 1536, 1536, false, G::Pfad4, G::Pfad4, "tender ordinal-number layout"},
    {64, "BAZ", "BAZ_Table", 1024, 1024, false, G::Pfad1, G::Pfad1, "documents linked to accounts"},
    {70, "SAV", "W_STANDORT", 2048, 2048, false, G::Pfad6, G::Pfad6, "older-format sites"},
    {71, "SAV", "W_ANLAGEN", 2048, 2048, false, G::Pfad6, G::Pfad6, "older-format installations"},
    {72, "SAV", "W_VERTRAG", 2048, 2048, false, G::Pfad6, G::Pfad6, "older-format contracts"},
    {73, "SAV", "W_GERAET", 2048, 2048, false, G::Pfad6, G::Pfad6, "older-format devices"},
    {75, "WPJ", "WN_PROJ", 2048, 2048, false, G::Pfad6, G::Pfad6, "maintenance projects"},
    {76, "WSO", "WN_STO", 2048, 2048, false, G::Pfad6, G::Pfad6, "sites"},
    {77, "WAN", "WN_ANL", 2048, 2048, false, G::Pfad6, G::Pfad6, "installations"},
    {78, "WVE", "WN_VER", 2048, 2048, false, G::Pfad6, G::Pfad6, "maintenance contracts"},
    {79, "WGE", "WN_GER", 2048, 2048, false, G::Pfad6, G::Pfad6, "device data texts"},
    {80, "WPL", "WN_WPL", 2048, 2048, false, G::Pfad6, G::DataRoot, "maintenance plan entries"},
    {81, "WST", "WN_WST", 4096, 2048, false, G::Pfad6, G::DataRoot, "fault-service orders"},
    {82, "WSA", "WN_WSA", 2048, 2048, false, G::Pfad6, G::DataRoot, "fault-order conversion work file"},
    {84, "WPN", "WN_WPN", 2048, 2048, false, G::Pfad6, G::DataRoot, "scheduling entries"},
    {85, "WAL", "WN_ALI", 2048, 2048, false, G::Pfad6, G::DataRoot, "article lists of installations"},
    {86, "FVK", "FVK_Table", 2048, 2048, false, G::Pfad4, G::DataRoot, "tender heads"},
    {87, "FVP", "FVP_Table", 2048, 2048, false, G::Pfad4, G::DataRoot, "tender positions"},
    {88, "FVL", "FVL_Table", 2048, 2048, false, G::Pfad4, G::DataRoot, "supplier offers per tender position"},
    {89, "FVA", "FVA_Table", 2048, 2048, false, G::Pfad4, G::DataRoot, "tender awards"},
    {90, "LMA", "LMA_Table526", 1024, 1024, false, G::Pfad3, G::Pfad3, "bills of materials of services, second layout"},
    {91, "PMA", "PMA_Table526", 1536, 1536, false, G::Pfad4, G::Pfad4, "bills of materials of positions, second layout"},
    {92, "ADL", "ADR_Table", 1536, 1536, false, G::Pfad1, G::Pfad1, "extended addresses"},
    {93, "PLM", "PLM_Table", 1536, 1536, false, G::Pfad1, G::Pfad1, "postcode areas of technicians"},
    {94, "LBH", "LBH_Table", 2048, 2048, false, G::DataRoot, G::DataRoot, "delivery-note heads"},
    {95, "LBP", "LBP_Table", 2048, 2048, false, G::DataRoot, G::DataRoot, "delivery-note positions"},
    {96, "DBL", "DBL_Table", 1024, 1024, false, G::Pfad6, G::Pfad6, "booking marks of printed documents"},
};

// Index by file number, -1 for undefined numbers.
const std::array<int16_t, 256>& IndexByNumber() {
  // The array is filled once, at the first call, and later calls return the same one. It is needed
  // because the numbers have gaps, so a number is not its position in the table: 52 is undefined,
  // so 53 sits at position 52, and 70 at position 64. New entries can therefore be added without
  // changing any code here.
  static const std::array<int16_t, 256> index = [] {
    std::array<int16_t, 256> a;
    // Must precede the loop: a slot the loop does not reach keeps -1, and Find tells undefined
    // numbers by it. Zero would not do, since it is the position of the first entry.
    a.fill(-1);
    // A number may stand in the table only once, as a second entry with it would take over the
    // slot and make the first unreachable through Find. FileNumber has eight bits, so it cannot
    // lie outside the 256 slots.
    for (size_t i = 0; i < std::size(kEntries); ++i) a[kEntries[i].FileNumber] = static_cast<int16_t>(i);
    return a;
  }();
  return index;
}

// Adds a backslash only where no separator of either kind ends the text: "D:\Daten" becomes
// "D:\Daten\", while "D:/Daten/" stays as it is.
QString WithSeparator(const QString& directory) {
  // An empty directory has to stay empty. With a separator added it would name the root of the
  // current drive, and GroupDirectoryOrDataRoot could no longer recognise it as unset.
  if (directory.isEmpty() || directory.endsWith(QLatin1Char('\\')) || directory.endsWith(QLatin1Char('/')))
    return directory;
  return directory + QLatin1Char('\\');
}

}  // namespace

// The span refers to the constant table itself, not to a copy, so it and pointers to its entries
// stay valid for the whole run.
std::span<const TDataFileEntry> Entries() { return kEntries; }

const TDataFileEntry* Find(int fileNumber) {
  // The range is tested before the cast, because a negative number would become a huge index.
  // Numbers from 97 to 255 pass here and are sorted out by the -1 in their slot.
  if (fileNumber < 0 || fileNumber > 255) return nullptr;
  const int16_t i = IndexByNumber()[static_cast<size_t>(fileNumber)];
  // The caller gets a pointer into the constant table and must not delete it.
  return i < 0 ? nullptr : &kEntries[i];
}

// Differs from NameGroup for some files: number 61 is opened in Pfad4 but named in the data root,
// and number 81 is opened in Pfad6 but named in the data root. Code that needs a directory must
// therefore choose the function that fits its purpose.
TDataDirGroup OpenGroup(int fileNumber) {
  const TDataFileEntry* e = Find(fileNumber);
  return e ? e->OpenedIn : TDataDirGroup::DataRoot;
}

TDataDirGroup NameGroup(int fileNumber) {
  const TDataFileEntry* e = Find(fileNumber);
  // An undefined number gives the data root without any sign of it; a caller who must tell the two
  // cases apart has to ask Find.
  return e ? e->NamedIn : TDataDirGroup::DataRoot;
}

QString GroupDirectory(TDataDirGroup group) {
  // The value of the group is used directly as index into Pfad, so a group added to the
  // enumeration needs a value from 1 to 11.
  const size_t n = static_cast<size_t>(group);
  // The data root is not kept in Pfad, whose slot 0 is unused, and it already ends with a
  // separator, so it is returned unchanged.
  if (n == 0) return BTRVI::DataDir;
  // Stored directories get their separator when the company record is read; one entered
  // without it still names the folder, not a prefix of the file name.
  return WithSeparator(BTRVI::Pfad[n].trimmed());
}

QString GroupDirectoryOrDataRoot(TDataDirGroup group) {
  const QString d = GroupDirectory(group);
  // The directory was trimmed before this test, so one stored as blanks only also falls back to
  // the data root.
  return d.isEmpty() ? BTRVI::DataDir : d;
}

QString FileName(const QString& code, bool newFileNames, const QString& firma) {
  // Only the first character of the company number enters the name, so "12" would give the same
  // files as "1". An empty one leaves its place empty, as in "KZ_ADR_.DAT".
  const QString company = firma.left(1);
  // For code "ADR" and company "1" this gives "KZ_ADR_1.DAT", and the old form below gives
  // "JVQADR1.DAT". The code is inserted at its own length, so the two-letter "OP" gives
  // "KZ_OP_1.DAT".
  if (newFileNames) return QStringLiteral("KZ_") + code + QLatin1Char('_') + company + QStringLiteral(".DAT");
  return QStringLiteral("JVQ") + code + company + QStringLiteral(".DAT");
}

// The naming and the company are taken at the moment of the call; a name kept by the caller does
// not follow a later change of company.
QString FileName(const QString& code) { return FileName(code, BTRVI::NewFileNames, BTRVI::Firma); }

// Expects a bare file name, since a directory in front would hide the prefix. Case is ignored, so
// "jvqadr1.dat" counts as well.
bool IsOldFormName(const QString& fileName) { return fileName.startsWith(QLatin1String("JVQ"), Qt::CaseInsensitive); }

// Expects a bare file name too: "KZ_ADR_1.DAT" becomes "$Z_ADR_1.DAT", whereas in a full path the
// drive letter would be replaced.
QString ReorgName(const QString& fileName) {
  // An empty name has no first character to replace, so it must leave before the assignment to
  // n[0].
  if (fileName.isEmpty()) return fileName;
  QString n = fileName;
  n[0] = QLatin1Char('$');
  return n;
}

// Counts characters and does not look for a dot, so it relies on a three-letter extension:
// "KZ_ADR_1.DAT" becomes "KZ_ADR_1.BAK". Since only the end changes, a full path keeps its
// directory.
QString BackupName(const QString& fileName) {
  // Keeps the length passed to left() from becoming negative, which would return the whole text; a
  // name of one or two characters is replaced entirely by "BAK".
  if (fileName.size() < 3) return QStringLiteral("BAK");
  return fileName.left(fileName.size() - 3) + QStringLiteral("BAK");
}

}  // namespace DataFileCatalogue
