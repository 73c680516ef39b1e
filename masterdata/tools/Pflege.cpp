/*
 * Brings the stored article lines up to the current prices of the material and service tables and
 * gives that run a window. Run first tries a walk over blocks of raw records and falls back to a
 * walk record by record when the table's setup rules the blocks out; both get their prices from
 * SourcePrices and compute with ApplyPriceRule. The window opens the three tables in its
 * constructor and calls Run directly, so the window lives on events processed inside the line
 * callback. B_AbbruchClick merely sets FStop, which the run reads after a line is finished.
 */
#include "Pflege.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DecimalRounding.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TableBlocks.h"
#include "TableText.h"
#include "TableDesign.h"
#include "WindowClose.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
double Round2(double value) { return DecimalRounding::RoundReal(2, value); }
}  // namespace

// The line's old EK, EP and GES do not enter the result; its Faktor does under EkUebernehmen. With
// purchase 10, factor 1.5 and quantity 3 that option gives EP 15 and GES 45. With purchase 10,
// sales 12 and quantity 3 the other gives factor 1.2 and GES 36.
void TPreispflegeLogic::ApplyPriceRule(TArticleLinePrices& line, double purchaseSource, double salesSource,
                                       TPreispflegeOption option) {
  line.EK = Round2(purchaseSource);
  if (option == TPreispflegeOption::EkUebernehmen) {
    // Multiplies the rounded EK, so that EP agrees with the purchase price stored beside it: 3.336
    // at factor 2 gives 3.34 and 6.68, where the unrounded price would give 6.67.
    line.EP = Round2(line.EK * line.Faktor);
  } else {
    line.EP = Round2(salesSource);
    // A zero on either side gives factor 1. This avoids dividing by zero, and also a stored factor
    // of 0, which would turn EP to 0 in a later run with EkUebernehmen.
    line.Faktor = (line.EK != 0 && line.EP != 0) ? line.EP / line.EK : 1.0;
  }
  // Uses the rounded EP but is not rounded itself: 0.33 times 2.5 stays 0.825.
  line.GES = line.EP * line.Menge;
}

// ---------------------------------------------------------------------------------------------

namespace {

double Number(btrv::TBTRVTable& t, const char* name) { return t.FieldByName(QLatin1String(name)).AsFloat(); }

// A field of a source file, looked up at its first use; a missing one fails there as ever.
class TSourceField {
 public:
  TSourceField(btrv::TBTRVTable& table, const char* name) : FTable(table), FName(name) {}
  btrv::TField& Get() {
    // FLooked is kept apart from the pointer so that a search that found nothing is not repeated
    // for the next line.
    if (!FLooked) {
      FField = FTable.FindField(QLatin1String(FName));
      FLooked = true;
    }
    return FField ? *FField : FTable.FieldByName(QLatin1String(FName));
  }

