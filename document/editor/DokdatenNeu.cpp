/*
 * Runs the modal dialog that gathers the head data of a new project on four pages and hands it to
 * the editor's head. Controls and helpers work on one record buffer, FKT; the second view, FKT2,
 * serves look-ups, so that reading other records does not disturb the input. LoadFromHead has to
 * run before the dialog is shown: it remembers the editor's head and fills the buffer, and
 * showEvent then lays the company defaults over it. Choosing or creating a customer copies the
 * address record in ADR into the buffer, while leaving the project number reserves it under this
 * workstation's marker. TButtonWeiterClick checks the input, completes the buffer and copies it
 * back field by field; cancelling gives the reserved number back.
 */
#include "DokdatenNeu.h"

#include "AdressNotebookLogic.h"
#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "ProjectHeadStore.h"
#include "SearchWindows.h"
#include "TVABoundControls.h"
#include "VAccessCompanyStore.h"
#include "ZRFunctions.h"
#include "btrapi.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A number as the head's fields and the user write it (decimal comma or point); not a number: 0.
double DokNumber(const QString& text, bool* ok = nullptr) {
  QString s = text.trimmed();
  // A comma marks the German form, where points group the thousands, so they go first: "1.234,5"
  // becomes 1234.5. Without a comma a point is the decimal point, so "1.234" reads as 1.234 and
  // not as 1234.
  if (s.contains(QLatin1Char(','))) {
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  // The flag tells a real 0 from text that is no number, empty text included. FillInCustomer needs
  // that difference to leave a default alone when the customer has no rebate.
  bool good = false;
  const double v = s.toDouble(&good);
  if (ok) *ok = good;
  return good ? v : 0;
}

// Uses a decimal comma and no thousands separator: 1234.5 gives "1234,50". The result can be read
// back with DokNumber, but carries just the decimals shown.
QString DokGerman(double v, int decimals = 2) {
  QLocale l(QLocale::German, QLocale::Germany);
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l.toString(v, 'f', decimals);
}

// A date as its day number since 30 December 1899.
QString DokDayNumber(const QDate& d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }

// This table and the two after it are indexed by the document kind minus 1. Kinds run from 1 to 5
// in the order of the type buttons, and kind 0 means that no type is chosen, so it must be ruled
// out before indexing.
const char* const kTypeCaptions[5] = {"Angebot", "Auftrag", "Rechnung", "Reparatur", "Gutschrift"};
const char* const kNumberCaptions[5] = {"Angebots-Nr.:", "Auftrags-Nr.:", "Rechnungs-Nr.:", "Rechnungs-Nr.:",
                                        "Gutschrifts-Nr.:"};
// Kinds 3 and 4 draw from the same counter, so invoices and repairs share one number range.
const char* const kCounters[5] = {"AngebNr", "AuftrNr", "RechnNr", "RechnNr", "GutschrNr"};
const QString kCaption = QStringLiteral("Dokumentendaten");

// The next number of a company counter for a new document (the default when it is empty).
QString DokDrawNumber(const QString& counter) {
  const QString def = QStringLiteral("00/0000");
  // The program's shared parameter object is preferred. Failing that, a temporary one is set up on
  // the open tables for this single draw, and without FormControll either the caller gets an empty
  // number.
  if (GetFir_Para) return GetFir_Para->NextCounterNumber(counter, def);
  if (!FormControll) return QString();
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(*FormControll));
  para.FormCreate();
  return para.NextCounterNumber(counter, def);
}

}  // namespace

