// The document-form controller and the page-size controller of the document editor.
#include <QDir>

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "BTRVIParams.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "ZRLabel.h"

using namespace report;

// Loads a print form into a hidden host form and makes its bands and elements findable by text
// key, so that document output can look them up quickly. A load drops the old index, reads the
// file, sorts the bands into named pointers and lists the elements. The lookup tables are built
// later, by the first search. The classes are registered here, before any form is read.
TZRFormController::TZRFormController(QObject* owner) : QObject(owner), FHostForm(std::make_unique<TZRHostForm>()) {
  RegisterPrintFormClasses();
}

TZRFormController::~TZRFormController() { ClearIndex(); }

// Resets everything that points into the loaded form. The count of -1 can't equal a list size, so
// the next lookup rebuilds the tables even if the new form has as many elements as the old one.
void TZRFormController::ClearIndex() {
  FieldKeys.clear();
  Fields.clear();
  FKeyIndex.clear();
  FNumbered.clear();
  FIndexedKeys = -1;
  FLastValid = false;
  FLastEntries = nullptr;
  CurrentField = nullptr;
  FReport = nullptr;
  PageHeaderBand = Header2Band = PosHeadBand = TextBand = LosBand = TitelBand = PositionBand = FooterBand =
      DocSummaryBand = DocSummary7Band = ZwSummaryBand = PictureBand = nullptr;
}

bool TZRFormController::LoadDocumentForm(int kind) {
  const QString name = DocumentFormName(kind);
  // A relative form path resolves against the current directory, so the root is made current
  // before the file is opened.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  // The limit of 84 characters applies to folder and name together.
  const QString stored = (FormsPathSetting() + name).left(84);
  QString path = TPathHelper::NativePath(stored, BTRVI::RootPath);
  if (path.isEmpty()) path = stored;
  return LoadFormFile(path, name);
}

