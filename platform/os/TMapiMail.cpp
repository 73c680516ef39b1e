/*
 * Turns a message with recipients, text and attachments into a MIME mail and hands it over.
 * SendMail first has BuildMessage check and assemble everything in memory, so a bad address or
 * unreadable attachment ends the call before anything leaves. The finished bytes then go to the
 * standard input of the configured mail program or, for drafts and when no program is set, into an
 * .eml file in the outbox folder. The helpers make header text fit for its place: control
 * characters become blanks, and non-ASCII text is encoded. Results are numeric codes that
 * ResultText translates for the user.
 */
#include "TMapiMail.h"

#include "TRegistry.h"
#include "TShell.h"
#include "TSystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>

namespace {

constexpr const char* kCrlf = "\r\n";

// Gives two hex digits for each byte, so RandomHex(12) is 24 characters long.
QByteArray RandomHex(int bytes) {
  QByteArray raw(bytes, '\0');
  for (char& c : raw) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return raw.toHex();
}

// No header text may break its line: line ends and other control characters become blanks.
QString OneLine(const QString& text) {
  // A subject of "A\r\nBcc: x" becomes "A  Bcc: x" and remains one header instead of starting a
  // second.
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  return out.trimmed();
}

bool IsPlainAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  return true;
}

// Base64 in lines of 76 characters.
QByteArray Base64Lines(const QByteArray& data) {
  const QByteArray encoded = data.toBase64();
  QByteArray out;
  // Room for a two-byte line end after each line, including a short last one. 100 bytes encode to
  // 136 characters in lines of 76 and 60, which makes 140 bytes with the line ends.
  out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + kCrlf;
  return out;
}

// A display name for an address header: atoms as they are, other ASCII quoted, anything else
// as encoded words.
QByteArray DisplayName(const QString& name) {
  const QString text = OneLine(name);
  if (text.isEmpty()) return QByteArray();
  if (!IsPlainAscii(text)) return TMapiMail::EncodeHeaderText(text);
  static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
  // A comma, for example, would otherwise end the address in a list: Smith, John has to be written
  // as "Smith, John".
  bool needsQuotes = false;
  for (const QChar c : text)
    if (specials.contains(c)) needsQuotes = true;
  if (!needsQuotes) return text.toLatin1();
  QByteArray quoted = "\"";
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += '\\';
    quoted += static_cast<char>(c.unicode());
  }
  return quoted + '"';
}

QByteArray AddressAce(const QString& address) {
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
  return address.left(at).toLatin1() + '@' + QUrl::toAce(address.mid(at + 1));
}

QByteArray Mailbox(const QString& name, const QString& address) {
  const QByteArray display = DisplayName(name);
  const QByteArray addr = AddressAce(address);
  return display.isEmpty() ? addr : display + " <" + addr + '>';
}

// A file name parameter: plain ASCII as a quoted string, anything else percent-encoded as
// RFC 2231 describes, with an encoded-word form for mail programs that know only that.
QByteArray FileNameParameters(const QString& parameter, const QString& fileName) {
  const QString name = OneLine(fileName);
  if (IsPlainAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\')))
    return parameter.toLatin1() + "=\"" + name.toLatin1() + '"';
  QByteArray encoded;
  // Works on UTF-8 bytes, not characters: "Ü" is two bytes and becomes "%C3%9C", and a blank
  // becomes "%20".
  for (const char c : name.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
        u == '-' || u == '_')
      encoded += c;
    else
      encoded += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
  }
  return parameter.toLatin1() + "*=UTF-8''" + encoded + ";\r\n\t" + parameter.toLatin1() + "=\"" +
         TMapiMail::EncodeHeaderText(name) + '"';
}

// An attachment read into memory in full, with its bytes still unencoded; BuildMessage applies
// base64 while it writes the part.
struct TPreparedAttachment {
  QString FileName;
  QByteArray Type;
  QByteArray Data;
};

}  // namespace

QString TMapiMail::DefaultOutboxDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + QStringLiteral("Orvilan/Postausgang/");
}

TMailSettings TMapiMail::LoadSettings() {
  TMailSettings settings;
  // Set before the registry is touched, so a missing key, an empty value or an exception leaves
  // this folder in place.
  settings.OutboxDir = DefaultOutboxDir();
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(QLatin1String(SettingsKey))) {
      settings.Program = reg.ReadString(QStringLiteral("Program")).trimmed();
      // The arguments are the administrator's setting, never data of a message.
      settings.Arguments = QProcess::splitCommand(reg.ReadString(QStringLiteral("Arguments")));
      const QString outbox = reg.ReadString(QStringLiteral("Outbox")).trimmed();
      if (!outbox.isEmpty()) settings.OutboxDir = outbox;
    }
  } catch (const ERegistryException&) {
    // A value of the wrong type leaves the defaults.
  }
  return settings;
}

