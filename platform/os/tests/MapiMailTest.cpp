/*
 * Builds mail messages, files them as .eml in an outbox folder or pipes them to a program, and
 * checks the result code for good and bad input. The bytes produced are read back by a small MIME
 * reader: SplitMultipart cuts the body at the boundary, ReadEntity separates head and body of the
 * message and of each part, and the decoders undo the header encodings. Because the reader shares
 * no code with the writer, an error in one cannot hide in the other. The launcher of TShell is
 * static, so it is set and cleared around the calls that may open a message.
 */
#include "TMapiMail.h"
#include "TShell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// --- a small reader of the messages, independent of the writer ------------------------------

struct TPart {
  QMap<QByteArray, QByteArray> Headers;  // lower-case names, unfolded values
  QByteArray Body;
};

// Splits head and body and unfolds the header lines.
TPart ReadEntity(const QByteArray& text) {
  TPart part;
  // The first empty line ends the head, and the body starts four bytes later. Without such a line
  // the whole text is head and the body stays empty.
  const qsizetype split = text.indexOf("\r\n\r\n");
  const QByteArray head = split < 0 ? text : text.left(split);
  part.Body = split < 0 ? QByteArray() : text.mid(split + 4);
  QByteArray name, value;
  // A field can be stored only when the next one begins or the head ends, because folded lines may
  // still extend its value. The first call finds an empty name and stores nothing. A repeated
  // field replaces the earlier one in the map.
  const auto store = [&] {
    if (!name.isEmpty()) part.Headers.insert(name.toLower(), value.trimmed());
  };
  for (const QByteArray& line : head.split('\n')) {
    const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
    // A line that starts with a blank or tab continues the previous value. It is joined by exactly
    // one blank, which is where DecodeWords later separates the encoded words.
    if (l.startsWith(' ') || l.startsWith('\t')) {
      value += ' ' + l.trimmed();
      continue;
    }
    store();
    const qsizetype colon = l.indexOf(':');
    name = l.left(colon);
    value = l.mid(colon + 1);
  }
  store();
  return part;
}

// Returns the value of one header parameter without its quotes, or nothing when it is absent. The
// equals sign is part of the comparison, so asking for filename does not match filename*. Values
// must not contain a semicolon, since the header is split at each one.
QByteArray Parameter(const QByteArray& header, const QByteArray& name) {
  for (QByteArray item : header.split(';')) {
    item = item.trimmed();
    if (item.startsWith(name + "=")) {
      QByteArray v = item.mid(name.size() + 1);
      if (v.startsWith('"')) v = v.mid(1, v.size() - 2);
      return v;
    }
  }
  return QByteArray();
}

// Encoded words (base64 only, UTF-8) back to text; adjacent words join without the blank.
QString DecodeWords(const QByteArray& value) {
  QString out;
  for (const QByteArray& word : value.split(' ')) {
    if (word.startsWith("=?UTF-8?B?") && word.endsWith("?="))
      out += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
    else
      out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(word);
  }
  return out;
}

// A value without the charset prefix gives a null string, so a name written in the plain form does
// not pass as an encoded one.
QString DecodeRfc2231(const QByteArray& value) {
  const QByteArray prefix = "UTF-8''";
  return value.startsWith(prefix) ? QString::fromUtf8(QByteArray::fromPercentEncoding(value.mid(prefix.size()))) : QString();
}

// Walks from delimiter to delimiter. A delimiter followed by a line end opens a part; the closing
// one is followed by two hyphens instead, which sets the position to -1 and ends the loop. Text
// after an opening delimiter that no other delimiter follows is dropped.
QList<TPart> SplitMultipart(const QByteArray& body, const QByteArray& boundary) {
  QList<TPart> parts;
  const QByteArray delimiter = "--" + boundary;
  qsizetype at = body.indexOf(delimiter + "\r\n");
  while (at >= 0) {
    const qsizetype start = at + delimiter.size() + 2;
    // The line end in front of a delimiter belongs to the delimiter, so it must not be counted as
    // part of the body.
    const qsizetype next = body.indexOf("\r\n" + delimiter, start);
    if (next < 0) break;
    parts << ReadEntity(body.mid(start, next - start));
    at = body.mid(next + 2, delimiter.size() + 2) == delimiter + "\r\n" ? next + 2 : -1;
  }
  return parts;
}

