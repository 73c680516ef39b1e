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

namespace {

// The hidden control the texts go through, as wide as the document's text column.
void PrepareTextEdit(TZRRichEdit& edit) {
  edit.hide();
  edit.setGeometry(0, 0, kRunTextWidth, kRunTextHeight);
  edit.setFrameShape(QFrame::NoFrame);
  edit.setLineWrapMode(QTextEdit::WidgetWidth);
}

// The row behind the run of rows from first on with one operator and one recipient.
int GroupEnd(const QVector<QStringList>& rows, int first) {
  int end = first + 1;
  while (end < rows.size() && TRunLogic::SameGroup(rows[first], rows[end])) ++end;
  return end;
}

}  // namespace

// What the steps of one project share: its rows, its number and how it was drawn, its pre-text,
// and what the last attempt of its transaction wrote.
struct TContractBillingRun::TProject {
  TProject(QVector<QStringList>& rows, int first, TZRRichEdit& edit)
      : Rows(rows), First(first), End(GroupEnd(rows, first)), Edit(edit) {}

  QVector<QStringList>& Rows;
  const int First, End;
  TZRRichEdit& Edit;

  QString Number, Before;  // Before: the counter before the draw, to give the number back
  bool Drawn = false;      // from the counter, not its unchanged value
  bool Marker = false;     // this run made the lock marker and removes it after the project
  bool HasPreText = false;
  QByteArray PreText;

  std::unique_ptr<TBillingProjectWriter> Writer;
  bool PreTextDone = false;
  int Written = 0;
  QStringList LeftOut;
  QVector<QPair<int, QString>> Advanced;  // row, new due date
  QString HeldKey;                        // the contract another workstation holds
  int Status = 0;
};

// One contract as read again inside the transaction.
struct TContractBillingRun::TContractMove {
  bool BilledMeanwhile = false;
  bool Advance = false;
  QString Next;
};

bool TContractBillingRun::Run(QVector<QStringList>& rows) {
  if (!StartRun()) return false;
  TZRRichEdit edit;
  PrepareTextEdit(edit);
  bool ok = true;
  for (int i = 0; ok && i < rows.size();) {
    if (OnRow) OnRow(i);
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!TRunLogic::Billable(rows[i])) {
      ++i;
      continue;
    }
    TProject project(rows, i, edit);
    ok = DrawNumber(project);
    if (ok) {
      ReadPreText(project);
      WriteInTransaction(project);
      ok = FinishProject(project);
    }
    i = project.End;
  }
  if (!FLeftOut.isEmpty()) Messages::ShowWarning(LeftOutText(FLeftOut));
  return ok;
}

bool TContractBillingRun::StartRun() {
  FInvoices = FPositions = 0;
  FProjects.clear();
  FLeftOut.clear();
  if (GetFir_Para && Open()) return true;
  Messages::ShowError(QStringLiteral(
      "Es ist ein Fehler beim Öffnen der Daten aufgetreten.\r\nEine Reorganisation der Daten könnte das Problem "
      "beheben.\r\n\r\nWenn der Fehler weiterhin auftritt, wenden Sie sich bitte an den Support."));
  return false;
}

// Steps 1 and 2: drawn until no head has the number and this workstation holds its marker.
bool TContractBillingRun::DrawNumber(TProject& p) {
  for (;;) {
    p.Number = GetFir_Para->NextCounterNumber(kRunCounter, kRunUnchanged).trimmed();
    if (p.Number.isEmpty()) return false;
    p.Drawn = p.Number != kRunUnchanged;
    p.Before = p.Drawn ? GetFir_Para->CounterBeforeDraw() : QString();
    if (p.Number.size() > kRunKeyWidth) {
      // The head's key holds ten characters: a longer number cut to them could name a
      // project that exists.
      GiveNumberBack(p);
      Messages::ShowError(QStringLiteral("Die Projektnummer \"%1\" ist länger als %2 Zeichen.\r\nDie Abrechnung "
                                         "wurde beendet.")
                              .arg(p.Number)
                              .arg(kRunKeyWidth));
      return false;
    }
    int status = 0;
    const bool taken = NumberTaken(p, status);
    if (status != 0) {
      GiveNumberBack(p);
      Messages::ShowError(NotWrittenText(p.Number, status));
      return false;
    }
    if (!taken) return true;
    if (!p.Drawn) {
      Messages::ShowError(CounterStuckText());
      return false;
    }
    Messages::ShowWarning(ExistsText(p.Number));
  }
}

