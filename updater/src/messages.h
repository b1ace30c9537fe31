// The updater's string table (its user-visible texts are Japanese) and its message boxes.
#pragma once

#include "platform/sinks.h"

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

// The text of message `id`; empty for an id the table does not hold.
std::string LoadMessage(uint32_t id);

// Beeps, then shows `text` with the title (kMsgTitle) as caption, an OK button and `icon`.
void ShowUpdateMessage(const std::string& text, qb::MessageIcon icon);

} // namespace qbupdate
