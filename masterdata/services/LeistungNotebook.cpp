/*
 * Builds the services window and turns clicks, keys and focus changes into calls on TLeiLogic,
 * which decides mode, layout and lock and answers through signals and hooks. The entry fields work
 * on the buffer of the main view, and RefreshControls brings that buffer back to the screen. Grid
 * edits change the bill-of-materials object, after which ListEdited works out costs and unit price
 * anew. Searching runs in a list with its own view, and a chosen line moves the main view to the
 * same record. The constructor wires everything and applies the first layout last; FormShow
 * follows once, at the first show.
 */
#include "LeistungNotebook.h"

#include "LiefPreisAufruf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GW_Unit.h"
#include "LEIListSel.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "Stueckliste.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"
#include "ZRFormSize.h"
#include "ZRLangtextEdit.h"
#include "btrapi.h"
#include "WindowClose.h"

namespace {

const QColor kNotebookWhite(0xFF, 0xFF, 0xFF);
// Laid over the entry fields while a delete waits for its second confirmation.
const QColor kNotebookDeleteColor(255, 136, 136);
const QString kNotebookLKonto = QStringLiteral("L_Konto");
const QString kWageHint = QStringLiteral("ACHTUNG! Stückliste der Leistung beinhaltet Lohn!!!");

}  // namespace

