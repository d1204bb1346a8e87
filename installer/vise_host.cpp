// vise-host: the installer host. Loads an installer check from the program folder, calls its ViseEntry
// and prints the answer; message boxes go to stderr.
//
//   vise-host LIB NUMBER TEXT NUMBER      exit 0 (answer printed), 100 LIB or ViseEntry missing,
//                                         2 wrong arguments
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kelvane/setup.h"
#include "platform/library.h"
#include "platform/system.h"

namespace {

constexpr int kWrongArguments = 2;
constexpr int kNotBound = 100;

// A 32-bit number as the installer passes it, signed or unsigned; false for anything else.
bool parseNumber(const char* text, uint32_t& value) {
    if (*text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 0);
    if (errno != 0 || *end != '\0' || number < INT32_MIN || number > static_cast<long long>(UINT32_MAX)) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t number = 0;
    uint32_t reserved = 0;
    if (argc != 5 || !parseNumber(argv[2], number) || !parseNumber(argv[4], reserved)) {
        std::fprintf(stderr, "usage: vise-host LIB NUMBER TEXT NUMBER\n");
        return kWrongArguments;
    }
    std::string name = argv[1];
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
    const auto library = kv::platform::Library::load(name);
    const auto entry = library ? library->get<ViseEntryFunction>("ViseEntry") : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "vise-host: %s: %s\n", argv[1], library ? "no ViseEntry" : "cannot be loaded");
        return kNotBound;
    }
    kv::platform::setMessageBoxHandler([](const std::string& text, const std::string& caption, unsigned) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return int(kv::platform::kIdOk);
    });
    std::printf("%" PRId32 "\n", entry(number, argv[3], reserved));
    return 0;
}
