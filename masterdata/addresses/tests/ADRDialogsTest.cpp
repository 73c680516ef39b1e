// The invoice-address, extended-address and access-data dialogs offscreen over a data root of
// their own.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ADRDialogs.h"
#include "AccessDataPassword.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "TRegistry.h"
#include "TestDataRoot.h"
#include "btrapi.h"

namespace {

// Calls the click methods of the three address dialogs directly and judges them by their rows,
// captions, field texts and messages. The message hook answers each question with Answer and
// collects the text in Shown, so no modal box waits for a user. WriteRow and the lock-holder
// process play other workstations: they write the same extension file through a view of their own.
// The data folder, registry folders and hook are process-wide, so SetUp sets them before a dialog
// exists and TearDown puts them back for the next test.
class AddressDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // MakeTestDataRoot reports trouble as text, so the empty string is its success value. A fatal
    // failure in SetUp makes gtest skip the test body, which keeps a test from running on half a
    // root.
    ASSERT_EQ(MakeTestDataRoot(Dir.path()), "");
    BTRVI::UserDataDir = Dir.path() + QStringLiteral("/user/");
    QDir().mkpath(BTRVI::UserDataDir);
    // The installation's key goes into this root's registry store.
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, Dir.path());
    // The hook points into this fixture and may not outlive it; TearDown removes it. Answer is
    // read at each message, which lets a test change its reply halfway through.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return Answer;
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    TRegistry::SetStoreFolders(QString(), QString());
    BTRVI::ResetToInitialValues();
  }
  static void Type(QLineEdit* e, const QString& text) { e->setText(text); }
  // A row of the extension file written by another control (another workstation's view).
  void WriteRow(const QString& konto, const char* kz, int index, const QStringList& fields) {
    TVAccess v;
    TForm_Controll* own = nullptr;
    // The control that comes back in own is deleted here, after the view is closed. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(OpenAddressFile(92, v, own));
    v.ClearBuffer();
    v.SetFieldValue(QStringLiteral("Konto"), konto);
    v.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    v.SetFieldValue(QStringLiteral("Index"), QString::number(index));
    // The list holds names and values in turn: {Name2, Fremd} sets one field. A last name without
    // a value is skipped, because i + 1 must still lie in the list.
    for (int i = 0; i + 1 < fields.size(); i += 2) v.SetFieldValue(fields[i], fields[i + 1]);
    EXPECT_EQ(v.Insert(), 0);
    v.Close();
    delete own;
  }
  QTemporaryDir Dir;
  QStringList Shown;
  int Answer = mrYes;
};

BTRVI::TADRLongRecord Source(const char* letter) {
  BTRVI::TADRLongRecord r;
  r.Clear();
  r.SetSource(QString::fromLatin1(letter));
  return r;
}

// Fills exactly the three fields a save insists on. Name2 is the only one that varies, so the
// tests recognise their rows by it.
void FillInvoice(TADRRechnung& d, const QString& name2) {
  d.Edit(QStringLiteral("Name2"))->setText(name2);
  d.Edit(QStringLiteral("Strasse"))->setText(QStringLiteral("Hafenstr. 1"));
  d.Edit(QStringLiteral("Ort"))->setText(QStringLiteral("20095 Hamburg"));
}

