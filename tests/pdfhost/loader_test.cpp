/*
 * Tests the plug-in loader and the viewer table plug-ins call. PluginLoader loads a variantN
 * folder under QB_TEST_PLUGIN_ROOT and returns one report per plug-in with loaded, name and
 * reason; what the plug-in did is seen through Viewer(), its recorded alerts and the text tree
 * from describeMenus. The HostLoader fixture registers the host tables, clears the alerts and
 * fetches the AcroViewTable before each test. Later tests drive menu, alert, modal, toolbar and
 * notification calls through that table directly, and check that exceptions thrown by callbacks
 * come back as host error codes.
 */
#include "core/tables.h"
#include "loader/plugin_loader.h"
#include "ui/viewer_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

using namespace qbapi;
using namespace qbhost;

namespace {

// QB_TEST_PLUGIN_ROOT is joined with "/variant" and the number: variant(2) ends in "/variant2".
std::string variant(int n) {
    return std::string(QB_TEST_PLUGIN_ROOT) + "/variant" + std::to_string(n);
}

// Exact match against the message of any alert recorded so far; the list only grows until a test
// clears it.
bool hasAlert(const std::string& text) {
    for (const Alert& a : Viewer().alerts())
        if (a.message == text)
            return true;
    return false;
}

// An icon value outside the four named ones falls back to the note name.
TEST(ViewerAlerts, IconNames) {
    struct Case {
        AlertIcon icon;
        const char* name;
    } cases[] = {{AlertIcon::Note, "note"},
                 {AlertIcon::Caution, "caution"},
                 {AlertIcon::Stop, "stop"},
                 {AlertIcon::Question, "question"},
                 {static_cast<AlertIcon>(7), "note"}};
    for (const Case& c : cases)
        EXPECT_STREQ(AlertIconName(c.icon), c.name) << static_cast<int>(c.icon);
}

class HostLoader : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterHostTables();
        Viewer().alerts().clear();
        view = getTable<AcroViewTable>(CoreTableInstance());
        ASSERT_NE(view, nullptr);
    }
    const AcroViewTable* view = nullptr;
};

} // namespace

// While loaded, the plug-in's About item appears in the menu tree under TEST:About and is enabled;
// executing it raises the About alert. unloadAll calls the plug-in's unload step, which raises its
// own alert and takes the item away.
TEST_F(HostLoader, WellBehavedPluginAddsItsAboutItemAndUnloads) {
    PluginLoader loader(nullptr);
    auto reports = loader.loadFolder(variant(0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].loaded) << reports[0].reason;
    EXPECT_EQ(reports[0].name, "Test-Plugin");
    EXPECT_NE(Viewer().describeMenus().find("item TEST:About \"Test Plug-in...\""),
              std::string::npos);

    AVMenuItem item = view->menubarAcquireMenuItemByName(view->appGetMenubar(), "TEST:About");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(view->menuItemIsEnabled(item));
    view->menuItemExecute(item);
    view->menuItemRelease(item);
    EXPECT_TRUE(hasAlert("About Test Plug-in"));

    loader.unloadAll();
    EXPECT_TRUE(hasAlert("Test Plug-in unloaded"));
    EXPECT_EQ(Viewer().describeMenus().find("TEST:About"), std::string::npos);
}

// Each variant refuses at a different step, and the reason string tells which. The unload alert
// shows whether the plug-in's unload step ran: variant 1, refused in setup, is not unloaded that
// way, while 2 and 3 are.
TEST_F(HostLoader, RefusingPluginsAreUnloadedAndReported) {
    const struct {
        int variant;
        const char* reason;
        bool unloadCalled;
    } cases[] = {
        {1, "refused in setup", false},
        {2, "refused the handshake", true},
        {3, "failed to initialise", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        Viewer().alerts().clear();
        PluginLoader loader(nullptr);
        auto reports = loader.loadFolder(variant(c.variant));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].loaded);
        EXPECT_EQ(reports[0].reason, c.reason);
        EXPECT_EQ(hasAlert("Test Plug-in unloaded"), c.unloadCalled);
        // Whatever it added before failing is gone with it.
        EXPECT_EQ(Viewer().describeMenus().find("TEST:About"), std::string::npos);
    }
}

// Removing PDMetadata makes the well-behaved plug-in refuse in setup. Registering again right
// after the load, before any assertion can end the test early, restores the tables for the tests
// that follow.
TEST_F(HostLoader, HostWithoutARequiredTableDoesNotLoadThePlugin) {
    UnregisterTable("PDMetadata");
    PluginLoader loader(nullptr);
    auto reports = loader.loadFolder(variant(0));
    RegisterHostTables();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].loaded);
    EXPECT_EQ(reports[0].reason, "refused in setup");
}

// Calls the plug-in's main entry directly: an offer of 0x30000 is answered with 0x20000, lower
// offers are echoed back. setup then succeeds only for the answer 0x20000, so the 0x10000 case
// must return false.
TEST_F(HostLoader, HandshakeVersionAnswers) {
    auto module = qb::Module::Load(variant(0) + "/test.api");
    ASSERT_TRUE(module);
    auto main = module->SymbolAs<PlugInMainProc>(kPlugInMainName);
    ASSERT_NE(main, nullptr);
    const struct {
        ASUns32 offered, answered;
    } cases[] = {{0x30000, 0x20000}, {0x20000, 0x20000}, {0x10000, 0x10000}};
    for (const auto& c : cases) {
        ASUns32 answered = 0;
        SetupProc setup = nullptr;
        PlatformData platform{nullptr, nullptr};
        EXPECT_TRUE(main(c.offered, &answered, &setup, &platform));
        EXPECT_EQ(answered, c.answered);
        ASSERT_NE(setup, nullptr);
        SetupData data{kSetupDataVersion, nullptr, &CoreTableInstance(), nullptr};
        // An old handshake version makes the setup refuse.
        EXPECT_EQ(setup(answered, &data), answered == 0x20000);
    }
}

