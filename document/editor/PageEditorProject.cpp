// The page editor's windows about the project as a whole: the project explorer ("Pro&jekt"),
// the project's documents ("Dokumente", the building file), the order overview of the active
// position (Ctrl+B), the notice with the document's identifiers, and the address marks of
// Panel4 (lime: a project address exists; "R"/"(R)": the head names an invoice recipient that
// exists or not).
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>

#include "BTRVIParams.h"
#include "DocChoiceCalls.h"
#include "DocZuOrdCall.h"
#include "DocumentRecords.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "PageEdit.h"
#include "ProjectHeadCalls.h"
#include "TVAccess.h"
#include "ZRGSumBand.h"
#include "ZRInfo.h"
#include "ZRPages.h"
#include "ZRPosBand.h"

namespace {

QString ProjectHeadText(const TVAccess& head, const char* name) { return head.FieldValue(QLatin1String(name)); }

}  // namespace

void TPageEditor::InstallProjectCommands() {
  // The lambdas capture nothing and act on the editor handed to them.
  Commands& c = Slots();
  c.Projekt = [](TPageEditor& e) { e.TButtonProjektClick(); };
  c.Doc = [](TPageEditor& e) { e.TButtonDocClick(); };
}

void TPageEditor::TButtonProjektClick() {
  if (FBusy > 0 || !FDocumentOpen || !FKT_Erf) return;
  TVAccess& head = *FKT_Erf;
  // The explorer needs a head stored in the file: position 0 or a new document is turned away with
  // a message.
  if (head.Position() == 0 || NewDocument) {
    Messages::ShowInformation(
        QStringLiteral("Die Projektübersicht kann noch nicht aufgerufen werden!\rDas Projekt ist noch nicht gespeichert!"));
    return;
  }
  // Two steps: the first page puts its input into the head record, then the editor's own StoreHead
  // writes the record. On later pages there is no head input to collect.
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(&head);
  // A head that could not be written is not shown as if it were (StoreHead told the user).
  if (StoreHead() != 0) return;
  // Kept as a number because the explorer works on the same head table and may leave it on another
  // record.
  const int32_t headPosition = head.Position();
  NewDocument = false;

  // The work after the explorer sits in a destructor, so it is done however ShowDocExplorer is
  // left, by return or by exception.
  struct TAfterExplorer {
    TPageEditor* Editor;
    int32_t Position;
    ~TAfterExplorer() {
      // The explorer may have changed the head: read again, locked as before, and shown.
      TVAccess& h = *Editor->FKT_Erf;
      // The order counts: set the position, read with the lock, and only then connect the page,
      // which would otherwise show the old field values.
      h.SetPosition(Position);
      h.GetDirect(Editor->LockBias);
      if (Editor->FPage) Editor->FPage->Connect(Editor->FKT_Erf, Editor->FLayoutStream.get(), Editor->POS_Erf);
      bool ok = false;
      const int step = h.FieldValue(QStringLiteral("PosAbStand")).trimmed().toInt(&ok);
      // The step must be at least 1: "10" gives 10, while an empty field, text, 0 or a negative
      // number gives 1.
      TOpenDocument::SetPosAbStand(ok && step > 0 ? step : 1);
      if (Editor->FPage)
        for (TZRCustomBand* band : Editor->FPage->Bands)
          if (auto* total = qobject_cast<TZRGSumBand*>(band)) {
            double percent = 0;
            // A discount that cannot be read counts as 0, and at 0 the discount line is hidden.
            // Both are set before CalcTotals, so that the sum uses the new percentage.
            if (!GermanFormat::TryStrToFloat(h.FieldValue(QStringLiteral("GRRABATT1")).trimmed(), percent)) percent = 0;
            total->DiscountPercent = percent;
            total->ShowDiscount(percent != 0);
            total->CalcTotals();
            break;
          }
      Editor->CheckProjectAddress();
      Editor->CheckInvoiceRecipient();
    }
  } after{this, headPosition};

  TDocExplorerCall call;
  call.Head = &head;
  call.HeadPosition = headPosition;
  call.DocType = DocType;
  call.ReadOnly = ReadOnlyUser();
  ShowDocExplorer(this, call);
}

void TPageEditor::TButtonDocClick() {
  if (FBusy > 0 || !FDocumentOpen || !FKT_Erf) return;
  const TVAccess& h = *FKT_Erf;
  TDocOwner owner;
  owner.Kind = QStringLiteral("F");
  owner.Konto = ProjectHeadText(h, "Konto");
  owner.Key = ProjectHeadText(h, "Kundenkey");
  owner.KommNr = ProjectHeadText(h, "KEY");
  owner.Names = {ProjectHeadText(h, "Anrede"), ProjectHeadText(h, "Bezeichn"), ProjectHeadText(h, "Branche"),
                 ProjectHeadText(h, "Postfach")};
  owner.Strasse = ProjectHeadText(h, "Strasse");
  owner.Ort = ProjectHeadText(h, "Ort");
  owner.Baustelle = ProjectHeadText(h, "Baustelle");
  // Collects the five subject fields Betr1 to Betr5; empty ones are kept, so each line stays in
  // its place.
  for (int i = 1; i <= 5; ++i) owner.Betreff << h.FieldValue(QStringLiteral("Betr%1").arg(i));
  // A hook that is set takes the place of the window and gets the same data.
  if (DocumentsHook) return DocumentsHook(owner);
  ShowDocZuOrd(this, owner);
}

