// A time zone for the scope of a test: TZ set and the C library's zone rules reloaded, both undone after.
#pragma once

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

namespace kv::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// FAT date and time words from their fields (seconds in whole seconds, kept to two).
constexpr uint16_t fatDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t fatTime(unsigned hour, unsigned minute, unsigned second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace kv::test
