/*
 * Wraps a C accounting library, loaded at run time, behind calls that take and return Qt texts.
 * Constructing an instance loads the library or joins the copy already loaded; one module and one
 * entry table serve the whole process and go when the last holder lets go. A call fetches its
 * function pointer through Entry, copies texts into zeroed code page 1252 buffers and hands back
 * the library's integer, or 0 when the entry is not available. Bookings travel in fixed-offset
 * records, either whole through InsertBooking or in pieces, where SplitStart comes first because
 * the inserts pass neither client nor batch.
 */
#include "ZR_OFCK.h"

#include "InstallationSettings.h"
#include "TCodePages.h"
#include "TPlatformHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

#include <cstring>
#include <memory>

namespace {

// The module and its table, shared by every instance and freed with the last one.
struct TSharedModule {
  std::unique_ptr<QLibrary> Library;
  // Indexed like kEntryNames; a null place means the loaded library does not export that name.
  std::array<void*, ofck::kEntryCount> Table{};
  // Counts the instances whose FHeld is true, not the instances that exist: one whose load failed
  // is not in it.
  int Holders = 0;
};

// A function-local static is built on first use, so it is ready even for an instance created
// during static initialisation.
TSharedModule& Shared() {
  static TSharedModule module;
  return module;
}

// A zeroed buffer of Size bytes holding Text (cut to Size - 1 bytes) in code page 1252.
struct TBuffer {
  // Size has to be at least 1, since one byte is kept for the terminating zero. A buffer of 9
  // takes 8 bytes of text; a ninth is dropped without notice, so callers that must not lose
  // characters check the length first.
  explicit TBuffer(int size, const QString& text = QString()) : Bytes(size_t(size), '\0') {
    const QByteArray b = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
    std::memcpy(Bytes.data(), b.constData(), size_t(std::min<qsizetype>(b.size(), size - 1)));
  }
  // This form does not cut: it grows instead. Seven bytes without a zero from a 7-byte field get a
  // buffer of 8, so the library still finds a terminator.
  explicit TBuffer(const QByteArray& bytes, int size) : Bytes(size_t(std::max<qsizetype>(size, bytes.size() + 1)), '\0') {
    std::memcpy(Bytes.data(), bytes.constData(), size_t(bytes.size()));
  }
  char* Data() { return Bytes.data(); }
  // The search for the zero is bounded by the buffer, so a text the library wrote up to the last
  // byte is read without running past the end.
  QString Text() const {
    const size_t n = strnlen(Bytes.data(), Bytes.size());
    return TCodePages::ToUnicode(QByteArray(Bytes.data(), qsizetype(n)), TCodePages::cpAnsi);
  }
  std::vector<char> Bytes;
};

// Takes the top-level window around the given widget, so a dialog of the library belongs to the
// whole window and not to a child control.
ofck::THandle HandleOf(QWidget* window) { return window ? ofck::THandle(window->window()->winId()) : 0; }

QString ProgramFolder() {
  const QString folder = TPlatformHooks::RootFolder();
  const QString root = folder.isEmpty() ? QDir::currentPath() : folder;
  return QDir::toNativeSeparators(root);
}

}  // namespace

// ---- the booking record ----

void TOfckBookingRecord::SetInt(int offset, int32_t value) {
  // The copy goes bytewise because offsets in the packed record need not be aligned for an
  // int32_t. An offset whose four bytes do not fit is ignored, and Int answers 0 for it.
  if (offset >= 0 && offset + 4 <= Size) std::memcpy(FBytes.data() + offset, &value, 4);
}

int32_t TOfckBookingRecord::Int(int offset) const {
  int32_t v = 0;
  if (offset >= 0 && offset + 4 <= Size) std::memcpy(&v, FBytes.data() + offset, 4);
  return v;
}

