// The program's settings file "<program>.INI": save folder, name prefix and the filter choices, read once.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kv::gui {

// A Windows profile file: "[SECTION]" lines and "KEY=VALUE" lines. Section and key names match without
// regard to case; values are kept exactly as written (blanks around them trimmed, as profiles read).
class IniFile {
public:
    static std::optional<IniFile> load(const std::string& path);  // empty when unreadable
    static IniFile parse(std::string_view text);

    std::string read(std::string_view section, std::string_view key, const std::string& fallback) const;
    // Sets one value, adding the section or the key when missing.
    void write(std::string_view section, std::string_view key, const std::string& value);
    std::string text() const;

private:
    // Keyed by upper-cased names; the first spelling seen is kept for writing.
    struct Section {
        std::string name;
        std::map<std::string, std::pair<std::string, std::string>> values;  // KEY -> (key as written, value)
    };
    std::map<std::string, Section> sections_;
};

// What the window takes from the file; every field has the default of a missing key or file.
struct SaveSettings {
    std::string saveFolder;    // SAVEOPTIONS/SAVEFOLDER
    std::string prefix;        // SAVEOPTIONS/PREFIX: put before every saved name
    bool filter = false;       // FILTEROPTION/FILTER
    std::array<bool, 5> fileFilter{};  // EXE, JPEG, GIF, AVI, BMP
};

// The five filter keys in the order of the filter list.
inline constexpr std::array<std::string_view, 5> kFilterKeys{"EXE", "JPEG", "GIF", "AVI", "BMP"};

// A value counts as checked only when it is exactly "TRUE".
SaveSettings readSaveSettings(const IniFile& file);
void writeSaveSettings(IniFile& file, const SaveSettings& settings);

// "<program name>.INI" beside the program when it exists there, else in $XDG_CONFIG_HOME/kelvane/ (the
// program folder is often not the user's to write). `programDir` and `programName` as the platform gives.
std::string settingsFilePath(const std::string& programDir, const std::string& programName);

// Reads the settings file once: a missing or unreadable file gives the defaults.
SaveSettings loadSaveSettings(const std::string& path);
// Writes them back (nothing in the window calls it while it runs); false when the file could not be written.
bool storeSaveSettings(const std::string& path, const SaveSettings& settings);

}  // namespace kv::gui
