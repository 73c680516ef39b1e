/*
 * Turns a message with its kind, buttons and help context into one answer code. The convenience
 * calls end in MessageDlgHelp, which completes a record and then picks the channel: an installed
 * hook, the error output when there is no GUI application, or a real box. The hook pointer is the
 * state shared between threads and is read and replaced under a mutex. Boxes are built on the GUI
 * thread, and a call from another thread blocks until its answer is there. At program start the
 * platform layer's notices are routed into the same path.
 */
#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include "HelpHook.h"
#include "TPlatformHooks.h"

#include <cstdio>
#include <memory>

namespace Messages {
namespace {

// Guards Hook for the moment of copying or replacing the pointer; the hook itself runs without the
// lock, so it may call SetHook or show messages without a deadlock.
QMutex HookMutex;
std::shared_ptr<TMessageHook> Hook;

// The returned copy shares ownership, so a hook that is replaced while it runs stays alive until
// its caller has the answer.
std::shared_ptr<TMessageHook> CurrentHook() {
  QMutexLocker lock(&HookMutex);
  return Hook;
}

// The order of the tests decides: the answer that changes least comes first, so Yes/No/Cancel
// gives mrNo and OK/Cancel gives mrCancel.
int DefaultAnswer(TMsgDlgButtons buttons) {
  if (buttons & mbNo) return mrNo;
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  return mrOk;
}

// Must run on the GUI thread; MessageDlgHelp sees to that.
int ShowBox(const TMessageRecord& msg) {
  QMessageBox box;
  switch (msg.Type) {
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
  }
  box.setWindowTitle(msg.Caption);
  // The texts carry the line breaks of the windows that ask ("\r", "\r\n").
  QString text = msg.Text;
  // The pair has to be replaced before the single "\r", otherwise "\r\n" would end up as two line
  // breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box.setText(text);
  struct TButton {
    TMsgDlgBtn Flag;
    const char* Caption;
    QMessageBox::ButtonRole Role;
    int Result;
  };
  // The table order decides the default button: the first wanted entry gets it, so Yes/No starts
  // on "&Ja". The placing on screen follows the roles and the platform's style instead.
  static const TButton Buttons[] = {
      {mbYes, "&Ja", QMessageBox::YesRole, mrYes},
      {mbNo, "&Nein", QMessageBox::NoRole, mrNo},
      {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
      {mbCancel, "Abbrechen", QMessageBox::RejectRole, mrCancel},
      {mbAbort, "&Abbrechen", QMessageBox::RejectRole, mrAbort},
      {mbRetry, "&Wiederholen", QMessageBox::AcceptRole, mrRetry},
      {mbIgnore, "&Ignorieren", QMessageBox::AcceptRole, mrIgnore},
      {mbHelp, "&Hilfe", QMessageBox::HelpRole, mrNone},
      {mbNoToAll, "Nein, alle", QMessageBox::NoRole, mrNoToAll},
      {mbYesToAll, "Ja, alle", QMessageBox::YesRole, mrYesToAll},
  };
  TMsgDlgButtons wanted = msg.Buttons ? msg.Buttons : TMsgDlgButtons(mbOK);
  QList<QPair<QAbstractButton*, int>> added;
  for (const TButton& b : Buttons) {
    if (!(wanted & b.Flag)) continue;
    QPushButton* button = box.addButton(QString::fromUtf8(b.Caption), b.Role);
    added.append({button, b.Result});
    if (added.size() == 1) box.setDefaultButton(button);
  }
  box.exec();
  // May be null or a button that is not in the list; both end in DefaultAnswer below.
  QAbstractButton* clicked = box.clickedButton();
  // The help button shows the help and the box again.
  while (clicked && (wanted & mbHelp) && box.buttonRole(clicked) == QMessageBox::HelpRole) {
    HelpHook::Request(msg.HelpContext);
    box.exec();
    clicked = box.clickedButton();
  }
  // Compares pointers, because several buttons share a role and the role alone would not tell
  // Abort from Cancel.
  for (const auto& a : added)
    if (a.first == clicked) return a.second;
  return DefaultAnswer(wanted);
}

}  // namespace

void SetHook(TMessageHook hook) {
  QMutexLocker lock(&HookMutex);
  // An empty function becomes a null pointer, which is what HasHook and MessageDlgHelp test for.
  Hook = hook ? std::make_shared<TMessageHook>(std::move(hook)) : nullptr;
}

bool HasHook() { return CurrentHook() != nullptr; }

QString DefaultCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtWarning: return QStringLiteral("Warnung");
    case TMsgDlgType::mtError: return QStringLiteral("Fehler");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Bestätigen");
  }
  // Reached only by a value outside the enumeration.
  return QString();
}

