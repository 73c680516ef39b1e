/*
 * Works out what a contract or service print takes from form names, records and band labels. The
 * article walk and the entry list are cursors that keep their place between calls. The data sheet
 * has to be restored before it is filled, because filling overwrites the codes in its captions.
 * The address block likewise remembers the designed positions for a header band and lays its lines
 * out from them. A letter band is found, loaded, merged and placed in that order, and the first
 * step that fails decides the result.
 */
#include "ServicePrintLogic.h"

#include "DMGeraet.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRLabel.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using report::TQRCustomBand;
using report::TQRPrintable;

namespace ServicePrint {

namespace {

QString BareName(const QString& formFile) { return QFileInfo(QDir::fromNativeSeparators(formFile)).fileName(); }

// The length is clamped at 0 because left() returns the whole text for a negative count: "ab"
// gives ".RTF", not "ab.RTF".
QString FromFormName(const QString& formFile) {
  const QString name = BareName(formFile);
  return name.left(std::max<qsizetype>(0, name.size() - 4)) + QStringLiteral(".RTF");
}

// Key texts of two files compare as numbers where both are numbers ("1" and "0001").
bool SameKey(const QString& a, const QString& b) {
  bool okA = false, okB = false;
  const qlonglong na = a.trimmed().toLongLong(&okA), nb = b.trimmed().toLongLong(&okB);
  if (okA && okB) return na == nb;
  // If either side is no whole number, the trimmed texts must match exactly. Two empty keys
  // therefore count as equal, and callers have to rule them out themselves.
  return a.trimmed() == b.trimmed();
}

// A comma marks the decimal form, and only then are dots dropped as group separators: "1.234,50"
// becomes 1234.5, while "1.234" stays 1.234. Unreadable text, "inf" and "nan" give 0, so one bad
// field cannot spoil a sum.
double Number(const QString& text) {
  QString t = text.trimmed();
  if (t.contains(QLatin1Char(','))) {
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

QString Field(const TVAccess* a, const char* name) {
  return a && a->IsOpen() ? a->FieldValue(QString::fromLatin1(name)).trimmed() : QString();
}

}  // namespace

QString ContractLetter(const QString& formFile, bool fromFormName) {
  if (fromFormName) return FromFormName(formFile);
  // Only the bare file name is tested, so a folder whose name holds the same letters has no
  // effect.
  return BareName(formFile).contains(QLatin1String("WL_V_"), Qt::CaseInsensitive) ? QStringLiteral("AnlageWartungsvertrag.RTF")
                                                                                  : QStringLiteral("Wartungsvertrag.RTF");
}

QString ServiceLetter(const QString& formFile, bool fromFormName) {
  if (fromFormName) return FromFormName(formFile);
  return BareName(formFile).startsWith(QLatin1String("WP_KDN"), Qt::CaseInsensitive) ? QStringLiteral("Benachrichtigung.RTF")
                                                                                    : QStringLiteral("Kundendienst.RTF");
}

QString SumText(double value) {
  return QString::number(TForm_Controll::Round2(value), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The fixed widths keep the three numbers apart; simply joined, "1" and "23" would give the same
// text as "12" and "3".
QString NoteFileName(const QString& konto, const QString& stOrtNr, const QString& anlNr) {
  return TForm_Controll::LeftJustify(konto, 4) + TForm_Controll::LeftJustify(stOrtNr, 4) +
         TForm_Controll::LeftJustify(anlNr, 3) + QStringLiteral(".TXW");
}

// ---- articles ----

void TArticleWalk::Start() {
  Sum = 0;
  HeadPending = true;
  FirstArticle = true;
  MoreArticles = true;
  MoreArticles = Next();
  // The probe in Next() cleared this flag. Without setting it again, the first call of the run
  // would step on to the second article.
  FirstArticle = true;
}

// The device's key is read again from the project, site and device tables on each call, so these
// must stay on the same records during a walk.
bool TArticleWalk::Next() {
  if (!Articles || !Articles->IsOpen()) {
    MoreArticles = false;
    return false;
  }
  const QString konto = Field(Project, "Konto"), site = Field(Site, "StOrtNr"), device = Field(Device, "AnlNr");
  int status = 0;
  if (FirstArticle) {
    Articles->ClearBuffer();
    Articles->SetIndexNumber(0);
    Articles->SetFieldValue(QStringLiteral("ProjNr"), konto.isEmpty() ? QStringLiteral("0") : konto);
    Articles->SetFieldValue(QStringLiteral("StOrtNr"), site);
    Articles->SetFieldValue(QStringLiteral("AnlNr"), device);
    // With idx 0 the search lands on the device's lowest position; if the device has no articles
    // it lands on a later key, which the check below rejects.
    Articles->SetFieldValue(QStringLiteral("idx"), QStringLiteral("0"));
    status = Articles->GetGreaterOrEqual();
  } else {
    status = Articles->GetNext();
    if (status != 0) MoreArticles = false;
  }
  FirstArticle = false;
  FLastRead = status == 0;
  // Without a device there is nothing to list, whatever the file holds under empty keys.
  const bool belongs = FLastRead && !konto.isEmpty() && SameKey(Field(Articles, "ProjNr"), konto) &&
                       Field(Articles, "StOrtNr") == site && Field(Articles, "AnlNr") == device;
  // The first record of another device ends the walk, since the key keeps a device's articles
  // together.
  if (!belongs) {
    MoreArticles = false;
    return false;
  }
  // Amounts are rounded before they are added: 10.004 twice gives 20.00, where rounding the total
  // would give 20.01.
  Sum += TForm_Controll::Round2(Number(Articles->FieldValue(QStringLiteral("GES"))));
  return true;
}

// ---- entries ----

bool TEntryList::Next(int* counter) {
  // With OnlySelected and the entries "-1", "S2", "-3", the first call returns counter 2 and sets
  // Position to 2; the second returns false and sets it to 3. A negative Position starts at 0.
  for (int i = std::max(0, Position); i < Entries.size(); ++i) {
    const QString& e = Entries[i];
    if (OnlySelected && !e.startsWith(QLatin1Char('S'))) continue;
    Position = i + 1;
    bool ok = false;
    const int n = e.mid(1).trimmed().toInt(&ok);
    // An entry without a readable number still counts as found, with counter 0.
    if (counter) *counter = ok ? n : 0;
    return true;
  }
  Position = int(Entries.size());
  return false;
}

// Counts over the whole list, regardless of Position and OnlySelected.
int TEntryList::SelectedCount() const {
  int n = 0;
  for (const QString& e : Entries) n += e.startsWith(QLatin1Char('S')) ? 1 : 0;
  return n;
}

// ---- device data sheet ----

namespace {

// Labels that are also TZRDBCustomLabel are left out, so their captions are neither recorded nor
// replaced. Restore() pairs captions with labels by index and relies on the order of this list.
std::vector<TZRLabel*> SheetLabels(TQRCustomBand* band) {
  std::vector<TZRLabel*> out;
  for (TQRPrintable* p : band->Printables())
    if (auto* l = qobject_cast<TZRLabel*>(p); l && !qobject_cast<TZRDBCustomLabel*>(p)) out.push_back(l);
  return out;
}

}  // namespace

// Must run before Fill(): the first call for a band takes the captions it finds as the design, and
// filled values recorded there would lose the codes for good.
void TDeviceSheet::Restore(TQRCustomBand* band) {
  if (!band) return;
  const std::vector<TZRLabel*> labels = SheetLabels(band);
  // A changed label count also records anew, because the kept captions could no longer be matched
  // by index.
  if (band != FBand || FCaptions.size() != labels.size()) {
    FBand = band;
    FCaptions.clear();
    for (TZRLabel* l : labels) FCaptions.push_back(l->Caption());
    return;
  }
  for (size_t i = 0; i < labels.size(); ++i) labels[i]->SetCaption(FCaptions[i]);
}

QString TDeviceSheet::FieldText(const TDMGeraet& module, int n) {
  std::map<QChar, int> counters;
  QString text;
  const std::vector<TDeviceFormField>& fields = module.Fields();
  for (int i = 0; i < int(fields.size()); ++i) {
    const TDeviceFormField& f = fields[size_t(i)];
    if (!f.IsDataField()) continue;
    if (++counters[f.FieldType] != n) continue;
    // Several types with an n-th field: the one last in the form gives the text.
    switch (f.FieldType.unicode()) {
      case 'B': {
        const QChar c = module.Char(i);
        text = c.isNull() ? QString() : QString(c);
        break;
      }
      case 'I':
        text = QString::number(module.Integer(i));
        break;
      case 'R':
        text = QString::number(module.Real(i), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')).trimmed();
        break;
      default:
        text = module.Text(i);
        break;
    }
  }
  return text;
}

// A code is "#", then A or G in either case, then a whole number. Other captions stay as designed:
// "#Anlage" is no code because "nlage" is not a number.
bool TDeviceSheet::Fill(TQRCustomBand* band, const TDMGeraet& module) {
  if (!band) return false;
  bool coded = false;
  for (TZRLabel* l : SheetLabels(band)) {
    const QString c = l->Caption().trimmed();
    if (c.size() < 3 || c[0] != QLatin1Char('#')) continue;
    const QChar kind = c[1].toUpper();
    if (kind != QLatin1Char('A') && kind != QLatin1Char('G')) continue;
    bool ok = false;
    const int n = c.mid(2).toInt(&ok);
    if (!ok) continue;
    coded = true;
    if (kind == QLatin1Char('A')) {
      const auto& fields = module.Fields();
      // A number outside the form blanks the label, so that the code itself is not printed. "#A"
      // counts all fields of the form, "#G" only its data fields.
      l->SetCaption(n >= 1 && n <= int(fields.size()) ? fields[size_t(n - 1)].Caption : QString());
    } else {
      l->SetCaption(FieldText(module, n));
    }
  }
  return coded;
}

// ---- address block ----

namespace {

TAddressBlock::TNames Names(const char* const (&n)[6]) {
  TAddressBlock::TNames out;
  for (size_t i = 0; i < 6; ++i) out[i] = QString::fromLatin1(n[i]);
  return out;
}

void MoveTo(TQRPrintable* p, double top) { p->SetGeometryUnits(p->LeftUnits(), top, p->WidthUnits(), p->HeightUnits()); }

}  // namespace

// The order matters: Apply() puts line i into the label of name i and closes up from first to
// last. Names are in capitals because LabelsNamed() compares them with upper-cased ones.
TAddressBlock::TNames TAddressBlock::OperatorNames() {
  static const char* const n[6] = {"BETREIBERNAME1", "BETREIBERNAME2", "BETREIBERNAME3",
                                   "BETREIBERNAME4", "BETREIBERSTRASSE", "BETREIBERORT"};
  return Names(n);
}
TAddressBlock::TNames TAddressBlock::BillingNames() {
  static const char* const n[6] = {"RECHNAME1", "RECHNAME2", "RECHNAME3", "RECHNAME4", "RECHSTRASSE", "RECHORT"};
  return Names(n);
}
TAddressBlock::TNames TAddressBlock::AddressNames() {
  static const char* const n[6] = {"ADRNAME1", "ADRNAME2", "ADRNAME3", "ADRNAME4", "ADRSTRASSE", "ADRORT"};
  return Names(n);
}

// Band is a QPointer and turns null when its band is destroyed, so only blocks without a living
// band are cleared.
void TAddressBlock::ResetRun() {
  // A header band seen before keeps its designed layout; a new form brings new bands.
  for (TBlock& b : FBlocks)
    if (!b.Band) b = TBlock();
}

std::vector<TQRPrintable*> LabelsNamed(TQRCustomBand* band, const QString& upperName) {
  std::vector<TQRPrintable*> out;
  if (!band) return out;
  for (TQRPrintable* p : band->Printables())
    if (const auto* l = qobject_cast<const TZRLabel*>(p); l && l->VarName().trimmed().toUpper() == upperName) out.push_back(p);
  return out;
}

void TAddressBlock::Apply(TQRCustomBand* band, int page, const TLines& lines, const TNames& names) {
  if (!band) return;
  TBlock& b = FBlocks[page <= 1 ? 0 : 1];
  std::array<TQRPrintable*, 6> labels{};
  for (size_t i = 0; i < 6; ++i) {
    // If several labels share a name, only the first is filled and moved.
    const auto found = LabelsNamed(band, names[i]);
    labels[i] = found.empty() ? nullptr : found.front();
  }
  // Recorded once for each band, since after the first letter the labels may already stand in
  // shifted places.
  if (!b.Recorded || b.Band != band) {
    b = TBlock();
    b.Band = band;
    b.Recorded = true;
    bool all = true;
    for (size_t i = 0; i < 6; ++i) {
      all = all && labels[i];
      b.Top[i] = labels[i] ? labels[i]->TopUnits() : 0;
      b.Height[i] = labels[i] ? labels[i]->HeightUnits() : 0;
    }
    b.MayCloseUp = all;
    // Zoom and left edges can be read only with all six labels there. At 100 % zoom the tolerance
    // is 5 * 254 / 96, about 13.2 units or 1.3 mm; at 50 % it is half that.
    if (all) {
      // 5 pixels at the report's zoom, in 0.1 mm.
      const double tolerance = 5.0 * 254.0 / 96.0 * labels[0]->Zoom() / 100.0 + 1e-6;
      for (size_t i = 1; i < 6; ++i)
        b.MayCloseUp = b.MayCloseUp && std::abs(labels[i]->LeftUnits() - labels[0]->LeftUnits()) <= tolerance;
    }
  }
  // Tops of 0, 50, 100 and 150 with heights of 50 and lines two and three empty give a shift of
  // 100, so line four moves from 150 to 50.
  double shift = 0;
  for (size_t i = 0; i < 6; ++i) {
    TQRPrintable* p = labels[i];
    const bool has = !lines[i].isEmpty();
    double top = b.Top[i];
    bool visible = true;
    if (b.MayCloseUp) {
      top -= shift;
      if (!has) shift += b.Height[i];
      visible = has;
    }
    if (!p) continue;
    // The cast holds because LabelsNamed() returns only printables that are TZRLabel.
    static_cast<TZRLabel*>(p)->SetCaption(lines[i]);
    MoveTo(p, top);
    // A line designed at the band's top edge prints like any other.
    p->SetBoolProp("Visible", visible);
  }
}

// ---- letter bands ----

TLetterResult FillLetterBand(TQRCustomBand* band, const TLetterFill& fill, QString* error) {
  // This changes the current folder for the whole process, and it stays changed after the return.
  QDir::setCurrent(TPathHelper::RootDir());
  const QString name = fill.FileName.trimmed();
  QString path;
  // FoundPath and Loaded are not tied to a file name, so a caller must keep a separate pair for
  // each letter.
  if (fill.FoundPath && !fill.FoundPath->isEmpty() && QFileInfo::exists(*fill.FoundPath)) {
    path = *fill.FoundPath;
  } else {
    path = name.isEmpty() ? QString() : TDataModuleRich::LetterPath(name);
    if (fill.FoundPath) *fill.FoundPath = path;
  }
  if (path.isEmpty() || !QFileInfo::exists(path)) return TLetterResult::Missing;
  std::unique_ptr<QTextDocument> owned;
  if (fill.Loaded && *fill.Loaded) {
    // The merge works on a copy, so the kept letter still has its merge fields for the next
    // record.
    owned.reset((*fill.Loaded)->clone());
  } else {
    owned = std::make_unique<QTextDocument>();
    QString why;
    if (!TDataModuleRich::LoadLetter(name, owned.get(), &why)) {
      if (error) *error = why;
      return TLetterResult::Unreadable;
    }
    // Has to happen before the merge; otherwise later letters would start from this record's data.
    if (fill.Loaded) fill.Loaded->reset(owned->clone());
  }
  // the merge's edits need no undo
  owned->setUndoRedoEnabled(false);
  // A failed merge returns before the band is touched, so its rich texts keep their earlier
  // content.
  if (fill.Merge && !fill.Merge(owned.get(), error)) return TLetterResult::MergeFailed;
  std::vector<TZRRichText*> targets;
  if (band)
    for (TQRPrintable* p : band->Printables()) {
      auto* rich = qobject_cast<TZRRichText*>(p);
      // VarName must match Target exactly here, without the trimming and upper-casing of
      // LabelsNamed().
      if (rich && rich->VarName() == fill.Target) targets.push_back(rich);
    }
  // the merged letter itself goes to the last of its fields, copies to any before it
  for (size_t i = 0; i < targets.size(); ++i)
    targets[i]->SetDocument(i + 1 < targets.size() ? std::unique_ptr<QTextDocument>(owned->clone()) : std::move(owned));
  // The result is read from targets because owned has been moved away by now. NoTarget also covers
  // a null band.
  return targets.empty() ? TLetterResult::NoTarget : TLetterResult::Filled;
}

}  // namespace ServicePrint
