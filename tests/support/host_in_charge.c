/*
 * host_in_charge.c: a host of the library in C, built against pellorin.h
 * alone in the style of examples/minimal_host.c, that does what hosts do
 * and tells the test what it saw, one "name value" line each:
 *
 *   host_in_charge free-two DLL FOLDER
 *       Dispatches a getVal and a setVal on a 3 MB file, and frees the
 *       library from its window procedure as the getVal's code arrives,
 *       while the setVal still runs. Prints free_ms, setval_running (1 when
 *       the setVal's code had not arrived at the free) and file (old, new
 *       or torn: the big file is compared with its old bytes and with what
 *       the same setVal makes of a copy afterwards).
 *   host_in_charge free-one DLL FOLDER
 *       Dispatches one getVal and frees the library from its window
 *       procedure as the first result arrives, while the library's sender
 *       waits for that very window procedure. Prints free_ms.
 *   host_in_charge trace-window WAKEFILE ENDFILE
 *       Opens a trace window, prints "ready" and handles no message until
 *       WAKEFILE exists: a hung trace viewer of another process. Then it
 *       handles messages until ENDFILE exists, and prints trace_lines, how
 *       many trace lines it received.
 *   host_in_charge timed DLL FOLDER ROUNDS
 *       Has no trace window. Each round dispatches a getVal of a missing
 *       file (code 2, with a trace line) and one of a value, and waits for
 *       both codes. Prints rounds (how many got both) and latency_max_ms,
 *       the longest time from a round's start to one of its codes.
 *
 * Every mode ends with the line "done" and exit code 0.
 */
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pellorin.h"

static HMODULE library;
static PellorinOnLoadFn on_load;
static PellorinSetFn set_property;
static PellorinDispatchFn dispatch;
static PellorinDispatchSyncFn dispatch_sync;
static HWND host_window;

/* What the window procedure saw. */
static int free_on; /* 0 never, 1 on the code named "rc1", 2 on any result */
static DWORD freed;
static DWORD free_ms;
static int rc2_arrived;
static DWORD codes_arrived; /* count of "bad" and "good" codes this round */

static int load(const char *dll) {
  library = LoadLibraryA(dll);
  if (library == NULL) return 0;
  on_load = (PellorinOnLoadFn)GetProcAddress(library, PELLORIN_EXPORT_ON_LOAD);
  set_property = (PellorinSetFn)GetProcAddress(library, PELLORIN_EXPORT_SET);
  dispatch =
      (PellorinDispatchFn)GetProcAddress(library, PELLORIN_EXPORT_DISPATCH);
  dispatch_sync = (PellorinDispatchSyncFn)GetProcAddress(
      library, PELLORIN_EXPORT_DISPATCH_SYNC);
  return on_load && set_property && dispatch && dispatch_sync;
}

static void append_number(wchar_t *out, unsigned long n) {
  wchar_t digits[16];
  swprintf(digits, 16, L"%010lu", n);
  wcscat(out, digits);
}

static BSTR make_request(const wchar_t *command, const wchar_t **fields,
                         int count) {
  static wchar_t text[4096];
  int i;
  wcscpy(text, L"ini1.");
  wcscat(text, command);
  wcscat(text, L",");
  append_number(text, (unsigned long)count);
  for (i = 0; i < count; ++i) {
    append_number(text, (unsigned long)wcslen(fields[i]));
    wcscat(text, fields[i]);
  }
  return SysAllocString(text);
}

static int send_request(const wchar_t *command, const wchar_t **fields,
                        int count) {
  BSTR request = make_request(command, fields, count);
  int code = dispatch(request);
  SysFreeString(request);
  return code;
}

/* The first name of a result message's packet, into name (at most 15). */
static int result_name(const COPYDATASTRUCT *data, wchar_t *name) {
  const wchar_t *text = (const wchar_t *)data->lpData;
  unsigned long units = data->cbData / 2, length, i;
  wchar_t number[PELLORIN_FIELD_WIDTH + 1];
  const unsigned long at = PELLORIN_MARKER_LENGTH + 2 * PELLORIN_FIELD_WIDTH;
  if (units < at) return 0;
  for (i = 0; i < PELLORIN_MARKER_LENGTH; ++i) {
    if (text[i] != (wchar_t)PELLORIN_RESULT_MARKER[i]) return 0;
  }
  wcsncpy(number, text + PELLORIN_MARKER_LENGTH + PELLORIN_FIELD_WIDTH,
          PELLORIN_FIELD_WIDTH);
  number[PELLORIN_FIELD_WIDTH] = 0;
  length = wcstoul(number, NULL, 10);
  if (length > 15 || at + length > units) return 0;
  wcsncpy(name, text + at, length);
  name[length] = 0;
  return 1;
}