TDocumentDaten::TDocumentDaten(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DocumentDaten"));
  setWindowTitle(kCaption);
  setModal(true);
  resize(720, 520);
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("DocDaten");

  // FKT and FKT2 are two views of the same table 17. Without FormControll no table is opened here,
  // but the dialog is still built.
  if (FormControll) {
    for (auto [n, c] : {std::pair{3, &ADR}, {0, &FIR}, {17, &FKT}, {17, &FKT2}, {92, &ADL}, {59, &ZBD}})
      FormControll->OpenTable(n, c);
  }
  FKT.ClearBuffer();
  FKT2.ClearBuffer();
  if (BTRVI::FenuroMode) TAdressNotebookLogic::InitCounterFile();

  auto* main = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  main->addWidget(Pages);
  const char* tabs[4] = {"Adresse", "Vorgaben", "Kalkulation", "Projekt"};
  QWidget* pages[4];
  for (int i = 0; i < 4; ++i) {
    pages[i] = new QWidget(Pages);
    Pages->addTab(pages[i], QString::fromUtf8(tabs[i]));
  }
  BuildAddressPage(pages[0]);
  BuildDefaultsPage(pages[1]);
  BuildCalculationPage(pages[2]);
  BuildProjectPage(pages[3]);

  auto* buttons = new QHBoxLayout;
  TButtonAdress = new QPushButton(QStringLiteral("&Adresse suchen "), this);
  SB_ZW = new QPushButton(QStringLiteral("Adresse aus der Zwischenablage lesen"), this);
  TButtonWeiter = new QPushButton(QStringLiteral("&Weiter"), this);
  TButtonESC = new QPushButton(QStringLiteral("Be&enden"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit would
  // then click one of them. Switching it off keeps Enter from leaving the dialog or opening the
  // search by accident.
  TButtonWeiter->setAutoDefault(false);
  TButtonESC->setAutoDefault(false);
  TButtonAdress->setAutoDefault(false);
  SB_ZW->setAutoDefault(false);
  buttons->addWidget(TButtonAdress);
  buttons->addWidget(SB_ZW);
  buttons->addStretch(1);
  buttons->addWidget(TButtonWeiter);
  buttons->addWidget(TButtonESC);
  main->addLayout(buttons);
  // One button has two jobs, and FNewCustomer decides which one a click does. SetAddressButton
  // changes its look alone, so the flag and the caption have to be kept in step by the callers.
  connect(TButtonAdress, &QPushButton::clicked, this, [this] {
    if (FNewCustomer) SaveNewCustomer();
    else TButtonAdressClick();
  });
  connect(TButtonWeiter, &QPushButton::clicked, this, &TDocumentDaten::TButtonWeiterClick);
  connect(TButtonESC, &QPushButton::clicked, this, &TDocumentDaten::TButtonESCClick);
  connect(SB_ZW, &QPushButton::clicked, this, &TDocumentDaten::SB_ZWClick);
  SetAddressButton(0);
}

TDocumentDaten::~TDocumentDaten() {
  // Once done() has run, the number has either been given back or belongs to the finished project,
  // so the marker is released here just for a dialog destroyed without being closed.
  if (!FClosed) ReleaseHeldNumber();
}

// Creates an edit bound to a field of FKT and registers it under the upper-case field name, which
// is how the refresh loops reach it. A field can have one registered edit: a second one would
// replace the first in the map and leave it out of those loops. The dialog is the first parent;
// adding the edit to a page's layout moves it to that page. A maxLength of 0 keeps Qt's own limit.
TVAText* TDocumentDaten::AddEdit(const QString& field, int maxLength) {
  auto* e = new TVAText(this);
  e->setObjectName(field);
  e->SetVAccess(&FKT);
  e->SetDataField(field);
  if (maxLength > 0) e->setMaxLength(maxLength);
  FEdits.insert(field.toUpper(), e);
  return e;
}

TVACheck* TDocumentDaten::AddCheck(const QString& field, const QString& caption) {
  auto* c = new TVACheck(this);
  c->setObjectName(field);
  c->setText(caption);
  c->SetVAccess(&FKT);
  c->SetDataField(field);
  FChecks.insert(field.toUpper(), c);
  return c;
}

void TDocumentDaten::BuildAddressPage(QWidget* page) {
  auto* h = new QHBoxLayout(page);
  auto* g = new QGridLayout;
  h->addLayout(g, 1);
  int row = 0;
  // Puts one labelled row into the grid and moves on to the next. The label is returned with the
  // edit as its buddy, and showEvent later uses that buddy to find the edit when it moves the row.
  auto add = [&](const QString& label, QWidget* w, QWidget* extra = nullptr) {
    auto* l = new QLabel(label, page);
    l->setBuddy(w);
    g->addWidget(l, row, 0);
    if (extra) {
      auto* r = new QHBoxLayout;
      r->addWidget(w);
      r->addWidget(extra, 100);
      r->addStretch(1);
      g->addLayout(r, row, 1);
    } else {
      g->addWidget(w, row, 1);
    }
    ++row;
    return l;
  };
  TVAText* key = AddEdit(QStringLiteral("KEY"), 10);
  DOCButtonProjAuto = new QToolButton(page);
  DOCButtonProjAuto->setText(QStringLiteral("F7"));
  DOCButtonProjAuto->setToolTip(QStringLiteral("Projektnummer vergeben (F7)"));
  connect(DOCButtonProjAuto, &QToolButton::clicked, this, &TDocumentDaten::DOCButtonProjAutoClick);
  add(QStringLiteral(" Projekt-Nr.:"), key, DOCButtonProjAuto);
  key->installEventFilter(this);
  const std::pair<const char*, const char*> lines[6] = {{"ANREDE", "Name1:"},   {"BEZEICHN", "Name2:"},
                                                        {"BRANCHE", "Name3/Branche:"}, {"POSTFACH", "Name4/Anrede:"},
                                                        {"STRASSE", "Straße:"}, {"ORT", "Plz / Ort:"}};
  for (const auto& [field, label] : lines) add(QString::fromUtf8(label), AddEdit(QString::fromLatin1(field), 30));
  Edit("ANREDE")->installEventFilter(this);
  Edit("ANREDE")->setToolTip(QStringLiteral("Adresse überprüfen / Kunde neu anlegen = ALT & K"));
  // This also fires when code sets the town, not just on typing. While a new customer is being
  // entered, a town counts as the end of the address: the search term is proposed from the first
  // or second name line and the button turns into the save button. UpdateWeiter uses buttons that
  // are created after the pages, so the town must not change while the pages are being built.
  connect(Edit("ORT"), &QLineEdit::textChanged, this, [this](const QString& text) {
    if (FNewCustomer && !text.trimmed().isEmpty()) {
      Edit("KONTO")->setFixedWidth(50);
      SearchTerm->show();
      KontoLabel->setText(QStringLiteral("Kunden-Nr.    Suchbegriff:"));
      SearchTerm->setText(BTRVI::Anschrift12 == 1 ? Edit("ANREDE")->text() : Edit("BEZEICHN")->text());
      SetAddressButton(2);
    }
    UpdateWeiter();
  });
  // The number stays read-only until SwitchNewCustomer opens it for a new customer. Eight digits
  // fit the validator's upper bound of 99999999; with five the largest entry is 99999.
  TVAText* konto = AddEdit(QStringLiteral("KONTO"), BTRVI::FenuroMode ? 8 : 5);
  konto->setValidator(new QIntValidator(0, 99999999, konto));
  konto->setReadOnly(true);
  konto->setFixedWidth(72);
  SearchTerm = new QLineEdit(page);
  SearchTerm->setObjectName(QStringLiteral("SearchTerm"));
  SearchTerm->hide();
  KontoLabel = add(QStringLiteral("Kunden-Nr.:"), konto, SearchTerm);
  // The helper has already moved on to the next row, hence the minus 1. In maintenance mode
  // showEvent places the two sign fields beside this row and the one after it, so the date has to
  // stay directly below the customer number.
  FKontoRow = row - 1;
  add(QStringLiteral("Datum:"), AddEdit(QStringLiteral("DATUM"), 10));
  ZchnLabels[0] = add(QStringLiteral("Unser Zchn.:"), AddEdit(QStringLiteral("U_ZCHN"), 15));
  ZchnLabels[1] = add(QStringLiteral("Ihr Zeichen:"), AddEdit(QStringLiteral("I_ZCHN"), 15));
  FAddressGrid = g;
  g->setRowStretch(row, 1);

  auto* right = new QVBoxLayout;
  h->addLayout(right);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(page);
    b->setText(QString::fromUtf8(kTypeCaptions[i]));
    b->setCheckable(true);
    b->setMinimumWidth(110);
    right->addWidget(b);
    TypeButtons[size_t(i)] = b;
    connect(b, &QToolButton::clicked, this, [this, i] { FormularBoxChange(i + 1); });
  }
  NumberPanel = new QFrame(page);
  NumberPanel->setFrameShape(QFrame::StyledPanel);
  auto* np = new QGridLayout(NumberPanel);
  NumberLabel = new QLabel(QStringLiteral("Dokument-Nr.:"), NumberPanel);
  DocNumber = new QLineEdit(NumberPanel);
  DocNumber->setObjectName(QStringLiteral("DocNumber"));
  DocNumber->setMaxLength(10);
  SpeedButton6 = new QToolButton(NumberPanel);
  SpeedButton6->setText(QStringLiteral("Nr."));
  SpeedButton6->setToolTip(QStringLiteral("Nächste Nummer vergeben"));
  connect(SpeedButton6, &QToolButton::clicked, this, &TDocumentDaten::SpeedButton6Click);
  DocDate = new QLineEdit(NumberPanel);
  DocDate->setObjectName(QStringLiteral("DocDate"));
  np->addWidget(NumberLabel, 0, 0);
  np->addWidget(DocNumber, 0, 1);
  np->addWidget(SpeedButton6, 0, 2);
  np->addWidget(new QLabel(QStringLiteral("Datum:"), NumberPanel), 1, 0);
  np->addWidget(DocDate, 1, 1);
  right->addWidget(NumberPanel);
  right->addStretch(1);
  NumberPanel->hide();
}

void TDocumentDaten::BuildDefaultsPage(QWidget* page) {
  auto* h = new QHBoxLayout(page);
  auto* g = new QGridLayout;
  h->addLayout(g);
  int row = 0;
  auto add = [&](const QString& label, QWidget* w) {
    g->addWidget(new QLabel(label, page), row, 0);
    g->addWidget(w, row, 1);
    ++row;
  };
  add(QStringLiteral("Grundrabatt %:"), AddEdit(QStringLiteral("GRRABATT1"), 6));
  add(QStringLiteral("Lohnrabatt %:"), AddEdit(QStringLiteral("GRRABATT2"), 6));
  add(QStringLiteral("Materialrabatt %:"), AddEdit(QStringLiteral("GRRABATT3"), 6));
  add(QStringLiteral("MwSt.Satz %:"), AddEdit(QStringLiteral("MWST"), 6));
  add(QStringLiteral("MwSt.Satz 2 %:"), AddEdit(QStringLiteral("MwSt7"), 6));
  Ebene = new QTabBar(page);
  for (const char* t : {"1", "2", "3"}) Ebene->addTab(QString::fromLatin1(t));
  // Connected after the tabs are added, because adding the first one already emits currentChanged
  // and would write the level into the buffer. Tab index 0 stands for level "1".
  connect(Ebene, &QTabBar::currentChanged, this, [this](int i) { Head(QStringLiteral("AufEbene"), QString::number(i + 1)); });
  add(QStringLiteral("Kalk.-Ebene:"), Ebene);
  add(QStringLiteral("Rechn.kopien:"), AddEdit(QStringLiteral("REC_KOPIE"), 2));
  add(QStringLiteral("Kostenstelle:"), AddEdit(QStringLiteral("KOSTENSTELLE"), 8));
  add(QStringLiteral("Kostenträger:"), AddEdit(QStringLiteral("Kostentraeger"), 8));
  add(QStringLiteral("Erlöskonto:"), AddEdit(QStringLiteral("ErloesKto"), 8));
  add(QStringLiteral("Sicherheit %:"), AddEdit(QStringLiteral("SICHERHEIT"), 6));
  // Kept as a member, unlike the other labels of this page, because WriteDefaults hides it
  // together with its edit when MitCU is off.
  DelLabel = new QLabel(QStringLiteral("DEL - Notiz:"), page);
  g->addWidget(DelLabel, row, 0);
  g->addWidget(AddEdit(QStringLiteral("KUPFERWERT"), 8), row++, 1);
  add(QStringLiteral("Posi.-Abstand:"), AddEdit(QStringLiteral("PosAbstand"), 2));
  Edit("PosAbstand")->installEventFilter(this);
  g->setRowStretch(row, 1);

  auto* right = new QVBoxLayout;
  h->addLayout(right, 1);
  right->addWidget(AddCheck(QStringLiteral("VOB_RECHN"), QStringLiteral("kummulierte Abrechnung")));
  // Options that share a field form one choice: each writes its own value into that field, so
  // DRSTAT becomes "0" or "4" depending on the button picked.
  auto option = [&](QGroupBox* box, const char* field, const char* caption, const char* value) {
    auto* o = new TVAOption(box);
    o->setText(QString::fromUtf8(caption));
    o->SetVAccess(&FKT);
    o->SetDataField(QString::fromLatin1(field));
    o->SetValue(QString::fromLatin1(value));
    box->layout()->addWidget(o);
  };
  auto* price = new QGroupBox(page);
  price->setLayout(new QHBoxLayout);
  option(price, "DRSTAT", "Einheitpreise", "0");
  option(price, "DRSTAT", "Lohn/Mat. getrennt", "4");
  right->addWidget(price);
  auto* safety = new QGroupBox(page);
  safety->setLayout(new QHBoxLayout);
  option(safety, "SH_BR_NE", "Sicherheit von Netto", "0");
  option(safety, "SH_BR_NE", "Sicherheit von Brutto", "1");
  right->addWidget(safety);
  auto* art = new QGroupBox(QStringLiteral("Abrechnungsart"), page);
  auto* al = new QHBoxLayout(art);
  const char* arts[3] = {"Standard", "Netto", "MwSt getrennt"};
  for (int i = 0; i < 3; ++i) {
    // These buttons are not bound to a field. TButtonWeiterClick stores the index of the checked
    // one, for example 1 for "Netto", so their order is part of the stored data.
    Abrechnungsart[size_t(i)] = new QRadioButton(QString::fromLatin1(arts[i]), art);
    al->addWidget(Abrechnungsart[size_t(i)]);
  }
  Abrechnungsart[0]->setChecked(true);
  right->addWidget(art);
  right->addWidget(new QLabel(QStringLiteral("Umlagen, Zu-/Abzüge"), page));
  // The four rows stand for the head fields starting with BWV1_ to BWV4_. LoadSurcharges and
  // StoreSurcharges address the columns by number, so a changed column order has to be followed in
  // both.
  Surcharges = new QTableWidget(4, 4, page);
  Surcharges->setObjectName(QStringLiteral("Surcharges"));
  Surcharges->setHorizontalHeaderLabels({QStringLiteral("Abzugsart"), QStringLiteral("Abzug von"), QStringLiteral("Wert"),
                                         QStringLiteral("Prozent")});
  Surcharges->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  right->addWidget(Surcharges, 1);
}

void TDocumentDaten::BuildCalculationPage(QWidget* page) {
  auto* h = new QHBoxLayout(page);
  // Shown in this window's order; the cost type of each is the explorer's (3 external services,
  // 4 equipment), so both windows edit the same factor under one label.
  const std::pair<const char*, int> factors[5] = {{"Lohn:", 1}, {"Material:", 2}, {"Geräte:", 4}, {"Fremdleist.:", 3}, {"Sonstiges:", 5}};
  for (int l = 1; l <= 3; ++l) {
    auto* box = new QGroupBox(QStringLiteral(" Ebene %1:").arg(l), page);
    auto* g = new QGridLayout(box);
    int row = 0;
    auto add = [&](const QString& label, QWidget* w) {
      g->addWidget(new QLabel(label, box), row, 0);
      g->addWidget(w, row, 1);
      ++row;
    };
    TVAText* wage = AddEdit(QStringLiteral("ANGEBLOHN%1").arg(l), 8);
    add(QStringLiteral("Nettolohn / Std.:"), wage);
    const size_t i = size_t(l - 1);
    // Percent and value are plain edits outside FEdits, so the refresh loops do not reach them.
    // WriteDefaults fills them, and the lambda further down writes them to the head.
    Percent[i] = new QLineEdit(box);
    Percent[i]->setObjectName(QStringLiteral("Percent%1").arg(l));
    Value[i] = new QLineEdit(box);
    Value[i]->setObjectName(QStringLiteral("Value%1").arg(l));
    GrossWage[i] = new QLineEdit(box);
    GrossWage[i]->setObjectName(QStringLiteral("Gross%1").arg(l));
    GrossWage[i]->setReadOnly(true);
    add(QStringLiteral("Lohnnebenkosten %:"), Percent[i]);
    add(QStringLiteral("Lohnnebenkosten Wert:"), Value[i]);
    add(QStringLiteral("Bruttolohn je Stunde:"), GrossWage[i]);
    // The field name is built from the cost type and then the level: equipment on level 2 is
    // FAKTOR42.
    for (const auto& [label, c] : factors) add(QString::fromUtf8(label), AddEdit(QStringLiteral("FAKTOR%1%2").arg(c).arg(l), 8));
    g->addWidget(AddCheck(QStringLiteral("FESTON%1").arg(l), QStringLiteral("Festpreis")), row, 0);
    auto* nr = new QHBoxLayout;
    nr->addWidget(new QLabel(QStringLiteral("Nr.:"), box));
    nr->addWidget(AddEdit(QStringLiteral("FESTGR%1").arg(l), 2));
    g->addLayout(nr, row++, 1);
    h->addWidget(box);
    connect(wage, &QLineEdit::textEdited, this, [this, l] { RecalcGross(l); });
    // The percent and the value are one head field each, shown on all three levels.
    auto shared = [this](std::array<QLineEdit*, 3>& edits, const char* field, size_t from) {
      const QString text = edits[from]->text();
      // The slots hang on textEdited, which setText does not emit, so copying the text to the
      // other two levels cannot call this lambda again. The edit being typed in is skipped, since
      // setting its text would move the cursor.
      for (QLineEdit* e : edits)
        if (e != edits[from]) e->setText(text);
      // The head gets the number with a decimal point and up to 15 significant digits, whatever
      // form was typed: "12,50" is stored as "12.5", and text that is no number as "0".
      Head(QString::fromLatin1(field), QString::number(DokNumber(text), 'g', 15));
      for (int k = 1; k <= 3; ++k) RecalcGross(k);
    };
    // The slot holds its own copy of the lambda, because the local one is gone when the page has
    // been built.
    connect(Percent[i], &QLineEdit::textEdited, this, [this, i, shared] { shared(Percent, "GEMKOSTEN", i); });
    connect(Value[i], &QLineEdit::textEdited, this, [this, i, shared] { shared(Value, "GEMKOSTENDM", i); });
  }
}

void TDocumentDaten::BuildProjectPage(QWidget* page) {
  auto* g = new QGridLayout(page);
  int row = 0;
  for (int n = 1; n <= 5; ++n) {
    g->addWidget(new QLabel(n == 1 ? QStringLiteral("Betrifft:") : QString(), page), row, 0);
    g->addWidget(AddEdit(QStringLiteral("BETR%1").arg(n), 50), row++, 1, 1, 2);
  }
  const std::array<std::array<const char*, 3>, 3> people = {{{"Bauherr:", "BAUHERR", "BTEL"},
                                                             {"Architekt:", "ARCHITEKT", "ATEL"},
                                                             {"Baustelle:", "BAUSTELLE", "UTEL"}}};
  for (const auto& p : people) {
    g->addWidget(new QLabel(QString::fromLatin1(p[0]), page), row, 0);
    g->addWidget(AddEdit(QString::fromLatin1(p[1]), 20), row, 1);
    g->addWidget(AddEdit(QString::fromLatin1(p[2]), 15), row++, 2);
  }
  g->addWidget(new QLabel(QStringLiteral("Beginn:"), page), row, 0);
  g->addWidget(AddEdit(QStringLiteral("BAUBEGIN"), 8), row++, 1);
  g->addWidget(new QLabel(QStringLiteral("Termin:"), page), row, 0);
  g->addWidget(AddEdit(QStringLiteral("TERMIN"), 8), row++, 1);
  g->addWidget(new QLabel(QStringLiteral("Wiedervorlage am:"), page), row, 0);
  g->addWidget(AddEdit(QStringLiteral("FAELLIG"), 8), row++, 1);
  g->setRowStretch(row, 1);
}

// Changes the record buffer of FKT and writes nothing to the file. Callers that change a field
// with a bound edit also call RefreshFromField to bring the edit up to date.
void TDocumentDaten::Head(const QString& field, const QString& value) { FKT.SetFieldValue(field, value); }

QString TDocumentDaten::HeadText(const QString& field) const { return FKT.FieldValue(field).trimmed(); }

// Remembers the editor's head, which TButtonWeiterClick writes to later, so it has to stay alive
// until the dialog is finished. Fields are copied by index up to the shorter of the two records,
// which requires the same field order in both. With a null or closed head the buffer keeps its
// values, but the controls are still refreshed.
void TDocumentDaten::LoadFromHead(TVAccess* head) {
  FEditorHead = head;
  if (head && head->IsOpen()) {
    const int n = std::min(head->FieldCount(), FKT.FieldCount());
    for (int i = 0; i < n; ++i) FKT.SetFieldValue(i, head->FieldValue(i));
  }
  for (TVAText* e : FEdits) e->RefreshFromField();
  for (TVACheck* c : FChecks) c->RefreshFromField();
  for (int l = 1; l <= 3; ++l)
    if (HeadText(QStringLiteral("FESTON%1").arg(l)) == QLatin1String("True")) Check(QStringLiteral("FESTON%1").arg(l))->setChecked(true);
  // The line step falls back in stages, empty or non-numeric text counting as 0: first the head's
  // own value, then the workstation setting, then 1. A head with 0 and a setting of 10 gives 10;
  // with both at 0 it is 1.
  int step = HeadText(QStringLiteral("PosAbstand")).toInt();
  if (step == 0) step = BTRVI::Zeilenabstand;
  if (step == 0) step = 1;
  Head(QStringLiteral("PosAbstand"), QString::number(step));
  Edit("PosAbstand")->RefreshFromField();
}

void TDocumentDaten::ReadCompany() {
  // The figures are reset before the read, so a company record that cannot be found leaves default
  // figures and not those of an earlier showing. The caller is not told about the failure.
  FCompany = {};
  FIR.ClearBuffer();
  FIR.SetIndexNumber(0);
  FIR.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  if (FIR.GetEqual() != 0) return;
  auto num = [this](const QString& f) { return DokNumber(FIR.FieldValue(f)); };
  FCompany.MittelLohn = num(QStringLiteral("Mittellohn"));
  // The first digit of the field name is the cost type and the second the level, so Fakt23 lands
  // in Fakt[1][2].
  for (int c = 1; c <= 5; ++c)
    for (int l = 1; l <= 3; ++l) FCompany.Fakt[c - 1][l - 1] = num(QStringLiteral("Fakt%1%2").arg(c).arg(l));
  for (int r = 1; r <= 5; ++r) FCompany.MwStS[r - 1] = num(QStringLiteral("MwStS%1").arg(r));
  // A positive workstation setting takes precedence over the company's own line spacing.
  FCompany.Zeilenabstand = BTRVI::Zeilenabstand > 0 ? BTRVI::Zeilenabstand : int(num(QStringLiteral("Zeilenabst")));
  FCompany.NK_P_Direkt = num(QStringLiteral("NK_P_Direkt"));
  FCompany.NK_DM_Allgem = num(QStringLiteral("NK_DM_Allgem"));
}

// Needs FCompany, so ReadCompany has to run first. It overwrites whatever LoadFromHead put into
// the fields that HeadDefaults returns; the other fields keep the values of the editor's head.
void TDocumentDaten::WriteDefaults() {
  for (const auto& [field, value] : TProjectHeadLogic::HeadDefaults(FCompany)) {
    // Text goes in as it is, while numbers are written with a decimal point and up to 15
    // significant digits so that they do not depend on the locale.
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString::number(value.toDouble(), 'g', 15);
    Head(field, text);
  }
  // Comes after the defaults, so that the current quotation wins over a value they may contain.
  if (BTRVI::MitCU) Head(QStringLiteral("KUPFERWERT"), QString::number(BTRVI::DELNotierung, 'g', 15));
  for (TVAText* e : FEdits) e->RefreshFromField();
  for (TVACheck* c : FChecks) c->RefreshFromField();
  DelLabel->setVisible(BTRVI::MitCU);
  Edit("KUPFERWERT")->setVisible(BTRVI::MitCU);
  for (int i = 0; i < 3; ++i) {
    Percent[size_t(i)]->setText(DokGerman(FCompany.NK_P_Direkt));
    Value[size_t(i)]->setText(DokGerman(FCompany.NK_DM_Allgem));
  }
  // Has to follow the refresh and the two loops above, because RecalcGross reads the texts on the
  // screen and not the buffer.
  for (int l = 1; l <= 3; ++l) RecalcGross(l);
  // The tab bar signals a change of index alone. If the first tab is already current, nothing is
  // written to AufEbene here, and TButtonWeiterClick fills the field when it is still empty.
  Ebene->setCurrentIndex(0);
}

// The gross wage is for display and is not stored in the head. It is worked out from the three
// texts shown for this level, which runs from 1 to 3, so percent and value count as typed or as
// rounded for display.
void TDocumentDaten::RecalcGross(int level) {
  const size_t i = size_t(level - 1);
  const double wage = DokNumber(Edit(QStringLiteral("ANGEBLOHN%1").arg(level))->text());
  GrossWage[i]->setText(DokGerman(TProjectHeadLogic::GrossWage(wage, DokNumber(Percent[i]->text()), DokNumber(Value[i]->text()))));
}

void TDocumentDaten::LoadSurcharges() {
  // Row 0 shows the fields starting with BWV1_, row 3 those starting with BWV4_. Replacing an item
  // is no leak: the table owns its items and deletes the old one.
  for (int r = 0; r < 4; ++r) {
    const QString p = QStringLiteral("BWV%1_").arg(r + 1);
    Surcharges->setItem(r, 0, new QTableWidgetItem(HeadText(p + QStringLiteral("Bez")).left(20)));
    for (auto [col, field] : {std::pair{1, "VomBrutto"}, {3, "ProzJN"}}) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(TProjectHeadLogic::SurchargeCellTicked(HeadText(p + QString::fromLatin1(field))) ? Qt::Checked
                                                                                                         : Qt::Unchecked);
      Surcharges->setItem(r, col, item);
    }
    // A value of 0 is shown as an empty cell, and StoreSurcharges turns the empty cell back into
    // "0". Other values are shown with two decimals and stored again as shown: 3.1416 appears as
    // "3,14" and goes back as 3.14.
    const double v = DokNumber(HeadText(p + QStringLiteral("Wert")));
    Surcharges->setItem(r, 2, new QTableWidgetItem(v == 0 ? QString() : DokGerman(v)));
  }
}