bool TContractBillingRun::NumberTaken(TProject& p, int& status) {
  p.Marker = TProjectHeadStore::ReserveProjectNumber(*FFiles->Heads, p.Number, &status);
  if (p.Marker || status != 0) return false;
  if (RunHeadExists(*FFiles->Heads, p.Number)) return true;
  // No head: another workstation holds the marker, or none can be made here (which leaves the
  // number free, as for the project-data window).
  try {
    p.Marker = ZRFunctions::AcquireLockFile(p.Number);
    return !p.Marker;
  } catch (...) {
    return false;
  }
}

void TContractBillingRun::GiveNumberBack(const TProject& p) {
  if (p.Drawn) GetFir_Para->ReturnNumber(kRunCounter, p.Number, p.Before);
}

// The group's pre-text, merged once and written into each attempt of the transaction.
void TContractBillingRun::ReadPreText(TProject& p) {
  p.HasPreText = RunPreText(p.Edit, p.Rows[p.First]);
  p.PreText = p.HasPreText ? p.Edit.GetRTFText() : QByteArray();
}

// Step 3. A transaction that meets another one's file or record (80, 84, 85) is undone and
// tried again after a short wait; a contract another workstation holds is no such meeting.
void TContractBillingRun::WriteInTransaction(TProject& p) {
  for (int attempt = 0;; ++attempt) {
    p.Writer = std::make_unique<TBillingProjectWriter>(*FFiles, Options, p.Number);
    p.PreTextDone = false;
    p.Written = 0;
    p.LeftOut.clear();
    p.Advanced.clear();
    p.HeldKey.clear();
    p.Status = TLongTextStore::BeginTransaction();
    if (p.Status == 0) {
      p.Status = WriteProject(p);
      if (p.Status == 0 && p.Written > 0)
        p.Status = TLongTextStore::EndTransaction();
      else
        TLongTextStore::AbortTransaction();
    }
    FFiles->Contracts->Unlock();
    const bool busy =
        p.HeldKey.isEmpty() && (p.Status == B_CONFLICT || p.Status == B_RECORD_IN_USE || p.Status == B_FILE_IN_USE);
    if (!busy || attempt >= kRunAttempts) return;
    QThread::msleep(unsigned(QRandomGenerator::global()->bounded(50, 200)));
  }
}

// The transaction's writes: the head, each contract, the head's link to its chain. A project
// whose every contract was billed meanwhile writes nothing more and is not committed.
int TContractBillingRun::WriteProject(TProject& p) {
  if (const int s = p.Writer->WriteHead(p.Rows[p.First]); s != 0) return s;
  for (int r = p.First; r < p.End; ++r)
    if (const int s = WriteContract(p, r); s != 0) return s;
  if (p.Written == 0) return 0;
  if (const int s = p.Writer->LinkHead(); s != 0) return s;
  if (BeforeCommit) BeforeCommit(p.Number);
  return 0;
}

// One contract: read again with "Termin erhöhen", its position (the pre-text before the
// first), its new due date.
int TContractBillingRun::WriteContract(TProject& p, int r) {
  const QStringList& row = p.Rows[r];
  TContractMove move;
  if (Options.AdvanceDates) {
    if (const int s = ReadContract(p, row, move); s != 0) return s;
    if (move.BilledMeanwhile) {
      p.LeftOut << TRunLogic::ContractKey(row);
      return 0;
    }
  }
  if (const int s = WritePreTextOnce(p); s != 0) return s;
  if (const int s = p.Writer->WritePosition(p.Edit, row, p.Written + 1); s != 0) return s;
  ++p.Written;
  return move.Advance ? AdvanceContract(p, r, move.Next) : 0;
}

