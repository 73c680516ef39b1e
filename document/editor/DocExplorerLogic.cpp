/*
 * Builds two node trees out of database records: a project's documents by branch, and its lots,
 * titles and positions in chain order. The document branches are filled by range reads that set a
 * key in a cleared buffer, seek the first record at or above it and step on until the key changes.
 * The element tree follows the chain from the project's first element. Reading moves the passed
 * controls and overwrites their buffers. A failed read does not discard the tree: what was read
 * stays, and the first real error ends up in the result's Status.
 */
#include "DocExplorerLogic.h"

#include <QDate>
#include <QFileInfo>

#include "DocumentRecords.h"
#include "ProjectHeadLogic.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "btrapi.h"
#include "ZRFunctions.h"

namespace {

// Both statuses mean that the range simply ran out, so callers treat them as a normal end and not
// as an error.
bool EndOfRange(int status) { return status == B_KEY_VALUE_NOT_FOUND || status == B_END_OF_FILE; }

QString TrimmedField(const TVAccess& v, const char* name) {
  return v.FieldValue(QString::fromLatin1(name)).trimmed();
}

TDocExplorerLogic::TNode Node(const QString& text) {
  TDocExplorerLogic::TNode n;
  n.Text = text;
  return n;
}

// The register's dates are the day count since 30 December 1899 as decimal text.
QDate DayCountDate(const QString& text) {
  // Example: "45292" gives 1 January 2024, and "45292.75" the same day because the cast cuts the
  // fraction. Text that is no number, zero and negative counts give a null date.
  bool ok = false;
  const double days = text.trimmed().toDouble(&ok);
  if (!ok || days <= 0) return {};
  return QDate(1899, 12, 30).addDays(qint64(days));
}

// Called after a read loop. A status of 0, left when the loop stopped at a foreign key, changes
// nothing, and a later error does not replace an earlier one.
void Fail(int status, int& first) {
  if (!EndOfRange(status) && first == 0) first = status;
}

}  // namespace

// Searches depth first, the node itself before its children, so of several equal texts the first
// in tree order is found. The pointer leads into the tree and is valid only while the vectors
// holding the node stay unchanged.
const TDocExplorerLogic::TNode* TDocExplorerLogic::TNode::Find(const QString& text) const {
  if (Text == text) return this;
  for (const TNode& c : Children)
    if (const TNode* f = c.Find(text)) return f;
  return nullptr;
}

QStringList TDocExplorerLogic::ReadPartPayments(TVAccess& payments, const QString& projectKey,
                                                bool* belongs, int* status) {
  QStringList lines;
  if (belongs) *belongs = false;
  const QString project = projectKey.trimmed();
  payments.ClearBuffer();
  payments.SetIndexNumber(0);
  SetChainKey(payments, project, QString(), QString(), QString());
  payments.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  int s = payments.GetGreaterOrEqual();
  int count = 0;
  for (; s == 0; s = payments.GetNext()) {
    // The seek takes the next existing key, which may already belong to another project or another
    // KZ, so both are checked before a record counts.
    if (TrimmedField(payments, "KOMMNR") != project || TrimmedField(payments, "KZ") != QLatin1String("Z")) break;
    if (count == 0 && belongs) *belongs = true;
    ++count;
    const QString line = TProjectHeadLogic::PartPaymentLine(
        count, TrimmedField(payments, "R_ART"), TrimmedField(payments, "REDATUM"), TrimmedField(payments, "RECHNNR"),
        payments.FieldValue(QStringLiteral("TEILBETRAG")).trimmed().replace(',', '.').toDouble());
    if (!line.isEmpty()) lines << line;
  }
  // Leaving the loop at a foreign record also gives 0. After a real error the lines read so far
  // are still returned.
  if (status) *status = EndOfRange(s) ? 0 : s;
  return lines;
}