void TDocumentDaten::StoreSurcharges() {
  // An edit in progress is taken over first.
  Surcharges->setCurrentItem(nullptr);  // a cell edit in progress is committed
  for (int r = 0; r < 4; ++r) {
    const QString p = QStringLiteral("BWV%1_").arg(r + 1);
    // A cell without an item reads as empty and unticked, so a table that was never filled stores
    // blank rows.
    auto text = [&](int c) { return Surcharges->item(r, c) ? Surcharges->item(r, c)->text() : QString(); };
    auto ticked = [&](int c) { return Surcharges->item(r, c) && Surcharges->item(r, c)->checkState() == Qt::Checked; };
    Head(p + QStringLiteral("Bez"), text(0).left(20));
    Head(p + QStringLiteral("VomBrutto"), TProjectHeadLogic::SurchargeFieldValue(ticked(1)));
    Head(p + QStringLiteral("Wert"), QString::number(DokNumber(text(2)), 'g', 15));
    Head(p + QStringLiteral("ProzJN"), TProjectHeadLogic::SurchargeFieldValue(ticked(3)));
  }
}

void TDocumentDaten::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. They must not reset what the user has already entered.
  if (e->spontaneous()) return;
  FFormPosition->RestorePosition();
  // The order matters: the defaults are built from the company figures, and the date, the user's
  // sign and the customer are set after the defaults so that these do not overwrite them.
  ReadCompany();
  WriteDefaults();
  Edit("DATUM")->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  Head(QStringLiteral("DATUM"), Edit("DATUM")->text());
  DocKind = 0;
  for (QToolButton* b : TypeButtons) b->setChecked(false);
  NumberPanel->hide();
  FNewCustomer = false;
  LoadSurcharges();
  // Makes the next leaving of the project number check it, even if no key has been pressed in the
  // edit.
  FLookUpProject = true;
  FPayment = {};
  if (BTRVI::UserLoginEnabled) {
    Edit("U_ZCHN")->setText(BTRVI::UserKurzzeichen.left(15));
    Head(QStringLiteral("U_ZCHN"), Edit("U_ZCHN")->text());
  }
  SB_ZW->setVisible(BTRVI::FenuroMode);
  DocNumber->setMaxLength(10);
  if (WartungMode) {
    for (QToolButton* b : TypeButtons) b->hide();
    // The maintenance head has no type buttons: the signs move beside the customer number and
    // the date, out of the address column.
    for (int i = 0; i < 2; ++i) {
      QWidget* field = ZchnLabels[i]->buddy();
      FAddressGrid->removeWidget(ZchnLabels[i]);
      FAddressGrid->removeWidget(field);
      FAddressGrid->addWidget(ZchnLabels[i], FKontoRow + i, 2);
      FAddressGrid->addWidget(field, FKontoRow + i, 3);
    }
    NumberLabel->setText(QStringLiteral("Rechnungs-Nr.:"));
    NumberPanel->show();
    DocDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Maintenance works as kind 4 without a button press. The number and the date therefore go to
    // the invoice fields, and the number is looked up among the invoices.
    DocKind = 4;
    // The customer is read by its full key: "D", the account number and extension "0". If there is
    // none, the address stays as it is and the user can search for one.
    if (!PresetCustomer.trimmed().isEmpty()) {
      ADR.ClearBuffer();
      ADR.SetIndexNumber(0);
      ADR.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      ADR.SetFieldValue(QStringLiteral("Konto"), PresetCustomer.trimmed());
      ADR.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      if (ADR.GetEqual() == 0) FillInCustomer();
    }
  }
  UpdateWeiter();
  Pages->setCurrentIndex(0);
  if (!WartungMode) {
    if (HeadText(QStringLiteral("KEY")).isEmpty()) Edit("KEY")->setFocus();
    else Edit("ANREDE")->setFocus();
  }
}

