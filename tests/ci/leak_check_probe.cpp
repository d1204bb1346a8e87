// A program that loads a library at run time, has it fill a thread_local of its own and hand back a block,
// and drops the block: under the sanitizer tests' options, LeakSanitizer reports that block, and only that
// block, and its tracer does not crash (it crashes on this runtime when __tls_get_addr is intercepted).
//
//   leak_check_probe LIBRARY
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = ::dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "leak_check_probe: %s\n", ::dlerror());
        return 2;
    }
    auto* lose = reinterpret_cast<void* (*)(unsigned)>(::dlsym(library, "kv_probe_lose"));
    if (lose == nullptr) return 2;
    void* block = lose(100);
    std::printf("leak_check_probe: a block of 100 bytes at %p dropped\n", block);
    std::fflush(stdout);
    block = nullptr;
    return 0;
}
