/*
 * minimal_host.c: a whole host of the Pellorin library in C, built against
 * pellorin.h alone. It loads the DLL, writes and reads a value with
 * DispatchSync, reads it again with Dispatch, and prints what arrives at its
 * window as WM_COPYDATA messages.
 *
 *   minimal_host [PATH-TO-pellorin.dll [PATH-TO-INI-FILE]]
 *
 * Build it from the package's root, where pellorin.dll is, with mingw-w64
 * (the package's tests run this very line):
 *   i686-w64-mingw32-gcc -std=c99 -I include examples/minimal_host.c -o minimal_host.exe -loleaut32
 * or with Microsoft C/C++ for x86:
 *   cl /I include examples\minimal_host.c oleaut32.lib user32.lib
 * and run it there: minimal_host pellorin.dll settings.ini
 */
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>
#include <string.h>

/* The DLL is loaded by name: the header's types, codes and markers are
 * wanted, not its prototypes of the six exports. */
#define PELLORIN_NO_PROTOTYPES
#include "pellorin.h"

static PellorinOnLoadFn on_load;
static PellorinOnUnloadFn on_unload;
static PellorinSetFn set_property;
static PellorinDispatchFn dispatch;
static PellorinDispatchSyncFn dispatch_sync;

/* True when the text begins with the ASCII marker. */
static int has_marker(const wchar_t *text, unsigned long units,
                      const char *marker) {
  unsigned long i;
  if (units < PELLORIN_MARKER_LENGTH) return 0;
  for (i = 0; i < PELLORIN_MARKER_LENGTH; ++i) {
    if (text[i] != (wchar_t)marker[i]) return 0;
  }
  return 1;
}

/* Appends n as PELLORIN_FIELD_WIDTH decimal digits. */
static void append_number(wchar_t *out, unsigned long n) {
  wchar_t digits[16];
  swprintf(digits, 16, L"%010lu", n);
  wcscat(out, digits);
}

/* A request: alias "." command "," then a field packet of `count` strings. */
static BSTR make_request(const wchar_t *command, const wchar_t **fields,
                         int count) {
  wchar_t text[2048];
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

/* Prints the name/value pairs of the packet at `p` (`units` long). */
static void print_pairs(const wchar_t *p, unsigned long units) {
  wchar_t number[PELLORIN_FIELD_WIDTH + 1];
  unsigned long count, i, length, at = PELLORIN_FIELD_WIDTH;
  if (units < PELLORIN_FIELD_WIDTH) return;
  wcsncpy(number, p, PELLORIN_FIELD_WIDTH);
  number[PELLORIN_FIELD_WIDTH] = 0;
  count = wcstoul(number, NULL, 10);
  for (i = 0; i < count && at + PELLORIN_FIELD_WIDTH <= units; ++i) {
    wcsncpy(number, p + at, PELLORIN_FIELD_WIDTH);
    length = wcstoul(number, NULL, 10);
    at += PELLORIN_FIELD_WIDTH;
    if (at + length > units) return;
    printf(i % 2 == 0 ? "  %.*ls" : "=%.*ls\n", (int)length, p + at);
    if (i % 2 == 0 && length == 2 && wcsncmp(p + at, L"rc", 2) == 0) {
      PostQuitMessage(0); /* the code comes after every value */
    }
    at += length;
  }
}

/* The host window: every result of Dispatch arrives here. */
static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w,
                                    LPARAM l) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)l;
    const wchar_t *text = (const wchar_t *)data->lpData;
    unsigned long units = data->cbData / 2;
    if (data->dwData == PELLORIN_COPYDATA_DWDATA &&
        has_marker(text, units, PELLORIN_RESULT_MARKER)) {
      printf("message:");
      print_pairs(text + PELLORIN_MARKER_LENGTH,
                  units - PELLORIN_MARKER_LENGTH);
    }
    return TRUE;
  }
  return DefWindowProcW(window, message, w, l);
}

int main(int argc, char **argv) {
  const char *dll = argc > 1 ? argv[1] : "pellorin.dll";
  const char *ini = argc > 2 ? argv[2] : "minimal_host.ini";
  wchar_t path[MAX_PATH], handle[32];
  const wchar_t *set_fields[] = {L"rc",      L"path", path, L"section",
                                 L"Main",    L"key",  L"Color", L"value",
                                 L"Blue"};
  const wchar_t *get_fields[] = {L"rc",  L"path",    path,  L"section", L"Main",
                                 L"key", L"Color", L"result", L"val"};
  WNDCLASSW window_class;
  HMODULE library;
  HWND window;
  BSTR request, result = NULL;
  MSG msg;
  int code;

  library = LoadLibraryA(dll);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s (error %lu)\n", dll, GetLastError());
    return 2;
  }
  on_load = (PellorinOnLoadFn)GetProcAddress(library, PELLORIN_EXPORT_ON_LOAD);
  on_unload =
      (PellorinOnUnloadFn)GetProcAddress(library, PELLORIN_EXPORT_ON_UNLOAD);
  set_property = (PellorinSetFn)GetProcAddress(library, PELLORIN_EXPORT_SET);
  dispatch =
      (PellorinDispatchFn)GetProcAddress(library, PELLORIN_EXPORT_DISPATCH);
  dispatch_sync = (PellorinDispatchSyncFn)GetProcAddress(
      library, PELLORIN_EXPORT_DISPATCH_SYNC);
  if (!on_load || !on_unload || !set_property || !dispatch || !dispatch_sync) {
    fprintf(stderr, "%s lacks an export\n", dll);
    return 2;
  }
  MultiByteToWideChar(CP_ACP, 0, ini, -1, path, MAX_PATH);

  /* A window of this thread receives the results; this thread pumps. */
  memset(&window_class, 0, sizeof window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.lpszClassName = L"MinimalPellorinHost";
  RegisterClassW(&window_class);
  window = CreateWindowW(L"MinimalPellorinHost", L"", 0, 0, 0, 0, 0,
                         HWND_MESSAGE, NULL, window_class.hInstance, NULL);
  swprintf(handle, 32, L"%lu", (unsigned long)(ULONG_PTR)window);
  set_property(L"Plugin_Window", handle);
  on_load(L"ini1");

  /* DispatchSync: the code is the result; values come back as a packet. */
  request = make_request(L"setVal", set_fields, 9);
  code = dispatch_sync(request, &result);
  SysFreeString(request);
  printf("setVal: %d\n", code);
  request = make_request(L"getVal", get_fields, 9);
  code = dispatch_sync(request, &result);
  SysFreeString(request);
  printf("getVal: %d\n", code);
  print_pairs(result, SysStringLen(result));
  SysFreeString(result);

  /* Dispatch: returns at once; the value, then the code, arrive here. */
  request = make_request(L"getVal", get_fields, 9);
  code = dispatch(request);
  SysFreeString(request);
  printf("Dispatch getVal: %d\n", code);
  SetTimer(NULL, 0, 30000, NULL); /* gives up when nothing arrives */
  while (code == PELLORIN_SUCCESS && GetMessageW(&msg, NULL, 0, 0) > 0) {
    if (msg.message == WM_TIMER) {
      fprintf(stderr, "no return code arrived\n");
      code = 3;
      break;
    }
    DispatchMessageW(&msg);
  }

  on_unload(L"ini1");
  FreeLibrary(library);
  DestroyWindow(window);
  return code == PELLORIN_SUCCESS ? 0 : 1;
}