void TDocumentDaten::UpdateWeiter() {
  // Four things hold the button back: a missing town, a missing project number, a clipboard
  // address not yet saved and a new customer still being entered. Whoever changes one of them has
  // to call this method. For a typed project number that happens in ProjectNumberLeft, when the
  // edit is left.
  TButtonWeiter->setEnabled(!Edit("ORT")->text().trimmed().isEmpty() && !Edit("KEY")->text().trimmed().isEmpty() &&
                            !FAddressWaiting && !FNewCustomer);
}

// State 0 offers the search, 1 hides the button while a new address is still without a town, and 2
// offers saving. Any state other than 1 and 2 looks like 0.
void TDocumentDaten::SetAddressButton(int state) {
  TButtonAdress->setVisible(state != 1);
  if (state == 2) {
    TButtonAdress->setText(QStringLiteral("Adresse speichern"));
    TButtonAdress->setStyleSheet(QStringLiteral("color: red;"));
    TButtonAdress->setToolTip(QStringLiteral("Neue Kundenanschrift speichern!"));
  } else {
    TButtonAdress->setText(QStringLiteral("&Adresse suchen"));
    TButtonAdress->setStyleSheet(QStringLiteral("color: #b8860b;"));
    TButtonAdress->setToolTip(QStringLiteral("Kundenanschrift suchen! F2 = suchen!"));
  }
}

