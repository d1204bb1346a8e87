// A library the loading test opens by name from a program folder of its own.
#include "kelvane/export.h"

KV_EXPORT int KvLoadableAnswer() { return 42; }