// Size includes the terminating zero, and the length is counted in code page bytes. A document
// number field of 17 takes 16 bytes; with 17 the result is false and the field is left empty,
// because it is cleared before the length is checked. Only a bad offset or size leaves the old
// content standing.
bool TOfckBookingRecord::SetText(int offset, int size, const QString& text) {
  if (offset < 0 || size < 1 || offset + size > Size) return false;
  std::memset(FBytes.data() + offset, 0, size_t(size));
  const QByteArray b = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
  if (b.size() > size - 1) return false;
  std::memcpy(FBytes.data() + offset, b.constData(), size_t(b.size()));
  return true;
}

// Gives the raw bytes up to the first zero, or the whole field if there is none, so the result can
// be as long as the field itself.
QByteArray TOfckBookingRecord::Bytes(int offset, int size) const {
  if (offset < 0 || size < 1 || offset + size > Size) return {};
  const char* p = reinterpret_cast<const char*>(FBytes.data() + offset);
  return QByteArray(p, qsizetype(strnlen(p, size_t(size))));
}

QString TOfckBookingRecord::Text(int offset, int size) const {
  return TCodePages::ToUnicode(Bytes(offset, size), TCodePages::cpAnsi);
}

// Sizes count the terminating zero, so a date of 7 holds six characters. An offset that is not
// listed gives 0, which SetText refuses and Bytes answers with an empty array.
int TOfckBookingRecord::FieldSize(int offset) {
  switch (offset) {
    case oDate: case oDate2: return 7;
    case oDocument: return 17;
    case oText: return 36;
    case oAccount: case oCounterAccount: return 8;
    case oGross: case oVat: return 13;
    case oText129: return 6;
    case oText148: return 17;
    case oCurrency: return 4;
    case oText176: return 50;
    case oText226: return 36;
    case oText262: return 51;
    default: return 0;
  }
}

// ---- the open-item record ----

void TOfckOpenItemRecord::Clear() {
  FBytes.fill(0);
  const int32_t two = 2;  // the constant the library is given beside offset 189
  // Fills bytes 189 to 192, just before the text part at 193. NextOpenItem passes the same 2 as a
  // literal, so the two places have to change together.
  std::memcpy(FBytes.data() + 189, &two, 4);
}

QString TOfckOpenItemRecord::Text(int offset, int size) const {
  if (offset < 0 || size < 1 || offset + size > Size) return {};
  const char* p = reinterpret_cast<const char*>(FBytes.data() + offset);
  return TCodePages::ToUnicode(QByteArray(p, qsizetype(strnlen(p, size_t(size)))), TCodePages::cpAnsi);
}

// ---- loading ----

TZR_OFCK::TZR_OFCK(QObject* owner) : QObject(owner) { LoadInterface(); }

// Does nothing further if UnloadInterface was already called, so the holder count drops once per
// instance.
TZR_OFCK::~TZR_OFCK() { UnloadInterface(); }

QString TZR_OFCK::NoDriverText() {
  return QStringLiteral("Die Kommunikation mit der Balvoren ist nicht möglich.\r\rEs ist kein Buchhaltungstreiber eingerichtet.");
}

QString TZR_OFCK::MissingDriverText(const QString& path) {
  return QStringLiteral("Die Kommunikation mit der Balvoren ist nicht möglich.\r\rDer eingetragene Buchhaltungstreiber "
                        "\"%1\" wurde nicht gefunden (er muss mit seinem vollständigen Pfad eingetragen sein).")
      .arg(path);
}

// Both values go into one arg call, which replaces the markers in a single pass; with two chained
// calls a path containing "%2" would itself be filled in.
QString TZR_OFCK::LoadFailedText(const QString& path, const QString& reason) {
  return QStringLiteral("Die Kommunikation mit der Balvoren ist fehlgeschlagen.\r\rDer Buchhaltungstreiber \"%1\" konnte "
                        "nicht geladen werden:\r%2")
      .arg(path, reason);
}

