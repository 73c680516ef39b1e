/*
 * Brings the prices of the article lines up to date from the material and service tables, and
 * provides the window that starts this and shows its progress. The constructor opens the three
 * tables once; a start click copies the check boxes and the option into a TPreispflegeRun, which
 * walks the lines, fetches each source record, applies the price rule and posts. The run blocks
 * the window's own thread, so repaints and the cancel button depend on the OnLine callback
 * processing events. FRunning decides which buttons show and refuses closing meanwhile.
 */
#include "Pflege.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DecimalRounding.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TableDesign.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {
double Round2(double value) { return DecimalRounding::RoundReal(2, value); }
}  // namespace

// With purchase 10.00, sales 18.00, Faktor 1.5 and Menge 3, EkUebernehmen keeps the factor and
// gives EP 15.00 and GES 45.00. The other option takes EP 18.00, derives Faktor 1.8 and gives GES
// 54.00.
void TPreispflegeLogic::ApplyPriceRule(TArticleLinePrices& line, double purchaseSource, double salesSource,
                                       TPreispflegeOption option) {
  // Rounded first, so that the sales price and the factor are worked out from the same purchase
  // price that is stored in the line.
  line.EK = Round2(purchaseSource);
  if (option == TPreispflegeOption::EkUebernehmen) {
    line.EP = Round2(line.EK * line.Faktor);
  } else {
    line.EP = Round2(salesSource);
    // A zero purchase price would divide by zero, and a zero sales price would store factor 0,
    // which makes every later EkUebernehmen run compute a price of 0. Both cases fall back to 1.0.
    line.Faktor = (line.EK != 0 && line.EP != 0) ? line.EP / line.EK : 1.0;
  }
  line.GES = line.EP * line.Menge;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString Text(btrv::TBTRVTable& t, const char* name) { return t.FieldByName(QLatin1String(name)).AsString().trimmed(); }
double Number(btrv::TBTRVTable& t, const char* name) { return t.FieldByName(QLatin1String(name)).AsFloat(); }

// The source record of the number on key 0; false when there is none or its number is empty.
bool FindSource(btrv::TBTRVTable& source, const char* numberField, const QString& konto) {
  // GetEqual searches the current index, so key 0 is selected first. On success the source stays
  // on the record found, and the caller reads its prices from there.
  source.SetIndexName(source.IndexDefs().IndexNameByNumber(0));
  if (!source.GetEqual({konto})) return false;
  return !Text(source, numberField).isEmpty();
}

}  // namespace

// Lines are posted one by one and nothing here takes them back: after a stop or an error the lines
// already done keep their new prices. A standard exception ends the walk and comes back as text in
// Error, with the counts reached so far.
TPreispflegeRun::TResult TPreispflegeRun::Run(btrv::TBTRVTable& lines, btrv::TBTRVTable& material,
                                              btrv::TBTRVTable& services) {
  TResult r;
  lines.SetFiltered(false);
  lines.SetIndexName(lines.IndexDefs().IndexNameByNumber(1));
  lines.First();
  if (lines.Eof()) {
    r.Empty = true;
    return r;
  }
  try {
    for (; !lines.Eof(); lines.Next()) {
      const QString konto = Text(lines, "Konto");
      const QString kz = Text(lines, "KZ");
      double purchase = 0, sales = 0;
      bool found = false;
      if (!konto.isEmpty()) {
        // KZ picks the source table and the matching check box must be on. A line with another KZ,
        // an empty Konto or no source record is left as it is.
        if (kz == QLatin1String("M") && Material) {
          found = FindSource(material, "M_Konto", konto);
          if (found) {
            purchase = Number(material, "Einkauf");
            sales = Number(material, "Verkauf");
          }
        } else if (kz == QLatin1String("S") && Leistungen) {
          found = FindSource(services, "L_Konto", konto);
          if (found) {
            purchase = Number(services, "EP");
            sales = Number(services, "VK");
          }
        }
      }
      if (found) {
        TArticleLinePrices p;
        p.Menge = Number(lines, "Menge");
        // Of the values loaded, the rule uses Menge and, with EkUebernehmen, Faktor; EK, EP and
        // GES are overwritten.
        p.EK = Number(lines, "EK");
        p.Faktor = Number(lines, "Faktor");
        p.EP = Number(lines, "EP");
        p.GES = Number(lines, "GES");
        TPreispflegeLogic::ApplyPriceRule(p, purchase, sales, Option);
        lines.Edit();
        lines.FieldByName(QStringLiteral("EK")).SetAsFloat(p.EK);
        lines.FieldByName(QStringLiteral("Faktor")).SetAsFloat(p.Faktor);
        lines.FieldByName(QStringLiteral("EP")).SetAsFloat(p.EP);
        lines.FieldByName(QStringLiteral("GES")).SetAsFloat(p.GES);
        try {
          lines.Post();
        } catch (...) {
          // Ends the edit before the error goes on to the outer handler, because the caller still
          // reads this table after the run.
          lines.Cancel();
          throw;
        }
        ++r.Updated;
      }
      // Counts unchanged lines too, since progress is measured against all records: five lines
      // with three sources found give Done 5 and Updated 3.
      ++r.Done;
      if (OnLine) OnLine(r.Done, lines);
      // Asked after OnLine, which may have just processed the click, and after the post, so a stop
      // falls between two lines and never leaves one half written.
      if (StopRequested && StopRequested()) {
        r.Stopped = true;
        break;
      }
    }
  } catch (const std::exception& e) {
    r.Error = QString::fromUtf8(e.what());
  }
  return r;
}