// The files are opened before any control is built, because Bind hands the main view to each field
// as it creates it. Buttons and fields are registered by name on creation, so the connections
// further down can look them up.
TLei_Notebook::TLei_Notebook(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Lei_Notebook"));
  setWindowTitle(QStringLiteral("Leistungen"));
  setMinimumSize(570, 500);
  FLogic.OpenFiles(FormControll);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Steuerung Leistungen"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  AddButton(bar, "TBNeu", QStringLiteral("&Neu anlegen"), QStringLiteral("Neue Daten erfassen."));
  AddButton(bar, "TBBearbeiten", QStringLiteral("&Bearbeiten"), QStringLiteral("Angezeigte Daten verändern"));
  AddButton(bar, "TBSpeichern", QStringLiteral("&Speichern"),
            QStringLiteral("Neu eingegebene Daten abspeichern! Wenn Konto-Nr oder Suchbegriff nicht gefüllt, erfolgt "
                           "kein speichern!"));
  AddButton(bar, "TBNSpeichern", QStringLiteral("&Nicht speichern"), QStringLiteral("Die eingegebenen Daten NICHT speichern!"));
  AddButton(bar, "TBKopieren", QStringLiteral("&Kopieren"), QStringLiteral("Daten aus einen anderen Datensatz übernehmen."));
  AddButton(bar, "TBLoesch", QStringLiteral("&Löschen"), QStringLiteral("Angezeigter Datensatz LÖSCHEN!"));
  AddButton(bar, "TBLoeschen", QStringLiteral("&Löschen"),
            QStringLiteral("Wollen Sie WIRKLICH löschen? ..nochmal bestätigen!"));
  AddButton(bar, "TBN_Loeschen", QStringLiteral("&Nicht löschen"), QStringLiteral("Den Löschvorgang abbrechen"));
  AddButton(bar, "TBSuchen", QStringLiteral("&Suchen"), QStringLiteral("Daten gezielt suchen. Suchfenster = F2"));
  AddButton(bar, "TBSuchEnde", QStringLiteral("S&uche beenden"), QStringLiteral("Suche beenden!"));
  AddButton(bar, "TBAusgabe", QStringLiteral("&Ausgabe"), QStringLiteral("Listen drucken"));
  AddButton(bar, "TBSpacer", QString(), QString())->setEnabled(false);
  barLayout->addStretch(1);
  AddButton(bar, "TBBeenden", QStringLiteral("B&eenden"), QStringLiteral("Leistungsverwaltung beenden!"));
  root->addWidget(bar);

  FSplitter = new QSplitter(Qt::Vertical, this);
  root->addWidget(FSplitter, 1);
  auto* upper = new QWidget(FSplitter);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);

  // The search header.
  FSuchPanel = new QWidget(upper);
  FSuchPanel->setObjectName(QStringLiteral("SuchPanel"));
  auto* sg = new QGridLayout(FSuchPanel);
  const char* sNames[3] = {"SuchNr", "SuchKey", "SuchBaum"};
  const QString sLabels[3] = {QStringLiteral("Nummer:"), QStringLiteral("Suchbegriff:"), QStringLiteral("Suchbaum:")};
  FSuchBaumPanel = new QWidget(FSuchPanel);
  auto* baumLayout = new QHBoxLayout(FSuchBaumPanel);
  baumLayout->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    QWidget* host = i == 2 ? FSuchBaumPanel : FSuchPanel;
    FSearch[i] = new TZRStringEdit(host);
    FSearch[i]->setObjectName(QString::fromLatin1(sNames[i]));
    FSearch[i]->installEventFilter(this);
    if (i == 0) FSearch[i]->setMaxLength(15);
    if (i == 1) FSearch[i]->setToolTip(QStringLiteral("Doppelklick = Suchliste"));
    // The first two boxes pass an index number, 0 for the number and 1 for the search term. The
    // tree box passes 99, which is no index but a mark that SearchTyped tests.
    const int browseKey = i == 2 ? 99 : i;
    connect(FSearch[i], &QLineEdit::textEdited, this,
            [this, browseKey](const QString& text) { SearchTyped(browseKey, text); });
    if (i == 2) {
      baumLayout->addWidget(new QLabel(sLabels[i], host));
      baumLayout->addWidget(FSearch[i]);
    } else {
      sg->addWidget(new QLabel(sLabels[i], host), i, 0);
      sg->addWidget(FSearch[i], i, 1);
    }
  }
  auto* extended = AddButton(FSuchPanel, "ErwSuche", QStringLiteral("Erweiterete Suche!"), QString());
  sg->addWidget(extended, 0, 2);
  connect(extended, &QToolButton::clicked, this, [this] { FSuchBaumPanel->setVisible(!FSuchBaumPanel->isVisible()); });
  sg->addWidget(FSuchBaumPanel, 2, 0, 1, 2);
  auto* fragment = AddButton(FSuchPanel, "FragmentButton", QStringLiteral("F2 oder Klick = Suchdialog"), QString());
  sg->addWidget(fragment, 1, 2);
  connect(fragment, &QToolButton::clicked, this, [this] {
    if (!CatalogPicker()) return;
    // The picker answers with a record position, 0 meaning no pick. GetDirect reads that record
    // without going through DoBtrOp, so the long text is loaded by hand here, and StartEdit then
    // locks the record and reads its lines.
    const int position = CatalogPicker()(this, QLatin1Char('S'), QChar());
    if (position == 0 || !FLogic.Lei()) return;
    FLogic.Lei()->SetPosition(position);
    if (FLogic.Lei()->GetDirect() != 0) return;
    LoadText();
    ShowList(false);
    FSuchPanel->hide();
    FLogic.StartEdit();
    if (auto* w = Entry(QStringLiteral("Key"))) w->setFocus();
  });
  upperLayout->addWidget(FSuchPanel);

  // The record.
  auto* top = new TZRNotifyPanel(upper);
  auto* g = new QGridLayout(top);
  auto label = [top](const char* text) { return new QLabel(QString::fromUtf8(text), top); };
  g->addWidget(label("Nummer:"), 0, 0);
  g->addWidget(Bind(top, kNotebookLKonto, false, 15), 0, 1);
  g->addWidget(label("Suchbegriff:"), 0, 2);
  g->addWidget(Bind(top, QStringLiteral("Key"), false, 30), 0, 3);
  g->addWidget(label("Bezeichnung:"), 1, 0);
  g->addWidget(Bind(top, QStringLiteral("Bezeichn"), false, 40), 1, 1, 1, 3);
  g->addWidget(Bind(top, QStringLiteral("Bez2"), false, 40), 2, 1, 1, 3);
  g->addWidget(label("Einheit:"), 3, 0);
  FEinheit = new TZRComboBox(top);
  FEinheit->setObjectName(QStringLiteral("Einheit"));
  FEinheit->setEditable(true);
  FEinheit->SetVAccess(FLogic.Lei());
  FEinheit->SetVAccessField(QStringLiteral("Einheit"));
  // The combo boxes do not come from Bind, so they are entered here under the lower-case key that
  // Bind uses. Without the entry, RefreshControls, SetEditable and SetEntryColor would pass them
  // by.
  FEntries.insert(QStringLiteral("einheit"), FEinheit);
  g->addWidget(FEinheit, 3, 1);
  g->addWidget(label("Gruppe:"), 3, 2);
  FGruppe = new TZRComboBox(top);
  FGruppe->setObjectName(QStringLiteral("Gruppe"));
  FGruppe->setEditable(true);
  FGruppe->SetVAccess(FLogic.Lei());
  FGruppe->SetVAccessField(QStringLiteral("Gruppe"));
  // The group table may have failed to open; the box then works as a plain text field without a
  // list.
  if (FLogic.Grp()) {
    FGruppe->SetBoxAccess(FLogic.Grp());
    FGruppe->BoxAccessField = QStringLiteral("Konto");
  }
  FEntries.insert(QStringLiteral("gruppe"), FGruppe);
  g->addWidget(FGruppe, 3, 3);
  g->addWidget(label("Zeit:"), 4, 0);
  g->addWidget(Bind(top, QStringLiteral("Zeit1"), true, 0, "#####.##"), 4, 1);
  const char* costs[5] = {"Lohn:", "Material:", "Fremdleistung:", "Geräte:", "Sonstiges:"};
  for (int k = 0; k < 5; ++k) {
    g->addWidget(label(costs[k]), 5 + k, 0);
    g->addWidget(Bind(top, QStringLiteral("Netto%1").arg(k + 1), true, 0, "######.##"), 5 + k, 1);
  }
  g->addWidget(label("Einzelpreis:"), 10, 0);
  g->addWidget(Bind(top, QStringLiteral("EP"), true, 0, "######.##"), 10, 1);
  g->addWidget(label("MwSt:"), 4, 2);
  g->addWidget(Bind(top, QStringLiteral("MwSt"), false, 1), 4, 3);
  FVKLabel = label("Verkaufspreis:");
  FFaktorLabel = label("Faktor:");
  // Both labels share one cell, and so do VK and Netto10 beside them. FormShow makes one pair
  // visible depending on the unit.
  g->addWidget(FVKLabel, 5, 2);
  g->addWidget(FFaktorLabel, 5, 2);
  g->addWidget(Bind(top, QStringLiteral("VK"), true, 0, "######.##"), 5, 3);
  g->addWidget(Bind(top, QStringLiteral("Netto10"), true, 0, "######.##"), 5, 3);
  // Only the object name changes; the field is still found under Netto10.
  Entry(QStringLiteral("Netto10"))->setObjectName(QStringLiteral("Faktor"));
  auto* fest = AddButton(top, "FestpreiseButton", QStringLiteral("Festpreise anzeigen an/aus! "), QString());
  g->addWidget(fest, 6, 2, 1, 2);
  auto* gw = AddButton(top, "GWButton", QStringLiteral("Gewinn-/Wagnis berechnen/anzeigen!"), QString());
  g->addWidget(gw, 7, 2, 1, 2);
  connect(gw, &QToolButton::clicked, this, &TLei_Notebook::ShowProfitRisk);
  upperLayout->addWidget(top);

  FFestPanel = new QWidget(upper);
  FFestPanel->setObjectName(QStringLiteral("FestPanel"));
  auto* fg = new QGridLayout(FFestPanel);
  for (int i = 1; i <= 10; ++i) {
    // Two blocks of five rows, four columns each. For i = 7 the row is 6 % 5 = 1 and the first
    // column 6 / 5 * 4 = 4, so its label, factor, label and price stand in columns 4 to 7.
    fg->addWidget(new QLabel(QStringLiteral("Faktor %1:").arg(i), FFestPanel), (i - 1) % 5, ((i - 1) / 5) * 4);
    QWidget* f = Bind(FFestPanel, QStringLiteral("Festfakt%1").arg(i), true, 0, "###.##");
    fg->addWidget(f, (i - 1) % 5, ((i - 1) / 5) * 4 + 1);
    fg->addWidget(new QLabel(QStringLiteral("Festpreis %1:").arg(i), FFestPanel), (i - 1) % 5, ((i - 1) / 5) * 4 + 2);
    fg->addWidget(Bind(FFestPanel, QStringLiteral("Festpr%1").arg(i), true, 0, "######.##"), (i - 1) % 5,
                  ((i - 1) / 5) * 4 + 3);
    // The cast holds because Bind was called with numeric set and so created a TZRNumericEdit.
    // Factors 1 to 9 are worked out on leaving the field, the tenth with every keystroke.
    auto* edit = static_cast<TZRNumericEdit*>(f);
    if (i < 10)
      connect(edit, &TZRNumericEdit::AfterExit, this, [this, i] {
        FLogic.FestfaktLeft(i);
      });
    else
      connect(edit, &QLineEdit::textEdited, this, [this] { FLogic.FestfaktLeft(10); });
  }
  connect(fest, &QToolButton::clicked, this, [this] { FFestPanel->setVisible(!FFestPanel->isVisible()); });
  upperLayout->addWidget(FFestPanel);

  auto* ltxLabel = new QLabel(QStringLiteral("Langtext:"), upper);
  ltxLabel->setObjectName(QStringLiteral("LangtextLabel"));
  upperLayout->addWidget(ltxLabel);
  FEditor = new TLTX_Edit(upper);
  FEditor->setObjectName(QStringLiteral("LTX_Edit1"));
  FEditor->SetLTXAltAccess(FLogic.Ltx());
  FEditor->SetLTXNeuAccess(FLogic.Lxn());
  FEditor->SetDTXAccess(FLogic.Dtx());
  // Tab is typed into the text as a character instead of moving the focus on. The event filter
  // below is what starts and ends editing, by focus.
  FEditor->Langtext->setTabChangesFocus(false);
  FEditor->Langtext->installEventFilter(this);
  upperLayout->addWidget(FEditor, 1);

  // The lower part: the grid with its buttons, or the browse list.
  FLower = new QStackedWidget(FSplitter);
  FGridPage = new QWidget(FLower);
  auto* gl = new QVBoxLayout(FGridPage);
  gl->setContentsMargins(0, 0, 0, 0);
  // The grid works on the logic's own rows, so what is edited here is what Save writes, with no
  // copying between the two.
  FGrid = new TStueckliste(&FLogic.Bom(), FGridPage);
  gl->addWidget(FGrid, 1);
  FGridButtons = new QWidget(FGridPage);
  FGridButtons->setObjectName(QStringLiteral("GridButtons"));
  auto* gb = new QHBoxLayout(FGridButtons);
  gb->setContentsMargins(0, 0, 0, 0);
  AddButton(FGridButtons, "_SB_STKLSuchen", QStringLiteral("Suchen (F2)"), QStringLiteral("Neue Zuweisung suchen = F2!"));
  AddButton(FGridButtons, "_SB_STKLZoom", QStringLiteral("Zoom"),
            QStringLiteral("Stückliste vergrößert / verkleinert anzeigen!"));
  AddButton(FGridButtons, "_SB_STKLEinf", QStringLiteral("Einfügen (Einfg)"), QString());
  AddButton(FGridButtons, "_SB_STKLEntf", QStringLiteral("Löschen (Entf)"), QString());
  AddButton(FGridButtons, "SpeedButton1", QStringLiteral("Auflösen"), QString());
  gl->addWidget(FGridButtons);
  FLower->addWidget(FGridPage);
  FList = new TBTR_ListBox(FLower);
  FList->setObjectName(QStringLiteral("LeiListe"));
  FList->ListKind = QLatin1Char('S');
  // The list pages through a view of its own, so scrolling does not move the record shown in the
  // fields.
  if (FLogic.LeiList()) FList->SetBTR_Access(FLogic.LeiList());
  if (FLogic.Ltx()) FList->SetBTR_LTAccess(FLogic.Ltx());
  FLower->addWidget(FList);
  connect(FList, &TBTR_ListBox::OnClick, this, [this] { ListReposition(); });
  // Positions the main view again before editing, so that StartEdit locks the line that was
  // double-clicked.
  connect(FList, &TBTR_ListBox::OnDblClick, this, [this] {
    ListReposition();
    ShowList(false);
    FSuchPanel->hide();
    FLogic.StartEdit();
    if (auto* w = Entry(QStringLiteral("Key"))) w->setFocus();
  });

  // The grid's keys and buttons.
  FGrid->KeysActive = [this] { return !FLogic.ReadOnly() && !FGrid->Model()->ReadOnly(); };
  FGrid->OnEscape = [this] {
    if (auto* w = Entry(QStringLiteral("Zeit1"))) w->setFocus();
  };
  FGrid->OnInsert = [this] { GridInsert(); };
  FGrid->OnDelete = [this] { GridDelete(); };
  FGrid->OnExchange = [this](int a, int b) { GridExchange(a, b); };
  FGrid->OnEnterGrid = [this] { GridEntered(); };
  FGrid->OnLeaveGrid = [this] { GridLeft(); };
  FGrid->OnHint = [this](const QString& h) { FHint = h; };
  FGrid->OnAssign = [this] { GridAssign(); };
  FGrid->OnSupplierPrices = [this] { ShowSupplierPrices(); };
  connect(Button("_SB_STKLSuchen"), &QToolButton::clicked, this, &TLei_Notebook::GridAssign);
  connect(Button("_SB_STKLEinf"), &QToolButton::clicked, this, &TLei_Notebook::GridInsert);
  connect(Button("_SB_STKLEntf"), &QToolButton::clicked, this, &TLei_Notebook::GridDelete);
  connect(Button("SpeedButton1"), &QToolButton::clicked, this, &TLei_Notebook::GridResolve);
  connect(Button("_SB_STKLZoom"), &QToolButton::clicked, this, [this] {
    // The height of the upper part serves as the state of the switch. At 450 it is above 150, so
    // the grid is enlarged with 120 to 800; the next click finds a small upper part and goes back
    // to 450 to 300.
    const QList<int> s = FSplitter->sizes();
    const bool large = s.value(0) > 150;
    FSplitter->setSizes(large ? QList<int>{120, 800} : QList<int>{450, 300});
    FGrid->setHorizontalScrollBarPolicy(large ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  });
  connect(FGrid->Model(), &TStuecklisteModel::ListEdited, this, &TLei_Notebook::ListEdited);

  FTimer1 = new QTimer(this);
  // Ten ticks a second, each moving the caption on by one character. SetCaptionText starts and
  // stops the timer.
  FTimer1->setInterval(100);
  connect(FTimer1, &QTimer::timeout, this, &TLei_Notebook::Timer1Timer);

  // Toolbar.
  connect(Button("TBNeu"), &QToolButton::clicked, this, [this] { FLogic.StartNew(); });
  connect(Button("TBBearbeiten"), &QToolButton::clicked, this, [this] { FLogic.StartEdit(); });
  connect(Button("TBSpeichern"), &QToolButton::clicked, this, [this] { FLogic.Save(); });
  connect(Button("TBNSpeichern"), &QToolButton::clicked, this, [this] { FLogic.Discard(); });
  connect(Button("TBKopieren"), &QToolButton::clicked, this, [this] { FLogic.Copy(this); });
  connect(Button("TBLoesch"), &QToolButton::clicked, this, [this] {
    FLogic.BeginDelete();
    // BeginDelete refuses without a number, so the colour follows the mode it really reached.
    if (FLogic.Mode() == lmDelete) SetEntryColor(kNotebookDeleteColor);
  });
  connect(Button("TBN_Loeschen"), &QToolButton::clicked, this, [this] {
    SetEntryColor(kNotebookWhite);
    FLogic.CancelDelete();
  });
  connect(Button("TBLoeschen"), &QToolButton::clicked, this, [this] {
    SetEntryColor(kNotebookWhite);
    FLogic.ConfirmDelete();
  });
  connect(Button("TBSuchen"), &QToolButton::clicked, this, &TLei_Notebook::TBSuchenClick);
  connect(Button("TBSuchEnde"), &QToolButton::clicked, this, &TLei_Notebook::TBSuchEndeClick);
  connect(Button("TBAusgabe"), &QToolButton::clicked, this, [this] {
    // The lock has to go before the dialog opens: the dialog takes the activation from this
    // window, and changeEvent would otherwise ask about a pending edit.
    FLogic.UnlockRecord();
    FLogic.ClearRecord();
    SetEditable(false);
    TLEIAusgabe dialog(this);
    dialog.exec();
  });
  connect(Button("TBBeenden"), &QToolButton::clicked, this, [this] {
    // With the lock released first, closeEvent finds nothing pending and closes without a
    // question.
    FLogic.UnlockRecord();
    CloseWorkingWindow(this);
  });

  // Logic to window.
  FLogic.OnLoadText = [this] { LoadText(); };
  FLogic.OnLoadCopiedText = [this](const QString& picked) {
    // False tells TakeCopy that no text was taken, so the copied mark stays off. The text comes
    // through the copy views, not through those of the current record.
    if (!FLogic.EnsureCopyTexts()) return false;
    FEditor->LoadText(FLogic.CLtx(), FLogic.CLxn(), picked, QLatin1Char('S'));
    return true;
  };
  FLogic.OnSaveCopiedText = [this](const QString& number) {
    // The text is stored under the new number through the copy views, then loaded through the
    // regular ones so that the editor goes on working with those. The status returned is that of
    // saving, not of the reload.
    const int status = FEditor->SaveText(FLogic.CLtx(), FLogic.CLxn(), number, QLatin1Char('S'));
    FEditor->EndEdit();
    FEditor->LoadText(FLogic.Ltx(), FLogic.Lxn(), number, QLatin1Char('S'));
    return status;
  };
  connect(&FLogic, &TLeiLogic::LayoutChanged, this, &TLei_Notebook::ApplyLayout);
  connect(&FLogic, &TLeiLogic::LockedDisplayChanged, this, &TLei_Notebook::ApplyLocked);
  connect(&FLogic, &TLeiLogic::CaptionChanged, this, &TLei_Notebook::SetCaptionText);
  connect(&FLogic, &TLeiLogic::RecordChanged, this, &TLei_Notebook::RefreshControls);
  connect(&FLogic, &TLeiLogic::PartsChanged, this, &TLei_Notebook::PartsChanged);
  connect(&FLogic, &TLeiLogic::EditStarted, this, [this] {
    if (auto* w = Entry(QStringLiteral("Bezeichn"))) w->setFocus();
  });
  connect(&FLogic, &TLeiLogic::FocusNumber, this, [this] { FNummer->setFocus(); });
  connect(&FLogic, &TLeiLogic::FocusSearchTerm, this, [this] {
    if (auto* w = Entry(QStringLiteral("Key"))) w->setFocus();
  });

  // FNummer is null up to this point, and eventFilter tests for that because the search boxes
  // installed the filter earlier.
  FNummer = static_cast<TZRStringEdit*>(Entry(kNotebookLKonto));
  FNummer->setObjectName(QStringLiteral("LeiNummer"));
  FNummer->installEventFilter(this);
  // The filter notes the values on entering, and the AfterExit handlers below compare with them.
  // Without it ZeitLeft and Netto1Left could not tell a changed value from one that was just
  // passed through.
  for (const char* f : {"Zeit1", "Netto1"}) Entry(QString::fromLatin1(f))->installEventFilter(this);
  connect(static_cast<TZRNumericEdit*>(Entry(QStringLiteral("Zeit1"))), &TZRNumericEdit::AfterExit, this,
          [this] { FLogic.ZeitLeft(FZeitOnEnter); });
  connect(static_cast<TZRNumericEdit*>(Entry(QStringLiteral("Netto1"))), &TZRNumericEdit::AfterExit, this,
          [this] { FLogic.Netto1Left(FNettoOnEnter); });
  // These four costs have no tie to the working time, so the sum alone is renewed. RecalcEP sends
  // no signal, hence the refresh by hand.
  for (int k = 2; k <= 5; ++k)
    connect(static_cast<TZRNumericEdit*>(Entry(QStringLiteral("Netto%1").arg(k))), &TZRNumericEdit::AfterExit, this,
            [this] {
              FLogic.RecalcEP();
              RefreshControls();
            });

  FResizer = new TZRFormSize(this);
  FResizer->RootDir = BTRVI::UserDataDir;
  FResizer->FontChange = BTRVI::UseCustomFonts;
  FResizer->Prepare();
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  // Has to stay behind the wiring and the lookup of FNummer: the signal runs ApplyLayout, which
  // uses the buttons, FNummer and the EP field.
  FLogic.SetToolbarLayout(1);
}

