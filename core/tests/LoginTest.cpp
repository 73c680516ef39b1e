// The login against a real users file: built-in user, right and wrong passwords, legacy clear
// text rehashed, values set only after the check, client and company choice.
#include "AppCoreFixture.h"
#include "LoginLogic.h"

#include "TVAccess.h"

// Runs TLoginLogic on a users table that is opened through TVAccess and wrapped in a TVAUserFile;
// one test swaps in a stub file that returns chosen status codes. A login goes from LookupUser to
// CheckPasswort, and the choice test then goes on to ApplyChoice. Results are checked in three
// places: the returned code, the BTRVI globals that a login fills, and the record read back from
// the table. A refused login must leave the globals and the stored record as they were.
class LoginTest : public AppCoreFixture {
 protected:
  // The base class goes first because DataDir is built from FRoot. FFile keeps a pointer to
  // FAccess, so it is made only after the table is open; if opening fails, the assertion leaves
  // FFile null.
  void SetUp() override {
    AppCoreFixture::SetUp();
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    ASSERT_EQ(OpenUsersFile(FAccess), 0) << FAccess.ErrorText().toStdString();
    FFile = std::make_unique<TVAUserFile>(&FAccess);
  }
  // Reverse order of SetUp: FFile points to FAccess and goes first, and the table is closed before
  // the base class cleans up.
  void TearDown() override {
    FFile.reset();
    FAccess.Close();
    AppCoreFixture::TearDown();
  }
  // Writes a user of company 1 with the password as clear text in Kennwort and leaves Dummy1
  // unset, which makes it a legacy record. The fixed Deb, Kurzzeichen and lZeit values are what
  // the tests later look for in the globals and in LastLoginText. A failed assertion here leaves
  // only this helper, not the calling test.
  void AddUser(const QString& name, const QString& password, const QString& zk = QString()) {
    TMemoryFieldBuffer rec;
    rec.SetFieldText(QStringLiteral("KZ"), QStringLiteral("B"));
    rec.SetFieldText(QStringLiteral("Firma"), QStringLiteral("1"));
    rec.SetFieldText(QStringLiteral("Name"), name);
    rec.SetFieldText(QStringLiteral("Kennwort"), password);
    rec.SetFieldText(QStringLiteral("Kurzzeichen"), QStringLiteral("KS"));
    rec.SetFieldText(QStringLiteral("Zk"), zk);
    rec.SetFieldText(QStringLiteral("Deb"), QStringLiteral("d"));
    rec.SetFieldText(QStringLiteral("lZeit"), QStringLiteral("01.02.2020 10:00:00"));
    ASSERT_EQ(FFile->Insert(rec), 0);
  }
  // Reads the record anew from the table, so checks see what was written and not what a login
  // object holds. It returns a value, so it can only use EXPECT; after a failed Find the caller
  // goes on with whatever is in the buffer.
  TMemoryFieldBuffer Stored(const QString& name) {
    TMemoryFieldBuffer rec;
    EXPECT_EQ(FFile->Find(QStringLiteral("1"), name, rec), 0);
    return rec;
  }
  TVAccess FAccess;
  std::unique_ptr<TVAUserFile> FFile;
};

// No record exists at first, so the password is checked against the installation settings. A wrong
// one gives crWrongPassword, not crUnknownUser, and creates nothing; the right one inserts the
// record with a hash in Dummy1.
TEST_F(LoginTest, BuiltInUserIsCreatedWithHashAndThenChecked) {
  TLoginLogic login(FFile.get());
  EXPECT_NE(login.LookupUser(QStringLiteral("Demo")), 0);
  EXPECT_EQ(login.CheckPasswort(QStringLiteral("Demo"), QStringLiteral("falsch"), {}, {}), TLoginLogic::crWrongPassword);
  TMemoryFieldBuffer none;
  EXPECT_NE(FFile->Find(QStringLiteral("1"), QStringLiteral("Demo"), none), 0);  // nothing created
  ASSERT_EQ(login.CheckPasswort(QStringLiteral("Demo"), QStringLiteral("demo93"), {}, {}), TLoginLogic::crOk);
  EXPECT_TRUE(BTRVI::BuiltInUserLogin);
  EXPECT_EQ(BTRVI::UserRights, QString(255, QChar(0x255A)));  // byte 200 in code page 437
  const TMemoryFieldBuffer rec = Stored(QStringLiteral("Demo"));
  EXPECT_TRUE(rec.FieldText(QStringLiteral("Kennwort")).trimmed().isEmpty());  // no clear text stored
  EXPECT_TRUE(PasswordHash::IsHash(rec.FieldText(QStringLiteral("Dummy1"))));
  EXPECT_EQ(rec.FieldText(QStringLiteral("Zk")), QString(255, QChar(0x255A)));

  // The next login finds the record and checks the stored hash.
  TLoginLogic again(FFile.get());
  EXPECT_EQ(again.LookupUser(QStringLiteral("Demo")), 0);
  // Differs from the right password in letter case alone, so the check against the hash must be
  // case-sensitive.
  EXPECT_EQ(again.CheckPasswort(QStringLiteral("Demo"), QStringLiteral("DEMO93"), {}, {}), TLoginLogic::crWrongPassword);
  EXPECT_EQ(again.CheckPasswort(QStringLiteral("Demo"), QStringLiteral("demo93"), {}, {}), TLoginLogic::crOk);
}

