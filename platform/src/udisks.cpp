// Descriptors of block devices from udisks2 over the system bus (sd-bus), for a user without the rights to
// open them directly. polkit decides, and may ask the user, inside the call.
#include "platform/udisks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "internal.h"

namespace kv::platform {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr uint64_t kQuickCallMicros = 3'000'000;
// An open waits while polkit asks the user for a password.
constexpr uint64_t kOpenCallMicros = 300'000'000;

// libsystemd is loaded when the bus is first wanted, not with every program that links this library (it
// brings six more libraries along, a millisecond and more at each start). Without it there is no udisks2.
// The sd-bus calls used here, each named once.
#define KV_SD_BUS_CALLS(X)                                                                                       \
    X(open_system) X(flush_close_unref) X(message_unref) X(error_free) X(message_new_method_call)                 \
    X(message_open_container) X(message_close_container) X(message_enter_container) X(message_append)             \
    X(message_read) X(call) X(call_method) X(set_allow_interactive_authorization)

struct SdBus {
#define KV_SD_BUS_SLOT(name) decltype(&::sd_bus_##name) name = nullptr;
    KV_SD_BUS_CALLS(KV_SD_BUS_SLOT)
#undef KV_SD_BUS_SLOT
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Reads of drives run on detached threads that may outlive main(): nothing they reach here is destroyed at
// exit. The table of calls has no destructor; the state below is never freed.
static_assert(std::is_trivially_destructible_v<SdBus>);

const SdBus* loadSdBus() {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static SdBus api;
    bool all = true;
#define KV_SD_BUS_RESOLVE(name) all = all && resolve(library, "sd_bus_" #name, api.name);
    KV_SD_BUS_CALLS(KV_SD_BUS_RESOLVE)
#undef KV_SD_BUS_RESOLVE
    return all ? &api : nullptr;  // the library stays loaded for the process
}

const SdBus* sdBus() {
    static const SdBus* const api = loadSdBus();
    return api;
}

// Each holder is only ever filled after sdBus() answered.
struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() {
        if (bus != nullptr) sdBus()->flush_close_unref(bus);
    }
};

struct Message {
    sd_bus_message* message = nullptr;
    ~Message() {
        if (message != nullptr) sdBus()->message_unref(message);
    }
};

struct Error {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~Error() {
        if (sdBus() != nullptr) sdBus()->error_free(&error);
    }
};

// The system bus; DBUS_SYSTEM_BUS_ADDRESS names another one (sd-bus reads it).
bool openBus(Bus& bus) { return sdBus() != nullptr && sdBus()->open_system(&bus.bus) >= 0; }

// Empty options: udisks2 lets polkit ask the user when the message allows interaction.
int appendEmptyOptions(sd_bus_message* message) {
    const int rc = sdBus()->message_open_container(message, 'a', "{sv}");
    return rc < 0 ? rc : sdBus()->message_close_container(message);
}

int codeOf(const sd_bus_error& error) {
    if (error.name == nullptr) return detail::kErrorAccessDenied;
    const std::string name = error.name;
    if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER || name == SD_BUS_ERROR_NO_REPLY ||
        name == SD_BUS_ERROR_TIMEOUT || name == SD_BUS_ERROR_UNKNOWN_METHOD || name == SD_BUS_ERROR_UNKNOWN_OBJECT)
        return detail::kErrorNotSupported;
    return detail::kErrorAccessDenied;  // NotAuthorized, NotAuthorizedCanObtain, Failed, ...
}

// The udisks2 object of a device node, by Manager.ResolveDevice; empty when udisks2 does not know it.
int resolveObject(Bus& bus, const std::string& devicePath, std::string& object) {
    Message call;
    Message reply;
    Error error;
    int rc = sdBus()->message_new_method_call(bus.bus, &call.message, kService, kManagerPath, kManagerInterface, "ResolveDevice");
    if (rc >= 0) rc = sdBus()->message_open_container(call.message, 'a', "{sv}");
    if (rc >= 0) rc = sdBus()->message_append(call.message, "{sv}", "path", "s", devicePath.c_str());
    if (rc >= 0) rc = sdBus()->message_close_container(call.message);
    if (rc >= 0) rc = appendEmptyOptions(call.message);
    if (rc < 0) return detail::kErrorNotSupported;
    if (sdBus()->call(bus.bus, call.message, kQuickCallMicros, &error.error, &reply.message) < 0) return codeOf(error.error);
    if (sdBus()->message_enter_container(reply.message, 'a', "o") < 0) return detail::kErrorNotSupported;
    const char* path = nullptr;
    if (sdBus()->message_read(reply.message, "o", &path) <= 0 || path == nullptr) return detail::kErrorFileNotFound;
    object = path;
    return 0;
}

bool blockDevice(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

}  // namespace

bool udisksAvailable() {
    // Asked once in a while, not for every drive of a list. Never destroyed: a drive read still running
    // when the program ends may ask while the static objects are being destroyed.
    struct Answer {
        std::mutex mutex;
        std::chrono::steady_clock::time_point checked;
        bool available = false;
        std::string address;
    };
    static auto* const answer = new Answer;
    std::lock_guard lock(answer->mutex);
    const char* now = detail::envOrNull("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string currentAddress = now != nullptr ? now : "";
    const auto time = std::chrono::steady_clock::now();
    if (answer->checked != std::chrono::steady_clock::time_point{} && currentAddress == answer->address &&
        time - answer->checked < std::chrono::seconds(10))
        return answer->available;
    Bus bus;
    answer->available = false;
    if (openBus(bus)) {
        Message reply;
        Error error;
        // Ping starts the service when the bus can activate it.
        answer->available = sdBus()->call_method(bus.bus, kService, "/org/freedesktop/UDisks2", "org.freedesktop.DBus.Peer",
                                                 "Ping", &error.error, &reply.message, "") >= 0;
    }
    answer->checked = time;
    answer->address = currentAddress;
    return answer->available;
}

int udisksOpen(const std::string& devicePath, bool forWrite, int& fd) {
    fd = -1;
    Bus bus;
    if (!openBus(bus)) return detail::kErrorNotSupported;
    std::string object;
    if (const int rc = resolveObject(bus, devicePath, object); rc != 0) return rc;
    sdBus()->set_allow_interactive_authorization(bus.bus, 1);
    Message call;
    Message reply;
    Error error;
    // Reading gets the backup descriptor (read-only); only a write the user asked for gets the restore one.
    int rc = sdBus()->message_new_method_call(bus.bus, &call.message, kService, object.c_str(), kBlockInterface,
                                            forWrite ? "OpenForRestore" : "OpenForBackup");
    if (rc >= 0) rc = appendEmptyOptions(call.message);
    if (rc < 0) return detail::kErrorNotSupported;
    if (sdBus()->call(bus.bus, call.message, kOpenCallMicros, &error.error, &reply.message) < 0) return codeOf(error.error);
    int received = -1;
    if (sdBus()->message_read(reply.message, "h", &received) < 0 || received < 0) return detail::kErrorAccessDenied;
    // The descriptor belongs to the reply; ours is a copy that outlives it.
    fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    return fd >= 0 ? 0 : detail::kErrorAccessDenied;
}

DeviceAccess probeDeviceAccess(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return DeviceAccess::NotReady;
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) return DeviceAccess::NotReady;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return DeviceAccess::Direct;
    }
    if (errno != EACCES && errno != EPERM) return DeviceAccess::NotReady;
    return blockDevice(path) && udisksAvailable() ? DeviceAccess::ViaUdisks : DeviceAccess::NeedsRights;
}

}  // namespace kv::platform
