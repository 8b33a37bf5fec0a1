// Fixture: a file beside the rooms of ini/, in no layer.
#include "ini/format/grammar.h"
