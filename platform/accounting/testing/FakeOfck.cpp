// The fake accounting driver (FakeOfck.h). Plain C++ without Qt, so that loading it into the
// program brings nothing of its own along.
#include "FakeOfck.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the plain entry name in the symbol table, so a lookup by name finds it. The
// visibility attribute keeps it exported even when the rest of the library is built with hidden
// symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Spaces, tabs and carriage returns go from both ends. The carriage return matters because getline
// leaves it on lines that end in CR LF. A blank string comes back empty, since the two indexes
// meet.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Runs iconv over the whole text into a buffer of four bytes per input byte plus four, then cuts
// the buffer to what was written. When the converter cannot be opened, the text comes back
// unconverted.
std::string Convert(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // On failure iconv leaves in and o at the offending byte, so the loop writes a '?', steps over
    // one byte and goes on. The step is a byte, not a character: once the lead byte of a
    // three-byte UTF-8 character is skipped, its two continuation bytes fail too, which gives
    // three '?'.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
      // A character the page lacks becomes '?'.
      if (outLeft == 0) break;
      *o++ = '?';
      --outLeft;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}
std::string ToAnsi(const std::string& utf8) { return Convert(utf8, "UTF-8", "WINDOWS-1252//TRANSLIT"); }
std::string ToUtf8(const std::string& ansi) { return Convert(ansi, "WINDOWS-1252", "UTF-8"); }

// The one state behind the driver entries and the controls. Lock must be held for every access to
// the other members.
struct TState {
  std::mutex Lock;
  bool Configured = false;
  std::map<std::string, std::map<std::string, std::string>> Ini;  // section -> key -> UTF-8 value
  std::vector<std::string> Log;
  std::map<std::string, int> Calls;
  std::vector<std::vector<std::string>> Items;  // the open items of the current InitHoleOP
  size_t NextItem = 0;
};

TState& State() {
  static TState s;
  return s;
}

// Replaces the whole configuration but leaves log, counters and open items alone. Keys ahead of
// the first section header land in the section with the empty name, and a repeated key keeps its
// last value.
void Parse(TState& s, const std::string& text) {
  s.Ini.clear();
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Trim(line.substr(1, line.size() - 2));
      s.Ini[section];
      continue;
    }
    // Only the first '=' separates key from value, so a value may contain more of them. Lines
    // without one are ignored.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    s.Ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  // Set here as well, so that a text given to FakeOfck_Configure before the first driver call is
  // not replaced by the environment's file.
  s.Configured = true;
}