// The reader is stopped while the list and its view still exist. The position is saved only if the
// window was shown, since otherwise the stored one was never restored and would be overwritten.
TLei_Notebook::~TLei_Notebook() {
  if (FList) FList->StopReader();
  if (FShown) FPosition->SavePosition();
}

QToolButton* TLei_Notebook::AddButton(QWidget* bar, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  // A click takes the focus, so the field being typed in does its leave handling before the button
  // acts. Saving straight from Zeit1 therefore stores the new wage amount too.
  b->setFocusPolicy(Qt::StrongFocus);
  // A button is placed here only if its parent has a box layout; those in grid layouts are placed
  // by the caller.
  if (bar->layout() && qobject_cast<QBoxLayout*>(bar->layout())) bar->layout()->addWidget(b);
  FButtons.insert(QString::fromLatin1(name), b);
  return b;
}

// Creates an entry field on the main view and registers it. The mask applies to numeric fields and
// maxLength to text fields, where 0 sets no limit. The key is lower case, whatever the spelling of
// the field name.
QWidget* TLei_Notebook::Bind(QWidget* parent, const QString& field, bool numeric, int maxLength, const char* mask) {
  QWidget* w = nullptr;
  if (numeric) {
    auto* e = new TZRNumericEdit(parent);
    e->SetVAccess(FLogic.Lei());
    e->SetVAccessField(field);
    if (mask) e->SetPictureMask(QString::fromLatin1(mask));
    w = e;
  } else {
    auto* e = new TZRStringEdit(parent);
    e->SetVAccess(FLogic.Lei());
    e->SetVAccessField(field);
    if (maxLength > 0) e->setMaxLength(maxLength);
    w = e;
  }
  w->setObjectName(field);
  FEntries.insert(field.toLower(), w);
  return w;
}

