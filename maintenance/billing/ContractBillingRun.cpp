#include "ContractBillingRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QRandomGenerator>
#include <QThread>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "BTRVIParams.h"
#include "ContractBillingLogic.h"
#include "ContractInterval.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "ProjectHeadStore.h"
#include "RichTextTools.h"
#include "TPathHelper.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFunctions.h"
#include "btrapi.h"

namespace {

using TRunLogic = TContractBillingLogic;

const QString kRunCounter = QStringLiteral("ProjNr");
const QString kRunUnchanged = QStringLiteral("00/0000");
constexpr int kRunKeyWidth = 10;  // the head's KEY and the chain's KOMMNR
constexpr int kRunAttempts = 40;
constexpr int kRunTextWidth = 536, kRunTextHeight = 500;

QString RunCell(const QStringList& row, const char* field) { return TRunLogic::Cell(row, field); }
QString RunTrimmed(const QStringList& row, const char* field) { return RunCell(row, field).trimmed(); }
void RunPut(TVAccess& a, const char* field, const QString& value) { a.SetFieldValue(QLatin1String(field), value); }
QString RunGet(const TVAccess& a, const char* field) { return a.FieldValue(QLatin1String(field)).trimmed(); }
QString RunNumber(double v) { return TVAFieldCodec::FormatNumber(v, 15); }
double RunNumberOf(const QString& text) {
  double v = 0;
  TVAFieldCodec::ParseNumber(text.trimmed(), v);
  return v;
}

std::unique_ptr<TVAccess> RunOpen(int number) {
  auto a = std::make_unique<TVAccess>();
  if (!FormControll || !FormControll->OpenTable(number, a.get()) || !a->IsOpen()) return nullptr;
  return a;
}

bool RunHeadExists(TVAccess& heads, const QString& number) {
  heads.ClearBuffer();
  heads.SetIndexNumber(6);
  RunPut(heads, "KEY", TForm_Controll::LeftJustify(number, kRunKeyWidth));
  return heads.GetEqual() == 0;
}

// The files of the run, each on a control of its own on the default client.
struct TBillingRunFiles {
  std::unique_ptr<TVAccess> Heads, Chain, ChainText, Lookup, Lines, Rich, Addresses, Customers, Contracts;
  bool Open() {
    Heads = RunOpen(17);
    Chain = RunOpen(20);
    ChainText = RunOpen(21);
    Lookup = RunOpen(20);
    Lines = RunOpen(23);
    Rich = RunOpen(24);
    Addresses = RunOpen(92);
    Customers = RunOpen(3);
    Contracts = RunOpen(78);
    return Heads && Chain && ChainText && Lookup && Lines && Rich && Addresses && Customers && Contracts;
  }
};

// The pre-text of a group: the first row's contract text form, merged for that contract.
// False when there is none (no form, a name that would leave the document folder, no file, a
// failed merge, an empty text).
bool RunPreText(TZRRichEdit& edit, const QStringList& row) {
  edit.clear();
  const QString form = RunTrimmed(row, "VFormular");
  if (form.isEmpty()) return false;
  // The form name comes from the contract: it names a file in the document folder, nothing
  // outside it.
  if (form.contains(QLatin1Char('/')) || form.contains(QLatin1Char('\\')) || form.contains(QLatin1String("..")) ||
      form.contains(QLatin1Char(':')))
    return false;
  QString name = form;
  if (!name.contains(QLatin1Char('.'))) name += QStringLiteral(".RTF");
  const QString path = TPathHelper::NativePath(ZRFunctions::DocumentPath(name));
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
  edit.SetRTFText(file.readAll());
  if (const TTemplateMerge& merge = TemplateMerge()) {
    TTemplateMergeCall call;
    call.ProjNr = RunTrimmed(row, "Konto");
    call.StOrtNr = RunTrimmed(row, "StOrtNr");
    call.AnlNr = RunTrimmed(row, "AnlNr");
    call.VertragNr = RunTrimmed(row, "VertragNr");
    call.Editor = &edit;
    merge(call);
    if (call.Failed) {
      edit.clear();
      return false;
    }
  }
  edit.TrimText();
  return !edit.toPlainText().trimmed().isEmpty();
}

// The long text of a position: the device's lines that hold something, in Arial 8.
void RunPositionText(TZRRichEdit& edit, const QStringList& row) {
  edit.clear();
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  edit.document()->setDefaultFont(font);
  edit.setCurrentFont(font);
  QStringList lines;
  for (const char* f : {"Anl_Bez1", "Anl_Bez2", "Anl_Type"})
    if (!RunTrimmed(row, f).isEmpty()) lines << RunCell(row, f);
  QTextCursor c(edit.document());
  QTextCharFormat format;
  format.setFont(font);
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) c.insertBlock();
    c.insertText(lines[i], format);
  }
}