static void free_now(void) {
  DWORD start = GetTickCount();
  freed = 1; /* first: the free may hand this procedure queued results */
  FreeLibrary(library);
  free_ms = GetTickCount() - start;
}

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w,
                                    LPARAM l) {
  if (message == WM_COPYDATA) {
    wchar_t name[16];
    if (!result_name((const COPYDATASTRUCT *)l, name)) return TRUE;
    if (wcscmp(name, L"rc2") == 0 && !freed) rc2_arrived = 1;
    if (wcscmp(name, L"bad") == 0 || wcscmp(name, L"good") == 0) {
      ++codes_arrived;
    }
    if (!freed && (free_on == 2 || (free_on == 1 && !wcscmp(name, L"rc1")))) {
      free_now();
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

/* Runs the message loop until ms have passed or *until becomes target. */
static void pump_for(DWORD ms, const DWORD *until, DWORD target) {
  DWORD start = GetTickCount();
  MSG msg;
  for (;;) {
    DWORD spent = GetTickCount() - start;
    if (spent >= ms || (until != NULL && *until >= target)) return;
    MsgWaitForMultipleObjects(0, NULL, FALSE, ms - spent, QS_ALLINPUT);
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

static void make_window(void) {
  WNDCLASSW window_class;
  wchar_t handle[32];
  memset(&window_class, 0, sizeof window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.lpszClassName = L"HostInChargeWindow";
  RegisterClassW(&window_class);
  host_window = CreateWindowW(L"HostInChargeWindow", L"", 0, 0, 0, 0, 0,
                              HWND_MESSAGE, NULL, window_class.hInstance, NULL);
  swprintf(handle, 32, L"%lu", (unsigned long)(ULONG_PTR)host_window);
  set_property(L"Plugin_Window", handle);
  on_load(L"ini1");
}

static void path_in(const char *folder, const char *name, wchar_t *out) {
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s", folder, name);
  MultiByteToWideChar(CP_ACP, 0, path, -1, out, MAX_PATH);
}

static int write_file(const wchar_t *path, const char *bytes, size_t size) {
  FILE *f = _wfopen(path, L"wb");
  int ok;
  if (f == NULL) return 0;
  ok = fwrite(bytes, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

static char *read_file(const wchar_t *path, size_t *size) {
  FILE *f = _wfopen(path, L"rb");
  char *bytes;
  long n;
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  n = ftell(f);
  fseek(f, 0, SEEK_SET);
  bytes = (char *)malloc((size_t)n + 1);
  *size = fread(bytes, 1, (size_t)n, f);
  fclose(f);
  return bytes;
}

static const char small_ini[] = "[Main]\r\nColor=Blue\r\n";

static void write_small(const char *folder, wchar_t *small) {
  path_in(folder, "small.ini", small);
  write_file(small, small_ini, sizeof small_ini - 1);
}

static int free_two(const char *dll, const char *folder) {
  wchar_t small[MAX_PATH], big[MAX_PATH], copy[MAX_PATH];
  const wchar_t *get_fields[] = {L"rc1",   L"path",  small, L"section", L"Main",
                                 L"key",   L"Color", L"result", L"val"};
  const wchar_t *set_fields[] = {L"rc2", L"path", big,   L"section", L"New",
                                 L"key", L"k",    L"value", L"v"};
  const wchar_t *copy_fields[] = {L"rc", L"path", copy,  L"section", L"New",
                                  L"key", L"k",   L"value", L"v"};
  size_t old_size, size, new_size, i, at = 0;
  char *old, *now, *fresh;
  const char *verdict = "torn";
  BSTR request, result = NULL;
  const size_t lines = 200000;

  write_small(folder, small);
  path_in(folder, "big.ini", big);
  path_in(folder, "copy.ini", copy);
  old_size = 5 + lines * 17;
  old = (char *)malloc(old_size + 1);
  memcpy(old, "[S]\r\n", 5);
  at = 5;
  for (i = 0; i < lines; ++i) {
    sprintf(old + at, "k%07lu=value\r\n", (unsigned long)i);
    at += 17;
  }
  write_file(big, old, old_size);

  if (!load(dll)) return 2;
  make_window();
  free_on = 1;
  if (send_request(L"getVal", get_fields, 9) != 0) return 3;
  if (send_request(L"setVal", set_fields, 9) != 0) return 3;
  pump_for(20000, &freed, 1);
  /* Messages keep coming, or not, after the free: no crash either way. */
  pump_for(1000, NULL, 0);
  printf("free_ms %lu\nsetval_running %d\n", (unsigned long)free_ms,
         !rc2_arrived);

  now = read_file(big, &size);
  if (now != NULL && size == old_size && memcmp(now, old, size) == 0) {
    verdict = "old";
  } else if (now != NULL) {
    /* What the same setVal makes of the old bytes, by a fresh load. */
    write_file(copy, old, old_size);
    if (!load(dll)) return 2;
    on_load(L"ini1");
    request = make_request(L"setVal", copy_fields, 9);
    if (dispatch_sync(request, &result) == 0) {
      fresh = read_file(copy, &new_size);
      if (fresh != NULL && new_size == size && !memcmp(fresh, now, size)) {
        verdict = "new";
      }
    }
    SysFreeString(request);
    SysFreeString(result);
  }
  printf("file %s\n", verdict);
  return 0;
}

static int free_one(const char *dll, const char *folder) {
  wchar_t small[MAX_PATH];
  const wchar_t *get_fields[] = {L"rc",  L"path",  small,    L"section", L"Main",
                                 L"key", L"Color", L"result", L"val"};
  write_small(folder, small);
  if (!load(dll)) return 2;
  make_window();
  free_on = 2;
  if (send_request(L"getVal", get_fields, 9) != 0) return 3;
  pump_for(20000, &freed, 1);
  pump_for(1000, NULL, 0);
  printf("free_ms %lu\n", (unsigned long)free_ms);
  return 0;
}

static int trace_lines;

static LRESULT CALLBACK viewer_proc(HWND window, UINT message, WPARAM w,
                                    LPARAM l) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)l;
    const wchar_t *text = (const wchar_t *)data->lpData;
    unsigned long i;
    if (data->cbData / 2 < PELLORIN_MARKER_LENGTH) return TRUE;
    for (i = 0; i < PELLORIN_MARKER_LENGTH; ++i) {
      if (text[i] != (wchar_t)PELLORIN_TRACE_MARKER[i]) return TRUE;
    }
    ++trace_lines;
    return TRUE;
  }
  /* The viewer's classes are ANSI ones: so is their default. */
  return DefWindowProcA(window, message, w, l);
}

static int trace_window(const char *wake_file, const char *end_file) {
  WNDCLASSA form_class, box_class;
  HWND form;
  memset(&form_class, 0, sizeof form_class);
  form_class.lpfnWndProc = viewer_proc;
  form_class.hInstance = GetModuleHandleW(NULL);
  form_class.lpszClassName = "ThunderRT6FormDC";
  RegisterClassA(&form_class);
  box_class = form_class;
  box_class.lpszClassName = PELLORIN_TRACE_PICTURE_BOX_CLASS;
  RegisterClassA(&box_class);
  /* Topmost: first in Z order, before the trace windows of other tests. */
  form = CreateWindowExA(WS_EX_TOPMOST, "ThunderRT6FormDC", "Trace", WS_POPUP,
                         0, 0, 10, 10, NULL, NULL, form_class.hInstance, NULL);
  CreateWindowA(PELLORIN_TRACE_PICTURE_BOX_CLASS, PELLORIN_TRACE_WINDOW_MARKER,
                WS_CHILD, 0, 0, 5, 5, form, NULL, form_class.hInstance, NULL);
  printf("ready\n");
  fflush(stdout);
  /* Hung: no message is handled while this waits. */
  while (GetFileAttributesA(wake_file) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  while (GetFileAttributesA(end_file) == INVALID_FILE_ATTRIBUTES) {
    pump_for(50, NULL, 0);
  }
  pump_for(200, NULL, 0);
  printf("trace_lines %d\n", trace_lines);
  return 0;
}

static int timed(const char *dll, const char *folder, int rounds) {
  wchar_t small[MAX_PATH], missing[MAX_PATH];
  const wchar_t *bad_fields[] = {L"bad", L"path",  missing,  L"section", L"Main",
                                 L"key", L"Color", L"result", L"val"};
  const wchar_t *good_fields[] = {L"good", L"path", small, L"section", L"Main",
                                  L"key", L"Color", L"result", L"val"};
  DWORD latency_max = 0, start, spent;
  int round, complete = 0;
  write_small(folder, small);
  path_in(folder, "missing.ini", missing);
  if (!load(dll)) return 2;
  make_window();
  for (round = 0; round < rounds; ++round) {
    codes_arrived = 0;
    start = GetTickCount();
    if (send_request(L"getVal", bad_fields, 9) != 0) return 3;
    if (send_request(L"getVal", good_fields, 9) != 0) return 3;
    pump_for(20000, &codes_arrived, 2);
    spent = GetTickCount() - start;
    if (codes_arrived == 2) ++complete;
    if (spent > latency_max) latency_max = spent;
  }
  printf("rounds %d\nlatency_max_ms %lu\n", complete,
         (unsigned long)latency_max);
  FreeLibrary(library);
  return 0;
}

int main(int argc, char **argv) {
  int code = 1;
  if (argc >= 4 && strcmp(argv[1], "free-two") == 0) {
    code = free_two(argv[2], argv[3]);
  } else if (argc >= 4 && strcmp(argv[1], "free-one") == 0) {
    code = free_one(argv[2], argv[3]);
  } else if (argc >= 4 && strcmp(argv[1], "trace-window") == 0) {
    code = trace_window(argv[2], argv[3]);
  } else if (argc >= 5 && strcmp(argv[1], "timed") == 0) {
    code = timed(argv[2], argv[3], atoi(argv[4]));
  }
  if (code == 0) printf("done\n");
  fflush(stdout);
  return code;
}