QString TZR_OFCK::IncompatibleText() {
  return QStringLiteral("Die Kommunikation mit der Balvoren wurde unerwartet abgebrochen.\r\rEs wurde eine "
                        "Schnittstellenbibliothek gefunden, die nicht zur installierten Programm- oder "
                        "Buchhaltungsversion passt. Bitte tragen Sie die Schnittstellenbibliothek der Balvoren als "
                        "Buchhaltungstreiber ein.\r\rOrvilan-Verzeichnis: ") +
         ProgramFolder();
}

bool TZR_OFCK::LoadInterface() {
  // A repeated call on a holding instance must not count again, or its single UnloadInterface
  // would leave the library loaded.
  if (FHeld) return true;
  FVersion = 0;
  TSharedModule& m = Shared();
  // The configured path is read only while no library is loaded. A changed setting therefore takes
  // effect after the last holder has let go, and later instances join without any file check.
  if (!m.Library) {
    const QString path = InstallationSettings::AccountingDriverPath();
    if (path.isEmpty()) {
      TPlatformHooks::ShowError(NoDriverText());
      return false;
    }
    const QFileInfo info(path);
    // A relative path is refused even if the file exists, so the library found does not depend on
    // the current folder.
    if (!info.isAbsolute() || !info.isFile()) {
      TPlatformHooks::ShowError(MissingDriverText(path));
      return false;
    }
    auto library = std::make_unique<QLibrary>(info.absoluteFilePath());
    if (!library->load()) {
      TPlatformHooks::ShowError(LoadFailedText(path, library->errorString()));
      return false;
    }
    m.Table.fill(nullptr);
    // A name that cannot be resolved leaves null and does not fail the load. The calls then return
    // 0 for that entry, and Probe reports a library without the status entry as incompatible.
    for (int i = 0; i < ofck::kEntryCount; ++i)
      m.Table[size_t(i)] = reinterpret_cast<void*>(library->resolve(ofck::kEntryNames[i]));
    // The library becomes shared only after loading succeeded; the failing returns above leave
    // module, table and holder count as they were.
    m.Library = std::move(library);
  }
  ++m.Holders;
  FHeld = true;
  FVersion = 98;
  return true;
}

void TZR_OFCK::UnloadInterface() {
  if (!FHeld) return;
  FHeld = false;
  FVersion = 0;
  TSharedModule& m = Shared();
  // With two holders the first call goes from 2 to 1 and returns here; the second reaches 0 and
  // unloads.
  if (--m.Holders > 0) return;
  m.Holders = 0;
  m.Table.fill(nullptr);
  // QLibrary does not unload in its destructor, so reset alone would leave the library in the
  // process. The table is emptied first so that no pointer into unloaded code remains.
  if (m.Library) m.Library->unload();
  m.Library.reset();
}

int TZR_OFCK::HolderCount() { return Shared().Holders; }

// The instance's own hold counts: without it the answer is null even while another instance keeps
// the library loaded.
void* TZR_OFCK::Entry(int place) const {
  if (!FHeld || place < 0 || place >= ofck::kEntryCount) return nullptr;
  return Shared().Table[size_t(place)];
}

// ---- texts ----