 private:
  btrv::TBTRVTable& FTable;
  const char* FName;
  // Points into the table and is reused for record after record, so the table's fields must not be
  // rebuilt while this object lives.
  btrv::TField* FField = nullptr;
  bool FLooked = false;
};

// Holds references and looks its fields up lazily, so the table must outlive it, and a field
// missing in a file shows up when a line first needs it.
struct TSource {
  btrv::TBTRVTable& Table;
  TSourceField Number, Purchase, Sales;
  TSource(btrv::TBTRVTable& table, const char* number, const char* purchase, const char* sales)
      : Table(table), Number(table, number), Purchase(table, purchase), Sales(table, sales) {}
};

// The source record of the number on key 0; false when there is none or its number is empty.
bool FindSource(TSource& source, const QString& konto) {
  // Key 0 is selected before the read, so the look-up does not depend on an index left set by
  // other code.
  source.Table.SetIndexName(source.Table.IndexDefs().IndexNameByNumber(0));
  if (!source.Table.GetEqual({konto})) return false;
  return !source.Number.Get().AsString().trimmed().isEmpty();
}

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01. The
// buffer must have room for four bytes.
void PutPosition(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// With a record the text is decoded from those bytes, otherwise from the table's current record.
// The bytes belong to the run's buffers, so a line handed to OnLine must not be kept beyond the
// callback.
QString TPreispflegeLine::Text(const char* field) const {
  if (!FRecord) return TrimmedText(FTable, field);
  return TStoredField(FTable, QLatin1String(field)).Text(FRecord).trimmed();
}

double TPreispflegeLine::Number(const char* field) const {
  // The leading :: reaches the helper above; without it the name would find this member function.
  if (!FRecord) return ::Number(FTable, field);
  return TStoredField(FTable, QLatin1String(field)).Number(FRecord);
}

// Built once in Run, so the field look-ups are done once and serve the whole walk.
struct TPreispflegeRun::TSources {
  TSource Material, Services;
};

// Picks the table by the line's kind, M for material and S for services, provided that kind is
// switched on for the run. Another kind, an empty number or a number without a source record gives
// false with both prices at 0.
bool TPreispflegeRun::SourcePrices(const QString& kz, const QString& konto, TSources& sources, double& purchase,
                                   double& sales) const {
  purchase = sales = 0;
  if (konto.isEmpty()) return false;
  TSource* source = nullptr;
  if (kz == QLatin1String("M") && Material)
    source = &sources.Material;
  else if (kz == QLatin1String("S") && Leistungen)
    source = &sources.Services;
  if (!source || !FindSource(*source, konto)) return false;
  purchase = source->Purchase.Get().AsFloat();
  sales = source->Sales.Get().AsFloat();
  return true;
}

TPreispflegeRun::TResult TPreispflegeRun::Run(btrv::TBTRVTable& lines, btrv::TBTRVTable& material,
                                              btrv::TBTRVTable& services) {
  TResult r;
  // A filter left on the table would hide lines from the run.
  lines.SetFiltered(false);
  lines.SetIndexName(lines.IndexDefs().IndexNameByNumber(1));
  TSources sources{{material, "M_Konto", "Einkauf", "Verkauf"}, {services, "L_Konto", "EP", "VK"}};
  // RunByBlocks returns false before it has read a line or touched r, so the record walk starts
  // from a fresh result.
  if (!RunByBlocks(lines, sources, r)) RunByRecords(lines, sources, r);
  return r;
}

void TPreispflegeRun::RunByRecords(btrv::TBTRVTable& lines, TSources& sources, TResult& r) {
  try {
    // A first line locked elsewhere stops the run like any other.
    lines.First();
  } catch (const std::exception& e) {
    // Kept apart from the empty case: a failed first read must not be reported as a file without
    // lines.
    r.Error = QString::fromUtf8(e.what());
    return;
  }
  if (lines.Eof()) {
    r.Empty = true;
    return;
  }
  try {
    for (; !lines.Eof(); lines.Next()) {
      double purchase = 0, sales = 0;
      if (SourcePrices(TrimmedText(lines, "KZ"), TrimmedText(lines, "Konto"), sources, purchase, sales)) {
        TArticleLinePrices p;
        p.Menge = Number(lines, "Menge");
        p.EK = Number(lines, "EK");
        p.Faktor = Number(lines, "Faktor");
        p.EP = Number(lines, "EP");
        p.GES = Number(lines, "GES");
        TPreispflegeLogic::ApplyPriceRule(p, purchase, sales, Option);
        // An error here, such as a lock held elsewhere, goes to the outer handler and ends the run
        // with the lines before already posted.
        lines.Edit();
        lines.FieldByName(QStringLiteral("EK")).SetAsFloat(p.EK);
        lines.FieldByName(QStringLiteral("Faktor")).SetAsFloat(p.Faktor);
        lines.FieldByName(QStringLiteral("EP")).SetAsFloat(p.EP);
        lines.FieldByName(QStringLiteral("GES")).SetAsFloat(p.GES);
        try {
          lines.Post();
        } catch (...) {
          // Takes the table out of edit mode before the error ends the walk; the rethrow keeps the
          // engine's message for r.Error.
          lines.Cancel();
          throw;
        }
        ++r.Updated;
      }
      // Counts lines without a source price too, so Done can be larger than Updated.
      ++r.Done;
      if (OnLine) OnLine(r.Done, TPreispflegeLine(lines));
      if (StopRequested && StopRequested()) {
        r.Stopped = true;
        // Leaves before Next, so the table stays on the line just handled.
        break;
      }
    }
  } catch (const std::exception& e) {
    r.Error = QString::fromUtf8(e.what());
  }
}

// Judges a line by its block copy and reads it again by position before changing it. False means
// the table is not suited and nothing was done; true means the run is over, even if it ended with
// an error in r.Error.
bool TPreispflegeRun::RunByBlocks(btrv::TBTRVTable& lines, TSources& sources, TResult& r) {
  // Whatever could make a field or a post of the dataset behave otherwise than the stored
  // bytes say keeps the run on the record walk.
  if (!TTableBlocks::Suitable(lines) || lines.ReadOnly() || lines.BeforeEdit || lines.AfterEdit ||
      lines.BeforePost || lines.AfterPost || lines.BeforeScroll || lines.AfterScroll || lines.OnCalcFields ||
      lines.OnEditError || lines.OnPostError)
    return false;
  const TStoredField kz(lines, QStringLiteral("KZ")), konto(lines, QStringLiteral("Konto")),
      menge(lines, QStringLiteral("Menge")), ek(lines, QStringLiteral("EK")), faktor(lines, QStringLiteral("Faktor")),
      ep(lines, QStringLiteral("EP")), ges(lines, QStringLiteral("GES"));
  // The prices are read from and written into the record bytes directly, so a number field that
  // does not allow this sends the run to the record walk.
  if (!kz.Valid() || !konto.Valid() || !menge.PlainNumber() || !ek.PlainNumber() || !faktor.PlainNumber() ||
      !ep.PlainNumber() || !ges.PlainNumber())
    return false;
  lines.CheckBrowseMode();

  const size_t size = lines.RecordSize();
  const int bias = lines.LockBias();
  TTableBlocks blocks(lines);
  std::vector<TTableBlocks::TRecord> records;
  std::vector<uint8_t> line(size);
  bool any = false;
  uint32_t handled = 0;    // the last line handled
  uint32_t standsOn = 0;   // where the record walk would stand after a failure
  bool failed = false;
  try {
    while (!r.Stopped && blocks.Next(records)) {
      any = true;
      for (const TTableBlocks::TRecord& stored : records) {
        double purchase = 0, sales = 0;
        // A first verdict from the block copy, which may be out of date. If it is no and the table
        // takes no locks, the line is not read again.
        bool found =
            SourcePrices(kz.Text(stored.Data).trimmed(), konto.Text(stored.Data).trimmed(), sources, purchase, sales);
        const uint8_t* shown = stored.Data;
        if (found || bias != 0) {
          // The line as it stands now, locked as the table locks its reads; the engine then
          // stands on it for the update.
          PutPosition(line.data(), stored.Position);
          // Btrieve takes the position from the first four bytes of the buffer that then receives
          // the record; length goes in as the buffer's size and comes back as the bytes read.
          uint16_t length = uint16_t(size);
          // Set before the call because CheckStatus may throw. If it does, failed stays true and
          // the cursor later goes to the line before, as this one could not be read.
          standsOn = handled;
          failed = true;
          if (lines.EngineCall(uint16_t(btrv::bGetDirect + bias), line.data(), length, lines.KeyNumber()) != 0) {
            // A status that CheckStatus lets pass means the line is gone; it is skipped and not
            // counted in Done.
            lines.CheckStatus();
            failed = false;
            continue;  // gone since its block was read
          }
          failed = false;
          // Clears what an earlier line left behind a shorter record, so that neither the
          // comparison nor the fields see foreign bytes.
          if (length < size) std::memset(line.data() + length, 0, size - length);
          // The line was changed after its block was read, so its kind and number may differ; the
          // look-up is repeated and can turn found either way.
          if (std::memcmp(line.data(), stored.Data, size) != 0)
            found = SourcePrices(kz.Text(line.data()).trimmed(), konto.Text(line.data()).trimmed(), sources,
                                 purchase, sales);
          shown = line.data();
          if (found) {
            TArticleLinePrices p;
            p.Menge = menge.Number(line.data());
            p.EK = ek.Number(line.data());
            p.Faktor = faktor.Number(line.data());
            p.EP = ep.Number(line.data());
            p.GES = ges.Number(line.data());
            TPreispflegeLogic::ApplyPriceRule(p, purchase, sales, Option);
            ek.SetNumber(line.data(), p.EK);
            faktor.SetNumber(line.data(), p.Faktor);
            ep.SetNumber(line.data(), p.EP);
            ges.SetNumber(line.data(), p.GES);
            // The line has been read by now, so after a failed update the cursor belongs on the
            // line itself, where a failed Post leaves the record walk.
            standsOn = stored.Position;
            failed = true;
            lines.EngineCall(btrv::bUpdate, line.data(), length, lines.KeyNumber());
            lines.CheckStatus();
            failed = false;
            ++r.Updated;
          }
        }
        ++r.Done;
        handled = stored.Position;
        if (OnLine) OnLine(r.Done, TPreispflegeLine(lines, shown));
        if (StopRequested && StopRequested()) {
          r.Stopped = true;
          break;
        }
      }
    }
    // Status 9 is Btrieve's end of file, the normal end of the walk; another status means that
    // lines may remain unread.
    if (!r.Stopped && blocks.Status() != 9) {
      standsOn = handled;
      failed = true;
      // Even a status the table passes over silently (the last line read vanished meanwhile)
      // must not end the run as if every line had been seen.
      lines.SetLastStatus(int16_t(blocks.Status()));
      lines.StatusError(lines.Name() + QStringLiteral(" (Status: ") + QString::number(blocks.Status()) +
                        QStringLiteral(" on ") + lines.TableName() + QStringLiteral(")"));
      failed = false;
    }
  } catch (const std::exception& e) {
    r.Error = QString::fromUtf8(e.what());
  }
  // The table's cursor where the record walk leaves it, and the locks as it leaves them: these
  // reads take none.
  const btrv::TLockFlags lockFlags = lines.LockFlags();
  lines.SetLockFlags({});
  try {
    if (!any && r.Error.isEmpty()) {
      r.Empty = true;
      lines.First();
    } else if (failed || r.Stopped) {
      // A failed engine call left its place in standsOn; a requested stop leaves the table on the
      // last line handled. Position 0 means there was no such line, and the cursor is not moved.
      const uint32_t at = failed ? standsOn : handled;
      if (at) lines.GotoPosition(at);
    } else {
      lines.Last();
    }
  } catch (const std::exception&) {
    // Only the cursor: the run's outcome stands.
  }
  // Also reached when the positioning failed, since the handler above swallows the error; the
  // table must not lose its lock flags for the next run.
  lines.SetLockFlags(lockFlags);
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// During a run: keyboard and mouse input reaches only the one button (and the window system's
// repaints go on).
class TOnlyThisButton : public QObject {
 public:
  explicit TOnlyThisButton(QWidget* button) : FButton(button) {}
  // Installed on the application, it is asked before the receiver gets the event; returning true
  // swallows it.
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
        return watched != FButton;
      default:
        return false;
    }
  }

 private:
  QWidget* FButton;
};

// Fixed to German, whatever the system's locale: 1234.5 with two decimals gives "1.234,50".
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
  // Takes the member pointer by reference, so the created edit lands in the member. E_Bez2 is
  // built by hand below because its row has no label.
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
  // Radio buttons with the same parent exclude each other, so one of the two is set from here on,
  // and the start needs to ask rbEKVK alone.
  rbEK->setChecked(true);
  form->addWidget(rbEK, 4, 2);
  form->addWidget(rbEKVK, 5, 2);
  top->addWidget(Panel, 1);

