#pragma once
// libfakeofck.so: a stand-in for the accounting product's driver library, for the tests and for a
// look at the program without the product. It exports the 88 OFCK_* entries (those the program
// never calls answer -38, "Operation ist nicht möglich"), answers from an INI file and writes one
// log line per call.
//
// Configuration: the INI file named by the environment variable SERVALO_FAKE_OFCK (read at the
// first call and after FakeOfck_Reset), or the text given to FakeOfck_Configure. UTF-8; the
// driver hands its texts out in code page 1252 as the real one does.
//
//   [Treiber]
//   Status=1                 OFCK_Status
//   Mandant=1                OFCK_HoleMandantenNr: the client chosen (0 cancelled, < 0 error)
//   Stapel=7                 OFCK_HoleStapelNr: the batch chosen (0 cancelled, < 0 error)
//   Konto=8400               OFCK_HoleKonto: the account chosen (empty: result 0)
//   KontoName=Erlöse 19 %
//   Protokoll=/tmp/ofck.log  every log line is also appended to this file
//   [Mandanten]
//   1=Musterfirma GmbH       client number = name (OFCK_HoleMandantenInfo, OFCK_HoleMandantenNr)
//   [Konten]
//   1/4/10001=30,00          client/kind/account = balance (second text of OFCK_HoleSaldo);
//                            a listed account exists (OFCK_ExistiertKonto 1, else 0)
//   [OP 1/4/10001]           the account's open items, in order, for OFCK_HoleOP:
//   1=R-100|05.03.2026|04.04.2026|Heizung|100,00|30,00|EUR|
//                            number|date|due|text|gross|outstanding|currency|dunning date
//   [Ergebnisse]             results that replace the defaults:
//   OFCK_BuchungEinfuegen=1      every call of that entry
//   OFCK_BuchungEinfuegen#2=-12  its second call (calls counted from the reset)
//   OFCK_SplitStart@2100001=-2   a booking call for that document number
//
// Defaults: the booking and split calls 1; OFCK_InitHoleOP 1 when the account has items, else
// -10; OFCK_HoleOP 1 per item, then 0.
//
// Log line: name(arguments) = result; texts in double quotes, a window handle as H, the booking
// record of OFCK_BuchungEinfuegen as 626 hexadecimal digits.

#ifdef __cplusplus
extern "C" {
#endif

// Forgets configuration, counters, open-item cursor and log.
void FakeOfck_Reset(void);
// Takes the INI text (UTF-8) in place of the file's.
void FakeOfck_Configure(const char* iniText);
// Number of log lines; line i copied into buffer (zero-terminated, UTF-8): its length, -1 when
// there is no such line.
int FakeOfck_LogCount(void);
int FakeOfck_LogLine(int index, char* buffer, int size);
void FakeOfck_ClearLog(void);

#ifdef __cplusplus
}
#endif
