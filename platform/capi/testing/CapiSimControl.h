#pragma once
/* The simulated ISDN peer (libcapisim.so): a stand-in for libcapi20 that exports the same ten
 * capi20_* entry points with libcapi20's signatures, and these control calls for tests.
 *
 * What it does: CAPI is installed and registration succeeds unless set otherwise; every request
 * (subcommand 0x80) is confirmed at once with Info 0 or the value set for its command; an
 * incoming call comes as CONNECT_IND to the application that listens on its controller with its
 * CIP value in the mask (or bit 0); CONNECT_RESP with reject 0 is answered by
 * CONNECT_ACTIVE_IND and CONNECT_B3_IND, any other reject by DISCONNECT_IND; CONNECT_B3_RESP
 * with reject 0 by CONNECT_B3_ACTIVE_IND; DISCONNECT_B3_REQ by its confirmation and
 * DISCONNECT_B3_IND; DISCONNECT_REQ by its confirmation and DISCONNECT_IND. A request whose
 * confirmation carries an Info above 0x00FF gets no further answer. Every message the
 * application puts is recorded.
 *
 * A script in the environment variable CAPISIM_SCRIPT rings a running program without a test
 * calling in: commands separated by ";" or new lines, each waiting its "after" seconds from the
 * one before (the first from the first registration):
 *   ring <calling number> <type octet> <called number> <CIP> [after <seconds>]
 *   hangup [<reason>] [after <seconds>]      (the call rung last; reason 0x3490 by default)
 * for example "ring 0301234 0x21 4711 1 after 3". A ring that finds no listening application
 * waits for one. The script starts once a process: the library is never unloaded (an unbinding,
 * as the call monitor's reset does, keeps its calls and its script).
 *
 * Indications carry running message numbers from 1; confirmations carry the request's number.
 * PLCIs are controller + call number x 256, NCCIs PLCI + 0x10000. The calls are safe from any
 * thread. */

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every application, queue, record, setting and running script. */
void capisim_reset(void);
/* The result of capi20_isinstalled and of the next registrations (0 = success). */
void capisim_set_installed(unsigned info);
void capisim_set_register_result(unsigned info);
/* The Info of the confirmation of the request with this command word (0x0580 LISTEN_REQ). */
void capisim_set_confirm_info(unsigned command, unsigned info);
/* The result of capi20_put_message (0 = accepted); a refused message is neither recorded nor
 * answered. */
void capisim_set_put_result(unsigned info);

/* An incoming call; its PLCI, or 0 when no application listens for it. */
unsigned capisim_ring(unsigned controller, const char* calling_number, unsigned type_octet, const char* called_number,
                      unsigned cip);
/* The caller hangs up: DISCONNECT_IND with the reason; 0 when the call is unknown. */
int capisim_hang_up(unsigned plci, unsigned reason);
/* Queues a complete message for the application registered last (its id is written into the
 * header); 0 when no application is registered or the message is shorter than its header. */
int capisim_inject(const unsigned char* message, unsigned length);

/* The messages the applications put, oldest first. */
unsigned capisim_sent_count(void);
/* Copies message Index into Buffer (at most Size bytes); its length, 0 when there is none. */
unsigned capisim_sent_message(unsigned index, unsigned char* buffer, unsigned size);
/* The command word (command x 256 + subcommand) of message Index, 0 when there is none. */
unsigned capisim_sent_command(unsigned index);
void capisim_clear_sent(void);

/* Messages waiting for the applications, and messages fetched by capi20_get_message so far. */
unsigned capisim_queued_count(void);
unsigned capisim_fetched_count(void);
unsigned capisim_registered_count(void);
/* The calls rung and not yet cleared. */
unsigned capisim_call_count(void);

/* Starts a script as CAPISIM_SCRIPT would (its first wait from now); a running one is stopped
 * first. */
void capisim_start_script(const char* script);

#ifdef __cplusplus
}
#endif
