/*
 * Copies bands, with their elements, from a form file on disk into the form open in the designer.
 * Reading a file fills a private host form and picks its source report; the band list is built
 * from that report, and a list row serves directly as the band index for the copy. A copy first
 * compares the band's identifier with those in the current report, then creates a new band and
 * handles each element by its class name. The rule table decides which properties a new element
 * receives, while classes without a rule are handed over as the original object. The dialog passes
 * its double-clicks on to the copier and shows messages, so a file has to be read before a band
 * can be copied.
 */
#include "ZRDesignDialC.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "BTRVIParams.h"
#include "Messages.h"
#include "QRDesigner.h"
#include "ZRDesignDialLogic.h"

using report::TStreamComponent;

namespace {
// What a copy takes over of each element class; a property listed also brings its
// sub-properties ("Pen" brings "Pen.Color", ...). Bounds and font are handled apart.
struct TCopyRule {
  const char* ClassName;
  bool Font;
  // Switches AutoSize off on the new element after its listed properties have been set.
  bool AutoSizeOff;
  std::vector<const char*> Props;
};
// A property that is not listed is dropped and the new element keeps its own default. Adding a
// class here changes its treatment from handing over the original object to creating a new one.
const std::vector<TCopyRule>& CopyRules() {
  static const std::vector<TCopyRule> k = {
      {"TZRLabel", true, true,
       {"AutoStretch", "Alignment", "Caption", "Color", "VarName", "Format", "Datatype", "EuroFaktor"}},
      {"TZRDBLabel", true, true,
       {"AutoStretch", "Alignment", "Caption", "Color", "VarName", "Format", "Datatype", "EuroFaktor", "VAccess",
        "VAFieldName", "BaseName"}},
      {"TZRExpr", true, false,
       {"AutoStretch", "Alignment", "Caption", "Color", "VarName", "Format", "Datatype", "EuroFaktor", "VAccess",
        "BaseName", "Formel"}},
      {"TZRRichText", true, false,
       {"Color", "VarName", "VAccess", "VAFieldName", "BaseName", "Lines", "Text", "DocBaseName"}},
      {"TZRImage", false, false, {"Picture"}},
      {"TZRShape", false, false, {"Brush", "Pen", "Shape"}},
      {"TZRSysData", true, false, {"Data", "Color"}},
  };
  return k;
}
// Compares the exact class name, so a derived class does not inherit the rule of its base. Null
// makes CopyElement move the object itself.
const TCopyRule* RuleFor(const QByteArray& className) {
  for (const TCopyRule& r : CopyRules())
    if (className == r.ClassName) return &r;
  return nullptr;
}
// The character after the prefix must be a dot or the end: "Pen" (n = 3) covers "Pen" and
// "Pen.Color", but a name such as "PenX" is refused because its character 3 is "X".
bool Covers(const char* prop, const QByteArray& name) {
  const int n = int(qstrlen(prop));
  return name.startsWith(prop) && (name.size() == n || name.at(n) == '.');
}
}  // namespace

TBandCopier::TBandCopier(TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks)
    : FReport(report), FHostForm(hostForm), FHooks(std::move(hooks)), FTemp(std::make_unique<TZRHostForm>()) {
  RegisterPrintFormClasses();
}

TBandCopier::~TBandCopier() = default;

// FSource points into FTemp, so it is cleared before the read replaces those contents. A file
// without a report still returns true but leaves FSource null; BandLines is then empty and
// CopyBand answers NoBand.
bool TBandCopier::ReadFile(const QString& path, QString* error) {
  FSource = nullptr;
  if (!report::TFormStream::ReadFile(path, FTemp.get(), error)) return false;
  const std::vector<TZRQuickRep*> reports = FTemp->Reports();
  if (!reports.empty()) FSource = reports.back();
  return true;
}

// Keeps the order of Bands() and skips none, because CopyBand takes the position of a line as its
// index.
QStringList TBandCopier::BandLines() const {
  QStringList out;
  if (!FSource) return out;
  for (report::TQRCustomBand* band : FSource->Bands()) out << CopyListCaption(band->Hint());
  return out;
}

// Compares identifiers exactly. Without a current report every identifier counts as absent, but
// CopyBand has returned NoBand before it gets that far.
bool TBandCopier::BandAbsent(const QString& identifier) const {
  if (!FReport) return true;
  for (report::TQRCustomBand* band : FReport->Bands())
    if (band->Hint() == identifier) return false;
  return true;
}

// The designer's hook takes precedence; without one the name is made unique within the host form.
QString TBandCopier::NewName(const QByteArray& className) const {
  if (FHooks.NewName) return FHooks.NewName(className);
  return report::UniqueComponentName(FHostForm, className);
}

void TBandCopier::CopyElement(TStreamComponent* source, report::TQRCustomBand* band) {
  const TCopyRule* rule = RuleFor(source->ClassName());
  if (!rule) {
    // Classes the copy does not know (barcodes) move over whole and belong to the form
    // being edited from now on.
    band->InsertChild(source);
    // The new parent takes ownership, so the next ReadFile does not free the element along with
    // the temporary form. Its name is kept unless the form's lookup finds a different component
    // under it.
    source->setParent(FHostForm);
    if (FHostForm && FHostForm->FindComponent(source->Name()) != source) source->SetName(NewName(source->ClassName()));
    return;
  }
  TStreamComponent* element = report::TFormClassRegistry::Create(source->ClassName());
  if (!element) return;
  element->setParent(FHostForm);
  element->SetName(NewName(source->ClassName()));
  band->InsertChild(element);
  auto* from = qobject_cast<report::TQRComponent*>(source);
  auto* to = qobject_cast<report::TQRComponent*>(element);
  if (from && to) {
    to->SetGeometryUnits(from->LeftUnits(), from->TopUnits(), from->WidthUnits(), from->HeightUnits());
    if (rule->Font) ElementDialogLogic::WriteFont(to, ElementDialogLogic::ReadFont(from));
  }
  // Walks the properties the source actually has, so a listed property missing there is not
  // written as an empty value.
  for (const report::TProperty& p : source->Props().Items())
    for (const char* name : rule->Props)
      if (Covers(name, p.Name)) element->SetProp(p.Name, p.Value);
  if (rule->AutoSizeOff) element->SetBoolProp("AutoSize", false);
}

