// Exports whose bodies this build does not have yet: each answers kNotDone (50). When a body lands in its own
// file, delete its stub here; nothing else refers to this file.
#include "bodies.h"
#include "kelvane/codes.h"
#include "salvor/salvor.h"
