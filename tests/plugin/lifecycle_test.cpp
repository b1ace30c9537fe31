// The built plug-in taken through the host's loader, and through test hosts that differ from it.
#include "core/tables.h"
#include "lifecycle/plugin_lifecycle.h"
#include "lifecycle/plugin_object.h"
#include "loader/plugin_loader.h"
#include "testkit/testkit.h"
#include "ui/viewer_state.h"

#include "platform/code_page.h"
#include "platform/module.h"
#include "platform/runtime_dir.h"
#include "platform/string_resources.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace qbapi;
using namespace qbhost;

namespace {

// The indentation of each line gives its depth: a "Korv Plugins..." item whose submenu holds the
// plug-in's Farcast_About entry.
constexpr const char* kOurItems = "      item KORV:Korv_About \"Korv Plugins...\"\n"
                                  "        menu KORV:Korv_About \"Korv Plugins...\"\n"
                                  "          item KORV:Farcast_About "
                                  "\"Quillboard - Plugin Function Call...\"\n";

class PluginLifecycle : public ::testing::Test {
protected:
    // Each test gets its own runtime directory, English UTF-8 settings, freshly registered host
    // tables and an empty alert list. A copy of the built plug-in is the only file in the folder
    // the loader scans.
    void SetUp() override {
        qb::SetRuntimeDir(dir.file("runtime"));
        ASSERT_TRUE(qb::EnsureRuntimeDir().ok());
        qb::SetHostCodePage("UTF-8");
        qb::SetUserLanguage(qb::kLangEnglish);
        RegisterHostTables();
        Viewer().alerts().clear();
        std::filesystem::create_directory(plugins);
        std::filesystem::copy_file(QB_QBSUPPORT_API, plugins + "/qbsupport.api");
        view = getTable<AcroViewTable>(CoreTableInstance());
    }
    void TearDown() override {
        // Registers the tables again so that one a test removed is back for the next test.
        RegisterHostTables();
        qb::SetUserLanguage(0);
        qb::SetRuntimeDir("");
    }
    qbkit::TempDir dir;
    // Declared after dir, so it is initialised from the already built temporary directory.
    std::string plugins = dir.file("plugins");
    const AcroViewTable* view = nullptr;
};

} // namespace

TEST_F(PluginLifecycle, PlugInMainAnswersTheSmallerVersion) {
    std::optional<qb::Module> module = qb::Module::Load(QB_QBSUPPORT_API);
    ASSERT_TRUE(module);
    // PlugInMain is looked up by its exported name in the built module and called directly,
    // bypassing the loader.
    auto main = module->SymbolAs<PlugInMainProc>(kPlugInMainName);
    ASSERT_NE(main, nullptr);
    const struct {
        ASUns32 offered, answered;
    } rows[] = {{0x30000, 0x20000}, {0x20000, 0x20000}, {0x10000, 0x10000}};
    for (const auto& row : rows) {
        ASUns32 version = 0;
        SetupProc setup = nullptr;
        PlatformData platform{nullptr, nullptr};
        // The plug-in answers with the smaller of the offered version and 0x20000: 0x30000 gives
        // 0x20000, and 0x10000 gives 0x10000.
        EXPECT_TRUE(main(row.offered, &version, &setup, &platform));
        EXPECT_EQ(version, row.answered);
        ASSERT_NE(setup, nullptr);
        // The setup procedure takes nothing below its own version.
        SetupData data{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
        // Setup accepts only when the answered version equals kHandshakeVersion, so the lower
        // version is refused.
        EXPECT_EQ(setup(version, &data), version == kHandshakeVersion);
    }
    // Nothing but PlugInMain is exported.
    EXPECT_EQ(module->Symbol("_ZN9qbsupport13SetupCallbackEjPN5qbapi9SetupDataE"), nullptr);
}

TEST_F(PluginLifecycle, LoadsWithItsWindowAndAboutEntry) {
    // Loading the folder must give one report, for the plug-in's extension name, and add its
    // entries to the menus.
    PluginLoader loader(nullptr);
    auto reports = loader.loadFolder(plugins);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].loaded) << reports[0].reason;
    EXPECT_EQ(reports[0].name, "Brix-QBSupport");
    EXPECT_NE(Viewer().describeMenus().find(kOurItems), std::string::npos)
        << Viewer().describeMenus();

    // The plug-in creates a hidden window of this class, with the class name plus " Title" as its
    // text.
    HWND window = qb::FindWindow("dIDEdavir_PluginWnd", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qb::GetWindowText(window), "dIDEdavir_PluginWnd Title");
    EXPECT_FALSE(qb::IsWindowVisible(window));

    // The item acquired by name is executed as the host would, then released. Executing it raises
    // exactly one alert carrying the version text.
    AVMenuItem item =
        view->menubarAcquireMenuItemByName(view->appGetMenubar(), "KORV:Farcast_About");
    ASSERT_NE(item, nullptr);
    view->menuItemExecute(item);
    view->menuItemRelease(item);
    ASSERT_EQ(Viewer().alerts().size(), 1u);
    EXPECT_EQ(Viewer().alerts()[0].message,
              "Quillboard - Plugin Function Call Plugin\n\nVersion 1.2.0.4");

    // Unloading destroys the window and takes the plug-in's menu entry away again.
    loader.unloadAll();
    EXPECT_EQ(qb::FindWindow("dIDEdavir_PluginWnd", nullptr), nullptr);
    EXPECT_EQ(Viewer().describeMenus().find("KORV:Farcast_About"), std::string::npos);
}