// CheckPasswort gets the same two null strings that were just stored as the built-in user.
// Equality with the settings must therefore not be enough to log in.
TEST_F(LoginTest, NoBuiltInUserWithoutInstallationSettings) {
  ASSERT_TRUE(InstallationSettings::WriteBuiltInUser(QString(), QString()));
  TLoginLogic login(FFile.get());
  EXPECT_EQ(login.CheckPasswort(QString(), QString(), {}, {}), TLoginLogic::crUnknownUser);
  EXPECT_FALSE(login.LoginSucceeded());
}

TEST_F(LoginTest, LegacyClearTextLogsInOnceAndIsRehashed) {
  // 164 blanks put the "d" at index 164, which is position 165 counted from 1, the place that
  // withholds the client choice.
  AddUser(QStringLiteral("meier"), QStringLiteral("Geheim"), QString(164, QLatin1Char(' ')) + QLatin1Char('d'));
  TLoginLogic login(FFile.get());
  ASSERT_EQ(login.LookupUser(QStringLiteral("meier")), 0);
  EXPECT_FALSE(login.ClientChoiceOffered());  // "d" at right 165
  // Wrong password: nothing of the user's values is taken.
  EXPECT_EQ(login.CheckPasswort(QStringLiteral("meier"), QStringLiteral("geheim"), {}, {}), TLoginLogic::crWrongPassword);
  EXPECT_TRUE(BTRVI::UserName.isEmpty());
  EXPECT_TRUE(BTRVI::UserRights.isEmpty());
  EXPECT_EQ(BTRVI::TabFlagDeb, QChar(0));
  EXPECT_TRUE(login.LastLoginText().isEmpty());
  // The failed try must not rehash either: the clear text is still there for the next check.
  EXPECT_EQ(Stored(QStringLiteral("meier")).FieldText(QStringLiteral("Kennwort")).trimmed(), QStringLiteral("Geheim"));

  // Same login object as the failed try, so a wrong password must leave it usable for another one.
  ASSERT_EQ(login.CheckPasswort(QStringLiteral("meier"), QStringLiteral("Geheim"), {}, {}), TLoginLogic::crOk);
  EXPECT_EQ(BTRVI::UserName, QStringLiteral("meier"));
  EXPECT_EQ(BTRVI::UserKurzzeichen, QStringLiteral("KS"));
  EXPECT_EQ(BTRVI::TabFlagDeb, QLatin1Char('d'));
  // Ten characters of date, a blank and eight of time, the same form as lZeit.
  EXPECT_EQ(BTRVI::LoginTime.size(), 19);
  // The time stored before this login, not the one just taken into LoginTime.
  EXPECT_EQ(login.LastLoginText(), QStringLiteral("01.02.2020 10:00:00"));
  const TMemoryFieldBuffer rec = Stored(QStringLiteral("meier"));
  EXPECT_TRUE(rec.FieldText(QStringLiteral("Kennwort")).trimmed().isEmpty());
  EXPECT_TRUE(PasswordHash::IsHash(rec.FieldText(QStringLiteral("Dummy1"))));
  EXPECT_EQ(rec.FieldText(QStringLiteral("Kurzzeichen")).trimmed(), QStringLiteral("KS"));  // other fields kept

  // Kennwort is empty by now, so this login can succeed only through the hash in Dummy1.
  TLoginLogic next(FFile.get());
  next.LookupUser(QStringLiteral("meier"));
  EXPECT_EQ(next.CheckPasswort(QStringLiteral("meier"), QStringLiteral("Geheim"), {}, {}), TLoginLogic::crOk);
}

