/* A host that loads the DLL by name and has functions called Get, Set and
 * Dispatch of its own: with PELLORIN_NO_PROTOTYPES the header declares none
 * of the six exports, so these definitions compile (C89, pedantic). */
#define PELLORIN_NO_PROTOTYPES
#include "pellorin.h"

static int Get(int slot) { return slot + PELLORIN_VERSION_MAJOR; }
static int Set(int slot) { return slot - PELLORIN_VERSION_MINOR; }
static int Dispatch(int slot) { return slot * PELLORIN_VERSION_PATCH; }

int pellorin_h_no_prototypes_check(PellorinDispatchFn dispatch) {
  return dispatch == 0 ? Get(1) + Set(2) + Dispatch(3) : PELLORIN_SUCCESS;
}
