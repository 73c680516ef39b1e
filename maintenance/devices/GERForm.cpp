/*
 * Builds a list of devices from a chosen mask and passes it on to a serial letter, a data file or
 * an export. Choosing a mask leads from SBGERClick to BuildList, which loads the mask into FDM,
 * lets FLogic derive columns and rows, and copies them into the grid. FLogic owns the list: the
 * merge reads its rows directly, while the export reads them back from the grid. The side bar
 * stays disabled until a list has been built.
 */
#include "GERForm.h"

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GERFormLogic.h"
#include "GridExport.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TSpecialFolders.h"
#include "TVAccess.h"
#include "ZRGrid.h"
#include "ZRLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Double clicks on the mask field choose a mask, as its hint says.
class TDoubleClickFilter : public QObject {
 public:
  // The filter is created with the watched field as its parent, so it is deleted together with it.
  // The action is stored by move and called for each double click.
  TDoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), FAction(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      FAction();
      // Returning true ends the event here, so the line edit does not also select the word under
      // the mouse.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FAction;
};

}  // namespace

TGERForm::TGERForm(QWidget* parent) : QWidget(parent) {
  TDMGeraet::MakeRootCurrent();
  setObjectName(QStringLiteral("GERForm"));
  setWindowTitle(QStringLiteral("Serienbrieferstellung / Geräte"));
  // Closing deletes the form, so it has to be created with new, and a pointer to it is void once
  // it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(490, 470);
  setProperty("HelpContext", 10120);

  // Created before FLogic, which is given a reference to FDM and plain pointers to both tables.
  // They must outlive it; the destructor keeps to the reverse order.
  FDM = std::make_unique<TDMGeraet>();
  gANL = std::make_unique<TVAccess>();
  gDEB = std::make_unique<TVAccess>();
  // Without FormControll neither table is opened, but both objects still exist and are passed to
  // FLogic.
  if (FormControll) {
    FormControll->OpenTable(77, gANL.get());
    FormControll->OpenTable(3, gDEB.get());
  }
  FLogic = std::make_unique<TGERFormLogic>(*FDM, gANL.get(), gDEB.get());

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(4, 4, 4, 0);
  SBGER = new QToolButton(this);
  SBGER->setObjectName(QStringLiteral("SBGER"));
  SBGER->setText(QStringLiteral("Gerätemaske:"));
  SBGER->setToolTip(QStringLiteral("Gerätemaske auswählen"));
  connect(SBGER, &QToolButton::clicked, this, &TGERForm::SBGERClick);
  EMaske = new QLineEdit(this);
  EMaske->setObjectName(QStringLiteral("EMaske"));
  EMaske->setReadOnly(true);
  EMaske->setMaximumWidth(140);
  EMaske->setToolTip(QStringLiteral("Maske zuweisen = Doppelklick"));
  // The field is read-only, so a double click is free to open the same mask choice as the button
  // beside it.
  EMaske->installEventFilter(new TDoubleClickFilter(EMaske, [this] { SBGERClick(); }));
  CBAdresse = new QCheckBox(QStringLiteral("Kundenadresse erstellen"), this);
  CBAdresse->setChecked(true);
  head->addWidget(SBGER);
  head->addWidget(EMaske);
  head->addSpacing(12);
  head->addWidget(CBAdresse);
  head->addStretch(1);
  top->addLayout(head);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(4, 0, 4, 0);
  auto* side = new QGroupBox(QStringLiteral("Serienbrief"), this);
  side->setObjectName(QStringLiteral("dxSideBar1"));
  dxSideBar1 = side;
  auto* sideLayout = new QVBoxLayout(side);
  // The position in this list is the action number: the loop hands i to dxSideBar1ItemClick, where
  // it becomes call.Action and 4 means the data file. Reordering the texts would change what each
  // button does, and hints must keep the same order.
  const char* const texts[5] = {"Verbinden", "Bearbeiten", "Drucken", "Erstellen", "Datendatei"};
  const char* const hints[5] = {"Verbinde nur zu bestehendem Dokument", "Verbinde Daten + öffne zur Bearbeitung",
                                "Verbinde zum bestehendem Dokument & drucke",
                                "Erstelle neues Dokument und verbinde Daten", "Erstelle nur eine Dateidatei"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(side);
    b->setText(QString::fromUtf8(texts[i]));
    b->setToolTip(QString::fromUtf8(hints[i]));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // i is captured by value, so each button keeps its own number after the loop has ended.
    connect(b, &QToolButton::clicked, this, [this, i] { dxSideBar1ItemClick(i); });
    sideLayout->addWidget(b);
    SideItem[i] = b;
  }
  sideLayout->addStretch(1);
  side->setFixedWidth(120);
  body->addWidget(side);

  dxDBGrid1 = new TZRGrid(this);
  dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
  // Each entry holds caption, format and whether only selected rows are exported; OnExport below
  // inverts the last value for ExportGrid.
  dxDBGrid1->SetExportItems({{QStringLiteral("HTML selektiert"), QStringLiteral("html"), true},
                             {QStringLiteral("HTML alle"), QStringLiteral("html"), false},
                             {QStringLiteral("Excel selektiert"), QStringLiteral("xlsx"), true},
                             {QStringLiteral("Excel alle"), QStringLiteral("xlsx"), false},
                             {QStringLiteral("Text selektiert"), QStringLiteral("text"), true},
                             {QStringLiteral("Text alle"), QStringLiteral("text"), false}});
  QAction* deleteAction = dxDBGrid1->InsertMenuAction(QStringLiteral("&Löschen "));
  connect(deleteAction, &QAction::triggered, this, &TGERForm::piDeleteClick);
  // Worked out each time the menu opens, since the selection may have changed. The item is found
  // by its caption, so the text here must equal the one given to SetExportItems.
  dxDBGrid1->OnAboutToShowMenu = [this] {
    if (QAction* a = dxDBGrid1->MenuAction(QStringLiteral("HTML selektiert")))
      a->setEnabled(!dxDBGrid1->CurrentKey().isEmpty() && dxDBGrid1->SelectedCount() > 0);
  };
  dxDBGrid1->OnExport = [this](const TZRGrid::TExportItem& item) { ExportGrid(item.Format, !item.SelectedOnly); };
  body->addWidget(dxDBGrid1, 1);
  top->addLayout(body, 1);

  ToolBar = new QToolBar(this);
  ToolBar->setMovable(false);
  auto* filler = new QWidget(ToolBar);
  filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(filler);
  T_Button_Beenden = new QToolButton(ToolBar);
  T_Button_Beenden->setText(QStringLiteral("Be&enden"));
  T_Button_Beenden->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(T_Button_Beenden, &QToolButton::clicked, this, &TGERForm::T_Button_BeendenClick);
  ToolBar->addWidget(T_Button_Beenden);
  top->addWidget(ToolBar);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartSeriendruck");
  // No list exists yet, so the merge actions stay off until BuildList has filled one.
  SetSideBarEnabled(false);
  resize(760, 520);
}