// Loads the file at most once per reset. The flag is set before the variable is looked at, so with
// no variable the defaults apply and the environment is not asked again. A file that cannot be
// opened reads as an empty text.
void EnsureConfigured(TState& s) {
  if (s.Configured) return;
  s.Configured = true;
  const char* path = std::getenv("SERVALO_FAKE_OFCK");
  if (!path || !*path) return;
  std::ifstream f(path, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  Parse(s, b.str());
}

// Null means the key is absent, which callers tell apart from an empty value. The pointer leads
// into Ini, so it is valid only until the next Parse or reset and only under the lock.
const std::string* Value(TState& s, const std::string& section, const std::string& key) {
  auto sec = s.Ini.find(section);
  if (sec == s.Ini.end()) return nullptr;
  auto v = sec->second.find(key);
  return v == sec->second.end() ? nullptr : &v->second;
}

// The fallback covers a missing or empty value only; a text that is no number becomes 0 through
// atoi.
int IntValue(TState& s, const std::string& section, const std::string& key, int fallback) {
  const std::string* v = Value(s, section, key);
  return v && !v->empty() ? std::atoi(v->c_str()) : fallback;
}

// The result of the n-th call of Name: by call number, by document number, for every call, or
// the default.
int Result(TState& s, const std::string& name, int fallback, const std::string& document = std::string()) {
  // Counts every call, whether or not a rule matches. With "X#2=-12" and "X=1", the calls of X
  // return 1, -12, 1: the numbered rule wins once and the general one covers the rest.
  const int n = ++s.Calls[name];
  if (const std::string* v = Value(s, "Ergebnisse", name + "#" + std::to_string(n))) return std::atoi(v->c_str());
  if (!document.empty())
    if (const std::string* v = Value(s, "Ergebnisse", name + "@" + document)) return std::atoi(v->c_str());
  if (const std::string* v = Value(s, "Ergebnisse", name)) return std::atoi(v->c_str());
  return fallback;
}

// A null pointer and an empty text look the same in the log: "".
std::string Quote(const char* ansi) { return "\"" + ToUtf8(ansi ? ansi : "") + "\""; }

// The log file is opened and closed for each line, so every line is on disk when the call returns.
// If it cannot be opened, the line is kept in memory only.
void Write(TState& s, const std::string& line) {
  s.Log.push_back(line);
  if (const std::string* path = Value(s, "Treiber", "Protokoll"))
    if (!path->empty())
      if (FILE* f = std::fopen(path->c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
      }
}

// Copies Text (UTF-8 from the INI) in code page 1252 into a buffer of Size bytes.
void Put(char* buffer, int size, const std::string& utf8) {
  if (!buffer || size <= 0) return;
  const std::string a = ToAnsi(utf8);
  // Cuts to leave room for the terminator: "EURO" into a 4-byte buffer becomes "EUR". Bytes behind
  // the terminator keep their old content.
  const size_t n = std::min(a.size(), size_t(size - 1));
  std::memcpy(buffer, a.data(), n);
  buffer[n] = '\0';
}

// Builds the key used in [Konten] and in the OP section names. Kind comes before account, unlike
// the parameter order: client 1, account "10001", kind 4 give "1/4/10001".
std::string AccountKey(int client, const char* account, int kind) {
  return std::to_string(client) + "/" + std::to_string(kind) + "/" + Trim(ToUtf8(account ? account : ""));
}

// Empty parts are kept, so positions stay fixed: "a||b|" gives four parts, the second and the last
// empty. An empty text gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// The separator is left out while the result is still empty, so an empty first argument leaves no
// trace: a null booking record with flag 1 is logged as (1).
std::string Args(std::initializer_list<std::string> args) {
  std::string r;
  for (const std::string& a : args) r += (r.empty() ? "" : ", ") + a;
  return r;
}

// Logs the result and hands it back, so that an entry can end in one statement and the log shows
// exactly what the caller received.
int Finish(TState& s, const std::string& name, const std::string& args, int result) {
  Write(s, name + "(" + args + ") = " + std::to_string(result));
  return result;
}

std::string I(int v) { return std::to_string(v); }

// Declares s and the guard g in the function's own scope, so the lock lasts until the entry
// returns. It must therefore be a statement of its own at the top of the body. The mutex is not
// recursive: an entry must not call another entry or a control.
#define FAKE_BEGIN           \
  TState& s = State();       \
  std::lock_guard g(s.Lock); \
  EnsureConfigured(s)

}  // namespace

// ---- controls ----

FAKE_EXPORT void FakeOfck_Reset(void) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  // FAKE_BEGIN is not used here because it would load the configuration at once. With the flag
  // cleared, the next driver call reads the environment variable again.
  s.Configured = false;
  s.Ini.clear();
  s.Log.clear();
  s.Calls.clear();
  s.Items.clear();
  s.NextItem = 0;
}

// A null text leaves an empty configuration, so the defaults apply. Items already fetched by
// OFCK_InitHoleOP stay in the cursor until the next call of it.
FAKE_EXPORT void FakeOfck_Configure(const char* iniText) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  Parse(s, iniText ? iniText : "");
}

FAKE_EXPORT int FakeOfck_LogCount(void) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  return int(s.Log.size());
}

FAKE_EXPORT int FakeOfck_LogLine(int index, char* buffer, int size) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  if (index < 0 || size_t(index) >= s.Log.size()) return -1;
  const std::string& l = s.Log[size_t(index)];
  if (buffer && size > 0) {
    const size_t n = std::min(l.size(), size_t(size - 1));
    std::memcpy(buffer, l.data(), n);
    buffer[n] = '\0';
  }
  // The full length is returned even when the copy was cut, so a caller can ask with a null buffer
  // first and then allocate one byte more.
  return int(l.size());
}

