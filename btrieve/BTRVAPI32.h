#pragma once
// Run-time binding of the engine's client library, loaded by name on first use.
// Every table and database component calls the engine through these wrappers.

#include <QString>

#include <cstdint>

namespace btrv {

using TBTRCALL = int16_t (*)(uint16_t op, void* posBlock, void* data, uint16_t* dataLen,
                             void* keyBuf, uint8_t keyLen, int8_t keyNum);
using TBTRCALLID = int16_t (*)(uint16_t op, void* posBlock, void* data, uint16_t* dataLen,
                               void* keyBuf, uint8_t keyLen, int8_t keyNum, void* clientId);

// Calls BTRCALL with a length copy, the key length 255 and the key number as a byte.
// Status 20 when the library cannot be loaded (tried again on the next call),
// status 1 for a null position block, data buffer or key buffer.
int16_t CallBtrieve(uint16_t operation, void* positionBlock, void* dataBuffer, int keyNumber,
                    void* keyBuffer, uint16_t& dataLength);
// The same through BTRCALLID with the client identity (16 bytes).
int16_t CallBtrieveID(uint16_t operation, void* positionBlock, void* dataBuffer,
                      void* clientIdentity, int keyNumber, void* keyBuffer, uint16_t& dataLength);

// The store of the files the engine opens or creates from now on (its entry BTRSTORAGE):
// connection empty for the local files, else a libpq connection string of the database
// server, whose file names are taken relative to dataRoot. 0; 20 with the German reason in
// message when the server cannot be used (named as host:port, never with its password).
int16_t SetBtrieveStorage(const QString& connection, const QString& dataRoot, QString& message);

// Whether the data file Name (as Open names it) exists in the engine's current store: on the
// local files as on the database server (its entry BTRFILE). A library without that entry has
// local files only, and the local folder is asked.
bool BtrieveFileExists(const QString& name);

// The installation setting "Datenbankserver" (HKEY_LOCAL_MACHINE "SOFTWARE\Tessavon\Orvilan"):
// a libpq connection string, empty for the local files. Its password lives in the server's
// password file (.pgpass), never in the setting.
QString DatabaseServerSetting();
// Puts the engine on the store of the setting, file names taken relative to dataRoot: the
// start of the program and of the tools, before the first file is opened.
int16_t UseDatabaseServerSetting(const QString& dataRoot, QString& message);

// Loads the library "WBTRV32" (libwbtrv32.so from the program's own directory, else
// from the library path); 0 when loaded, 20 when not.
int16_t LoadBtrieve();
bool BtrieveLoaded();
// Frees the library when it was loaded.
void UnloadBtrieve();

// The file the binding loads; empty means the library of the name "WBTRV32". For
// tests that need a missing or a different library.
void SetBtrieveLibraryFileName(const QString& fileName);

}  // namespace btrv