// Returning -1 from WM_CREATE makes window creation fail; every other message gets the default
// handling.
qb::LRESULT RefusesCreation(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    return message == qb::WM_CREATE ? -1 : qb::DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(PluginLifecycle, NoWindowNoPlugIn) {
    // Someone else holds the class, and its windows cannot be created.
    qb::WNDCLASS taken;
    taken.lpfnWndProc = &RefusesCreation;
    taken.lpszClassName = "dIDEdavir_PluginWnd";
    // The class is registered before loading, so the plug-in cannot create its window. The load
    // then fails with "failed to initialise", one alert and no menu entry.
    ASSERT_TRUE(qb::RegisterClass(taken));
    PluginLoader loader(nullptr);
    auto reports = loader.loadFolder(plugins);
    // The class can still be unregistered here, which shows the plug-in left the class it did not
    // register in place.
    EXPECT_TRUE(qb::UnregisterClass("dIDEdavir_PluginWnd")) << "a class not ours is left alone";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].loaded);
    EXPECT_EQ(reports[0].reason, "failed to initialise");
    ASSERT_EQ(Viewer().alerts().size(), 1u);
    EXPECT_EQ(Viewer().alerts()[0].message, "Failed to [Plugin Function Call]");
    EXPECT_EQ(Viewer().describeMenus().find("KORV:Farcast_About"), std::string::npos);
}

TEST_F(PluginLifecycle, JapaneseTitles) {
    // With the user language set to Japanese, the menu entry uses the Japanese title.
    qb::SetUserLanguage(qb::kLangJapanese);
    PluginLoader loader(nullptr);
    ASSERT_TRUE(loader.loadFolder(plugins).at(0).loaded);
    EXPECT_NE(Viewer().describeMenus().find(
                  "item KORV:Farcast_About \"クイルボード - 機能外部呼出し のバージョン情報...\""),
              std::string::npos)
        << Viewer().describeMenus();
    loader.unloadAll();
}

TEST_F(PluginLifecycle, EveryTableIsRequiredEvenUnusedOnes) {
    // Each round registers every table and then removes one. Setup must refuse for each of them,
    // so the plug-in never creates its window.
    for (const TableName& table : kNamedTables) {
        SCOPED_TRACE(table.name);
        RegisterHostTables();
        UnregisterTable(table.name);
        PluginLoader loader(nullptr);
        auto reports = loader.loadFolder(plugins);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].loaded);
        EXPECT_EQ(reports[0].reason, "refused in setup");
        EXPECT_EQ(qb::FindWindow("dIDEdavir_PluginWnd", nullptr), nullptr);
    }
}

