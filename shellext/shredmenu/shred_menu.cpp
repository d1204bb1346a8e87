// shredmenu: the in-process server behind the file manager's "Secure Delete" item. Its class factory makes
// the context-menu object, which decides whether and where the item shows and runs the secure delete.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kelvane/export.h"
#include "platform/system.h"
#include "sd_settings.h"
#include "secure_delete_run.h"
#include "shellext/com.h"

namespace kv::shredmenu {
namespace {

using namespace kv::shellext;

// The number of live factories and context-menu objects: the library may go only when it is 0.
std::atomic<int> g_objects{0};

const CLSID kClassId = guidOf(kShredMenuClassId);
// The file manager's own item that "Secure Delete" follows when it is there.
constexpr UINT kFollowsCommand = 30737;
constexpr const char* kItemText = "&Secure Delete";
constexpr const char* kVerb = "SecureDelete";
constexpr const char* kHelpText = "Securely delete selected file(s)";

// Copies text cut to size - 1 characters with a terminator, as the shell's string copies do.
template <typename Char>
void copyTruncated(Char* buffer, UINT size, std::string_view text) {
    if (!buffer || size == 0)
        return;
    const size_t copied = std::min<size_t>(text.size(), size - 1);
    for (size_t i = 0; i < copied; ++i)
        buffer[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    buffer[copied] = Char(0);
}

class ShredContextMenu final : public ComObject<ShredContextMenu, IContextMenu, IShellExtInit> {
public:
    ShredContextMenu() : ComObject(0) { ++g_objects; }

    // IUnknown is the IShellExtInit table; both tables' IUnknown entries reach the same count.
    void* interfaceFor(const IID& iid) {
        if (iid == IID_IShellExtInit || iid == IID_IUnknown)
            return static_cast<IShellExtInit*>(this);
        if (iid == IID_IContextMenu)
            return static_cast<IContextMenu*>(this);
        return nullptr;
    }

    HRESULT Initialize(const ITEMIDLIST*, IDataObject* data, HKEY) override {
        if (data_)
            data_->Release();
        data_ = data;
        if (data_)
            data_->AddRef();
        return S_OK;
    }

    HRESULT QueryContextMenu(Menu* menu, UINT insertPosition, UINT firstCommand, UINT, UINT flags) override {
        if (flags & CMF_DEFAULTONLY)
            return MAKE_SUCCESS(0);
        if (!secureDeleteMenuEnabled())
            return MAKE_SUCCESS(0);
        if (!menu)
            return E_INVALIDARG;
        UINT position = insertPosition;
        for (UINT i = 0; i < menu->count(); ++i) {
            if (menu->item(i).commandId == kFollowsCommand) {
                position = i + 1;
                break;
            }
        }
        menu->insertString(position, firstCommand, kItemText);
        return MAKE_SUCCESS(1);
    }

    HRESULT InvokeCommand(const CMINVOKECOMMANDINFO* info) override {
        if (!info || IsVerbText(info->verb) || VerbOffset(info->verb) != 0)
            return E_INVALIDARG;
        if (ran_) {
            // The flags of a run are never reset, so one object serves one run.
            platform::debugOutput("shredmenu: this menu object has already run\n");
            return S_OK;
        }
        ran_ = true;
        const std::unique_ptr<ShredDialog> dialog = makeShredDialog(info->owner);
        if (dialog)
            RunSecureDelete(run_, data_, *dialog);
        return S_OK;
    }

    HRESULT GetCommandString(uintptr_t command, UINT kind, UINT*, char* buffer, UINT size) override {
        if (command != 0)
            return E_INVALIDARG;
        switch (kind) {
        case GCS_VERBA: copyTruncated(buffer, size, kVerb); break;
        case GCS_HELPTEXTA: copyTruncated(buffer, size, kHelpText); break;
        case GCS_VERBW: copyTruncated(reinterpret_cast<char16_t*>(buffer), size, kVerb); break;
        case GCS_HELPTEXTW: copyTruncated(reinterpret_cast<char16_t*>(buffer), size, kHelpText); break;
        default: break;  // the validation kinds and any other copy nothing
        }
        return S_OK;
    }

private:
    friend class ComObject<ShredContextMenu, IContextMenu, IShellExtInit>;
    ~ShredContextMenu() {
        if (data_)
            data_->Release();
        --g_objects;
    }

    IDataObject* data_ = nullptr;
    bool ran_ = false;
    ShredRun run_;
};

class ShredClassFactory final : public ComObject<ShredClassFactory, IClassFactory> {
public:
    ShredClassFactory() : ComObject(0) { ++g_objects; }

    void* interfaceFor(const IID& iid) {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* menu = new (std::nothrow) ShredContextMenu;
        if (!menu)
            return E_OUTOFMEMORY;
        // The new object's count is 0: a failed QueryInterface leaves nothing to release, so take and drop
        // one reference around it.
        menu->AddRef();
        const HRESULT hr = menu->QueryInterface(iid, out);
        menu->Release();
        return hr;
    }

    HRESULT LockServer(bool) override { return S_OK; }

private:
    friend class ComObject<ShredClassFactory, IClassFactory>;
    ~ShredClassFactory() { --g_objects; }
};

// The library entry: load and unload stand where a process attach and detach were.
__attribute__((constructor)) void libraryLoaded() { platform::debugOutput("In DLLMain, DLL_PROCESS_ATTACH\r\n"); }
__attribute__((destructor)) void libraryUnloaded() { platform::debugOutput("In DLLMain, DLL_PROCESS_DETACH\r\n"); }

}  // namespace
}  // namespace kv::shredmenu

using namespace kv::shellext;

KV_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (clsid != kv::shredmenu::kClassId)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) kv::shredmenu::ShredClassFactory;
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

KV_EXPORT HRESULT DllCanUnloadNow() {
    const int objects = kv::shredmenu::g_objects.load();
    kv::platform::debugOutput("In DLLCanUnloadNow: " + std::to_string(objects) + "\n");
    return objects != 0 ? S_FALSE : S_OK;
}
