/*
 * Turns a password into a text that carries its own salt and work factors, and checks a password
 * against such a text. Hash and Verify both go through Derive, Verify with the salt and factors
 * that Parse took from the text, so an equal password gives equal bytes. The two cost settings are
 * shared state: Hash writes them into the text, while Acceptable and Verify use them as upper
 * limits.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <QByteArray>

#include <cstring>

namespace PasswordHash {
namespace {

constexpr int kSaltBytes = crypto_pwhash_SALTBYTES;  // 16
constexpr int kHashBytes = 32;
static_assert(kSaltBytes == 16, "the stored form holds a 16-byte salt");

int gOperations = 2;   // the library's interactive level
int gMemoryMiB = 64;

bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool Derive(const QByteArray& password, const unsigned char* salt, int operations, int memoryMiB,
            unsigned char* out) {
  if (!Ready()) return false;
  return crypto_pwhash(out, kHashBytes, password.constData(), static_cast<unsigned long long>(password.size()), salt,
                       static_cast<unsigned long long>(operations), static_cast<size_t>(memoryMiB) * 1024u * 1024u,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

struct TParsed {
  int Operations = 0;
  int MemoryMiB = 0;
  QByteArray Salt, Hash;
};

bool Parse(const QString& storedText, TParsed& p) {
  const QString stored = storedText.trimmed();
  // The length is tested first, so at(8) cannot run past the end. Operations sit at 4, memory at 5
  // to 7, base64 from 9: 48 bytes give 64 characters, and 9 + 64 = 73.
  if (stored.size() != StoredLength || !stored.startsWith(QLatin1String("$A2$")) || stored.at(8) != QLatin1Char('$'))
    return false;
  bool ok = false;
  p.Operations = stored.mid(4, 1).toInt(&ok);
  if (!ok || p.Operations < 1) return false;
  p.MemoryMiB = stored.mid(5, 3).toInt(&ok);
  if (!ok || p.MemoryMiB < 1) return false;
  const auto decoded = QByteArray::fromBase64Encoding(stored.mid(9).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kSaltBytes + kHashBytes) return false;
  p.Salt = decoded.decoded.left(kSaltBytes);
  p.Hash = decoded.decoded.mid(kSaltBytes);
  return true;
}

}  // namespace

// The bounds keep the factors to one and three digits, the widths Parse reads; 1000 MiB becomes
// 999. Lowering them makes Verify refuse hashes made at a higher cost.
void SetCost(int operations, int memoryMiB) {
  gOperations = qBound(1, operations, 9);
  gMemoryMiB = qBound(1, memoryMiB, 999);
}

QString Hash(const QString& password) {
  if (!Ready()) return {};
  unsigned char salt[kSaltBytes];
  randombytes_buf(salt, sizeof salt);
  unsigned char hash[kHashBytes];
  QByteArray utf8 = password.toUtf8();
  const bool done = Derive(utf8, salt, gOperations, gMemoryMiB, hash);
  // Wiped before done is tested, so a failed derivation clears this copy too.
  sodium_memzero(utf8.data(), size_t(utf8.size()));
  if (!done) return {};
  QByteArray blob(reinterpret_cast<const char*>(salt), kSaltBytes);
  blob.append(reinterpret_cast<const char*>(hash), kHashBytes);
  sodium_memzero(hash, sizeof hash);
  return QStringLiteral("$A2$%1%2$").arg(gOperations).arg(gMemoryMiB, 3, 10, QLatin1Char('0')) +
         QString::fromLatin1(blob.toBase64());
}

bool IsHash(const QString& stored) {
  TParsed p;
  return Parse(stored, p);
}

bool Acceptable(const QString& stored) {
  TParsed p;
  return Parse(stored, p) && p.Operations <= gOperations && p.MemoryMiB <= gMemoryMiB;
}

bool Verify(const QString& stored, const QString& password) {
  TParsed p;
  if (!Parse(stored, p) || p.Operations > gOperations || p.MemoryMiB > gMemoryMiB) return false;
  unsigned char hash[kHashBytes];
  QByteArray utf8 = password.toUtf8();
  const bool done = Derive(utf8, reinterpret_cast<const unsigned char*>(p.Salt.constData()), p.Operations,
                           p.MemoryMiB, hash);
  sodium_memzero(utf8.data(), size_t(utf8.size()));
  if (!done) return false;
  // Compares in constant time, so the duration does not tell how many leading bytes match.
  const bool same = sodium_memcmp(hash, p.Hash.constData(), kHashBytes) == 0;
  sodium_memzero(hash, sizeof hash);
  return same;
}

}  // namespace PasswordHash
