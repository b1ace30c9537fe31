/*
 * Checks the registry emulation backed by a REGEDIT4 text file: string, dword, default and hex
 * values with their escapes and continued lines, names matched without regard to case, keys
 * implied by deeper keys, and RegistryKey reads from the file QB_REGISTRY names. Text without the
 * REGEDIT4 header is refused.
 */
#include "platform/registry.h"

#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Strings escape backslash and quote, the hex value continues over a line ending in a backslash,
// and the last key has no values.
const char* kRegistry = "REGEDIT4\r\n"
                        "\r\n"
                        "; installed by the setup program\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Korv\\SheetlineQuillboard]\r\n"
                        "\"InstallFolder\"=\"/opt/\xE3\x82\xAF\xE3\x82\xA4\\\\qb \\\"x\\\"\"\r\n"
                        "\"Build\"=dword:0000040a\r\n"
                        "@=\"default text\"\r\n"
                        "\"Blob\"=hex:01,02,\\\r\n"
                        "  ff\r\n"
                        "\"Broken\"=dword:xyz\r\n"
                        "\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                        "\"InstallFolder\"=\"/home\"\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Only\\Child]\r\n";

const std::string kKey = "Software\\Korv\\SheetlineQuillboard";

TEST(Registry, ReadsValuesOfEveryKind) {
    auto file = qb::RegistryFile::Parse(kRegistry);
    ASSERT_TRUE(file);
    auto folder = file->Value(qb::RegistryRoot::LocalMachine, kKey, "InstallFolder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->text, "/opt/\xE3\x82\xAF\xE3\x82\xA4\\qb \"x\"");
    auto build = file->Value(qb::RegistryRoot::LocalMachine,
                             "SOFTWARE\\korv\\SHEETLINEquillboard\\", "build");
    ASSERT_TRUE(build);
    EXPECT_EQ(build->type, qb::RegistryValue::Type::Dword);
    EXPECT_EQ(build->number, 0x40au);
    // @ names the default value, read with an empty name.
    EXPECT_EQ(file->Value(qb::RegistryRoot::LocalMachine, kKey, "")->text, "default text");
    auto blob = file->Value(qb::RegistryRoot::LocalMachine, kKey, "Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->text, std::string("\x01\x02\xff", 3));
    // A dword with non-hex digits gives no value, and parsing still goes on to the keys after it.
    EXPECT_FALSE(file->Value(qb::RegistryRoot::LocalMachine, kKey, "Broken"));
    EXPECT_EQ(file->Value(qb::RegistryRoot::CurrentUser, "Software\\Other", "InstallFolder")->text,
              "/home");
    // Values belong to one root: the same path under the current user finds nothing.
    EXPECT_FALSE(file->Value(qb::RegistryRoot::CurrentUser, kKey, "InstallFolder"));
}

TEST(Registry, KeysExistWithOrWithoutValues) {
    auto file = qb::RegistryFile::Parse(kRegistry);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->HasKey(qb::RegistryRoot::LocalMachine, "Software\\Only\\Child"));
    // A key exists when declared or when it is an ancestor of a declared key, matched by whole
    // path parts, so "Software\\Onl" fails.
    EXPECT_TRUE(file->HasKey(qb::RegistryRoot::LocalMachine, "Software\\Only"));
    EXPECT_TRUE(file->HasKey(qb::RegistryRoot::LocalMachine, "Software\\Korv"));
    EXPECT_FALSE(file->HasKey(qb::RegistryRoot::LocalMachine, "Software\\Onl"));
    EXPECT_FALSE(file->HasKey(qb::RegistryRoot::Users, "Software"));
    // A different header line refuses the text, as does empty text.
    EXPECT_FALSE(qb::RegistryFile::Parse("Windows Registry Editor Version 5.00\n"));
    EXPECT_FALSE(qb::RegistryFile::Parse(""));
}

TEST(Registry, OpensKeysFromTheFileNamedByTheEnvironment) {
    qbtest::ScratchFile file("registry", kRegistry);
    ASSERT_FALSE(file.path().empty());
    const std::string& path = file.path();

    // With QB_REGISTRY unset the path falls back to a fixed default; once it is set, the readers
    // use that file.
    qbtest::ScopedEnv registry("QB_REGISTRY", nullptr);
    EXPECT_EQ(qb::RegistryFilePath(), "/etc/quillboard/system.reg");
    registry.set(path.c_str());
    EXPECT_EQ(qb::RegistryFilePath(), path);

    auto key = qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, kKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->ValueExists("INSTALLFOLDER"));
    // A missing value and a non-string value both read as an empty string.
    EXPECT_EQ(key->ReadString("Missing"), "");
    EXPECT_EQ(key->ReadString("Build"), ""); // not a string
    EXPECT_EQ(key->ReadDword("Build"), 0x40au);
    EXPECT_FALSE(qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, "Software\\Nothing"));

    std::remove(path.c_str());
    // Open reads the named file again rather than keeping an earlier copy, so once the file is
    // gone the key no longer opens.
    EXPECT_FALSE(qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, kKey));
}

} // namespace