bool TMapiMail::IsValidAddress(const QString& address) {
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
  if (at <= 0 || at == address.size() - 1 || address.size() > 254) return false;
  const QString local = address.left(at);
  const QString domain = address.mid(at + 1);
  static const QString localSpecials = QStringLiteral("()<>[]:;@\\,\" ");
  for (const QChar c : local)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || localSpecials.contains(c)) return false;
  if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(QLatin1String("..")))
    return false;
  // toAce returns an empty array for a domain it cannot convert. Checking the converted form lets
  // "müller.de" through although it is not ASCII.
  const QByteArray ace = QUrl::toAce(domain);
  if (ace.isEmpty() || ace.startsWith('.') || ace.endsWith('.') || ace.contains("..")) return false;
  for (const char c : ace)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

QByteArray TMapiMail::EncodeHeaderText(const QString& text) {
  const QString line = OneLine(text);
  if (IsPlainAscii(line)) return line.toLatin1();
  // Encoded words of at most 45 bytes of text each (75 characters with the frame), never
  // splitting a character.
  QByteArray out;
  QByteArray chunk;
  // A reader drops the white space between adjacent encoded words, so the line break and blank
  // fold the header without adding a blank to the text.
  const auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  // Code points keep a surrogate pair together; cutting between UTF-16 units or UTF-8 bytes would
  // leave halves that no single encoded word can decode.
  const QList<uint> codes = line.toUcs4();
  for (const uint code : codes) {
    const char32_t c = code;
    const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
    // 45 bytes give 60 base64 characters without padding. With 44 bytes collected, a two-byte "ü"
    // would make 46, so the word is closed at 44 and "ü" opens the next.
    if (chunk.size() + bytes.size() > 45) flush();
    chunk += bytes;
  }
  flush();
  return out;
}

// Names come from fixed English tables because mail headers do not follow the user's language. The
// date must be valid: an invalid one has day of week 0 and month 0, for which the tables hold no
// entry.
QByteArray TMapiMail::FormatDate(const QDateTime& date) {
  static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = date.date();
  const QTime t = date.time();
  // Whole minutes, with the sign handled apart so the division and remainder stay positive: -12600
  // seconds are -210 minutes and print as "-0330".
  const int offset = date.offsetFromUtc() / 60;
  const int absOffset = offset < 0 ? -offset : offset;
  QByteArray out;
  out += days[d.dayOfWeek() - 1];
  out += ", " + QByteArray::number(d.day()) + ' ' + months[d.month() - 1] + ' ' + QByteArray::number(d.year());
  out += ' ' + QByteArray::number(t.hour()).rightJustified(2, '0') + ':' +
         QByteArray::number(t.minute()).rightJustified(2, '0') + ':' +
         QByteArray::number(t.second()).rightJustified(2, '0');
  out += offset < 0 ? " -" : " +";
  out += QByteArray::number(absOffset / 60).rightJustified(2, '0') + QByteArray::number(absOffset % 60).rightJustified(2, '0');
  return out;
}