void TDocumentDaten::ReleaseHeldNumber() {
  // Can be called at any time and repeatedly: after the first release the held number is empty and
  // further calls do nothing.
  if (FHeldNumber.isEmpty()) return;
  TProjectHeadStore::ReleaseProjectNumber(FHeldNumber);
  FHeldNumber.clear();
}

bool TDocumentDaten::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Edit("KEY")) {
    if (e->type() == QEvent::FocusIn) {
      // The number is about to change: this workstation's marker of it goes.
      ReleaseHeldNumber();
      FLookUpProject = true;
    } else if (e->type() == QEvent::FocusOut) {
      ProjectNumberLeft();
    } else if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_F2) {
        if (!FNewCustomer) TButtonAdressClick();
        // Returning true ends the key here. Otherwise the edit would pass it on to the dialog, and
        // keyPressEvent would handle F2 a second time.
        return true;
      }
      if (key == Qt::Key_F7) {
        DOCButtonProjAutoClick();
        return true;
      }
      // ProjectNumberLeft clears the flag once a number is reserved. Any other key may change the
      // text, so the next leaving has to check it again.
      FLookUpProject = true;
    }
  } else if (watched == Edit("ANREDE") && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Alt+K switches the entry of a new customer on and off, and is recognised just while the
    // first name line has the focus.
    if (k->key() == Qt::Key_K && (k->modifiers() & Qt::AltModifier)) {
      SwitchNewCustomer();
      return true;
    }
  } else if (watched == Edit("PosAbstand") && e->type() == QEvent::FocusOut) {
    // The check can open a message and move the focus, so it waits until the focus change in
    // progress is finished. The visibility test skips the check when the focus is lost because the
    // dialog is closing, and passing the dialog as context drops the call if the dialog is
    // destroyed first.
    if (isVisible()) QTimer::singleShot(0, this, [this] { CheckPositionStep(); });
  }
  return QDialog::eventFilter(watched, e);
}

void TDocumentDaten::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F2 && !FNewCustomer) {
    TButtonAdressClick();
    return;
  }
  // Escape goes through the same handler as the button, so that Cancelled is set before the dialog
  // ends. QDialog's own handling would go straight to reject().
  if (e->key() == Qt::Key_Escape) {
    TButtonESCClick();
    return;
  }
  if ((e->modifiers() & Qt::AltModifier) && e->key() >= Qt::Key_1 && e->key() <= Qt::Key_3) {
    Ebene->setCurrentIndex(e->key() - Qt::Key_1);  // the calculation level's sections
    return;
  }
  QDialog::keyPressEvent(e);
}

