#pragma once
// The protection of the password of a supplier's article-data access (the access-data row of
// KZ_ADD_1.DAT, a 20-byte text field). The stored form is "~" followed by 19 base64url
// characters: the password in code page 437, zero-padded to 14 bytes, XOR a ChaCha20 key
// stream. The key is the installation setting "ZugangsdatenSchluessel" (32 random bytes, made
// when first needed); the nonce is a hash of the supplier's account, so equal passwords of two
// suppliers are stored differently.
//
// Caveats: the key sits on the machine beside the data, so the protection keeps the password
// out of plain sight in the file and in copies of it, not from someone who has both. A password
// longer than 14 bytes does not fit the protected form and is stored as typed; a stored value
// that is not in the protected form (older rows) is read as it stands.

#include <QByteArray>
#include <QString>

namespace AccessDataPassword {

inline constexpr int MaxProtectedBytes = 14;

// The stored form of a password typed for the account (an empty password stays empty).
QString Protect(const QString& password, const QString& account);
// The password of a stored value.
QString Unprotect(const QString& stored, const QString& account);
// True when the value has the protected form.
bool IsProtected(const QString& stored);

// The installation's key (32 bytes); made and stored at first use. Empty when it can neither
// be read nor stored.
QByteArray Key();

}  // namespace AccessDataPassword
