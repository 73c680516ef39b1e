/*
 * Turns project records into what the selection window shows and keeps track of what the user
 * marks there. Search text is split into words and tested against the two name fields of a
 * position, while field getters supply the information panel with lines. Chain elements pass
 * through NodeText into TTreeBuilder, whose nodes then move to TMarkTree. Builder and marking
 * share one convention: the root is node 0 and parents are indices into the same vector, so nodes
 * must stay in chain order. Copy options travel between the program-wide BTRVI values and an ini
 * section.
 */
#include "ProjectSearchLogic.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "IniFile.h"

#include <QDate>
#include <QFile>
#include <QStringBuilder>

namespace ProjectSearch {

namespace {

// Text that does not parse counts as 0, so a blank or damaged field still yields a line in the
// panel.
double PsNumber(const QString& text) {
  double v = 0;
  return GermanFormat::TryStrToFloat(text, v) ? v : 0;
}

QString PsAmount(const TFieldGetter& f, const char* field) {
  return GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), PsNumber(f(QString::fromLatin1(field))));
}

// Built once on the first call and handed out by reference, as is the macron line below; the two
// frame headings from above and below.
const QString& PsUnderscores() {
  static const QString line(23, QLatin1Char('_'));
  return line;
}
const QString& PsMacrons() {
  static const QString line(23, QChar(0x00AF));
  return line;
}

// Load and Save both address the ini section through this name; if they differed, saved options
// would not be found again.
const char* const kPsSection = "PositionsKopie";

}  // namespace

// ---- position fragment search ----

QStringList SplitWords(const QString& text, bool upper) {
  // Bracketed phrases are cut out first, so they lead the list. Without `upper`, "Rohr [DN 100]
  // Stahl" gives "DN 100", "Rohr", "Stahl". Blanks are reduced beforehand, in a loop because one
  // pass over four blanks still leaves two.
  QString rest = text.trimmed();
  if (upper) rest = rest.toUpper();
  while (rest.contains(QLatin1String("  "))) rest.replace(QLatin1String("  "), QLatin1String(" "));
  QStringList words;
  for (;;) {
    const int open = rest.indexOf(QLatin1Char('['));
    if (open < 0) break;
    const int close = rest.indexOf(QLatin1Char(']'), open + 1);
    // An opening bracket without a partner ends the phrase search and stays in the rest, so "[abc"
    // is looked for literally, bracket included.
    if (close < 0) break;
    const QString phrase = rest.mid(open + 1, close - open - 1).trimmed();
    if (!phrase.isEmpty()) words << phrase;
    // Removing the phrase with its brackets lets the next round find the following pair; the
    // double blank this can leave is absorbed by SkipEmptyParts below.
    rest.remove(open, close - open + 1);
  }
  for (const QString& part : rest.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString w = part.trimmed();
    if (!w.isEmpty()) words << w;
  }
  return words;
}

bool MatchesWords(const QStringList& words, const QString& bez1, const QString& bez2, bool upper) {
  if (words.isEmpty()) return false;
  // The joining blank lets a phrase span both fields: "DN 100" is found when bez1 ends in "DN" and
  // bez2 starts with "100".
  QString text = bez1 + QLatin1Char(' ') + bez2;
  if (upper) text = text.toUpper();
  for (const QString& w : words)
    if (w.isEmpty() || !text.contains(w)) return false;
  return true;
}

QString PriceText(double value) {
  // The sign is set by hand after formatting the absolute value, so a negative amount that rounds
  // to zero, such as -0.004, shows "0,00" without a minus.
  const QString text = GermanFormat::FormatFixed(std::abs(value), 2, true);
  return value < 0 && text != QLatin1String("0,00") ? QLatin1Char('-') + text : text;
}

// ---- information panel ----