// Holds the name and version of each table lookup in call order; cleared before each use.
std::vector<std::pair<std::string, ASUns32>> gAsked;

// Records the request and then forwards it to the real core, so setup still receives working
// tables. A name the core cannot give back is recorded as "".
const void* RecordingGetTable(ASAtom name, ASUns32 version) {
    const char* text = CoreTableInstance().atomGetString(name);
    gAsked.emplace_back(text ? text : "", version);
    return CoreTableInstance().getTable(name, version);
}

TEST_F(PluginLifecycle, TablesAreAskedForOnceEachInOrder) {
    // A copy of the core table with only getTable replaced, so the recording is seen by this setup
    // call alone.
    CoreTable core = CoreTableInstance();
    core.getTable = &RecordingGetTable;
    gAsked.clear();
    SetupData setup{kSetupDataVersion, nullptr, &core, nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &setup));
    const std::vector<std::pair<std::string, ASUns32>> expected = {
        {"AcroSupport", 0x50000},      {"Cos", 0x50000},         {"PDModel", 0x50000},
        {"PDFEditWrite", 0x50000},     {"PDFEditRead", 0x50000}, {"PDSysFont", 0x40000},
        {"PagePDEContent", 0x40000},   {"AcroView", 0x50000},    {"PDSWrite", 0x50000},
        {"PDSRead", 0x50000},          {"Win", 0x50000},         {"ASExtra", 0x50000},
        {"AcroViewSweetPea", 0x50000}, {"PDMetadata", 0x50000}};
    // Each table must be asked for exactly once, in this order and at these versions.
    EXPECT_EQ(gAsked, expected);
    // Setup refuses records of another version.
    SetupData old{0x10000, nullptr, &core, nullptr};
    EXPECT_FALSE(qbsupport::SetupCallback(kHandshakeVersion, &old));
    // Put the real core back for the commands of other tests.
    SetupData real{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &real));
}

TEST_F(PluginLifecycle, AnotherMakerPluginsMenuGetsOnlyOurItem) {
    AVMenubar bar = view->appGetMenubar();
    // Builds the "Korv Plugins..." item and its submenu in the about-extensions menu beforehand,
    // with another item already in it. The plug-in must then reuse them.
    AVMenu about = view->menubarAcquireMenuByName(bar, kAboutExtensionsMenu);
    ASSERT_NE(about, nullptr);
    AVMenu shared = view->menuNew("Korv Plugins...", "KORV:Korv_About", nullptr);
    AVMenuItem sharedItem =
        view->menuItemNew("Korv Plugins...", "KORV:Korv_About", shared, nullptr);
    view->menuAddMenuItem(about, sharedItem, kMenuAppendAtEnd);
    AVMenuItem sibling = view->menuItemNew("Other...", "KORV:Other_About", nullptr, nullptr);
    view->menuAddMenuItem(shared, sibling, kMenuAppendAtEnd);

    PluginLoader loader(nullptr);
    ASSERT_TRUE(loader.loadFolder(plugins).at(0).loaded);
    std::string menus = Viewer().describeMenus();
    // Only one Korv_About item exists after loading, and the plug-in's entry is appended after the
    // item that was already there.
    EXPECT_EQ(qbkit::Count(menus, "item KORV:Korv_About"), 1u) << menus;
    EXPECT_NE(menus.find("          item KORV:Other_About \"Other...\"\n"
                         "          item KORV:Farcast_About"),
              std::string::npos)
        << menus;
    // Unloading removes only the plug-in's own entry. The test then removes and releases the menu
    // objects it made itself.
    loader.unloadAll();
    menus = Viewer().describeMenus();
    EXPECT_NE(menus.find("KORV:Other_About"), std::string::npos) << "theirs stays";
    EXPECT_EQ(menus.find("KORV:Farcast_About"), std::string::npos);
    view->menuItemRemove(sharedItem);
    view->menuItemRelease(sharedItem);
    view->menuRelease(shared);
    view->menuRelease(about);
}