class OsMapiMail : public ::testing::Test {
 protected:
  // The outbox is only named here, not created, so filing a message has to make the folder itself.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFiles = FDir.path() + QStringLiteral("/files");
    FOutbox = FDir.path() + QStringLiteral("/Postausgang");
    ASSERT_TRUE(QDir().mkpath(FFiles));
  }
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a string.
  QString Write(const QString& name, const QByteArray& data) {
    QFile f(FFiles + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  }
  // A valid message with non-ASCII text in subject, body and both names, so that the encoders are
  // needed. The tests change single fields of it, which ties a result to that one change.
  TMailMessage Message() const {
    TMailMessage m;
    m.Subject = QStringLiteral("Rechnung für Müller – März");
    m.Body = QStringLiteral("Sehr geehrte Damen und Herren,\r\nanbei die Unterlagen.\r\nGrüße");
    m.SenderName = QStringLiteral("Büro Östermann");
    m.SenderAddress = QStringLiteral("buero@example.de");
    m.Recipients << TMailRecipient{QStringLiteral("Jörg Müller"), QStringLiteral("mueller@example.com"), rkTo};
    return m;
  }

  QTemporaryDir FDir;
  QString FFiles;
  QString FOutbox;
};

TEST_F(OsMapiMail, MessageWithTwoAttachmentsLandsInTheOutboxAndReadsBack) {
  QByteArray binary(70000, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values before repeating, including zero, CR and
  // LF: i = 1 gives 7, i = 37 gives 259 and thus 3. Any text conversion of the attachment would
  // show.
  for (int i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7) & 0xff);
  TMailMessage m = Message();
  // With the second field empty, the attachment goes by the name of its file; the sendmail test
  // below sets another name there.
  m.Attachments << TMailAttachment{Write(QStringLiteral("Angebot 4711.pdf"), binary), QString()};
  m.Attachments << TMailAttachment{Write(QStringLiteral("Übersicht.txt"), "Zeile 1\nZeile 2\n"), QString()};
  TMailSettings settings;
  settings.OutboxDir = FOutbox;
  QString file;
  ASSERT_EQ(TMapiMail::SendMail(m, settings, &file), mrSuccess);
  ASSERT_TRUE(file.startsWith(FOutbox + QLatin1Char('/')));
  ASSERT_TRUE(file.endsWith(QStringLiteral(".eml")));
  EXPECT_EQ(QDir(FOutbox).entryList(QDir::Files).size(), 1);

  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray text = in.readAll();
  // The split leaves the CR on the line, so the check is one character stricter than the mail
  // standard's 998 without the line end.
  for (const QByteArray& line : text.split('\n')) EXPECT_LE(line.size(), 998);

  const TPart message = ReadEntity(text);
  EXPECT_EQ(DecodeWords(message.Headers.value("subject")), m.Subject);
  EXPECT_TRUE(message.Headers.value("from").endsWith("<buero@example.de>"));
  // The display name is whatever precedes the angle bracket, and it is encoded separately from the
  // address.
  EXPECT_EQ(DecodeWords(message.Headers.value("from").split('<').first().trimmed()), m.SenderName);
  EXPECT_TRUE(message.Headers.value("to").endsWith("<mueller@example.com>"));
  EXPECT_EQ(message.Headers.value("mime-version"), "1.0");
  EXPECT_FALSE(message.Headers.value("date").isEmpty());
  EXPECT_FALSE(message.Headers.value("message-id").isEmpty());
  const QByteArray type = message.Headers.value("content-type");
  ASSERT_TRUE(type.startsWith("multipart/mixed"));
  // One part for the text and one for each of the two attachments, in that order.
  const QList<TPart> parts = SplitMultipart(message.Body, Parameter(type, "boundary"));
  ASSERT_EQ(parts.size(), 3);

  EXPECT_TRUE(parts[0].Headers.value("content-type").startsWith("text/plain"));
  // fromBase64 skips characters outside its alphabet, so the line breaks in the encoded body do no
  // harm.
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(parts[0].Body)), m.Body);

  EXPECT_TRUE(parts[1].Headers.value("content-type").startsWith("application/pdf"));
  // A plain ASCII name is sent as filename. The one with an umlaut below is sent as filename*, and
  // again as encoded words in the name parameter of the content type.
  EXPECT_EQ(Parameter(parts[1].Headers.value("content-disposition"), "filename"), "Angebot 4711.pdf");
  EXPECT_EQ(QByteArray::fromBase64(parts[1].Body), binary);

  EXPECT_TRUE(parts[2].Headers.value("content-type").startsWith("text/plain"));
  EXPECT_EQ(DecodeRfc2231(Parameter(parts[2].Headers.value("content-disposition"), "filename*")),
            QStringLiteral("Übersicht.txt"));
  EXPECT_EQ(DecodeWords(Parameter(parts[2].Headers.value("content-type"), "name")), QStringLiteral("Übersicht.txt"));
  EXPECT_EQ(QByteArray::fromBase64(parts[2].Body), QByteArray("Zeile 1\nZeile 2\n"));
}

