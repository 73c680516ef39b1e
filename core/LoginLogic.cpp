/*
 * Decides whether a user may log in, records the login in the users file and passes its values to
 * the program through BTRVI. LookupUser caches the record, its status and the offered choices.
 * CheckPasswort works on that cache and writes the record before it sets any BTRVI value, so a
 * failed write leaves those values as they were. ApplyChoice does not test for a login itself, so
 * its caller has to check first. The client and company lists are text files that are rewritten as
 * a whole.
 */
#include "LoginLogic.h"

#include "BTRVIParams.h"
#include "DatabaseDirectory.h"
#include "FormControll.h"
#include "InstallationSettings.h"
#include "PasswordHash.h"

#include "TCodePages.h"
#include "TPathHelper.h"
#include "TVAccess.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Statuses 4 and 9 both count as "no such record". 12 is also returned where there is no file
// object to ask.
constexpr int kStatusKeyNotFound = 4;
constexpr int kStatusEndOfFile = 9;
constexpr int kStatusFileNotFound = 12;

// Removes spaces at the end but keeps leading ones: "ANNA  " gives "ANNA", while " ANNA" stays.
// That suits names and clear-text passwords, where a leading space belongs to the value.
QString TrimRight(const QString& s) {
  int n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return s.left(n);
}

QString SystemFile(const QString& name) {
  // No separator is put in between, so BTRVI::RootPath has to end with one.
  return BTRVI::RootPath + QStringLiteral("SYSTEM/") + name;
}

// An existing file of that name below SYSTEM, found without regard to case, or the new name.
QString ExistingSystemFile(const QString& name) {
  QDir dir(BTRVI::RootPath + QStringLiteral("SYSTEM"));
  // On a case-sensitive file system a list stored as "mandant" would otherwise be missed and a
  // second one started beside it.
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return SystemFile(name);
}

QStringList ReadLines(const QString& path) {
  QStringList lines;
  QFile f(path);
  // To the caller, a file that cannot be opened looks the same as an empty one.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
  QTextStream in(&f);
  while (!in.atEnd()) lines << in.readLine();
  return lines;
}

bool WriteLines(const QString& path, const QStringList& lines) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and replaces the old list at commit, so a failure leaves
  // the old list whole. commit also returns false after a failed write, which covers the unchecked
  // write calls below.
  QSaveFile f(path);
  // Not opened in text mode, because the lines bring their own CR LF and Windows would add a
  // second CR.
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
  return f.commit();
}

}  // namespace

// ---- the users file on a record-access control ---------------------------------------------

int TVAUserFile::Find(const QString& company, const QString& name, TMemoryFieldBuffer& record) {
  // Emptied before the search, so that after a failure the caller does not keep the fields of an
  // earlier user.
  record.Clear();
  FAccess->ClearBuffer();
  FAccess->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("B"));
  FAccess->SetFieldValue(QStringLiteral("Firma"), company);
  // Key 0 is built from these three fields. The name is cut to 15 characters, the same limit as in
  // the dialog's edit.
  FAccess->SetFieldValue(QStringLiteral("Name"), name.left(15));
  FAccess->SetIndexNumber(0);
  const int status = FAccess->GetEqual();
  if (status == 0)
    for (int i = 0; i < FAccess->FieldCount(); ++i)
      record.SetFieldText(FAccess->FieldAt(i)->Name, FAccess->FieldValue(i));
  return status;
}

void TVAUserFile::PutFields(const TMemoryFieldBuffer& record) {
  // Sets just the fields present in the record. What the others hold depends on the step before:
  // blank after ClearBuffer, the stored values after Find.
  for (const QString& field : record.FieldNames()) FAccess->SetFieldValue(field, record.FieldText(field));
}

int TVAUserFile::Insert(const TMemoryFieldBuffer& record) {
  // Without this, fields missing from the record would take over values of the user searched last.
  FAccess->ClearBuffer();
  PutFields(record);
  return FAccess->Insert();
}

int TVAUserFile::Update(const TMemoryFieldBuffer& record) {
  TMemoryFieldBuffer current;
  // The search makes the stored record the current one for the update. Its key comes from the
  // passed record, so Firma and Name must be unchanged; with another name a different user's
  // record would be sought.
  const int status = Find(record.FieldText(QStringLiteral("Firma")).trimmed(),
                          TrimRight(record.FieldText(QStringLiteral("Name"))), current);
  if (status != 0) return status;
  PutFields(record);
  return FAccess->Update();
}