// One project's writes inside its transaction; every status is returned, 0 for done.
class TBillingProjectWriter {
 public:
  TBillingProjectWriter(TBillingRunFiles& files, const TContractBillingRun::TOptions& options, const QString& number)
      : F(files), O(options), FNumber(number), FKey(TForm_Controll::LeftJustify(number, kRunKeyWidth)) {}

  QStringList Warnings;
  int32_t HeadPosition = 0;

  int WriteHead(const QStringList& row) {
    TVAccess& h = *F.Heads;
    h.ClearBuffer();
    RunPut(h, "DATUM", O.ProjectDate);
    RunPut(h, "KENNZ", QStringLiteral("w"));
    RunPut(h, "AUFEBENE", QStringLiteral("1"));
    const QString recipient = RunTrimmed(row, "RechKonto");
    TVAccess& c = *F.Customers;
    c.ClearBuffer();
    c.SetIndexNumber(0);
    RunPut(c, "KZ", QStringLiteral("D"));
    RunPut(c, "Konto", recipient);
    const int found = c.GetEqual();
    if (found != 0 && found != B_KEY_VALUE_NOT_FOUND && found != B_END_OF_FILE) return found;
    // Without the customer's record its key and copies stay unwritten: nothing of another
    // customer's record reaches the project.
    if (found == 0) {
      RunPut(h, "KUNDENKEY", RunGet(c, "Key"));
      RunPut(h, "REC_KOPIE", RunGet(c, "Rec_Kopie"));
    }
    RunPut(h, "KONTO", recipient);
    RunPut(h, "KEY", FKey);

    int status = 0;
    const bool addressExists =
        TProjectHeadStore::HasProjectAddress(*F.Addresses, FNumber, BTRVI::FibuMandant, &status);
    if (status != 0) return status;
    if (addressExists) Warnings << TContractBillingRun::AddressExistsText(FNumber);

    const bool composed = O.ComposeAddress && RunTrimmed(row, "BetreiberNr") != recipient;
    const QStringList lines = composed ? QStringList{RunCell(row, "BetreiberName1"), RunCell(row, "BetreiberName2"),
                                                     RunCell(row, "RechName1"), RunCell(row, "RechName2")}
                                       : QStringList{RunCell(row, "RechName1"), RunCell(row, "RechName2"),
                                                     RunCell(row, "RechName3"), RunCell(row, "RechName4")};
    const char* headLines[] = {"ANREDE", "BEZEICHN", "BRANCHE", "POSTFACH"};
    for (int i = 0; i < 4; ++i) RunPut(h, headLines[i], lines[i]);
    RunPut(h, "STRASSE", RunCell(row, "RechStrasse"));
    RunPut(h, "ORT", RunCell(row, "RechOrt"));
    if (!addressExists) {
      TVAccess& a = *F.Addresses;
      a.ClearBuffer();
      RunPut(a, "KZ", QStringLiteral("P"));
      RunPut(a, "Konto", FNumber);
      RunPut(a, "Index", QString::number(BTRVI::FibuMandant));
      const char* names[] = {"Name1", "Name2", "Name3", "Name4"};
      for (int i = 0; i < 4; ++i) RunPut(a, names[i], lines[i]);
      RunPut(a, "Strasse", RunCell(row, "RechStrasse"));
      RunPut(a, "Ort", RunCell(row, "RechOrt"));
      if (const int s = a.Insert(); s != 0) Warnings << TContractBillingRun::AddressFailedText(FNumber, s);
    }

    RunPut(h, "VOB_RECHN", QStringLiteral("False"));
    RunPut(h, "DRSTAT", QStringLiteral("0"));
    for (const char* f : {"FESTON1", "FESTON2", "FESTON3"}) RunPut(h, f, QStringLiteral("False"));
    if (O.Subjects == 0) {
      RunPut(h, "BETR1", QStringLiteral("Ihre Bestellung: ") + RunCell(row, "BetreiberNr"));
      const bool firstLines = BTRVI::Anschrift12 == 1;
      RunPut(h, "BETR2", RunCell(row, firstLines ? "BetreiberName1" : "BetreiberName2"));
      RunPut(h, "BETR3", RunCell(row, firstLines ? "BetreiberName2" : "BetreiberName3"));
      RunPut(h, "BETR4", RunCell(row, "BetreiberStrasse"));
      RunPut(h, "BETR5", RunCell(row, "BetreiberOrt"));
    } else if (O.Subjects == 1) {
      RunPut(h, "BETR1", RunCell(row, "Sto_Bez1"));
      RunPut(h, "BETR2", RunCell(row, "Sto_Bez2"));
      RunPut(h, "BETR3", RunCell(row, "Sto_Strasse"));
      RunPut(h, "BETR4", RunCell(row, "Sto_Ort"));
      RunPut(h, "BETR5", QString());
    }
    if (O.OperatorInSite) RunPut(h, "BAUSTELLE", RunCell(row, "BetreiberNr"));
    const TGetFir_Para::TFaktoren factors = GetFir_Para->GetFaktoren();
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= 3; ++i) {
        h.SetFieldValue(QStringLiteral("FAKTOR%1%2").arg(j).arg(i), RunNumber(factors[size_t(j - 1)][size_t(i - 1)]));
        h.SetFieldValue(QStringLiteral("MULTIPL%1%2").arg(j).arg(i), QStringLiteral("1"));
      }
    RunPut(h, "MWST", RunNumber(BTRVI::MwStSaetze[1]));
    RunPut(h, "MwSt7", RunNumber(BTRVI::MwStSaetze[2]));
    RunPut(h, "TRECHNR", QStringLiteral("1"));
    RunPut(h, "EURO_JN", QStringLiteral("True"));
    RunPut(h, "W_DBType", QStringLiteral("1"));
    RunPut(h, "W_Agb", QStringLiteral("1"));
    if (BTRVI::MitCU) RunPut(h, "KUPFERWERT", RunNumber(BTRVI::DELNotierung));
    RunPut(h, "PosAbstand", QString::number(BTRVI::Zeilenabstand));
    double wage = 0, overheadPercent = 0, overheadAmount = 0;
    GetFir_Para->GetLohnKalkulation(wage, overheadPercent, overheadAmount);
    FWage = wage;
    for (const char* f : {"ANGEBLOHN1", "ANGEBLOHN2", "ANGEBLOHN3"}) RunPut(h, f, RunNumber(wage));
    RunPut(h, "GEMKOSTEN", RunNumber(overheadPercent));
    RunPut(h, "GEMKOSTENDM", RunNumber(overheadAmount));
    RunPut(h, "ERSTEPOS", QStringLiteral("0"));
    if (const int s = h.Insert(); s != 0) return s;
    HeadPosition = h.Position();
    return 0;
  }

  // The pre-text element "V" and its text "T", keyed by its own record position.
  int WritePreText(TZRRichEdit& edit) {
    TVAccess& t = *F.ChainText;
    t.ClearBuffer();
    RunPut(t, "KZ", QStringLiteral("V"));
    RunPut(t, "KENNUNG", QStringLiteral("T"));
    RunPut(t, "KOMMNR", FKey);
    RunPut(t, "TDATUM", O.ProjectDate);
    RunPut(t, "ART", QStringLiteral("0"));
    RunPut(t, "TXP_NACHTRAG", QStringLiteral("FALSE"));
    const int height = richtext::DocumentTextHeight(edit.document(), kRunTextWidth);
    RunPut(t, "DUMMY1", QString::number(height & 0xff));
    RunPut(t, "DUMMY2", QString::number((height >> 8) & 0xff));
    int32_t position = 0;
    if (const int s = Append(t, &position, true); s != 0) return s;
    edit.SaveToTables(F.Rich.get(), F.Lines.get(), true, QLatin1Char('T'), FNumber, QString::number(position),
                      QString(), QString());
    return edit.LastStatus();
  }

  int WritePosition(TZRRichEdit& edit, const QStringList& row, int number) {
    TVAccess& p = *F.Chain;
    p.ClearBuffer();
    const QString preis = RunNumber(RunNumberOf(RunCell(row, "Ver_Preis")));
    const QString lot = TForm_Controll::JustifyKey(QStringLiteral(" "), 2);
    const QString title = TForm_Controll::JustifyKey(QStringLiteral(" "), 10);
    const QString posNr = TForm_Controll::JustifyKey(QString::number(number), 10);
    RunPut(p, "KZ", QStringLiteral("P"));
    RunPut(p, "KOMMNR", FKey);
    RunPut(p, "LOSNR", lot);
    RunPut(p, "TITELNR", title);
    RunPut(p, "POSNR", posNr);
    RunPut(p, "ART", QStringLiteral("0"));
    RunPut(p, "KENNUNG", QStringLiteral("X"));
    RunPut(p, "EM", QStringLiteral("Stück"));
    RunPut(p, "TDATUM", O.ProjectDate);
    RunPut(p, "POSBEZ1", RunCell(row, "Ver_Bezeichnung"));
    RunPut(p, "POSBEZ2", TContractBillingRun::PeriodText(row));
    RunPut(p, "MENGE01", QStringLiteral("1"));
    RunPut(p, "GRUPPE", QStringLiteral("WART"));
    RunPut(p, "STATDR", QStringLiteral("0"));
    RunPut(p, "NACHTRAG", QStringLiteral("False"));
    RunPut(p, "POS_KONTO", QString());
    RunPut(p, "MWST", QStringLiteral("1"));
    RunPut(p, "Ausgeschrieben", QStringLiteral("0"));
    RunPut(p, "AusNrID", QStringLiteral("0"));
    for (int i = 1; i <= 3; ++i) {
      p.SetFieldValue(QStringLiteral("KALKON%1").arg(i), QStringLiteral("False"));
      p.SetFieldValue(QStringLiteral("VKON%1").arg(i), QStringLiteral("False"));
      p.SetFieldValue(QStringLiteral("FESTON%1").arg(i), QStringLiteral("True"));
      p.SetFieldValue(QStringLiteral("STDLOHN%1").arg(i), RunNumber(FWage));
      p.SetFieldValue(QStringLiteral("PREIS%1").arg(i), preis);
      p.SetFieldValue(QStringLiteral("NETTO5%1").arg(i), preis);
      for (int j = 1; j <= 5; ++j) {
        p.SetFieldValue(QStringLiteral("ZEIT%1%2").arg(j).arg(i), QStringLiteral("0"));
        p.SetFieldValue(QStringLiteral("FAKTOR%1%2").arg(j).arg(i), QStringLiteral("1"));
      }
    }
    RunPut(p, "PREISEINH", QStringLiteral("1"));
    RunPut(p, "EPREIS", QStringLiteral("0"));
    RunPut(p, "GESAMT", preis);
    if (const int s = Append(p, nullptr, false); s != 0) return s;
    RunPositionText(edit, row);
    edit.SaveToTables(F.Rich.get(), F.Lines.get(), true, QLatin1Char('X'), FNumber, posNr.trimmed(), QString(),
                      QString());
    return edit.LastStatus();
  }

  // The head points at the first element of its chain.
  int LinkHead() {
    TVAccess& h = *F.Heads;
    h.SetPosition(HeadPosition);
    if (const int s = h.GetDirect(); s != 0) return s;
    RunPut(h, "ERSTEPOS", QString::number(FFirst));
    return h.Update();
  }

 private:
  // Appends the filled element behind the last one: its own position into SELBST (and, for a
  // text element, POSNR), the link from the one before.
  int Append(TVAccess& view, int32_t* position, bool numberedBySelf) {
    RunPut(view, "VOR", QString::number(FLast));
    RunPut(view, "NAECHST", QStringLiteral("0"));
    RunPut(view, "SELBST", QStringLiteral("0"));
    if (numberedBySelf) RunPut(view, "POSNR", QStringLiteral("0"));
    if (const int s = view.Insert(); s != 0) return s;
    const int32_t self = view.Position();
    RunPut(view, "SELBST", QString::number(self));
    if (numberedBySelf) RunPut(view, "POSNR", QString::number(self));
    if (const int s = view.Update(); s != 0) return s;
    if (FLast != 0) {
      TVAccess& l = *F.Lookup;
      l.SetPosition(FLast);
      if (const int s = l.GetDirect(); s != 0) return s;
      RunPut(l, "NAECHST", QString::number(self));
      if (const int s = l.Update(); s != 0) return s;
    } else {
      FFirst = self;
    }
    FLast = self;
    if (position) *position = self;
    return 0;
  }

  TBillingRunFiles& F;
  const TContractBillingRun::TOptions& O;
  QString FNumber, FKey;
  double FWage = 0;
  int32_t FFirst = 0, FLast = 0;
};

