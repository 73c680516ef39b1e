#pragma once
// Sending mail the way the program's simple mail interface does: one message with sender,
// recipients, text and file attachments, answered by a result code. The message is written
// as an Internet message (RFC 5322, MIME multipart with base64 parts, encoded words for
// non-ASCII header texts) and either handed to a configured sendmail-compatible program
// (argument list, message on its standard input) or, by default, filed as an .eml file in the
// outbox folder, from where the user's mail program picks it up.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Result codes of a send, with the meanings of the simple mail interface.
enum TMapiResult : int {
  mrSuccess = 0,
  mrUserAbort = 1,  // also: no mail transport available
  mrFailure = 2,
  mrLoginFailure = 3,
  mrInsufficientMemory = 5,
  mrTooManyFiles = 9,
  mrTooManyRecipients = 10,
  mrAttachmentNotFound = 11,
  mrAttachmentOpenFailure = 12,
  mrUnknownRecipient = 14,
  mrBadRecipType = 15,
  mrTextTooLarge = 18,
  mrInvalidRecips = 21,
};

enum TMailRecipientKind : int { rkOriginator = 0, rkTo = 1, rkCc = 2, rkBcc = 3 };

struct TMailRecipient {
  QString Name;
  QString Address;
  int Kind = rkTo;
};

struct TMailAttachment {
  QString PathName;  // the file; an empty path stands for no file
  QString FileName;  // the name the recipient sees; empty: the file's own name
};

struct TMailMessage {
  QString Subject;
  QString Body;
  QString SenderName;
  QString SenderAddress;  // empty: the transport sets the sender
  QList<TMailRecipient> Recipients;
  QList<TMailAttachment> Attachments;
  // A message without any recipient is then no error: it is filed in the outbox as an unsent
  // draft ("X-Unsent: 1", also with a sendmail program set) and opened by the desktop's mail
  // program, where the user addresses and sends it.
  bool DraftWithoutRecipient = false;
};

struct TMailSettings {
  // A sendmail-compatible program and its arguments (for example "/usr/sbin/sendmail" with
  // "-t", "-oi"); without a program the message goes to the outbox folder.
  QString Program;
  QStringList Arguments;
  QString OutboxDir;
  int TimeoutMs = 60000;
};

class TMapiMail {
 public:
  static constexpr qint64 MaxTextSize = 16 * 1024 * 1024;
  static constexpr qint64 MaxAttachmentSize = 256 * 1024 * 1024;

  // The registry key of the per-user mail settings (values "Program", "Arguments",
  // "Outbox") and the settings read from it; the outbox defaults to the per-user folder's
  // "Postausgang".
  static constexpr const char* SettingsKey = "Software\\Tessavon\\Orvilan\\Mail";
  static TMailSettings LoadSettings();
  static QString DefaultOutboxDir();

  // True when the message would be filed as a draft for the user to address.
  static bool IsDraft(const TMailMessage& message);

  // Sends the message; OutboxFile receives the file written in outbox mode. With ShowDialog
  // a message filed in the outbox is also opened by the desktop's mail program, so that the
  // user sees it; a sendmail program never shows anything.
  static int SendMail(const TMailMessage& message, const TMailSettings& settings,
                      QString* outboxFile = nullptr, bool showDialog = false);

  // The message text with CR LF line ends; Result is set to the code that stops the send
  // (mrSuccess when the message could be built).
  static QByteArray BuildMessage(const TMailMessage& message, int* result,
                                 const QDateTime& date = QDateTime::currentDateTime());

  // The text shown for a result and whether it is shown as an error; an empty text for
  // results that show nothing.
  static QString ResultText(int result);
  static bool ResultIsError(int result);

  // Building blocks, reachable for tests.
  static bool IsValidAddress(const QString& address);
  static QByteArray EncodeHeaderText(const QString& text);  // RFC 2047 where needed
  static QByteArray FormatDate(const QDateTime& date);       // RFC 5322 date
};