int OpenUsersFile(TVAccess& access) {
  // Through the data-file catalogue (file number 40) when the program's services exist; the
  // headless tests open it from the data directory's dictionary.
  if (FormControll) {
    // A failed opening that left status 0 is reported as 12, since callers take 0 to mean open.
    if (!FormControll->OpenTable(40, &access)) return access.Status() ? access.Status() : kStatusFileNotFound;
    return access.IsOpen() ? 0 : access.Status();
  }
  access.SetDdfPath(BTRVI::DataDir);
  access.SetTableName(QStringLiteral("BEN_Table"));
  access.SetRefreshLocations(true);
  int status = access.Open();
  // Creation is tried for a missing file alone; after another failure an existing file is left as
  // it is. The second Open supplies the final status.
  if (status == kStatusFileNotFound) {
    status = access.Create();
    if (status == 0) status = access.Open();
  }
  return status;
}

// ---- lookup ----------------------------------------------------------------------------------

int TLoginLogic::LookupUser(const QString& name) {
  // Reset before the search, because the rights of the user looked up before may have withdrawn
  // the client choice.
  FOfferClient = BTRVI::MultiMandant;
  FOfferCompany = BTRVI::MultiFirma;
  FLookupName = name;
  // Searches within the current BTRVI::Firma. A missing file object gives 12, which CheckPasswort
  // treats as a read failure and not as an unknown user.
  FLookupStatus = FFile ? FFile->Find(BTRVI::Firma, name, FRecord) : kStatusFileNotFound;
  if (FLookupStatus == 0) {
    const QString zk = FRecord.FieldText(QStringLiteral("Zk"));
    // Index 164 is the 165th character of the rights, and a 'd' there withdraws the client choice.
    // The length is tested first: a string of 100 characters has no such position and leaves the
    // choice offered.
    if (zk.size() >= 165 && zk.at(164) == QLatin1Char('d')) FOfferClient = false;
  } else {
    FRecord.Clear();
  }
  return FLookupStatus;
}

QString TLoginLogic::LastMandant() const {
  // After a failed lookup the record is empty, so the default applies to unknown users as well.
  const QString v = FRecord.FieldText(QStringLiteral("LastMandant")).trimmed();
  return v.isEmpty() ? QStringLiteral("Standard") : v;
}

QString TLoginLogic::LastFirma() const {
  const QString v = FRecord.FieldText(QStringLiteral("LastFirma")).trimmed();
  return v.isEmpty() ? QStringLiteral("1 Standard") : v;
}

// ---- the check -------------------------------------------------------------------------------