// CheckPasswort is called without LookupUser before it and must still find out that the name is
// neither in the table nor the built-in user.
TEST_F(LoginTest, UnknownUserIsRefused) {
  TLoginLogic login(FFile.get());
  EXPECT_EQ(login.CheckPasswort(QStringLiteral("niemand"), QStringLiteral("x"), {}, {}), TLoginLogic::crUnknownUser);
}

TEST_F(LoginTest, ClientAndCompanyChoice) {
  BTRVI::MultiMandant = BTRVI::MultiFirma = true;
  // The blank line is skipped. "Zweigstell" has 10 characters and is kept; "ElfZeichen1" has 11,
  // so it is dropped and sets tooLong.
  WriteFile(QStringLiteral("SYSTEM/MANDANT"), QStringLiteral("Standard\r\n   \r\nZweigstell\r\nElfZeichen1\r\n"));
  WriteFile(QStringLiteral("SYSTEM/FIRMEN"), QStringLiteral("1 Standard\r\n3 Nord\r\n"));
  // The file name carries the client's full ten characters, although Mandant keeps only eight. Its
  // first line becomes DataDir, with a backslash added at the end.
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Zweigstell"), QStringLiteral("/zweig/data\r\nORVILAN\r\n"));
  bool tooLong = false;
  EXPECT_EQ(TLoginLogic::ReadClientList(&tooLong), (QStringList{QStringLiteral("Standard"), QStringLiteral("Zweigstell")}));
  EXPECT_TRUE(tooLong);
  EXPECT_TRUE(TLoginLogic::ClientListWarning().endsWith(FRoot + QStringLiteral("SYSTEM/MANDANT")));
  const QStringList companies = TLoginLogic::ReadCompanyList();

  AddUser(QStringLiteral("meier"), QStringLiteral("pw"));
  TLoginLogic login(FFile.get());
  login.LookupUser(QStringLiteral("meier"));
  EXPECT_TRUE(login.ClientChoiceOffered());
  // A new company needs a login first.
  EXPECT_FALSE(login.MayCreateCompany());
  ASSERT_EQ(login.CheckPasswort(QStringLiteral("meier"), QStringLiteral("pw"), QStringLiteral("Zweigstell"),
                                QStringLiteral("3 Nord")),
            TLoginLogic::crOk);
  EXPECT_TRUE(login.MayCreateCompany());
  EXPECT_FALSE(login.MayCreateClient(QStringLiteral("meier")));  // only the built-in user
  // The two refusals come before the valid choice on the same object, so a refused choice must not
  // block a later one.
  EXPECT_EQ(login.ApplyChoice(QStringLiteral("Fehlt"), QStringLiteral("3 Nord"), companies), TLoginLogic::arUnknownClient);
  EXPECT_EQ(login.ApplyChoice(QStringLiteral("Zweigstell"), QStringLiteral("4 Süd"), companies), TLoginLogic::arUnknownCompany);
  ASSERT_EQ(login.ApplyChoice(QStringLiteral("Zweigstell"), QStringLiteral("3 Nord"), companies), TLoginLogic::arOk);
  EXPECT_EQ(BTRVI::Mandant, QStringLiteral("Zweigste"));  // 8 characters
  EXPECT_EQ(BTRVI::DataDir, QStringLiteral("/zweig/data\\"));
  // Firma takes just the leading digit of "3 Nord", while LastFirma in the record keeps the whole
  // entry.
  EXPECT_EQ(BTRVI::Firma, QStringLiteral("3"));
  EXPECT_TRUE(BTRVI::ClientOrCompanyChanged);
  const TMemoryFieldBuffer rec = Stored(QStringLiteral("meier"));  // (company 1 record, found before the switch)
  EXPECT_EQ(rec.FieldText(QStringLiteral("LastFirma")).trimmed(), QStringLiteral("3 Nord"));
  // An entry must start with its company digit: "5 Firma" passes, "A Firma" does not.
  EXPECT_FALSE(TLoginLogic::ValidCompanyEntry(QStringLiteral("A Firma")));
  EXPECT_TRUE(TLoginLogic::ValidCompanyEntry(QStringLiteral("5 Firma")));
}