TEST_F(OsMapiMail, HeaderTextsCannotAddHeaderFields) {
  TMailMessage m = Message();
  // A line break kept in a value would end the field and start a new one. Only the starts of lines
  // are checked, since the remaining text may stay inside the value.
  m.Subject = QStringLiteral("Hallo\r\nBcc: victim@example.org");
  m.Recipients[0].Name = QStringLiteral("Evil\r\nX-Injected: 1");
  int result = -1;
  const QByteArray text = TMapiMail::BuildMessage(m, &result);
  ASSERT_EQ(result, mrSuccess);
  const QByteArray head = text.left(text.indexOf("\r\n\r\n"));
  for (const QByteArray& line : head.split('\n')) {
    EXPECT_FALSE(line.startsWith("Bcc:"));
    EXPECT_FALSE(line.startsWith("X-Injected:"));
  }
  // A long subject with umlauts is folded into encoded words of at most 75 characters.
  m.Subject = QString(200, QChar(0x00E4));
  const TPart part = ReadEntity(TMapiMail::BuildMessage(m, &result));
  EXPECT_EQ(DecodeWords(part.Headers.value("subject")), m.Subject);
  for (const QByteArray& word : part.Headers.value("subject").split(' ')) EXPECT_LE(word.size(), 75);
}

struct TResultCase {
  const char* Address;
  int Result;
};

TEST_F(OsMapiMail, RecipientsAndAttachmentsDecideTheResult) {
  // A blank address counts as missing, whereas one that is present but malformed is unknown. The
  // entry with the closing bracket would otherwise end the address early and add a second
  // recipient to the header.
  const TResultCase addresses[] = {
      {"", mrInvalidRecips},
      {"   ", mrInvalidRecips},
      {"kein-at-zeichen", mrUnknownRecipient},
      {"a b@example.de", mrUnknownRecipient},
      {"a@example.de>, x@evil.org", mrUnknownRecipient},
      {"info@müller-bau.de", mrSuccess},  // international domain names
      {"first.last+tag@example.co.uk", mrSuccess},
  };
  for (const TResultCase& c : addresses) {
    SCOPED_TRACE(c.Address);
    TMailMessage m = Message();
    m.Recipients[0].Address = QString::fromUtf8(c.Address);
    int result = -1;
    TMapiMail::BuildMessage(m, &result);
    EXPECT_EQ(result, c.Result);
  }
  TMailMessage m = Message();
  m.Recipients.clear();
  int result = -1;
  TMapiMail::BuildMessage(m, &result);
  EXPECT_EQ(result, mrInvalidRecips);

  m = Message();
  m.Recipients[0].Kind = 7;
  TMapiMail::BuildMessage(m, &result);
  EXPECT_EQ(result, mrBadRecipType);

  TMailSettings settings;
  settings.OutboxDir = FOutbox;
  m = Message();
  m.Attachments << TMailAttachment{FFiles + QStringLiteral("/fehlt.pdf"), QString()};
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrAttachmentNotFound);
  m.Attachments[0].PathName = FFiles;  // a folder is no file to attach
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrAttachmentNotFound);
  const QString locked = Write(QStringLiteral("gesperrt.pdf"), "x");
  QFile::setPermissions(locked, QFileDevice::Permissions());
  if (!QFile(locked).open(QIODevice::ReadOnly)) {  // root reads everything
    m.Attachments[0].PathName = locked;
    EXPECT_EQ(TMapiMail::SendMail(m, settings), mrAttachmentOpenFailure);
  }
  // The sends above failed, so none of them may have left a file, whether or not the folder was
  // created.
  EXPECT_FALSE(QDir(FOutbox).exists() && !QDir(FOutbox).entryList(QDir::Files).isEmpty());

  // An entry without a file carries nothing: the message goes out without attachment.
  m.Attachments = {TMailAttachment{QString(), QString()}};
  QString file;
  QList<QUrl> opened;
  // The launcher records the URL in place of opening it. With showDialog set, the filed message
  // must be passed to it exactly once.
  TShell::SetLauncher([&opened](const QUrl& url) {
    opened << url;
    return true;
  });
  ASSERT_EQ(TMapiMail::SendMail(m, settings, &file, /*showDialog=*/true), mrSuccess);
  TShell::SetLauncher({});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), file);
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // Without attachments there is no multipart wrapper: the message itself is the text part.
  EXPECT_TRUE(ReadEntity(in.readAll()).Headers.value("content-type").startsWith("text/plain"));
}

