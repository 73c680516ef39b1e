#pragma once
// The desktop shell: opening files, folders, web and mail addresses with the application the
// desktop chooses, the type names of files, and the trash. Nothing here builds a shell
// command line: the desktop service or "xdg-open" gets the one address as one argument.

#include <QString>
#include <QUrl>

#include <functional>

class TShell {
 public:
  // Hands an address to the desktop; the default uses the desktop service when a GUI runs,
  // else "xdg-open". Tests put their own in place.
  using TLauncher = std::function<bool(const QUrl&)>;
  static void SetLauncher(TLauncher launcher);  // an empty one restores the default

  // An existing file or folder (native path).
  static bool OpenFile(const QString& path);
  static bool OpenFolder(const QString& path);
  // A web address as typed in a record ("www.example.de" or "https://..."); only http and
  // https addresses are opened, so a stored text can never start a program.
  static bool OpenWebAddress(const QString& address);
  // A mail address: the mail program opens a new message to it. The address is one
  // recipient; characters that would add header fields or attachments to the mailto
  // address are kept inside the address.
  static bool OpenMailAddress(const QString& address);

  // A dialling address ("tel:", "callto:" or "sip:" followed by the number's digits and '+'):
  // the desktop's telephony program dials it. Any other text is refused.
  static bool OpenDialAddress(const QString& address);
  static QUrl DialAddressUrl(const QString& address);
  // The address OpenWebAddress / OpenMailAddress would hand over (invalid when refused).
  static QUrl WebAddressUrl(const QString& address);
  static QUrl MailAddressUrl(const QString& address);

  // The type name the desktop shows for a file, in the program's language; empty when the
  // name is empty.
  static QString FileTypeName(const QString& fileName);

  // Moves a file or folder to the user's trash (freedesktop trash: files/ and info/); false
  // when it is not there afterwards.
  static bool MoveToTrash(const QString& path, QString* pathInTrash = nullptr);
};