  Progress = new QProgressBar(this);
  Progress->setMaximumHeight(8);
  Progress->setTextVisible(false);
  top->addWidget(Progress);

  // A box layout rather than a QToolBar: a tool bar overrides the visibility of the widgets it
  // holds and moves what does not fit into its overflow menu, where no run could be started.
  ToolBar = new QWidget(this);
  ToolBar->setObjectName(QStringLiteral("Steuerung Auftragsservice"));
  auto* barLayout = new QHBoxLayout(ToolBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const QString& text, const QString& hint) {
    auto* b = new QToolButton(ToolBar);
    b->setText(text);
    // The part before the bar is the tool tip, the part after it the status tip; a text without a
    // bar serves as both.
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), -1));
    return b;
  };
  B_Beenden = button(QStringLiteral("Be&enden"), QStringLiteral("Datenpflege beenden!"));
  barLayout->addWidget(B_Beenden);
  // The spacer: the rest of the row, the commands after it at the right edge.
  barLayout->addStretch(1);
  B_Abbruch = button(QStringLiteral("&Abbruch"), QStringLiteral("Datenservice abbrechen!|Datenservice abberechen!"));
  barLayout->addWidget(B_Abbruch);
  B_Pflegestart =
      button(QStringLiteral("&Datenpflege starten"), QStringLiteral("Datenpflege starten!|Datenpflege starten!"));
  barLayout->addWidget(B_Pflegestart);
  top->addWidget(ToolBar);

  connect(B_Beenden, &QToolButton::clicked, this, [this] { CloseWorkingWindow(this); });
  connect(B_Abbruch, &QToolButton::clicked, this, &TPreispflege::B_AbbruchClick);
  connect(B_Pflegestart, &QToolButton::clicked, this, &TPreispflege::B_PflegestartClick);
  connect(cbxMat, &QCheckBox::clicked, this, &TPreispflege::cbxMatClick);
  // Shares the handler, which looks at both boxes whichever was clicked.
  connect(cbxLei, &QCheckBox::clicked, this, &TPreispflege::cbxMatClick);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("Datenpflege");

  // A failure here does not stop the window from appearing: FOpen stays false and the start button
  // stays disabled.
  try {
    if (!FModule) throw std::runtime_error("Das Datenmodul fehlt.");
    const std::pair<std::unique_ptr<btrv::TBTRVTable>*, std::pair<unsigned, const char*>> tables[] = {
        {&FLines, {85u, "WN_ALI"}}, {&FMaterial, {6u, "MAT_Table"}}, {&FServices, {9u, "LEI_Table"}}};
    for (const auto& [table, what] : tables) {
      *table = std::make_unique<btrv::TBTRVTable>();
      // The design has to be in place before the table is opened. File 85 holds the lines and is
      // opened for writing; the two price sources are just read.
      MasterDataTables::DesignFromDefinition(**table, what.second);
      (*table)->SetReadOnly(what.first != 85);
      FModule->OpenTableByNumber(what.first, **table);
    }
    // A line locked at another workstation stops the run at once instead of waiting for it.
    FLines->SetLockFlags({btrv::tfSingleLock});
    FOpen = true;
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
  // Outside the try, so the buttons get their first state after a failed opening as well.
  SetRunning(false);
}

