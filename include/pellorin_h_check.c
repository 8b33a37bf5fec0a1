/* Compiled as C89 with every pedantic warning an error: pellorin.h must
 * stay usable from plain C. */
#include "pellorin.h"

int pellorin_h_check(PellorinGetFn get) {
  return get == 0 ? PELLORIN_ERR_RESOURCE : PELLORIN_FIELD_WIDTH;
}
