/*
 * Keeps the postcode areas assigned to technicians' accounts and finds the accounts whose areas
 * cover a given postcode. TMonteurPLZLogic holds the rules and the table walks and works on
 * whatever table it is handed; TMonteurPLZ is the dialog that opens the postcode and staff tables
 * and passes them in. Both tables are shared by the dialog's actions, and a walk moves the table's
 * current record, so an action positions the table itself before reading. OpenTables has to
 * succeed first: FOpen keeps the button handlers and the refresh away from tables that are not
 * open. An empty FMonteur stands for all technicians.
 */
#include "MonteurPLZ.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TableBlocks.h"
#include "TableText.h"
#include "TableDesign.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Accepts only the ASCII digits 0 to 9; QChar::isDigit would also let through digits of other
// scripts. Empty text is refused, and this is what rejects a lone "*" once its star has been cut
// off.
bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Drops blanks at the end only. AreaCovers tells the forms of an area apart by their length, so
// padding left on a stored text would make it miss its form.
QString TrimRight(const QString& text) {
  int n = text.size();
  while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
  return text.left(n);
}

}  // namespace

bool TMonteurPLZLogic::IsFiveDigits(const QString& text) { return text.size() == 5 && AllDigits(text); }

// Returns an empty string for an acceptable area, otherwise the message to show. The text must
// arrive trimmed, as AddArea passes it, because a single extra blank changes the length that
// selects the form. Accepted are, for example, "12345", "123*" and "10000-19999".
QString TMonteurPLZLogic::CheckPostcodeAreaText(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Keine Daten vorhanden.");
  const QString bad = QStringLiteral("Fehlerhafte Daten.");
  // Only the three forms the look-up can match are accepted: "*" alone, a "*" inside the
  // digits or a range with a "*" would be stored and then never match any postcode.
  if (text.size() == 11) {
    // With eleven characters and the hyphen at index 5, left(5) and mid(6) are exactly five
    // characters each, so testing for digits is enough.
    if (text[5] != QLatin1Char('-') || !AllDigits(text.left(5)) || !AllDigits(text.mid(6))) return bad;
    // A range with equal ends is refused; a single postcode is entered as its five digits.
    if (text.left(5) == text.mid(6)) return bad;
    return {};
  }
  if (IsFiveDigits(text)) return {};
  // The star counts towards the length, so one to four digits may stand before it: "1*" up to
  // "1234*".
  if (text.size() >= 2 && text.size() <= 5 && text.endsWith(QLatin1Char('*')) && AllDigits(text.chopped(1)))
    return {};
  return bad;
}

