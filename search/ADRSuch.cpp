/*
 * Lets the user find a customer by typing and hands the chosen one back to the caller. Typing in a
 * field calls Seek, which moves the table on that field's key, has the model rebuild its rows from
 * there and selects the first. A change of row moves the table to that record and ShowDetail
 * prints it; Take copies position, account and key into the Chosen members and accepts. Grid, memo
 * and Take share one table with one current record, so GotoRow has to succeed before fields of a
 * row are read.
 */
#include "ADRSuch.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTRVGridModel.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "Messages.h"
#include "SearchLogic.h"
#include "SearchPanels.h"
#include "TSystemInfo.h"
#include "TVADictionary.h"
#include "TableDefinitions.h"

TADRSuchForm* ADRSuchForm = nullptr;

namespace {

using namespace servalo::dictionary;

// The table's fields as the data root's dictionary defines the customers view.
bool DesignFromDictionary(btrv::TBTRVTable& table, const QString& name) {
  // A dictionary that cannot be read gives false, and the constructor then leaves the table
  // closed.
  TVADictionaryTable def;
  QString error;
  if (TVADictionary::ReadTable(BTRVI::DataDir, name, false, def, error) != 0) return false;
  // Fields of unhandled types are left out below, so offsets cannot be summed up from the sizes;
  // each field gets the one from the dictionary.
  table.SetOffsets(btrv::foManual);
  for (const TVAField& f : def.Fields) {
    btrv::TBTRVDataType type;
    switch (f.DdfType) {
      case dtString: type = btrv::btString; break;
      case dtLString: type = btrv::btLString; break;
      case dtZString: type = btrv::btZString; break;
      // The type code alone is not enough: an integer of 1 byte becomes btTinyInt, of 2
      // btSmallInt, of 8 btInt64, and any other size btInteger.
      case dtInteger: type = f.Size == 1 ? btrv::btTinyInt : f.Size == 2 ? btrv::btSmallInt : f.Size == 8 ? btrv::btInt64 : btrv::btInteger; break;
      case dtUnsigned: type = f.Size == 1 ? btrv::btByte : f.Size == 2 ? btrv::btWord : btrv::btCardinal; break;
      case dtReal6: type = btrv::btReal48; break;
      case dtFloat: type = f.Size == 4 ? btrv::btSingle : btrv::btDouble; break;
      case dtLogical: type = f.Size == 2 ? btrv::btLongBool : btrv::btSmallBool; break;
      case dtDate: type = btrv::btDate; break;
      case dtTime: type = btrv::btTime; break;
      case dtDecimal: type = btrv::btBCD; break;
      // Goes on with the next field of the loop, so Add is not reached with a type that was not
      // set.
      default: continue;  // not shown here
    }
    btrv::TBTRVField& field = table.BTRVFields().Add(f.Name, type, f.Size);
    field.SetOffset(uint16_t(f.Offset));
  }
  return true;
}

// The place in this list is also the key number and the place of the search field in Fields(); all
// three orders have to stay the same.
const char* const kKeyFields[] = {"Konto", "Key", "Strasse", "Ort"};

}  // namespace