// Takes the values from the buffer, so it is needed after any change made there in code. The three
// buttons at the end depend on the record and are set here instead of by the layout.
void TLei_Notebook::RefreshControls() {
  for (QWidget* w : FEntries) {
    if (auto* s = qobject_cast<TZRStringEdit*>(w)) s->RefreshFromField();
    else if (auto* n = qobject_cast<TZRNumericEdit*>(w)) n->RefreshFromField();
    else if (auto* c = qobject_cast<TZRComboBox*>(w)) c->RefreshFromField();
  }
  const bool hasNumber = !FLogic.Field(kNotebookLKonto).isEmpty();
  Button("TBBearbeiten")->setEnabled(hasNumber && !FLogic.ReadOnly());
  Button("GWButton")->setEnabled(hasNumber);
  Button("TBKopieren")->setEnabled(FLogic.CopyEnabled() && !FLogic.ReadOnly());
}

// A foreign lock wins over the request. Line edits become read-only, so their text can still be
// selected and copied, while other controls are disabled.
void TLei_Notebook::SetEditable(bool on) {
  const bool editable = on && !FLogic.ReadOnly();
  for (QWidget* w : FEntries) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(!editable);
    else w->setEnabled(editable);
  }
  // The number is typed only into a new record; EP is always computed.
  FNummer->setReadOnly(!(editable && FLogic.Mode() == lmNew));
  static_cast<QLineEdit*>(Entry(QStringLiteral("EP")))->setReadOnly(true);
}