QString TZR_OFCK::ErrorText(int code) {
  // Codes without a text of their own, positive results included, fall to the default with their
  // number, as in "Unbekannter FehlerCode: -4". The calls in this class also return 0 when an
  // entry is missing, and that gets the text for 0.
  switch (code) {
    case 0: return QStringLiteral("Abbruch / Kein Konto");
    case -1: return QStringLiteral("Keine Mandanten/Stapel/Konten/Zahlungsziele/Kostenschablonen");
    case -2: return QStringLiteral("sonstiger Fehler");
    case -3: return QStringLiteral("Datenbank-Fehler");
    case -5: return QStringLiteral("Unzulässige Mandanten-Nummer");
    case -6: return QStringLiteral("Unzulässige Stapel-Nummer");
    case -7: return QStringLiteral("Unzulässige Kontoart");
    case -8: return QStringLiteral("Unzulässige Sollkonto-Nummer");
    case -9: return QStringLiteral("Unzulässige Habenkonto-Nummer");
    case -10: return QStringLiteral("Unzulässige Konto-Nummer");
    case -11: return QStringLiteral("Unzulässiges Belegdatum");
    case -12: return QStringLiteral("Unzulässiger Bruttobetrag");
    case -13: return QStringLiteral("Unzulässiger Steuersatz");
    case -14: return QStringLiteral("Unzulässiger Steuerbetrag");
    case -15: return QStringLiteral("Unzulässiges Gegenkonto");
    case -16: return QStringLiteral("Unzulässige Bankverbindung");
    case -17: return QStringLiteral("Unzulässige Skontoprozente");
    case -18: return QStringLiteral("Unzulässige Mahnkennziffer");
    case -19: return QStringLiteral("Unzulässiges Kürzel");
    case -20: return QStringLiteral("Unzulässiges Format");
    case -23: return QStringLiteral("Unzulässige Kostenstelle");
    case -24: return QStringLiteral("Unzulässige Kostenrechnung");
    case -25: return QStringLiteral("Unzulässige Teilbuchungsanzahl");
    case -26: return QStringLiteral("Unzulässiger Split");
    case -27: return QStringLiteral("Unzulässiges Zahlungsziel");
    case -28: return QStringLiteral("Kein Konto");
    case -29: return QStringLiteral("Kein Kürzel");
    case -30: return QStringLiteral("Kein Name");
    case -32: return QStringLiteral("Kürzel existiert");
    case -36: return QStringLiteral("Ini-Fehler");
    case -37: return QStringLiteral("Überlauf");
    case -38: return QStringLiteral("Operation ist nicht möglich");
    case -39: return QStringLiteral("Kein Datensatz");
    case -40: return QStringLiteral("Kein Initialisierung");
    case -42: return QStringLiteral("Thread");
    case -44: return QStringLiteral("Unzulässiger Zeitraum");
    case -46: return QStringLiteral("Unzulässige Kostenkennung");
    case -47: return QStringLiteral("Unzulässiger Kostenbetrag");
    default: return QStringLiteral("Unbekannter FehlerCode: ") + QString::number(code);
  }
}

// ---- calls ----

bool TZR_OFCK::Probe(int& status) {
  // The return value says whether the library was asked at all, and status carries its answer. An
  // instance without a hold gets false with no message, as LoadInterface has already shown one if
  // loading failed.
  status = 0;
  if (!FHeld) return false;
  auto f = reinterpret_cast<ofck::TStatus>(Entry(ofck::eStatus));
  if (!f) {
    TPlatformHooks::ShowError(IncompatibleText());
    return false;
  }
  status = f();
  return true;
}

int TZR_OFCK::AccountExists(int client, const QString& account, int kind) {
  auto f = reinterpret_cast<ofck::TExistiertKonto>(Entry(ofck::eExistiertKonto));
  if (!f) return 0;
  TBuffer acc(ofck::kAccountBuffer, account), out(8);
  return f(client, acc.Data(), kind, 0, out.Data());
}

int TZR_OFCK::GetSaldo(int client, const QString& account, int kind, QString& a, QString& b) {
  a.clear();
  b.clear();
  auto f = reinterpret_cast<ofck::THoleSaldo>(Entry(ofck::eHoleSaldo));
  if (!f) return 0;
  // The library is given room for four results, but only the first two go back to the caller. Both
  // texts are read whatever the result code is, so the caller has to look at the code as well.
  TBuffer acc(ofck::kAccountBuffer, account), ba(ofck::kSaldoBuffer), bb(ofck::kSaldoBuffer),
      bc(ofck::kSaldoBuffer), bd(9);
  const int r = f(client, acc.Data(), kind, 1, 2, ba.Data(), bb.Data(), bc.Data(), 0, bd.Data());
  a = ba.Text();
  b = bb.Text();
  return r;
}

