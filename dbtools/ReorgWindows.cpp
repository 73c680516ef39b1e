/*
 * Makes the reorganisation form available through the main window's opener and gives it the two
 * service dialogs it can call up. The form reaches the dialogs through callbacks on TReorgForm
 * that are filled at registration, which has to happen before the form uses them. Each dialog
 * lives on the stack for one call and is run modally through Show.
 */
#include "ReorgWindows.h"

#include "CheckRec.h"
#include "DebugBox.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "MainForm.h"
#include "Reorg.h"
#include "TVAccess.h"
#include "WindowOpener.h"

namespace reorgwindows {

const QString kEngineSection = QStringLiteral("Btrieve Technologies\\Microkernel Workstation Engine\\Version  6.15");

int Show(const std::function<int(QDialog*)>& showModal, QDialog* dialog) {
  return showModal ? showModal(dialog) : dialog->exec();
}

}  // namespace reorgwindows

using namespace reorgwindows;

void OpenRecordCheck(TReorgForm* form, const std::function<int(QDialog*)>& showModal) {
  {
    // The inner block ends the dialog's life before the placement entries are written. Those are
    // written whether or not the dialog came up.
    TRecordCheck check(form);
    if (check.NeedsConversion()) Show(showModal, &check);
  }
  if (form && form->Placement()) {
    form->Placement()->WriteString(kEngineSection, QStringLiteral("526Check"), QStringLiteral("true"));
    form->Placement()->WriteString(kEngineSection, QStringLiteral("BEL"), QStringLiteral("true"));
  }
}

void OpenChainViewer(TReorgForm* form, const std::function<int(QDialog*)>& showModal) {
  if (!FormControll) return;
  TVAccess head, positions;
  if (!FormControll->OpenTable(17, &head) || !head.IsOpen()) return;
  if (!FormControll->OpenTable(20, &positions) || !positions.IsOpen()) {
    head.Close();
    return;
  }
  const QString project = form ? form->FCurrentProject.trimmed() : QString();
  if (!project.isEmpty()) {
    // the viewer lists the chain of the project handed over from its head's first position
    head.SetIndexNumber(6);
    // Clears what an earlier read left in the record, so that KEY is the one field set for the
    // search.
    head.ClearBuffer();
    head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    head.GetEqual();
  }
  {
    // The viewer works on the two open tables, so its block has to end before they are closed.
    TDebugForm viewer(positions, head, head.FieldValue(QStringLiteral("ERSTEPOS")), project, form);
    Show(showModal, &viewer);
  }
  positions.Close();
  head.Close();
}

void RegisterReorgServiceWindows(std::function<int(QDialog*)> showModal) {
  TReorgForm::OpenRecordCheck = [showModal](TReorgForm* form) { OpenRecordCheck(form, showModal); };
  TReorgForm::OpenChainViewer = [showModal](TReorgForm* form) { OpenChainViewer(form, showModal); };
}

void RegisterReorgWindow(THauptform* mainForm) {
  // Comes before the null check, so the service callbacks are set even without a main window or
  // opener.
  RegisterReorgServiceWindows();
  if (!mainForm || !mainForm->Opener()) return;
  mainForm->Opener()->RegisterKind(35, [mainForm](const TOpenRequest&) -> QWidget* { return new TReorgForm(mainForm); });
}
