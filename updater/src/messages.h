// The updater's string table, in Japanese and English (the user's locale chooses), and its
// message boxes.
#pragma once

#include "platform/sinks.h"
#include "platform/string_resources.h"

#include <cstdint>
#include <string>

namespace qbupdate {

constexpr uint32_t kMsgUpdateSucceeded = 65328;
constexpr uint32_t kMsgUpdateFailed = 65329;
constexpr uint32_t kMsgTitle = 65330;
constexpr uint32_t kMsgNotInstalled = 65356;
constexpr uint32_t kMsgFilesInUse = 65357;
constexpr uint32_t kMsgNewerInstalled = 65358;
constexpr uint32_t kMsgProductRunning = 65359;
// The second line of a message: what it is about. "%s" stands for the file, folder or version.
constexpr uint32_t kMsgNoRegistry = 65370;
constexpr uint32_t kMsgRegistryUnreadable = 65371;
constexpr uint32_t kMsgNoInstallFolderEntry = 65372;
constexpr uint32_t kMsgNoInstallFolder = 65373;
constexpr uint32_t kMsgFileMissing = 65374;
constexpr uint32_t kMsgFileBusy = 65375;
constexpr uint32_t kMsgNoVersion = 65376;
constexpr uint32_t kMsgInstalledVersion = 65377;
constexpr uint32_t kMsgProgramRunning = 65378;
constexpr uint32_t kMsgInstallFolder = 65379;
constexpr uint32_t kMsgReadReadme = 65380;

// The text of message `id` in the user's language (or `language`); empty for an id the table
// does not hold.
std::string LoadMessage(uint32_t id);
std::string LoadMessage(uint32_t id, qb::LanguageId language);
// The text of `id` with its "%s" replaced by `subject`.
std::string FormatMessage(uint32_t id, const std::string& subject);

// Beeps, then shows `text` with the title (kMsgTitle) as caption, an OK button and `icon`.
void ShowUpdateMessage(const std::string& text, qb::MessageIcon icon);

} // namespace qbupdate
