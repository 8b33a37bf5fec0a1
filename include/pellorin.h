/*
 * pellorin.h: everything a host application needs to load and drive the
 * Pellorin INI plug-in: the six exports with their calling convention, the
 * return codes, the markers of the messages the library sends, and the
 * layout of those WM_COPYDATA messages. Self-contained and C89; the library
 * includes it too, so it cannot drift from what the library does.
 *
 * Strings: texts are NUL-terminated UTF-16 (wchar_t on Windows); requests and
 * results are OLE Automation strings (BSTR). The request BSTR stays the
 * caller's. Get and DispatchSync first free the BSTR that *result holds (it
 * may be null), then store a new one that the caller frees with
 * SysFreeString. DispatchSync leaves *result alone when it returns
 * PELLORIN_ERR_NO_SUCH_ALIAS, PELLORIN_ERR_NO_SUCH_COMMAND or
 * PELLORIN_ERR_ASYNC_ONLY.
 */
#ifndef PELLORIN_H
#define PELLORIN_H

/* The exports use the standard Windows calling convention (the callee pops
 * the arguments) under their undecorated names. */
#if defined(_WIN32)
#define PELLORIN_CALL __stdcall
#else
#define PELLORIN_CALL
#endif

/* One UTF-16 code unit. The library's own build sets PELLORIN_UNIT to its
 * 16-bit character type; for a host it is wchar_t on Windows. */
#ifndef PELLORIN_UNIT
#if defined(_WIN32)
#include <stddef.h> /* wchar_t, in C */
#define PELLORIN_UNIT wchar_t
#else
#define PELLORIN_UNIT unsigned short
#endif
#endif
/* A system string (BSTR): its units, preceded in memory by their byte count
 * as a 32-bit integer and followed by a NUL. */
#ifndef PELLORIN_SYSSTRING
#define PELLORIN_SYSSTRING PELLORIN_UNIT *
#endif

/* The library's build marks the definitions as exported. */
#ifndef PELLORIN_EXPORT
#define PELLORIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the instance (alias) `name`; 0, or 1 when refused. */
typedef int(PELLORIN_CALL *PellorinOnLoadFn)(const PELLORIN_UNIT *name);
/* Removes it; 0, or 1 when no instance has that name. */
typedef int(PELLORIN_CALL *PellorinOnUnloadFn)(const PELLORIN_UNIT *name);
/* Reads a property; 0, 1 for an unknown key, or the number itself for the
 * live counters. */
typedef int(PELLORIN_CALL *PellorinGetFn)(const PELLORIN_UNIT *name,
                                          PELLORIN_SYSSTRING *result);
/* 0 for "Plugin_Window" and "Plugin_Moniker", 1 for anything else. */
typedef int(PELLORIN_CALL *PellorinSetFn)(const PELLORIN_UNIT *name,
                                          const PELLORIN_UNIT *value);
/* Starts the command and returns at once; results arrive as WM_COPYDATA. */
typedef int(PELLORIN_CALL *PellorinDispatchFn)(PELLORIN_SYSSTRING request);
/* Runs the command and waits; its values come back as a field packet. */
typedef int(PELLORIN_CALL *PellorinDispatchSyncFn)(PELLORIN_SYSSTRING request,
                                                   PELLORIN_SYSSTRING *result);

PELLORIN_EXPORT int PELLORIN_CALL OnLoad(const PELLORIN_UNIT *name);
PELLORIN_EXPORT int PELLORIN_CALL OnUnload(const PELLORIN_UNIT *name);
PELLORIN_EXPORT int PELLORIN_CALL Get(const PELLORIN_UNIT *name,
                                      PELLORIN_SYSSTRING *result);
PELLORIN_EXPORT int PELLORIN_CALL Set(const PELLORIN_UNIT *name,
                                      const PELLORIN_UNIT *value);
PELLORIN_EXPORT int PELLORIN_CALL Dispatch(PELLORIN_SYSSTRING request);
PELLORIN_EXPORT int PELLORIN_CALL DispatchSync(PELLORIN_SYSSTRING request,
                                               PELLORIN_SYSSTRING *result);

#ifdef __cplusplus
}
#endif

/* The export names, for GetProcAddress or dlsym. */
#define PELLORIN_EXPORT_ON_LOAD "OnLoad"
#define PELLORIN_EXPORT_ON_UNLOAD "OnUnload"
#define PELLORIN_EXPORT_GET "Get"
#define PELLORIN_EXPORT_SET "Set"
#define PELLORIN_EXPORT_DISPATCH "Dispatch"
#define PELLORIN_EXPORT_DISPATCH_SYNC "DispatchSync"

/* Return codes of every call (the framework's own). */
#define PELLORIN_SUCCESS 0
#define PELLORIN_ERR_UNKNOWN_EXCEPTION (-1)
#define PELLORIN_ERR_NO_SUCH_ALIAS (-2)
#define PELLORIN_ERR_NO_SUCH_COMMAND (-3)
#define PELLORIN_ERR_COM_EXCEPTION (-4)
#define PELLORIN_ERR_ASYNC_ONLY (-5)
#define PELLORIN_ERR_RESOURCE (-6)

/* Return codes of the INI commands. */
#define PELLORIN_INI_FILE_NOT_FOUND 2
#define PELLORIN_INI_CANT_WRITE 3
#define PELLORIN_INI_CANT_STORE 4 /* setVal: text no INI line gives back */

/* Property keys of Get and Set. */
#define PELLORIN_PROPERTY_WINDOW "Plugin_Window"
#define PELLORIN_PROPERTY_MONIKER "Plugin_Moniker"
#define PELLORIN_PROPERTY_MANIFEST "Plugin_Manifest"

/* A field packet: the number of strings as PELLORIN_FIELD_WIDTH decimal
 * digits, then each string as its length in UTF-16 units (the same width)
 * followed by its units. Nothing is escaped. A request is the alias, ".",
 * the command, "," and a packet whose first string names the variable for
 * the return code, followed by parameter name/value pairs. */
#define PELLORIN_FIELD_WIDTH 10

/* Every WM_COPYDATA (0x004A) message the library sends carries dwData 0 and
 * in lpData the UTF-16 text of a marker of PELLORIN_MARKER_LENGTH
 * characters followed by a field packet; cbData is twice the number of
 * units, with no terminator. Messages are sent with SendMessage, one at a
 * time, in the order they were queued. */
#define PELLORIN_WM_COPYDATA 0x004A
#define PELLORIN_COPYDATA_DWDATA 0
#define PELLORIN_MARKER_LENGTH 32
/* A result: the packet (variable name, value); the return code follows as
 * its decimal text, after every value. */
#define PELLORIN_RESULT_MARKER "B9A8638E9F624A5796B7BAFF89AD132C"
/* A trace line: the packet ("Text", line) or ("Text", line, "Color", c). */
#define PELLORIN_TRACE_MARKER "EC42B487ABC84B7596BAD352123F45DA"

/* The trace window: a top-level window whose class name contains
 * PELLORIN_TRACE_FORM_CLASS in any letter case, with a child of class
 * PELLORIN_TRACE_PICTURE_BOX_CLASS whose text is PELLORIN_TRACE_WINDOW_MARKER
 * (both compared exactly). */
#define PELLORIN_TRACE_FORM_CLASS "THUNDERRT6FORMDC"
#define PELLORIN_TRACE_PICTURE_BOX_CLASS "ThunderRT6PictureBoxDC"
#define PELLORIN_TRACE_WINDOW_MARKER "6E9283A435E84D2093E7A75619154548"

#endif /* PELLORIN_H */