// A missing folder and a root holding only subfolders both give an empty report list.
TEST_F(HostLoader, EmptyOrMissingFolderLoadsNothing) {
    PluginLoader loader(nullptr);
    EXPECT_TRUE(loader.loadFolder("/nonexistent-folder").empty());
    EXPECT_TRUE(loader.loadFolder(QB_TEST_PLUGIN_ROOT).empty()); // folders only, no *.api
}

// Exceptions from execute, compute-enabled and compute-marked procedures turn into codes:
// bad_alloc gives kNoMemory, runtime_error and logic_error give kGeneral.
TEST_F(HostLoader, WhatAMenuProcedureThrowsArrivesAsAHostError) {
    AVMenuItem item = view->menuItemNew("Throws", "THROWS", nullptr, nullptr);
    view->menuItemSetExecuteProc(
        item, [](void*) { throw std::runtime_error("execute"); }, nullptr);
    EXPECT_EQ(guarded([&] { view->menuItemExecute(item); }), err::kGeneral);
    view->menuItemSetComputeEnabledProc(
        item, [](void*) -> ASBool { throw std::bad_alloc(); }, nullptr);
    EXPECT_EQ(guarded([&] { view->menuItemIsEnabled(item); }), err::kNoMemory);
    view->menuItemSetComputeMarkedProc(
        item, [](void*) -> ASBool { throw std::logic_error("m"); }, nullptr);
    EXPECT_EQ(guarded([&] { view->menuItemIsMarked(item); }), err::kGeneral);
    view->menuItemRelease(item);
}

// A menu made here is hung into the about-extensions menu through a holder item and is found again
// by name as the same handle. Inserting at 0 puts First before Second, an item without an execute
// procedure reports disabled, and removing the three items leaves no trace in the tree; each
// acquired or created menu is released.
TEST_F(HostLoader, MenusAlertsModalToolbarAndNotifications) {
    AVMenubar bar = view->appGetMenubar();
    AVMenu about = view->menubarAcquireMenuByName(bar, kAboutExtensionsMenu);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(view->menubarAcquireMenuByName(bar, "KORV:Korv_About"), nullptr);
    AVMenu shared = view->menuNew("Korv Plugins...", "KORV:Korv_About", nullptr);
    AVMenuItem holder = view->menuItemNew("Korv Plugins...", "KORV:Korv_About", shared, nullptr);
    ASSERT_EQ(view->menuGetNumItems(about), 0);
    view->menuAddMenuItem(about, holder, kMenuAppendAtEnd);
    AVMenuItem first = view->menuItemNew("First", nullptr, nullptr, nullptr);
    AVMenuItem second = view->menuItemNew("Second", "SECOND", nullptr, nullptr);
    view->menuAddMenuItem(shared, second, kMenuAppendAtEnd);
    view->menuAddMenuItem(shared, first, 0);
    AVMenu again = view->menubarAcquireMenuByName(bar, "KORV:Korv_About");
    EXPECT_EQ(again, shared);
    std::string tree = Viewer().describeMenus();
    EXPECT_LT(tree.find("item MENUITEM:First"), tree.find("item SECOND"));
    EXPECT_FALSE(view->menuItemIsEnabled(first)); // no execute procedure yet
    view->menuItemRemove(first);
    view->menuItemRemove(second);
    view->menuItemRemove(holder);
    EXPECT_EQ(Viewer().describeMenus().find("KORV"), std::string::npos);
    for (AVMenu m : {about, shared, again})
        view->menuRelease(m);

    // alert returns 1 here and records its message, which hasAlert then finds.
    EXPECT_EQ(view->alert(AlertIcon::Stop, "Failed", "OK", nullptr, nullptr, true), 1);
    EXPECT_TRUE(hasAlert("Failed"));
    Viewer().modal = true;
    EXPECT_TRUE(view->appIsModal());
    Viewer().modal = false;
    EXPECT_FALSE(view->appIsModal());

    // toolBarUpdateButtonStates raises stateUpdates by exactly one, and an unknown button name
    // gives nullptr.
    AVToolBar toolbar = view->appGetToolBar();
    int before = toolbar->stateUpdates;
    view->toolBarUpdateButtonStates(toolbar);
    EXPECT_EQ(toolbar->stateUpdates, before + 1);
    EXPECT_EQ(view->toolBarGetButtonByName(toolbar, CoreTableInstance().atomFromString("x")),
              nullptr);

    // calls is static because only a captureless lambda converts to NotificationProc. Registering
    // the same name and procedure twice keeps one entry, and a single unregister empties the list.
    static int calls = 0;
    NotificationProc proc = [] { ++calls; };
    ASAtom name = CoreTableInstance().atomFromString("AVDocDidOpen");
    view->registerNotification(name, nullptr, proc, nullptr);
    view->registerNotification(name, nullptr, proc, nullptr);
    EXPECT_EQ(Viewer().notifications().size(), 1u);
    view->unregisterNotification(name, nullptr, proc, nullptr);
    EXPECT_TRUE(Viewer().notifications().empty());
}
