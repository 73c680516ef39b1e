#pragma once
// The invoice journal file (KZ_JOU_1.DAT): which layout a file holds, one entry read as a
// record, and the check of the file's structure at start-up.
//
// Layout. The file is opened under two table definitions, the current one (file 37,
// JOU_TableNeu: packed integer dates and the long number key "3") and the earlier one (file 36,
// JOU_Table: "dd.mm.yy" text dates), and every reader and writer must use the view that matches
// what the file holds. A file is taken to be of the earlier layout when it has no key "3" (the
// earlier layout has three keys; an empty earlier file so never passes for a current one and
// gets records of the wrong layout), or when its first entry by the date key (key 2) has a print
// date whose year part (bits 16-31 of the four bytes at offset 167) is above 2300: there the
// earlier layout keeps the text of its date, whose characters make a year no current entry
// reaches.
//
// Record. ReadJournalRecord takes the entry in a control's buffer as values: the field numbers
// of the view are looked up once per layout the control takes (TVAccess::LayoutStamp), so a run
// over thousands of entries looks no name up twice. A field the view lacks reads as empty or 0;
// MwstNachf, which only the current layout has, stays unset then. Amounts of a credit note are
// stored negative: a negative gross total tells one.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class TVAccess;

// Journal: an open control on the journal file, through either view. Its buffer and key
// number are used; the key number is put back.
bool JournalHasOldLayout(TVAccess& journal);
// The date half of that test alone: whether the first entry by the date key (key 2) holds the
// earlier layout's date text. A file without entries, or without key 2, answers false.
bool JournalHasOldDates(TVAccess& journal);

// The values of the booking flags FMerk and DMerk once booked, and of OPUebernahme once the
// open items were handed over.
inline constexpr int kJournalBooked = 255;
inline constexpr int kJournalOpenItemsHandedOver = 1;
// The largest packed print date a current entry can hold (year 2300, 31.12.): the layout test's
// bound.
inline constexpr int32_t kJournalLastPackedDate = 150798335;

struct TJournalRecord {
  int32_t Position = 0;  // the entry's physical position
  int Firma = 0, Status = 0;
  int DMerk = 0;
  QString DebKonto, AuftragsNr, DebName, DebKey, DebBranche;
  int32_t AuftragsDat = 0;  // packed; 0 = no date
  QString DruckNr;
  int32_t DruckDatum = 0;  // packed
  double Provision = 0, Warenwert = 0, RabattWert = 0;
  std::array<double, 5> MwStProzent{}, MwstWert{}, EinzelBtr{};
  std::array<int, 5> MwstSchl{};
  double Gesamtpreis = 0;
  QString Skonto;
  double SkontoWert = 0;
  int FMerk = 0;
  QString Herkunft;
  int OPUebernahme = 0;
  QString NrKey;
  int32_t DatumKey = 0;  // packed
  int TRechNr = 0;
  QString U_Zchn;
  int32_t Erloeskonto = 0, Kostenstelle = 0;
  int Faellig_Tage = 0;
  std::optional<double> MwstNachf;  // unset when the view has no such field
  QString R_Art;
  int DB_Waehrung = 0;
  bool EURO_JN = false;
  int SkontoTage = 0;
  int32_t Kostentraeger = 0;
  QString Drucknummer;

  // The entry's VAT: slot 1 alone with flat-rate VAT (the company's MwStPauschal), else the
  // five slots summed.
  double Vat(bool pauschal) const;
  bool IsCreditNote() const { return Gesamtpreis < 0; }
  // The VAT claim contained in the gross total, 0 when there is none.
  double Claim() const { return MwstNachf.value_or(0); }
};

// The entry in the control's buffer (texts trimmed on the right).
TJournalRecord ReadJournalRecord(const TVAccess& journal);

// A packed date (year x 65536 + month x 256 + day) as "dd.mm.yyyy"; empty for 0 and for a value
// that is no calendar date.
QString JournalDateText(int32_t packed);

// The start-up check of the journal's structure: the journal file (company path 6, else the
// data directory) opened through the current layout must have the key "3" of the long document
// numbers. When it exists and has none, the user is told to reorganise it. Nothing happens when
// there is no journal file or no catalogue (FormControll).
void CheckJournalStructure();
