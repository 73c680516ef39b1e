#pragma once
// The walks of the form letters, without display: the notifications ('N', one letter per plan
// entry of the chosen plan status, by date) and the contract letters ('V', one letter per
// contract falling due, by its due date). Each walk leaves the letter's tables (plan entry,
// project, site, device, contract) on the letter's records, so that the letter's labels and
// merge fields print them. The tables are the window's; the walk never writes.

#include <QChar>
#include <QDate>
#include <QString>

#include "WartPrintPreparation.h"

class TVAccess;

class TLetterWalk {
 public:
  // ---- tables (set by the window) ----
  TVAccess* Plan = nullptr;  // plan entries (80), walked for 'N'
  TVAccess* Project = nullptr;
  TVAccess* Site = nullptr;
  TVAccess* Device = nullptr;
  TVAccess* Contract = nullptr;  // walked for 'V'

  // ---- selections ----
  QChar PrintKind = QLatin1Char(' ');
  QDate From, To;                  // an invalid date is an emptied field: no bound on its side
  QString MonteurVon, MonteurBis;  // empty = open
  QString KundeVon, KundeBis;      // operator range (the project's BetreiberNr); empty = open
  int WartStatus = 0;              // 'N': "Termin" 0, "Warten" 1, "Erfassen" 2, "Berechnen" 3

  bool Current = false;  // an entry is current

  // Every walk starts again from its first record.
  void Start();
  // The next entry of the print kind's walk; false at the end.
  bool Next();
  bool NextNotificationEntry();
  bool NextContractEntry();

  // Inclusive range tests (ordinal, case-sensitive for the texts).
  bool DatePasses(const QDate& date) const;
  static bool InRange(const QString& value, const QString& von, const QString& bis);

 private:
  // The first record of the walk's key from "von" on (the key starts with the date).
  int First(TVAccess& table, int key);

  TWartPrintReads FReads;
  bool FFirst = true;
};