// The contract with a lock that does not wait: held elsewhere ends the run, a due date that is
// no longer the row's was billed meanwhile.
int TContractBillingRun::ReadContract(TProject& p, const QStringList& row, TContractMove& move) {
  TVAccess& c = *FFiles->Contracts;
  c.ClearBuffer();
  c.SetIndexNumber(0);
  RunPut(c, "Konto", RunTrimmed(row, "Konto"));
  RunPut(c, "StOrtNr", RunCell(row, "StOrtNr"));
  RunPut(c, "AnlNr", RunCell(row, "AnlNr"));
  RunPut(c, "VertragNr", RunCell(row, "VertragNr"));
  const int s = c.GetEqual(B_SINGLE_NOWAIT_LOCK);
  if (s == B_RECORD_IN_USE) {
    p.HeldKey = TRunLogic::ContractKey(row);
    return s;
  }
  // A contract that is not there any more keeps no due date to move; its position is billed
  // all the same.
  if (s == B_KEY_VALUE_NOT_FOUND || s == B_END_OF_FILE) return 0;
  if (s != 0) return s;
  if (RunGet(c, "Termin") != RunTrimmed(row, "Ver_Termin")) {
    move.BilledMeanwhile = true;
    return 0;
  }
  const auto due = ContractInterval::NextDueDate(RunGet(c, "Termin"), int(RunNumberOf(RunGet(c, "Intervall"))),
                                                 int(RunNumberOf(RunGet(c, "IntervallArt"))),
                                                 ContractInterval::TMonthEndPolicy::Overflow);
  move.Advance = due.has_value();
  if (due) move.Next = *due;
  return 0;
}

int TContractBillingRun::WritePreTextOnce(TProject& p) {
  if (p.PreTextDone) return 0;
  p.PreTextDone = true;
  if (!p.HasPreText) return 0;
  p.Edit.clear();
  p.Edit.SetRTFText(p.PreText);
  return p.Writer->WritePreText(p.Edit);
}

// The contract read and locked by ReadContract moves on to its next due date.
int TContractBillingRun::AdvanceContract(TProject& p, int r, const QString& next) {
  TVAccess& c = *FFiles->Contracts;
  RunPut(c, "Durchgef", RunTrimmed(p.Rows[r], "Ver_Termin"));
  RunPut(c, "Termin", next);
  RunPut(c, "Uebernommen", QStringLiteral("False"));
  if (const int s = c.Update(); s != 0) return s;
  p.Advanced.push_back({r, next});
  return 0;
}

// Step 4: the marker goes. A written project is counted and its rows take their new due dates
// (its warnings shown now, so that no message box kept the files held); any other gives its
// number back, and a held contract or a failed write ends the run.
bool TContractBillingRun::FinishProject(TProject& p) {
  if (p.Marker) TProjectHeadStore::ReleaseProjectNumber(p.Number);
  FLeftOut << p.LeftOut;
  if (p.Status == 0 && p.Written > 0) {
    for (const QString& w : p.Writer->Warnings) Messages::ShowWarning(w);
    ++FInvoices;
    FPositions += p.Written;
    FProjects << p.Number;
    const int ending = TRunLogic::FieldIndex(QStringLiteral("Ver_Termin"));
    for (const auto& [r, next] : p.Advanced) p.Rows[r][ending] = next;
    return true;
  }
  GiveNumberBack(p);
  if (p.Status == 0) return true;  // every contract billed meanwhile: no project
  Messages::ShowError(p.HeldKey.isEmpty() ? NotWrittenText(p.Number, p.Status) : HeldText(p.HeldKey));
  return false;
}