void TPageEditor::ShowOrderOverview() {
  if (FBusy > 0 || !FPage) return;
  // Asks without force, so the focus does not move; if the active band is no position, nothing
  // opens.
  auto* pos = qobject_cast<TZRPosBand*>(GetActiveBand(false));
  if (!pos) return;
  TBesUebCall call;
  // The head's key comes first; ProjectKey stands in only when there is no head table.
  call.KommNr = FKT_Erf ? FKT_Erf->FieldValue(QStringLiteral("KEY")).trimmed() : ProjectKey.trimmed();
  call.LosNr = pos->LotNr();
  call.TitelNr = pos->TitleNr();
  call.PosNr = pos->PosNr();
  ::ShowOrderOverview(this, call);
}

void TPageEditor::ShowProjectInfo() {
  if (!TButtonSpeichern->isVisible() || !FKT_Erf) return;
  const TVAccess& h = *FKT_Erf;
  TInfo info(this);
  info.setObjectName(QStringLiteral("ProjectInfo"));
  info.InfoBox->clear();
  info.AddLine(QStringLiteral("KommNr: ") + ProjectHeadText(h, "KEY"));
  info.AddLine(QStringLiteral("Kunde: ") + ProjectHeadText(h, "Konto"));
  info.AddLine(QStringLiteral("Kennz.: ") + ProjectHeadText(h, "Kennz"));
  info.AddLine(QStringLiteral("TRechnr.: ") + ProjectHeadText(h, "trechnr"));
  info.AddLine(QStringLiteral("Gaeb-OZ: ") + ProjectHeadText(h, "Gaeb_OS"));
  info.ShowModal();
}

void TPageEditor::CheckProjectAddress() {
  ProjectAddressFound = false;
  Panel4->setAutoFillBackground(true);
  QPalette pal = Panel4->palette();
  // Starts from the normal button colour, so the lime of a project shown before disappears when
  // this one has no address or the table is closed.
  pal.setColor(QPalette::Window, palette().color(QPalette::Button));
  if (rADR && rADR->IsOpen()) {
    TVAccess& a = *rADR;
    a.SetIndexNumber(0);
    // The buffer is shared with CheckInvoiceRecipient. It is cleared first, so no field of the
    // last search remains in it, and then the three key fields are filled.
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    a.SetFieldValue(QStringLiteral("Konto"), ProjectKey.trimmed());
    a.SetFieldValue(QStringLiteral("Index"), QString::number(BTRVI::FibuMandant));
    if (a.GetEqual() == 0) {
      ProjectAddressFound = true;
      pal.setColor(QPalette::Window, QColor(0, 255, 0));
    }
  }
  Panel4->setPalette(pal);
}

// Three results: no text if RecAnsch is 0, negative or no number; "R" if the address is found;
// "(R)" if it is not. With RecAnsch 2 it looks for kind R, the head's Konto and index 2.
void TPageEditor::CheckInvoiceRecipient() {
  InvoiceRecipientFound = false;
  bool missing = false;
  if (FKT_Erf) {
    const QString konto = FKT_Erf->FieldValue(QStringLiteral("Konto")).trimmed();
    bool ok = false;
    int recAnsch = FKT_Erf->FieldValue(QStringLiteral("RecAnsch")).trimmed().toInt(&ok);
    if (!ok) recAnsch = 0;
    if (recAnsch > 0) {
      if (rADR && rADR->IsOpen()) {
        TVAccess& a = *rADR;
        a.SetIndexNumber(0);
        a.ClearBuffer();
        a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
        a.SetFieldValue(QStringLiteral("Konto"), konto);
        a.SetFieldValue(QStringLiteral("Index"), QString::number(recAnsch));
        InvoiceRecipientFound = a.GetEqual() == 0;
      }
      // Also true when the address table is not open: the head names a recipient that could not be
      // found.
      missing = !InvoiceRecipientFound;
    }
  }
  Panel4->setText(InvoiceRecipientFound ? QStringLiteral("R") : missing ? QStringLiteral("(R)") : QString());
  // Starts from the panel's present palette and changes only the text colour, so the background
  // set by CheckProjectAddress remains.
  QPalette pal = Panel4->palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Panel4->setPalette(pal);
}

void TPageEditor::TButtonBroskClick() {
  // The outside project import is not part of this system: nothing is loaded (a library taken
  // by bare name from the working directory would run whatever was put there).
  Messages::ShowError(QStringLiteral("Die Brosk-Schnittstelle konnte nicht gefunden werden.\r\nDateiname: Tolvane.dll"));
}
