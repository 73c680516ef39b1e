#pragma once
// Passwords the program writes into the users file are kept as a salted one-way hash
// (Argon2id of libsodium). The users file gives a password only 15 characters, too few for a
// hash with its salt, so the hash sits in the spare field Dummy1 of the user's record and the
// field Kennwort is blanked. Stored form, 73 characters of 7-bit text:
//   "$A2$" <operations 1..9> <memory in MiB, 3 digits> "$" <base64 of 16 bytes salt + 32 bytes hash>
// A record whose Dummy1 is blank still holds its password in clear text in Kennwort (user
// files written before); it is compared as written. Any other Dummy1 must be a hash within the
// program's own work factors: a damaged one, or one asking for more work per login, refuses it.

#include <QString>

namespace PasswordHash {

inline constexpr int StoredLength = 73;

// The stored form of a new hash of Password with a fresh salt; empty when hashing failed
// (the library could not start or had too little memory).
QString Hash(const QString& password);
// Whether Stored is a hash in the stored form above (blanks at the end allowed).
bool IsHash(const QString& stored);
// Whether Stored is a hash whose work factors stay within the program's own (SetCost).
bool Acceptable(const QString& stored);
// Whether Password gives Stored's hash; false for anything not Acceptable.
bool Verify(const QString& stored, const QString& password);

// The work factors of new hashes (the tests lower them; the program keeps the defaults).
void SetCost(int operations, int memoryMiB);

}  // namespace PasswordHash