TLoginLogic::TCheckResult TLoginLogic::CheckPasswort(const QString& user, const QString& password,
                                                     const QString& clientText, const QString& companyText) {
  // Cleared first, so that an early return below does not leave an earlier successful login in
  // force.
  FLoginSucceeded = false;
  FWriteStatus = 0;
  // The cached record is reused while the name is the same; -1 means that no lookup has taken
  // place yet.
  if (user != FLookupName || FLookupStatus < 0) LookupUser(user);
  const QString builtInName = InstallationSettings::BuiltInUserName();
  const QString builtInPassword = InstallationSettings::BuiltInPassword();
  // Both settings must be filled. Otherwise an empty name setting would equal an empty user edit
  // and count as the built-in user.
  const bool builtInExists = !builtInName.trimmed().isEmpty() && !builtInPassword.isEmpty();
  const bool isBuiltIn = builtInExists && user == builtInName;
  // Read once, so that lDatum, lZeit and LoginTime agree even if midnight passes during the check.
  const QDateTime now = QDateTime::currentDateTime();

  // Only a record that is not there is an unknown user; one that cannot be read is not.
  if (FLookupStatus != 0 && FLookupStatus != kStatusKeyNotFound && FLookupStatus != kStatusEndOfFile)
    return crReadFailed;
  if (FLookupStatus != 0) {
    // Without a record just the built-in user can go on; a right password then creates the record.
    if (!isBuiltIn) return crUnknownUser;
    if (password != builtInPassword) return crWrongPassword;
    const QString hash = PasswordHash::Hash(password);
    if (hash.isEmpty()) return crWriteFailed;
    TMemoryFieldBuffer rec;
    rec.SetFieldText(QStringLiteral("KZ"), QStringLiteral("B"));
    rec.SetFieldText(QStringLiteral("Firma"), BTRVI::Firma);
    rec.SetFieldText(QStringLiteral("Name"), builtInName);
    // The password goes into Dummy1 as a hash, so the clear-text field stays blank.
    rec.SetFieldText(QStringLiteral("Kennwort"), QString());
    rec.SetFieldText(QStringLiteral("Dummy1"), hash);
    if (BTRVI::MultiMandant) rec.SetFieldText(QStringLiteral("LastMandant"), clientText.left(10));
    if (BTRVI::MultiFirma) rec.SetFieldText(QStringLiteral("LastFirma"), companyText.left(10));
    // 255 times the character stored as byte 200 in the file's OEM code page.
    const QString rights(255, TCodePages::ToUnicode(QByteArray(1, char(200)), TCodePages::cpOem).at(0));
    rec.SetFieldText(QStringLiteral("Zk"), rights);
    rec.SetFieldText(QStringLiteral("lDatum"), now.date().toString(QStringLiteral("dd.MM.yyyy")));
    rec.SetFieldText(QStringLiteral("lZeit"), now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    FWriteStatus = FFile ? FFile->Insert(rec) : kStatusFileNotFound;
    if (FWriteStatus != 0) return crWriteFailed;
    // From here on the user counts as found. A second check in the same dialog, such as OK after
    // creating a client, therefore updates this record and does not insert another.
    FRecord = rec;
    FLookupStatus = 0;
    BTRVI::UserName = builtInName.left(15);
    BTRVI::UserKurzzeichen.clear();
    BTRVI::UserRights = rights;
    BTRVI::TabFlagDeb = BTRVI::TabFlagKre = BTRVI::TabFlagPer = QChar(0);
    BTRVI::LoginTime = now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).left(19);
    BTRVI::BuiltInUserLogin = true;
    // The record is new, so there is no earlier login to show.
    FLastLogin.clear();
    FLoginSucceeded = true;
    return crOk;
  }

  // Clear text counts only for a record that never had a hash: a damaged hash must not turn
  // the blanked Kennwort into an empty password.
  const QString storedHash = FRecord.FieldText(QStringLiteral("Dummy1"));
  // A filled Dummy1 decides for the hash. Otherwise Kennwort is compared without its trailing
  // spaces: stored "abc   " matches the typed "abc", but not "ABC".
  const bool hashed = !storedHash.trimmed().isEmpty();
  if (hashed && !PasswordHash::Acceptable(storedHash)) return crDamagedPassword;
  const bool matches = hashed ? PasswordHash::Verify(storedHash, password)
                              : TrimRight(FRecord.FieldText(QStringLiteral("Kennwort"))) == password;
  if (!matches) return crWrongPassword;

  // The password is right: now the login's values count.
  TMemoryFieldBuffer rec = FRecord;
  // Taken before lZeit is overwritten below; afterwards it would show the time of this login.
  FLastLogin = TrimRight(rec.FieldText(QStringLiteral("lZeit")));
  if (!hashed) {
    // A clear-text password of an earlier user file is replaced by its hash at this login.
    const QString hash = PasswordHash::Hash(password);
    // The clear text is blanked together with the storing of the hash. Blanking it without one
    // would leave the record with an empty password.
    if (!hash.isEmpty()) {
      rec.SetFieldText(QStringLiteral("Dummy1"), hash);
      rec.SetFieldText(QStringLiteral("Kennwort"), QString());
    }
  }
  rec.SetFieldText(QStringLiteral("lDatum"), now.date().toString(QStringLiteral("dd.MM.yyyy")));
  rec.SetFieldText(QStringLiteral("lZeit"), now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
  if (BTRVI::MultiMandant) rec.SetFieldText(QStringLiteral("LastMandant"), clientText.left(10));
  if (BTRVI::MultiFirma) rec.SetFieldText(QStringLiteral("LastFirma"), companyText.left(10));
  // FFile cannot be null here, because without a file the lookup status is 12 and the check has
  // ended above.
  FWriteStatus = FFile->Update(rec);
  if (FWriteStatus != 0) return crWriteFailed;
  // The cache follows the written record, so a later StoreLastChoice does not bring back the old
  // login time.
  FRecord = rec;

  BTRVI::UserName = TrimRight(rec.FieldText(QStringLiteral("Name"))).left(15);
  BTRVI::UserKurzzeichen = TrimRight(rec.FieldText(QStringLiteral("Kurzzeichen"))).left(10);
  BTRVI::LoginTime = now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).left(19);
  BTRVI::UserRights = rec.FieldText(QStringLiteral("Zk")).left(255);
  auto flag = [&](const char* field) {
    const QString v = rec.FieldText(QLatin1String(field));
    // The blank test comes first because at(0) needs at least one character. "J " gives 'J', a
    // blank field QChar(0).
    return v.trimmed().isEmpty() ? QChar(0) : v.at(0);
  };
  BTRVI::TabFlagDeb = flag("Deb");
  BTRVI::TabFlagKre = flag("Kre");
  BTRVI::TabFlagPer = flag("Per");
  BTRVI::BuiltInUserLogin = isBuiltIn;
  FLoginSucceeded = true;
  return crOk;
}

// ---- OK --------------------------------------------------------------------------------------

