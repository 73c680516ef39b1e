/*
 * Turns a supplier password into a fixed-length printable text and back, with a key kept in the
 * machine's registry. Protect and Unprotect run the same XOR over a stream derived from key and
 * account, so applying it a second time returns the original bytes. Protect goes through Key,
 * which may create the key; Unprotect uses ReadKey and changes nothing in the registry.
 */
#include "AccessDataPassword.h"

#include "InstallationSettings.h"
#include "TCodePages.h"
#include "TRegistry.h"

#include <sodium.h>

namespace AccessDataPassword {
namespace {

const QString kKeyName = QStringLiteral("ZugangsdatenSchluessel");
constexpr int kKeyBytes = 32;
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray ReadKey() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QLatin1String(InstallationSettings::Key)) || !reg.ValueExists(kKeyName)) return {};
    const QByteArray key = QByteArray::fromBase64(reg.ReadString(kKeyName).toLatin1(), kBase64);
    // A value that decodes to another length counts as no key, so callers need to test only for
    // empty.
    return key.size() == kKeyBytes ? key : QByteArray();
  } catch (const ERegistryException&) {
    return {};
  }
}

QByteArray Stream(const QByteArray& key, const QString& account, int length) {
  unsigned char nonce[crypto_stream_chacha20_NONCEBYTES];
  unsigned char hash[crypto_generichash_BYTES_MIN];
  // Blanks around the account don't count, but its letter case does: Protect and Unprotect must
  // get the same account, or the bytes come out wrong.
  const QByteArray id = account.trimmed().toUtf8();
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(id.constData()), size_t(id.size()),
                     nullptr, 0);
  memcpy(nonce, hash, sizeof nonce);
  QByteArray out(length, '\0');
  crypto_stream_chacha20(reinterpret_cast<unsigned char*>(out.data()), size_t(length), nonce,
                         reinterpret_cast<const unsigned char*>(key.constData()));
  return out;
}

QByteArray Xor(QByteArray data, const QByteArray& stream) {
  for (int i = 0; i < data.size(); ++i) data[i] = char(data[i] ^ stream[i]);
  return data;
}

}  // namespace

QByteArray Key() {
  QByteArray key = ReadKey();
  if (!key.isEmpty()) return key;
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return {};
  key.resize(kKeyBytes);
  randombytes_buf(key.data(), size_t(key.size()));
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QLatin1String(InstallationSettings::Key), true)) return {};
    reg.WriteString(kKeyName, QString::fromLatin1(key.toBase64(kBase64)));
    reg.CloseKey();
  } catch (const ERegistryException&) {
    return {};
  }
  // Another process may have made its key at the same moment: the stored one counts.
  return ReadKey();
}

bool IsProtected(const QString& stored) {
  const QString t = stored.trimmed();
  // 14 bytes are 112 bits, which take 19 base64 characters without padding; the tilde makes 20.
  if (t.size() != 20 || !t.startsWith(QLatin1Char('~'))) return false;
  // Decoding skips foreign characters, so one among the 19 leaves 18, which yield 13 bytes, and
  // the value is taken as unprotected.
  return QByteArray::fromBase64(t.mid(1).toLatin1(), kBase64).size() == MaxProtectedBytes;
}

QString Protect(const QString& password, const QString& account) {
  if (password.isEmpty()) return password;
  QByteArray bytes = TCodePages::FromUnicode(password, TCodePages::cpOem);
  const QByteArray key = Key();
  if (bytes.size() > MaxProtectedBytes || key.isEmpty()) return password;
  bytes.append(QByteArray(MaxProtectedBytes - bytes.size(), '\0'));
  const QByteArray sealed = Xor(bytes, Stream(key, account, MaxProtectedBytes));
  return QLatin1Char('~') + QString::fromLatin1(sealed.toBase64(kBase64));
}

QString Unprotect(const QString& stored, const QString& account) {
  if (!IsProtected(stored)) return stored;
  const QByteArray key = ReadKey();
  if (key.isEmpty()) return stored;
  QByteArray bytes = Xor(QByteArray::fromBase64(stored.trimmed().mid(1).toLatin1(), kBase64),
                         Stream(key, account, MaxProtectedBytes));
  while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
  return TCodePages::ToUnicode(bytes, TCodePages::cpOem);
}

}  // namespace AccessDataPassword
