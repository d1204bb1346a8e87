// Our own small COM-style contract between a file-manager host and a shell extension: identifiers,
// HRESULTs, the interfaces (IUnknown, IClassFactory, IShellExtInit, IContextMenu, a data object that gives
// the chosen files as paths) and the menu a handler adds its item to. Interfaces are abstract classes whose
// virtual tables are the interface tables; objects count their own references and delete themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shellext {

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A success code that carries a count (the items QueryContextMenu added).
constexpr HRESULT MAKE_SUCCESS(uint16_t code) { return static_cast<HRESULT>(code); }
constexpr uint16_t HRESULT_CODE(HRESULT hr) { return static_cast<uint16_t>(static_cast<uint32_t>(hr) & 0xFFFFu); }

struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits of either case). False on anything else.
constexpr bool guidFromString(std::string_view text, GUID& out) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    uint8_t bytes[16] = {};
    size_t byte = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int value = 0;
        for (int half = 0; half < 2; ++half, ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        bytes[byte++] = static_cast<uint8_t>(value);
    }
    out.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int k = 0; k < 8; ++k)
        out.data4[k] = bytes[8 + k];
    return true;
}

constexpr GUID guidOf(std::string_view text) {
    GUID guid;
    guidFromString(text, guid);
    return guid;
}

// The interfaces' identifiers, with the values the shell gave them.
inline constexpr IID IID_IUnknown = guidOf("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = guidOf("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDataObject = guidOf("{0000010E-0000-0000-C000-000000000046}");
inline constexpr IID IID_IContextMenu = guidOf("{000214E4-0000-0000-C000-000000000046}");
inline constexpr IID IID_IShellExtInit = guidOf("{000214E8-0000-0000-C000-000000000046}");

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects are destroyed through Release, never through an interface pointer
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The selection handed to a handler: the chosen files and folders as absolute paths, in the order the
// file manager gave them. QueryDroppedFile(0xFFFFFFFF, ...) answers the count; with a null buffer it
// answers a name's length in bytes without the terminator; otherwise it copies the name, cut to size - 1
// bytes, with a terminator, and answers the bytes copied.
class IDataObject : public IUnknown {
public:
    static constexpr UINT kCount = 0xFFFFFFFFu;
    virtual UINT QueryDroppedFile(UINT index, char* buffer, UINT size) = 0;

protected:
    ~IDataObject() = default;
};

// Opaque folder and key arguments of Initialize, which this system's hosts pass as null.
struct ITEMIDLIST;
using HKEY = void*;

class IShellExtInit : public IUnknown {
public:
    virtual HRESULT Initialize(const ITEMIDLIST* folder, IDataObject* data, HKEY programKey) = 0;

protected:
    ~IShellExtInit() = default;
};

// One menu of a context menu: string items with command identifiers, in position order.
class Menu {
public:
    struct Item {
        UINT commandId = 0;
        std::string text;
    };
    UINT count() const { return static_cast<UINT>(items_.size()); }
    const Item& item(UINT position) const { return items_.at(position); }
    // Inserts at position; a position past the end appends.
    void insertString(UINT position, UINT commandId, std::string text) {
        const size_t at = position > items_.size() ? items_.size() : position;
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{commandId, std::move(text)});
    }

private:
    std::vector<Item> items_;
};

// QueryContextMenu flags.
inline constexpr UINT CMF_NORMAL = 0x0;
inline constexpr UINT CMF_DEFAULTONLY = 0x1;

// GetCommandString kinds: the ANSI ones fill a char buffer, the UTF-16 ones a char16_t buffer.
inline constexpr UINT GCS_VERBA = 0x0;
inline constexpr UINT GCS_HELPTEXTA = 0x1;
inline constexpr UINT GCS_VALIDATEA = 0x2;
inline constexpr UINT GCS_VERBW = 0x4;
inline constexpr UINT GCS_HELPTEXTW = 0x5;
inline constexpr UINT GCS_VALIDATEW = 0x6;

using WindowHandle = uintptr_t;  // the platform's window handle; 0 when the host has no window

// InvokeCommand's argument. The verb is either text or a command offset carried in the pointer's low
// 16 bits (high bits 0), as MakeIntVerb builds it.
struct CMINVOKECOMMANDINFO {
    uint32_t size = sizeof(CMINVOKECOMMANDINFO);
    uint32_t mask = 0;
    WindowHandle owner = 0;
    const char* verb = nullptr;
    const char* parameters = nullptr;
    const char* directory = nullptr;
    int show = 0;
};

inline const char* MakeIntVerb(uint16_t offset) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(offset));
}
inline bool IsVerbText(const char* verb) { return (reinterpret_cast<uintptr_t>(verb) >> 16) != 0; }
inline uint16_t VerbOffset(const char* verb) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(verb) & 0xFFFFu);
}

class IContextMenu : public IUnknown {
public:
    virtual HRESULT QueryContextMenu(Menu* menu, UINT insertPosition, UINT firstCommand, UINT lastCommand,
                                     UINT flags) = 0;
    virtual HRESULT InvokeCommand(const CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(uintptr_t command, UINT kind, UINT* reserved, char* buffer, UINT size) = 0;

protected:
    ~IContextMenu() = default;
};

// The IUnknown part of an object behind one or more interfaces: the reference count (deleting the object
// when it reaches 0) and QueryInterface over the object's own interfaceFor(iid), which answers the
// interface pointer or null. Self befriends ComObject so that only Release deletes it.
template <typename Self, typename... Interfaces>
class ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        *out = static_cast<Self*>(this)->interfaceFor(iid);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

protected:
    explicit ComObject(ULONG initialReferences) : refs_(initialReferences) {}
    ~ComObject() = default;

private:
    std::atomic<ULONG> refs_;
};

// The two exports of an in-process server.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();

}  // namespace kv::shellext
