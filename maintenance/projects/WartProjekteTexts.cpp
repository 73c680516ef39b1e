// The projects window's texts outside the four data files and its hand-overs: the notes files
// of a site and a device, the two short site texts, the contract documents, and the windows it
// opens on the records shown (device data and measurement values, the contract print). The
// file rules are MaintenanceTexts.h's.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "MaintenanceTexts.h"
#include "Messages.h"
#include "Notiz.h"
#include "TShell.h"
#include "TVAccess.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"
#include "ZRInfo.h"

namespace {

// Edits the texts that belong to the shown site, device and contract, and hands the shown records
// to other windows. Notes and contract documents are files in the folder from
// MaintenanceTexts::DocumentsDir(), and without a usable folder they are not opened. The two short
// texts are fields of the site record: EditSiteText puts them into W_STO's buffer and sets
// FPending[wlSite], without writing the record itself. This limit applies to the stored form, in
// which a line break takes two characters. UpdateTextButtonColours marks which texts exist and is
// called again after an edit that can change that.
constexpr int kSiteTextMax = 30;

// The mark is for a button the user can press: a disabled one (no record shown) keeps the
// style's grey, or it would show the last record's mark on an empty form.
void ColourTextButton(QToolButton* b, bool set) {
  // The callers pass the result of findChild, which is null when the form has no such button.
  if (!b) return;
  QPalette p = b->palette();
  const QColor mark = set ? QColor(Qt::red) : QColor(0, 0, 0x80);
  // Both groups get the colour, so the mark does not change when the window loses the focus.
  p.setColor(QPalette::Active, QPalette::ButtonText, mark);
  p.setColor(QPalette::Inactive, QPalette::ButtonText, mark);
  b->setPalette(p);
}

// The length a text has as the field stores it (a line break as CR LF).
int SiteTextStoredLength(const QString& text) { return int(text.size() + text.count(QLatin1Char('\n'))); }

// The working directory belongs to the whole process, so it is set back once a notes window has
// closed. With an empty root path it stays where it is.
void NotesBackToRoot() {
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

// A set ExecNotes takes the place of the modal call and receives the prepared form. The caller
// reads the file name from the form afterwards in both cases.
int RunProjectNotes(TWartProjekte* w, TNotizForm* notes) { return w->ExecNotes ? w->ExecNotes(notes) : notes->exec(); }

}  // namespace

// ---- notes and site texts --------------------------------------------------------------------

void TWartProjekte::sEdit9DblClick() { EditSiteText(0); }
void TWartProjekte::SBTechInfoClick() { EditSiteText(1); }
void TWartProjekte::SBHinweisClick() { EditSiteText(2); }

// Kind 0 edits the notes file named by the field Info, 1 the field InfoTechn and 2 the field
// Hinweis. Without a site number in the record there is nothing to attach a text to, so it returns
// at once.
void TWartProjekte::EditSiteText(int kind) {
  if (W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed().isEmpty()) return;
  if (kind == 0) {
    const QString dir = MaintenanceTexts::DocumentsDir();
    if (dir.isEmpty()) {
      Messages::ShowError(MaintenanceTexts::UnusableDirText(BTRVI::Pfad[5]));
      return;
    }
    TNotizForm notes(this);
    notes.InitialDir = dir;
    notes.FileName = MaintenanceTexts::SiteNotesName(W_STO->FieldValue(QStringLiteral("Info")));
    notes.ExtraFilter = QString::fromLatin1(MaintenanceTexts::SiteNotesFilter);
    RunProjectNotes(this, &notes);
    FPending[wlSite] = true;
    // An empty name leaves Info as it is. Any other is first turned into the form the field
    // stores; if that is refused, the user sees the message and the field keeps its value.
    if (!notes.FileName.trimmed().isEmpty()) {
      const auto r = MaintenanceTexts::InfoFromEditedName(notes.FileName, dir);
      if (r.Ok) {
        W_STO->SetFieldValue(QStringLiteral("Info"), r.Info);
        RefreshControls();
      } else {
        Messages::ShowWarning(r.Message);
      }
    }
    NotesBackToRoot();
    return;
  }
  const QString field = kind == 1 ? QStringLiteral("InfoTechn") : QStringLiteral("Hinweis");
  QTextEdit* box = FNotice->InfoBox;
  // The notice window and its box are shared, so the read-only state is remembered here, and the
  // size further down, and both are put back at the end.
  const bool wasReadOnly = box->isReadOnly();
  box->setReadOnly(false);
  box->clear();
  // The editor counts a line break as one character, the field stores CR LF. The conversion is
  // undone before the text is stored.
  box->setPlainText(W_STO->FieldValue(field).trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Filling the box is not an edit; the check after ShowModal must react to the user's changes
  // only.
  box->document()->setModified(false);
  // Typing stops at the field's 30 characters.
  auto limit = connect(box, &QTextEdit::textChanged, this, [box] {
    const QString text = box->toPlainText();
    if (SiteTextStoredLength(text) <= kSiteTextMax) return;
    // Characters go from the end until the stored length fits. 29 letters and a line break count
    // 29 + 2 = 31, so the break is dropped and 29 remain.
    QString cut = text;
    while (SiteTextStoredLength(cut) > kSiteTextMax) cut.chop(1);
    // setPlainText would emit textChanged and enter this handler again. It also puts the cursor at
    // the start, hence the move to the end.
    const QSignalBlocker block(box);
    box->setPlainText(cut);
    QTextCursor c = box->textCursor();
    c.movePosition(QTextCursor::End);
    box->setTextCursor(c);
    // setPlainText clears the modified flag; without setting it again the shortened text would not
    // be stored after the window closes.
    box->document()->setModified(true);
  });
  const QSize size = FNotice->size(), minimum = FNotice->minimumSize();
  // The minimum goes first, because resize cannot go below it. On the way back the old minimum is
  // likewise restored before the old size.
  FNotice->setMinimumSize(300, 100);
  FNotice->resize(300, 100);
  FNotice->setWindowTitle(kind == 1 ? QStringLiteral("Tech. Info") : QStringLiteral("Hinweis"));
  FNotice->ShowModal();
  // The box outlives this edit, and the limit must not apply to the next text shown in it.
  disconnect(limit);
  if (box->document()->isModified()) {
    FPending[wlSite] = true;
    const QString text = box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).trimmed();
    W_STO->SetFieldValue(field, text.left(kSiteTextMax));
    RefreshControls();
  }
  box->setReadOnly(wasReadOnly);
  FNotice->setMinimumSize(minimum);
  FNotice->resize(size);
  UpdateTextButtonColours();
}

// The name is built from project, site and device number, so each device has its own file. The
// colours are refreshed afterwards because the file may exist only since this edit.
void TWartProjekte::SBNotizClick() {
  const QString dir = MaintenanceTexts::DocumentsDir();
  if (dir.isEmpty()) {
    Messages::ShowError(MaintenanceTexts::UnusableDirText(BTRVI::Pfad[5]));
    return;
  }
  TNotizForm notes(this);
  notes.InitialDir = dir;
  notes.FileName = MaintenanceTexts::DeviceNotesName(W_PROJ->FieldValue(QStringLiteral("Konto")),
                                                     W_STO->FieldValue(QStringLiteral("StOrtNr")),
                                                     W_ANL->FieldValue(QStringLiteral("AnlNr")));
  notes.ExtraFilter = QString::fromLatin1(MaintenanceTexts::DeviceNotesFilter);
  RunProjectNotes(this, &notes);
  NotesBackToRoot();
  UpdateTextButtonColours();
}

// The two short texts count as set when the field is not blank, the device notes when their file
// exists. Without a device or a folder the file is not looked for and the button gets the colour
// for no text.
void TWartProjekte::UpdateTextButtonColours() {
  ColourTextButton(findChild<QToolButton*>(QStringLiteral("sBtnTechInfo")), !W_STO->FieldValue(QStringLiteral("InfoTechn")).trimmed().isEmpty());
  ColourTextButton(findChild<QToolButton*>(QStringLiteral("sBtnHinweis")), !W_STO->FieldValue(QStringLiteral("Hinweis")).trimmed().isEmpty());
  bool notes = false;
  const QString device = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
  const QString dir = MaintenanceTexts::DocumentsDir();
  if (!device.isEmpty() && !dir.isEmpty())
    notes = QFileInfo(dir + MaintenanceTexts::DeviceNotesName(W_PROJ->FieldValue(QStringLiteral("Konto")),
                                                            W_STO->FieldValue(QStringLiteral("StOrtNr")), device))
                .isFile();
  ColourTextButton(findChild<QToolButton*>(QStringLiteral("aBtnNotiz")), notes);
}

// ---- contract documents ----------------------------------------------------------------------

void TWartProjekte::vEdit4DblClick(QWidget* field) { OpenContractDocument(field, false); }
// F2 creates the document before opening it, a double click only opens one.
void TWartProjekte::vEdit4KeyDown(QWidget* field, int key) {
  if (key == Qt::Key_F2) OpenContractDocument(field, true);
}
// The field for this handler and the next is the control with the object name vEdit10.
void TWartProjekte::vEdit5DblClick() { OpenContractDocument(findChild<QWidget*>(QStringLiteral("vEdit10")), false); }
void TWartProjekte::vEdit5KeyDown(int key) {
  if (key == Qt::Key_F2) OpenContractDocument(findChild<QWidget*>(QStringLiteral("vEdit10")), true);
}

// A null field or one that is not a line edit ends here, because qobject_cast gives null for both.
// The name comes from the control's text, so an entry not yet saved is used too.
void TWartProjekte::OpenContractDocument(QWidget* field, bool create) {
  auto* edit = qobject_cast<QLineEdit*>(field);
  if (!edit) return;
  const QString name = edit->text().trimmed();
  if (name.isEmpty()) return;
  const QString dir = MaintenanceTexts::DocumentsDir();
  const MaintenanceTexts::TDocumentPath p = create ? MaintenanceTexts::NewContractDocumentPath(name, dir)
                                                    : MaintenanceTexts::ContractDocumentPath(name, dir);
  // An empty path means there is nothing to open; a reason is shown only when there is one.
  if (p.Path.isEmpty()) {
    if (!p.Message.isEmpty()) Messages::ShowError(p.Message);
    return;
  }
  if (create) {
    QString why;
    if (!MaintenanceTexts::CreateContractDocument(p.Path, &why)) {
      Messages::ShowError(why);
      return;
    }
  }
  if (!TShell::OpenFile(p.Path)) {
    // After a creation the document exists even if it could not be opened, so that is reported as
    // information; otherwise the failure is an error.
    if (create)
      Messages::ShowInformation(MaintenanceTexts::OpenFailedText(p.Path));
    else
      Messages::MessageDlg(MaintenanceTexts::OpenFailedText(p.Path), TMsgDlgType::mtError, mbOK);
  }
}

// ---- hand-overs ------------------------------------------------------------------------------

void TWartProjekte::SBGER_MESSClick(QChar kind) {
  const bool measure = kind == QLatin1Char('M');
  const QString mask = (measure ? aEdit5 : aEdit6)->text().trimmed();
  if (mask.isEmpty()) return;
  TWFormGERCall call{QString(kind), W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed(),
                     W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed(), W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed(),
                     mask + (measure ? QStringLiteral(".MES") : QStringLiteral(".MSK"))};
  ShowWFormGER(this, call);
}

void TWartProjekte::T_Button_AusgabeClick() {
  // The article lines of the device shown, on a view of their own for the print.
  TVAccess articles;
  // A table that cannot be opened does not stop the print; the call then carries a null
  // ArticleView.
  const bool open = FormControll && FormControll->OpenTable(85, &articles) && articles.IsOpen();
  if (open) {
    articles.ClearBuffer();
    articles.SetIndexNumber(0);
    const QString project = W_PROJ->FieldValue(QStringLiteral("Konto")).trimmed();
    const QString site = W_STO->FieldValue(QStringLiteral("StOrtNr")).trimmed();
    const QString device = W_ANL->FieldValue(QStringLiteral("AnlNr")).trimmed();
    articles.SetFieldValue(QStringLiteral("ProjNr"), project);
    articles.SetFieldValue(QStringLiteral("StOrtNr"), site);
    articles.SetFieldValue(QStringLiteral("AnlNr"), device);
    // An index of -1 sorts before 0, so the read lands on the device's first line without knowing
    // its index.
    articles.SetFieldValue(QStringLiteral("idx"), QStringLiteral("-1"));
    // Greater-or-equal runs on into the next device when this one has no lines. For 1.001.002 it
    // may return a line of 1.001.003; the key parts then differ and the buffer is cleared, so no
    // foreign line is handed over.
    if (articles.GetGreaterOrEqual() != 0 || articles.FieldValue(QStringLiteral("ProjNr")).trimmed() != project ||
        articles.FieldValue(QStringLiteral("StOrtNr")).trimmed() != site ||
        articles.FieldValue(QStringLiteral("AnlNr")).trimmed() != device)
      articles.ClearBuffer();
  }
  // The views of the window are passed as plain pointers and stay its property. The article view
  // lives only until this method returns.
  TWartVERDruckCall call;
  call.PrintKind = QLatin1Char('V');
  call.ProjectView = W_PROJ.get();
  call.SiteView = W_STO.get();
  call.DeviceView = W_ANL.get();
  call.ContractView = W_VER.get();
  call.ArticleView = open ? &articles : nullptr;
  ShowWartVERDruck(this, call);
  articles.Close();
}