TGERForm::~TGERForm() {
  TDMGeraet::MakeRootCurrent();
  // FLogic holds pointers to both tables and is released first, while they still exist. After that
  // nothing in the form uses them and they can be closed.
  FLogic.reset();
  if (gANL) gANL->Close();
  if (gDEB) gDEB->Close();
}

void TGERForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The placement is restored on the first show only. Hiding and showing the form again, or
  // restoring it from the task bar, leaves the window and the side bar as they are.
  if (FShown) return;
  FShown = true;
  TDMGeraet::MakeRootCurrent();
  FPosition->RestorePosition();
  dxDBGrid1->SetColumnChooserShown(false);
  SetSideBarEnabled(false);
}

void TGERForm::closeEvent(QCloseEvent* e) {
  TDMGeraet::MakeRootCurrent();
  // Saved while the window still has its geometry; with delete-on-close set, the form is destroyed
  // after the close is accepted.
  FPosition->SavePosition();
  QWidget::closeEvent(e);
}

void TGERForm::SetSideBarEnabled(bool on) {
  for (QToolButton* b : SideItem) b->setEnabled(on);
}

void TGERForm::SBGERClick() {
  SetSideBarEnabled(false);
  QString path;
  // OpenMask, when set, takes the place of the file dialog. An empty path from either one means
  // cancelled, and the present list stays in the grid.
  if (OpenMask) {
    path = OpenMask();
  } else {
    const QString folder = FormsDirectory();
    path = QFileDialog::getOpenFileName(this, QStringLiteral("Gerätemaske auswählen!"), folder,
                                        QStringLiteral("Gerätemaske (*.MSK *.msk)"));
  }
  if (path.isEmpty()) return;
  // Passes on the name without its folder: "D:/Masks/Pump.msk" becomes "Pump.msk". LoadDeviceForm
  // and FillList both work from this name, and EMaske shows it.
  BuildList(QFileInfo(path).fileName());
}

