// The settings file: a small profile-file reader and writer and the window's keys in it.
#include "forms/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::gui {
namespace {

// This caps what load reads, and anything past it is ignored.
constexpr size_t kMaxSettingsBytes = 1 << 20;  // a settings file is a few lines; anything bigger is not ours

// Section and key names are stored upper-cased, which is what makes lookups ignore case.
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    // Only space, tab and CR count as blanks, so the CR of a CRLF line ending is dropped and other
    // whitespace is kept.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Only a regular file counts, so a folder with the settings file's name is treated as absent.
bool exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile file;
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // A last line without '\n' is still read, because the remaining text becomes empty only
        // after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines and lines starting with ';' carry nothing.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // The name runs from after '[' up to the first ']', or to the line's end when there is
            // no ']': "[ab]" has close 3, so substr(1, 2) gives "ab".
            const std::string_view name = trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // "[Save]" and "[SAVE]" share one section, and the first spelling is the one kept for
            // writing.
            Section& section = file.sections_[upper(name)];
            if (section.name.empty()) section.name = std::string(name);
            current = &section;
            continue;
        }
        const size_t equals = line.find('=');
        // Key lines before any section header, and lines without '=', are dropped.
        if (current == nullptr || equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c".
        if (key.empty()) continue;
        // The first occurrence of a key wins, as the profile reader finds it first.
        current->values.try_emplace(upper(key), std::string(key), std::string(trim(line.substr(equals + 1))));
    }
    return file;
}

std::optional<IniFile> IniFile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The buffer is made as large as the cap, then shrunk to what gcount reports; an empty file
    // still parses to an IniFile with no sections, not to nullopt.
    std::string text(kMaxSettingsBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return parse(text);
}

std::string IniFile::read(std::string_view section, std::string_view key, const std::string& fallback) const {
    const auto s = sections_.find(upper(section));
    if (s == sections_.end()) return fallback;
    const auto k = s->second.values.find(upper(key));
    // The value comes back exactly as stored, so the comparisons with "TRUE" in readSaveSettings
    // are case-sensitive: "true" reads as unchecked.
    return k == s->second.values.end() ? fallback : k->second.second;
}

void IniFile::write(std::string_view section, std::string_view key, const std::string& value) {
    Section& s = sections_[upper(section)];
    if (s.name.empty()) s.name = std::string(section);
    // An existing key keeps its first spelling and only its value is replaced.
    auto [it, added] = s.values.try_emplace(upper(key), std::string(key), value);
    if (!added) it->second.second = value;
}

std::string IniFile::text() const {
    std::ostringstream out;
    // Sections, and the keys in them, come out in upper-cased name order, not in file order;
    // comments and dropped lines are not written again.
    for (const auto& [_, section] : sections_) {
        out << '[' << section.name << "]\n";
        for (const auto& [__, value] : section.values) out << value.first << '=' << value.second << '\n';
        out << '\n';
    }
    return out.str();
}

SaveSettings readSaveSettings(const IniFile& file) {
    SaveSettings settings;
    settings.saveFolder = file.read("SAVEOPTIONS", "SAVEFOLDER", "");
    settings.prefix = file.read("SAVEOPTIONS", "PREFIX", "");
    settings.filter = file.read("FILTEROPTION", "FILTER", "FALSE") == "TRUE";
    // Index i of kFilterKeys and index i of fileFilter name the same filter.
    for (size_t i = 0; i < kFilterKeys.size(); ++i)
        settings.fileFilter[i] = file.read("FILTEROPTION", kFilterKeys[i], "FALSE") == "TRUE";
    return settings;
}

void writeSaveSettings(IniFile& file, const SaveSettings& settings) {
    const auto flag = [](bool on) { return std::string(on ? "TRUE" : "FALSE"); };
    file.write("SAVEOPTIONS", "SAVEFOLDER", settings.saveFolder);
    file.write("SAVEOPTIONS", "PREFIX", settings.prefix);
    file.write("FILTEROPTION", "FILTER", flag(settings.filter));
    for (size_t i = 0; i < kFilterKeys.size(); ++i) file.write("FILTEROPTION", kFilterKeys[i], flag(settings.fileFilter[i]));
}

std::string settingsFilePath(const std::string& programDir, const std::string& programName) {
    const std::string fileName = programName + ".INI";
    const std::string beside = programDir + "/" + fileName;
    if (exists(beside)) return beside;
    std::string config;
    // XDG_CONFIG_HOME is used only when it holds an absolute path; otherwise HOME/.config is used.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        config = std::string(home) + "/.config";
    } else {
        // With neither variable set, the path beside the program is returned even though no file
        // exists there.
        return beside;
    }
    // The folder is not created here, so the first store into it fails until something creates it.
    return config + "/kelvane/" + fileName;
}

SaveSettings loadSaveSettings(const std::string& path) {
    const std::optional<IniFile> file = IniFile::load(path);
    return file ? readSaveSettings(*file) : SaveSettings{};
}

bool storeSaveSettings(const std::string& path, const SaveSettings& settings) {
    // The current file is read first, so other sections and keys survive the rewrite; the whole
    // file is then replaced through trunc.
    IniFile file = IniFile::load(path).value_or(IniFile{});
    writeSaveSettings(file, settings);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.text();
    // False when the stream could not be opened or the text could not be put into it.
    return static_cast<bool>(out);
}

}  // namespace kv::gui
