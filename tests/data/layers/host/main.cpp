// Fixture: the host is built on the client and the public header.
#include "client/loader.h"
#include "pellorin.h"