QByteArray TMapiMail::BuildMessage(const TMailMessage& message, int* result, const QDateTime& date) {
  // Each rejection goes through here: the code is stored if the caller wants it, and the returned
  // message is empty.
  const auto fail = [result](int code) {
    if (result) *result = code;
    return QByteArray();
  };

  // Recipients: at least one with an address, every address usable.
  QList<QByteArray> to, cc, bcc;
  for (const TMailRecipient& r : message.Recipients) {
    const QString address = r.Address.trimmed();
    if (address.isEmpty()) return fail(mrInvalidRecips);
    if (r.Kind != rkTo && r.Kind != rkCc && r.Kind != rkBcc) return fail(mrBadRecipType);
    if (!IsValidAddress(address)) return fail(mrUnknownRecipient);
    (r.Kind == rkTo ? to : r.Kind == rkCc ? cc : bcc) << Mailbox(r.Name, address);
  }
  const bool draft = IsDraft(message);
  // Without the draft exception a message meant for completion in the mail program would be
  // refused here.
  if (to.isEmpty() && cc.isEmpty() && bcc.isEmpty() && !draft) return fail(mrInvalidRecips);
  const QString sender = message.SenderAddress.trimmed();
  if (!sender.isEmpty() && !IsValidAddress(sender)) return fail(mrFailure);
  // Counts UTF-16 units of subject and body together, before any encoding enlarges them.
  if (message.Subject.size() + message.Body.size() > MaxTextSize) return fail(mrTextTooLarge);

  // Attachments are read completely before anything is sent.
  QList<TPreparedAttachment> attachments;
  qint64 total = 0;
  QMimeDatabase mimeDb;
  for (const TMailAttachment& a : message.Attachments) {
    if (a.PathName.isEmpty()) continue;  // an entry without a file
    const QFileInfo info(a.PathName);
    if (!info.exists() || !info.isFile()) return fail(mrAttachmentNotFound);
    // The sum over all attachments is checked from the file sizes before this file is read, so an
    // oversized one is never loaded.
    total += info.size();
    if (total > MaxAttachmentSize) return fail(mrInsufficientMemory);
    QFile file(a.PathName);
    if (!file.open(QIODevice::ReadOnly)) return fail(mrAttachmentOpenFailure);
    TPreparedAttachment prepared;
    prepared.Data = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(mrAttachmentOpenFailure);
    // A name given by the caller is cut to its last path component, so no folder of the sender's
    // machine ends up in the mail.
    prepared.FileName = a.FileName.trimmed().isEmpty() ? info.fileName() : QFileInfo(a.FileName).fileName();
    // Matches by the file's name alone, without looking at its content, and uses the name on disk
    // rather than the one shown in the mail.
    const QMimeType type = mimeDb.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    prepared.Type = type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
    attachments << prepared;
  }

  QByteArray out;
  // Writes the value unchanged, so callers must pass text that is already encoded and whose line
  // breaks are followed by white space.
  const auto header = [&out](const char* name, const QByteArray& value) {
    out += name;
    out += ": ";
    out += value;
    out += kCrlf;
  };
  const auto addressList = [](const QList<QByteArray>& list) {
    QByteArray joined;
    // Each further address starts a folded line; the blank after the line end marks it as a
    // continuation of the header.
    for (const QByteArray& item : list) joined += (joined.isEmpty() ? QByteArray() : QByteArray(",\r\n ")) + item;
    return joined;
  };
  header("Date", FormatDate(date));
  if (!sender.isEmpty()) header("From", Mailbox(message.SenderName, sender));
  if (!to.isEmpty()) header("To", addressList(to));
  if (!cc.isEmpty()) header("Cc", addressList(cc));
  // SendMail adds no recipients to the program's arguments, so blind-copy recipients reach the
  // transport through this header alone.
  if (!bcc.isEmpty()) header("Bcc", addressList(bcc));
  header("Subject", EncodeHeaderText(message.Subject));
  QByteArray host = QUrl::toAce(TSystemInfo::ComputerName());
  if (host.isEmpty()) host = "localhost";
  header("Message-ID", '<' + RandomHex(12) + '@' + host + '>');
  header("MIME-Version", "1.0");
  if (draft) header("X-Unsent", "1");  // mail programs open such a file as a message to send

  QByteArray body = message.Body.toUtf8();
  const QByteArray textHeaders =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n";
  if (attachments.isEmpty()) {
    // The extra line end makes the empty line that separates headers from content.
    out += textHeaders + kCrlf + Base64Lines(body);
  } else {
    // Base64 never holds "_" or "=" runs like these, so the boundary cannot occur in a part.
    const QByteArray boundary = "=_Servalo_" + RandomHex(12);
    header("Content-Type", "multipart/mixed;\r\n\tboundary=\"" + boundary + '"');
    out += kCrlf;
    // Stands before the first boundary, where MIME readers ignore it; programs without MIME
    // support show it.
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + kCrlf + textHeaders + kCrlf + Base64Lines(body);
    for (const TPreparedAttachment& a : attachments) {
      out += "--" + boundary + kCrlf;
      out += "Content-Type: " + a.Type + ";\r\n\t" + FileNameParameters(QStringLiteral("name"), a.FileName) + kCrlf;
      out += "Content-Transfer-Encoding: base64\r\n";
      out += "Content-Disposition: attachment;\r\n\t" + FileNameParameters(QStringLiteral("filename"), a.FileName) + kCrlf;
      out += kCrlf + Base64Lines(a.Data);
    }
    // The trailing "--" marks the end of the last part.
    out += "--" + boundary + "--" + kCrlf;
  }
  if (result) *result = mrSuccess;
  return out;
}