void TLei_Notebook::SetEntryColor(const QColor& color) {
  for (QWidget* w : FEntries) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
  }
}

// Looks up which buttons belong to a layout and hides the rest; a number missing from the table
// hides every button listed in kToolbar. Only layout 2 opens the fields for typing.
void TLei_Notebook::ApplyLayout(int layout) {
  static const QHash<int, QStringList> kShown = {
      {1, {"TBSuchen", "TBBearbeiten", "TBNeu", "TBAusgabe"}},
      // The stretch beside the buttons is the spacer; the spacer button itself would show as an
      // empty button.
      {2, {"TBSpeichern", "TBNSpeichern", "TBLoesch", "TBKopieren"}},
      {3, {"TBLoeschen", "TBN_Loeschen"}},
      {4, {"TBSuchEnde"}},
  };
  static const QStringList kToolbar = {"TBNeu",   "TBBearbeiten", "TBSpeichern", "TBNSpeichern", "TBKopieren",
                                       "TBLoesch", "TBLoeschen",  "TBN_Loeschen", "TBSuchen",    "TBSuchEnde",
                                       "TBAusgabe", "TBSpacer"};
  const QStringList shown = kShown.value(layout);
  for (const QString& n : kToolbar) {
    bool visible = shown.contains(n);
    // Layout 2 serves both new and edited records, but a copy can be taken only into a new one.
    if (n == QStringLiteral("TBKopieren")) visible = visible && FLogic.Mode() == lmNew;
    Button(n)->setVisible(visible);
    Button(n)->setEnabled(FLogic.ToolbarEnabled() && n != QStringLiteral("TBSpacer"));
  }
  // This button is not part of kToolbar, so it stays enabled while a taken number has switched the
  // toolbar off.
  Button("TBBeenden")->setVisible(layout == 1 || layout == 2);
  SetEditable(layout == 2);
  // Runs after the loop, which enabled the buttons as a group, and narrows them by record: no
  // editing without a number, no copying before the number was found free.
  RefreshControls();
}

// Shows the lock of another workstation in colours, buttons, grid and hint. The logic sends the
// signal only when the state changes, not with every record.
void TLei_Notebook::ApplyLocked(bool locked) {
  SetEntryColor(locked ? palette().color(QPalette::ToolTipBase) : kNotebookWhite);
  for (const char* n : {"TBLoesch", "TBLoeschen", "TBBearbeiten", "TBNeu", "TBNSpeichern", "TBN_Loeschen",
                        "TBSpeichern", "TBKopieren", "_SB_STKLEinf", "_SB_STKLEntf", "SpeedButton1", "_SB_STKLZoom"})
    Button(QString::fromLatin1(n))->setEnabled(!locked);
  // Two reasons make the grid read-only, a foreign lock and a list that may not be rewritten. The
  // end of the lock must not lift the second one.
  FGrid->Model()->SetReadOnly(locked || FLogic.Bom().ReadOnly());
  QPalette p = FGrid->palette();
  p.setColor(QPalette::Base, locked ? palette().color(QPalette::ToolTipBase) : kNotebookWhite);
  FGrid->setPalette(p);
  FHint = locked ? QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!") : QString();
  setToolTip(FHint);
  // The loop above has enabled the buttons regardless of the layout; applying the layout again
  // brings back their proper state.
  if (!locked) ApplyLayout(FLogic.Layout());
}

void TLei_Notebook::SetCaptionText(const QString& caption, bool marquee) {
  setWindowTitle(caption);
  if (marquee) FTimer1->start();
  else FTimer1->stop();
}

// Moves the first character to the end, so "ABC" becomes "BCA" and then "CAB". After as many ticks
// as there are characters the caption reads as at the start.
void TLei_Notebook::Timer1Timer() {
  const QString c = windowTitle();
  if (!c.isEmpty()) setWindowTitle(c.mid(1) + c.left(1));
}

// Whether the list may be edited depends on the rows just read, so it is decided anew each time
// they are replaced.
void TLei_Notebook::PartsChanged() {
  FGrid->Model()->SetReadOnly(FLogic.ReadOnly() || FLogic.Bom().ReadOnly());
}

// A copied text is not stored yet and exists only in the editor. Loading by number would replace
// it, so nothing is loaded until the copied mark is gone.
void TLei_Notebook::LoadText() {
  if (FLogic.TextCopied()) return;
  FEditor->LoadText(FLogic.Ltx(), FLogic.Lxn(), FLogic.Field(kNotebookLKonto), QLatin1Char('S'));
}

// Swaps the lower half between grid page and browse list; the list is disabled as long as the grid
// page is in front.
void TLei_Notebook::ShowList(bool on) {
  FLower->setCurrentWidget(on ? static_cast<QWidget*>(FList) : FGridPage);
  FList->setEnabled(on);
}

// ---- grid ---------------------------------------------------------------------------------

void TLei_Notebook::ListEdited() {
  // The lines are worked into the record first, because EP is the sum of the cost fields and has
  // to be taken from the new values.
  FLogic.Bom().Kalk_LeiWithLMA(FLogic.Lei());
  FLogic.RecalcEP();
  RefreshControls();
}

// Rows count from 1, so a smaller number means that no row is active. The model reset drops the
// current cell, which is why the row is set again at the end; the other grid actions do the same.
void TLei_Notebook::GridInsert() {
  if (FLogic.ReadOnly() || FGrid->Model()->ReadOnly()) return;
  const int row = FGrid->ActiveRow();
  if (row < 1) return;
  if (!FLogic.Bom().InsertRow(row)) Messages::ShowError(FLogic.Bom().LastError());
  FGrid->Model()->Reset();
  FGrid->SetActiveRow(row);
}