int TZR_OFCK::InitOpenItems(int client, const QString& account, int kind) {
  auto f = reinterpret_cast<ofck::TInitHoleOP>(Entry(ofck::eInitHoleOP));
  if (!f) return 0;
  TBuffer acc(ofck::kAccountBuffer, account);
  return f(client, acc.Data(), kind, 0);
}

// Neither client nor account is passed here, so InitOpenItems has to have named them beforehand.
// The record is cleared on each call, so copy what is needed from it before fetching the next
// item.
int TZR_OFCK::NextOpenItem(TOfckOpenItemRecord& record) {
  record.Clear();
  auto f = reinterpret_cast<ofck::THoleOP>(Entry(ofck::eHoleOP));
  if (!f) return 0;
  char* r = reinterpret_cast<char*>(record.Data());
  auto at = [r](int offset) { return r + offset; };
  auto value = [r](int offset) {
    int32_t v = 0;
    std::memcpy(&v, r + offset, 4);
    return v;
  };
  // Text parts are pointers straight into the record, so the library's output lands at these
  // offsets without copying. Integer parts go by value and are read from the record just cleared,
  // so they are 0 and nothing comes back through them.
  return f(at(0), at(8), at(18), at(59), at(69), at(86), at(97), at(108), at(119), at(125), at(136), at(142),
           at(153), 2, at(193), at(209), at(225), value(229), at(233), at(244), at(285), value(326), value(330),
           at(334), at(342), at(350), at(356), at(362), at(378), value(394), at(398), at(434), value(485),
           value(489), value(493), value(497));
}

int TZR_OFCK::SelectAccount(QWidget* window, int client, const QString& from, const QString& to, QString& account,
                            QString& name, QString& key) {
  account.clear();
  name.clear();
  key.clear();
  auto f = reinterpret_cast<ofck::THoleKonto>(Entry(ofck::eHoleKonto));
  if (!f) return 0;
  // The 8-byte buffers for from and to hold seven characters each, one fewer than the account
  // buffer AccountExists uses; longer limits are cut.
  TBuffer bf(8, from), bt(8, to), ba(8), bn(41), bk(9), bx(8);
  const int r = f(HandleOf(window), client, 1, bf.Data(), bt.Data(), ba.Data(), bn.Data(), bk.Data(), -1, bx.Data());
  account = ba.Text();
  name = bn.Text();
  key = bk.Text();
  return r;
}

int TZR_OFCK::SplitStart(const TOfckBookingRecord& rec) {
  auto f = reinterpret_cast<ofck::TSplitStart>(Entry(ofck::eSplitStart));
  if (!f) return 0;
  using R = TOfckBookingRecord;
  // Each field is copied into its own terminated buffer, since the entry takes plain char pointers
  // and the caller's record is const.
  auto field = [&rec](int offset) { return TBuffer(rec.Bytes(offset, R::FieldSize(offset)), R::FieldSize(offset)); };
  TBuffer date = field(R::oDate), doc = field(R::oDocument), t148 = field(R::oText148), date2 = field(R::oDate2),
          cur = field(R::oCurrency), t176 = field(R::oText176), t262 = field(R::oText262);
  return f(rec.Int(R::oClient), rec.Int(R::oBatch), date.Data(), doc.Data(), rec.Int(R::oInt32), rec.Int(R::oInt12),
           t148.Data(), date2.Data(), cur.Data(), 0, t176.Data(), t262.Data());
}