// All refusals come before anything is created, so NoBand and Present leave the current report
// untouched. With three source bands, indexes 0 to 2 are valid and 3 gives NoBand.
TBandCopier::TResult TBandCopier::CopyBand(int index, report::TQRCustomBand** created) {
  if (created) *created = nullptr;
  if (!FSource || !FReport || index < 0) return TResult::NoBand;
  const std::vector<report::TQRCustomBand*> bands = FSource->Bands();
  if (index >= int(bands.size())) return TResult::NoBand;
  report::TQRCustomBand* source = bands[size_t(index)];
  if (!BandAbsent(source->Hint())) return TResult::Present;

  auto* band = qobject_cast<report::TQRCustomBand*>(report::TFormClassRegistry::Create("TQRBand"));
  if (!band) return TResult::NoBand;
  band->setParent(FHostForm);
  band->SetName(NewName("TQRBand"));
  FReport->AddBand(band);
  band->SetBandType(source->BandType());
  // A source band without a Hint property yields a copy without one, rather than with an empty
  // one.
  if (source->Props().Has("Hint")) band->SetStringProp("Hint", source->Hint());
  band->SetGeometryUnits(0, 0, source->WidthUnits(), source->HeightUnits());
  // Each element exactly once, also while moved ones leave the source band.
  const std::vector<TStreamComponent*> elements = source->Children();
  for (TStreamComponent* element : elements) CopyElement(element, band);
  if (created) *created = band;
  // Reported once per band, after its elements are in place, and not for a refused copy.
  if (FHooks.Changed) FHooks.Changed();
  return TResult::Copied;
}

// ---------------------------------------------------------------------------------------------

TZRCopyForm::TZRCopyForm(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm,
                         DesignerDialogs::TDesignerHooks hooks)
    : QDialog(parent), FCopier(report, hostForm, std::move(hooks)) {
  setObjectName(QStringLiteral("ZRDesignDialC"));
  setWindowTitle(QStringLiteral("Bänder kopieren"));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Formular"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Detailband"), this), 0, 1);
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  FileListBox1->setToolTip(QStringLiteral("Detailbänder anzeigen = Doppelklick"));
  FileListBox1->setStatusTip(FileListBox1->toolTip());
  BandBox = new QListWidget(this);
  BandBox->setObjectName(QStringLiteral("BandBox"));
  BandBox->setToolTip(QStringLiteral("Detailband in das aktuelle Formular kopieren = Doppelklick;"));
  BandBox->setStatusTip(BandBox->toolTip());
  grid->addWidget(FileListBox1, 1, 0);
  grid->addWidget(BandBox, 1, 1);
  TButtonEsc = new QPushButton(QStringLiteral("Be&enden"), this);
  grid->addWidget(TButtonEsc, 2, 1, Qt::AlignRight);
  connect(TButtonEsc, &QPushButton::clicked, this, [this] { TButtonEscClick(); });
  connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { FileListBox1DblClick(); });
  connect(BandBox, &QListWidget::itemDoubleClicked, this, [this] { BandBoxDblClick(); });
  resize(460, 320);
}

TZRCopyForm::~TZRCopyForm() = default;

void TZRCopyForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Makes the program's root directory current again when the window closes; "Be&enden" also comes
// through here, since it calls close().
void TZRCopyForm::closeEvent(QCloseEvent* event) {
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  QDialog::closeEvent(event);
}

// Runs at each showing. The directory is remembered so that a later double-click resolves the file
// name against the folder that was listed, even if Directory has been changed since.
void TZRCopyForm::FormShow() {
  FShownDirectory = Directory.isEmpty() ? FormsDirectory() : Directory;
  FileListBox1->clear();
  FileListBox1->addItems(MatchingForms(FShownDirectory, FileMask));
}

// The band list is emptied first, so a failed read leaves no rows belonging to the previous file.
void TZRCopyForm::FileListBox1DblClick() {
  BandBox->clear();
  QListWidgetItem* item = FileListBox1->currentItem();
  if (!item) return;
  QString error;
  if (!FCopier.ReadFile(QDir(FShownDirectory).filePath(item->text()), &error)) {
    Messages::ShowError(error);
    return;
  }
  BandBox->addItems(FCopier.BandLines());
}

void TZRCopyForm::BandBoxDblClick() {
  const int row = BandBox->currentRow();
  // A list can have a current row that is not selected, so both are checked before copying.
  if (row < 0 || !BandBox->currentItem() || !BandBox->currentItem()->isSelected()) return;
  switch (FCopier.CopyBand(row)) {
    case TBandCopier::TResult::Present:
      Messages::ShowWarning(QString::fromUtf8(TBandCopier::kPresentText));
      break;
    case TBandCopier::TResult::Copied:
      // Stays true for the life of the dialog, even if a later copy is refused.
      FCopied = true;
      break;
    case TBandCopier::TResult::NoBand:
      break;
  }
}