// DeleteRequest may answer false without deleting. The row is then marked as a whole through row
// selection, and a deletion that was carried out switches back to single cells and recalculates
// the costs.
void TLei_Notebook::GridDelete() {
  if (FLogic.ReadOnly() || FGrid->Model()->ReadOnly()) return;
  const int row = FGrid->ActiveRow();
  if (row < 1) return;
  const bool deleted = FLogic.Bom().DeleteRequest(row);
  if (deleted) {
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ListEdited();
  } else {
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  FGrid->Model()->Reset();
  FGrid->SetActiveRow(row);
}

// Resolves a row of kind S, which stands for another service, into that service's lines. Rows of
// other kinds are left alone.
void TLei_Notebook::GridResolve() {
  if (FLogic.ReadOnly() || FGrid->Model()->ReadOnly()) return;
  const int row = FGrid->ActiveRow();
  if (row < 1 || FLogic.Bom().Row(row).ST_Art != QLatin1String("S")) return;
  // The sub-service must still exist.
  TVAccess* lei = FLogic.SourceTable(QLatin1Char('S'));
  if (!lei) return;
  // The lookup runs in the view SourceTable keeps for kind S, so the service being edited stays in
  // the main buffer.
  lei->ClearBuffer();
  lei->SetIndexNumber(0);
  lei->SetFieldValue(kNotebookLKonto, FLogic.Bom().Row(row).Konto);
  if (lei->GetEqual() != 0) return;
  // ResolveRow can fail without leaving a text in LastError; no message appears then.
  if (!FLogic.Bom().ResolveRow(row, FLogic.Lma()) && !FLogic.Bom().LastError().isEmpty())
    Messages::ShowError(FLogic.Bom().LastError());
  FLogic.Bom().SetChanged(true);
  FGrid->Model()->Reset();
  FGrid->SetActiveRow(row);
  ListEdited();
}

// The costs are sums over the rows and do not depend on their order, so resetting the display is
// enough.
void TLei_Notebook::GridExchange(int from, int to) {
  FLogic.Bom().ExchangeRows(from, to);
  FGrid->Model()->Reset();
}

void TLei_Notebook::GridAssign() {
  // Only while the button panel is shown, i.e. the grid has the focus and is editable.
  if (FGridButtons->isHidden() || FLogic.ReadOnly() || FGrid->Model()->ReadOnly()) return;
  // In pick mode the search window hands back a record position and a kind, which together tell
  // AssignPicked the table and the record.
  TPageSearcherCall call;
  call.PickMode = true;
  if (!ShowPageSearcher(this, call)) return;
  AssignPicked(call.PickedPosition, call.PickedKZ);
}

void TLei_Notebook::ShowSupplierPrices() {
  const int row = FGrid->ActiveRow();
  // Goes on only while BTRVI::OhneLip is set, and below only for a row of kind M that has an
  // article number.
  if (row < 1 || FLogic.ReadOnly() || FGrid->Model()->ReadOnly() || !BTRVI::OhneLip) return;
  const TLmaRow& r = FLogic.Bom().Row(row);
  if (r.ST_Art != QLatin1String("M") || r.Konto.trimmed().isEmpty()) return;
  TLiefPreisCall call;
  call.ArtikelNr = r.Konto.trimmed();
  call.LiefNr = r.Lief1.trimmed();
  call.Bezeichnung = r.Bez1;
  // Both a confirmed window and a taken price are required; otherwise the row keeps its price and
  // supplier.
  if (ShowLief_Preis(this, call) && call.Taken()) {
    // The window's calculation price is already per price unit of the article.
    FLogic.Bom().TakeSupplierPrice(row, call.Result.ArtikelNr, call.Result.LiefNr, call.Result.KalkEK);
    ListEdited();
  }
  FGrid->Model()->Reset();
}

// Puts the picked record into the active row. SourceTable gives null for a kind it does not know,
// which ends the call before anything is changed. FillParts receives 60 for kind L and 1 for the
// others.
bool TLei_Notebook::AssignPicked(int32_t position, QChar kind) {
  const int row = FGrid->ActiveRow();
  if (row < 1 || position == 0 || FLogic.ReadOnly()) return false;
  TVAccess* source = FLogic.SourceTable(kind);
  if (!source) return false;
  const bool filled = FLogic.Bom().FillParts(FLogic.Lei(), source, true, kind == QLatin1Char('L') ? 60 : 1, position,
                                             kind, row);
  // Decided by Changed() and not by the result, so the costs also follow when the list was touched
  // but the fill reported false.
  if (FLogic.Bom().Changed()) ListEdited();
  FGrid->Model()->Reset();
  // The cursor goes to the cMenge column of the same row, ready for the next entry.
  FGrid->SetActiveRow(row, TStuecklisteModel::cMenge);
  return filled;
}

// FGridFocus makes a repeated enter call return at once, so that the calculation at the end runs
// once per visit to the grid. GridLeft closes the visit with ListEdited.
void TLei_Notebook::GridEntered() {
  if (FGridFocus) return;
  // Lines need a service to belong to. Without a number the focus is sent to the search button
  // instead.
  if (FLogic.Field(kNotebookLKonto).isEmpty()) {
    FLogic.SetToolbarLayout(1);
    Button("TBSuchen")->setFocus();
    return;
  }
  FGridFocus = true;
  FGridButtons->setVisible(!FLogic.ReadOnly());
  FGrid->Model()->Reset();
  FLogic.Bom().Kalk_LeiWithOutLMA(FLogic.Lei());
}

void TLei_Notebook::GridLeft() {
  if (!FGridFocus) return;
  // Dropped before the buttons are hidden, so a further leave call caused by that finds the visit
  // already closed.
  FGridFocus = false;
  FGridButtons->hide();
  ListEdited();
}

// ---- search -------------------------------------------------------------------------------

void TLei_Notebook::TBSuchenClick() {
  // Layout 4 leaves a single toolbar button, the one that ends the search.
  FLogic.SetToolbarLayout(4);
  FLogic.SetMode(lmSearch);
  FSuchPanel->show();
  FLogic.ClearRecord();
  ShowList(true);
  // The search starts in the order used last: index 1 puts the focus into the search term, any
  // other into the number. An open tree panel goes before both.
  const int key = FLogic.Lei() ? FLogic.Lei()->IndexNumber() : 0;
  FList->SetSearch(QChar(0), QString(), key);
  if (FSuchBaumPanel->isVisible()) FSearch[2]->setFocus();
  else FSearch[key == 1 ? 1 : 0]->setFocus();
}

// Keeps the record last clicked in the list on display, whereas SearchEscape empties the window.
void TLei_Notebook::TBSuchEndeClick() {
  FLogic.SetToolbarLayout(1);
  FLogic.SetMode(lmBrowse);
  FSuchPanel->hide();
  ShowList(false);
}

// Runs with every typed character. The two tree views are opened on the first use of the tree box
// and handed to the list before it searches.
void TLei_Notebook::SearchTyped(int keyNumber, const QString& text) {
  FLogic.SetMode(lmQuickSearch);
  if (keyNumber == 99 && FLogic.EnsureSearchTree()) {
    FList->SetBTR_SUB_Key(FLogic.SubK());
    FList->SetBTR_SUB_Nr(FLogic.SubN());
  }
  ShowList(true);
  FList->SetSearch(QChar(0), text, keyNumber);
  LoadText();
}

// Looks for an exact match of the typed text, by search term from box 1 and by number from the
// other two. A match goes straight into editing, anything else into the list.
void TLei_Notebook::SearchEnter(int which) {
  const QString text = FSearch[which]->text().trimmed();
  TVAccess* lei = FLogic.Lei();
  if (!lei) return;
  const int key = which == 1 ? 1 : 0;
  lei->SetIndexNumber(key);
  lei->ClearBuffer();
  FLogic.SetField(key == 1 ? QStringLiteral("Key") : kNotebookLKonto, text);
  const int status = lei->GetEqual();
  if (which == 2) ShowList(true);
  // A record in use counts as found, since StartEdit deals with the lock and shows it read-only.
  // If "12" is no stored number, the list is searched for "12" instead; the tree box leaves the
  // list as typing has set it.
  if (status != 0 && status != B_RECORD_IN_USE) {
    ShowList(true);
    FList->SetFocus();
    if (which != 2) FList->SetSearch(QChar(0), text, key);
    return;
  }
  LoadText();
  ShowList(false);
  FSuchPanel->hide();
  FLogic.StartEdit();
}

// Leaves the search with an empty record, so no half-typed search value remains in the entry
// fields.
void TLei_Notebook::SearchEscape() {
  FSuchPanel->hide();
  FSuchBaumPanel->hide();
  ShowList(false);
  FLogic.ClearRecord();
  FLogic.SetToolbarLayout(1);
  FLogic.SetMode(lmBrowse);
}

// Brings the clicked line into the main view. Reading by position needs neither number nor index,
// and it takes no lock, so clicking through the list blocks nobody. The bill of materials is not
// read here; a double click gets it through StartEdit.
void TLei_Notebook::ListReposition() {
  // The list's own view stands wherever its last page read ended; the line clicked is the
  // list's current position.
  if (!FLogic.Lei() || FList->CurrentPosition == 0) return;
  FLogic.Lei()->SetPosition(FList->CurrentPosition);
  FLogic.Lei()->GetDirect();
  LoadText();
  FLogic.RecalcEP();
  RefreshControls();
}

// ---- profit and risk ----------------------------------------------------------------------

void TLei_Notebook::ShowProfitRisk() {
  // Netto1 goes into slot 0 and Netto5 into slot 4. The form works on these figures, and nothing
  // is written back to the record here.
  TGW_Form form(this);
  std::array<double, 5> kosten{};
  for (int k = 1; k <= 5; ++k) kosten[size_t(k - 1)] = FLogic.Number(QStringLiteral("Netto%1").arg(k));
  form.SetKosten(kosten);
  form.exec();
}

// ---- life cycle ---------------------------------------------------------------------------

void TLei_Notebook::FormShow() {
  // The panels are created visible and are hidden here before the user sees them. Mode, layout and
  // buffers are brought to their starting state before OpenByWindowKey may load a service.
  FPosition->RestorePosition();
  FSuchPanel->hide();
  FSuchBaumPanel->hide();
  FFestPanel->hide();
  FGridButtons->hide();
  SetEntryColor(kNotebookWhite);
  FLogic.SetMode(lmBrowse);
  FLogic.SetToolbarLayout(1);
  ShowList(false);
  FEinheit->clear();
  // Units are taken from entries 1 to 10, and blank ones are skipped so that the box shows no
  // empty lines.
  for (int i = 1; i <= 10; ++i)
    if (!BTRVI::Mengeneinheiten[size_t(i)].trimmed().isEmpty()) FEinheit->addItem(BTRVI::Mengeneinheiten[size_t(i)].trimmed());
  for (TVAccess* a : {FLogic.Lei(), FLogic.LeiList(), FLogic.Ltx(), FLogic.Lxn()})
    if (a) a->ClearBuffer();
  FEditor->Langtext->setTabChangesFocus(false);
  // The fragment picker of the search header, while one is registered.
  Button("FragmentButton")->setEnabled(bool(CatalogPicker()));
  // A service with the unit "%" shows the factor in Netto10, any other its sales price in VK. The
  // choice is made twice, as opening by number further down can bring in another unit.
  const bool percent = FLogic.Field(QStringLiteral("Einheit")) == QLatin1String("%");
  FVKLabel->setVisible(!percent);
  Entry(QStringLiteral("VK"))->setVisible(!percent);
  FFaktorLabel->setVisible(percent);
  Entry(QStringLiteral("Netto10"))->setVisible(percent);
  RefreshControls();
  FLogic.OpenByWindowKey();
  // A service opened by number may be a percentage service.
  const bool percentNow = FLogic.Field(QStringLiteral("Einheit")) == QLatin1String("%");
  FVKLabel->setVisible(!percentNow);
  Entry(QStringLiteral("VK"))->setVisible(!percentNow);
  FFaktorLabel->setVisible(percentNow);
  Entry(QStringLiteral("Netto10"))->setVisible(percentNow);
}

// Qt sends this event again when a hidden window returns, and a second FormShow would throw away
// the current record. The flag also tells the destructor that there is a position to save.
void TLei_Notebook::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// A lock must not be left behind while the user works elsewhere, as it makes the record read-only
// for other workstations. Losing the activation or being minimised therefore brings the window
// back and asks. On becoming active, a number waiting in WindowKey is opened.
void TLei_Notebook::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      if (!BTRVI::WindowKey.isEmpty()) FLogic.OpenByWindowKey();
    } else if (FLogic.LockHeld()) {
      showNormal();
      raise();
      FLogic.ConfirmPendingEdit();
    }
  } else if (e->type() == QEvent::WindowStateChange && isMinimized() && FLogic.LockHeld()) {
    // Restored first, so that the data in question are visible while the user decides.
    showNormal();
    FLogic.ConfirmPendingEdit();
  }
}