// Replaces the whole list. The old one is cleared first, then the mask is loaded, the columns are
// derived from it, and the rows are filled last because they depend on the columns.
void TGERForm::BuildList(const QString& maskFileName) {
  SetSideBarEnabled(false);
  EMaske->setText(maskFileName);
  // Rows first: the grid keeps no row without columns.
  dxDBGrid1->SetRows({});
  dxDBGrid1->SetColumns({}, QString());
  try {
    FDM->LoadDeviceForm(true, maskFileName);
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Die Gerätemaske %1 ist fehlerhaft.").arg(maskFileName));
  }
  // The address box is read at this point, so changing it later has no effect on the present list;
  // the mask has to be chosen again.
  FLogic->BuildColumns(CBAdresse->isChecked());
  // A mask that yields no element columns leaves the grid empty and the side bar disabled.
  if (!FLogic->HasElementColumns()) return;
  QVector<TZRGridColumn> columns;
  for (const TGERColumn& c : FLogic->Columns()) columns << TZRGridColumn::Of(c.Name, c.Name, c.Visible);
  // "Nr" is the row key. SelectedKeys and CurrentKey return its values, and piDeleteClick hands
  // those to FLogic, so the columns from FLogic must include one of that name.
  dxDBGrid1->SetColumns(columns, QStringLiteral("Nr"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The result tells whether a customer address could not be found. It is kept until the rows are
  // shown and the normal cursor is back, so the warning does not appear over an empty grid with a
  // wait cursor.
  const bool missing = FLogic->FillList(maskFileName);
  ShowRows();
  QApplication::restoreOverrideCursor();
  SetSideBarEnabled(true);
  if (!FLogic->Rows().isEmpty()) dxDBGrid1->SetCurrentKey(dxDBGrid1->KeyAt(0), false);
  if (missing) Messages::ShowWarning(QStringLiteral("Mindestens eine Kundenadresse konnte nicht ermittelt werden."));
}

void TGERForm::ShowRows() { dxDBGrid1->SetRows(FLogic->Rows()); }

void TGERForm::dxSideBar1ItemClick(int item) {
  // The range is that of the five buttons, 0 to 4. Without element columns there is nothing to
  // merge, whichever action is asked for.
  if (item < 0 || item > 4 || !FLogic->HasElementColumns()) return;
  TWordMergeCall call;
  call.Action = item;
  QString documents = TSpecialFolders::Path(sfPersonal);
  // Falls back to the home directory, so that OutputFile is never a bare name relative to the
  // working directory.
  if (documents.isEmpty()) documents = QDir::homePath();
  call.OutputFile = QDir(documents).filePath(QStringLiteral("GerData.txt"));
  call.Delimiter = QLatin1Char('\t');
  call.FieldNames = FLogic->ColumnNames();
  // The rows come from FLogic and not from the grid, so selection and sorting there do not matter.
  // Rows removed with piDeleteClick are gone here too, which makes deleting the way to leave a
  // device out of the letter.
  call.Rows = FLogic->Rows();
  // Action 4 is handled here only while no merge runner is set. With a runner it goes to
  // RunWordMerge like the other four, and OutputFile is then passed along instead of serving as
  // the suggested name.
  if (item == 4 && !WordMergeRunnerSet()) {
    // The data file alone needs no word processor.
    const QString path = SaveTarget ? SaveTarget(QStringLiteral("Datendatei"), call.OutputFile,
                                                 QStringLiteral("Datendatei (Mergedatafile) (*.txt)"))
                                    : QFileDialog::getSaveFileName(this, QStringLiteral("Datendatei"), call.OutputFile,
                                                                   QStringLiteral("Datendatei (Mergedatafile) (*.txt)"));
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // The tests run in order and stop at the first failure. QSaveFile replaces an existing file
    // only on commit, so a failed write leaves the earlier data file as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(TGERFormLogic::MergeDataFile(call.FieldNames, call.Rows, call.Delimiter)) < 0 || !file.commit())
      Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
    return;
  }
  RunWordMerge(this, call);
}

void TGERForm::piDeleteClick() {
  const QStringList selected = dxDBGrid1->SelectedKeys();
  const QString current = dxDBGrid1->CurrentKey();
  // A selection or a focused row is enough to go on; with neither there is nothing to delete and
  // no question is asked.
  if (selected.isEmpty() && current.isEmpty()) return;
  const int n = int(selected.size());
  const QString question = n < 2 ? QStringLiteral("ACHTUNG!\r%1 selektierten Datensatz löschen?").arg(n)
                                 : QStringLiteral("ACHTUNG!\r%1 selektierte Datensätze löschen?").arg(n);
  if (Messages::MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) return;
  // The rows the question names; the focused one when none is selected.
  FLogic->DeleteRows(n > 0 ? selected : QStringList{current});
  // The grid holds its own copy of the rows, so it has to be filled again from FLogic to show the
  // deletion.
  ShowRows();
}

// Formats other than "html" and "xlsx" are treated as text, in the title, the names and the
// writing alike.
void TGERForm::ExportGrid(const QString& format, bool all) {
  const bool html = format == QLatin1String("html");
  const bool xlsx = format == QLatin1String("xlsx");
  // Each export its own title, name and filter.
  const QString title = html ? QStringLiteral("Sichert Daten als HTML-Datei")
                        : xlsx ? QStringLiteral("Sichert Daten als Excel-Arbeitsmappe")
                               : QStringLiteral("Sichert selektierte Daten als Textdatei");
  const QString name = html ? QStringLiteral("WartGer.htm") : xlsx ? QStringLiteral("WartGer.xlsx") : QStringLiteral("WartGer.txt");
  const QString filter = html ? QStringLiteral("HTML File (*.htm *.html)")
                         : xlsx ? QStringLiteral("Excel-Arbeitsmappe (*.xlsx)")
                                : QStringLiteral("Textdatei (*.txt)");
  QString path;
  if (SaveTarget) {
    path = SaveTarget(title, name, filter);
  } else {
    // Without a root path the working directory is the base, so the suggestion still points to a
    // DATA folder below an absolute path.
    QDir data(BTRVI::RootPath.isEmpty() ? QDir::currentPath() : BTRVI::RootPath);
    path = QFileDialog::getSaveFileName(this, title, data.filePath(QStringLiteral("DATA/") + name), filter);
  }
  if (path.isEmpty()) return;
  const QString suffix = html ? QStringLiteral("htm") : xlsx ? QStringLiteral("xlsx") : QStringLiteral("txt");
  // Adds the ending only when the name has none: "list" becomes "list.xlsx", while "list.v2"
  // already has the suffix "v2" and stays. This runs before the ".xls" test, which turns
  // "list.xls" into "list.xlsx".
  if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
  // A workbook is always written as XLSX, also under an old ".xls" name.
  if (xlsx && QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) path += QLatin1Char('x');
  QStringList captions;
  // Returns the rows and fills captions in the same call, so the headings fit the exported
  // columns. With all false only the selected rows are meant.
  const QVector<QStringList> rows = dxDBGrid1->ExportRows(all, captions);
  bool ok = true;
  if (xlsx) {
    ok = GridExport::WriteXlsx(path, captions, rows);
  } else {
    const QString text = html ? GridExport::HtmlTable(QStringLiteral("Wartungsgeräte"), captions, rows)
                              : GridExport::TextTable(captions, rows);
    // HTML and text are written as UTF-8 through QSaveFile, so an existing file is replaced only
    // after a complete write.
    QSaveFile file(path);
    ok = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
  }
  if (!ok)
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
}

// Leads through closeEvent, which saves the placement, and then to the deletion of the form. Code
// added after close() must not rely on the form staying alive.
void TGERForm::T_Button_BeendenClick() { close(); }
