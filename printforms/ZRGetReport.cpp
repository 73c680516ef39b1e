/*
 * Lists the form files of one category, loads the chosen one into a host form and readies its
 * report for preview or print. The setters for category, document and directory work out a mask or
 * a path and refill the list. A load reads the file, points FReport at a report inside the host
 * form, hooks up the walk handlers and lets Bind hand the VAccess controls to the fields. FReport
 * is a bare pointer into FHostForm, so it is cleared before that form is replaced or refilled.
 * Loading from the list also parks dynamic bands in FBandStore, from which SwapIn fetches them.
 */
#include "ZRGetReport.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TVAccess.h"

using namespace report;

TZRGetReport::TZRGetReport(QWidget* parent)
    : QWidget(parent), FFileList(new QListWidget(this)), FCommentMemo(new QPlainTextEdit(this)),
      FHostForm(std::make_shared<TZRHostForm>()) {
  RegisterPrintFormClasses();
  resize(250, 150);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FFileList, 1);
  FCommentMemo->setReadOnly(true);
  FCommentMemo->setFixedHeight(35);
  layout->addWidget(FCommentMemo);
  // A non-empty name counts as found whatever it is, so a formula with an unknown variable still
  // evaluates, with 0 in its place.
  FParser.OnGetVar = [this](TMathParser*, const QString& name, long double& value, bool& found) {
    found = !name.isEmpty();
    value = VariableValue(name);
  };
  // Selecting an item from code emits no itemClicked, so only a real click comes through here.
  // SelectFirstForm and LoadSelectedForm call LoadSelected themselves and pass the finder as
  // sender.
  connect(FFileList, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { LoadSelected(FFileList); });
}

TZRGetReport::~TZRGetReport() {
  FReport = nullptr;
  FBandStore.reset();
}

void TZRGetReport::ClearSums() { Sums.fill(0); }

// The mask is worked out from FVASelect and FEuro as they stand now, and their setters don't
// recompute it, so set those two first. An unknown name keeps the present mask, but the directory
// is read again all the same.
void TZRGetReport::SetDBName(const QString& name) {
  FDBName = name;
  FMask = CategoryMask(name, FVASelect, FEuro, FMask);
  if (name == QLatin1String("Bestellung")) MailRecipientText = BTRVI::MailRecipient;
  RefreshList();
}

// Set the category first, because DocumentMask looks the document name up within FDBName.
void TZRGetReport::SetDocName(const QString& name) {
  if (name == FDocName) return;
  FDocName = name;
  FMask = DocumentMask(FDBName, name, FVASelect, FEuro, FMask);
  RefreshList();
}

void TZRGetReport::SetDirectory(const QString&) {
  // Two notations are kept side by side: text goes into FDirectory and from there into FFileName,
  // while the native path is the one files are listed and read from. A blank path 9 falls back to
  // RootPath plus the default of FormsPathSetting.
  QString text = BTRVI::Pfad[9].trimmed().isEmpty() ? BTRVI::RootPath + FormsPathSetting() : TForm_Controll::GetPfad(9);
  if (!text.endsWith(QLatin1Char('\\')) && !text.endsWith(QLatin1Char('/'))) text += QLatin1Char('\\');
  const QString native = FormsDirectory();
  if (native.isEmpty() || !QFileInfo(native).isDir()) return;  // errors leave Directory as it was
  FDirectory = text;
  FNativeDirectory = native;
  RefreshList();
}

void TZRGetReport::SetNativeDirectory(const QString& directory) {
  FNativeDirectory = directory;
  FDirectory = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
  RefreshList();
}

// Refilling destroys the items, so the selection is carried over by its text. A file the new mask
// hides is not selected again; a restored selection loads nothing.
void TZRGetReport::RefreshList() {
  const QString current = FFileList->currentItem() ? FFileList->currentItem()->text() : QString();
  FFileList->clear();
  FFileList->addItems(MatchingForms(FNativeDirectory, FMask));
  const QList<QListWidgetItem*> again = FFileList->findItems(current, Qt::MatchExactly);
  if (!current.isEmpty() && !again.isEmpty()) FFileList->setCurrentItem(again.front());
}

void TZRGetReport::SelectFirstForm() {
  if (FFileList->isEnabled() && FFileList->isVisible()) FFileList->setFocus();
  if (FFileList->count() > 0) FFileList->setCurrentRow(0);
  // setCurrentRow does not fire the click handler, hence the explicit load. With an empty list
  // LoadSelected finds no current item and tells the user to create a form.
  LoadSelected(this);
}

void TZRGetReport::LoadSelectedForm() { LoadSelected(this); }

void TZRGetReport::ConnectReport() {
  if (!FReport) return;
  FReport->BeforePrint = [this](TQuickRep* r, bool& go) { WalkBeforePrint(r, go); };
  FReport->OnNeedData = [this](TQuickRep* r, bool& more) { WalkNeedData(r, more); };
}