// The call counters go on, so "#n" rules still count from the reset.
FAKE_EXPORT void FakeOfck_ClearLog(void) {
  TState& s = State();
  std::lock_guard g(s.Lock);
  s.Log.clear();
}

// ---- the called entries ----

// The variant built without it stands for a library that does not fit the installed product.
#ifndef FAKE_OFCK_WITHOUT_STATUS
FAKE_EXPORT int32_t OFCK_Status() {
  FAKE_BEGIN;
  // A rule in [Ergebnisse] beats Status in [Treiber], which beats 1.
  return Finish(s, "OFCK_Status", "", Result(s, "OFCK_Status", IntValue(s, "Treiber", "Status", 1)));
}
#endif

FAKE_EXPORT int32_t OFCK_HoleMandantenNr(uintptr_t, char* name41) {
  FAKE_BEGIN;
  const int r = Result(s, "OFCK_HoleMandantenNr", IntValue(s, "Treiber", "Mandant", 1));
  if (r > 0)
    if (const std::string* n = Value(s, "Mandanten", std::to_string(r))) Put(name41, 41, *n);
  return Finish(s, "OFCK_HoleMandantenNr", "H", r);
}

FAKE_EXPORT int32_t OFCK_HoleMandantenInfo(int32_t client, char* info, int32_t zero) {
  FAKE_BEGIN;
  const std::string* n = Value(s, "Mandanten", std::to_string(client));
  const int r = Result(s, "OFCK_HoleMandantenInfo", n ? 1 : -5);
  // The name starts at byte 88 and has 129 - 88 = 41 bytes, terminator included. A positive result
  // forced for an unlisted client writes nothing.
  if (r > 0 && n && info) Put(info + 88, 129 - 88, *n);
  return Finish(s, "OFCK_HoleMandantenInfo", Args({I(client), I(zero)}), r);
}

FAKE_EXPORT int32_t OFCK_HoleStapelNr(uintptr_t, int32_t client, char*) {
  FAKE_BEGIN;
  return Finish(s, "OFCK_HoleStapelNr", Args({"H", I(client)}),
                Result(s, "OFCK_HoleStapelNr", IntValue(s, "Treiber", "Stapel", 1)));
}

FAKE_EXPORT int32_t OFCK_HoleKonto(uintptr_t, int32_t client, int32_t one, char* from, char* to, char* account,
                                   char* name, char* key, int32_t minusOne, char*) {
  FAKE_BEGIN;
  const std::string* chosen = Value(s, "Treiber", "Konto");
  int r = Result(s, "OFCK_HoleKonto", chosen && !chosen->empty() ? 1 : 0);
  // The buffers are filled only for a positive result with Konto configured. Account takes at most
  // 7 characters and key 8.
  if (r > 0 && chosen) {
    Put(account, 8, *chosen);
    if (const std::string* n = Value(s, "Treiber", "KontoName")) Put(name, 41, *n);
    Put(key, 9, *chosen);
  }
  return Finish(s, "OFCK_HoleKonto", Args({"H", I(client), I(one), Quote(from), Quote(to), I(minusOne)}), r);
}

FAKE_EXPORT int32_t OFCK_ExistiertKonto(int32_t client, char* account, int32_t kind, int32_t zero, char*) {
  FAKE_BEGIN;
  // The key alone decides, so an account listed with an empty balance exists.
  const bool known = Value(s, "Konten", AccountKey(client, account, kind)) != nullptr;
  return Finish(s, "OFCK_ExistiertKonto", Args({I(client), Quote(account), I(kind), I(zero)}),
                Result(s, "OFCK_ExistiertKonto", known ? 1 : 0));
}

