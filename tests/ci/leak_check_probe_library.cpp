// The library leak_check_probe loads: a thread_local held in this library's dynamic TLS (never a leak), and a
// block of the asked size handed back.
#include <cstdlib>
#include <string>

namespace {
thread_local std::string tKept;
}

extern "C" __attribute__((visibility("default"))) void* kv_probe_lose(unsigned bytes) {
    tKept.assign(200, 'k');
    return std::malloc(bytes);
}