TADRSuchForm::TADRSuchForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ADRSuch"));
  setWindowTitle(QStringLiteral("Adresse suchen"));
  setMinimumSize(580, 200);
  FFormPosition = SearchPanels::Placement(this, QStringLiteral("ADRSuch"));

  auto* top = new QVBoxLayout(this);
  auto* yellow = SearchPanels::YellowPanel(this);
  auto* row = new QHBoxLayout(yellow);
  row->setSpacing(2);
  const char* labels[] = {"Konto-Nr.", "Suchbegriff", "Strasse", "Ort"};
  for (int k = 0; k < 4; ++k) {
    auto* col = new QVBoxLayout;
    auto* edit = new QLineEdit(yellow);
    edit->setMaxLength(k == 0 ? 5 : 30);
    col->addWidget(new QLabel(QString::fromLatin1(labels[k]), yellow));
    col->addWidget(edit);
    row->addLayout(col);
    edit->installEventFilter(this);
    // textEdited comes from typing and not from setText, so filling a field by program starts no
    // search. k is captured by value and serves as the key number.
    connect(edit, &QLineEdit::textEdited, this, [this, k](const QString& text) { Seek(k, text); });
    (k == 0 ? SDebKonto : k == 1 ? SDebKey : k == 2 ? SDebStrasse : SDebOrt) = edit;
  }
  SDebKonto->setFixedWidth(80);
  top->addWidget(yellow);

  FSplitter = new QSplitter(Qt::Horizontal, this);
  Grid = new QTableView(FSplitter);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->installEventFilter(this);
  Memo = new QTextEdit(FSplitter);
  Memo->setReadOnly(true);
  top->addWidget(FSplitter, 1);
  auto* buttons = new QHBoxLayout;
  TakeButton = new QPushButton(QStringLiteral("&Übernehmen"), this);
  CloseButton = new QPushButton(QStringLiteral("&Beenden"), this);
  // Without this, Return in a search field could press a button of the dialog; eventFilter gives
  // that key its own meaning.
  TakeButton->setAutoDefault(false);
  CloseButton->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(TakeButton);
  buttons->addWidget(CloseButton);
  top->addLayout(buttons);
  connect(TakeButton, &QPushButton::clicked, this, &TADRSuchForm::Take);
  connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(Grid, &QTableView::doubleClicked, this, [this] { Take(); });

  FModel = new TBTRVGridModel(this);
  Grid->setModel(FModel);
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would hang on the old one.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { RowChanged(); });
  TBTRVGridLayout::InstallColumnChooser(Grid);

  FTable = std::make_unique<btrv::TBTRVTable>();
  FTable->SetName(QStringLiteral("DEB"));
  FTable->SetTableName(QStringLiteral("KZ_ADR_1.DAT"));
  FTable->SetReadOnly(true);
  // Stays false when the dictionary cannot be read, when DM_Btrieve is null or when opening
  // throws; only the exception brings a message. The window then still exists with an empty grid,
  // and Seek and ShowDetail return at once.
  bool open = false;
  try {
    if (DesignFromDictionary(*FTable, QStringLiteral("DEB_Table")) && btrv::DM_Btrieve) {
      // The address texts are stored in the OEM set unless the layout says otherwise.
      const TTableDef* def = FindTableDefinition("DEB_Table");
      FTable->SetConvertStrings(def && def->CodePage == TTextCodePage::Windows ? btrv::csNoConvert : btrv::csConvertOEM);
      // Keeps the grid to records of kind D. Seek passes the same letter as its first key value.
      FTable->SetExtendedFilter(QStringLiteral("KZ = 'D'"));
      FTable->SetFiltered(true);
      btrv::DM_Btrieve->OpenTableByNumber(3, *FTable);
      FTable->SetIndexName(QStringLiteral("0"));
      open = FTable->Active();
    }
  } catch (const std::exception& e) {
    Messages::ShowError(QStringLiteral("Adressdatei nicht geöffnet: ") + QString::fromUtf8(e.what()));
  }
  if (open) {
    // Pairs of field and heading. The heading can differ from the field name: Anrede is shown as
    // Name 1 and Postfach as Name 4.
    FModel->SetTable(FTable.get(), {{QStringLiteral("Konto"), QStringLiteral("Konto")},
                                    {QStringLiteral("Key"), QStringLiteral("Key")},
                                    {QStringLiteral("Anrede"), QStringLiteral("Name 1")},
                                    {QStringLiteral("Bezeichn"), QStringLiteral("Name 2")},
                                    {QStringLiteral("Branche"), QStringLiteral("Name 3")},
                                    {QStringLiteral("Postfach"), QStringLiteral("Name 4")},
                                    {QStringLiteral("Strasse"), QStringLiteral("Strasse")},
                                    {QStringLiteral("Ort"), QStringLiteral("Ort")}});
    TBTRVGridLayout::Load(Grid, BTRVI::UserDataDir + QStringLiteral("_KZGRID.INI"), QStringLiteral("ADRSuch"));
  }
}

// Swallows errors on closing, because an exception leaving a destructor would end the program.
TADRSuchForm::~TADRSuchForm() {
  try {
    if (FTable && FTable->Active()) FTable->Close();
  } catch (const std::exception&) {
  }
}

// Starts each showing at the first customer by account number, whatever was searched for before.
void TADRSuchForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FFormPosition->RestorePosition();
  Seek(0, QString());
}

// accept and reject both pass through here, so window position and column layout are saved whether
// or not a customer was taken.
void TADRSuchForm::done(int r) {
  FFormPosition->SavePosition();
  TBTRVGridLayout::Save(Grid, BTRVI::UserDataDir + QStringLiteral("_KZGRID.INI"), QStringLiteral("ADRSuch"));
  QDialog::done(r);
}

void TADRSuchForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The three text fields share what the account field leaves. A width of 605 with 80 for the
  // account gives (605 - 80 - 5) / 3 = 173, so each becomes 171 wide, and never less than 20.
  const int w = (width() - SDebKonto->width() - 5) / 3;
  for (QLineEdit* f : {SDebKey, SDebStrasse, SDebOrt}) f->setFixedWidth(std::max(20, w - 2));
  const QList<int> sizes = FSplitter->sizes();
  // Keeps at least a strip of 50 for the memo when the grid would take nearly the whole width.
  if (!sizes.isEmpty() && sizes.first() > width() - 50) FSplitter->setSizes({width() - 50, 50});
}

bool TADRSuchForm::eventFilter(QObject* watched, QEvent* e) {
  const auto fields = Fields();
  for (int k = 0; k < 4; ++k) {
    if (watched != fields[size_t(k)]) continue;
    if (e->type() == QEvent::FocusIn) FKey = k;
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return leads from the search field to the hits; a second Return in the grid then takes
        // the row. Returning true keeps the key from the dialog.
        Grid->setFocus();
        return true;
      }
    }
  }
  if (watched == Grid && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Take();
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    // Above the first row read so far: the rows before it are read now.
    if (key == Qt::Key_Up && Grid->currentIndex().row() == 0 && FModel->FetchEarlier()) {
      // The view keeps its current index on the same record when rows are put in front. After 20
      // new rows, row 0 has become row 20, and 19 is the record just above it.
      Grid->setCurrentIndex(FModel->index(Grid->currentIndex().row() - 1, 0));
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TADRSuchForm::Seek(int key, const QString& text) {
  if (!FTable || !FTable->Active()) return;
  FKey = key;
  try {
    // The file's indexes are named by their numbers, so key 2 selects index "2", the one for
    // Strasse.
    FTable->SetIndexName(QString::number(key));
    bool found = false;
    if (text.isEmpty()) {
      FTable->First();
      found = !FTable->Eof();
    } else {
      // Finds the first customer at or after the text, so a partly typed word already leads to its
      // neighbourhood.
      found = FTable->GetGreaterOrEqual({QStringLiteral("D"), text});
    }
    const QString field = found ? FTable->FieldByName(QString::fromLatin1(kKeyFields[key])).AsString() : QString();
    if (SearchLogic::BeepAfterSeek(key, text, found, field)) TSystemInfo::Beep();
  } catch (const std::exception&) {
    TSystemInfo::Beep();
  }
  // Comes after the table has moved, since the rows are rebuilt from its current record.
  FModel->Reposition();
  if (FModel->rowCount() > 0) Grid->setCurrentIndex(FModel->index(0, 0));
  // Needed besides RowChanged: with no rows, or when the current index stays the same, no row
  // signal comes and the memo would keep the old customer.
  ShowDetail();
}

void TADRSuchForm::RowChanged() {
  const int row = Grid->currentIndex().row();
  if (row >= 0 && FModel->GotoRow(row)) ShowDetail();
}

void TADRSuchForm::ShowDetail() {
  Memo->clear();
  if (!FTable || !FTable->Active() || FModel->rowCount() == 0) return;
  // Skips fields that the layout lacks or that are null. The colour is set for every line, since
  // it would otherwise carry over from a red one.
  auto line = [this](const char* name, bool red = false) {
    const btrv::TField* f = FTable->FindField(QString::fromLatin1(name));
    if (!f || f->IsNull()) return;
    Memo->setTextColor(red ? Qt::red : Qt::black);
    Memo->append(f->AsString().trimmed());
  };
  for (const char* n : {"Konto", "Key", "Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort", "Telefon",
                        "Ansprech", "Telefon1"})
    line(n);
  // The internal note appears, in red, only when its flag field is set.
  const btrv::TField* hint = FTable->FindField(QStringLiteral("I_Hinweis"));
  if (hint && !hint->IsNull() && hint->AsBoolean()) line("Interner_Hinweis", true);
  line("Bemerkung");
  line("Bemerkung1");
}

void TADRSuchForm::Take() {
  const int row = Grid->currentIndex().row();
  // The highlighted row's record is read first; one that cannot be read takes nothing.
  bool read = false;
  try {
    read = row >= 0 && FModel->GotoRow(row);
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) {
    Memo->clear();
    // The window stays open, so the user can choose another row.
    return;
  }
  // Copied out before accept, so the caller can read the choice without touching the table.
  ChosenPosition = int(FTable->GetPosition());
  ChosenKonto = FTable->FieldByName(QStringLiteral("Konto")).AsString().trimmed();
  ChosenKey = FTable->FieldByName(QStringLiteral("Key")).AsString().trimmed();
  accept();
}