FAKE_EXPORT int32_t OFCK_HoleSaldo(int32_t client, char* account, int32_t kind, int32_t one, int32_t two, char* a,
                                   char* b, char*, int32_t zero, char*) {
  FAKE_BEGIN;
  const std::string* saldo = Value(s, "Konten", AccountKey(client, account, kind));
  const int r = Result(s, "OFCK_HoleSaldo", saldo ? 1 : -10);
  // Depends on the listed balance and not on r, so a result forced to an error still delivers both
  // texts.
  if (saldo) {
    Put(a, 16, *saldo);
    Put(b, 16, *saldo);
  }
  return Finish(s, "OFCK_HoleSaldo", Args({I(client), Quote(account), I(kind), I(one), I(two), I(zero)}), r);
}

FAKE_EXPORT int32_t OFCK_InitHoleOP(int32_t client, char* account, int32_t kind, int32_t zero) {
  FAKE_BEGIN;
  // The old list goes before the lookup, so an account without items cannot deliver those of the
  // previous one.
  s.Items.clear();
  s.NextItem = 0;
  auto sec = s.Ini.find("OP " + AccountKey(client, account, kind));
  if (sec != s.Ini.end()) {
    // Keys 1, 2, ... in number order.
    std::map<int, std::string> ordered;
    // The INI map sorts keys as text, with "10" before "2"; the integer key restores number order.
    // Keys of equal number, such as "1" and "01", collapse into one item.
    for (const auto& [k, v] : sec->second) ordered[std::atoi(k.c_str())] = v;
    for (const auto& [k, v] : ordered) s.Items.push_back(Split(v, '|'));
  }
  return Finish(s, "OFCK_InitHoleOP", Args({I(client), Quote(account), I(kind), I(zero)}),
                Result(s, "OFCK_InitHoleOP", s.Items.empty() ? -10 : 1));
}

// Only the named text buffers are written; v14 is merely logged and the unnamed parameters are
// ignored.
FAKE_EXPORT int32_t OFCK_HoleOP(char*, char*, char*, char* document, char*, char* date, char*, char*, char*, char*,
                                char*, char* due, char* text, int32_t v14, char* gross, char* outstanding,
                                char* currency, int32_t, char* dunning, char*, char*, int32_t, int32_t, char*, char*,
                                char*, char*, char*, char*, int32_t, char*, char*, int32_t, int32_t, int32_t, int32_t) {
  FAKE_BEGIN;
  int r = 0;
  if (s.NextItem < s.Items.size()) {
    // The cursor moves on before the result is settled, so a call with a forced result still uses
    // up an item.
    const std::vector<std::string>& item = s.Items[s.NextItem++];
    // Parts missing at the end of a short line read as empty, which clears their buffers.
    auto part = [&item](size_t i) { return i < item.size() ? item[i] : std::string(); };
    Put(document, 10, part(0));
    Put(date, 11, part(1));
    Put(due, 11, part(2));
    Put(text, 36, part(3));
    Put(gross, 16, part(4));
    Put(outstanding, 16, part(5));
    Put(currency, 4, part(6));
    Put(dunning, 11, part(7));
    r = 1;
  }
  return Finish(s, "OFCK_HoleOP", I(v14), Result(s, "OFCK_HoleOP", r));
}

// From here OFCK_HoleOP delivers nothing until the next OFCK_InitHoleOP.
FAKE_EXPORT int32_t OFCK_BeendeHolen() {
  FAKE_BEGIN;
  s.Items.clear();
  s.NextItem = 0;
  return Finish(s, "OFCK_BeendeHolen", "", Result(s, "OFCK_BeendeHolen", 1));
}

FAKE_EXPORT int32_t OFCK_BuchungEinfuegen(void* record, int32_t flag) {
  FAKE_BEGIN;
  static const char* const hex = "0123456789ABCDEF";
  std::string bytes;
  const uint8_t* r = static_cast<const uint8_t*>(record);
  std::string document;
  if (r) {
    // Each byte gives two digits, high half first, so 313 bytes become 626 digits and byte n
    // starts at digit 2n.
    for (int i = 0; i < 313; ++i) {
      bytes += hex[r[i] >> 4];
      bytes += hex[r[i] & 15];
    }
    // Bytes 47 to 63 are the document field of the record (oDocument, 17 bytes). strnlen keeps the
    // read inside it when no terminator is there. The number selects the "@" rules.
    document.assign(reinterpret_cast<const char*>(r + 47), strnlen(reinterpret_cast<const char*>(r + 47), 17));
  }
  return Finish(s, "OFCK_BuchungEinfuegen", Args({bytes, I(flag)}),
                Result(s, "OFCK_BuchungEinfuegen", 1, ToUtf8(document)));
}

