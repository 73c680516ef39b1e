// The page editor's new document ("Ne&u"): the head from the document-head dialog, the print
// form of its kind, an empty page 1 and the kind's pre-text template; from maintenance planning
// also the extended address, the flat-rate position, the installation's articles and the
// planning's templates.
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "BTRVIParams.h"
#include "EditorCalls.h"
#include "EditorLogic.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRLabel.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRTextBands.h"

namespace {

QString NewField(const TVAccess* t, const char* name) { return t->FieldValue(QLatin1String(name)); }

}  // namespace

// Hands the reserved key back and forgets it, so a second call does nothing.
// TButtonNeuanlegenClick needs it when no print form loads, HeadStoredWithFirstElement once the
// new head is in the table.
void TPageEditor::ReleaseNewHeadNumber() {
  if (FReservedKey.isEmpty()) return;
  TDocumentDatenCall call;
  call.ReservedKey = FReservedKey;
  ReleaseReservedProject(call);
  FReservedKey.clear();
}

// The template file of a name: the company's text directory, or DATA\DOC\ below the program;
// a name that would lead out of the folder gives no file.
QString TPageEditor::TemplateFile(const QString& name) const {
  // A blank name gives an empty path, which LoadTextTemplate takes as no template.
  if (name.trimmed().isEmpty()) return QString();
  QString folder = TForm_Controll::GetPfad(5);
  // A text directory that is blank or just the program's root counts as not set up, and DATA/DOC/
  // is used.
  if (folder.trimmed().isEmpty() || folder.trimmed() == BTRVI::RootPath.trimmed())
    folder = BTRVI::RootPath + QStringLiteral("DATA/DOC/");
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return TPathHelper::FileInFolder(folder, name.trimmed() + QStringLiteral(".RTF"));
}

// Writes the planning's address under the key Konto = project key, KZ "P", Index "0", updating the
// record if there is one and inserting it if not. After a successful write the same lines go into
// the head's buffer, which is not stored here. On failure the user sees a message, false comes
// back and the head stays as it was.
bool TPageEditor::StoreExtendedAddress() {
  TVAccess& a = *rADR;
  if (!a.IsOpen()) {
    Messages::ShowError(QStringLiteral("Erweiterte Adresse konnte nicht gespeichert werden."));
    return false;
  }
  a.ClearBuffer();
  a.SetIndexNumber(0);
  a.SetFieldValue(QStringLiteral("Konto"), ProjectKey.trimmed());
  a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  a.SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
  const bool found = a.GetEqual() == 0;
  // The failed lookup's buffer is emptied and the key set again, so the inserted record holds only
  // the key and the fields filled below.
  if (!found) {
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("Konto"), ProjectKey.trimmed());
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    a.SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
  }
  const TPlanAddress& p = Plan.PlanAddress;
  const std::pair<const char*, const QString*> fields[] = {
      {"Name1", &p.Name1},   {"Name2", &p.Name2}, {"Name3", &p.Name3},       {"Name4", &p.Name4},
      {"Strasse", &p.Strasse}, {"Ort", &p.Ort},   {"Email", &p.Email},       {"Homepage", &p.Homepage},
      {"Telefon", &p.Telefon}, {"Fax", &p.Fax},   {"Mobiltelefon", &p.Mobiltelefon},
  };
  // Empty planning values are written too and so wipe an older entry; an existing record keeps its
  // remaining fields as GetEqual read them.
  for (const auto& [name, value] : fields) a.SetFieldValue(QLatin1String(name), *value);
  const int status = found ? a.Update() : a.Insert();
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Erweiterte Adresse konnte nicht gespeichert werden."));
    return false;
  }
  TVAccess& h = *FKT_Erf;
  h.SetFieldValue(QStringLiteral("Anrede"), p.Name1);
  h.SetFieldValue(QStringLiteral("Bezeichn"), p.Name2);
  h.SetFieldValue(QStringLiteral("Branche"), p.Name3);
  h.SetFieldValue(QStringLiteral("Postfach"), p.Name4);
  h.SetFieldValue(QStringLiteral("Strasse"), p.Strasse);
  h.SetFieldValue(QStringLiteral("Ort"), p.Ort);
  // Entry i goes to field i + 1, at most Betr1 to Betr5. A blank entry is skipped without moving
  // the next ones up: with only entries 0 and 2 filled, Betr1 and Betr3 are set and Betr2 keeps
  // its value.
  for (int i = 0; i < 5 && i < Plan.PlanBetr.size(); ++i)
    if (!Plan.PlanBetr[i].trimmed().isEmpty())
      h.SetFieldValue(QStringLiteral("Betr%1").arg(i + 1), Plan.PlanBetr[i]);
  return true;
}

