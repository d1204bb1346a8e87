// Secure-delete settings and registration: key-store values, the extension's keys and the per-user
// file-manager actions that hand the chosen paths to kvshred.
#include "sd_settings.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/library.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/unique_fd.h"

namespace kv {
namespace {

using platform::Hive;

std::string classesKey(const std::string& key) { return std::string(kClassesKey) + "\\" + key; }
std::string classIdKey() { return classesKey(std::string("CLSID\\") + kShredMenuClassId); }
std::string handlerKey(const char* kind) {
    return classesKey(std::string(kind) + "\\shellex\\ContextMenuHandlers\\" + kShredMenuHandlerName);
}

// Where each file manager looks for a per-user action, relative to the data home.
constexpr const char* kKdeServiceMenu = "kio/servicemenus/kelvane-secure-delete.desktop";
constexpr const char* kNautilusScript = "nautilus/scripts/Secure Delete";
constexpr const char* kNemoAction = "nemo/actions/kelvane-secure-delete.nemo_action";

// Writes a whole file through a temporary name and a rename, so a file manager never reads half of it.
bool writeFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
    // The user's own data folder, links and all (a dotfile manager may link it elsewhere): not a save
    // target, so not CreatePath's link-free walk.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return false;
    const std::string temporary = path + ".tmp";
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    bool ok = ::write(fd.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok = ::fchmod(fd.get(), mode) == 0 && ok;
    ok = fd.close() == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

int readSecureDeletePasses() {
    // Switching secure delete off writes 0, and a hand-edited store may hold anything: a secure delete never
    // ends as a bare rename and delete, nor runs for billions of passes.
    const auto value = platform::regReadDword(Hive::CurrentUser, kKelvaneKey, kSDNumPasses);
    return value && *value >= 1 && *value <= 255 ? static_cast<int>(*value) : kDefaultSDNumPasses;
}

bool secureDeleteMenuEnabled() {
    const auto value = platform::regReadDword(Hive::CurrentUser, kKelvaneKey, kEnableSDExtension);
    return !value || *value != 0;
}

std::string shellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string desktopExecQuote(std::string_view text) {
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the key's string value then escapes every
    // backslash once more, and a literal '%' is written twice so it is not read as a field code.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

std::string userDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}

bool writeFileManagerActions(const std::string& dataHome, const std::string& host) {
    // A line break or another control character would end the Exec line early; such a path is not used.
    for (unsigned char c : host)
        if (c < 0x20 || c == 0x7F)
            return false;
    if (dataHome.empty() || host.empty() || host[0] != '/')
        return false;

    const std::string kde =
        "[Desktop Entry]\n"
        "Type=Service\n"
        "MimeType=all/all;\n"
        "Actions=kelvaneSecureDelete;\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
        "\n"
        "[Desktop Action kelvaneSecureDelete]\n"
        "Name=Secure Delete\n"
        "Icon=edit-delete-shred\n"
        "Exec=" + desktopExecQuote(host) + " -- %F\n";
    // Nautilus hands the selected local paths to a script as its arguments.
    const std::string nautilus = "#!/bin/sh\nexec " + shellQuote(host) + " -- \"$@\"\n";
    // Nemo parses Exec like a shell command line and puts each path in double quotes itself.
    std::string nemoHost = shellQuote(host);
    std::string nemoEscaped;
    for (char c : nemoHost)
        nemoEscaped += (c == '%') ? std::string("%%") : std::string(1, c);
    const std::string nemo =
        "[Nemo Action]\n"
        "Name=Secure Delete\n"
        "Comment=Overwrite the selected files and folders, then delete them\n"
        "Exec=" + nemoEscaped + " -- %F\n"
        "Selection=notnone\n"
        "Extensions=any;\n"
        "Quote=double\n";

    bool ok = writeFileAtomically(dataHome + "/" + kKdeServiceMenu, kde, 0755);
    ok = writeFileAtomically(dataHome + "/" + kNautilusScript, nautilus, 0755) && ok;
    ok = writeFileAtomically(dataHome + "/" + kNemoAction, nemo, 0644) && ok;
    return ok;
}

void removeFileManagerActions(const std::string& dataHome) {
    if (dataHome.empty())
        return;
    for (const char* relative : {kKdeServiceMenu, kNautilusScript, kNemoAction})
        ::unlink((dataHome + "/" + relative).c_str());
}

void registerShredMenu() {
    const std::string programDir = platform::programDir();
    platform::regWriteString(Hive::CurrentUser, classIdKey(), "", "Shell Extension Sample");
    platform::regWriteString(Hive::CurrentUser, classIdKey() + "\\InProcServer32", "",
                             programDir + "/" + kShredMenuLibrary);
    platform::regWriteString(Hive::CurrentUser, classIdKey() + "\\InProcServer32", "ThreadingModel", "Apartment");
    platform::regWriteString(Hive::CurrentUser, handlerKey("*"), "", kShredMenuClassId);
    platform::regWriteString(Hive::CurrentUser, handlerKey("Directory"), "", kShredMenuClassId);
    platform::regWriteString(Hive::CurrentUser, kApprovedKey, kShredMenuClassId, "KV Shell Extension");
    if (!writeFileManagerActions(userDataHome(), programDir + "/" + kShredHost))
        platform::debugOutput("secure delete: the file-manager actions could not be written\n");
}

void unregisterShredMenu() {
    platform::regDeleteKey(Hive::CurrentUser, classIdKey());
    platform::regDeleteKey(Hive::CurrentUser, handlerKey("*"));
    platform::regDeleteKey(Hive::CurrentUser, handlerKey("Directory"));
    // The approval list holds other extensions' approvals too: only this extension's value goes.
    platform::regDeleteValue(Hive::CurrentUser, kApprovedKey, kShredMenuClassId);
    removeFileManagerActions(userDataHome());
}

}  // namespace kv