QString EngineStatusCause(int status) {
  if (status == 95)
    return QStringLiteral("Die Verbindung zum Datenbankserver ist unterbrochen: der Server ist nicht erreichbar "
                          "oder wurde neu gestartet. Bitte prüfen Sie das Netzwerk und den Datenbankserver und "
                          "versuchen Sie es dann erneut.");
  return QString();
}

QString WithEngineStatusCause(const QString& text) {
  // The program's messages name an engine status in these forms; a longer number is another status.
  static const QRegularExpression named(QStringLiteral("(?:\\bStatus:?|\\bFehler)\\s*(\\d+)(?!\\d)"));
  QRegularExpressionMatchIterator it = named.globalMatch(text);
  QString out = text;
  while (it.hasNext()) {
    // A number too large for int converts to 0, which has no cause text, so it adds nothing.
    const QString cause = EngineStatusCause(it.next().captured(1).toInt());
    // The contains test adds a cause once, even when the text names the status twice or has
    // already passed through here.
    if (!cause.isEmpty() && !out.contains(cause)) out += QStringLiteral("\n\n") + cause;
  }
  return out;
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption) {
  return MessageDlgHelp(text, type, buttons, 0, caption);
}

int MessageDlgHelp(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                   const QString& caption) {
  TMessageRecord msg;
  msg.HelpContext = helpContext;
  msg.Type = type;
  // Done before the hook is asked, so a hook receives the same extended text as a box.
  msg.Text = WithEngineStatusCause(text);
  msg.Caption = caption.isEmpty() ? DefaultCaption(type) : caption;
  msg.Buttons = buttons ? buttons : TMsgDlgButtons(mbOK);
  if (auto hook = CurrentHook()) return (*hook)(msg);

  // The cast gives null both without an application object and with a plain QCoreApplication, so
  // console tools take the error output.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(msg.Caption), qPrintable(msg.Text));
    return DefaultAnswer(msg.Buttons);
  }
  if (QThread::currentThread() == app->thread()) return ShowBox(msg);
  // A box asked for by a worker thread is shown by the GUI thread; the worker waits.
  int result = mrNone;
  // A blocking queued call to the own thread would deadlock, hence the thread test above.
  // Capturing by reference works because the caller's frame waits for the lambda; the GUI thread
  // must be running its event loop.
  QMetaObject::invokeMethod(app, [&] { result = ShowBox(msg); }, Qt::BlockingQueuedConnection);
  return result;
}

void ShowInformation(const QString& text, const QString& caption) {
  MessageDlg(text, TMsgDlgType::mtInformation, mbOK, caption);
}
void ShowWarning(const QString& text, const QString& caption) {
  MessageDlg(text, TMsgDlgType::mtWarning, mbOK, caption);
}
void ShowError(const QString& text, const QString& caption) {
  MessageDlg(text, TMsgDlgType::mtError, mbOK, caption);
}
bool AskYesNo(const QString& text, const QString& caption) {
  // Whatever is not mrYes counts as No, including mrNone.
  return MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo, caption) == mrYes;
}

}  // namespace Messages

namespace {

// The platform layer's messages (the word-processor merge, the accounting driver) are this
// helper's boxes, with its hooks, from the program's start on.
[[maybe_unused]] const bool PlatformNoticesInstalled = [] {
  // Runs during static initialisation, before any QApplication exists; it merely stores the
  // callback, and the boxes appear when a notice arrives. Kinds other than Error are shown as
  // information.
  TPlatformHooks::SetNoticeHook([](TPlatformHooks::TNotice kind, const QString& text) {
    if (kind == TPlatformHooks::TNotice::Error)
      Messages::ShowError(text);
    else
      Messages::ShowInformation(text);
  });
  return true;
}();

}  // namespace