enum class TBillingProjectResult { Written, Empty, Held, Failed };

}  // namespace

struct TContractBillingRun::TFiles : TBillingRunFiles {};

TContractBillingRun::TContractBillingRun() = default;
TContractBillingRun::~TContractBillingRun() = default;

bool TContractBillingRun::Open() {
  if (FFiles) return true;
  auto files = std::make_unique<TFiles>();
  if (!files->Open()) return false;
  FFiles = std::move(files);
  return true;
}

// ---- texts -------------------------------------------------------------------------------------

QString TContractBillingRun::ExistsText(const QString& number) {
  return QStringLiteral("Ein Projekt mit der Nr. \"") + number.trimmed() +
         QStringLiteral("\" ist schon vorhanden!\rEine andere Projektnummer wird vergeben!");
}
QString TContractBillingRun::CounterStuckText() {
  return QStringLiteral("Der Zähler \"ProjNr\" im Firmenstamm kann nicht weitergezählt werden.");
}
QString TContractBillingRun::HeldText(const QString& key) {
  return QStringLiteral("Der Vertrag ") + key +
         QStringLiteral(" wird an einem anderen Arbeitsplatz bearbeitet.\r\nDie Abrechnung wurde bei diesem Vertrag beendet.");
}
QString TContractBillingRun::LeftOutText(const QStringList& keys) {
  return QStringLiteral("Diese Verträge wurden inzwischen an einem anderen Arbeitsplatz abgerechnet und nicht noch "
                        "einmal berechnet:\r\n") +
         keys.join(QStringLiteral(", "));
}
QString TContractBillingRun::NotWrittenText(const QString& number, int status) {
  return QStringLiteral("Das Projekt \"") + number.trimmed() +
         QStringLiteral("\" konnte nicht geschrieben werden (Status: %1).\r\nDie Abrechnung wurde beendet.").arg(status);
}
QString TContractBillingRun::ClosingText(int invoices, int positions, const QString& projectDate) {
  return QStringLiteral("Die Projekte wurden erstellt!\r\n\r\nAnzahl Rechnungen: %1\r\nAnzahl Positionen: %2\r\n"
                        "Projektdatum: %3")
      .arg(invoices)
      .arg(positions)
      .arg(projectDate);
}
QString TContractBillingRun::AddressExistsText(const QString& number) {
  return QStringLiteral("Achtung: Es existiert bereits eine erweiterte Projektadresse für Projekt \"") +
         number.trimmed() + QStringLiteral("\".");
}
QString TContractBillingRun::AddressFailedText(const QString& number, int status) {
  return QStringLiteral("Achtung: Erweiterte Adresse für Projekt \"") + number.trimmed() +
         QStringLiteral("\" konnte nicht gespeichert werden (Status: %1).").arg(status);
}