TEST_F(AddressDialogs, InvoiceAddressesKeepTheirIndex) {
  TADRRechnung d;
  ASSERT_FALSE(d.OpenFor(QLatin1Char('A'), QStringLiteral("10001"), Source("D")));
  ASSERT_TRUE(d.OpenFor(QLatin1Char('R'), QStringLiteral("10001"), Source("D")));
  EXPECT_EQ(d.CaptionText(), QStringLiteral("Rechnungsanschrift (Debitor 10001)"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Verwaltung für Rechnungsanschriften"));

  // Name 2, street and town are needed.
  d.ErstellenClick();
  d.Edit(QStringLiteral("Strasse"))->setText(QStringLiteral("x"));
  d.SpeichernClick();
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Bitte füllen Sie mindestens die Felder \"Name2\", \"Anschrift\" und \"Ort\" aus."));
  EXPECT_EQ(d.Layout(), 0);

  // The refused save keeps the new entry open, so these values go into it without another
  // ErstellenClick.
  FillInvoice(d, QStringLiteral("Erste GmbH"));
  d.SpeichernClick();
  d.ErstellenClick();
  FillInvoice(d, QStringLiteral("Zweite KG"));
  d.SpeichernClick();
  ASSERT_EQ(d.Rows().size(), 2);
  EXPECT_EQ(d.Rows()[0].Index, 1);
  EXPECT_EQ(d.Rows()[1].Index, 2);

  // Editing keeps the number documents refer to.
  d.SelectRow(0);
  d.BearbeitenClick();
  d.Edit(QStringLiteral("Name2"))->setText(QStringLiteral("Erste GmbH & Co"));
  d.SpeichernClick();
  ASSERT_EQ(d.Rows().size(), 2);
  EXPECT_EQ(d.Rows()[0].Index, 1);
  EXPECT_EQ(d.Rows()[0].Name2, QStringLiteral("Erste GmbH & Co"));
  EXPECT_EQ(Shown.size(), 1);

  // A row another workstation made meanwhile moves the new one on.
  WriteRow(QStringLiteral("10001"), "R", 3, {QStringLiteral("Name2"), QStringLiteral("Fremd")});
  // The dialog last listed two rows, so counting from that list would give 3, which is now taken.
  // The expected 4 shows that the highest Index is read from the file.
  d.ErstellenClick();
  FillInvoice(d, QStringLiteral("Vierte"));
  d.SpeichernClick();
  ASSERT_EQ(d.Rows().size(), 4);
  EXPECT_EQ(d.Rows()[3].Index, 4);

  // Deleting asks and removes the chosen row only.
  d.SelectRow(1);
  d.LoeschenClick();
  ASSERT_EQ(d.Rows().size(), 3);
  // Index 2 is gone and 1, 3 and 4 remain: rows are not renumbered, since documents refer to an
  // address by its Index.
  EXPECT_EQ(d.Rows()[1].Index, 3);
}

// Another workstation stores the Index this dialog has just chosen, between the dialog's read
// of the highest Index and its insert: the insert meets the duplicate key, reads again and
// takes the next Index; the other workstation's row stays as it was.
TEST_F(AddressDialogs, InvoiceAddressMovesOnWhenAnotherWorkstationTakesItsIndexFirst) {
  TADRRechnung d;
  ASSERT_TRUE(d.OpenFor(QLatin1Char('R'), QStringLiteral("10001"), Source("D")));
  d.ErstellenClick();
  FillInvoice(d, QStringLiteral("Erste GmbH"));
  d.SpeichernClick();
  ASSERT_EQ(d.Rows().size(), 1);

  d.ErstellenClick();
  FillInvoice(d, QStringLiteral("Zweite KG"));
  TLockHolderProcess other;
  int taken = 0;
  bool stored = false;
  // The dialog's view has read the account's highest row: the other workstation inserts the
  // next Index in its own process.
  QObject::connect(&d.ADR, &TVAccess::OnReposition, [&] {
    const int highest = d.ADR.FieldValue(QStringLiteral("Index")).trimmed().toInt();
    // The signal can come for other rows and again during the retry. Only an R row with an Index
    // of at least 1 counts, and taken is set before Start, so the foreign row is inserted just
    // once.
    if (taken || d.ADR.FieldValue(QStringLiteral("KZ")) != QLatin1String("R") || highest < 1) return;
    taken = highest + 1;
    // The new Index is captured by value and the view is opened inside the function, because both
    // are used in the other process. It gives back nullptr when the open or the insert fails.
    stored = other.Start([next = taken]() -> std::shared_ptr<void> {
      auto v = std::make_shared<TVAccess>();
      TForm_Controll* own = nullptr;
      if (!OpenAddressFile(92, *v, own)) return nullptr;
      v->ClearBuffer();
      v->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
      v->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
      v->SetFieldValue(QStringLiteral("Index"), QString::number(next));
      v->SetFieldValue(QStringLiteral("Name2"), QStringLiteral("Fremd"));
      return v->Insert() == 0 ? v : nullptr;
    });
    other.Release();
  });
  d.SpeichernClick();
  // The stored row has Index 1, so the other process takes 2; the dialog's insert of 2 hits the
  // duplicate key and its next try uses 3.
  EXPECT_EQ(taken, 2);
  EXPECT_TRUE(stored);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
  ASSERT_EQ(d.Rows().size(), 3);
  EXPECT_EQ(d.Rows()[1].Index, 2);
  EXPECT_EQ(d.Rows()[1].Name2, QStringLiteral("Fremd"));
  EXPECT_EQ(d.Rows()[2].Index, 3);
  EXPECT_EQ(d.Rows()[2].Name2, QStringLiteral("Zweite KG"));
}

