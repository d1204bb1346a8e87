// shredmenu.so loaded as a host loads it, on a scratch key store: its two exports, the class factory, the
// context-menu object's interfaces, where and whether the item shows, the verb and help texts.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/shred/shred_env.h"
#include "exported_symbols.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "sd_settings.h"
#include "shellext/com.h"
#include "shellext/path_list.h"

namespace kv {
namespace {

using namespace shellext;
using platform::Hive;

// Loads the library once for the whole suite, and never unloads it, then looks up its two entry
// points. Each test gets its own env_, so what one test writes is not seen by the next.
class ShredMenuServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // release() takes the pointer out of its owning handle, so nothing ever unloads the
        // library and the entry points stay valid for every test.
        library_ = platform::Library::load("shredmenu").release();
        ASSERT_NE(library_, nullptr);
        getClassObject_ = library_->get<DllGetClassObjectFn>("DllGetClassObject");
        canUnloadNow_ = library_->get<DllCanUnloadNowFn>("DllCanUnloadNow");
    }

    void SetUp() override {
        // The suite setup checks these too, but SetUp checks them again so that each test fails on
        // its own rather than calling a null entry point.
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }

    IClassFactory* factory() {
        void* out = nullptr;
        // This uses EXPECT instead of ASSERT because gtest's ASSERT macros only work in functions
        // returning void. On failure the result is null, and the caller owns the one reference
        // returned.
        EXPECT_EQ(getClassObject_(guidOf(kShredMenuClassId), IID_IClassFactory, &out), S_OK);
        return static_cast<IClassFactory*>(out);
    }
    IContextMenu* contextMenu() {
        // Builds the menu object through a fresh factory and drops that factory at once. The
        // caller owns the returned reference and must Release it.
        IClassFactory* made = factory();
        void* out = nullptr;
        EXPECT_EQ(made->CreateInstance(nullptr, IID_IContextMenu, &out), S_OK);
        made->Release();
        return static_cast<IContextMenu*>(out);
    }
    // The items QueryContextMenu adds to a menu that already holds `before`.
    static Menu menuWith(const std::vector<UINT>& before) {
        // Each id is appended at the end with the text "item <id>", so an item's position is its
        // index in `before`.
        Menu menu;
        for (UINT id : before)
            menu.insertString(menu.count(), id, "item " + std::to_string(id));
        return menu;
    }

    static inline platform::Library* library_ = nullptr;  // stays loaded, as a file manager keeps it
    static inline DllGetClassObjectFn getClassObject_ = nullptr;
    static inline DllCanUnloadNowFn canUnloadNow_ = nullptr;
    test::ScratchEnvironment env_;
};

