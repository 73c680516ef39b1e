#pragma once
// Technicians by postcode: the postcode areas of the technicians (file 93, KZ_PLM_1.DAT) and
// the look-up that proposes the technician for a postcode. This is the part that runs without
// a window; the maintenance windows use it headless.
//
// Area forms (trailing blanks ignored): an exact postcode "20095"; a range "20000-20999"
// (lower bound first, bounds differ; a range written the wrong way round is kept and matches
// nothing); a prefix of 1 to 4 digits and "*" ("21*" = 21000..21999).

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;
class TFormPosition;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}

class TMonteurPLZLogic {
 public:
  // Exactly 5 characters, all digits.
  static bool IsFiveDigits(const QString& text);
  // Empty when the text is a valid area, else the message: "Keine Daten vorhanden." for an
  // empty text, "Fehlerhafte Daten." for anything that is not one of the three forms.
  static QString CheckPostcodeAreaText(const QString& text);
  // True when the stored area covers the 5-digit postcode.
  static bool AreaMatches(const QString& area, const QString& postcode);
  // The same with the postcode's number already taken from it (Number = postcode.toInt()), for
  // one postcode matched against many areas.
  static bool AreaMatches(const QString& area, const QString& postcode, int number);

  // The postcode table as the program designs it (Konto 15, PLZData 11, key 0 both).
  static void DesignPostcodeTable(btrv::TBTRVTable& table);

  // "Neu": adds the area for the technician; empty when added, else the message ("Dieser
  // Eintrag existiert bereits." or the check's). The text is compared as a key value.
  static QString AddArea(btrv::TBTRVTable& postcodes, const QString& account, const QString& text);

  struct TResult {
    QString Account;    // the one technician, or the one chosen; empty otherwise
    int Count = 0;      // technicians whose areas cover the postcode
    QString Message;    // the message to show (when messages are wanted), else empty
    QStringList Accounts;
  };
  // Expands an account for the choice list ("account: Anrede Bezeichn Ort"); the account
  // itself when not set.
  std::function<QString(const QString& account)> DescribeTechnician;
  // The choice among several: the lines and the caption "Monteurliste (n) für PLZ p"; returns
  // the chosen line, empty when the dialog was closed.
  std::function<QString(const QStringList& lines, const QString& caption)> ChooseTechnician;

  // Walks the whole (open) postcode table from its first record; each matching account once,
  // in file order. With the dialog suppressed, several technicians give no account.
  TResult FindMonteur(btrv::TBTRVTable& postcodes, const QString& postcode, bool showMessages,
                      bool dialogSuppressed) const;

  // The technicians of the staff view (file 5) in key order: "(Alle Monteure)" first, then
  // "account: Anrede Bezeichn Ort" for every staff address of kind "M".
  static QStringList TechnicianList(btrv::TBTRVTable& staff);
  // "account: Anrede Bezeichn Ort" of the staff record, or empty when there is none.
  static QString DescribeStaff(btrv::TBTRVTable& staff, const QString& account);
  // The areas of one technician (all technicians with an empty account) in key order, with
  // the record position of each.
  struct TArea {
    QString Konto;
    QString PLZData;
    uint32_t Position = 0;
  };
  static QVector<TArea> Areas(btrv::TBTRVTable& postcodes, const QString& account);
};

// "PLZ-Monteur-Zuordnung" (kind 13, modal): the postcode areas of the technicians. The
// maintenance windows use it without showing it: OpenTables, then FindMonteur.
class TMonteurPLZ : public QDialog {
  Q_OBJECT

 public:
  // The module defaults to the program's data module.
  explicit TMonteurPLZ(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TMonteurPLZ() override;

  // The technician preset by the caller (the choice is then fixed); before showing.
  void SetPresetMonteur(const QString& account) { FPreset = account.trimmed(); }
  QString Monteur() const { return FMonteur; }

  // The first-activation step without showing the window; false (after the message) when a
  // table could not be opened.
  bool OpenTables();
  bool FindMonteur(const QString& postcode, bool showMessages, QString& account, int& count, bool dialogSuppressed);
  static bool IsFiveDigits(const QString& text) { return TMonteurPLZLogic::IsFiveDigits(text); }
  // Shows the error when the text is no valid area.
  static bool CheckPostcodeArea(const QString& text);

  // The input dialogs (caption, prompt; false when cancelled); tests put their own in place.
  std::function<bool(const QString& caption, const QString& prompt, QString& text)> InputQuery;
  // The choice among several technicians (empty: the window's own dialog).
  std::function<QString(const QStringList& lines, const QString& caption)> ChooseTechnician;

  QToolBar* ToolBar;
  QWidget* Spacer;
  QToolButton* B_Beenden;
  QComboBox* CB_Monteur;
  QLabel* L_Info;
  QLabel* L_Heading;
  QTableView* Grid;
  QStandardItemModel* Model;
  QPushButton* B_Neu;
  QPushButton* B_Loeschen;
  QPushButton* B_Suchen;

  void CB_MonteurChange();
  void B_NeuClick();
  void B_LoeschenClick();
  void B_SuchenClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyChoice();
  void FillGrid();
  void SetTablesEnabled(bool on);
  QString ChooseFromList(const QStringList& lines, const QString& caption);

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<btrv::TBTRVTable> FPostcodes;
  std::unique_ptr<btrv::TBTRVTable> FStaff;
  TFormPosition* FPosition;
  QString FMonteur;
  QString FPreset;
  bool FActivated = false;
  bool FOpen = false;
  bool FListStale = false;  // a look-up while hidden left the list to be filled on showing
};