int TMapiMail::SendMail(const TMailMessage& message, const TMailSettings& settings, QString* outboxFile,
                        bool showDialog) {
  int result = mrFailure;
  const QByteArray text = BuildMessage(message, &result);
  if (result != mrSuccess) return result;

  const bool draft = IsDraft(message);
  // A draft has nobody to be sent to, so it goes to the outbox even when a program is configured.
  if (!settings.Program.isEmpty() && !draft) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Discarding the output at the source means the program cannot stall on a pipe that nobody
    // reads.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(settings.Program, settings.Arguments, QIODevice::WriteOnly);
    // The timeout applies to each wait separately, not to the whole transfer.
    if (!process.waitForStarted(settings.TimeoutMs)) return mrUserAbort;  // no transport
    QByteArray local = text;
    local.replace("\r\n", "\n");  // a sendmail program expects the local line ends
    qint64 written = 0;
    while (written < local.size()) {
      // Counts bytes QProcess has accepted into its buffer, not bytes the program has read; the
      // exit code checked below decides whether the mail was taken.
      const qint64 n = process.write(local.constData() + written, local.size() - written);
      if (n <= 0) break;
      written += n;
      if (!process.waitForBytesWritten(settings.TimeoutMs)) break;
    }
    // Signals the end of input. A program that reads up to the end would otherwise keep waiting
    // until the timeout kills it.
    process.closeWriteChannel();
    if (!process.waitForFinished(settings.TimeoutMs)) {
      process.kill();
      process.waitForFinished(1000);
      return mrFailure;
    }
    if (written < local.size() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
      return mrFailure;
    return mrSuccess;
  }

  const QString dir = settings.OutboxDir.isEmpty() ? DefaultOutboxDir() : settings.OutboxDir;
  if (!QDir().mkpath(dir)) return mrFailure;
  QString name;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // The time to the millisecond makes the files sort by age, and eight random hex digits
    // separate messages filed in the same instant.
    name = QDir(dir).filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                              QLatin1Char('-') + QString::fromLatin1(RandomHex(4)) + QStringLiteral(".eml"));
    if (!QFileInfo::exists(name)) break;
  }
  // Writes to a temporary file that commit renames, so a half-written message never appears under
  // the final name. With the fallback off, open fails where no temporary file can be made.
  QSaveFile file(name);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) return mrFailure;
  // Set only when a file was written; after a handover to the mail program the caller's string is
  // unchanged.
  if (outboxFile) *outboxFile = name;
  if (showDialog || draft) TShell::OpenFile(name);  // the message is filed whether or not it opens
  return mrSuccess;
}

// BuildMessage and SendMail both ask here, so the header marking and the transport agree. A
// recipient entry with an empty address already makes the message no draft, and BuildMessage then
// rejects it.
bool TMapiMail::IsDraft(const TMailMessage& message) {
  return message.DraftWithoutRecipient && message.Recipients.isEmpty();
}

QString TMapiMail::ResultText(int result) {
  switch (result) {
    case 0: return QStringLiteral("Erfolgreich übergeben! (überprüfen Sie den Postausgang!)");
    case 1: return QStringLiteral("Benutzer hat Senden abgebrochen oder MAPI nicht installiert.");
    case 2: return QStringLiteral("Unbekannter Fehler.");
    case 3: return QStringLiteral("Benutzerlogin (z.B. bei Outlook) fehlgeschlagen.");
    case 5: return QStringLiteral("Nicht genug Speicher.");
    case 9: return QStringLiteral("Zu viele Dateien zum Anhängen.");
    case 10: return QStringLiteral("Zu viele Empfänger angegeben.");
    case 11: return QStringLiteral("Datei zum versenden nicht gefunden");
    case 12: return QStringLiteral("Datei zum versenden konnte nicht geöffnet werden.");
    case 14: return QStringLiteral("Empfänger im Adressbuch nicht gefunden. ");
    case 15: return QStringLiteral("Empfängertyp nicht MAPI_TO, MAPI_CC oder MAPI_BCC.");
    case 18: return QStringLiteral("Text zu groß.");
    case 21: return QStringLiteral("Emailadresse nicht angegeben!)");
    // The empty text also tells ResultIsError that a code is unknown.
    default: return QString();
  }
}

// A code without a text, such as 4, does not count as an error, so a new error code needs its text
// in ResultText too.
bool TMapiMail::ResultIsError(int result) { return result != 0 && !ResultText(result).isEmpty(); }
