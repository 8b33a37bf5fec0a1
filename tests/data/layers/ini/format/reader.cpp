// Fixture: the format may not include execution, though it lies below.
#include "ini/format/grammar.h"
#include "foundation/text.h"
#include "execution/gate.h"