// The parameters named at plus a number match the record's fields at those byte offsets. Of the
// split calls only this one passes a document number to Result, so "@" rules have no effect on the
// others.
FAKE_EXPORT int32_t OFCK_SplitStart(int32_t client, int32_t batch, char* date, char* document, int32_t at32,
                                    int32_t at12, char* at148, char* date2, char* currency, int32_t zero, char* at176,
                                    char* at262) {
  FAKE_BEGIN;
  return Finish(s, "OFCK_SplitStart",
                Args({I(client), I(batch), Quote(date), Quote(document), I(at32), I(at12), Quote(at148), Quote(date2),
                      Quote(currency), I(zero), Quote(at176), Quote(at262)}),
                Result(s, "OFCK_SplitStart", 1, ToUtf8(document ? document : "")));
}

FAKE_EXPORT int32_t OFCK_SplitEinfuegen(char* account, int32_t kind, char* counter, int32_t counterKind, char* gross,
                                        char* at129, char* vat, char* text, int32_t at8, char* at226) {
  FAKE_BEGIN;
  return Finish(s, "OFCK_SplitEinfuegen",
                Args({Quote(account), I(kind), Quote(counter), I(counterKind), Quote(gross), Quote(at129), Quote(vat),
                      Quote(text), I(at8), Quote(at226)}),
                Result(s, "OFCK_SplitEinfuegen", 1));
}

FAKE_EXPORT int32_t OFCK_SplitKobuEinfuegen(char* cost, char* e1, int32_t one, char* net, char* text, char* at226,
                                            char* e2, char* e3, char* e4, char* e5) {
  FAKE_BEGIN;
  return Finish(s, "OFCK_SplitKobuEinfuegen",
                Args({Quote(cost), Quote(e1), I(one), Quote(net), Quote(text), Quote(at226), Quote(e2), Quote(e3),
                      Quote(e4), Quote(e5)}),
                Result(s, "OFCK_SplitKobuEinfuegen", 1));
}

// The split calls keep no state between them beyond log and counters, so the fake accepts them in
// any order.
FAKE_EXPORT int32_t OFCK_SplitEnde(int32_t a, int32_t b) {
  FAKE_BEGIN;
  return Finish(s, "OFCK_SplitEnde", Args({I(a), I(b)}), Result(s, "OFCK_SplitEnde", 1));
}

// ---- the entries the program resolves and never calls ----

