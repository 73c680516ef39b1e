// The title band's marks (alternative title, supplement) set for a whole title, and the
// numbering-mode button.
#include <QApplication>
#include <QToolButton>

#include "Messages.h"
#include "PageEdit.h"
#include "PositionNumbering.h"
#include "TVAccess.h"
#include "ZRCustomBand.h"
#include "ZRLabel.h"
#include "ZRPages.h"

namespace {

// What both title commands do before and after their walk.
class TTitleCommandFrame {
 public:
  // The active band is remembered by record position, since the destructor builds the page anew
  // and the band object may not survive that. Deactivating saves its input before the walk reads
  // the records.
  explicit TTitleCommandFrame(TPageEditor& editor) : E(editor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (auto* first = qobject_cast<TZRFirstPage*>(E.CurrentPage())) first->StoreHead(E.FKT_Erf);
    if (TZRCustomBand* active = E.GetActiveBand(false)) {
      FActive = active->RecordPosition();
      active->Deactivate(&E);
      active->Activate(&E);
    }
  }
  // Runs on every way out of the command. The layout must be ready before the page is made, and
  // the page must exist before the band can be activated.
  ~TTitleCommandFrame() {
    if (FRelayout) {
      E.RelayoutPending = true;
      E.Relayout();
      if (E.PageOK()) E.MakePage(E.WantedPage, false);
      if (FActive) E.SetActiveBandOfs(FActive);
    }
    QApplication::restoreOverrideCursor();
  }
  // Leaves the page as it is; the cursor is restored all the same.
  void NoRelayout() { FRelayout = false; }

 private:
  TPageEditor& E;
  int32_t FActive = 0;
  bool FRelayout = true;
};

}  // namespace

void TPageEditor::SetAlternativeTitle(QObject* sender, int32_t recordPosition, bool on) {
  Q_UNUSED(sender);
  // Tested before the frame is created, so a missing table causes neither a wait cursor nor a new
  // layout.
  if (!POS_Erf || !Ttl_Erf) return;
  TTitleCommandFrame frame(*this);
  const PositionNumbering::TTitleMarkResult r =
      PositionNumbering::SetAlternativeTitle(*Ttl_Erf, *POS_Erf, recordPosition, on);
  for (const QString& m : r.Messages) Messages::ShowError(m);
  if (r.TitleFailed) frame.NoRelayout();
}

void TPageEditor::SetTitleSupplement(QObject* sender, int32_t recordPosition, bool on) {
  Q_UNUSED(sender);
  if (!POS_Erf || !PositionContr()) return;
  TTitleCommandFrame frame(*this);
  const PositionNumbering::TTitleMarkResult r =
      PositionNumbering::SetTitleSupplement(*POS_Erf, *PositionContr(), recordPosition, on);
  for (const QString& m : r.Messages) {
    // Status 0 means the walk succeeded, and its messages are then only warnings.
    if (r.Status != 0) Messages::ShowError(m);
    else Messages::ShowWarning(m);
  }
  QApplication::processEvents();
}

void TPageEditor::TButtonRenumberClick() {
  // The checked button stands for manual numbering, so AutoRenumber gets the opposite value.
  const bool manual = TButtonRenumber->isCheckable() && TButtonRenumber->isChecked();
  TButtonRenumber->setText(manual ? QStringLiteral("Nr. manuell") : QStringLiteral("Nr. autom."));
  if (TZRPageSizeController* size = PageSizeController()) size->AutoRenumber = !manual;
}