// Clears first, so a failed load leaves no bands and no fields rather than those of the previous
// form. An empty form name, a failed read and a file without a report all end in the same message
// and false. Only the first report of the file is used.
bool TZRFormController::LoadFormFile(const QString& path, const QString& formName) {
  ClearIndex();
  QString error;
  const bool read = !formName.isEmpty() && TFormStream::ReadFile(path, FHostForm.get(), &error);
  const std::vector<TZRQuickRep*> reports = read ? FHostForm->Reports() : std::vector<TZRQuickRep*>();
  if (reports.empty()) {
    Messages::MessageDlg(QStringLiteral("Es ist ein Fehler aufgetreten.\r\nDas Formular ist fehlerhaft oder nicht "
                                        "vorhanden.\r\n\r\nDateiname: ") + formName,
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  FReport = reports.front();
  // Order matters: the hint decides first, then the band type for footer and column header, then
  // the remaining hints. A page footer therefore becomes FooterBand even if its hint is
  // DocSummary. When several bands match the same case, the last one wins.
  for (TQRCustomBand* band : FReport->Bands()) {
    const QString id = band->Hint();
    if (id == QLatin1String("PageHeader")) PageHeaderBand = band;
    else if (id == QLatin1String("2.PageHeader")) Header2Band = band;
    else if (id == QLatin1String("Text")) TextBand = band;
    else if (id == QLatin1String("Los")) LosBand = band;
    else if (id == QLatin1String("Titel")) TitelBand = band;
    else if (id == QLatin1String("Position")) PositionBand = band;
    else if (band->BandType() == rbPageFooter && id != QLatin1String("PageUebFooter")) FooterBand = band;
    else if (band->BandType() == rbColumnHeader) PosHeadBand = band;
    else if (id == QLatin1String("DocSummary")) DocSummaryBand = band;
    else if (id == QLatin1String("DocSummary7")) DocSummary7Band = band;
    else if (id == QLatin1String("ZwSummary")) ZwSummaryBand = band;
    else if (id == QLatin1String("Picture")) PictureBand = band;
  }
  BuildIndex();
  return true;
}

// Appends one key and one record per printable element, keeping FieldKeys and Fields parallel: the
// position of a key is the position of its record.
void TZRFormController::BuildIndex() {
  // The counters run through the whole report and don't restart per band. With two labels in the
  // first band, the first label of the next band Position gets the key "Position/Label3".
  int labels = 0, images = 0, shapes = 0;
  const std::vector<TStreamComponent*> all = FHostForm->Descendants();
  bool first = true;
  for (TStreamComponent* c : all) {
    if (first) {  // the report
      first = false;
      continue;
    }
    auto* element = qobject_cast<TQRPrintable*>(c);
    if (!element) continue;
    auto* db = qobject_cast<TZRDBLabel*>(c);
    // A data label is keyed by its VarName, so it must not also count as a plain label and shift
    // the numbers. The barcode is kept out of the images for the same reason.
    auto* label = db ? nullptr : qobject_cast<TZRLabel*>(c);
    auto* rich = qobject_cast<TZRRichText*>(c);
    auto* barcode = qobject_cast<TZRBarcode*>(c);
    auto* image = barcode ? nullptr : qobject_cast<TZRImage*>(c);
    auto* shape = qobject_cast<TZRShape*>(c);
    if (!db && !label && !rich && !barcode && !image && !shape) continue;
    auto record = std::make_unique<FieldRecord>();
    // The record only borrows the component, which lives in the host form.
    record->Element = c;
    const auto* band = qobject_cast<TQRCustomBand*>(c->ParentComponent());
    record->BandName = band ? band->Hint() : QString();
    record->Left = double(c->IntProp("Left"));
    record->Top = double(c->IntProp("Top"));
    record->Height = double(c->IntProp("Height"));
    record->Width = double(c->IntProp("Width"));
    if (db || label || rich) {
      record->Font = std::make_shared<QFont>(element->PrintFont());
      record->Color = ColorFromValue(c->Props().Find("Color"), QColor());
    }
    if (db || label) {
      record->VarName = c->StringProp("VarName");
      QString format = c->StringProp("Format");
      // A dollar sign anywhere in the format drops its first three characters; what is left is cut
      // to 20.
      if (format.contains(QLatin1Char('$'))) format = format.mid(3);
      record->Format = format.left(20);
    }
    QString key;
    if (db || rich) key = record->BandName + QLatin1Char('/') + c->StringProp("VarName");
    else if (label) key = record->BandName + QStringLiteral("/Label") + QString::number(++labels);
    else if (image) key = record->BandName + QStringLiteral("/Image") + QString::number(++images);
    else if (shape) key = record->BandName + QStringLiteral("/Shape") + QString::number(++shapes);
    else key = record->BandName + QStringLiteral("/Barcode0");
    FieldKeys.append(key);
    Fields.push_back(std::move(record));
  }
}

void TZRFormController::Reindex() {
  // The frame bands look up hundreds of numbered keys per page: hashed once, and again whenever
  // the key list has changed in size. Equal keys: the first one counts, as in a search.
  FKeyIndex.clear();
  FNumbered.clear();
  FLastValid = false;
  FLastEntries = nullptr;
  FKeyIndex.reserve(FieldKeys.size());
  static const QLatin1String kinds[3] = {QLatin1String("Label"), QLatin1String("Image"), QLatin1String("Shape")};
  for (int i = 0; i < int(FieldKeys.size()); ++i) {
    const QString& key = FieldKeys[i];
    if (FKeyIndex.contains(key)) continue;
    FKeyIndex.insert(key, i);
    // Splits at the last slash, so a band name may itself contain one.
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) continue;
    const QStringView name = QStringView(key).mid(slash + 1);
    for (int k = 0; k < 3; ++k) {
      if (!name.startsWith(kinds[k])) continue;
      const QStringView digits = name.mid(kinds[k].size());
      bool ok = false;
      const int n = digits.toInt(&ok);
      // Only the key a lookup would build ("Label7", not "Label07").
      if (!ok || n < 0 || digits != QString::number(n)) break;
      // The number is the position in the vector and gaps hold -1: "Position/Label3" at key 5
      // gives {-1, -1, -1, 5} for the labels.
      std::vector<int>& entries = FNumbered[key.left(slash)].ByKind[size_t(k)];
      if (entries.size() <= size_t(n)) entries.resize(size_t(n) + 1, -1);
      if (entries[size_t(n)] < 0) entries[size_t(n)] = i;
      break;
    }
  }
  // Collects the numbers used by at least one kind, ascending and without repeats: labels 1 and 3
  // with image 3 give {1, 3}.
  for (TNumberedBand& band : FNumbered) {
    size_t size = 0;
    for (const std::vector<int>& entries : band.ByKind) size = std::max(size, entries.size());
    for (size_t n = 0; n < size; ++n)
      for (const std::vector<int>& entries : band.ByKind)
        if (n < entries.size() && entries[n] >= 0) {
          band.Numbers.push_back(int(n));
          break;
        }
  }
  FIndexedKeys = FieldKeys.size();
}

int TZRFormController::KeyIndex(const QString& key) {
  if (FIndexedKeys != FieldKeys.size()) Reindex();
  return FKeyIndex.value(key, -1);
}

const TZRFormController::TNumberedBand* TZRFormController::NumberedBand(const QString& band) {
  // This check must precede the cached answer, because a rebuild empties the table FLastEntries
  // points into. A band without numbered elements is cached too, as nullptr.
  if (FIndexedKeys != FieldKeys.size()) Reindex();
  if (FLastValid && band == FLastBand) return FLastEntries;
  const auto it = FNumbered.constFind(band);
  FLastBand = band;
  FLastEntries = it == FNumbered.cend() ? nullptr : &*it;
  FLastValid = true;
  return FLastEntries;
}

// The kind is 0 for labels, 1 for images and 2 for shapes, matching the order of the prefixes in
// Reindex. Returns -1 for an unknown band, a negative number or a gap.
int TZRFormController::NumberedIndex(const QString& band, int kind, int n) {
  const TNumberedBand* entries = NumberedBand(band);
  if (!entries || n < 0) return -1;
  const std::vector<int>& numbers = entries->ByKind[size_t(kind)];
  return size_t(n) < numbers.size() ? numbers[size_t(n)] : -1;
}

// The reference stays valid only until the index is cleared or rebuilt; an unknown band yields a
// shared empty list.
const std::vector<int>& TZRFormController::ElementNumbers(const QString& band) {
  static const std::vector<int> none;
  const TNumberedBand* entries = NumberedBand(band);
  return entries ? entries->Numbers : none;
}

// A hit also becomes CurrentField. A miss returns nullptr and leaves CurrentField as it was, and
// the numbered searches below don't touch it.
FieldRecord* TZRFormController::FindField(const QString& band, const QString& name) {
  const int i = KeyIndex(band + QLatin1Char('/') + name);
  if (i < 0) return nullptr;
  CurrentField = Fields[size_t(i)].get();
  return CurrentField;
}

FieldRecord* TZRFormController::FindLabel(const QString& band, int n) {
  const int i = NumberedIndex(band, 0, n);
  return i < 0 ? nullptr : Fields[size_t(i)].get();
}

TStreamComponent* TZRFormController::FindImage(const QString& band, int n) {
  const int i = NumberedIndex(band, 1, n);
  return i < 0 ? nullptr : Fields[size_t(i)]->Element;
}

TStreamComponent* TZRFormController::FindShape(const QString& band, int n) {
  const int i = NumberedIndex(band, 2, n);
  return i < 0 ? nullptr : Fields[size_t(i)]->Element;
}

// ---------------------------------------------------------------------------------------------

TZRPageSizeController::TZRPageSizeController(QObject* owner, TZRFormController* source)
    : QObject(owner), FSource(source) {
  // Heights are copied once, so later changes to a band don't show here. A missing band counts as
  // 0.
  auto h = [](const TQRCustomBand* b) { return b ? int(b->IntProp("Height")) : 0; };
  if (!source) return;
  HeaderHeight = h(source->PageHeaderBand);
  Header2Height = h(source->Header2Band);
  PosHeadHeight = h(source->PosHeadBand);
  TextHeight = h(source->TextBand);
  LosHeight = h(source->LosBand);
  TitelHeight = h(source->TitelBand);
  PositionHeight = h(source->PositionBand);
  DocSummaryHeight = h(source->DocSummaryBand);
  ZwSummaryHeight = h(source->ZwSummaryBand);
  FooterHeight = h(source->FooterBand);
}

// Takes the footer from a page height of 830, rounds at the denominator's scale, then rounds again
// after applying the numerator. Footer 61 with scale 250/125: 769 * 125 / 250 = 384.5 becomes 384,
// and 384 * 250 / 125 gives 768. A single rounding would give 769, so the two steps can't be
// merged.
int TZRPageSizeController::GetBodyHeight() const {
  // Both roundings take an exact half to the even neighbour.
  const int saved = std::fegetround();
  // std::nearbyint follows the current rounding mode, which is set for these two calls and then
  // restored for the rest of the thread.
  std::fesetround(FE_TONEAREST);
  const double a = ScaleNumerator, b = ScaleDenominator > 0 ? ScaleDenominator : 250;
  const double h = std::nearbyint((830.0 - FooterHeight) * b / 250.0);
  const double r = std::nearbyint(h * a / b);
  std::fesetround(saved);
  return int(r);
}

// Denominator over numerator, the inverse of the factor in GetBodyHeight: 250/125 gives 0.5. A
// zero numerator means unscaled.
double TZRPageSizeController::GetScale() const {
  return ScaleNumerator ? double(ScaleDenominator) / double(ScaleNumerator) : 1.0;
}