// Takes the head from the dialog into FKT_Erf's buffer, loads the form for its kind, prepares the
// layout thread and builds page 1. The head is not inserted here: NewDocument stays true until
// InsertHeadWithFirstElement and HeadStoredWithFirstElement, or StoreHead, have put it into the
// table. Nothing happens while the editor is busy or a document is open.
void TPageEditor::TButtonNeuanlegenClick() {
  if (FBusy > 0 || FDocumentOpen) return;
  if (FormControll) FormControll->CopyList.clear();
  // The print dialog's payment-term texts belong to the document before.
  SkontoSelection = 0;
  SkontoTexts.clear();
  SpinEdit1->setValue(kNormalZoom);
  ZoomWorkSize->setChecked(false);
  changeToolbar(2);
  EnlageLeftToolbar();
  EnableLeftToolbar(true);
  FKT_Erf->ClearBuffer();
  TButtonRenumber->setCheckable(true);
  TButtonRenumber->setChecked(false);
  TButtonRenumber->setText(QStringLiteral("Nr. autom."));
  const QString caption = windowTitle();
  FBandDock->setEnabled(false);
  FWorkDock->setEnabled(false);
  // Undoes the two disabled docks and the waiting caption, so each way out of the command from
  // here on has to run it.
  auto endCommand = [this, caption] {
    FBandDock->setEnabled(true);
    FWorkDock->setEnabled(true);
    setWindowTitle(caption);
  };
  auto startToolbar = [this] {
    changeToolbar(1);
    EnableLeftToolbar(false);
    if (FWartungMode && CloseWhenCancelled && !WindowClosing) {
      // The close waits for the event loop, so that this handler has returned before its window
      // goes. Inside an MDI area the surrounding sub window is closed.
      QTimer::singleShot(0, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
          sub->close();
        else
          close();
      });
    }
  };

  TDocumentDatenCall call;
  call.WartungMode = FWartungMode;
  call.FromFaultService = Plan.FromFaultService;
  call.PresetCustomer = Plan.PlanCustomer;
  call.Head = FKT_Erf;
  ShowDocumentDaten(this, call);
  setWindowTitle(caption + QStringLiteral(" - bitte warten..."));
  if (call.Cancelled) {
    startToolbar();
    return endCommand();
  }
  TVAccess& head = *FKT_Erf;
  head.SetFieldValue(QStringLiteral("KOSTENSTELLE"), Plan.PlanCostCentre);
  head.SetFieldValue(QStringLiteral("Euro_jn"), QStringLiteral("True"));
  head.SetFieldValue(QStringLiteral("W_DBType"), QStringLiteral("1"));
  head.SetFieldValue(QStringLiteral("W_AGB"), QStringLiteral("1"));
  head.SetFieldValue(QStringLiteral("ErstePos"), QStringLiteral("0"));
  int step = NewField(&head, "PosAbStand").trimmed().toInt();
  if (step <= 0) step = 1;
  TOpenDocument::SetPosAbStand(step);
  int level = NewField(&head, "AufEbene").trimmed().toInt();
  // Only 1 to 3 are levels; blank or 5 becomes 1, and the head's field is corrected with it.
  if (level < 1 || level > 3) {
    head.SetFieldValue(QStringLiteral("AufEbene"), QStringLiteral("1"));
    level = 1;
  }
  TOpenDocument::SetCurrentAufEbene(level);
  head.SetFieldValue(QStringLiteral("ausgeschrieben"), QStringLiteral("0"));
  head.SetFieldValue(QStringLiteral("AufmassMobil"), QStringLiteral("0"));
  TOpenDocument::SetHeadAusgeschrieben(0);
  PartNumber = call.TeilRecNr;
  // Kept in the member because the number is given back later, at the failed form below or after
  // the insert.
  FReservedKey = call.ReservedKey;
  int docKind = call.DocKind;
  DocType = dtAngebot;
  // A maintenance repair invoice without a number is a project document.
  if (FWartungMode && docKind == 4 && NewField(&head, "RechnNr").trimmed().isEmpty()) docKind = 0;
  const TNewDocumentKind kind = NewDocumentKind(docKind);
  bool loaded = false;
  // A kind that is not valid leaves loaded false and takes the same way out as a form that cannot
  // be loaded.
  if (kind.Valid) {
    LoadFormFor(kind.FormKind, loaded);
    DocType = kind.Type;
  }
  if (!loaded) {
    ReleaseNewHeadNumber();
    startToolbar();
    return endCommand();
  }
  NewDocument = true;
  // StoreExtendedAddress uses ProjectKey as the account, so it must be set first.
  ProjectKey = NewField(&head, "KEY");
  if (Plan.PlanAddressMode.trimmed() == QLatin1String("CREATE")) StoreExtendedAddress();

  // Comes after LoadFormFor, which replaces FForm; the thread must get the new form.
  FLayoutThread->Prepare(FLayoutStream.get(), FForm, ThreadPIC, ThreadRTF, ThreadPTX, ThreadPOS, ThreadTTL,
                         ThreadLOS, FKT_Erf);
  FLayoutThread->PartIndex = PartNumber;
  SetupMeasureEdit();
  FLayoutThread->ChainLetter = QLatin1Char('N');
  SetDocumentOpen(true);
  WantedPage = 1;
  FocusDirection = 1;
  MakePage(1, false);
  TButtonRenumber->setChecked(false);
  if (Slots().Renumber) Slots().Renumber(*this);
  TButtonShortLong->setCheckable(true);
  TButtonShortLong->setChecked(true);
  TButtonProjekt->hide();
  ZoomWorkSize->setEnabled(false);
  if (FPage) FPage->setFocus();
  if (FPageSize) FPageSize->AutoNumbering = !TButtonRenumber->isChecked();
  // Enables the docks but also resets the caption, so the waiting text is set again for the
  // templates and positions that follow.
  endCommand();
  setWindowTitle(caption + QStringLiteral(" - bitte warten..."));

  if (!kind.PreTextTemplate.isEmpty() && QFile::exists(TemplateFile(kind.PreTextTemplate)))
    LoadTextTemplate(QLatin1Char('V'), kind.PreTextTemplate);

  if (FWartungMode) {
    ZRWorkPage1->setEnabled(false);
    if (Plan.PlanFlatRate != 0) {
      TButtonPositionClick();
      // Null when the click gave no position band; the flat rate is then left out.
      if (auto* pos = qobject_cast<TZRPosBand*>(LastInsertedBand())) {
        const QString text = BTRVI::WartRechText.trimmed();
        pos->SetShortText(text.isEmpty() ? QStringLiteral("Wartungspauschale") : text, QString());
        pos->ShowShortText();
        if (pos->UnitEdit()) pos->UnitEdit()->setText(QStringLiteral("paus"));
        pos->Values().EditUnit = QStringLiteral("paus");
        pos->Values().Quantity = 1;
        pos->Values().EditQuantity = 1;
        if (pos->QuantityEdit()) pos->QuantityEdit()->SetAsFloat(1);
        pos->QuantityChanged(pos->QuantityEdit());
        pos->UnitChanged();
        if (pos->PriceEdit()) pos->PriceEdit()->SetAsFloat(Plan.PlanFlatRate);
        // The flat rate is the price at every level, as though typed into the price edit.
        for (size_t level = 0; level < 3; ++level) {
          pos->Values().Preis[level] = Plan.PlanFlatRate;
          pos->Values().FestOn[level] = true;
        }
        pos->Values().EditPrice = Plan.PlanFlatRate;
        pos->Values().PriceReconciled = true;
        pos->CalcPrice();
        pos->SetModified();
        // Left() false means the band is still active, and nobody will leave it by hand here, so
        // it is deactivated.
        if (!pos->Left()) pos->Deactivate(pos);
      }
    }
    InsertDeviceArticles();
    LoadTextTemplate(QLatin1Char('V'), Plan.PlanPreText);
    LoadTextTemplate(QLatin1Char('A'), Plan.PlanClosingText);
    NewBandSaved();
    ZRWorkPage1->setEnabled(true);
    if (FPage) FPage->show();
    // LoadTextTemplate ends on the first page, so the move to the last page has to come after both
    // templates.
    TButtonLastPageClick();
  }
  setWindowTitle(caption);
}

