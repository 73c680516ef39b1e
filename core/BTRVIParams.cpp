/*
 * Holds the start values of the program-wide settings and the ways to change some of them.
 * ResetToInitialValues sets the defaults, LoadInstallationOptions then takes two options from the
 * machine's registry, and the address record cuts its lines to length. The reset switches both
 * registry options off, so it has to run before the load, or the machine's settings are lost.
 * During static initialisation RootPath is also offered to the platform layer.
 */
#include "BTRVIParams.h"

#include "TPlatformHooks.h"
#include "TRegistry.h"

namespace BTRVI {

// The flag and the upper customer number belong together, so both the load and the reset change
// them through here.
void ApplyFenuroMode(bool on) {
  FenuroMode = on;
  // Customer numbers have up to eight digits; the counter starts above 100000.
  DebitorenBis = on ? QStringLiteral("99999999") : QStringLiteral("69999");
}

void LoadInstallationOptions() {
  bool on = false;
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan")) &&
        reg.ValueExists(QStringLiteral("FenuroMode"))) {
      // An integer is on when it isn't 0. Other types are read as text, where only a 1 with
      // optional blanks around it is on; "01" or "true" leaves the mode off.
      if (reg.GetDataType(QStringLiteral("FenuroMode")) == TRegDataType::rdInteger)
        on = reg.ReadInteger(QStringLiteral("FenuroMode")) != 0;
      else
        on = reg.ReadString(QStringLiteral("FenuroMode")).trimmed() == QLatin1String("1");
    }
  } catch (const ERegistryException&) {
    on = false;
  }
  ApplyFenuroMode(on);
  // The customer mode of the page editor's imports, off unless the machine's setting is 1.
  CustomerMode = false;
  // This setting has a try block of its own, so a registry error while reading the first one
  // doesn't keep it from being read.
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan")) &&
        reg.ValueExists(QStringLiteral("Kundenmodus"))) {
      if (reg.GetDataType(QStringLiteral("Kundenmodus")) == TRegDataType::rdInteger)
        CustomerMode = reg.ReadInteger(QStringLiteral("Kundenmodus")) != 0;
      else
        CustomerMode = reg.ReadString(QStringLiteral("Kundenmodus")).trimmed() == QLatin1String("1");
    }
  } catch (const ERegistryException&) {
    CustomerMode = false;
  }
}

// Assigning a fresh record brings back each member's default, so a field added later is covered
// too.
void TADRLongRecord::Clear() { *this = TADRLongRecord(); }

// Each line is cut on its own: text beyond kLineLength is dropped and doesn't run on into the next
// line. The phone fields keep their values, so a record reused for another address needs SetPhones
// or Clear as well.
void TADRLongRecord::SetAddress(const QString& name1, const QString& name2, const QString& name3,
                                const QString& name4, const QString& street, const QString& town) {
  Name1 = name1.left(kLineLength);
  Name2 = name2.left(kLineLength);
  Name3 = name3.left(kLineLength);
  Name4 = name4.left(kLineLength);
  Strasse = street.left(kLineLength);
  Ort = town.left(kLineLength);
}

void TADRLongRecord::SetPhones(const QString& phone, const QString& fax, const QString& mobile) {
  Telefon = phone.left(kLineLength);
  Fax = fax.left(kLineLength);
  Mobiltelefon = mobile.left(kLineLength);
}

void ResetToInitialValues() {
  Firma = QStringLiteral("1");
  Mandant.clear();
  UserName.clear();
  LastPSAListing = 0;
  LastPSASort = 0;
  UserKurzzeichen.clear();
  LoginTime.clear();
  BuiltInUserLogin = false;
  ClientOrCompanyChanged = false;
  UserRights.clear();
  CustomerMode = false;
  ReadOnlyRights.fill(false);
  TabFlagDeb = TabFlagKre = TabFlagPer = QChar(0);
  RootPath.clear();
  DataDir.clear();
  UserDataDir.clear();
  Pfad.fill(QString());
  KopfForm.clear();
  FussForm.clear();
  NewFileNames = true;
  Engine615 = MultiMandant = MultiFirma = false;
  EngineVersionText = QStringLiteral("NONE");
  EngineMajorVersion = 10;
  // This also sets DebitorenBis to 69999, just below KreditorenVon, so the two default number
  // ranges, 10000 to 69999 and 70000 to 99999, meet without overlapping.
  ApplyFenuroMode(false);
  DebitorenVon = QStringLiteral("10000");
  KreditorenVon = QStringLiteral("70000");
  KreditorenBis = QStringLiteral("99999");
  MultiUser = true;
  LongDocumentNumbers = true;
  JournalUsesDrucknummer = true;
  WindowKey.clear();
  LetzteKommNr.clear();
  LetzteKopieKommNr.clear();
  OpenDocumentKonto.clear();
  ADRLong.Clear();
  CopiedAddress.Clear();
  SelectedMonteur.clear();
  SelectedTermin = 0;
  ProgramTitle = QStringLiteral("Orvilan® Wartung 9.3");
  BankDataComplete = UserLoginEnabled = IntMail = false;
  Steuernummer.clear();
  DialCommand.clear();
  Mengeneinheiten.fill(QString());
  Anschrift12 = 0;
  UseCustomFonts = false;
  StdProTag = 8;
  Zeilenabstand = 1;
  FibuMandant = 1;
  EuroKonv = EuroMode = EuroKZ = false;
  EuroKurs = 1.95583;
  MitCU = Kupferinkl = false;
  DELNotierung = 0;
  TimeSwitch = 0;
  OPSyska = MitPreisEinh = OhneLip = StlPreisInPos = Sicherung = MasOverwrite = false;
  TRMengen = KTinLT = StkMenge = StkFakMat = LTnoZoom = false;
  LTInitSize = 10;
  MitAufmass = MitStundenlohn = NewFestpreis = false;
  KopiePosFakt = 0;
  SuchBaum = false;
  SuchLaenge = 0;
  SuchLtx = SuchTrennung = false;
  TrennAbLen = 0;
  FussLastPage = MitREBuch = AutoUmnum = QuickKalk = BetrInRec = DirectMatNKalk = false;
  StatLEI = StatMAT = StatLOHN = StatFRM = StatGER = StatSON = false;
  ErloseKtoSplitt = false;
  MwStSaetze.fill(0);
  MwStPauschal = false;
  DragShowMassEdit = false;
  WartRechText.clear();
  LastFirRecord = 0;
}

}  // namespace BTRVI

namespace {

// The platform layer (the accounting driver's program folder) reads the data root through its
// own hook; it is read at each call, since RootPath is set after start-up.
[[maybe_unused]] const bool PlatformRootInstalled = [] {
  // The constant exists for the sake of this call, which runs during static initialisation, so
  // start-up code needn't install the hook.
  TPlatformHooks::SetRootFolderSource([] { return BTRVI::RootPath; });
  return true;
}();

}  // namespace
