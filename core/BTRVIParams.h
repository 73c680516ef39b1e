#pragma once
// The program's shared state: the login, the directories, the flags of the database directory
// file, the engine version, the program defaults, the hand-over values between windows and
// the company parameters read from the company file. Every window reads them directly; only
// the GUI thread writes them, and the login, directory and default values do not change after
// the login, so worker threads may read them without a lock.
//
// Short strings hold at most the number of characters given in their comment; writers cut
// with ShortString.

#include "DateTimeUtil.h"

#include <QChar>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

class QWidget;

namespace BTRVI {

// Login values.
inline QString Firma = QStringLiteral("1");  // 1: company number "1".."9"
inline QString Mandant;                       // 8: client other than "Standard"
inline QString UserName;                      // 15
inline QString UserKurzzeichen;               // 10
inline QString LoginTime;                     // 19
inline bool BuiltInUserLogin = false;
inline bool ClientOrCompanyChanged = false;
inline QString UserRights;                    // 255
inline QChar TabFlagDeb = QChar(0);
inline QChar TabFlagKre = QChar(0);
inline QChar TabFlagPer = QChar(0);

// Directories and files. RootPath and UserDataDir are native folders with a trailing
// separator; Pfad, KopfForm and FussForm are as the company record stores them.
// RootPath and DataDir are kept whole: a data root deep below a home folder is ordinary, and a
// path cut to the old 128 characters would name another folder.
inline QString RootPath;
inline QString DataDir;      // always with a trailing separator
inline QString UserDataDir;
inline std::array<QString, 12> Pfad;  // [1..11], 64 each; [0] unused
inline QString KopfForm;     // 64
inline QString FussForm;     // 64

// Database directory file and engine.
inline bool NewFileNames = true;
inline bool Engine615 = false;
inline bool MultiMandant = false;
inline bool MultiFirma = false;
inline QString EngineVersionText = QStringLiteral("NONE");  // 255
inline uint8_t EngineMajorVersion = 10;

// Program defaults and the installation option (set at start, not changed afterwards).
inline bool FenuroMode = false;
inline QString DebitorenVon = QStringLiteral("10000");
inline QString DebitorenBis = QStringLiteral("69999");
inline QString KreditorenVon = QStringLiteral("70000");
inline QString KreditorenBis = QStringLiteral("99999");
inline bool MultiUser = true;
inline bool LongDocumentNumbers = true;
inline bool JournalUsesDrucknummer = true;

// The address hand-over record: an address carried between the address window, the
// extended-address and invoice-address dialogs, the project window and the document's address
// band. Its setters cut every text to its length.
struct TADRLongRecord {
  static constexpr int kSourceLength = 15;
  static constexpr int kLineLength = 40;

  std::array<uint8_t, 16> Reserve1{};
  QString Source;  // 15: 'D', 'K', 'P' (address window), 'R', 'N', or a project customer's account
  QString Name1, Name2, Name3, Name4, Strasse, Ort;  // 40 each
  QString Telefon, Fax, Mobiltelefon;                // 40 each
  std::array<uint8_t, 255> Reserve2{};
  QString EMail, Homepage;  // any length

  // All bytes zero, all texts empty.
  void Clear();
  void SetSource(const QString& text) { Source = text.left(kSourceLength); }
  void SetAddress(const QString& name1, const QString& name2, const QString& name3, const QString& name4,
                  const QString& street, const QString& town);
  void SetPhones(const QString& phone, const QString& fax, const QString& mobile);
  void SetMail(const QString& email, const QString& homepage) {
    EMail = email;
    Homepage = homepage;
  }
};

// The copied address: filled when the user copies an address (cleared, flag set, six lines
// copied); never emptied afterwards.
struct TCopiedAddress {
  static constexpr int kLineLength = 40;
  bool Filled = false;
  std::array<QString, 6> Lines;  // name 1 to 4, street, place

