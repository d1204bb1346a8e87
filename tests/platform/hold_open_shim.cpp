// Loaded into a formatter by the format tests (LD_PRELOAD): once the formatter has opened the drive named by
// KV_HOLD_OBJECT ("b:RDEV" for a block device, "f:DEV:INO" for a file), it stops until the test lets it go,
// by opening the FIFO KV_HOLD_FIFO and reading it to its end. The test, opening the FIFO for writing, then
// knows that the formatter holds the drive open and has written nothing yet. With KV_HOLD_AT=start it stops
// instead as the formatter starts, before it has opened anything: whatever the test changes then is what the
// formatter's own open finds.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool held = false;

bool holdAtStart() {
    const char* at = std::getenv("KV_HOLD_AT");
    return at != nullptr && std::strcmp(at, "start") == 0;
}

// Reads the FIFO to its end: the test's writer is gone.
void waitAtGate(const char* fifo) {
    held = true;
    using Open = int (*)(const char*, int, ...);
    const auto realOpen = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    const int gate = realOpen(fifo, O_RDONLY | O_CLOEXEC);
    if (gate < 0) return;
    char byte = 0;
    while (::read(gate, &byte, 1) > 0) {
    }
    ::close(gate);
}

// Only a formatter stops at its start: the shell and the tools the test runs meanwhile inherit the same
// environment.
__attribute__((constructor)) void holdAFormatterAtItsStart() {
    const char* fifo = std::getenv("KV_HOLD_FIFO");
    if (fifo == nullptr || !holdAtStart()) return;
    char program[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return;
    const char* slash = std::strrchr(program, '/');
    const char* name = slash != nullptr ? slash + 1 : program;
    if (std::strncmp(name, "mkfs", 4) == 0 || std::strcmp(name, "mkntfs") == 0) waitAtGate(fifo);
}

void holdIfTheDrive(int fd) {
    const char* object = std::getenv("KV_HOLD_OBJECT");
    const char* fifo = std::getenv("KV_HOLD_FIFO");
    if (held || fd < 0 || object == nullptr || fifo == nullptr || holdAtStart()) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    unsigned long long a = 0, b = 0;
    const bool drive = (S_ISBLK(st.st_mode) && std::sscanf(object, "b:%llu", &a) == 1 && st.st_rdev == a) ||
                       (S_ISREG(st.st_mode) && std::sscanf(object, "f:%llu:%llu", &a, &b) == 2 && st.st_dev == a &&
                        st.st_ino == b);
    if (!drive) return;
    waitAtGate(fifo);
}

int modeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, int) : 0; }

}  // namespace

extern "C" {

#define KV_HOLD_OPEN(name, ...)                                                                   \
    {                                                                                             \
        va_list args;                                                                             \
        va_start(args, flags);                                                                    \
        const int mode = modeOf(flags, args);                                                     \
        va_end(args);                                                                             \
        static const auto real = reinterpret_cast<decltype(&name)>(::dlsym(RTLD_NEXT, #name));    \
        const int fd = real(__VA_ARGS__, flags, mode);                                            \
        holdIfTheDrive(fd);                                                                       \
        return fd;                                                                                \
    }

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) KV_HOLD_OPEN(open, path)
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) KV_HOLD_OPEN(open64, path)
__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) KV_HOLD_OPEN(openat, dir, path)
__attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...) KV_HOLD_OPEN(openat64, dir, path)

// What a program built with _FORTIFY_SOURCE calls for an open without a mode.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    static const auto real = reinterpret_cast<int (*)(const char*, int)>(::dlsym(RTLD_NEXT, "__open_2"));
    const int fd = real(path, flags);
    holdIfTheDrive(fd);
    return fd;
}
__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    static const auto real = reinterpret_cast<int (*)(const char*, int)>(::dlsym(RTLD_NEXT, "__open64_2"));
    const int fd = real(path, flags);
    holdIfTheDrive(fd);
    return fd;
}

}  // extern "C"