// A Dummy1 that is no usable hash refuses the login: neither the empty password nor the real one
// gets in, and nothing is written.
TEST_F(LoginTest, DamagedHashRefusesTheLogin) {
  const QString good = PasswordHash::Hash(QStringLiteral("Geheim"));
  ASSERT_TRUE(PasswordHash::Acceptable(good));
  QString costly = good;
  // Overwrites four characters in place, so length and remaining text stay those of a good hash
  // and only the work it asks for can refuse it.
  costly.replace(4, 4, QStringLiteral("9999"));  // 9 passes over 999 MiB
  struct Case {
    const char* what;
    QString dummy1;
  } cases[] = {{"text", QStringLiteral("kaputt")},
               {"cut short", good.left(40)},
               {"a byte changed in the base64", QString(good).replace(20, 1, QLatin1Char('!'))},
               {"more work than the program allows", costly}};
  // Gives each case a user of its own, user1 to user4, so no case meets a record changed by
  // another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("user%1").arg(++n);
    AddUser(name, QString());
    // Reads the whole record first, so that the update changes Dummy1 and carries the other fields
    // along.
    TMemoryFieldBuffer rec = Stored(name);
    rec.SetFieldText(QStringLiteral("Dummy1"), c.dummy1);
    ASSERT_EQ(FFile->Update(rec), 0);
    // The empty password equals the empty Kennwort. It would get in if a damaged hash made the
    // login fall back to comparing clear text.
    for (const QString& password : {QString(), QStringLiteral("Geheim")}) {
      TLoginLogic login(FFile.get());
      ASSERT_EQ(login.LookupUser(name), 0);
      EXPECT_EQ(login.CheckPasswort(name, password, {}, {}), TLoginLogic::crDamagedPassword);
      EXPECT_FALSE(login.LoginSucceeded());
      EXPECT_TRUE(BTRVI::UserName.isEmpty());
    }
    EXPECT_EQ(Stored(name).FieldText(QStringLiteral("Dummy1")).trimmed(), c.dummy1.trimmed());
  }
}

// A users record that cannot be read (2: it fails its checksum) is no unknown user: the login
// is refused as a read error, and no new record is written for the built-in user beside it.
TEST_F(LoginTest, UnreadableUserRecordIsAReadError) {
  // Find returns Status and leaves the buffer untouched. Insert and Update count each attempt in
  // Writes; by the comma operator Insert then fails with 5, while Update reports success.
  struct TUnreadable : TUserFile {
    int Status = 2;
    int Writes = 0;
    int Find(const QString&, const QString&, TMemoryFieldBuffer&) override { return Status; }
    int Insert(const TMemoryFieldBuffer&) override { return ++Writes, 5; }
    int Update(const TMemoryFieldBuffer&) override { return ++Writes, 0; }
  } file;
  for (const int status : {2, 3, 22, 95}) {
    // For "Demo" the password below is the right one, so nothing but the read status keeps the
    // built-in record from being inserted.
    for (const QString& user : {QStringLiteral("Demo"), QStringLiteral("Meier")}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(user).arg(status).toStdString());
      file.Status = status;
      TLoginLogic login(&file);
      EXPECT_EQ(login.LookupUser(user), status);
      EXPECT_EQ(login.CheckPasswort(user, QStringLiteral("demo93"), {}, {}), TLoginLogic::crReadFailed);
      EXPECT_FALSE(login.LoginSucceeded());
      EXPECT_EQ(file.Writes, 0);
      EXPECT_TRUE(BTRVI::UserName.isEmpty());
    }
  }
  // Not there at all: the built-in user is created as before.
  file.Status = 4;
  TLoginLogic login(&file);
  // Status 4 alone means "no such record". The insert is tried once, the stub refuses it with 5,
  // and that comes out as crWriteFailed.
  EXPECT_EQ(login.CheckPasswort(QStringLiteral("Demo"), QStringLiteral("demo93"), {}, {}), TLoginLogic::crWriteFailed);
  EXPECT_EQ(file.Writes, 1);
}