  void Clear() {
    Filled = false;
    Lines.fill(QString());
  }
  void Set(const std::array<QString, 6>& lines) {
    Clear();
    Filled = true;
    for (size_t i = 0; i < Lines.size(); ++i) Lines[i] = lines[i].left(kLineLength);
  }
};

// Hand-over between windows.
inline QString WindowKey;  // 20
// The project last taken in the project selection's plain mode, and the project of its last
// hand-over of marked elements (the presets of its project-number field).
inline QString LetzteKommNr;       // 10
inline QString LetzteKopieKommNr;  // 10
// The account of the customer of the document the page editor has open; empty when none.
inline QString OpenDocumentKonto;  // 15
inline TADRLongRecord ADRLong;
inline TCopiedAddress CopiedAddress;
inline QString SelectedMonteur;
inline QString MailRecipient;  // mail recipient of the print preview; "EMail" captions of list prints
inline TDateTime SelectedTermin = 0;

inline QString ProgramTitle = QStringLiteral("Orvilan® Wartung 9.3");

// Company parameters (record 1 of the company file).
inline bool BankDataComplete = false;
inline bool UserLoginEnabled = false;
inline bool IntMail = false;
inline QString Steuernummer;  // 255
inline QString DialCommand;
inline std::array<QString, 11> Mengeneinheiten;  // [1..10], 6 each; [0] unused
inline int Anschrift12 = 0;
inline bool UseCustomFonts = false;
inline double StdProTag = 8;
inline int Zeilenabstand = 1;
inline int FibuMandant = 1;
inline bool EuroKonv = false;
inline bool EuroMode = false;
inline bool EuroKZ = false;
inline double EuroKurs = 1.95583;
inline bool MitCU = false;
inline bool Kupferinkl = false;
inline double DELNotierung = 0;
inline uint8_t TimeSwitch = 0;
inline bool OPSyska = false;
inline bool MitPreisEinh = false;
inline bool OhneLip = false;  // true: supplier prices are in use
inline bool StlPreisInPos = false;
inline bool Sicherung = false;
inline bool MasOverwrite = false;
inline bool TRMengen = false;
inline bool KTinLT = false;
inline bool StkMenge = false;
inline bool StkFakMat = false;
inline bool LTnoZoom = false;
inline int LTInitSize = 10;
// The copy options of the project selection: with quantity take-off data (KopieMitAufmass),
// with the target project's hourly wage (StdLohnAusZielProjekt), whose price factors (0 the
// target's, 1 the source's, 2 the unit price kept and the factors worked back), with a new
// fixed price (KopieNewFestpreis). The selection reads and writes them in its INI section.
inline bool MitAufmass = false;
inline bool MitStundenlohn = false;
inline int KopiePosFakt = 0;
inline bool NewFestpreis = false;
inline bool SuchBaum = false;
inline uint8_t SuchLaenge = 0;
inline bool SuchLtx = false;
inline bool SuchTrennung = false;
inline uint8_t TrennAbLen = 0;
inline bool FussLastPage = false;
inline bool MitREBuch = false;
inline bool AutoUmnum = false;
inline bool QuickKalk = false;
inline bool BetrInRec = false;
inline bool DirectMatNKalk = false;
inline bool StatLEI = false;
inline bool StatMAT = false;
inline bool StatLOHN = false;
inline bool StatFRM = false;
inline bool StatGER = false;
inline bool StatSON = false;
inline bool ErloseKtoSplitt = false;
inline std::array<double, 6> MwStSaetze{};  // [1..5]; [0] unused
inline bool MwStPauschal = false;
inline bool DragShowMassEdit = false;
// The page editor's master-data positions: CustomerMode (installation setting "Kundenmodus",
// off) takes an imported RTF long text as the position's line text; ReadOnlyRights [1..50] are
// the login's read-only flags per area (5: the document editor).
inline bool CustomerMode = false;
inline std::array<bool, 51> ReadOnlyRights{};
// Record 3: the text of the flat-rate position of maintenance invoices.
inline QString WartRechText;
// The listing and sort index of the project/site/device search panel hidden last, whichever
// window owned it (0 at start).
inline int LastPSAListing = 0;
inline int LastPSASort = 0;

// The company record read last (1, 2 or 3; 0 none), so that an unforced read is skipped.
inline std::atomic<int> LastFirRecord{0};

// A text cut to the length of its short string.
inline QString ShortString(const QString& text, int length) { return text.left(length); }

// Called at the start of the create handler of many windows; a common hook without effect.
inline void PrepareForm(QWidget*) {}

// The customer numbering mode with its wider account range.
void ApplyFenuroMode(bool on);
// The installation option FenuroMode, read once at start from the machine's registry
// (HKEY_LOCAL_MACHINE "SOFTWARE\Tessavon\Orvilan", value "FenuroMode"); off when missing.
void LoadInstallationOptions();

// Every value back to its initial state (a new company, the tests).
void ResetToInitialValues();

}  // namespace BTRVI