#define FAKE_UNCALLED(name)                      \
  FAKE_EXPORT int32_t name() {                   \
    FAKE_BEGIN;                                  \
    return Finish(s, #name, "", Result(s, #name, -38)); \
  }

// Each line defines an entry without parameters that logs an empty argument list and returns -38,
// unless a rule in [Ergebnisse] for its name says otherwise.
FAKE_UNCALLED(OFCK_Peko)
FAKE_UNCALLED(OFCK_PekoDirekt)
FAKE_UNCALLED(OFCK_BuchungEinfuegenDirekt)
FAKE_UNCALLED(OFCK_SplitBuchungEinfuegen)
FAKE_UNCALLED(OFCK_SplitKobuEinfuegenEx)
FAKE_UNCALLED(OFCK_InitHoleBube)
FAKE_UNCALLED(OFCK_HoleBube)
FAKE_UNCALLED(OFCK_HoleKobu)
FAKE_UNCALLED(OFCK_InitHoleKonto)
FAKE_UNCALLED(OFCK_HoleSako)
FAKE_UNCALLED(OFCK_HolePeko)
FAKE_UNCALLED(OFCK_HoleKost)
FAKE_UNCALLED(OFCK_InitHoleSteusa)
FAKE_UNCALLED(OFCK_HoleSteusa)
FAKE_UNCALLED(OFCK_InitHoleAufbau)
FAKE_UNCALLED(OFCK_HoleAufbau)
FAKE_UNCALLED(OFCK_HoleMandantenInfoDirekt)
FAKE_UNCALLED(OFCK_HoleFreieKontonr)
FAKE_UNCALLED(OFCK_HoleUmsatz)
FAKE_UNCALLED(OFCK_HoleKostenschablone)
FAKE_UNCALLED(OFCK_HoleZahlungsziel)
FAKE_UNCALLED(OFCK_Zahlungsziel)
FAKE_UNCALLED(OFCK_HoleAktMahnstufe)
FAKE_UNCALLED(OFCK_Mandant)
FAKE_UNCALLED(OFCK_MandantDirekt)
FAKE_UNCALLED(OFCK_KostDirekt)
FAKE_UNCALLED(OFCK_HoleKurs)
FAKE_UNCALLED(OFCK_KursEinfuegen)
FAKE_UNCALLED(OFCK_ExistiertKuerzel)
FAKE_UNCALLED(OFCK_HoleSprache)
FAKE_UNCALLED(OFCK_Protokoll)
FAKE_UNCALLED(OFCK_ProtokollStart)
FAKE_UNCALLED(OFCK_ProtokollEnde)
FAKE_UNCALLED(OFCK_SplitEinfuegenEx)
FAKE_UNCALLED(OFCK_Stapel)
FAKE_UNCALLED(OFCK_InitHoleStapel)
FAKE_UNCALLED(OFCK_HoleStapel)
FAKE_UNCALLED(OFCK_GetUsedEngine)
FAKE_UNCALLED(OFCK_SQLInit)
FAKE_UNCALLED(OFCK_SQLDeInit)
FAKE_UNCALLED(OFCK_HoleMandantenVersion)
FAKE_UNCALLED(OFCK_HoleFehlertext)
FAKE_UNCALLED(OFCK_InitHoleMandant)
FAKE_UNCALLED(OFCK_HoleMandant)
FAKE_UNCALLED(OFCK_InitHoleSprache)
FAKE_UNCALLED(OFCK_HoleSprachName)
FAKE_UNCALLED(OFCK_InitHoleBatch)
FAKE_UNCALLED(OFCK_HoleBatchHeader)
FAKE_UNCALLED(OFCK_HoleBatchSplit)
FAKE_UNCALLED(OFCK_HoleBatchKobu)
FAKE_UNCALLED(OFCK_InitHoleAufbauSaldo)
FAKE_UNCALLED(OFCK_HoleAufbauSaldo)
FAKE_UNCALLED(OFCK_BeendeHoleAufbauSaldo)
FAKE_UNCALLED(OFCK_HoleAufbauID)
FAKE_UNCALLED(OFCK_LoescheStapel)
FAKE_UNCALLED(OFCK_HoleStartJahr)
FAKE_UNCALLED(OFCK_InitHoleHistOP)
FAKE_UNCALLED(OFCK_HoleHistOP)
FAKE_UNCALLED(OFCK_InitHoleSollwerte)
FAKE_UNCALLED(OFCK_HoleSollwerte)
FAKE_UNCALLED(OFCK_InitHoleKoscha)
FAKE_UNCALLED(OFCK_HoleKoscha)
FAKE_UNCALLED(OFCK_HoleKoschaZeile)
FAKE_UNCALLED(OFCK_BeendeHoleKoscha)
FAKE_UNCALLED(OFCK_Login)
FAKE_UNCALLED(OFCK_LoginDialog)
FAKE_UNCALLED(OFCK_PruefeRecht)
FAKE_UNCALLED(OFCK_HoleEKROptionen)
FAKE_UNCALLED(OFCK_IsProfiversion)
FAKE_UNCALLED(OFCK_SetAufbauSaldoTageszeitraum)
FAKE_UNCALLED(OFCK_HoleKostenSaldo)
FAKE_UNCALLED(OFCK_HoleZZnr)
FAKE_UNCALLED(OFCK_ErmittleBonitaet)