// The answer decides what happens to the data; the close event goes on to the base class either
// way.
void TLei_Notebook::closeEvent(QCloseEvent* e) {
  FLogic.ConfirmPendingEdit();
  QWidget::closeEvent(e);
}

// The control shortcuts are tested first and so work in every mode. The keys for paging and
// searching come after the check for active editing.
void TLei_Notebook::keyPressEvent(QKeyEvent* e) {
  const int mode = FLogic.Mode();
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_D) {
      Button("TBBeenden")->click();
      return;
    }
    if (e->key() == Qt::Key_S) {
      QToolButton* save = Button("TBSpeichern");
      QToolButton* search = Button("TBSuchen");
      // Save belongs to layout 2 and search to layout 1, so at most one of them is visible and the
      // key has one meaning at a time.
      if (save->isVisibleTo(this) && save->isEnabled()) save->click();
      else if (search->isVisibleTo(this) && search->isEnabled()) search->click();
      return;
    }
  }
  // While a record, the text, the grid or the list is being worked in, Home, End, paging and
  // Escape belong to that control and not to navigation between records.
  if (mode == lmNew || mode == lmEdit || FEditor->Editing() || FGrid->hasFocus() || FList->HasFocus()) {
    QWidget::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      // Escape works in steps: an open panel of fixed prices is closed first, and a further press
      // ends a delete or a search.
      if (FFestPanel->isVisible()) {
        FFestPanel->hide();
        return;
      }
      if (mode == lmDelete) {
        SetEntryColor(kNotebookWhite);
        FLogic.SetToolbarLayout(1);
        FLogic.SetMode(lmBrowse);
      }
      ShowList(false);
      // Tests the mode read when the key was pressed, not the one the delete branch above may have
      // set since.
      if (mode == lmSearch) {
        FSuchPanel->hide();
        FLogic.SetToolbarLayout(1);
        FLogic.SetMode(lmBrowse);
      }
      if (auto* w = Entry(QStringLiteral("Key")); w && w->isEnabled()) w->setFocus();
      return;
    case Qt::Key_PageUp: FLogic.Navigate(B_GET_PREVIOUS); return;
    case Qt::Key_PageDown: FLogic.Navigate(B_GET_NEXT); return;
    case Qt::Key_End: FLogic.Navigate(B_GET_LAST); return;
    case Qt::Key_Home: FLogic.Navigate(B_GET_FIRST); return;
    // The first F2 opens the search, and a second one during the search opens the picker dialog.
    case Qt::Key_F2:
      if (mode == lmSearch) Button("FragmentButton")->click();
      else TBSuchenClick();
      return;
    default: QWidget::keyPressEvent(e);
  }
}

