// A save target that fills up after a number of bytes, as on a full disk: a file-size limit fails the write
// that passes it (with the signal it raises ignored). Targets are plain files, so a device such as
// /dev/full cannot be one.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kv::test {

class TargetFillsUp {
public:
    explicit TargetFillsUp(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TargetFillsUp() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, handler_);
    }
    TargetFillsUp(const TargetFillsUp&) = delete;
    TargetFillsUp& operator=(const TargetFillsUp&) = delete;

private:
    struct rlimit previous_ {};
    sighandler_t handler_ = SIG_DFL;
};

}  // namespace kv::test