QStringList ProjectInfoLines(const TFieldGetter& f) {
  auto v = [&](const char* name) { return f(QString::fromLatin1(name)); };
  QStringList lines;
  lines << QStringLiteral("Projekt-Nr   Kunden-Nr:");
  lines << v("KEY") + QStringLiteral("         ") + v("KONTO");
  lines << QStringLiteral("Datum: ") + v("DATUM");
  if (!v("ANGEBOTSNR").trimmed().isEmpty()) lines << QStringLiteral("Angebotsnr.: ") + v("ANGEBOTSNR");
  if (!v("AUFTRAGSNR").trimmed().isEmpty()) lines << QStringLiteral("Auftragsnr.: ") + v("AUFTRAGSNR");
  if (!v("RECHNNR").trimmed().isEmpty()) {
    lines << QStringLiteral("Rechnungsnr: ") + v("RECHNNR");
    const QString rechDate = v("RechDate").trimmed();
    if (rechDate != QLatin1String("0") && !rechDate.isEmpty()) {
      // The date field holds a day number as text. A number that gives no valid date leaves the
      // label standing with nothing behind it, whereas "0" or blank drops the whole line.
      const QDate day = DateTimeUtil::ToQDate(PsNumber(rechDate));
      lines << QStringLiteral("Rechn.Datum: ") + (day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    }
  }
  const int tRechNr = GermanFormat::StrToIntDef(v("TRECHNR"), 0);
  // The number shown is one below the stored one: a stored 3 appears as 2, while 1, 0 and
  // unreadable text give no line.
  if (tRechNr > 1) lines << QStringLiteral("Teilrech.Nr.: ") + QString::number(tRechNr - 1);
  if (!v("KUNDENKEY").trimmed().isEmpty()) lines << QStringLiteral("Suchbegriff: ") + v("KUNDENKEY");
  lines << PsUnderscores() << QStringLiteral("Adresse:     ") << v("BEZEICHN") << v("STRASSE") << v("ORT");
  lines << PsMacrons() << QStringLiteral("Baustelle: ") + v("BAUSTELLE") << QStringLiteral("Betreff  :   ")
        << v("BETR1") + v("BETR2") + v("BETR3") + v("BETR4") + v("BETR5");
  return lines;
}

// Both forms share the head of the block; the tree form adds the net total from GESAMT and pads
// its labels differently. Amounts go through PsAmount, so an unreadable one is shown as zero.
QStringList PositionBlockLines(const TFieldGetter& f, TPositionBlockForm form) {
  QStringList lines;
  lines << PsUnderscores() << QStringLiteral("Position") << PsMacrons();
  lines << QStringLiteral("Nummer: ") + f(QStringLiteral("POS_KONTO"));
  lines << QStringLiteral("Lieferant: ") + f(QStringLiteral("LIEFERNR"));
  lines << QStringLiteral("Einheit: ") + f(QStringLiteral("EM"));
  lines << QStringLiteral("Zeit: ") + PsAmount(f, "ZEIT11");
  if (form == pbRow) {
    lines << QStringLiteral("Preisanteile: ") << QStringLiteral("Lohn        : ") + PsAmount(f, "NETTO11")
          << QStringLiteral("Material    : ") + PsAmount(f, "NETTO21")
          << QStringLiteral("Fremdlei.   : ") + PsAmount(f, "NETTO31")
          << QStringLiteral("Geräte      : ") + PsAmount(f, "NETTO41")
          << QStringLiteral("sonstiges   : ") + PsAmount(f, "NETTO51");
  } else {
    lines << QStringLiteral("Preis(netto):") + PsAmount(f, "GESAMT") << QStringLiteral("Lohn      : ") + PsAmount(f, "NETTO11")
          << QStringLiteral("Material  : ") + PsAmount(f, "NETTO21") << QStringLiteral("Fremdlei. : ") + PsAmount(f, "NETTO31")
          << QStringLiteral("Geräte    : ") + PsAmount(f, "NETTO41") << QStringLiteral("sonstiges: ") + PsAmount(f, "NETTO51");
  }
  return lines;
}

// ---- element tree ----

QString RootText(const QString& key, const QString& bezeichn) { return key + QLatin1Char(' ') + bezeichn; }

QString NodeText(const TTreeElement& e) {
  const char kind = char(e.Kind.unicode());
  switch (kind) {
    // Each text is put together in one piece: a large project makes thousands of them.
    case 'L':
      return e.LosNr % QLatin1Char(' ') % e.LBez1 % QLatin1Char(' ') % e.LBez2;
    case 'T':
      return TForm_Controll::LeftJustify(e.TitelNr, 12) % e.TBez1 % QLatin1Char(' ') % e.TBez2;
    case 'P':
      // Tested before the subtotal mark, so a subtotal numbered "!..." is hidden as well.
      if (e.PosNr.trimmed().startsWith(QLatin1Char('!'))) return {};
      if (e.Kennung == QLatin1String("Z")) return QStringLiteral("Zwischensumme");
      return TForm_Controll::LeftJustify(e.PosNr, 12) % e.PosBez1 % QLatin1Char(' ') % e.PosBez2 %
             QLatin1String(" | ") % GermanFormat::FormatFixed(e.Preis1, 2);
    case 'X': {
      if (!e.TextFound) return {};
      const QStringList lines = e.Text.trimmed().split(QLatin1Char('\n'));
      // value() yields an empty string for a line that does not exist, so a stored but empty text
      // still gets a node with the bare label.
      const QString first = lines.value(0).trimmed();
      const QString second = lines.value(1).trimmed();
      return QStringLiteral("Text: ") + first + QLatin1Char(' ') + second;
    }
    default:
      return {};
  }
}

void TTreeBuilder::Clear() {
  FNodes.clear();
  FCurrentLot = FCurrentTitle = -1;
  FInLot = FInTitle = false;
}

// Starts a new tree and puts the root at index 0, the value Add uses as parent when there is no
// lot or title. It has to run before Add, which refuses elements while the list is empty.
int TTreeBuilder::AddRoot(const QString& text) {
  Clear();
  TTreeNode root;
  root.Text = text;
  FNodes.push_back(root);
  return 0;
}

int TTreeBuilder::Add(const TTreeElement& e) {
  if (FNodes.empty()) return -1;
  const char kind = char(e.Kind.unicode());
  const QString text = NodeText(e);
  // A title sets its flag even when it gets no node, as the reader does.
  if (kind == 'T') FInTitle = true;
  if (text.isEmpty()) return -1;
  TTreeNode node;
  node.Text = text;
  node.Position = e.Position;
  node.ElementKind = kind;
  switch (kind) {
    case 'L': node.Kind = nkLot; node.Parent = 0; break;
    case 'T': node.Kind = nkTitle; node.Parent = FInLot ? FCurrentLot : 0; break;
    case 'P': node.Kind = nkPosition; break;
    case 'X': node.Kind = nkText; break;
    default: return -1;
  }
  // Nearest open heading wins. For root 0, lot 1, position 2, title 3, position 4, the parents of
  // nodes 1 to 4 are 0, 1, 1 and 3.
  if (kind == 'P' || kind == 'X') node.Parent = FInTitle && FCurrentTitle >= 0 ? FCurrentTitle
                                               : FInLot && FCurrentLot >= 0 ? FCurrentLot : 0;
  if (node.Parent < 0) node.Parent = 0;
  // Replaces just the picture's kind; ElementKind keeps the letter, so a supplement lot or title
  // still bounds the marking walks.
  if (e.Supplement) node.Kind = nkSupplement;
  const int index = int(FNodes.size());
  FNodes.push_back(node);
  if (kind == 'L') {
    FCurrentLot = index;
    FInLot = true;
    // A new lot closes the title of the previous one; otherwise positions directly under the new
    // lot would hang below the old title.
    FInTitle = false;
    FCurrentTitle = -1;
  } else if (kind == 'T') {
    FCurrentTitle = index;
  }
  return index;
}

std::vector<TTreeNode> TTreeBuilder::TakeNodes() {
  std::vector<TTreeNode> nodes = std::move(FNodes);
  Clear();
  return nodes;
}

// ---- marking ----

void TMarkTree::SetNodes(std::vector<TTreeNode> nodes) { FNodes = std::move(nodes); }

// Parent indices count from the start of the whole tree, so batches must be appended without gaps
// and in the order they were built.
void TMarkTree::AppendNodes(const std::vector<TTreeNode>& nodes) { FNodes.insert(FNodes.end(), nodes.begin(), nodes.end()); }

// The prefix follows Kind, not ElementKind: a title at position 4711 gives "T;4711", but as a
// supplement "P;4711".
QString TMarkTree::Entry(const TTreeNode& node) {
  QString prefix;
  switch (node.Kind) {
    case nkLot: prefix = QStringLiteral("L;"); break;
    case nkTitle: prefix = QStringLiteral("T;"); break;
    case nkText: prefix = QStringLiteral("X;"); break;
    case nkPosition:
    case nkSupplement: prefix = QStringLiteral("P;"); break;
    case nkRoot: return {};
  }
  return prefix + QString::number(node.Position);
}

// Keeps the node's flag and its entry in Markiert in step; the root has a flag but no entry. mmOn
// appends without checking for an existing mark, so forcing nodes on needs a cleared list, as in
// SetAll.
void TMarkTree::MarkNode(int i, TMarkManner manner) {
  if (i < 0 || i >= Count()) return;
  TTreeNode& node = FNodes[size_t(i)];
  const bool on = manner == mmOn || (manner == mmToggle && !node.Marked);
  if (node.Kind != nkRoot) {
    const QString entry = Entry(node);
    if (on) Markiert << entry;
    else Markiert.removeOne(entry);
  }
  node.Marked = on;
}

// Covers the elements below a lot or title by running forward to the next heading of the same or a
// higher level. In the order lot 1, title 2, position 3, title 4, position 5, lot 6, a walk from 1
// reaches 2 to 5 and one from 2 reaches 3.
void TMarkTree::Walk(int i, bool forceOff) {
  const TTreeNode& start = FNodes[size_t(i)];
  const bool lot = start.ElementKind == 'L';
  for (int j = i + 1; j < Count(); ++j) {
    const char k = FNodes[size_t(j)].ElementKind;
    if (k == 'L' || (!lot && k == 'T') || k == 0) break;
    MarkNode(j, forceOff ? mmOff : mmToggle);
  }
}

TMarkTree::TClickResult TMarkTree::MarkClick(int i) {
  TClickResult result;
  if (i < 0 || i >= Count()) {
    result.Ignored = true;
    return result;
  }
  const TTreeNode& node = FNodes[size_t(i)];
  if (Mode == smBomCopy && (node.ElementKind != 'P' || node.Marked)) {
    result.Ignored = true;
    return result;
  }
  if (Mode == smPrintSelection && (node.ElementKind == 'P' || node.ElementKind == 'X' || node.Kind == nkSupplement)) {
    // Climbs from the clicked node to just below the root and marks headings not yet marked, so a
    // printed element comes with its title and lot.
    for (int a = node.Parent; a > 0; a = FNodes[size_t(a)].Parent) {
      const TTreeNode& anc = FNodes[size_t(a)];
      if ((anc.ElementKind == 'L' || anc.ElementKind == 'T') && !anc.Marked) MarkNode(a, mmToggle);
    }
  }
  MarkNode(i, mmToggle);
  const bool nowMarked = FNodes[size_t(i)].Marked;
  if (node.ElementKind == 'L') {
    if (nowMarked) ++MarkedLots;
    else if (MarkedLots > 0) --MarkedLots;
  }
  // With lot A marked, a click on lot B raises the count to 2; the mark on B is then taken back,
  // the count returns to 1, and the elements below B stay untouched.
  if (Mode != smPrintSelection && MarkedLots > 1) {
    result.Message = QStringLiteral("Pro Kopiervorgang kann nur ein Los kopiert werden!");
    MarkNode(i, mmToggle);
    if (MarkedLots > 1) --MarkedLots;
    return result;
  }
  // When printing, unmarking a heading forces everything below it off; in the other cases each
  // element below is toggled from its own state.
  if (node.ElementKind == 'L' || node.ElementKind == 'T') Walk(i, Mode == smPrintSelection && !nowMarked);
  if (Mode == smBomCopy && node.ElementKind == 'P' && FNodes[size_t(i)].Marked) result.HandOver = true;
  return result;
}

void TMarkTree::SetAll(bool on, bool wholeTree) {
  // Also drops entries left from trees shown earlier, since Markiert outlives a change of nodes.
  Markiert.clear();
  for (int j = 1; j < Count(); ++j)
    if (wholeTree || FNodes[size_t(j)].Parent == 0) MarkNode(j, on ? mmOn : mmOff);
}

QString TMarkTree::BomEntry(int i, const QString& prefix) const {
  if (i < 0 || i >= Count()) return {};
  const TTreeNode& node = FNodes[size_t(i)];
  if (node.ElementKind != 'P' || node.Marked || node.Position == 0) return {};
  return prefix + QString::number(node.Position);
}

// ---- copy options ----

TCopyOptions TCopyOptions::Current() {
  TCopyOptions o;
  o.KopiePosFakt = BTRVI::KopiePosFakt;
  o.StdLohnAusZielProjekt = BTRVI::MitStundenlohn;
  o.KopieMitAufmass = BTRVI::MitAufmass;
  o.KopieNewFestpreis = BTRVI::NewFestpreis;
  return o;
}

// Mirror of Current: the names differ on the two sides, so a new option needs the same pairing in
// both, as well as in Load and Save.
void TCopyOptions::MakeCurrent() const {
  BTRVI::KopiePosFakt = KopiePosFakt;
  BTRVI::MitStundenlohn = StdLohnAusZielProjekt;
  BTRVI::MitAufmass = KopieMitAufmass;
  BTRVI::NewFestpreis = KopieNewFestpreis;
}

bool TCopyOptions::Load(const QString& iniFile) {
  if (!QFile::exists(iniFile)) return false;
  const TIniFile ini(iniFile);
  const QString s = QString::fromLatin1(kPsSection);
  const int fakt = ini.ReadInteger(s, QStringLiteral("KopiePosFakt"), 0);
  // Values outside 0 to 2, such as 3 or -1 from an edited file, fall back to 0.
  KopiePosFakt = fakt >= 0 && fakt <= 2 ? fakt : 0;
  StdLohnAusZielProjekt = ini.ReadBool(s, QStringLiteral("StdLohnAusZielProjekt"), false);
  KopieMitAufmass = ini.ReadBool(s, QStringLiteral("KopieMitAufmass"), false);
  KopieNewFestpreis = ini.ReadBool(s, QStringLiteral("KopieNewFestpreis"), false);
  return true;
}

bool TCopyOptions::Save(const QString& iniFile) const {
  TIniFile ini(iniFile);
  const QString s = QString::fromLatin1(kPsSection);
  bool ok = ini.WriteInteger(s, QStringLiteral("KopiePosFakt"), KopiePosFakt);
  // The write stands left of `&& ok` so that it still runs after an earlier failure; swapped, the
  // first failure would skip the remaining values.
  ok = ini.WriteBool(s, QStringLiteral("StdLohnAusZielProjekt"), StdLohnAusZielProjekt) && ok;
  ok = ini.WriteBool(s, QStringLiteral("KopieMitAufmass"), KopieMitAufmass) && ok;
  ok = ini.WriteBool(s, QStringLiteral("KopieNewFestpreis"), KopieNewFestpreis) && ok;
  return ok;
}

// No separator is inserted, so UserDataDir has to end with one for the file to land inside that
// directory.
QString OrvilanIni() { return BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini"); }
QString KZSearchIni() { return BTRVI::UserDataDir + QStringLiteral("_KZSearch.ini"); }

}  // namespace ProjectSearch