// Checks and reserves the number typed into KEY. It returns false just when the number was
// refused, and the edit is then empty with the focus back in it. An empty number passes here,
// because TButtonWeiterClick asks for it later.
bool TDocumentDaten::ProjectNumberLeft() {
  if (!FLookUpProject) return true;
  const QString number = Edit("KEY")->text().trimmed();
  if (number.isEmpty()) {
    UpdateWeiter();
    return true;
  }
  // A number this dialog already holds is accepted without a second reservation, which would run
  // into its own marker.
  if (number == FHeldNumber) {
    FLookUpProject = false;
    UpdateWeiter();
    return true;
  }
  // The old marker goes before the new one is set, so the dialog holds one number at most.
  ReleaseHeldNumber();
  int status = 0;
  if (TProjectHeadStore::ReserveProjectNumber(FKT2, number, &status)) {
    FHeldNumber = number;
    FLookUpProject = false;
    UpdateWeiter();
    return true;
  }
  // A status other than 0 means the check itself failed; 0 means it worked and the number is in
  // use. The number is refused in both cases, since an unchecked one must not be used.
  if (status != 0)
    Messages::ShowError(QStringLiteral("Die Projektnummer kann nicht geprüft werden (Status %1).").arg(status));
  else
    Messages::ShowError(TProjectHeadLogic::ProjectTakenMessage(number));
  // With the edit emptied, leaving it again passes the empty test above. The user gets the message
  // once and is not caught in the field.
  Edit("KEY")->setText(QString());
  Head(QStringLiteral("KEY"), QString());
  Pages->setCurrentIndex(0);
  Edit("KEY")->setFocus();
  UpdateWeiter();
  return false;
}

void TDocumentDaten::DOCButtonProjAutoClick() {
  DOCButtonProjAuto->setEnabled(false);
  // A double click would draw two numbers, so the button rests for three seconds. The button is
  // the timer's context, so the call is dropped if the button is destroyed earlier.
  QTimer::singleShot(3000, DOCButtonProjAuto, [b = DOCButtonProjAuto] { b->setEnabled(true); });
  ReleaseHeldNumber();
  const QString number = DokDrawNumber(QStringLiteral("ProjNr"));
  Edit("KEY")->setText(number);
  Head(QStringLiteral("KEY"), number);
  // The text was set by code and not by a key, so the flag has to be raised by hand. The call
  // after it then reserves the drawn number at once, just as if it had been typed and left.
  FLookUpProject = true;
  ProjectNumberLeft();
  Edit("ANREDE")->setFocus();
}

void TDocumentDaten::SpeedButton6Click() {
  // Maintenance has no type button and draws as kind 3, which gives kCounters[2], the invoice
  // counter.
  int kind = WartungMode ? 3 : DocKind;
  if (kind == 0) {
    Messages::ShowError(QStringLiteral("Angebot, Auftrag oder Rechnung müssen markiert sein."));
    return;
  }
  SpeedButton6->setEnabled(false);
  QTimer::singleShot(3000, SpeedButton6, [b = SpeedButton6] { b->setEnabled(true); });
  const QString counter = QString::fromLatin1(kCounters[kind - 1]);
  const QString number = DokDrawNumber(counter);
  // The number is just proposed in the edit and can be changed there. Whether a document already
  // carries it is checked in TButtonWeiterClick.
  DocNumber->setText(number);
}

void TDocumentDaten::FormularBoxChange(int kind) {
  QToolButton* pressed = TypeButtons[size_t(kind - 1)];
  // The five buttons act as a group that may also be empty: pressing another one releases the
  // first, and pressing the checked one again releases it, which hides the number panel and sets
  // the kind back to 0. Since setChecked does not emit clicked, this method is not called again
  // for the others.
  for (QToolButton* b : TypeButtons)
    if (b != pressed) b->setChecked(false);
  NumberLabel->setText(QStringLiteral("Dokument-Nr.:"));
  if (pressed->isChecked()) {
    NumberLabel->setText(QString::fromUtf8(kNumberCaptions[kind - 1]));
    NumberPanel->show();
    DocDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    DocKind = kind;
  } else {
    NumberPanel->hide();
    DocKind = 0;
  }
}

// Copies the customer that ADR currently stands on into the head and its edits, so ADR must hold a
// customer record. It also needs FCompany for the VAT rates. The search, the preset customer and a
// newly saved customer all end here.
void TDocumentDaten::FillInCustomer() {
  auto f = [this](const char* name) { return ADR.FieldValue(QString::fromLatin1(name)).trimmed(); };
  TOpenDocument::SetDocAnsprechpartner(f("Ansprech"));
  // The payment terms are just kept in memory at this point. They are written with the project
  // number as part of their key, and that number is settled in TButtonWeiterClick.
  FPayment = TProjectHeadLogic::PaymentFromCustomer(ADR.FieldValue(QStringLiteral("Zahlung")), f("Faellig"));
  auto set = [this](const char* field, const QString& value) {
    Head(QString::fromLatin1(field), value);
    if (TVAText* e = Edit(QString::fromLatin1(field))) e->RefreshFromField();
  };
  set("KONTO", f("Konto"));
  set("ANREDE", f("Anrede"));
  set("BEZEICHN", f("Bezeichn"));
  set("BRANCHE", f("Branche"));
  set("POSTFACH", f("Postfach"));
  set("STRASSE", f("Strasse"));
  set("ORT", f("Ort"));
  // A rebate that is no number leaves the field alone, so the present value stays; a customer with
  // a plain 0 does set it to 0.
  for (int r = 1; r <= 3; ++r) {
    bool ok = false;
    const double v = DokNumber(f(QStringLiteral("Rabatt%1").arg(r).toLatin1().constData()), &ok);
    if (ok) set(QStringLiteral("GRRABATT%1").arg(r).toLatin1().constData(), QString::number(v, 'g', 15));
  }
  bool ok = false;
  const int group = f("PrGruppe").toInt(&ok);
  // A positive price group turns on fixed prices for all three levels, and the group number
  // follows further down: group 3 ticks FESTON1 to FESTON3 and writes "3" into FESTGR1 to FESTGR3.
  // With 0 or no number, both sets of fields stay as they are.
  if (ok && group > 0) {
    for (int l = 1; l <= 3; ++l) {
      set(QStringLiteral("FESTON%1").arg(l).toLatin1().constData(), QStringLiteral("True"));
      Check(QStringLiteral("FESTON%1").arg(l))->setChecked(true);
    }
  }
  set("REC_KOPIE", f("Rec_Kopie"));
  if (ok && group != 0)
    for (int l = 1; l <= 3; ++l) set(QStringLiteral("FESTGR%1").arg(l).toLatin1().constData(), QString::number(group));
  // Both VAT rates come from the customer's own entry together with the company's rates.
  const auto vat = TProjectHeadLogic::VatForCustomer(f("MWST"), FCompany);
  set("MwSt7", QStringLiteral("0"));
  set("MWST", QString::number(vat.MwSt, 'g', 15));
  set("MwSt7", QString::number(vat.MwSt7, 'g', 15));
  UpdateWeiter();
}

void TDocumentDaten::TButtonAdressClick() {
  Pages->setCurrentIndex(0);
  TDebSearchCall call;
  // The search works on ADR itself, so its result is the record ADR is left on. The test for "D"
  // below keeps an empty buffer or another kind of address out of the head.
  call.Access = &ADR;
  ShowDebSearch(this, call);
  // The search leaves the control on a customer whether or not it was cancelled.
  if (ADR.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("D")) FillInCustomer();
  if (Edit("KEY")->text().trimmed().isEmpty()) Edit("KEY")->setFocus();
}

