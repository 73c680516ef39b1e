#pragma once
// The non-visual half of the login dialog: the users file KZ_BEN_1.DAT (one record per user
// and company, key 0 = record kind "B", company, login name), the check of user and password,
// the record of the login, and the client and company lists SYSTEM\MANDANT and SYSTEM\FIRMEN.
//
// The login values of the program (rights, address-tab flags, user name, login time) are set
// only after the password was checked; creating a client or a company needs a login first.

#include "FieldBuffer.h"

#include <QString>
#include <QStringList>

#include <memory>

class TVAccess;

// The users file as the login sees it.
class TUserFile {
 public:
  virtual ~TUserFile() = default;
  // Equal search on key 0 for (kind "B", Company, Name); the record's fields into Record.
  virtual int Find(const QString& company, const QString& name, TMemoryFieldBuffer& record) = 0;
  virtual int Insert(const TMemoryFieldBuffer& record) = 0;
  // Writes the fields of Record into the user's record (found again by its key).
  virtual int Update(const TMemoryFieldBuffer& record) = 0;
};

// The users file on a record-access control.
class TVAUserFile : public TUserFile {
 public:
  explicit TVAUserFile(TVAccess* access) : FAccess(access) {}
  int Find(const QString& company, const QString& name, TMemoryFieldBuffer& record) override;
  int Insert(const TMemoryFieldBuffer& record) override;
  int Update(const TMemoryFieldBuffer& record) override;

 private:
  void PutFields(const TMemoryFieldBuffer& record);
  TVAccess* FAccess;
};

// Opens the users file (data file 40) on Access through the data-file catalogue, or without
// the program's services from DataDir's dictionary, creating it when it is missing.
// Returns the engine status (0 open).
int OpenUsersFile(TVAccess& access);

class TLoginLogic {
 public:
  explicit TLoginLogic(TUserFile* file) : FFile(file) {}

  // --- show and user lookup -----------------------------------------------------------------
  // Resets the offered choices to MultiMandant / MultiFirma and looks the user up; the status
  // of the search (0 found). Sets no program-wide value.
  int LookupUser(const QString& name);
  int LookupStatus() const { return FLookupStatus; }
  bool ClientChoiceOffered() const { return FOfferClient; }
  bool CompanyChoiceOffered() const { return FOfferCompany; }
  // The found user's last client / company entry ("Standard" / "1 Standard" when empty).
  QString LastMandant() const;
  QString LastFirma() const;

  // --- the check ----------------------------------------------------------------------------
  // crReadFailed: the user's record could not be read (LookupStatus says why; 2 a damaged
  // record); nothing is written then, since a new record would only collide with it.
  enum TCheckResult { crOk, crUnknownUser, crWrongPassword, crWriteFailed, crDamagedPassword, crReadFailed };
  // Checks the user and password of the last lookup and records the login. ClientText and
  // CompanyText are the boxes' texts (stored as LastMandant / LastFirma with the multi flags).
  TCheckResult CheckPasswort(const QString& user, const QString& password, const QString& clientText,
                             const QString& companyText);
  bool LoginSucceeded() const { return FLoginSucceeded; }
  // The last-login text of the user shown after the check (empty when none).
  const QString& LastLoginText() const { return FLastLogin; }
  int LastWriteStatus() const { return FWriteStatus; }

  // --- applying the choice (OK) -------------------------------------------------------------
  enum TApplyResult { arOk, arUnknownClient, arUnknownCompany };
  // Steps 3-5 of OK: reads the client's database directory file and takes the company.
  TApplyResult ApplyChoice(const QString& clientText, const QString& companyText, const QStringList& companyList);

  // --- lists --------------------------------------------------------------------------------
  // SYSTEM\MANDANT: names as written, blank lines skipped, names over 10 characters left out
  // (TooLong set). Created with "Standard" when missing.
  static QStringList ReadClientList(bool* tooLong = nullptr);
  static bool WriteClientList(const QStringList& names);
  // SYSTEM\FIRMEN: the entries; created with "1 Standard" when missing.
  static QStringList ReadCompanyList();
  static bool WriteCompanyList(const QStringList& entries);
  static QString ClientListWarning();

  // --- new client / company -----------------------------------------------------------------
  // Whether creating is allowed at all: a login must have succeeded (and, for a client, by
  // the built-in user).
  bool MayCreateClient(const QString& user) const;
  bool MayCreateCompany() const { return FLoginSucceeded; }
  // A company entry must begin with a digit 1..9.
  static bool ValidCompanyEntry(const QString& entry);
  // Stores LastMandant / LastFirma of the logged-in user's record; the write status.
  int StoreLastChoice(const QString& field, const QString& value);

  const TMemoryFieldBuffer& Record() const { return FRecord; }

 private:
  TUserFile* FFile;
  TMemoryFieldBuffer FRecord;
  int FLookupStatus = -1;
  QString FLookupName;
  bool FOfferClient = false, FOfferCompany = false;
  bool FLoginSucceeded = false;
  QString FLastLogin;
  int FWriteStatus = 0;
};