TPreispflege::~TPreispflege() {
  for (auto* t : {FLines.get(), FMaterial.get(), FServices.get()}) {
    // An exception must not leave a destructor, and with a try for each table one failed Close
    // does not keep the others open. Pointers can be null when the constructor stopped early.
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

void TPreispflege::SetRunning(bool running) {
  FRunning = running;
  B_Beenden->setVisible(!running);
  B_Pflegestart->setVisible(!running);
  B_Abbruch->setVisible(running);
  Panel->setEnabled(!running);
  // Recomputes whether the start is allowed, which depends on the open tables and the boxes.
  cbxMatClick();
}

void TPreispflege::cbxMatClick() {
  B_Pflegestart->setEnabled(FOpen && (cbxMat->isChecked() || cbxLei->isChecked()));
}

void TPreispflege::ShowLine(const TPreispflegeLine& line) {
  E_Konto->setText(line.Text("Konto"));
  E_Bez1->setText(line.Text("Bez1"));
  E_Bez2->setText(line.Text("Bez2"));
  E_Einheit->setText(line.Text("Einheit"));
  E_EK->setText(German(line.Number("EK"), 2));
  E_Faktor->setText(German(line.Number("Faktor"), 3));
  E_EP->setText(German(line.Number("EP"), 2));
}

void TPreispflege::B_PflegestartClick() {
  // The method is public and can be called without the button, so the button's conditions are
  // checked again, and a second run inside a running one is refused.
  if (!FOpen || FRunning || !B_Pflegestart->isEnabled()) return;
  int total = 0;
  try {
    // The count just scales the progress bar; if it fails, total stays 0 and the run goes on.
    total = FLines->RecordCount();
  } catch (const std::exception&) {
  }
  TPreispflegeRun run;
  run.Material = cbxMat->isChecked();
  run.Leistungen = cbxLei->isChecked();
  run.Option = rbEKVK->isChecked() ? TPreispflegeOption::EkVkUebernehmen : TPreispflegeOption::EkUebernehmen;
  // An earlier aborted run leaves this true, which would stop the new run after its first line.
  FStop = false;
  SetRunning(true);
  // At least 1, because a range of 0 to 0 turns a QProgressBar into a busy indicator.
  Progress->setRange(0, std::max(total, 1));
  Progress->setValue(0);
  TOnlyThisButton filter(B_Abbruch);
  qApp->installEventFilter(&filter);
  QElapsedTimer shown;
  shown.start();
  run.OnLine = [&](int done, const TPreispflegeLine& line) {
    if (OnLineDone) OnLineDone(done);
    // Repainting every line would cost more than the run itself.
    if (shown.elapsed() >= 100) {
      ShowLine(line);
      // Lines added since the count can push done past the maximum, and the bar ignores values
      // outside its range.
      Progress->setValue(std::min(done, Progress->maximum()));
      // Queued input and repaints are handled here, so FStop can change at this point; the run
      // reads it right after the callback.
      QCoreApplication::processEvents();
      shown.restart();
    }
  };
  run.StopRequested = [this] { return FStop; };
  const TPreispflegeRun::TResult r = run.Run(*FLines, *FMaterial, *FServices);
  // Removed before the message boxes below, whose buttons the filter would cut off from input.
  qApp->removeEventFilter(&filter);
  if (r.Empty) {
    SetRunning(false);
    Messages::ShowError(QStringLiteral("Keine Anlagenartikel angelegt!"));
    return;
  }
  try {
    // The callback may have skipped the last lines because of its 100 ms interval, so the line the
    // table now stands on is shown.
    if (!FLines->Eof() || r.Done > 0) ShowLine(TPreispflegeLine(*FLines));
  } catch (const std::exception&) {
  }
  Progress->setValue(0);
  SetRunning(false);
  Messages::ShowInformation(QStringLiteral("Preispflege beendet."));
  if (!r.Error.isEmpty()) Messages::ShowError(r.Error);
}

void TPreispflege::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FPosition->RestorePosition();
  SetRunning(FRunning);
}

void TPreispflege::closeEvent(QCloseEvent* event) {
  // The run is still on the call stack and uses the window's tables and widgets, so closing has to
  // wait until it has returned.
  if (FRunning) {
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}