// ---------------------------------------------------------------------------------------------

namespace {

// During a run: keyboard and mouse input reaches only the one button (and the window system's
// repaints go on).
class TOnlyThisButton : public QObject {
 public:
  explicit TOnlyThisButton(QWidget* button) : FButton(button) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Close:
        // True swallows the event. Installed on qApp, the filter sees the events of all windows in
        // this thread, so Close is held back for them as well.
        return watched != FButton;
      default:
        return false;
    }
  }

 private:
  QWidget* FButton;
};

// Fixed to German whatever the system locale: 1234.5 with two decimals becomes "1.234,50".
QString German(double value, int decimals) {
  return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', decimals);
}

}  // namespace

TPreispflege::TPreispflege(QWidget* parent, btrv::TDM_Btrieve* module)
    : QWidget(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("Preispflege"));
  setWindowTitle(QStringLiteral("Preispflege Anlagenartikel"));
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
  setMinimumSize(385, 300);
  setProperty("HelpContext", 10430);
  auto* top = new QVBoxLayout(this);

  Panel = new QWidget(this);
  auto* form = new QGridLayout(Panel);
  // Takes the pointer by reference, so each call fills the member that ShowLine later writes to.
  auto field = [&](int row, const QString& label, QLineEdit*& edit) {
    form->addWidget(new QLabel(label, Panel), row, 0);
    edit = new QLineEdit(Panel);
    edit->setReadOnly(true);
    form->addWidget(edit, row, 1);
  };
  field(0, QStringLiteral("Konto:"), E_Konto);
  field(1, QStringLiteral("Bezeich.:"), E_Bez1);
  E_Bez2 = new QLineEdit(Panel);
  E_Bez2->setReadOnly(true);
  form->addWidget(E_Bez2, 2, 1);
  field(3, QStringLiteral("Einheit:"), E_Einheit);
  field(4, QStringLiteral("Einkauf:"), E_EK);
  field(5, QStringLiteral("Faktor:"), E_Faktor);
  field(6, QStringLiteral("Verkauf:"), E_EP);
  for (QLineEdit* e : {E_EK, E_Faktor, E_EP}) e->setAlignment(Qt::AlignRight);
  form->addWidget(new QLabel(QStringLiteral("Diese Artikel pflegen:"), Panel), 0, 2);
  cbxMat = new QCheckBox(QStringLiteral("Material"), Panel);
  cbxLei = new QCheckBox(QStringLiteral("Leistungen"), Panel);
  cbxMat->setChecked(true);
  cbxLei->setChecked(true);
  form->addWidget(cbxMat, 1, 2);
  form->addWidget(cbxLei, 2, 2);
  form->addWidget(new QLabel(QStringLiteral("Preispflegeoptionen:"), Panel), 3, 2);
  rbEK = new QRadioButton(QStringLiteral("EK übernehmen"), Panel);
  rbEK->setToolTip(QStringLiteral("VK wird über Faktor neu errechnet."));
  rbEKVK = new QRadioButton(QStringLiteral("EK+VK übernehmen"), Panel);
  rbEKVK->setToolTip(QStringLiteral("Faktor aus EK + VK neu errechnen."));
  rbEK->setChecked(true);
  form->addWidget(rbEK, 4, 2);
  form->addWidget(rbEKVK, 5, 2);
  top->addWidget(Panel, 1);

  Progress = new QProgressBar(this);
  Progress->setMaximumHeight(8);
  Progress->setTextVisible(false);
  top->addWidget(Progress);

  ToolBar = new QToolBar(QStringLiteral("Steuerung Auftragsservice"), this);
  auto button = [&](const QString& text, const QString& hint) {
    auto* b = new QToolButton(ToolBar);
    b->setText(text);
    // A hint has the form "tooltip|status text". Without a bar both sections return the whole
    // text.
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), -1));
    return b;
  };
  B_Beenden = button(QStringLiteral("Be&enden"), QStringLiteral("Datenpflege beenden!"));
  ToolBar->addWidget(B_Beenden);
  Spacer = new QWidget(ToolBar);
  Spacer->setEnabled(false);
  ToolBar->addWidget(Spacer);
  B_Abbruch = button(QStringLiteral("&Abbruch"), QStringLiteral("Datenservice abbrechen!|Datenservice abberechen!"));
  ToolBar->addWidget(B_Abbruch);
  B_Pflegestart =
      button(QStringLiteral("&Datenpflege starten"), QStringLiteral("Datenpflege starten!|Datenpflege starten!"));
  ToolBar->addWidget(B_Pflegestart);
  top->addWidget(ToolBar);

  connect(B_Beenden, &QToolButton::clicked, this, [this] { close(); });
  connect(B_Abbruch, &QToolButton::clicked, this, &TPreispflege::B_AbbruchClick);
  connect(B_Pflegestart, &QToolButton::clicked, this, &TPreispflege::B_PflegestartClick);
  connect(cbxMat, &QCheckBox::clicked, this, &TPreispflege::cbxMatClick);
  connect(cbxLei, &QCheckBox::clicked, this, &TPreispflege::cbxMatClick);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("Datenpflege");

  try {
    if (!FModule) throw std::runtime_error("Das Datenmodul fehlt.");
    // File 85 holds the lines and is the only one opened for writing; the other two just supply
    // prices.
    const std::pair<std::unique_ptr<btrv::TBTRVTable>*, std::pair<unsigned, const char*>> tables[] = {
        {&FLines, {85u, "WN_ALI"}}, {&FMaterial, {6u, "MAT_Table"}}, {&FServices, {9u, "LEI_Table"}}};
    for (const auto& [table, what] : tables) {
      *table = std::make_unique<btrv::TBTRVTable>();
      MasterDataTables::DesignFromDefinition(**table, what.second);
      (*table)->SetReadOnly(what.first != 85);
      FModule->OpenTableByNumber(what.first, **table);
    }
    // A line locked at another workstation stops the run at once instead of waiting for it.
    FLines->SetLockFlags({btrv::tfSingleLock});
    // Reached only when all three tables are open. After a failure the window still appears, but
    // cbxMatClick keeps the start button disabled.
    FOpen = true;
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  // Has to come after the buttons, boxes and spacer exist and FOpen is settled, as it uses them
  // all.
  SetRunning(false);
}