// Interns every text but the plug-in's own extension name, which raises.
ASAtom RefusingAtomFromString(const char* text) {
    // Raising a host error only for the extension name lets setup go through, while the handshake
    // fails when it interns that name, the name it returns as extensionName.
    if (std::strcmp(text, "Brix-QBSupport") == 0)
        throw HostError(err::kNoMemory);
    return CoreTableInstance().atomFromString(text);
}

TEST_F(PluginLifecycle, AHostErrorDuringTheHandshakeRefusesIt) {
    CoreTable core = CoreTableInstance();
    core.atomFromString = &RefusingAtomFromString;
    SetupData setup{kSetupDataVersion, nullptr, &core, nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &setup));
    // The record starts with its own size; the atom and the procedure slots start empty for the
    // handshake to fill.
    HandshakeData data{sizeof(HandshakeData), kNullAtom, nullptr, nullptr, nullptr, nullptr};
    bool accepted = true;
    // The handshake must catch the host error and return false instead of letting the exception
    // reach the host.
    EXPECT_NO_THROW(accepted = setup.handshake(kHandshakeVersion, &data));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(qbsupport::CurrentPlugIn(), nullptr) << "a refused handshake leaves no object";
    // Put the real core back for the commands of other tests.
    SetupData real{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &real));
}

TEST_F(PluginLifecycle, HandshakeAndUnloadOfTheObject) {
    // Unload before any handshake: nothing to do.
    EXPECT_TRUE(qbsupport::UnloadCallback());
    EXPECT_EQ(qbsupport::CurrentPlugIn(), nullptr);
    SetupData setup{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &setup));
    ASSERT_NE(setup.handshake, nullptr);
    HandshakeData data{sizeof(HandshakeData), kNullAtom, nullptr, nullptr, nullptr, nullptr};
    // A handshake at a version other than kHandshakeVersion is refused and creates no object.
    EXPECT_FALSE(setup.handshake(0x10000, &data));
    EXPECT_EQ(qbsupport::CurrentPlugIn(), nullptr) << "a refused handshake leaves no object";
    // A successful handshake names the extension, leaves importReplaceAndRegister empty, fills
    // init, and creates the support object. data.unload then clears both current objects.
    ASSERT_TRUE(setup.handshake(kHandshakeVersion, &data));
    EXPECT_STREQ(CoreTableInstance().atomGetString(data.extensionName), "Brix-QBSupport");
    EXPECT_EQ(data.importReplaceAndRegister, nullptr);
    EXPECT_NE(data.init, nullptr);
    ASSERT_NE(qbsupport::CurrentSupportPlugIn(), nullptr);
    EXPECT_TRUE(data.unload());
    EXPECT_EQ(qbsupport::CurrentPlugIn(), nullptr);
    EXPECT_EQ(qbsupport::CurrentSupportPlugIn(), nullptr);
}

namespace {

class ThrowingAbout : public qbsupport::AboutPlugIn {
public:
    // Throws from the about callback to test how the menu item's execute procedure handles it.
    void ShowAbout(void*) override { throw std::runtime_error("about"); }
};

} // namespace

TEST_F(PluginLifecycle, WhatShowAboutThrowsStaysInThePlugIn) {
    SetupData setup{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(kHandshakeVersion, &setup));
    ThrowingAbout plugin;
    ASSERT_TRUE(plugin.AddAboutMenuItem("Throws...", "TEST:Throws", 1));
    AVMenuItem item = view->menubarAcquireMenuItemByName(view->appGetMenubar(), "TEST:Throws");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->execute, nullptr);
    // Called straight, as a host without a trap of its own would call it.
    EXPECT_NO_THROW(item->execute(item->executeData));
    EXPECT_EQ(guarded([&] { view->menuItemExecute(item); }), kErrNone);
    view->menuItemRelease(item);
}
