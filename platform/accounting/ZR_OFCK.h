#pragma once
// TZR_OFCK: the accounting product's driver library as the journal window, the journal list's
// transfer and the open-items window use it. The constructor loads the library, the destructor
// unloads it; the operations pass texts to it in code page 1252 and turn result codes into
// German texts (ErrorText).
//
// Guarantees and caveats:
// - The library is loaded with QLibrary from the absolute path of the installation setting
//   "Buchhaltungstreiber" only (InstallationSettings::AccountingDriverPath), never from the search
//   path, the current or the program folder. Without a setting, with a relative path, a missing
//   file or a file that is no library, the constructor shows why and the instance stays unloaded
//   (Version 0, Loaded false); every operation then returns 0 without calling anything.
// - Module and entry table are shared by all instances and counted: the first instance loads and
//   resolves them, the last one to go clears the table and frees the module, so freeing one
//   window's instance never takes the library from another.
// - The 88 names are resolved in table order; a name the library lacks stays null. An operation
//   whose entry is null returns 0 (nothing done). A library without OFCK_Status does not fit the
//   installed product: Probe shows the incompatibility message and returns false.
// - A text longer than the buffer it is passed in is never cut silently for a booking: the record
//   setters refuse it (TOfckBookingRecord::SetText), so that nothing is booked elsewhere.
// - GUI thread only; one call at a time.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

#include "OfckApi.h"

class QWidget;

// The 313-byte booking record passed whole to OFCK_BuchungEinfuegen and field by field to the
// split calls. Unlisted bytes stay 0.
class TOfckBookingRecord {
 public:
  enum TOffset : int {
    oClient = 0,           // integer
    oBatch = 4,            // integer
    oInt8 = 8,             // integer, 0
    oInt12 = 12,           // integer, 0
    oAccountKind = 24,     // integer: 4 customer
    oCounterKind = 28,     // integer: 1
    oInt32 = 32,           // integer, 0
    oDate = 40,            // 7: "ddmmyy"
    oDocument = 47,        // 17
    oText = 64,            // 36: at most 35 characters
    oAccount = 100,        // 8: customer account
    oCounterAccount = 108, // 8: revenue account, empty when none
    oGross = 116,          // 13: "1190,00"
    oText129 = 129,        // 6
    oVat = 135,            // 13
    oText148 = 148,        // 17
    oDate2 = 165,          // 7: the same date
    oCurrency = 172,       // 4: "EUR"
    oText176 = 176,        // 50
    oText226 = 226,        // 36
    oText262 = 262,        // 51
  };
  static constexpr int Size = ofck::kBookingRecordSize;

  TOfckBookingRecord() { Clear(); }
  void Clear() { FBytes.fill(0); }

  void SetInt(int offset, int32_t value);
  int32_t Int(int offset) const;
  // The text in code page 1252 into the field of that size (its last byte stays 0); false and
  // the field left empty when it does not fit.
  bool SetText(int offset, int size, const QString& text);
  QString Text(int offset, int size) const;
  // The field's bytes up to its terminator (for the split calls).
  QByteArray Bytes(int offset, int size) const;
  // The size of the field that starts at a text offset above (0 for another offset).
  static int FieldSize(int offset);

  uint8_t* Data() { return FBytes.data(); }
  const uint8_t* Data() const { return FBytes.data(); }

 private:
  std::array<uint8_t, Size> FBytes;
};

// The zeroed 527-byte record OFCK_HoleOP fills, and the parts the program reads from it.
class TOfckOpenItemRecord {
 public:
  static constexpr int Size = ofck::kOpenItemRecordSize;
  TOfckOpenItemRecord() { Clear(); }
  void Clear();

  QString DocumentNumber() const { return Text(59, 10); }
  QString DocumentDate() const { return Text(86, 11).left(10); }
  QString DueDate() const { return Text(142, 11).left(10); }
  QString BookingText() const { return Text(153, 36); }
  QString Gross() const { return Text(193, 16); }
  QString Outstanding() const { return Text(209, 16); }
  QString Currency() const { return Text(225, 4); }
  QString DunningDate() const { return Text(233, 11).left(10); }

  // A part of the record as the library sees it (tests, the fake driver's counterpart).
  QString Text(int offset, int size) const;
  uint8_t* Data() { return FBytes.data(); }
  const uint8_t* Data() const { return FBytes.data(); }

 private:
  std::array<uint8_t, Size + 1> FBytes;  // one zero byte behind the last text
};

class TZR_OFCK : public QObject {
  Q_OBJECT

 public:
  explicit TZR_OFCK(QObject* owner = nullptr);
  ~TZR_OFCK() override;

  // 98 while the library is loaded, 0 otherwise (the journal window's "OFCK - Version:").
  int Version() const { return FVersion; }
  bool Loaded() const { return FHeld; }
  bool LoadInterface();
  void UnloadInterface();

  // German text of a result code.
  static QString ErrorText(int code);
  // The texts shown when the library cannot be used.
  static QString NoDriverText();
  static QString MissingDriverText(const QString& path);
  static QString LoadFailedText(const QString& path, const QString& reason);
  static QString IncompatibleText();

  // OFCK_Status behind the probe of the windows: false (the incompatibility message shown) when
  // the library has no OFCK_Status; otherwise its result in Status. False without a message
  // when nothing is loaded.
  bool Probe(int& status);

  // ---- the operations ----
  // 1 = the account exists.
  int AccountExists(int client, const QString& account, int kind);
  // B is the balance the open-items window shows.
  int GetSaldo(int client, const QString& account, int kind, QString& a, QString& b);
  int InitOpenItems(int client, const QString& account, int kind);
  // 1 or 2: an item was delivered into the record (cleared first).
  int NextOpenItem(TOfckOpenItemRecord& record);
  // > 0: an account was chosen (account, name, key).
  int SelectAccount(QWidget* window, int client, const QString& from, const QString& to, QString& account,
                    QString& name, QString& key);
  int SplitStart(const TOfckBookingRecord& record);
  int SplitInsert(const TOfckBookingRecord& record);
  // Cost centre and net amount at most 12 characters each (longer: 0, nothing called).
  int SplitCostInsert(const QString& costCentre, const QString& net, const TOfckBookingRecord& record);
  int SplitEnd(int a, int b);
  int InsertBooking(const TOfckBookingRecord& record, int flag);

  // ---- the direct calls ----
  // OFCK_HoleMandantenNr: > 0 the client chosen (its name), 0 cancelled, < 0 an error code.
  int ChooseClient(QWidget* window, QString& name);
  // OFCK_HoleMandantenInfo: > 0 the client exists (its name from byte 88).
  int ClientInfo(int client, QString& name);
  // OFCK_HoleStapelNr: > 0 the batch chosen, 0 cancelled, < 0 an error code.
  int ChooseBatch(QWidget* window, int client);

  // The entry of a table place (null when the library lacks it or nothing is loaded).
  void* Entry(int place) const;
  // Instances holding the shared module (tests).
  static int HolderCount();

 private:
  bool FHeld = false;
  int FVersion = 0;
};
