// How qbcall prints the outcome of a call: one JSON object, or lines for people.
#pragma once

#include "client/call_channel.h"
#include "client/reply_decode.h"

#include <optional>
#include <string>
#include <string_view>

namespace qbclient {

// Host code page text as UTF-8; bytes that do not convert become U+FFFD.
std::string HostTextToUtf8(std::string_view host);
// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view utf8);

struct CallReport {
    int command = 0;
    CallOutcome outcome;
    DecodedReply reply;                   // fields on "RET_OK"
    std::optional<std::string> errorText; // host text on "RET_NG", when not empty
    std::optional<int64_t> lastError;     // message 1325 after the call
};

// {"command":N,"result":"RET_OK"|"RET_NG"|"refused"|"no answer"|"failed","length":L,
//  "reply":{...},"error":TEXT_OR_NULL,"lastError":CODE}: "no answer" when no host answered or
// it ended mid-call, "failed" when the call could not be made or its reply not read.
std::string FormatJson(const CallReport& report);
// "RET_OK" and one "name: value" line per field; texts stay in the host code page.
std::string FormatText(const CallReport& report);

} // namespace qbclient