TDocExplorerLogic::TResult TDocExplorerLogic::LoadProject(const TVAccess& head, TVAccess* payments,
                                                          TVAccess* documents, TVAccess* tenders) {
  TResult r;
  const QString key = TrimmedField(head, "KEY");
  const QString datum = TrimmedField(head, "DATUM");
  r.Root.Text = QStringLiteral("Projekt      ") + key + QLatin1Char(' ') + datum;
  if (TrimmedField(head, "ANGEBOTSNR").isEmpty()) r.Root.Children.push_back(Node(QStringLiteral("Kommission   ") + datum));

  // The branches are filled as locals and hung under the root at the end, so their order there is
  // fixed and a branch without entries still appears.
  TNode angebot = Node(QStringLiteral("Angebot"));
  TNode auftrag = Node(QStringLiteral("Auftrag"));
  TNode ausschreibung = Node(QStringLiteral("Ausschreibung"));
  TNode baustelle = Node(QStringLiteral("Baustelle"));
  for (const char* c : {"Lieferschein", "Bestellung", "Retouren", "Abnahmen"})
    baustelle.Children.push_back(Node(QString::fromLatin1(c)));
  TNode rechnung = Node(QStringLiteral("Rechnung"));
  TNode korrespondenz = Node(QStringLiteral("Korrespondenz"));
  TNode zeichnung = Node(QStringLiteral("Zeichnung"));

  if (const QString n = TrimmedField(head, "ANGEBOTSNR"); !n.isEmpty())
    angebot.Children.push_back(Node(QStringLiteral("Angebot      ") + datum + QStringLiteral("  ") + n));
  if (const QString n = TrimmedField(head, "AUFTRAGSNR"); !n.isEmpty())
    auftrag.Children.push_back(Node(QStringLiteral("Auftrag      ") + datum + QStringLiteral("  ") + n));

  if (const QString n = TrimmedField(head, "RECHNNR"); !n.isEmpty()) {
    const QString tail = datum + QStringLiteral("  ") + n;
    // KENNZ "r" is tested first and wins over any TRECHNR.
    if (TrimmedField(head, "KENNZ") == QLatin1String("r")) {
      rechnung.Children.push_back(Node(QStringLiteral("Rep.Rechnung ") + tail));
    } else if (TrimmedField(head, "TRECHNR").toInt() < 2) {
      // An empty or non-numeric TRECHNR converts to 0, so 0 and 1 give the plain invoice node,
      // while 2 and above go to the part-payment records.
      rechnung.Children.push_back(Node(QStringLiteral("Rechnung     ") + tail));
    } else {
      bool belongs = false;
      int status = 0;
      QStringList lines;
      if (payments) lines = ReadPartPayments(*payments, key, &belongs, &status);
      Fail(status, r.Status);
      // Decided by whether records exist, not by whether lines came back. The single node from the
      // head is the fallback when there is no payments control or no record could be read.
      if (belongs) {
        for (const QString& l : lines) rechnung.Children.push_back(Node(l));
      } else {
        rechnung.Children.push_back(Node(QStringLiteral("Teilrechnung ") + tail));
      }
    }
  }
  if (const QString n = TrimmedField(head, "GUTSCHRNR"); !n.isEmpty())
    rechnung.Children.push_back(Node(QStringLiteral("Gutschrift   ") + datum + QStringLiteral("  ") + n));

  if (documents) {
    TVAccess& d = *documents;
    d.ClearBuffer();
    d.SetIndexNumber(4);
    d.SetFieldValue(QStringLiteral("Kommnr"), key);
    int s = d.GetGreaterOrEqual();
    for (; s == 0 && TrimmedField(d, "Kommnr") == key; s = d.GetNext()) {
      const QString textName = TrimmedField(d, "Textname");
      // The loop's GetNext still runs on continue, so a record without a text name is passed over
      // and the read goes on.
      if (textName.isEmpty()) continue;
      const QString file = ZRFunctions::DocumentPath(ZRFunctions::AddDocExtension(textName));
      const QString native = TPathHelper::NativePath(file);
      // The path is tested for being empty before the file system is asked; an empty one counts as
      // a missing file, and the node is still added.
      TNode n = Node(TProjectHeadLogic::DocumentNodeText(!native.isEmpty() && QFileInfo::exists(native), ZRFunctions::StripDocumentDir(file),
                                                         TrimmedField(d, "Kategorie"), DayCountDate(TrimmedField(d, "datum")),
                                                         TrimmedField(d, "betr1")));
      // Taken before GetNext moves the control, so the node keeps the position of its own record.
      n.Data = d.Position();
      korrespondenz.Children.push_back(n);
    }
    Fail(s, r.Status);
  }

  if (tenders) {
    TVAccess& t = *tenders;
    t.ClearBuffer();
    t.SetIndexNumber(0);
    t.SetFieldValue(QStringLiteral("KommNr"), key);
    int s = t.GetGreaterOrEqual();
    for (; s == 0 && TrimmedField(t, "KommNr") == key; s = t.GetNext()) {
      const QString ausNr = TrimmedField(t, "AusNr");
      if (ausNr.isEmpty()) continue;
      QString text = QStringLiteral("AusNr.  ") + ausNr;
      // A date that does not parse is left out of the text, the tender stays listed. "05.03.2024"
      // is shown as "05.03.24".
      const QDate date = QDate::fromString(TrimmedField(t, "Datum"), QStringLiteral("dd.MM.yyyy"));
      if (date.isValid()) text += QStringLiteral("  ") + date.toString(QStringLiteral("dd.MM.yy"));
      TNode n = Node(text);
      if (const QString z = TrimmedField(t, "Zuschlag"); !z.isEmpty())
        n.Children.push_back(Node(QStringLiteral("Zuschlag für Kreditor ") + z));
      ausschreibung.Children.push_back(n);
    }
    Fail(s, r.Status);
  }

  for (TNode* n : {&angebot, &auftrag, &ausschreibung, &baustelle, &rechnung, &korrespondenz, &zeichnung})
    r.Root.Children.push_back(std::move(*n));
  return r;
}