namespace {
// Marks a load as running for its whole scope, whatever way it ends.
struct TLoadGuard {
  explicit TLoadGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TLoadGuard() { Flag = false; }
  bool& Flag;
};
}  // namespace

// Runs before anything that can fail, so after a failed load Report() is null and neither preview
// nor print opens. SumNames has to be emptied because Bind only appends to it.
void TZRGetReport::BeginLoad() {
  ClearSums();
  SumNames.clear();
  FReport = nullptr;
}

void TZRGetReport::LoadSelected(QObject* sender) {
  if (FLoading) return;  // a second click while a form loads is ignored
  // The function leaves at several points below; a flag left set on one of them would block later
  // loads.
  const TLoadGuard guard(FLoading);
  BeginLoad();
  FBandStore.reset();
  // A new form instead of refilling the old one, so whoever got the previous one from
  // GetSelectedReportForm keeps it unchanged.
  FHostForm = std::make_shared<TZRHostForm>();
  QListWidgetItem* item = FFileList->currentItem();
  if (!item) {
    Messages::MessageDlg(QStringLiteral("Report nicht gefunden.\rBitte legen Sie das Formular im Formulardesigner an."),
                         TMsgDlgType::mtError, mbOK);
    return;
  }
  FFileName = FDirectory + item->text();
  QString error;
  if (!TFormStream::ReadFile(QDir(FNativeDirectory).filePath(item->text()), FHostForm.get(), &error)) {
    Messages::MessageDlg(QStringLiteral("Fehler beim Öffnen des Formulars.\r\n") + FFileName + QStringLiteral("\r\n") + error,
                         TMsgDlgType::mtError, mbOK);
    return;
  }
  FBandStore = std::make_unique<TZRQuickRep>();
  FBandStore->SetClassName("TZRQuickRep");
  const std::vector<TZRQuickRep*> reports = FHostForm->Reports();
  if (reports.empty()) return;
  FReport = reports.front();
  // Bind hands out the VAccess pointers and MailRecipientText as they are at that moment, so a
  // handler that sets them has to run before it.
  if (OnItemClick) OnItemClick(sender);
  ConnectReport();
  Bind(true);
  // Dynamic detail bands wait in the band store until the walk puts one back.
  const bool opOrServices = FDBName == QLatin1String("OffenePosten") || FDBName == QLatin1String("Leistungen");
  const bool articles = FDBName == QLatin1String("Artikel");
  if (opOrServices || articles) {
    // Open items and services park DetailBand1 and the bands hinted OPZwSummary, OPPosition and
    // Stückliste; articles park DetailBand1 only.
    for (TQRCustomBand* band : FReport->Bands()) {
      const QString id = band->Hint();
      const bool detail1 = band->Name() == QLatin1String("DetailBand1");
      const bool dynamic = opOrServices && (id == QLatin1String("OPZwSummary") || id == QLatin1String("OPPosition") ||
                                            id == QStringLiteral("Stückliste"));
      if (!detail1 && !dynamic) continue;
      if (detail1) band->SetStringProp("Hint", QStringLiteral("DetailBand"));
      FReport->RemoveBand(band);
      FBandStore->AddBand(band);
    }
  }
  FCommentMemo->setPlainText(FReport->Comment());
}