// Returns a customer number that is free at this moment, or "-1" if none could be found. Nothing
// is reserved for the plain range search, so InsertNewCustomer has to cope with a number that was
// taken in the meantime. The window title serves as the progress display.
QString TDocumentDaten::FreeCustomerNumber() {
  const QString caption = windowTitle();
  const qint64 von = BTRVI::DebitorenVon.toLongLong();
  const qint64 bis = BTRVI::DebitorenBis.toLongLong();
  QString result;
  if (BTRVI::FenuroMode) {
    // The address window's counter, waiting a bounded time for another workstation.
    TAdressNotebookLogic numbering;
    numbering.Views[0] = &ADR;
    numbering.GetCaption = [this] { return windowTitle(); };
    numbering.SetCaption = [this](const QString& t) { setWindowTitle(t); };
    // Events are processed so that the window keeps repainting while waiting. User input is left
    // out, because a click or a key could start another action of this dialog in the middle of
    // this one.
    numbering.ProcessPending = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    const auto counter = numbering.ReserveCounterNumber();
    if (counter.Failed) {
      setWindowTitle(caption);
      Messages::ShowInformation(QStringLiteral("Nummernvergabe gelockt!"));
      return QStringLiteral("-1");
    }
    if (counter.Number == QLatin1String("-1")) return counter.Number;
    if (counter.Free) {
      result = counter.Number;
    } else {
      // If the counter's number is not free, the search starts one above it, but not below the
      // customer range: with 12345 it starts at 12346, and with a range from 20000 at 20000.
      // Beyond eight digits it starts over at 100000.
      qint64 start = counter.Number.isEmpty() ? von : counter.Number.toLongLong() + 1;
      if (start > 99999999) start = 100000;
      int status = 0;
      result = TProjectHeadStore::FreeCustomerNumber(ADR, std::max(start, von), bis, {}, &status);
      // "-1" with status 0 means the search ran through without finding a free number, so the hint
      // is about the configured range and not about a read error.
      if (result == QLatin1String("-1") && status == 0)
        Messages::ShowInformation(QStringLiteral("Nummernvorgabe in der INI ändern?!"));
    }
  } else {
    int status = 0;
    result = TProjectHeadStore::FreeCustomerNumber(
        ADR, von, bis,
        [this](qint64 n) {
          setWindowTitle(QStringLiteral("suche freie Kundennummer... ") + QString::number(n));
          // Events are handled at every 200th number, which keeps the title moving without slowing
          // the search down much.
          if (n % 200 == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &status);
    if (status != 0)
      Messages::ShowError(QStringLiteral("Die Kundennummern können nicht gelesen werden (Status %1).").arg(status));
  }
  setWindowTitle(caption);
  FNewCustomerNumber = result;
  return result;
}

void TDocumentDaten::SwitchNewCustomer() {
  // A second call leaves the mode again. The typed lines stay in the edits, but no customer record
  // is written for them.
  if (FNewCustomer) {
    FNewCustomer = false;
    SetAddressButton(0);
    setWindowTitle(kCaption);
    Edit("ANREDE")->setToolTip(QStringLiteral("Adresse überprüfen / Kunde neu anlegen = ALT & K"));
    UpdateWeiter();
    return;
  }
  setWindowTitle(QStringLiteral("Kundenadresse anlegen/überprüfen"));
  ADR.ClearBuffer();
  const QString number = FreeCustomerNumber();
  // Without a number the mode is not entered. The address lines are emptied after this test, so a
  // failed attempt does not cost the user what is already there.
  if (number == QLatin1String("-1")) {
    setWindowTitle(kCaption);
    return;
  }
  for (const char* f : {"ANREDE", "BEZEICHN", "BRANCHE", "POSTFACH", "STRASSE", "ORT"}) {
    Head(QString::fromLatin1(f), QString());
    Edit(QString::fromLatin1(f))->RefreshFromField();
  }
  Head(QStringLiteral("KONTO"), number);
  Edit("KONTO")->RefreshFromField();
  Edit("KONTO")->setReadOnly(false);
  // From here on the town's change handler reacts and Weiter is locked. The button stays hidden
  // until a town has been entered.
  FNewCustomer = true;
  SetAddressButton(1);
  Edit("ANREDE")->setToolTip(QStringLiteral("Adresse eintragen / Neuanlage abschalten = ALT & K"));
  UpdateWeiter();
}

void TDocumentDaten::SaveNewCustomer() {
  setWindowTitle(kCaption);
  QString number = Edit("KONTO")->text().trimmed();
  // In Fenuro mode the number is passed on without this test; otherwise one that cannot be stored
  // is turned down before the file is touched.
  if (BTRVI::FenuroMode || TProjectHeadLogic::CustomerNumberStorable(number)) {
    const TProjectHeadStore::TNewCustomer fields{SearchTerm->text(),       Edit("ANREDE")->text(), Edit("BEZEICHN")->text(),
                                                 Edit("BRANCHE")->text(),  Edit("POSTFACH")->text(),
                                                 Edit("STRASSE")->text(), Edit("ORT")->text()};
    // On success a clipboard address no longer counts as waiting. After a failed insert that flag
    // stays set and keeps Weiter locked for such an address.
    const int status = TProjectHeadStore::InsertNewCustomer(ADR, number, fields, BTRVI::DebitorenVon.toLongLong(),
                                                           BTRVI::DebitorenBis.toLongLong());
    if (status != 0) Messages::ShowWarning(QStringLiteral("Kundendaten konnten nicht gespeichert werden!"));
    else FAddressWaiting = false;
  } else {
    Messages::ShowError(QStringLiteral("Die neu erstellte Adresse wurde nicht gespeichert."));
  }
  Edit("KONTO")->setReadOnly(true);
  Edit("KONTO")->setFixedWidth(72);
  SearchTerm->hide();
  KontoLabel->setText(QStringLiteral("Kunden-Nr.:"));
  // The mode has to end before FillInCustomer runs. That call sets the town, and with the flag
  // still on the change handler would bring back the search term and the save button.
  FNewCustomer = false;
  SetAddressButton(0);
  Edit("ANREDE")->setToolTip(QStringLiteral("Adresse überprüfen / Kunde neu anlegen = ALT & K"));
  // The customer as stored (a number taken meanwhile moved on): read back and filled in.
  ADR.ClearBuffer();
  ADR.SetIndexNumber(0);
  ADR.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  ADR.SetFieldValue(QStringLiteral("Konto"), number);
  ADR.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  if (ADR.GetEqual() == 0) FillInCustomer();
  UpdateWeiter();
}

void TDocumentDaten::SB_ZWClick() {
  if (!BTRVI::FenuroMode) return;
  const QString text = QApplication::clipboard()->text();
  if (text.trimmed().isEmpty()) return;
  // Set before the mode is switched, so that Weiter stays locked until this address has been
  // saved.
  FAddressWaiting = true;
  if (!FNewCustomer) SwitchNewCustomer();
  // Still not in the mode means that no customer number was available. The clipboard text is
  // dropped and the lock is taken back.
  if (!FNewCustomer) {
    FAddressWaiting = false;
    return;
  }
  const char* fields[6] = {"ANREDE", "BEZEICHN", "BRANCHE", "POSTFACH", "STRASSE", "ORT"};
  for (int i = 0; i < 6; ++i) {
    Head(QString::fromLatin1(fields[i]), TAdressNotebookLogic::ClipboardLine(text, i + 1));
    Edit(QString::fromLatin1(fields[i]))->RefreshFromField();
  }
  SearchTerm->setText(TAdressNotebookLogic::ClipboardLine(text, BTRVI::Anschrift12 == 1 ? 1 : 2));
  if (!Edit("ORT")->text().trimmed().isEmpty()) {
    Edit("KONTO")->setFixedWidth(50);
    SearchTerm->show();
    KontoLabel->setText(QStringLiteral("Kunden-Nr.    Suchbegriff:"));
    SetAddressButton(2);
  }
  UpdateWeiter();
}

bool TDocumentDaten::CheckPositionStep() {
  if (TProjectHeadLogic::PositionStepValid(Edit("PosAbstand")->text())) return true;
  Messages::ShowError(TProjectHeadLogic::PositionStepMessage());
  // A refused step is replaced by 1, but the result is still false. Weiter therefore stops, and
  // the user sees the replaced value on the second page before going on.
  Head(QStringLiteral("PosAbstand"), QStringLiteral("1"));
  Edit("PosAbstand")->RefreshFromField();
  Pages->setCurrentIndex(1);
  Edit("PosAbstand")->setFocus();
  return false;
}

// Returns true when another head already carries the number. False means free just as long as the
// status is 0, so a caller has to look at both.
bool TDocumentDaten::DocNumberTaken(int kind, const QString& number, int* status) {
  *status = 0;
  // An empty number cannot be taken. Credit notes, kind 5, are not looked up here.
  if (number.trimmed().isEmpty() || kind < 1 || kind > 4) return false;
  // Kinds 3 and 4 share key 3, so an invoice number is also refused if a repair already has it.
  const int key = kind == 1 ? 1 : kind == 2 ? 2 : 3;
  FKT2.ClearBuffer();
  FKT2.SetIndexNumber(key);
  FKT2.SetFieldValue(TProjectHeadLogic::NumberFieldForKind(kind).toUpper(), number.trimmed());
  const int s = FKT2.GetEqual();
  if (s == 0) return true;
  // Not found and end of file are the normal answers for a free number. Any other status means
  // that the question remains open.
  if (s != B_KEY_VALUE_NOT_FOUND && s != B_END_OF_FILE) *status = s;
  return false;
}

void TDocumentDaten::TButtonWeiterClick() {
  // Everything is checked before anything is written.
  if (!CheckPositionStep()) return;
  // Covers the case that the number has not been checked since its last change. If it is already
  // held, the call changes nothing.
  ProjectNumberLeft();
  TProjectHeadLogic::TWeiterInput in;
  in.PosAbstand = Edit("PosAbstand")->text();
  in.Required = {Edit("KEY")->text(), Edit("ORT")->text(), Edit("KONTO")->text(), Edit("ANREDE")->text(),
                 Edit("BEZEICHN")->text(), BTRVI::Anschrift12 == 2 ? 2 : 1};
  in.WartungMode = WartungMode;
  in.FromFaultService = FromFaultService;
  in.NumberPanelShown = NumberPanel->isVisible();
  in.DocKind = DocKind;
  in.DocNumber = DocNumber->text();
  const QString problem = TProjectHeadLogic::WeiterProblem(in);
  if (!problem.isEmpty()) {
    // The kind of dialog is picked by the first word of the message, so rewording those two
    // messages in WeiterProblem also changes how they are shown.
    if (problem.startsWith(QLatin1String("Angebotsnummer")) || problem.startsWith(QLatin1String("Rechnungsnummer")))
      Messages::MessageDlg(problem, TMsgDlgType::mtWarning, mbRetry);
    else
      Messages::ShowError(problem);
    return;
  }
  const QString projNr = Edit("KEY")->text().trimmed();
  if (FHeldNumber != projNr) return;  // refused on leaving: the message was shown
  const QString number = DocNumber->text().trimmed();
  int status = 0;
  if (DocNumberTaken(DocKind, number, &status)) {
    Messages::ShowError(TProjectHeadLogic::DocumentTakenMessage(DocKind, number));
    DocNumber->setFocus();
    return;
  }
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Die Dokumentnummer kann nicht geprüft werden (Status %1).").arg(status));
    return;
  }

  // The terms go first among the writes. If that fails, the dialog stays open and the editor's
  // head has not been touched yet.
  if (FPayment.Any()) {
    const int s = TProjectHeadStore::WriteOwnTerms(ZBD, projNr, Edit("KONTO")->text(), FPayment);
    if (s != 0) {
      Messages::ShowError(QStringLiteral("Die Zahlungsbedingungen konnten nicht gespeichert werden (Status %1).").arg(s));
      return;
    }
  }
  int art = 0;
  for (int i = 0; i < 3; ++i)
    if (Abrechnungsart[size_t(i)]->isChecked()) art = i;
  Head(QStringLiteral("Netto_vor0104"), QString::number(art));
  // An unreadable date silently becomes today's. Dates are stored as day numbers counted from 30
  // December 1899, so 1 January 1900 is 2.
  const QDate date = QDate::fromString(DocDate->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
  const QString day = DokDayNumber(date.isValid() ? date : QDate::currentDate());
  switch (DocKind) {
    case 1: Head(QStringLiteral("AngDate"), day); break;
    case 2: Head(QStringLiteral("AuftrDate"), day); break;
    case 3:
    case 4: Head(QStringLiteral("RechDate"), day); break;
    case 5: Head(QStringLiteral("GutschrDate"), day); break;
    default: break;
  }
  Head(QStringLiteral("KEY"), projNr);
  Head(QStringLiteral("KENNZ"), TProjectHeadLogic::KennZForKind(DocKind, WartungMode));
  if (const QString field = TProjectHeadLogic::NumberFieldForKind(DocKind); !field.isEmpty()) Head(field, number);
  // The level tabs write this field just when another tab is picked. If that never happened it may
  // still be empty, and the first tab then stands for "1".
  if (HeadText(QStringLiteral("AufEbene")).isEmpty()) Head(QStringLiteral("AufEbene"), QStringLiteral("1"));
  // Taken from ADR's buffer and not from an edit, so it is the customer that the last search,
  // preset or save left there.
  Head(QStringLiteral("KUNDENKEY"), ADR.FieldValue(QStringLiteral("Key")).trimmed());
  // LoadFromHead compares with exactly this "True" when it ticks the boxes, so the spelling has to
  // match on both sides.
  for (int l = 1; l <= 3; ++l)
    Head(QStringLiteral("FESTON%1").arg(l), Check(QStringLiteral("FESTON%1").arg(l))->isChecked() ? QStringLiteral("True")
                                                                                                : QStringLiteral("False"));
  Head(QStringLiteral("VOB_RECHN"), Check("VOB_RECHN")->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  if (HeadText(QStringLiteral("SH_BR_NE")).isEmpty()) Head(QStringLiteral("SH_BR_NE"), QStringLiteral("0"));
  if (HeadText(QStringLiteral("DRSTAT")).isEmpty()) Head(QStringLiteral("DRSTAT"), QStringLiteral("0"));
  if (HeadText(QStringLiteral("PosAbstand")).toInt() == 0) Head(QStringLiteral("PosAbstand"), QStringLiteral("1"));
  // Commits a cell still being edited, so it has to come before the buffer is copied to the
  // editor.
  StoreSurcharges();

  // Copies by index, the reverse of LoadFromHead, and after the last change to the buffer; fields
  // set later would not reach the editor. It fills the head's fields and does not write its
  // record.
  if (FEditorHead && FEditorHead->IsOpen()) {
    const int n = std::min(FEditorHead->FieldCount(), FKT.FieldCount());
    for (int i = 0; i < n; ++i) FEditorHead->SetFieldValue(i, FKT.FieldValue(i));
  }
  bool copied = false;
  const int s = TProjectHeadStore::CopyProjectAddress(ADL, Edit("KONTO")->text(), projNr, BTRVI::FibuMandant, &copied);
  // The head has already been handed over, so a failure here is reported but does not keep the
  // dialog open.
  if (s != 0) Messages::ShowError(QStringLiteral("Erweiterte Projektadresse konnte nicht gespeichert werden."));
  // Must be set before accept(), because done() reads it during that call and would otherwise
  // release the number of a finished project.
  Cancelled = false;
  accept();
}

void TDocumentDaten::TButtonESCClick() {
  // Set before reject(), since done() decides during that call whether the reserved number goes
  // back.
  Cancelled = true;
  reject();
}

void TDocumentDaten::done(int r) {
  // Accepting and rejecting both end here. The flag makes the clean-up run once and tells the
  // destructor that the held number has been dealt with.
  if (!FClosed) {
    FClosed = true;
    FFormPosition->SavePosition();
    // A project never made gives its number back; a completed one keeps it for the editor.
    if (Cancelled) ReleaseHeldNumber();
  }
  QDialog::done(r);
}

void TDocumentDaten::closeEvent(QCloseEvent* e) {
  // Closing by the title bar counts as cancelling. QDialog::closeEvent goes on to reject() and so
  // to done(), which needs the flag by then.
  Cancelled = true;
  QDialog::closeEvent(e);
}
