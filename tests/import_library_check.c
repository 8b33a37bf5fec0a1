/* Linked against the package's import library, not loaded by name: calls
 * the stdcall exports directly and prints what Get says of the plug-in. */
#include <windows.h>
#include <oleauto.h>
#include <stdio.h>

#include "pellorin.h"

int main(void) {
  BSTR name = NULL;
  int loaded = OnLoad(L"ini1");
  int got = Get(L"Plugin_Name", &name);
  printf("OnLoad %d, Get %d, Plugin_Name=%ls, OnUnload %d\n", loaded, got,
         name, OnUnload(L"ini1"));
  SysFreeString(name);
  return 0;
}