// Database fields get VAccess1 first and, in a list load only, another control chosen by base
// name. Calculated fields, barcodes and rich texts are bound alike for both kinds of load.
void TZRGetReport::Bind(bool listLoading) {
  for (TStreamComponent* c : FHostForm->Descendants()) {
    if (auto* db = qobject_cast<TZRDBLabel*>(c)) {
      const TPictureDataType t = db->Datatype();
      // Only these two types are summed; a field typed pftReal or pftInteger prints without a sum
      // handler.
      if (t == pftLongInt || t == pftDouble) {
        SumNames.append(db->VarName());
        db->OnPrint = [this](TQRPrintable* p, QString& text) {
          if (auto* f = qobject_cast<TZRDBCustomLabel*>(p)) SumField(f->VarName(), text);
        };
      }
      db->SetVAccess(VAccess1);
      if (!listLoading) continue;
      const QString base = db->BaseName();
      // A Leistungstückliste field named menge, in any letter case, gets no control at all, while
      // the other fields of that base read VAccess4.
      if (base == QLatin1String("Adressen_erweitert") || base == QLatin1String("Projekt")) db->SetVAccess(VAccess2);
      else if (base == QLatin1String("Lager")) db->SetVAccess(VAccess4);
      else if (base == QStringLiteral("Leistungstückliste"))
        db->SetVAccess(db->VarName().compare(QLatin1String("menge"), Qt::CaseInsensitive) == 0 ? nullptr : VAccess4.data());
      else if (base == QLatin1String("Lieferanten") && db->VarName().compare(QLatin1String("email"), Qt::CaseInsensitive) == 0)
        db->SetCaption(MailRecipientText);
    } else if (auto* label = qobject_cast<TZRLabel*>(c)) {
      if (listLoading && label->VarName() == QLatin1String("EMail")) label->SetCaption(MailRecipientText);
    } else if (auto* barcode = qobject_cast<TZRBarcode*>(c)) {
      barcode->SetVAccess(VAccess1);
    } else if (auto* expr = qobject_cast<TZRExpr*>(c)) {
      expr->OnPrint = [this](TQRPrintable* p, QString& text) {
        if (auto* f = qobject_cast<TZRExpr*>(p)) EvaluateCalculatedField(f, text);
      };
      expr->SetVAccess(expr->BaseName() == QLatin1String("Position") ? VAccess2.data() : VAccess1.data());
      // Unlike database fields, calculated fields register their name whatever their data type.
      SumNames.append(expr->VarName());
    } else if (auto* rich = qobject_cast<TZRRichText*>(c)) {
      if (rich->BaseName() == QLatin1String("Leistungen") || rich->BaseName() == QLatin1String("Artikel")) {
        rich->SetVAccess(VAccess1);
        rich->TXTAccess = VAccess2;
        rich->RTFAccess = VAccess3;
      }
    }
  }
}

// Works without the list selection, fires no OnItemClick and parks no bands. Of the failures only
// an empty name brings a message; a file that is absent, unreadable or without a report just
// returns false.
bool TZRGetReport::LoadFormByName(const QString& name) {
  if (FLoading) return false;
  const TLoadGuard guard(FLoading);
  BeginLoad();
  // A host form someone still holds stays theirs; this load gets a fresh one.
  if (FHostForm.use_count() > 1) FHostForm = std::make_shared<TZRHostForm>();
  SetDirectory();
  if (name.isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Report nicht gefunden! \rFormular im Formulardesigner anlegen!"),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  FFileName = FDirectory + name;
  QString error;
  const QString path = TPathHelper::FileInFolder(FNativeDirectory, name);
  if (path.isEmpty() || !TFormStream::ReadFile(path, FHostForm.get(), &error)) return false;
  const std::vector<TZRQuickRep*> reports = FHostForm->Reports();
  if (reports.empty()) return false;
  // The last report of the form is taken here, the first one in LoadSelected; that matters only
  // for a form with several.
  FReport = reports.back();
  ConnectReport();
  FReport->SetOptions(FirstPageHeader);
  Bind(false);
  FCommentMemo->setPlainText(FReport->Comment());
  return true;
}

std::shared_ptr<TZRHostForm> TZRGetReport::GetSelectedReportForm() {
  LoadSelectedForm();
  return FReport ? FHostForm : nullptr;
}

std::shared_ptr<TZRHostForm> TZRGetReport::GetReportFormByName(const QString& name) {
  return LoadFormByName(name) ? FHostForm : nullptr;
}

void TZRGetReport::PreviewReport(bool exportAllowed, bool loadAllowed, bool reserved, bool printAllowed) {
  // Zeroed before each run, so a second preview does not start from the totals of the first.
  ClearSums();
  if (!FReport) return;
  TPreviewOptions options;
  options.ExportAllowed = exportAllowed;
  options.LoadAllowed = loadAllowed;
  options.Reserved1 = true;
  options.Reserved2 = reserved;
  options.PrintAllowed = printAllowed;
  FReport->PreviewWithOptions(options);
}

void TZRGetReport::PrintReport() {
  ClearSums();
  if (!FReport) return;
  QString error;
  if (!FReport->Print(&error)) Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
}

void TZRGetReport::StoreDetailBand() {
  if (!FReport || !FBandStore) return;
  for (TQRCustomBand* band : FReport->Bands())
    if (band->BandType() == rbDetail) {
      FReport->RemoveBand(band);
      FBandStore->AddBand(band);
      return;
    }
}

void TZRGetReport::UseStoredBand(const QString& identifier) {
  if (!FReport || !FBandStore) return;
  if (TQRCustomBand* band = FBandStore->FindBand(identifier)) {
    FBandStore->RemoveBand(band);
    FReport->AddBand(band);
  }
}

// The check comes first so that a form lacking the wanted band keeps its present detail band.
// Otherwise the two trade places: SwapIn("OPZwSummary") stores the current line and brings the
// subtotal into the report. A band already in the report is not in the store, so asking for it
// changes nothing.
void TZRGetReport::SwapIn(const QString& identifier) {
  if (!FBandStore || !FBandStore->FindBand(identifier)) return;
  StoreDetailBand();
  UseStoredBand(identifier);
}
