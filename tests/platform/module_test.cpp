/*
 * Loads the fixture shared objects and checks lookup by exported name and by ordinal through the
 * QbOrdinalTable the fixture library defines, the mapping from a code or data address back to the
 * file of the module holding it, and that a module answers only for its own exports. Expected
 * paths pass through realpath first, so links in them do not break the comparisons.
 */
#include "platform/module.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using Binary = int (*)(int, int);
using Unary = int (*)(int);

// When realpath fails the path comes back unchanged, so a failed comparison still shows what was
// expected.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

TEST(Module, LoadsAndFindsExportsByNameAndOrdinal) {
    std::string error;
    auto module = qb::Module::Load(QB_MODULE_FIXTURE, &error);
    ASSERT_TRUE(module) << error;
    auto add = module->SymbolAs<Binary>("FixtureAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(module->Symbol("NoSuchExport"), nullptr);

    // Ordinal 101 yields the very same function pointer as the name lookup.
    EXPECT_EQ(module->OrdinalAs<Binary>(101), add);
    auto twice = module->OrdinalAs<Unary>(102);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    auto third = module->OrdinalAs<Unary>(250); // not exported by name, reachable by ordinal
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third(5), 15);
    // 103 is in no entry, and 0 is the number of the table's closing entry, so neither resolves.
    EXPECT_EQ(module->Ordinal(103), nullptr);
    EXPECT_EQ(module->Ordinal(0), nullptr);

    EXPECT_EQ(qb::ModulePathOf(reinterpret_cast<void*>(add)), canonical(QB_MODULE_FIXTURE));
    // The library stays loaded through the move: its symbol still works from the new owner.
    qb::Module moved = std::move(*module);
    EXPECT_EQ(moved.SymbolAs<Binary>("FixtureAdd")(1, 1), 2);
}

TEST(Module, ReportsLoadFailures) {
    std::string error;
    EXPECT_FALSE(qb::Module::Load("/nonexistent/libnothing.so", &error));
    // The error text names the file that failed.
    EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
    EXPECT_FALSE(qb::Module::Load("/etc/hostname")); // not a shared object
}

TEST(Module, LibraryWithoutOrdinalTableHasNoOrdinals) {
    // The platform library is loaded by its own path, found from the address of one of its
    // functions; it has no ordinal table to answer 101.
    auto self = qb::Module::Load(qb::ModulePathOf(reinterpret_cast<void*>(&qb::ModulePathOf)));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->Ordinal(101), nullptr);
}

TEST(Module, PathOfTheModuleHoldingAnAddress) {
    std::string platform = qb::ModulePathOf(reinterpret_cast<void*>(&qb::ModulePathOf));
    EXPECT_NE(platform.find("libqbplatform.so"), std::string::npos) << platform;
    EXPECT_EQ(platform.front(), '/');
    static int here = 0;
    // An address in the test program's own data maps to the executable; null maps to an empty
    // string.
    EXPECT_EQ(qb::ModulePathOf(&here), canonical("/proc/self/exe"));
    EXPECT_EQ(qb::ModulePathOf(nullptr), "");
}

TEST(Module, AnswersOnlyForItsOwnExports) {
    auto user = qb::Module::Load(QB_MODULE_FIXTURE_USER);
    ASSERT_TRUE(user);
    auto own = user->SymbolAs<int (*)(int)>("FixtureUser");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own(41), 42); // its dependency is loaded and works
    // FixtureAdd is loaded only as a dependency, so the user library's lookup must not find it
    // even though its own code calls it.
    EXPECT_EQ(user->Symbol("FixtureAdd"), nullptr);
    EXPECT_EQ(user->Ordinal(101), nullptr); // the dependency's table is not its own
}

} // namespace