// Reads back the number that PositionTree appends to a position's text: "12 Fenster\4711" gives
// 4711. Text without a backslash, or with something other than a number in int range after it,
// gives 0, as lot and title nodes normally do.
int32_t TDocExplorerLogic::NodePosition(const QString& text) {
  const qsizetype at = text.indexOf(QLatin1Char('\\'));
  if (at < 0) return 0;
  bool ok = false;
  const int32_t n = text.mid(at + 1).trimmed().toInt(&ok);
  return ok ? n : 0;
}

TDocExplorerLogic::TResult TDocExplorerLogic::PositionTree(TVAccess& head, TVAccess& chain, TVAccess& lot,
                                                           TVAccess& title) {
  TResult r;
  r.Root.Text = TrimmedField(head, "KEY") + QLatin1Char(' ') + TrimmedField(head, "BEZEICHN");
  // Indexes into the tree: the current lot (-1 none) and the current title (-1 none, else the
  // child currentTitle of lot titleLot, or of the root when titleLot is -1). A title stays
  // current across later lots: their positions go under it until the next title.
  int currentLot = -1;
  int currentTitle = -1, titleLot = -1;
  // A head left stale by an insert in front of its first element would leave those out.
  int32_t first = TrimmedField(head, "ERSTEPOS").toInt();
  if (first != 0) first = FindFirstElement(head, chain, TrimmedField(head, "KEY"));
  if (first == 0) return r;
  TChainWalker walk(chain, first);
  // The field numbers are looked up once before the walk, so the loop does not search by name for
  // each position.
  const int kz = chain.FieldNumber(QStringLiteral("KZ"));
  const int posNr = chain.FieldNumber(QStringLiteral("POSNR"));
  const int posBez = chain.FieldNumber(QStringLiteral("POSBEZ1"));
  // The kind is one plain letter: read as its byte, without a text conversion per element.
  const TVAField* kzField = chain.FieldAt(kz);
  auto kindOf = [&]() -> char {
    // A missing KZ field or an offset beyond the buffer yields 0, which matches none of the three
    // kinds, so the element is skipped.
    if (!kzField || kzField->Offset >= chain.BufferCapacity()) return 0;
    return char(chain.Buffer()[kzField->Offset]);
  };
  while (walk.Next()) {
    const char kind = kindOf();
    if (kind == 'L') {
      // The chain's record is copied into the lot control so that its fields can be read through
      // that control's own names; whatever its buffer held before is lost. Titles are handled the
      // same way.
      lot.CopyToBuffer(chain.Buffer(), chain.RecordLength(), 0);
      r.Root.Children.push_back(Node(TrimmedField(lot, "LOSNR") + QLatin1Char(' ') + TrimmedField(lot, "L_BEZ1")));
      currentLot = int(r.Root.Children.size()) - 1;
    } else if (kind == 'T') {
      title.CopyToBuffer(chain.Buffer(), chain.RecordLength(), 0);
      // This reference is good for this step only: a later push_back on the root's children may
      // move them, which is why indexes are carried between steps.
      TNode& parent = currentLot >= 0 ? r.Root.Children[currentLot] : r.Root;
      parent.Children.push_back(Node(TrimmedField(title, "TITELNR") + QLatin1Char(' ') + TrimmedField(title, "T_BEZ1")));
      currentTitle = int(parent.Children.size()) - 1;
      titleLot = currentLot;
    } else if (kind == 'P') {
      // Under the current title, or the root before any title.
      TNode* parent = &r.Root;
      // Example: the chain L, T, L, P leaves currentLot 1 but titleLot 0 and currentTitle 0, so
      // the position goes under the first lot's title. In a chain L, P it goes directly under the
      // root, beside the lot.
      if (currentTitle >= 0) parent = &(titleLot >= 0 ? r.Root.Children[titleLot] : r.Root).Children[currentTitle];
      TNode n = Node(chain.FieldText(posNr).trimmed() + QLatin1Char(' ') + chain.FieldText(posBez).trimmed() +
                     QLatin1Char('\\') + QString::number(walk.Position()));
      // The same chain position as in the text behind the backslash, here without the need to
      // parse it.
      n.Data = walk.Position();
      parent->Children.push_back(std::move(n));
    }
  }
  // Other ends of the walk leave Status at 0. After a failed read the tree holds the elements
  // reached before it.
  if (walk.End() == TChainWalker::ceReadFailed) Fail(walk.Status(), r.Status);
  return r;
}
