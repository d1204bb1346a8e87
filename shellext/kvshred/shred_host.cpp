// kvshred's host: the handler key of the selection's kinds ("*" for files, "Directory" for folders), the
// class identifier, the server's absolute path, then factory, menu object, Initialize, QueryContextMenu
// and InvokeCommand of the handler's own item; everything released and the server asked whether it may go.
#include "shred_host.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "platform/library.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "sd_settings.h"
#include "shellext/com.h"
#include "shellext/path_list.h"

namespace kv::shredhost {
namespace {

using namespace kv::shellext;
using platform::Hive;

constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

std::string classesKey(const std::string& key) { return std::string(kClassesKey) + "\\" + key; }

// The class identifier registered for one kind of item, as text.
std::optional<std::string> handlerFor(const char* kind) {
    return platform::regReadString(
        Hive::CurrentUser, classesKey(std::string(kind) + "\\shellex\\ContextMenuHandlers\\" + kShredMenuHandlerName),
        "");
}

// The one class identifier that serves every kind in the selection; none when a kind has no handler or
// the kinds disagree.
std::optional<std::string> classIdFor(const std::vector<std::string>& paths) {
    std::optional<std::string> classId;
    for (const std::string& path : paths) {
        struct stat st {};
        const bool folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const auto handler = handlerFor(folder ? "Directory" : "*");
        if (!handler || handler->empty() || (classId && *classId != *handler))
            return std::nullopt;
        classId = handler;
    }
    return classId;
}

template <typename Interface>
struct Releaser {
    void operator()(Interface* object) const {
        if (object)
            object->Release();
    }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, Releaser<Interface>>;

// Runs the item on an initialised menu object; false when the object offers no such item.
bool invokeSecureDelete(IClassFactory* factory, IDataObject* data) {
    void* raw = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IShellExtInit, &raw)) || !raw)
        return false;
    const ComPtr<IShellExtInit> init(static_cast<IShellExtInit*>(raw));
    if (FAILED(init->Initialize(nullptr, data, nullptr)))
        return false;
    raw = nullptr;
    if (FAILED(init->QueryInterface(IID_IContextMenu, &raw)) || !raw)
        return false;
    const ComPtr<IContextMenu> menu(static_cast<IContextMenu*>(raw));

    Menu items;
    const HRESULT added = menu->QueryContextMenu(&items, 0, kFirstCommand, kLastCommand, CMF_NORMAL);
    if (FAILED(added))
        return false;
    // The handler's items carry the commands first .. first + added - 1; ours is the one whose verb is
    // "SecureDelete".
    for (UINT offset = 0; offset < HRESULT_CODE(added); ++offset) {
        char verb[64] = {};
        if (FAILED(menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, sizeof verb)) ||
            std::string(verb) != "SecureDelete")
            continue;
        CMINVOKECOMMANDINFO info;
        info.verb = MakeIntVerb(static_cast<uint16_t>(offset));
        return SUCCEEDED(menu->InvokeCommand(&info));
    }
    return false;
}

}  // namespace

bool parseArguments(int argc, const char* const* argv, std::vector<std::string>& paths) {
    paths.clear();
    if (argc < 3 || std::string(argv[1]) != "--")
        return false;
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] == '\0')
            return false;
        paths.emplace_back(argv[i]);
    }
    return true;
}

int runShredHost(const std::vector<std::string>& given) {
    std::vector<std::string> paths;
    for (const std::string& path : given) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error)
            return kNoHandler;
        paths.push_back(absolute.string());
        // "dir/" names the folder itself, not an empty last component.
        while (paths.back().size() > 1 && paths.back().back() == '/')
            paths.back().pop_back();
    }
    const auto classIdText = classIdFor(paths);
    CLSID classId;
    if (!classIdText || !guidFromString(*classIdText, classId)) {
        platform::debugOutput("kvshred: no secure-delete handler is registered\n");
        return kNoHandler;
    }
    const auto server = platform::regReadString(Hive::CurrentUser, classesKey("CLSID\\" + *classIdText + "\\InProcServer32"), "");
    // Only an absolute path: a bare name would be searched for in the library path.
    if (!server || server->empty() || (*server)[0] != '/') {
        platform::debugOutput("kvshred: the handler has no server path\n");
        return kNoHandler;
    }
    std::unique_ptr<platform::Library> library = platform::Library::loadPath(*server);
    if (!library)
        return kNoHandler;
    const auto getClassObject = library->get<DllGetClassObjectFn>("DllGetClassObject");
    const auto canUnloadNow = library->get<DllCanUnloadNowFn>("DllCanUnloadNow");
    if (!getClassObject || !canUnloadNow)
        return kNoHandler;

    bool ran = false;
    {
        void* raw = nullptr;
        if (FAILED(getClassObject(classId, IID_IClassFactory, &raw)) || !raw)
            return kNoHandler;
        const ComPtr<IClassFactory> factory(static_cast<IClassFactory*>(raw));
        const ComPtr<IDataObject> data(new PathListDataObject(paths));
        ran = invokeSecureDelete(factory.get(), data.get());
    }
    // A server that still has live objects stays loaded for the rest of the process.
    if (canUnloadNow() != S_OK)
        (void)library.release();
    return ran ? kRan : kNoHandler;
}

}  // namespace kv::shredhost
