#pragma once
// The data synchronisation of the projects window ("&Datenabgleich") without a window: the
// copies of the billing recipient and the operator in every project are compared with the
// customer records of the address file (and their extended address of kind "A"), the
// technician of every site with the technicians' postcode table, and changed automatically,
// after a question or not at all. The questions and the technician look-up are callbacks, the
// result is the log the notice window shows.
//
// Guarantees:
// - A project or site is written only after it was read again under a record lock; one held
//   by another workstation is logged and left as it is, never written over.
// - A success line is logged only after the engine took the update; a refused update logs
//   "Änderung konnte nicht gespeichert werden.".
// - "Keine Änderungen durchführen" writes nothing.
// - Cancel in any question ends all passes; what was written before stays.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class TVAccess;

// The technicians' postcode areas read once for a whole pass (the postcode table does not
// change during it): the same answer as the postcode window's look-up without choosing, the
// technicians whose areas cover the postcode, each once, in the order of the areas.
class TPostcodeAreas {
 public:
  void Add(const QString& account, const QString& area) { FAreas.push_back({account.trimmed(), area}); }
  void Find(const QString& postcode, QString& account, int& count) const;
  bool IsEmpty() const { return FAreas.empty(); }

 private:
  std::vector<std::pair<QString, QString>> FAreas;
};

struct TAddressSyncViews {
  TVAccess* Proj = nullptr;  // projects (75)
  TVAccess* Sto = nullptr;   // sites (76)
  TVAccess* Deb = nullptr;   // customers (3)
  TVAccess* Adr = nullptr;   // extended addresses (92)
};

struct TAddressSyncOptions {
  bool Rechdaten = true;       // "Rechnungsempfänger-Daten"
  bool Betreiberdaten = true;  // "Betreiberdaten"
  bool PLZMonteur = true;      // "Monteure für Standort-PLZ"
  enum TMode { Automatic, Prompt, Simulation };
  TMode Mode = Prompt;
};

class TAddressSync {
 public:
  explicit TAddressSync(const TAddressSyncViews& views) : V(views) {}

  // A question (Yes/No/Cancel); returns mrYes, mrNo or mrCancel. Without one every question
  // is answered No.
  std::function<int(const QString& prompt)> Ask;
  // The info line of each pass ("Bitte warten, Abgleich der ...").
  std::function<void(const QString& text)> OnInfo;
  // The technicians of a postcode: the account of the one technician (with Choose the one the
  // user picked among several), empty otherwise, and how many technicians match.
  std::function<void(const QString& postcode, bool choose, QString& account, int& count)> FindMonteur;

  // Runs the ticked passes; false when the user cancelled.
  bool Run(const TAddressSyncOptions& options);
  QStringList Log;

  // The site's postcode for the pass: the first five characters of the trimmed town when they
  // are five digits forming a number above 0; empty otherwise.
  static QString SitePostcode(const QString& ort);

 private:
  struct TCustomer {
    bool Found = false;
    QString Values[7];  // search term, four name lines, street, town
  };
  enum TRole { Rech, Betreiber };
  bool AddressPass(TRole role, TAddressSyncOptions::TMode mode);
  bool TechnicianPass(TAddressSyncOptions::TMode mode);
  TCustomer ReadCustomer(const QString& account);
  // Reads the walked record again under a lock, applies Change and updates; the message to
  // log on failure (empty on success).
  QString WriteLocked(TVAccess* view, const QString& what, const std::function<void()>& change);
  int Answer(const QString& prompt) const;

  TAddressSyncViews V;
  std::map<QString, std::pair<QString, int>> FPostcodes;  // look-ups without choosing
  // The customers read in this run: both address passes compare with the same records, so each
  // customer is read once for the run.
  std::map<QString, TCustomer> FCustomers;
};