TLoginLogic::TApplyResult TLoginLogic::ApplyChoice(const QString& clientText, const QString& companyText,
                                                   const QStringList& companyList) {
  // Noted at the start: the change flag at the end is left untouched if neither choice was
  // offered.
  const bool offered = FOfferClient || FOfferCompany;
  if (BTRVI::MultiMandant && clientText != QLatin1String("Standard")) {
    // The existence test stops the chain before the directory file of an unknown client is read.
    if (clientText.isEmpty() || !QFileInfo::exists(DatabaseDirectory::FileName(clientText)) ||
        !DatabaseDirectory::ReadDatabaseDirectory(clientText, QString()))
      return arUnknownClient;
    // The directory file is found by the full text, but the program keeps eight characters:
    // "Nordwest12" becomes "Nordwest".
    BTRVI::Mandant = clientText.left(8);
  }
  if (BTRVI::MultiFirma) {
    if (!companyList.contains(companyText)) return arUnknownCompany;
    // The first character is the company number, so "2 Nord" sets "2". "1 Standard" leaves
    // BTRVI::Firma as it is.
    if (companyText != QLatin1String("1 Standard") && !companyText.isEmpty()) BTRVI::Firma = companyText.left(1);
  }
  // Company "2" sets the flag, as does client "Nord" with company "1". Company "1" with an empty
  // or "Standard" client clears it.
  if (offered)
    BTRVI::ClientOrCompanyChanged = BTRVI::Firma != QLatin1String("1") ||
                                    (!BTRVI::Mandant.isEmpty() && BTRVI::Mandant != QLatin1String("Standard"));
  return arOk;
}

// ---- lists -----------------------------------------------------------------------------------

QStringList TLoginLogic::ReadClientList(bool* tooLong) {
  if (tooLong) *tooLong = false;
  const QString path = ExistingSystemFile(QStringLiteral("MANDANT"));
  // The new file is read back below like an existing one; if it could not be written, the list
  // comes back empty.
  if (!QFileInfo::exists(path)) WriteLines(path, {QStringLiteral("Standard")});
  QStringList names;
  for (const QString& line : ReadLines(path)) {
    if (line.trimmed().isEmpty()) continue;
    // Trailing spaces count: "Nord" with seven of them has 11 characters and is left out. The
    // remaining lines are still read, so one long name does not cost the others.
    if (line.size() > 10) {
      if (tooLong) *tooLong = true;
      continue;
    }
    names << line;
  }
  return names;
}

bool TLoginLogic::WriteClientList(const QStringList& names) {
  // Replaces the whole list, so the caller has to pass the old names along with the new one.
  return WriteLines(ExistingSystemFile(QStringLiteral("MANDANT")), names);
}

QStringList TLoginLogic::ReadCompanyList() {
  const QString path = ExistingSystemFile(QStringLiteral("FIRMEN"));
  if (!QFileInfo::exists(path)) {
    WriteLines(path, {QStringLiteral("1 Standard")});
    // Returned directly, so the standard company is available even if the file could not be
    // written.
    return {QStringLiteral("1 Standard")};
  }
  QStringList entries;
  for (const QString& line : ReadLines(path))
    if (!line.isEmpty()) entries << line;
  return entries;
}

bool TLoginLogic::WriteCompanyList(const QStringList& entries) {
  return WriteLines(ExistingSystemFile(QStringLiteral("FIRMEN")), entries);
}

QString TLoginLogic::ClientListWarning() {
  return QStringLiteral("Achtung: Die Mandantenkonfiguration enthält einen Fehler.\r\nMindestens ein Mandantenname ist "
                        "zu lang. Die Länge eines\r\nNamen darf 10 Stellen nicht überschreiten.\r\n\r\n"
                        "Konfigurationsdatei: ") +
         TPathHelper::DisplayPath(BTRVI::RootPath + QStringLiteral("system\\mandant"));
}

bool TLoginLogic::MayCreateClient(const QString& user) const {
  // FOfferClient follows the last lookup, so a 'd' in the rights blocks creation for the built-in
  // user too.
  return FLoginSucceeded && FOfferClient && user == InstallationSettings::BuiltInUserName() &&
         InstallationSettings::HasBuiltInUser();
}

bool TLoginLogic::ValidCompanyEntry(const QString& entry) {
  // The empty test must come first, as at(0) is not allowed on an empty string. The digit matters
  // because ApplyChoice takes the first character as the company.
  return !entry.isEmpty() && entry.at(0) >= QLatin1Char('1') && entry.at(0) <= QLatin1Char('9');
}

int TLoginLogic::StoreLastChoice(const QString& field, const QString& value) {
  // Without a login or a file nothing is written and 12 is returned, so callers need no test of
  // their own.
  if (!FLoginSucceeded || !FFile) return kStatusFileNotFound;
  // Works on a copy: if the update fails, the cached record still matches what was last written.
  TMemoryFieldBuffer rec = FRecord;
  rec.SetFieldText(field, value.left(10));
  const int status = FFile->Update(rec);
  if (status == 0) FRecord = rec;
  return status;
}
