// Made-up systems for tests about image files that nobody uses: the drive rule then never hangs on the
// machine's own mounts (an overlay whose layers the user cannot read, a FUSE file system whose source
// names no file).
#pragma once

#include "fake_system.h"
#include "platform/drive_holds.h"

namespace kv::test {

// A system with no mount but the test folder's own file system, and one disk nobody uses: a sysfs that
// shows no disk at all is hidden, and the rule can tell nothing over it.
class IdleSystem : public FakeSystem {
public:
    IdleSystem() { add("sdm", 8, 192); }
};

// An idle system that the drive rule reads for the whole process while it lives: what the engine's wipe,
// format and image copy and a window given no place of its own then ask. The place read before comes back
// at its end.
class ProcessIdleSystem : public IdleSystem {
public:
    ProcessIdleSystem() : before_(platform::systemRoots()) { platform::setSystemRoots(roots()); }
    ~ProcessIdleSystem() { platform::setSystemRoots(before_); }
    ProcessIdleSystem(const ProcessIdleSystem&) = delete;
    ProcessIdleSystem& operator=(const ProcessIdleSystem&) = delete;

private:
    platform::SystemRoots before_;
};

}  // namespace kv::test