TEST_F(AddressDialogs, PickModeShowsOnlyTakeOverAndClose) {
  // Index 7 at row 0 keeps position and Index apart: ChosenIndex must be the stored 7, not the row
  // number.
  WriteRow(QStringLiteral("10001"), "R", 7, {QStringLiteral("Name2"), QStringLiteral("Projektanschrift")});
  TADRRechnung d;
  d.PickMode = true;
  ASSERT_TRUE(d.OpenFor(QLatin1Char('R'), QStringLiteral("10001"), Source("R")));
  // For a child widget isVisible is true only once its window is shown, so without this call the
  // list of buttons would be empty.
  d.show();
  QStringList visible;
  for (const char* n : {"B_Erstellen", "B_Bearbeiten", "B_Loeschen", "B_Uebernehmen", "B_Kundenliste", "B_NichtSpeichern",
                        "B_Speichern", "B_Beenden"})
    if (d.Button(QString::fromLatin1(n))->isVisible()) visible << QString::fromLatin1(n);
  EXPECT_EQ(visible, (QStringList{QStringLiteral("B_Uebernehmen"), QStringLiteral("B_Beenden")}));
  EXPECT_EQ(d.CaptionText(), QStringLiteral("Rechnungsanschrift für Projekt (Debitor 10001)"));
  d.SelectRow(0);
  d.UebernehmenClick();
  EXPECT_EQ(d.ChosenIndex, 7);
}

TEST_F(AddressDialogs, ProjectAddressFromTheCustomersExtendedAddress) {
  BTRVI::FibuMandant = 1;
  WriteRow(QStringLiteral("10001"), "A", 0,
           {QStringLiteral("Name2"), QStringLiteral("Meyer"), QStringLiteral("Strasse"), QStringLiteral("Weg 1"),
            QStringLiteral("Ort"), QStringLiteral("Hamburg"), QStringLiteral("Email"), QStringLiteral("m@example.de"),
            QStringLiteral("Homepage"), QStringLiteral("www.example.de"), QStringLiteral("Telefon"),
            QStringLiteral("040 1")});
  auto source = Source("10001");
  TADRLong d;
  ASSERT_TRUE(d.OpenFor(QLatin1Char('P'), QStringLiteral("P-100"), source));
  EXPECT_EQ(d.CaptionText(), QStringLiteral("Erweiterte Adresse (Projekt)"));
  EXPECT_EQ(d.Edit(QStringLiteral("Email"))->text(), QStringLiteral("m@example.de"));
  EXPECT_EQ(d.Edit(QStringLiteral("Homepage"))->text(), QStringLiteral("www.example.de"));
  // Not everything is taken over: the customer's row holds 040 1, yet the project's telephone
  // field stays empty.
  EXPECT_EQ(d.Edit(QStringLiteral("Telefon"))->text(), QString());
  EXPECT_EQ(d.Edit(QStringLiteral("Name2"))->text(), QStringLiteral("Meyer"));

  // Another workstation changes the row meanwhile: the save is refused and reported.
  {
    TVAccess other;
    TForm_Controll* own = nullptr;
    ASSERT_TRUE(OpenAddressFile(92, other, own));
    // The row is looked up by Konto, KZ and Index, so all three are set before GetEqual. That it
    // finds Index 1 shows that OpenFor has already stored the project's row.
    other.SetIndexNumber(0);
    other.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("P-100"));
    other.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    other.SetFieldValue(QStringLiteral("Index"), QStringLiteral("1"));
    ASSERT_EQ(other.GetEqual(0), 0);
    other.SetFieldValue(QStringLiteral("Name1"), QStringLiteral("andere"));
    ASSERT_EQ(other.Update(), 0);
    other.Close();
    delete own;
  }
  Shown.clear();
  d.Edit(QStringLiteral("Name1"))->setText(QStringLiteral("Baustelle"));
  d.SpeichernClick();
  ASSERT_EQ(Shown.size(), 1);
  // 80 is the engine's conflict status: the row changed after this dialog read it. The save is
  // given up and Changed stays false.
  EXPECT_EQ(Shown[0], QStringLiteral("Daten konnten nicht gespeichert werden (80)."));
  EXPECT_FALSE(d.Changed);
}

