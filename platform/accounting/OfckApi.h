#pragma once
// The call interface of the accounting product's driver library, written down once: the 88
// entry names in the order of the program's entry table, and the C types of the 14 entries the
// program calls. The library is a C library loaded at run time (TZR_OFCK); nothing here links it.
//
// Every entry returns a signed 32-bit result. Texts go both ways as pointers to zero-terminated
// byte buffers in code page 1252, each cleared to zeros before the call; the buffer sizes below
// are the ones the program passes. A window handle is the native handle of the calling window
// (QWidget::winId), 0 when there is none.

#include <cstddef>
#include <cstdint>

namespace ofck {

inline constexpr int kEntryCount = 88;

// The entry table's names, in table order.
inline constexpr const char* kEntryNames[kEntryCount] = {
    "OFCK_Status", "OFCK_HoleMandantenNr", "OFCK_HoleStapelNr", "OFCK_HoleKonto", "OFCK_Peko",
    "OFCK_PekoDirekt", "OFCK_BuchungEinfuegen", "OFCK_BuchungEinfuegenDirekt", "OFCK_SplitBuchungEinfuegen",
    "OFCK_SplitStart", "OFCK_SplitEinfuegen", "OFCK_SplitKobuEinfuegen", "OFCK_SplitKobuEinfuegenEx",
    "OFCK_SplitEnde", "OFCK_InitHoleBube", "OFCK_HoleBube", "OFCK_HoleKobu", "OFCK_InitHoleKonto",
    "OFCK_HoleSako", "OFCK_HolePeko", "OFCK_HoleKost", "OFCK_InitHoleOP", "OFCK_HoleOP", "OFCK_BeendeHolen",
    "OFCK_InitHoleSteusa", "OFCK_HoleSteusa", "OFCK_InitHoleAufbau", "OFCK_HoleAufbau",
    "OFCK_HoleMandantenInfo", "OFCK_HoleMandantenInfoDirekt", "OFCK_HoleFreieKontonr", "OFCK_ExistiertKonto",
    "OFCK_HoleSaldo", "OFCK_HoleUmsatz", "OFCK_HoleKostenschablone", "OFCK_HoleZahlungsziel",
    "OFCK_Zahlungsziel", "OFCK_HoleAktMahnstufe", "OFCK_Mandant", "OFCK_MandantDirekt", "OFCK_KostDirekt",
    "OFCK_HoleKurs", "OFCK_KursEinfuegen", "OFCK_ExistiertKuerzel", "OFCK_HoleSprache", "OFCK_Protokoll",
    "OFCK_ProtokollStart", "OFCK_ProtokollEnde", "OFCK_SplitEinfuegenEx", "OFCK_Stapel", "OFCK_InitHoleStapel",
    "OFCK_HoleStapel", "OFCK_GetUsedEngine", "OFCK_SQLInit", "OFCK_SQLDeInit", "OFCK_HoleMandantenVersion",
    "OFCK_HoleFehlertext", "OFCK_InitHoleMandant", "OFCK_HoleMandant", "OFCK_InitHoleSprache",
    "OFCK_HoleSprachName", "OFCK_InitHoleBatch", "OFCK_HoleBatchHeader", "OFCK_HoleBatchSplit",
    "OFCK_HoleBatchKobu", "OFCK_InitHoleAufbauSaldo", "OFCK_HoleAufbauSaldo", "OFCK_BeendeHoleAufbauSaldo",
    "OFCK_HoleAufbauID", "OFCK_LoescheStapel", "OFCK_HoleStartJahr", "OFCK_InitHoleHistOP", "OFCK_HoleHistOP",
    "OFCK_InitHoleSollwerte", "OFCK_HoleSollwerte", "OFCK_InitHoleKoscha", "OFCK_HoleKoscha",
    "OFCK_HoleKoschaZeile", "OFCK_BeendeHoleKoscha", "OFCK_Login", "OFCK_LoginDialog", "OFCK_PruefeRecht",
    "OFCK_HoleEKROptionen", "OFCK_IsProfiversion", "OFCK_SetAufbauSaldoTageszeitraum", "OFCK_HoleKostenSaldo",
    "OFCK_HoleZZnr", "OFCK_ErmittleBonitaet"};

// Table places of the called entries.
enum TEntry : int {
  eStatus = 0,
  eHoleMandantenNr = 1,
  eHoleStapelNr = 2,
  eHoleKonto = 3,
  eBuchungEinfuegen = 6,
  eSplitStart = 9,
  eSplitEinfuegen = 10,
  eSplitKobuEinfuegen = 11,
  eSplitEnde = 13,
  eInitHoleOP = 21,
  eHoleOP = 22,
  eHoleMandantenInfo = 28,
  eExistiertKonto = 31,
  eHoleSaldo = 32,
};

using THandle = uintptr_t;

// Buffer sizes the program passes.
inline constexpr int kAccountBuffer = 9;       // an account number given to the library
inline constexpr int kClientNameBuffer = 41;   // OFCK_HoleMandantenNr
inline constexpr int kBatchBuffer = 41;        // OFCK_HoleStapelNr
inline constexpr int kClientInfoBuffer = 129;  // OFCK_HoleMandantenInfo; the name from byte 88
inline constexpr int kClientInfoNameOffset = 88;
inline constexpr int kSaldoBuffer = 16;
inline constexpr int kBookingRecordSize = 313;
inline constexpr int kOpenItemRecordSize = 527;

extern "C" {
using TStatus = int32_t (*)();
using THoleMandantenNr = int32_t (*)(THandle window, char* name41);
using THoleMandantenInfo = int32_t (*)(int32_t client, char* info129, int32_t zero);
using THoleStapelNr = int32_t (*)(THandle window, int32_t client, char* buffer41);
// window, client, 1, from (8), to (8), out account (8), out name (41), out key (9), -1, buffer (8)
using THoleKonto = int32_t (*)(THandle window, int32_t client, int32_t one, char* from8, char* to8,
                               char* account8, char* name41, char* key9, int32_t minusOne, char* buffer8);
// client, account (9), kind, 0, out (8)
using TExistiertKonto = int32_t (*)(int32_t client, char* account9, int32_t kind, int32_t zero, char* out8);
// client, account (9), kind, 1, 2, A (16), B (16), C (16), 0, D (9)
using THoleSaldo = int32_t (*)(int32_t client, char* account9, int32_t kind, int32_t one, int32_t two, char* a16,
                               char* b16, char* c16, int32_t zero, char* d9);
using TInitHoleOP = int32_t (*)(int32_t client, char* account9, int32_t kind, int32_t zero);
// The 36 parts of the 527-byte open-item record (OpenItemArgs in TOfckOpenItemRecord).
using THoleOP = int32_t (*)(char* p1, char* p2, char* p3, char* p4, char* p5, char* p6, char* p7, char* p8,
                            char* p9, char* p10, char* p11, char* p12, char* p13, int32_t v14, char* p15,
                            char* p16, char* p17, int32_t v18, char* p19, char* p20, char* p21, int32_t v22,
                            int32_t v23, char* p24, char* p25, char* p26, char* p27, char* p28, char* p29,
                            int32_t v30, char* p31, char* p32, int32_t v33, int32_t v34, int32_t v35,
                            int32_t v36);
// client, batch, date, document number, integer at 32, integer at 12, text at 148, second date,
// currency, 0, text at 176, text at 262
using TSplitStart = int32_t (*)(int32_t client, int32_t batch, char* date, char* document, int32_t at32,
                                int32_t at12, char* at148, char* date2, char* currency, int32_t zero, char* at176,
                                char* at262);
// customer account, 4, counter account, 1, gross, text at 129, VAT, booking text, integer at 8,
// text at 226
using TSplitEinfuegen = int32_t (*)(char* account, int32_t kind, char* counter, int32_t counterKind, char* gross,
                                    char* at129, char* vat, char* text, int32_t at8, char* at226);
// cost centre (13), empty, 1, net (13), booking text, text at 226, four empty texts
using TSplitKobuEinfuegen = int32_t (*)(char* costCentre, char* empty1, int32_t one, char* net, char* text,
                                        char* at226, char* empty2, char* empty3, char* empty4, char* empty5);
using TSplitEnde = int32_t (*)(int32_t a, int32_t b);
using TBuchungEinfuegen = int32_t (*)(void* record313, int32_t flag);
}

}  // namespace ofck