// Copies the articles into a vector first and closes the table, then inserts one position band per
// article. Without project, site or installation there is no complete key and nothing is inserted.
void TPageEditor::InsertDeviceArticles() {
  if (Plan.PlanProjNr == 0 || Plan.PlanStOrtNr.trimmed().isEmpty() || Plan.PlanAnlNr.trimmed().isEmpty()) return;
  TVAccess list;
  if (!FormControll || !FormControll->OpenTable(85, &list)) return;
  // The installation's articles by key: project, site, installation and a counter from 0.
  list.ClearBuffer();
  list.SetIndexNumber(0);
  list.SetFieldValue(QStringLiteral("ProjNr"), QString::number(Plan.PlanProjNr));
  list.SetFieldValue(QStringLiteral("StOrtNr"), Plan.PlanStOrtNr);
  list.SetFieldValue(QStringLiteral("AnlNr"), Plan.PlanAnlNr);
  list.SetFieldValue(QStringLiteral("idx"), QStringLiteral("0"));
  struct TArticle {
    QString Unit, Bez1, Bez2, Konto;
    double Quantity = 0, Price = 0, Ek = 0, Factor = 0;
  };
  std::vector<TArticle> articles;
  auto number = [&list](const char* name) { return list.FieldValue(QLatin1String(name)).trimmed().toDouble(); };
  // The start key has counter 0, so the walk begins at the installation's first article and
  // follows the index; the first record of another installation ends it.
  for (int s = list.GetGreaterOrEqual(); s == 0; s = list.GetNext()) {
    if (list.FieldValue(QStringLiteral("ProjNr")).trimmed().toInt() != Plan.PlanProjNr ||
        list.FieldValue(QStringLiteral("StOrtNr")).trimmed() != Plan.PlanStOrtNr.trimmed() ||
        list.FieldValue(QStringLiteral("AnlNr")).trimmed() != Plan.PlanAnlNr.trimmed())
      break;
    if (list.FieldValue(QStringLiteral("idx")).trimmed().toInt() < 0) continue;
    TArticle a;
    a.Unit = list.FieldValue(QStringLiteral("Einheit")).trimmed();
    a.Quantity = number("Menge");
    a.Bez1 = list.FieldValue(QStringLiteral("Bez1")).trimmed();
    a.Bez2 = list.FieldValue(QStringLiteral("Bez2")).trimmed();
    a.Price = number("EP");
    a.Konto = list.FieldValue(QStringLiteral("Konto")).trimmed().left(15);
    a.Ek = number("EK");
    a.Factor = number("Faktor");
    articles.push_back(a);
  }
  list.Close();
  for (const TArticle& a : articles) {
    TButtonPositionClick();
    auto* pos = qobject_cast<TZRPosBand*>(LastInsertedBand());
    if (!pos) break;
    if (pos->UnitEdit()) pos->UnitEdit()->setText(a.Unit);
    pos->Values().EditUnit = a.Unit;
    pos->Values().Quantity = a.Quantity;
    pos->Values().EditQuantity = a.Quantity;
    if (pos->QuantityEdit()) pos->QuantityEdit()->SetAsFloat(a.Quantity);
    pos->QuantityChanged(pos->QuantityEdit());
    pos->UnitChanged();
    pos->SetShortText(a.Bez1, a.Bez2);
    pos->ShowShortText();
    if (pos->PriceEdit()) pos->PriceEdit()->SetAsFloat(a.Price);
    pos->Values().PosKonto = a.Konto;
    // Cost and factor go to all three levels and the price is not fixed, unlike the flat rate. The
    // article's EP comes in last, through AcceptTypedPrice, when these values are in place.
    for (int level = 0; level < 3; ++level) {
      pos->Values().Netto[0][level] = a.Ek;
      pos->Values().Faktor[0][level] = a.Factor;
      pos->Values().FestOn[size_t(level)] = false;
    }
    pos->AcceptTypedPrice(pos->PriceEdit());
    pos->SetModified();
    if (!pos->Left()) pos->Deactivate(pos);
  }
}