// False lets an event go on to its control, true swallows it. The branches for the entry fields
// and the text only look on, while the search boxes keep the keys they have handled.
bool TLei_Notebook::eventFilter(QObject* watched, QEvent* e) {
  if (FNummer && watched == FNummer) {
    // Checked only for a new record, as the number of a stored one cannot be typed over.
    // NumberLeft puts the text into the buffer and may call the focus back.
    if (e->type() == QEvent::FocusOut && FLogic.Mode() == lmNew) FLogic.NumberLeft(FNummer->text());
    return false;
  }
  if (watched == Entry(QStringLiteral("Zeit1")) || watched == Entry(QStringLiteral("Netto1"))) {
    if (e->type() == QEvent::FocusIn) {
      // Both values are noted on entering either field, because changing one rewrites the other
      // and the comparison on leaving needs the state before that.
      FZeitOnEnter = FLogic.Number(QStringLiteral("Zeit1"));
      FNettoOnEnter = FLogic.Number(QStringLiteral("Netto1"));
      static_cast<QWidget*>(watched)->setToolTip(FLogic.HasWage() ? kWageHint : QString());
    }
    return false;
  }
  if (FEditor && watched == FEditor->Langtext) {
    // Editing begins as soon as the text gets the focus, provided a service is selected and not
    // locked elsewhere. Without a service the focus moves away, since the text would have no
    // number to be stored under.
    if (e->type() == QEvent::FocusIn && !FEditor->Editing()) {
      if (FLogic.Field(kNotebookLKonto).isEmpty()) {
        Messages::MessageDlg(QStringLiteral("Leistung nicht angewählt!?"), TMsgDlgType::mtConfirmation, mbOK);
        Button("TBBeenden")->setFocus();
      } else if (!FLogic.ReadOnly()) {
        FEditor->BeginEdit();
      }
    } else if (e->type() == QEvent::FocusOut && FEditor->Editing() && !FLogic.ReadOnly()) {
      QWidget* now = QApplication::focusWidget();
      if (now && FEditor->isAncestorOf(now)) return false;  // its own tool buttons
      const QString number = FLogic.Field(kNotebookLKonto);
      // The text of a new record is stored without a question once it has a number. For a stored
      // record it must have been modified and the user must agree. A copied text is otherwise left
      // alone here, since Save writes it.
      if (FLogic.Mode() == lmNew && !number.isEmpty()) {
        FEditor->SaveText(FLogic.Ltx(), FLogic.Lxn(), number, QLatin1Char('S'));
        FEditor->EndEdit();
      } else if (!FLogic.TextCopied()) {
        if (FEditor->Langtext->document()->isModified() && !number.isEmpty() &&
            Messages::MessageDlg(QStringLiteral("Langtext wurde geändert! speichern?"), TMsgDlgType::mtConfirmation,
                                 mbYesNo) == mrYes)
          FEditor->SaveText(FLogic.Ltx(), FLogic.Lxn(), number, QLatin1Char('S'));
        FEditor->EndEdit();
      }
    }
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (watched != FSearch[i]) continue;
    if (e->type() == QEvent::FocusIn) {
      // The focused box selects the index, 1 for the search term and 0 for number and tree.
      // TBSuchenClick reads it later to return to the same box.
      if (FLogic.Lei()) FLogic.Lei()->SetIndexNumber(i == 1 ? 1 : 0);
      if (i == 0) {
        FSearch[0]->clear();
        FList->SetSearch(QChar(0), QString(), 0);
      }
    } else if (e->type() == QEvent::MouseButtonDblClick) {
      ShowList(true);
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
        // The arrows run in a circle: down goes from number to search term to tree and back to
        // number, up the other way round. From box 0, down leads to 1 and up to 2.
        static const int down[3] = {1, 2, 0}, up[3] = {2, 0, 1};
        const int next = k->key() == Qt::Key_Down ? down[i] : up[i];
        if (i == 2) FSuchBaumPanel->hide();
        // Shown before the focus is set, because the tree box lies inside this panel and cannot
        // take the focus while hidden. The line above hides the panel again when its box is left
        // by an arrow key.
        if (next == 2) FSuchBaumPanel->show();
        FSearch[next]->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        SearchEnter(i);
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        SearchEscape();
        return true;
      }
      if (k->key() == Qt::Key_F2) {
        Button("FragmentButton")->click();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}
