// Messages understood by window_test_server and by the test's own client window.
#pragma once

#include "platform/window.h"

namespace qbtest {

constexpr const char* kServerClass = "QbTestServer";
constexpr const char* kClientClass = "QbTestClient";

// Handled by the server.
constexpr qb::UINT kEcho = qb::WM_USER + 1;          // returns lParam * 2 + wParam
constexpr qb::UINT kPumpUntilEcho = qb::WM_USER + 2; // wParam: client window; returns echo depth
constexpr qb::UINT kRecordPosted = qb::WM_USER + 3;  // remembers lParam
constexpr qb::UINT kDrainAndGetPosted = qb::WM_USER + 4;
constexpr qb::UINT kSendBack = qb::WM_USER + 5;   // sends kClientSendBack to window wParam
constexpr qb::UINT kServerQuit = qb::WM_USER + 6; // quits with exit code wParam
constexpr qb::UINT kCloseYourself =
    qb::WM_USER + 7; // posts itself WM_CLOSE; exits 9 once destroyed
constexpr qb::UINT kSenderGoneNow = qb::WM_USER + 8; // returns CurrentSenderGone()
// Waits until CurrentSenderGone() (at most about 60 s) and remembers whether it came.
constexpr qb::UINT kAwaitSenderGone = qb::WM_USER + 9;
constexpr qb::UINT kSawSenderGone = qb::WM_USER + 10; // 1 after kAwaitSenderGone saw it
constexpr int kDestroyedExitCode = 9;

// Handled by the test's window.
constexpr qb::UINT kClientInsidePump = qb::WM_USER + 50;
constexpr qb::UINT kClientSendBack = qb::WM_USER + 51;

} // namespace qbtest