QString TContractBillingRun::NextDueDate(const QStringList& row) {
  const QString termin = RunTrimmed(row, "Ver_Termin");
  const auto next = ContractInterval::NextDueDate(termin, int(RunNumberOf(RunCell(row, "Ver_Intervall"))),
                                                  int(RunNumberOf(RunCell(row, "Ver_IntervallArt"))),
                                                  ContractInterval::TMonthEndPolicy::Overflow);
  return next ? *next : termin;
}

QString TContractBillingRun::PeriodText(const QStringList& row) {
  return RunTrimmed(row, "Ver_Termin") + QStringLiteral(" - ") + NextDueDate(row);
}

// ---- the run -----------------------------------------------------------------------------------

bool TContractBillingRun::Run(QVector<QStringList>& rows) {
  FInvoices = FPositions = 0;
  FProjects.clear();
  FLeftOut.clear();
  if (!GetFir_Para || !Open()) {
    Messages::ShowError(QStringLiteral(
        "Es ist ein Fehler beim Öffnen der Daten aufgetreten.\r\nEine Reorganisation der Daten könnte das Problem "
        "beheben.\r\n\r\nWenn der Fehler weiterhin auftritt, wenden Sie sich bitte an den Support."));
    return false;
  }
  TBillingRunFiles& files = *FFiles;
  TZRRichEdit edit;
  edit.hide();
  edit.setGeometry(0, 0, kRunTextWidth, kRunTextHeight);
  edit.setFrameShape(QFrame::NoFrame);
  edit.setLineWrapMode(QTextEdit::WidgetWidth);
  const int ending = TRunLogic::FieldIndex(QStringLiteral("Ver_Termin"));

  // The next free number: drawn until no head has it and this workstation holds its marker.
  // Marker: whether this run made it (to be removed after the project).
  auto draw = [&](QString& number, QString& before, bool& drawn, bool& marker) -> bool {
    for (;;) {
      number = GetFir_Para->NextCounterNumber(kRunCounter, kRunUnchanged).trimmed();
      if (number.isEmpty()) return false;
      drawn = number != kRunUnchanged;
      before = drawn ? GetFir_Para->CounterBeforeDraw() : QString();
      if (number.size() > kRunKeyWidth) {
        // The head's key holds ten characters: a longer number cut to them could name a
        // project that exists.
        if (drawn) GetFir_Para->ReturnNumber(kRunCounter, number, before);
        Messages::ShowError(QStringLiteral("Die Projektnummer \"%1\" ist länger als %2 Zeichen.\r\nDie Abrechnung "
                                           "wurde beendet.")
                                .arg(number)
                                .arg(kRunKeyWidth));
        return false;
      }
      int status = 0;
      bool taken = false;
      marker = TProjectHeadStore::ReserveProjectNumber(*files.Heads, number, &status);
      if (status != 0) {
        if (drawn) GetFir_Para->ReturnNumber(kRunCounter, number, before);
        Messages::ShowError(NotWrittenText(number, status));
        return false;
      }
      if (!marker) {
        if (RunHeadExists(*files.Heads, number)) {
          taken = true;
        } else {
          // No head: another workstation holds the marker, or none can be made here (which
          // leaves the number free, as for the project-data window).
          try {
            marker = ZRFunctions::AcquireLockFile(number);
            taken = !marker;
          } catch (...) {
            taken = false;
          }
        }
      }
      if (!taken) return true;
      if (!drawn) {
        Messages::ShowError(CounterStuckText());
        return false;
      }
      Messages::ShowWarning(ExistsText(number));
    }
  };

  bool ok = true;
  int i = 0;
  while (i < rows.size()) {
    if (OnRow) OnRow(i);
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!TRunLogic::Billable(rows[i])) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < rows.size() && TRunLogic::SameGroup(rows[i], rows[end])) ++end;

    QString number, before;
    bool drawn = false, marker = false;
    if (!draw(number, before, drawn, marker)) {
      ok = false;
      break;
    }
    const bool hasPreText = RunPreText(edit, rows[i]);
    const QByteArray preText = hasPreText ? edit.GetRTFText() : QByteArray();

    std::unique_ptr<TBillingProjectWriter> writer;
    QStringList leftOut;
    QVector<QPair<int, QString>> advanced;  // row, new due date
    QString heldKey;
    int written = 0;
    auto work = [&]() -> int {
      if (int s = writer->WriteHead(rows[i]); s != 0) return s;
      bool preTextDone = false;
      TVAccess& c = *files.Contracts;
      for (int r = i; r < end; ++r) {
        const QStringList& row = rows[r];
        bool advance = false;
        QString next;
        if (Options.AdvanceDates) {
          c.ClearBuffer();
          c.SetIndexNumber(0);
          RunPut(c, "Konto", RunTrimmed(row, "Konto"));
          RunPut(c, "StOrtNr", RunCell(row, "StOrtNr"));
          RunPut(c, "AnlNr", RunCell(row, "AnlNr"));
          RunPut(c, "VertragNr", RunCell(row, "VertragNr"));
          const int s = c.GetEqual(B_SINGLE_NOWAIT_LOCK);
          if (s == B_RECORD_IN_USE) {
            heldKey = TRunLogic::ContractKey(row);
            return s;
          }
          if (s == 0) {
            if (RunGet(c, "Termin") != RunTrimmed(row, "Ver_Termin")) {
              leftOut << TRunLogic::ContractKey(row);
              continue;
            }
            const auto due = ContractInterval::NextDueDate(RunGet(c, "Termin"), int(RunNumberOf(RunGet(c, "Intervall"))),
                                                           int(RunNumberOf(RunGet(c, "IntervallArt"))),
                                                           ContractInterval::TMonthEndPolicy::Overflow);
            advance = due.has_value();
            if (due) next = *due;
          } else if (s != B_KEY_VALUE_NOT_FOUND && s != B_END_OF_FILE) {
            return s;
          }
          // A contract that is not there any more keeps no due date to move; its position
          // is billed all the same.
        }
        if (!preTextDone) {
          preTextDone = true;
          if (hasPreText) {
            edit.clear();
            edit.SetRTFText(preText);
            if (int s2 = writer->WritePreText(edit); s2 != 0) return s2;
          }
        }
        if (int s2 = writer->WritePosition(edit, row, written + 1); s2 != 0) return s2;
        ++written;
        if (advance) {
          RunPut(c, "Durchgef", RunTrimmed(row, "Ver_Termin"));
          RunPut(c, "Termin", next);
          RunPut(c, "Uebernommen", QStringLiteral("False"));
          if (int s2 = c.Update(); s2 != 0) return s2;
          advanced.push_back({r, next});
        }
      }
      if (written == 0) return 0;
      if (int s = writer->LinkHead(); s != 0) return s;
      if (BeforeCommit) BeforeCommit(number);
      return 0;
    };
    // A transaction that meets another one's file or record (80, 84, 85) is undone and tried
    // again after a short wait; a contract another workstation holds is no such meeting.
    int status = 0;
    for (int attempt = 0;; ++attempt) {
      writer = std::make_unique<TBillingProjectWriter>(files, Options, number);
      leftOut.clear();
      advanced.clear();
      heldKey.clear();
      written = 0;
      status = TLongTextStore::BeginTransaction();
      if (status == 0) {
        status = work();
        if (status == 0 && written > 0)
          status = TLongTextStore::EndTransaction();
        else
          TLongTextStore::AbortTransaction();
      }
      files.Contracts->Unlock();
      const bool busy = heldKey.isEmpty() && (status == B_CONFLICT || status == B_RECORD_IN_USE || status == B_FILE_IN_USE);
      if (!busy || attempt >= kRunAttempts) break;
      QThread::msleep(unsigned(QRandomGenerator::global()->bounded(50, 200)));
    }
    if (marker) TProjectHeadStore::ReleaseProjectNumber(number);
    FLeftOut << leftOut;
    TBillingProjectResult result = TBillingProjectResult::Written;
    if (status != 0)
      result = heldKey.isEmpty() ? TBillingProjectResult::Failed : TBillingProjectResult::Held;
    else if (written == 0)
      result = TBillingProjectResult::Empty;
    if (result != TBillingProjectResult::Written && drawn) GetFir_Para->ReturnNumber(kRunCounter, number, before);
    if (result == TBillingProjectResult::Written) {
      // Shown after the transaction, so that no message box keeps the files held.
      for (const QString& w : writer->Warnings) Messages::ShowWarning(w);
      ++FInvoices;
      FPositions += written;
      FProjects << number;
      for (const auto& [r, next] : advanced) rows[r][ending] = next;
    } else if (result == TBillingProjectResult::Held) {
      Messages::ShowError(HeldText(heldKey));
      ok = false;
      break;
    } else if (result == TBillingProjectResult::Failed) {
      Messages::ShowError(NotWrittenText(number, status));
      ok = false;
      break;
    }
    i = end;
  }
  if (!FLeftOut.isEmpty()) Messages::ShowWarning(LeftOutText(FLeftOut));
  return ok;
}