// Each table has its own try, so a failing close does not keep the next from closing and no
// exception leaves the destructor. After a failed start some pointers may still be null.
TPreispflege::~TPreispflege() {
  for (auto* t : {FLines.get(), FMaterial.get(), FServices.get()}) {
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Visibility is set before resizeEvent, which measures only buttons that are not hidden. The null
// event asks for the spacer width alone.
void TPreispflege::SetRunning(bool running) {
  FRunning = running;
  B_Beenden->setVisible(!running);
  B_Pflegestart->setVisible(!running);
  B_Abbruch->setVisible(running);
  Panel->setEnabled(!running);
  cbxMatClick();
  resizeEvent(nullptr);
}

void TPreispflege::cbxMatClick() {
  B_Pflegestart->setEnabled(FOpen && (cbxMat->isChecked() || cbxLei->isChecked()));
}

void TPreispflege::ShowLine(btrv::TBTRVTable& lines) {
  E_Konto->setText(Text(lines, "Konto"));
  E_Bez1->setText(Text(lines, "Bez1"));
  E_Bez2->setText(Text(lines, "Bez2"));
  E_Einheit->setText(Text(lines, "Einheit"));
  E_EK->setText(German(Number(lines, "EK"), 2));
  E_Faktor->setText(German(Number(lines, "Faktor"), 3));
  E_EP->setText(German(Number(lines, "EP"), 2));
}

void TPreispflege::B_PflegestartClick() {
  // FRunning also stops a second start from inside the first, since the run processes events.
  if (!FOpen || FRunning || !B_Pflegestart->isEnabled()) return;
  int total = 0;
  try {
    total = FLines->RecordCount();
  } catch (const std::exception&) {
  }
  TPreispflegeRun run;
  run.Material = cbxMat->isChecked();
  run.Leistungen = cbxLei->isChecked();
  run.Option = rbEKVK->isChecked() ? TPreispflegeOption::EkVkUebernehmen : TPreispflegeOption::EkUebernehmen;
  // A stop left over from an earlier run would end this one after its first line.
  FStop = false;
  SetRunning(true);
  // At least 1, because a range of 0 to 0 turns the bar into a busy indicator; total is 0 when the
  // count could not be read.
  Progress->setRange(0, std::max(total, 1));
  Progress->setValue(0);
  TOnlyThisButton filter(B_Abbruch);
  qApp->installEventFilter(&filter);
  QElapsedTimer shown;
  shown.start();
  run.OnLine = [&](int done, btrv::TBTRVTable& lines) {
    if (OnLineDone) OnLineDone(done);
    // Repainting every line would cost more than the run itself.
    if (shown.elapsed() >= 100) {
      ShowLine(lines);
      // Capped, as more lines may be walked than were counted, and QProgressBar ignores values
      // outside its range.
      Progress->setValue(std::min(done, Progress->maximum()));
      QCoreApplication::processEvents();
      shown.restart();
    }
  };
  run.StopRequested = [this] { return FStop; };
  const TPreispflegeRun::TResult r = run.Run(*FLines, *FMaterial, *FServices);
  // Must go before the messages below, or their boxes would receive no clicks or keys.
  qApp->removeEventFilter(&filter);
  if (r.Empty) {
    SetRunning(false);
    Messages::ShowError(QStringLiteral("Keine Anlagenartikel angelegt!"));
    return;
  }
  try {
    if (!FLines->Eof() || r.Done > 0) ShowLine(*FLines);
  } catch (const std::exception&) {
  }
  Progress->setValue(0);
  // Stopped and failed runs pass through here too, so the buttons come back before any message
  // opens.
  SetRunning(false);
  Messages::ShowInformation(QStringLiteral("Preispflege beendet."));
  if (!r.Error.isEmpty()) Messages::ShowError(r.Error);
}

void TPreispflege::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FPosition->RestorePosition();
  SetRunning(FRunning);
}

// Closing is refused during a run because Run is still working on the tables this window owns. The
// position is saved only when the window really closes.
void TPreispflege::closeEvent(QCloseEvent* event) {
  if (FRunning) {
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

void TPreispflege::resizeEvent(QResizeEvent* event) {
  if (event) QWidget::resizeEvent(event);
  int shown = 0;
  for (QToolButton* b : {B_Beenden, B_Abbruch, B_Pflegestart})
    if (!b->isHidden()) shown += b->sizeHint().width();
  // The spacer takes what the buttons leave: 500 wide with buttons of 80 and 140 gives 500 - 220 -
  // 30 = 250, and never less than 0.
  Spacer->setFixedWidth(std::max(0, width() - shown - 30));
}