// The letter is the text kind that TextKind() returns. A missing or unreadable file ends the
// method before a band is inserted, so the document stays unchanged.
void TPageEditor::LoadTextTemplate(QChar letter, const QString& name) {
  const QString file = TemplateFile(name);
  if (file.isEmpty() || !QFile::exists(file)) return;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray rtf = f.readAll();
  TButtonTextClick(letter);
  TZRTextBand* text = qobject_cast<TZRTextBand*>(LastInsertedBand());
  if (!text && FPage) {
    // The document has that text already: the template goes into it.
    for (TZRCustomBand* b : FPage->Bands)
      if (auto* t = qobject_cast<TZRTextBand*>(b); t && t->TextKind() == letter) text = t;
  }
  if (!text || !text->Edit()) return;
  text->Edit()->setUpdatesEnabled(false);
  text->Edit()->SetRTFText(rtf);
  text->Edit()->setUpdatesEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (const TTemplateMerge& merge = TemplateMerge()) {
    TTemplateMergeCall call;
    call.EntryNr = Plan.PlanEntryNr;
    call.FaultNr = Plan.PlanFaultNr;
    call.ProjNr = QString::number(Plan.PlanProjNr);
    call.StOrtNr = Plan.PlanStOrtNr;
    call.AnlNr = Plan.PlanAnlNr;
    call.VertragNr = Plan.PlanVertragNr;
    call.Editor = text->Edit();
    // A failed merge must not lose the template: the text stays as far as it got, and the wait
    // cursor is still taken back.
    try {
      merge(call);
    } catch (const std::exception&) {
    }
  }
  QApplication::restoreOverrideCursor();
  // Stored whether or not the window has the focus (an inactive window never gives it to the
  // band, and the template was lost with the next page build). Activating clears the band's
  // modified mark, so the mark comes after it.
  if (text->Left()) text->Activate(text);
  text->SetModified();
  text->Deactivate(text);
  RelayoutPending = true;
  Relayout();
  FBandDock->setEnabled(true);
  TButtonFirstPageClick();
}
