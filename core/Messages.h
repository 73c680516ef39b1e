#pragma once
// The program's message boxes: one helper for every kind of box the windows and services
// show, German captions and buttons. Tests (and the headless tools) put a hook in place that
// receives every message and answers it instead of a box.

#include <QString>

#include <functional>

enum class TMsgDlgType { mtInformation, mtWarning, mtError, mtConfirmation };

// Buttons of a box, as a set.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  // "&Hilfe": shows the help of the box's context (HelpHook::Request) and leaves the box open.
  mbHelp = 1u << 7,
  // The run questions of the position import: the answer for this and every further case.
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
};
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The answer of a box.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  // The answers of mbNoToAll and mbYesToAll.
  mrNoToAll = 8,
  mrYesToAll = 9,
};

struct TMessageRecord {
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  QString Text;
  QString Caption;  // the caption shown: the given one or the kind's own
  TMsgDlgButtons Buttons = mbOK;
  int HelpContext = 0;  // the help of mbHelp
};

namespace Messages {

// Receives every message in place of a box and returns the answer; an empty hook restores
// the boxes. The hook runs on the thread that asked.
using TMessageHook = std::function<int(const TMessageRecord&)>;
void SetHook(TMessageHook hook);
bool HasHook();

// The caption a kind shows when none is given: "Information", "Warnung", "Fehler",
// "Bestätigen".
QString DefaultCaption(TMsgDlgType type);

// What an engine status that a user cannot act on by its number means, in German; empty for
// a status without such a text. 95: the connection to the database server is lost.
QString EngineStatusCause(int status);
// The text with the cause of the engine status it names ("Status 95", "Status: 95",
// "Fehler 95") added on a line of its own; every box shows its text so.
QString WithEngineStatusCause(const QString& text);

// Shows the box and returns the answer. Without a hook and without a GUI the message is
// written to the error output and the box's first button is taken (for Yes/No: No, so that
// nothing is changed unasked).
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
               const QString& caption = QString());
// The same with the help context that mbHelp shows.
int MessageDlgHelp(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                   const QString& caption = QString());

void ShowInformation(const QString& text, const QString& caption = QString());
void ShowWarning(const QString& text, const QString& caption = QString());
void ShowError(const QString& text, const QString& caption = QString());
// A confirmation with Yes and No; true for Yes.
bool AskYesNo(const QString& text, const QString& caption = QString());

}  // namespace Messages
