/*
 * Turns the document register into a tree model of a root, groups and documents, without any
 * widget. SetView and SetAccountFilter come first; Build then picks the view's index, reads the
 * register once from start to end and opens a new group whenever the group value changes. The
 * builder works on the caller's table, so the register's index and position are different
 * afterwards. Each document node carries a bookmark and a file name, from which NodeFileExists
 * later works without touching the register.
 */
#include "DocumentTree.h"

#include "TPathHelper.h"
#include "ZRFunctionsLib.h"

#include <QDate>
#include <QFileInfo>

#include <cmath>

namespace archivon {

namespace {
const QString kSep = QStringLiteral(" | ");
// Indexed by the view number, for the three account views only; each use tests FView <=
// dvMitarbeiter first, since a higher view would read past the end.
const char kViewKind[] = {'D', 'K', 'P'};
// One entry per view in TDocView order. The account views share index "0" and are told apart by
// their kind letter.
const char* const kViewIndex[] = {"0", "0", "0", "4", "5", "3"};
}  // namespace

QStringList DocViewNames() {
  return {QStringLiteral("Kunden"),   QStringLiteral("Lieferanten"), QStringLiteral("Mitarbeiter"),
          QStringLiteral("Projekte"), QStringLiteral("Kategorie"),   QStringLiteral("Datum")};
}

QString DocViewName(int view) { return view >= 0 && view < DocViewCount ? DocViewNames().at(view) : QString(); }

// The fraction is the time of day and is floored away: "45292.75" counts 45292 days from
// 30.12.1899 and gives "01.01.2024". Empty text fails the conversion and gets the placeholder.
QString FormatDocDate(const QString& dayCountText) {
  bool ok = false;
  const double days = dayCountText.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(days)) return QStringLiteral("(Kein Datum)");
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
  if (!date.isValid()) return QStringLiteral("(Kein Datum)");
  return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString TDocTreeBuilder::Text(const char* field) const { return FDoc.FieldByName(QLatin1String(field)).AsString(); }

// FFound is cleared first, so a closed register or a failed search never leaves the result of an
// earlier view behind.
bool TDocTreeBuilder::SelectViewIndex() {
  FFound = false;
  if (!FDoc.Active()) return false;
  FDoc.SetIndexName(QLatin1String(kViewIndex[FView]));
  const QVariantList key = FView <= dvMitarbeiter ? QVariantList{QString(QLatin1Char(kViewKind[FView]))}
                                                  : QVariantList{QString()};
  FFound = FDoc.GetGreaterOrEqual(key);
  return FFound;
}

bool TDocTreeBuilder::RecordMatchesView() const {
  if (!FFound) return false;
  if (FView > dvMitarbeiter) return true;
  // The letters have no terminating null between them, hence the explicit length of 1.
  return Text("KZ") == QLatin1String(&kViewKind[FView], 1);
}

int TDocTreeBuilder::Build(QStandardItemModel& model, QStringList* categories, QStringList* salutations,
                           const TProgress& progress, int* total) {
  model.clear();
  if (categories) categories->clear();
  if (salutations) salutations->clear();
  // The root is added before the register is tested, so the model has a first row even when
  // nothing can be read.
  auto* root = new QStandardItem(DocViewName(FView));
  root->setEditable(false);
  root->setData(int(niNone), DocStateImageRole);
  model.appendRow(root);
  if (total) *total = 0;
  if (!FDoc.Active()) return 0;

  // The walk only reads: a register opened with record locks (as a new file is) would lock
  // every entry in turn, wait on one that another workstation edits and keep the last one
  // locked after the build.
  struct TNoLocks {
    btrv::TBTRVTable& Table;
    const btrv::TLockFlags Flags;
    // Restores the caller's lock flags on every way out, including the early return below and an
    // exception.
    ~TNoLocks() { Table.SetLockFlags(Flags); }
  } noLocks{FDoc, FDoc.LockFlags()};
  FDoc.SetLockFlags({});
  SelectViewIndex();
  // The walk starts at the first record of the index, not at the one SelectViewIndex found; only
  // its FFound result is used further on.
  FDoc.First();
  const int count = FDoc.RecordCount();
  if (total) *total = count;
  if (progress && !progress(0, count)) return 0;
  const bool accountView = FView <= dvMitarbeiter;
  int walked = 0;
  QString previous = QStringLiteral("-");
  QStandardItem* group = nullptr;
  // The fields looked up once for the walk.
  auto field = [this](const char* name) { return &FDoc.FieldByName(QLatin1String(name)); };
  btrv::TField *fKZ = field("KZ"), *fKonto = field("konto"), *fKommnr = field("Kommnr"), *fKategorie = field("Kategorie"),
               *fSecond = field(accountView ? "Name2" : "key"), *fAnrede = field("anrede"), *fDatum = field("datum"),
               *fTextname = field("Textname");
  const QString kind = FView <= dvMitarbeiter ? QString(QLatin1Char(kViewKind[FView])) : QString();
  for (; !FDoc.Eof(); FDoc.Next()) {
    ++walked;
    // A stop here leaves the tree with the nodes made so far; the current record is already
    // counted in the result.
    if (walked % 10 == 0 && progress && !progress(walked, count)) break;
    if (!FFound || (accountView && fKZ->AsString() != kind)) continue;  // RecordMatchesView
    QString account = fKonto->AsString().trimmed();
    // Compared before the placeholder is put in, so a record without a number never matches a
    // filter key.
    if (FFilterOn && !FFilterKey.isEmpty() && account != FFilterKey) continue;
    if (account.isEmpty()) account = QStringLiteral("(ohne Nummer)");
    QString project = fKommnr->AsString().trimmed();
    if (project.isEmpty()) project = QStringLiteral("(ohne Projekt)");
    const QString categoryText = fKategorie->AsString().trimmed();
    QString category = categoryText;
    if (category.isEmpty()) category = QStringLiteral("(ohne Kategorie)");
    QString second;  // Name2 in the account views, key in the others
    if (accountView) {
      second = fSecond->AsString().trimmed();
      if (second.isEmpty()) second = QStringLiteral("-");
    } else {
      second = fSecond->AsString().trimmed();
      if (second.isEmpty()) second = QStringLiteral("(ohne Key)");
    }
    const QByteArray bookmark = FDoc.GetBookmark();
    if (categories) {
      // Uses the text as stored, not the placeholder, so "(ohne Kategorie)" never becomes a choice
      // in the list. Records skipped above add nothing.
      if (!categoryText.isEmpty() && !categories->contains(categoryText)) categories->append(categoryText);
    }
    if (salutations) {
      const QString a = fAnrede->AsString().trimmed();
      if (!a.isEmpty() && !salutations->contains(a)) salutations->append(a);
    }
    const QString date = FormatDocDate(fDatum->AsString());
    const QString textname = fTextname->AsString().trimmed();

    QString groupValue, groupText, docText;
    switch (FView) {
      case dvProjekte:
        groupValue = groupText = project;
        docText = date + kSep + textname;
        break;
      case dvKategorie:
        groupValue = groupText = category;
        docText = date + kSep + account + kSep + second + kSep + project + kSep + textname;
        break;
      case dvDatum:
        groupValue = groupText = date;
        docText = account + kSep + second + kSep + project + kSep + textname;
        break;
      default:
        groupValue = account;
        groupText = account + kSep + second;
        docText = date + kSep + textname;
        break;
    }
    // Compares with the preceding document only, so equal values must follow each other in the
    // index to share a group. An account group takes its label from its first record, such as
    // "10001 | Berlin", even if later ones have another Name2.
    if (!group || groupValue != previous) {
      group = new QStandardItem(groupText);
      group->setEditable(false);
      group->setData(int(niGroup), DocStateImageRole);
      root->appendRow(group);
    }
    auto* node = new QStandardItem(docText);
    node->setEditable(false);
    node->setData(bookmark, DocBookmarkRole);
    // The document's name as derived now; resolved to the native file when the node is drawn.
    node->setData(textname.isEmpty() ? QString() : ZRFunctionsLib::DocumentPath(ZRFunctionsLib::AddDocExtension(textname)),
                  DocFileRole);
    node->setData(int(niUnchecked), DocStateImageRole);
    group->appendRow(node);
    previous = groupValue;
  }
  return walked;
}

// Only document nodes have a bookmark, which is how root and groups are told apart here. An empty
// file name counts as missing.
bool TDocTreeBuilder::NodeFileExists(QStandardItem* node) {
  if (!node || !node->data(DocBookmarkRole).isValid()) return false;
  const QString name = node->data(DocFileRole).toString();
  const QString file = name.isEmpty() ? QString() : TPathHelper::NativePath(name);
  const bool exists = !file.isEmpty() && QFileInfo(file).isFile();
  node->setData(int(exists ? niFilePresent : niFileMissing), DocStateImageRole);
  return exists;
}

}  // namespace archivon