TEST_F(OsMapiMail, HandedToASendmailProgram) {
  TMailSettings settings;
  settings.Program = QStringLiteral("tee");  // writes what it reads into the file it is given
  const QString captured = FDir.path() + QStringLiteral("/captured.eml");
  settings.Arguments = {captured};
  TMailMessage m = Message();
  m.Attachments << TMailAttachment{Write(QStringLiteral("a.txt"), "abc"), QStringLiteral("Anhang.txt")};
  ASSERT_EQ(TMapiMail::SendMail(m, settings), mrSuccess);
  QFile in(captured);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray text = in.readAll();
  EXPECT_FALSE(text.contains('\r'));  // local line ends for the program
  EXPECT_TRUE(text.contains("filename=\"Anhang.txt\""));
  EXPECT_FALSE(QDir(FOutbox).exists());

  // A program that runs and exits with an error gives mrFailure, while one that cannot be started
  // gives mrUserAbort.
  settings.Program = QStringLiteral("false");
  settings.Arguments.clear();
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrFailure);
  settings.Program = FDir.path() + QStringLiteral("/no-such-sendmail");
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrUserAbort);
}

TEST(OsMapiMailTexts, ResultTexts) {
  // The codes are plain numbers here, which pins the values as well as the texts. 4 and 26 have no
  // text.
  const struct {
    int Result;
    const char* Text;
  } cases[] = {
      {0, "Erfolgreich übergeben! (überprüfen Sie den Postausgang!)"},
      {1, "Benutzer hat Senden abgebrochen oder MAPI nicht installiert."},
      {2, "Unbekannter Fehler."},
      {3, "Benutzerlogin (z.B. bei Outlook) fehlgeschlagen."},
      {5, "Nicht genug Speicher."},
      {9, "Zu viele Dateien zum Anhängen."},
      {10, "Zu viele Empfänger angegeben."},
      {11, "Datei zum versenden nicht gefunden"},
      {12, "Datei zum versenden konnte nicht geöffnet werden."},
      {14, "Empfänger im Adressbuch nicht gefunden. "},
      {15, "Empfängertyp nicht MAPI_TO, MAPI_CC oder MAPI_BCC."},
      {18, "Text zu groß."},
      {21, "Emailadresse nicht angegeben!)"},
      {4, ""},
      {26, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMapiMail::ResultText(c.Result), QString::fromUtf8(c.Text)) << c.Result;
    // A code counts as an error only when it is not zero and has a text, so 4 is not reported as
    // one.
    EXPECT_EQ(TMapiMail::ResultIsError(c.Result), c.Result != 0 && *c.Text != '\0') << c.Result;
  }
  // The zone is given in seconds: 3600 becomes +0100. The day is not padded, the time is, and the
  // names are English.
  EXPECT_EQ(TMapiMail::FormatDate(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3), QTimeZone(3600))),
            QByteArray("Tue, 5 Mar 2024 09:07:03 +0100"));
}

}  // namespace

// A message without recipient on request: filed as an unsent draft in the outbox, also when a
// sendmail program is set (it could deliver it nowhere), and handed to the desktop to open.
TEST_F(OsMapiMail, ADraftWithoutRecipientIsFiledUnsentAndOpened) {
  QStringList opened;
  TShell::SetLauncher([&](const QUrl& url) {
    opened << url.toLocalFile();
    return true;
  });
  TMailMessage m = Message();
  m.Recipients.clear();
  m.Attachments << TMailAttachment{Write(QStringLiteral("brief.rtf"), "{\\rtf1 Brief}"), QString()};
  TMailSettings settings;
  settings.OutboxDir = FOutbox;
  // This program always fails, so it shows which way a message went: success means it was
  // bypassed, mrFailure that it was used.
  settings.Program = QStringLiteral("false");
  // Without the request a missing recipient stays an error.
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrInvalidRecips);
  m.DraftWithoutRecipient = true;
  QString file;
  ASSERT_EQ(TMapiMail::SendMail(m, settings, &file), mrSuccess);
  TShell::SetLauncher({});
  ASSERT_TRUE(file.startsWith(FOutbox + QLatin1Char('/')));
  // The draft is opened although this call does not pass showDialog.
  EXPECT_EQ(opened, QStringList{file});
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const TPart mail = ReadEntity(in.readAll());
  EXPECT_EQ(mail.Headers.value("x-unsent"), "1");
  EXPECT_FALSE(mail.Headers.contains("to"));
  // A draft with a recipient is an ordinary message: it goes to the program.
  m.Recipients << TMailRecipient{QString(), QStringLiteral("max@mustermann.example"), rkTo};
  EXPECT_EQ(TMapiMail::SendMail(m, settings), mrFailure);
}