// Compares the whole set of the library's exported names, so any exported name other than these
// two fails the test.
TEST(ShredMenuLibrary, ExportsOnlyTheTwoEntriesOfAServer) {
    EXPECT_EQ(test::exportedSymbols(platform::programDir() + "/shredmenu.so"),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

TEST_F(ShredMenuServer, OnlyItsOwnClassIsServed) {
    // out starts non-null, so the test can check that a refusal writes null into it and does not
    // leave it untouched.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject_(guidOf("{4B1E7C2A-93D5-4F0E-8A6C-5D2F1B9E7A31}"), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(0x1);
    // With the right class id but an interface other than the factory's, the refusal is
    // E_NOINTERFACE rather than CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(getClassObject_(guidOf(kShredMenuClassId), IID_IContextMenu, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(canUnloadNow_(), S_OK);  // the refused factory did not stay alive
}

TEST_F(ShredMenuServer, TheFactoryAnswersItsInterfacesAndRefusesAggregation) {
    IClassFactory* made = factory();
    ASSERT_NE(made, nullptr);
    void* unknown = nullptr;
    // Asking for IUnknown gives back the factory pointer itself and adds a reference, which the
    // Release two lines down balances.
    EXPECT_EQ(made->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, made);
    static_cast<IUnknown*>(unknown)->Release();
    void* other = reinterpret_cast<void*>(0x1);
    // IShellExtInit belongs to the menu object, so the factory refuses it and writes null.
    EXPECT_EQ(made->QueryInterface(IID_IShellExtInit, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(made->LockServer(true), S_OK);

    IUnknown* outer = made;  // any object will do as the would-be outer one
    void* out = reinterpret_cast<void*>(0x1);
    // Any non-null outer counts as a request for aggregation, which the factory refuses whatever
    // interface is asked for.
    EXPECT_EQ(made->CreateInstance(outer, IID_IContextMenu, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(made->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Release returns the new count, and 0 shows that the only reference left was the one
    // factory() handed out.
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ShredMenuServer, TheMenuObjectIsOneObjectBehindTwoInterfaces) {
    IContextMenu* menu = contextMenu();
    ASSERT_NE(menu, nullptr);
    void* init = nullptr;
    void* unknown = nullptr;
    void* fromInit = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
    ASSERT_EQ(menu->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, init);  // IUnknown is the IShellExtInit table
    // The context-menu pointer and the IShellExtInit pointer are different tables, but the check
    // two lines down shows that both lead back to one object.
    EXPECT_NE(static_cast<void*>(menu), init);
    ASSERT_EQ(static_cast<IShellExtInit*>(init)->QueryInterface(IID_IContextMenu, &fromInit), S_OK);
    EXPECT_EQ(fromInit, static_cast<void*>(menu));
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(menu->QueryInterface(IID_IDataObject, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // Counted as one object: three releases through either table leave one reference.
    EXPECT_EQ(static_cast<IShellExtInit*>(init)->Release(), 3u);
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IContextMenu*>(fromInit)->Release();
    // One reference is still held here, so the server reports that it cannot unload. The final
    // release brings the count to 0, and unloading is then allowed.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(menu->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ShredMenuServer, InitializeHoldsOneReferenceToTheSelection) {
    // The data object starts with the one reference the test owns. AddRef's return value below is
    // used only to read the count.
    auto* data = new PathListDataObject({env_.work("a.txt")});
    IContextMenu* menu = contextMenu();
    void* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
    EXPECT_EQ(static_cast<IShellExtInit*>(init)->Initialize(nullptr, data, nullptr), S_OK);
    EXPECT_EQ(data->AddRef(), 3u);  // ours, the object's, and this one
    data->Release();
    // A null data object is accepted and releases the selection held from the earlier call.
    EXPECT_EQ(static_cast<IShellExtInit*>(init)->Initialize(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(data->AddRef(), 2u);  // the object let go of it
    data->Release();
    EXPECT_EQ(static_cast<IShellExtInit*>(init)->Initialize(nullptr, data, nullptr), S_OK);
    static_cast<IShellExtInit*>(init)->Release();
    menu->Release();  // the object releases what it held
    // Reaching 0 shows that the object dropped its reference when its last interface was released,
    // and that neither Initialize call left an extra one.
    EXPECT_EQ(data->Release(), 0u);
}

TEST_F(ShredMenuServer, TheItemShowsUnlessSwitchedOffOrOnlyTheDefaultIsWanted) {
    struct Case {
        const char* name;
        std::optional<uint32_t> enable;  // "EnableSDExtension"; nullopt: value missing
        bool keyExists;
        UINT flags;
        // How many items QueryContextMenu must add, which is also the count it returns in
        // HRESULT_CODE.
        UINT expectedItems;
    };
    const Case cases[] = {
        {"default only", 1, true, CMF_DEFAULTONLY, 0},
        {"switched off", 0, true, CMF_NORMAL, 0},
        {"switched on", 1, true, CMF_NORMAL, 1},
        {"any other value", 7, true, CMF_NORMAL, 1},
        {"value missing", std::nullopt, true, CMF_NORMAL, 1},
        {"key missing", std::nullopt, false, CMF_NORMAL, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with the key deleted, so a value written by the previous case cannot
        // carry over.
        platform::regDeleteKey(Hive::CurrentUser, kKelvaneKey);
        if (c.keyExists)
            platform::regCreateKey(Hive::CurrentUser, kKelvaneKey);
        if (c.enable)
            platform::regWriteDword(Hive::CurrentUser, kKelvaneKey, kEnableSDExtension, *c.enable);
        IContextMenu* menu = contextMenu();
        Menu items = menuWith({100, 101});
        // The item goes in at position 1, between items 100 and 101, and takes the first id, 200
        // (offset 0). Only 0 switches the item off: 7, a missing value and a missing key all show
        // it.
        const HRESULT hr = menu->QueryContextMenu(&items, 1, 200, 300, c.flags);
        EXPECT_TRUE(SUCCEEDED(hr)) << c.name;
        EXPECT_EQ(HRESULT_CODE(hr), c.expectedItems) << c.name;
        ASSERT_EQ(items.count(), 2 + c.expectedItems) << c.name;
        if (c.expectedItems) {
            EXPECT_EQ(items.item(1).text, "&Secure Delete") << c.name;
            EXPECT_EQ(items.item(1).commandId, 200u) << c.name;
        }
        menu->Release();
    }
}

TEST_F(ShredMenuServer, TheItemFollowsCommand30737WhereverTheCallerWantedIt) {
    for (const UINT insertAt : {0u, 2u, 9u}) {
        IContextMenu* menu = contextMenu();
        // Command 30737 is at index 4. Whether the caller asks for the start, the middle or 9
        // (past the seven-item end), the new item lands at index 5.
        Menu items = menuWith({10, 11, 12, 13, 30737, 14, 15});
        EXPECT_EQ(HRESULT_CODE(menu->QueryContextMenu(&items, insertAt, 40, 50, CMF_NORMAL)), 1u);
        EXPECT_EQ(items.item(5).text, "&Secure Delete") << insertAt;
        // Item 4 still holds 30737, so the new item was placed after it and did not replace it.
        EXPECT_EQ(items.item(4).commandId, 30737u);
        menu->Release();
    }
}

TEST_F(ShredMenuServer, InvokeCommandRunsOnlyCommandZeroGivenAsAnOffset) {
    env_.write("keep.txt", "keep");
    auto* data = new PathListDataObject({env_.work("keep.txt")});
    IContextMenu* menu = contextMenu();
    void* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
    static_cast<IShellExtInit*>(init)->Initialize(nullptr, data, nullptr);
    CMINVOKECOMMANDINFO info;
    // A verb given as text is refused, even the same name that GetCommandString reports.
    info.verb = "SecureDelete";
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
    // An integer verb is taken as an offset from the first id, and any offset but 0 is refused.
    info.verb = MakeIntVerb(1);
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
    EXPECT_EQ(menu->InvokeCommand(nullptr), E_INVALIDARG);
    // The file still holding its text shows that none of the refused calls deleted anything.
    EXPECT_EQ(test::readAll(env_.work("keep.txt")), "keep");
    static_cast<IShellExtInit*>(init)->Release();
    menu->Release();
    data->Release();
}

TEST_F(ShredMenuServer, VerbAndHelpTextsAreCutToTheBuffer) {
    IContextMenu* menu = contextMenu();
    char text[64];
    // Offset 1 has no command, so the server gives no string for it.
    EXPECT_EQ(menu->GetCommandString(1, GCS_VERBA, nullptr, text, sizeof text), E_INVALIDARG);
    ASSERT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, text, sizeof text), S_OK);
    EXPECT_STREQ(text, "SecureDelete");
    ASSERT_EQ(menu->GetCommandString(0, GCS_HELPTEXTA, nullptr, text, sizeof text), S_OK);
    EXPECT_STREQ(text, "Securely delete selected file(s)");
    // A buffer of 7 holds six characters and the terminator.
    ASSERT_EQ(menu->GetCommandString(0, GCS_HELPTEXTA, nullptr, text, 7), S_OK);
    EXPECT_STREQ(text, "Secure");

    char16_t wide[32];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // For the wide kinds the size counts char16_t units, not bytes. Ten units give nine characters
    // and a terminator, whereas ten bytes would have given only four.
    ASSERT_EQ(menu->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(wide), 10), S_OK);
    EXPECT_EQ(std::u16string(wide), u"Securely ");  // nine characters and the terminator
    // The unit just past the ten stays untouched, so nothing was written beyond the size given.
    EXPECT_EQ(wide[10], u'#');
    ASSERT_EQ(menu->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<char*>(wide), 32), S_OK);
    EXPECT_EQ(std::u16string(wide), u"SecureDelete");

    // The two validate kinds and 0x10 still return S_OK, but leave the buffer as it was.
    for (const UINT kind : {GCS_VALIDATEA, GCS_VALIDATEW, 0x10u}) {
        std::fill(std::begin(text), std::end(text), '#');
        EXPECT_EQ(menu->GetCommandString(0, kind, nullptr, text, sizeof text), S_OK);
        EXPECT_EQ(text[0], '#') << kind;  // nothing copied
    }
    menu->Release();
}

}  // namespace
}  // namespace kv