int TZR_OFCK::SplitInsert(const TOfckBookingRecord& rec) {
  auto f = reinterpret_cast<ofck::TSplitEinfuegen>(Entry(ofck::eSplitEinfuegen));
  if (!f) return 0;
  using R = TOfckBookingRecord;
  auto field = [&rec](int offset) { return TBuffer(rec.Bytes(offset, R::FieldSize(offset)), R::FieldSize(offset)); };
  TBuffer acc = field(R::oAccount), counter = field(R::oCounterAccount), gross = field(R::oGross),
          t129 = field(R::oText129), vat = field(R::oVat), text = field(R::oText), t226 = field(R::oText226);
  return f(acc.Data(), 4, counter.Data(), 1, gross.Data(), t129.Data(), vat.Data(), text.Data(), rec.Int(R::oInt8),
           t226.Data());
}

int TZR_OFCK::SplitCostInsert(const QString& costCentre, const QString& net, const TOfckBookingRecord& rec) {
  auto f = reinterpret_cast<ofck::TSplitKobuEinfuegen>(Entry(ofck::eSplitKobuEinfuegen));
  // Longer texts are refused before the call because the buffer would cut them: "1234567890,12"
  // has 13 characters and would arrive as "1234567890,1", another amount.
  if (!f || costCentre.size() > 12 || net.size() > 12) return 0;
  using R = TOfckBookingRecord;
  TBuffer cost(13, costCentre), amount(13, net), e1(2), e2(2), e3(2), e4(2), e5(2);
  TBuffer text(rec.Bytes(R::oText, 36), 36), t226(rec.Bytes(R::oText226, 36), 36);
  return f(cost.Data(), e1.Data(), 1, amount.Data(), text.Data(), t226.Data(), e2.Data(), e3.Data(), e4.Data(),
           e5.Data());
}

int TZR_OFCK::SplitEnd(int a, int b) {
  auto f = reinterpret_cast<ofck::TSplitEnde>(Entry(ofck::eSplitEnde));
  return f ? f(a, b) : 0;
}

int TZR_OFCK::InsertBooking(const TOfckBookingRecord& record, int flag) {
  auto f = reinterpret_cast<ofck::TBuchungEinfuegen>(Entry(ofck::eBuchungEinfuegen));
  if (!f) return 0;
  // The record goes over as one block, so its byte layout has to match what the library expects,
  // offset for offset.
  TOfckBookingRecord copy = record;  // the library may write into it; the caller's stays as it was
  return f(copy.Data(), flag);
}

int TZR_OFCK::ChooseClient(QWidget* window, QString& name) {
  name.clear();
  auto f = reinterpret_cast<ofck::THoleMandantenNr>(Entry(ofck::eHoleMandantenNr));
  if (!f) return 0;
  TBuffer b(ofck::kClientNameBuffer);
  const int r = f(HandleOf(window), b.Data());
  name = b.Text();
  return r;
}

int TZR_OFCK::ClientInfo(int client, QString& name) {
  name.clear();
  auto f = reinterpret_cast<ofck::THoleMandantenInfo>(Entry(ofck::eHoleMandantenInfo));
  if (!f) return 0;
  TBuffer b(ofck::kClientInfoBuffer + 1);  // a terminator behind the library's 129 bytes
  const int r = f(client, b.Data(), 0);
  // The name is taken only from a positive result; otherwise it stays empty. It spans at most 129
  // - 88 = 41 bytes.
  if (r > 0) {
    const char* p = b.Data() + ofck::kClientInfoNameOffset;
    name = TCodePages::ToUnicode(QByteArray(p, qsizetype(strnlen(p, ofck::kClientInfoBuffer - ofck::kClientInfoNameOffset))),
                                 TCodePages::cpAnsi);
  }
  return r;
}

int TZR_OFCK::ChooseBatch(QWidget* window, int client) {
  auto f = reinterpret_cast<ofck::THoleStapelNr>(Entry(ofck::eHoleStapelNr));
  if (!f) return 0;
  // The library needs the buffer to write into, but its text is dropped: only the result code
  // reaches the caller.
  TBuffer b(ofck::kBatchBuffer);
  return f(HandleOf(window), client, b.Data());
}