namespace {

// Two overloads let the templates below read decoded text and stored bytes alike. A byte is taken
// as the character of the same value, which is right for ASCII, so other bytes have to be decoded
// first, as CollectByBlocks does.
char16_t Code(QChar c) { return c.unicode(); }
char16_t Code(uint8_t c) { return c; }

template <class Char>
bool DigitsAt(const Char* a, int from, int count, int& value) {
  // The caller guarantees that from + count lies within the text. On false the value holds only
  // the digits read so far and must not be used. Five digits reach 99999 at most and cannot
  // overflow.
  value = 0;
  for (int i = from; i < from + count; ++i) {
    const char16_t c = Code(a[i]);
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

// The area (trailing blanks already dropped) against the postcode and its number. One
// function for both the decoded texts and the stored bytes, so that the look-up's fast walk
// matches exactly as the texts do.
template <class Char>
bool AreaCovers(const Char* a, int n, const QString& postcode, int p) {
  int star = -1;
  for (int i = 0; i < n && star < 0; ++i)
    if (Code(a[i]) == u'*') star = i;
  // A full postcode is compared as text, not as a number: the area "01067" covers "01067" but not
  // "1067", although both have the number 1067.
  if (n == 5 && star < 0) {
    if (postcode.size() != 5) return false;
    for (int i = 0; i < 5; ++i)
      if (Code(a[i]) != postcode[i].unicode()) return false;
    return true;
  }
  // Both ends belong to the range: "10000-19999" covers 10000 as well as 19999. The length test
  // has to come before DigitsAt, which reads up to index 10 without checking.
  if (n == 11) {
    int low = 0, high = 0;
    return DigitsAt(a, 0, 5, low) && DigitsAt(a, 6, 5, high) && low <= p && p <= high;
  }
  // An area that begins with its star has no digits to start from and falls through to false, so
  // it never covers everything.
  if (n < 6 && star >= 1) {
    // The digits without the star, filled up to five digits with 0 and with 9.
    int low = 0, high = 0, digits = 0;
    for (int i = 0; i < n; ++i) {
      if (i == star) continue;
      const char16_t c = Code(a[i]);
      if (c < u'0' || c > u'9') return false;
      low = low * 10 + (c - u'0');
      high = high * 10 + (c - u'0');
      ++digits;
    }
    // Traced for "12*": low and high are both 12 after two digits, and three rounds turn them into
    // 12000 and 12999. Leading zeros work too: "010*" gives 1000 to 1099, and "01067" is compared
    // as 1067.
    for (; digits < 5; ++digits) {
      low *= 10;
      high = high * 10 + 9;
    }
    return low <= p && p <= high;
  }
  return false;
}

}  // namespace

// A postcode that is not a number matches nothing, not even an area with the very same text.
// CollectByBlocks keeps to the same rule.
bool TMonteurPLZLogic::AreaMatches(const QString& stored, const QString& postcode) {
  bool ok = false;
  const int p = postcode.toInt(&ok);
  return ok && AreaMatches(stored, postcode, p);
}

// The number must be the value of the same postcode: the five-digit form is compared with the
// text, the range and star forms with the number. Passing it in spares a walk from converting it
// again for each area.
bool TMonteurPLZLogic::AreaMatches(const QString& stored, const QString& postcode, int number) {
  const QString a = TrimRight(stored);
  return AreaCovers(a.constData(), int(a.size()), postcode, number);
}

void TMonteurPLZLogic::DesignPostcodeTable(btrv::TBTRVTable& table) {
  MasterDataTables::DesignFromDefinition(table, "PLM_Table");
}

// Returns an empty string when the record was stored, otherwise the reason it was not. An
// exception from the table passes through to the caller. The search for an existing entry comes
// before the check of the form, so an area already stored is reported as a duplicate whatever its
// form.
QString TMonteurPLZLogic::AddArea(btrv::TBTRVTable& postcodes, const QString& account, const QString& text) {
  const QString area = text.trimmed();
  if (!area.isEmpty()) {
    postcodes.SetFiltered(false);
    // GetEqual takes its values in the order of the current index's fields, account and then area,
    // so index 0 must be selected before the call. It stays selected afterwards.
    postcodes.SetIndexName(postcodes.IndexDefs().IndexNameByNumber(0));
    if (postcodes.GetEqual({account, area})) return QStringLiteral("Dieser Eintrag existiert bereits.");
  }
  const QString problem = CheckPostcodeAreaText(area);
  if (!problem.isEmpty()) return problem;
  postcodes.Append();
  postcodes.FieldByName(QStringLiteral("Konto")).SetAsString(account);
  postcodes.FieldByName(QStringLiteral("PLZData")).SetAsString(area);
  postcodes.Post();
  return {};
}

namespace {

// The walk record by record through the table's fields.
void CollectByFields(btrv::TBTRVTable& postcodes, const QString& postcode, QStringList& accounts) {
  // Accounts are gathered in the order in which the walk first meets them, each once, however many
  // of their areas cover the postcode. Records without an account or an area are passed over.
  for (postcodes.First(); !postcodes.Eof(); postcodes.Next()) {
    const QString account = postcodes.FieldByName(QStringLiteral("Konto")).AsString().trimmed();
    const QString area = postcodes.FieldByName(QStringLiteral("PLZData")).AsString();
    if (account.isEmpty() || area.trimmed().isEmpty()) continue;
    if (TMonteurPLZLogic::AreaMatches(area, postcode) && !accounts.contains(account)) accounts << account;
  }
}

// The same walk over the stored records, read in blocks; the area is matched on its bytes and
// only a matching record's account is decoded. False when the table cannot be walked this way
// or a block read failed (the caller then walks by fields, which reports the failure as ever).
bool CollectByBlocks(btrv::TBTRVTable& postcodes, const QString& postcode, QStringList& accounts) {
  // A locking table reads record by record, each record locked as the walk passes it.
  if (!TTableBlocks::Suitable(postcodes) || postcodes.LockBias() != 0) return false;
  const TStoredField konto(postcodes, QStringLiteral("Konto"));
  const TStoredField area(postcodes, QStringLiteral("PLZData"));
  if (!konto.Valid() || !area.Valid()) return false;
  postcodes.CheckBrowseMode();
  bool ok = false;
  const int number = postcode.toInt(&ok);
  // Hits go into a list of their own and reach the caller only after a complete walk. If a block
  // read fails halfway, the walk by fields then starts from an untouched list.
  QStringList found;
  TTableBlocks blocks(postcodes);
  std::vector<TTableBlocks::TRecord> records;
  bool any = false;
  while (blocks.Next(records)) {
    any = true;
    // The blocks are read to the end even so, because the status checked below and the table's
    // final position depend on the walk having finished.
    if (!ok) continue;  // no postcode number: nothing matches
    for (const auto& record : records) {
      const uint8_t* bytes = nullptr;
      int length = 0;
      bool matches;
      // Plain ASCII areas are matched on the record's bytes; anything else is decoded and matched
      // as text. AreaCovers expects a length without trailing blanks, and an area of length 0
      // matches none of its forms, so only the decoded branch tests for blank text.
      if (area.AsciiText(record.Data, bytes, length)) {
        matches = AreaCovers(bytes, length, postcode, number);
      } else {
        const QString text = area.Text(record.Data);
        matches = !text.trimmed().isEmpty() && TMonteurPLZLogic::AreaMatches(text, postcode);
      }
      if (!matches) continue;
      const QString account = konto.Text(record.Data).trimmed();
      if (!account.isEmpty() && !found.contains(account)) found << account;
    }
  }
  // Next also ends the loop when a read fails. Only status 9, Btrieve's end of file, shows that
  // all records were seen; otherwise the hits are dropped.
  if (blocks.Status() != 9) return false;
  // Where the walk by fields leaves the table: past its last record.
  if (any)
    postcodes.Last();
  else
    postcodes.First();
  accounts = found;
  return true;
}

}  // namespace

TMonteurPLZLogic::TResult TMonteurPLZLogic::FindMonteur(btrv::TBTRVTable& postcodes, const QString& postcode,
                                                        bool showMessages, bool dialogSuppressed) const {
  // Count is the number of different accounts, not of matching records. A single hit fills Account
  // directly. With several, Account is filled only through the chooser and stays empty when the
  // user cancels or the dialog is suppressed, so callers must look at Count to tell "none" from
  // "undecided".
  TResult r;
  postcodes.SetFiltered(false);
  if (!CollectByBlocks(postcodes, postcode, r.Accounts)) CollectByFields(postcodes, postcode, r.Accounts);
  r.Count = static_cast<int>(r.Accounts.size());
  if (r.Count == 1) {
    r.Account = r.Accounts.front();
  } else if (r.Count > 1 && !dialogSuppressed) {
    QStringList lines;
    // Without a describing callback the bare account is the line; the split below then returns it
    // whole, as it has no colon.
    for (const QString& a : r.Accounts) lines << (DescribeTechnician ? DescribeTechnician(a) : a);
    const QString caption = QStringLiteral("Monteurliste (%1) für PLZ %2").arg(r.Count).arg(postcode);
    const QString chosen = ChooseTechnician ? ChooseTechnician(lines, caption) : QString();
    // The account is read back from the chosen line: "17: Herr Muster Bonn" gives "17". Whatever
    // describes a technician must therefore put the account first, followed by a colon.
    r.Account = chosen.section(QLatin1Char(':'), 0, 0).trimmed();
  } else if (r.Count > 1 && showMessages) {
    r.Message = QStringLiteral("Es wurde mehr als ein Monteur für diese PLZ gefunden.");
  } else if (r.Count == 0 && showMessages) {
    r.Message = QStringLiteral("Es wurde kein Monteur für diese PLZ gefunden.");
  }
  return r;
}

namespace {


// The present parts, each followed by one blank.
QString Parts(btrv::TBTRVTable& staff) {
  QString text;
  for (const char* name : {"Anrede", "Bezeichn", "Ort"}) {
    const QString part = TrimmedText(staff, name);
    // Missing parts leave no double blank, but one blank remains at the end. TechnicianList trims
    // it away, DescribeStaff keeps it.
    if (!part.isEmpty()) text += part + QLatin1Char(' ');
  }
  return text;
}

// On true the table stands on the staff record, and callers read it with Parts straight
// afterwards. The search stops at the next higher key when the account is missing, so both key
// fields are compared again before the record is accepted.
bool FindStaff(btrv::TBTRVTable& staff, const QString& account) {
  staff.SetFiltered(false);
  staff.SetIndexName(staff.IndexDefs().IndexNameByNumber(0));
  if (!staff.GetGreaterOrEqual({QStringLiteral("P"), account})) return false;
  return TrimmedText(staff, "KZ") == QLatin1String("P") && TrimmedText(staff, "Konto") == account;
}

}  // namespace

QStringList TMonteurPLZLogic::TechnicianList(btrv::TBTRVTable& staff) {
  // This entry is first even when no staff is found; the dialog relies on index 0 meaning all
  // technicians.
  QStringList list{QStringLiteral("(Alle Monteure)")};
  staff.SetFiltered(false);
  staff.SetIndexName(staff.IndexDefs().IndexNameByNumber(0));
  // Only the first key field is given, so the walk starts at the first "P" record. The index keeps
  // these records together, and the first one with another KZ ends the loop.
  if (!staff.GetGreaterOrEqual({QStringLiteral("P")})) return list;
  for (; !staff.Eof() && TrimmedText(staff, "KZ") == QLatin1String("P"); staff.Next()) {
    if (TrimmedText(staff, "MArt") != QLatin1String("M")) continue;
    list << (TrimmedText(staff, "Konto") + QStringLiteral(": ") + Parts(staff)).trimmed();
  }
  return list;
}

// Returns an empty string for an unknown account. It moves the staff table's current record.
QString TMonteurPLZLogic::DescribeStaff(btrv::TBTRVTable& staff, const QString& account) {
  if (!FindStaff(staff, account)) return {};
  return account + QStringLiteral(": ") + Parts(staff);
}

// An empty account lists the whole table. Each area carries its record position, by which the
// dialog later finds the record to delete.
QVector<TMonteurPLZLogic::TArea> TMonteurPLZLogic::Areas(btrv::TBTRVTable& postcodes, const QString& account) {
  QVector<TArea> areas;
  postcodes.SetFiltered(false);
  postcodes.SetIndexName(postcodes.IndexDefs().IndexNameByNumber(0));
  // The search by account may land on a later account when this one has no areas; the comparison
  // in the loop then ends it at once and the list stays empty.
  const bool any = account.isEmpty() ? (postcodes.First(), !postcodes.Eof()) : postcodes.GetGreaterOrEqual({account});
  if (!any) return areas;
  for (; !postcodes.Eof(); postcodes.Next()) {
    const QString konto = TrimmedText(postcodes, "Konto");
    // The key ignores the letter case, and so does the range.
    if (!account.isEmpty() && konto.compare(account, Qt::CaseInsensitive) != 0) break;
    areas.push_back({konto, TrimmedText(postcodes, "PLZData"), postcodes.GetPosition()});
  }
  return areas;
}

// ---------------------------------------------------------------------------------------------

TMonteurPLZ::TMonteurPLZ(QWidget* parent, btrv::TDM_Btrieve* module)
    : QDialog(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("MonteurPLZ"));
  setWindowTitle(QStringLiteral("PLZ-Monteur-Zuordnung"));
  resize(560, 420);
  auto* top = new QVBoxLayout(this);

  ToolBar = new QToolBar(QStringLiteral("Steuerung"), this);
  // An empty widget that pushes the close button to the right edge; resizeEvent sets its width.
  Spacer = new QWidget(ToolBar);
  Spacer->setEnabled(false);
  ToolBar->addWidget(Spacer);
  B_Beenden = new QToolButton(ToolBar);
  B_Beenden->setText(QStringLiteral("Be&enden"));
  B_Beenden->setToolTip(QStringLiteral("Projektverwaltung beenden!"));
  ToolBar->addWidget(B_Beenden);
  connect(B_Beenden, &QToolButton::clicked, this, [this] { close(); });
  top->addWidget(ToolBar);

  auto* panel = new QHBoxLayout;
  panel->addWidget(new QLabel(QStringLiteral("Monteurliste:"), this));
  CB_Monteur = new QComboBox(this);
  CB_Monteur->setMinimumWidth(260);
  panel->addWidget(CB_Monteur, 1);
  top->addLayout(panel);
  L_Info = new QLabel(this);
  top->addWidget(L_Info);
  L_Heading = new QLabel(this);
  top->addWidget(L_Heading);

  Grid = new QTableView(this);
  Model = new QStandardItemModel(0, 2, this);
  Model->setHorizontalHeaderLabels({QStringLiteral("Konto"), QStringLiteral("PLZData")});
  Grid->setModel(Model);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->verticalHeader()->hide();
  top->addWidget(Grid, 1);

  auto* buttons = new QHBoxLayout;
  B_Neu = new QPushButton(QStringLiteral("Neu"), this);
  B_Loeschen = new QPushButton(QStringLiteral("Löschen"), this);
  B_Suchen = new QPushButton(QStringLiteral("PLZ suchen"), this);
  for (QPushButton* b : {B_Neu, B_Loeschen, B_Suchen}) {
    // Push buttons in a QDialog are auto-default, so without this the Enter key could trigger one
    // of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  top->addLayout(buttons);
  connect(B_Neu, &QPushButton::clicked, this, &TMonteurPLZ::B_NeuClick);
  connect(B_Loeschen, &QPushButton::clicked, this, &TMonteurPLZ::B_LoeschenClick);
  connect(B_Suchen, &QPushButton::clicked, this, &TMonteurPLZ::B_SuchenClick);
  // Changes made before the tables are open are ignored; OpenTables calls CB_MonteurChange itself
  // once they are.
  connect(CB_Monteur, &QComboBox::currentIndexChanged, this, [this] {
    if (FOpen) CB_MonteurChange();
  });

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZGRID.INI");
  FPosition->Bereich = QStringLiteral("MonteurPLZ");
}

TMonteurPLZ::~TMonteurPLZ() {
  // Either pointer may be null if opening never ran or failed. Each table has its own try, so
  // trouble with one does not keep the other from being closed, and no exception leaves the
  // destructor, which would end the program.
  for (auto* t : {FPostcodes.get(), FStaff.get()}) {
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Does its work once; later calls only return how that attempt ended, so a failed opening is not
// tried again by the same dialog object.
bool TMonteurPLZ::OpenTables() {
  if (FActivated) return FOpen;
  // Set before processEvents, which may deliver the timer call from showEvent or other events. A
  // nested call then returns at once instead of opening the tables a second time.
  FActivated = true;
  QCoreApplication::processEvents();
  try {
    if (!FModule) throw std::runtime_error("Das Datenmodul fehlt.");
    FPostcodes = std::make_unique<btrv::TBTRVTable>();
    FPostcodes->SetName(QStringLiteral("PLM"));
    MasterDataTables::DesignFromDefinition(*FPostcodes, "PLM_Table");
    FModule->OpenTableByNumber(93, *FPostcodes);
    FStaff = std::make_unique<btrv::TBTRVTable>();
    FStaff->SetName(QStringLiteral("PER"));
    MasterDataTables::DesignFromDefinition(*FStaff, "PER_Table");
    FStaff->SetReadOnly(true);
    FModule->OpenTableByNumber(5, *FStaff);
    const QStringList technicians = TMonteurPLZLogic::TechnicianList(*FStaff);
    // Filling the box would otherwise send a change signal for intermediate states. The blocker
    // lasts until the end of the try block, so the single refresh after it is the one that counts.
    const QSignalBlocker block(CB_Monteur);
    CB_Monteur->clear();
    CB_Monteur->addItems(technicians);
    CB_Monteur->setCurrentIndex(0);
    // A preset account is selected and the box locked to it. The search starts at 1 to skip the
    // entry for all technicians; if the account is not in the list, the box stays on that entry.
    if (!FPreset.isEmpty()) {
      for (int i = 1; i < technicians.size(); ++i)
        if (technicians[i].section(QLatin1Char(':'), 0, 0).trimmed() == FPreset) CB_Monteur->setCurrentIndex(i);
      CB_Monteur->setEnabled(false);
    }
    FOpen = true;
  } catch (const std::exception& e) {
    Messages::ShowError(QStringLiteral("Es ist ein Fehler beim Öffnen der Daten aufgetreten.\r\nEine Reorganisation der "
                                       "Daten könnte das Problem beheben.\r\n\r\nWenn der Fehler weiterhin auftritt, "
                                       "wenden Sie sich bitte an den Support.") +
                        QString::fromUtf8(e.what()));
    FOpen = false;
    return false;
  }
  CB_MonteurChange();
  return true;
}

void TMonteurPLZ::SetTablesEnabled(bool on) {
  Grid->setEnabled(on);
  // With a preset account the box remains locked even when the tables are enabled again.
  CB_Monteur->setEnabled(on && FPreset.isEmpty());
}

void TMonteurPLZ::CB_MonteurChange() {
  const int index = CB_Monteur->currentIndex();
  // Index 0 is the entry for all technicians and -1 an empty box; both give an empty FMonteur.
  FMonteur = index > 0 ? CB_Monteur->currentText().section(QLatin1Char(':'), 0, 0).trimmed() : QString();
  ApplyChoice();
}

void TMonteurPLZ::ApplyChoice() {
  if (!FOpen) return;
  SetTablesEnabled(false);
  // An area can be added only for a chosen technician, and the postcode search is offered only in
  // the view of all of them.
  B_Neu->setEnabled(!FMonteur.isEmpty());
  B_Suchen->setEnabled(FMonteur.isEmpty());
  if (FMonteur.isEmpty()) {
    L_Heading->setText(QStringLiteral("Daten für alle Monteure"));
    L_Info->setText(QStringLiteral("Es werden die Daten aller Monteure aufgelistet."));
  } else {
    L_Heading->setText(QStringLiteral("PLZ für Monteur ") + FMonteur);
    try {
      // FindStaff must come first: Parts reads whatever record the staff table stands on.
      if (FindStaff(*FStaff, FMonteur))
        L_Info->setText(QStringLiteral("Monteur ") + FMonteur + QStringLiteral(": ") + Parts(*FStaff));
      else
        L_Info->setText(QStringLiteral("Keine Daten gefunden für Monteur ") + FMonteur + QLatin1Char('.'));
    } catch (const std::exception& e) {
      L_Info->setText(QStringLiteral("Keine Daten gefunden für Monteur ") + FMonteur + QLatin1Char('.'));
      Messages::ShowError(QString::fromUtf8(e.what()));
    }
  }
  FillGrid();
  SetTablesEnabled(true);
}

void TMonteurPLZ::FillGrid() {
  // The old rows go before the table is read, so after an error the grid is empty rather than out
  // of date.
  Model->removeRows(0, Model->rowCount());
  QVector<TMonteurPLZLogic::TArea> areas;
  try {
    areas = TMonteurPLZLogic::Areas(*FPostcodes, FMonteur);
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  for (const auto& a : areas) {
    auto* konto = new QStandardItem(a.Konto);
    // The record position travels with the first column's item, where B_LoeschenClick picks it up.
    konto->setData(QVariant::fromValue(a.Position), Qt::UserRole);
    Model->appendRow({konto, new QStandardItem(a.PLZData)});
  }
}

bool TMonteurPLZ::CheckPostcodeArea(const QString& text) {
  const QString problem = TMonteurPLZLogic::CheckPostcodeAreaText(text);
  if (problem.isEmpty()) return true;
  Messages::ShowError(problem);
  return false;
}

void TMonteurPLZ::B_NeuClick() {
  if (!FOpen || FMonteur.isEmpty()) return;
  QString text;
  const QString caption = QStringLiteral("PLZ-Daten für Monteur: ") + FMonteur;
  const QString prompt = QStringLiteral("Geben Sie die PLZ-Daten ein.");
  bool ok = false;
  if (InputQuery) {
    ok = InputQuery(caption, prompt, text);
  } else {
    text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QString(), &ok);
  }
  // Blank input counts as cancelling, so AddArea is not asked to report it.
  if (!ok || text.trimmed().isEmpty()) return;
  try {
    const QString problem = TMonteurPLZLogic::AddArea(*FPostcodes, FMonteur, text);
    if (!problem.isEmpty()) Messages::ShowError(problem);
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  FillGrid();
}

void TMonteurPLZ::B_LoeschenClick() {
  if (!FOpen) return;
  const QModelIndexList rows = Grid->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  if (Messages::MessageDlg(QStringLiteral("Markierte Einträge wirklich löschen?"), TMsgDlgType::mtConfirmation,
                           mbYes | mbCancel) != mrYes)
    return;
  try {
    // The records are deleted in the table while the model stays as it is, so the selected row
    // numbers remain valid throughout the loop. A record that can no longer be found is skipped.
    // An exception ends the loop, but earlier deletions stand, and FillGrid then shows what is
    // left.
    for (const QModelIndex& row : rows) {
      const uint32_t position = Model->item(row.row(), 0)->data(Qt::UserRole).value<uint32_t>();
      if (position && FPostcodes->GotoPosition(position)) FPostcodes->Delete();
    }
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  FillGrid();
}

void TMonteurPLZ::B_SuchenClick() {
  if (!FOpen || !FMonteur.isEmpty()) return;
  QString postcode;
  for (;;) {
    QString text;
    bool ok = false;
    const QString caption = QStringLiteral("PLZ suchen");
    const QString prompt = QStringLiteral("Geben Sie bitte eine 5-stellige Postleitzahl ein.");
    if (InputQuery)
      ok = InputQuery(caption, prompt, text);
    else
      text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    // The input is not trimmed: "12345 " with a blank is refused and asked for again. Only a valid
    // postcode or cancelling ends the loop.
    if (IsFiveDigits(text)) {
      postcode = text;
      break;
    }
    Messages::ShowError(QStringLiteral("Keine gültige Eingabe."));
  }
  QString account;
  int count = 0;
  FindMonteur(postcode, true, account, count, false);
  // An empty account needs no message here: either FindMonteur has already reported that there was
  // no hit or an error, or the user cancelled the choice.
  if (!account.isEmpty()) Messages::ShowInformation(QStringLiteral("Monteur: ") + account);
}

QString TMonteurPLZ::ChooseFromList(const QStringList& lines, const QString& caption) {
  if (ChooseTechnician) return ChooseTechnician(lines, caption);
  QDialog dialog(this);
  dialog.setWindowTitle(caption);
  dialog.setGeometry(100, 100, 350, 250);
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  QFont font = list->font();
  font.setPointSize(10);
  list->setFont(font);
  list->addItems(lines);
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* take = new QPushButton(QStringLiteral("Übernehmen"), &dialog);
  take->setDefault(true);
  layout->addWidget(take, 0, Qt::AlignRight);
  connect(take, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // Closing the window without accepting gives an empty string, which the search passes on as an
  // empty account while the count still shows several hits.
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return {};
  return list->currentItem()->text();
}

// Returns whether the search could be carried out, not whether it found anyone: true with count 0
// means no technician covers the postcode. On false the account is empty and the count 0. It opens
// the tables itself when needed, so the dialog need not have been shown.
bool TMonteurPLZ::FindMonteur(const QString& postcode, bool showMessages, QString& account, int& count,
                              bool dialogSuppressed) {
  account.clear();
  count = 0;
  if (!OpenTables()) return false;
  SetTablesEnabled(false);
  TMonteurPLZLogic logic;
  logic.DescribeTechnician = [this](const QString& a) {
    const QString line = TMonteurPLZLogic::DescribeStaff(*FStaff, a);
    // An account without a staff record still gets its colon, so the line can be offered and split
    // like the others.
    return line.isEmpty() ? a + QStringLiteral(": ") : line;
  };
  logic.ChooseTechnician = [this](const QStringList& lines, const QString& caption) {
    return ChooseFromList(lines, caption);
  };
  bool done = true;
  try {
    const auto r = logic.FindMonteur(*FPostcodes, postcode, showMessages, dialogSuppressed);
    account = r.Account;
    count = r.Count;
    if (!r.Message.isEmpty()) {
      if (r.Count > 1)
        Messages::ShowWarning(r.Message);
      else
        Messages::ShowInformation(r.Message);
    }
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
    done = false;
  }
  SetTablesEnabled(true);
  // Headless callers look up one site after another: the hidden window's list is filled when
  // it is shown.
  if (isVisible())
    ApplyChoice();
  else
    FListStale = true;
  return done;
}

void TMonteurPLZ::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FActivated) {
    FPosition->RestorePosition();
    // Opening waits until control is back in the event loop, so it does not run inside the show
    // event, and an error box does not appear in the middle of it.
    QTimer::singleShot(0, this, [this] { OpenTables(); });
  } else if (FListStale) {
    FListStale = false;
    ApplyChoice();
  }
}

void TMonteurPLZ::closeEvent(QCloseEvent* event) {
  // Only the window's position is saved; the tables stay open until the dialog is destroyed.
  FPosition->SavePosition();
  QDialog::closeEvent(event);
}

void TMonteurPLZ::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // At a width of 560 and a button 60 wide the spacer gets 470; the 30 is left free beside the
  // button. A window too narrow for this gives a negative value, which must not be set as a width.
  const int w = width() - B_Beenden->sizeHint().width() - 30;
  if (w >= 0) Spacer->setFixedWidth(w);
}