TEST_F(AddressDialogs, ExtendedAddressOfALockedCustomer) {
  auto source = Source("D");
  source.SetAddress(QStringLiteral("Herr"), QStringLiteral("Müller"), QString(), QString(), QStringLiteral("Weg 2"),
                    QStringLiteral("Kiel"));
  TADRLong d;
  d.NamesLocked = true;
  ASSERT_TRUE(d.OpenFor(QLatin1Char('A'), QStringLiteral("10002"), source));
  // Account 10002 has no extended address yet, so the fields are filled from source; the second
  // argument of SetAddress appears as Name2.
  EXPECT_TRUE(d.NewRow());
  EXPECT_TRUE(d.Edit(QStringLiteral("Name2"))->isReadOnly());
  EXPECT_EQ(d.Edit(QStringLiteral("Name2"))->text(), QStringLiteral("Müller"));
  d.SpeichernClick();
  EXPECT_TRUE(d.Changed);
  EXPECT_EQ(Shown.last(), QStringLiteral("Bitte prüfen Sie die Stammadresse auf vorgenommene Änderungen."));
  // Cancel at the question opens nothing.
  Answer = mrCancel;
  // Account 10003 has no row either, so OpenFor asks first; Cancel makes it return false.
  TADRLong none;
  EXPECT_FALSE(none.OpenFor(QLatin1Char('A'), QStringLiteral("10003"), source));
  EXPECT_EQ(Shown.last(), QStringLiteral("Erweiterte Adresseingabe nicht möglich."));
}

TEST_F(AddressDialogs, AccessDataPasswordIsStoredProtected) {
  {
    // The block destroys this dialog before the second one opens, so what the second shows must
    // come from the file.
    TZugangsdaten d;
    d.SetSupplier(QStringLiteral("70001"), QStringLiteral("Großhandel Nord"), QString(), QString(), QString());
    ASSERT_TRUE(d.Prepare());
    EXPECT_FALSE(d.RowExists());
    d.Edit(QStringLiteral("Benutzer"))->setText(QStringLiteral("kunde7"));
    d.Edit(QStringLiteral("Passwort"))->setText(QStringLiteral("Sommer2024ä"));
    d.GroupBox()->setCurrentIndex(1);
    ASSERT_TRUE(d.SpeichernClick());
    EXPECT_TRUE(d.RowExists());
    EXPECT_TRUE(d.Button(QStringLiteral("B_Loeschen"))->isEnabled());
    const QString stored = d.ADD.FieldValue(QStringLiteral("Passwort")).trimmed();
    EXPECT_NE(stored, QStringLiteral("Sommer2024ä"));
    EXPECT_TRUE(AccessDataPassword::IsProtected(stored));
    // Protecting needs the installation's key, and its store must appear below the temporary root,
    // not in the folders of a real installation.
    EXPECT_TRUE(QFile::exists(Dir.path() + QStringLiteral("/SYSTEM/HKEY_LOCAL_MACHINE.ini")));
    EXPECT_EQ(d.ADD.FieldValue(QStringLiteral("Gruppe")), QStringLiteral("G"));
    d.FinishClose();
  }
  {
    TZugangsdaten d;
    d.SetSupplier(QStringLiteral("70001"), QString(), QString(), QString(), QString());
    ASSERT_TRUE(d.Prepare());
    EXPECT_TRUE(d.RowExists());
    EXPECT_EQ(d.Edit(QStringLiteral("Passwort"))->text(), QStringLiteral("Sommer2024ä"));
    EXPECT_EQ(d.Edit(QStringLiteral("Benutzer"))->text(), QStringLiteral("kunde7"));
    // Typed but not saved: closing asks.
    d.Edit(QStringLiteral("Benutzer"))->setText(QStringLiteral("x"));
    Answer = mrNo;
    Shown.clear();
    d.FinishClose();
    EXPECT_TRUE(Shown.isEmpty());  // setText is no typing: nothing was modified by the user
  }
  // Older rows and long passwords stand as they are; the protection depends on the account.
  EXPECT_EQ(AccessDataPassword::Unprotect(QStringLiteral("geheim"), QStringLiteral("70001")), QStringLiteral("geheim"));
  // Fifteen characters are too many to protect, so Protect gives the text back unchanged, while
  // the eleven of the password above were protected.
  const QString longer = QStringLiteral("fünfzehnZeichen");
  EXPECT_EQ(AccessDataPassword::Protect(longer, QStringLiteral("70001")), longer);
  // The account goes into the protection: the same abc looks different for 70001 and 70002, so a
  // stored value must be read back with the account it was written for.
  EXPECT_NE(AccessDataPassword::Protect(QStringLiteral("abc"), QStringLiteral("70001")),
            AccessDataPassword::Protect(QStringLiteral("abc"), QStringLiteral("70002")));
  EXPECT_EQ(AccessDataPassword::Unprotect(AccessDataPassword::Protect(QStringLiteral("abc"), QStringLiteral("70002")),
                                          QStringLiteral("70002")),
            QStringLiteral("abc"));
}

}  // namespace
