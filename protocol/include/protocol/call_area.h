// The bytes of the call channel, as both sides read and write them.
//
// Request: "ACROBAT-PLUGIN-CALL:<total size>:<command>" NUL, then each argument and its NUL.
// Reply:   "ACROBAT-PLUGIN-CALL:RET_OK:<length, 10 wide>" (or RET_NG) NUL at offset 0, the reply
//          block from offset 38. While a command runs, its progress text sits at offset 20 and
//          the application may write the cancel marker at offset 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbprotocol {

constexpr const char* kCallAreaName = "dIDEdavir PlugInCall";
constexpr const char* kPluginWindowClass = "dIDEdavir_PluginWnd";

// Window messages to the plug-in window (WM_USER + 300 onwards).
constexpr uint32_t MSG_PLUGIN_CALL = 1324; // wParam 0: carry out the request; 1: main window
constexpr uint32_t MSG_LAST_ERROR = 1325;
constexpr uint32_t MSG_IS_BUSY = 1326;
constexpr uint32_t MSG_TOOLBAR_REFRESH = 1327;

// Posted to the application's window (the notification target) when the viewer has opened the
// document a request asked it to open: wParam = the viewer's error code (0: opened), lParam = 0.
constexpr uint32_t MSG_DOC_OPENED = 0x8096; // WM_APP + 150

// The call error code a viewer command leaves when the viewer is in a modal state.
constexpr int32_t ERR_VIEWER_BUSY = 2211;

constexpr const char* kRequestTag = "ACROBAT-PLUGIN-CALL";
constexpr std::size_t kRequestTagLength = 19;
constexpr const char* kReplyOk = "RET_OK";
constexpr const char* kReplyFailed = "RET_NG";
constexpr std::size_t kReplyStatusLength = 6;
// Where the status sits in the reply header, after the tag and its ':'.
constexpr std::size_t kReplyStatusOffset = kRequestTagLength + 1;
// The ':' between the status and the 10-wide length.
constexpr std::size_t kReplyLengthSeparator = kReplyStatusOffset + kReplyStatusLength;
constexpr std::size_t kReplyHeaderLength = 37; // without its NUL
constexpr std::size_t kReplyBlockOffset = kReplyHeaderLength + 1;

constexpr const char* kCancelMarker = "ACROBAT-CALL-CANCEL"; // at offset 0, without a NUL
constexpr std::size_t kCancelMarkerLength = 19;
constexpr std::size_t kProgressOffset = kCancelMarkerLength + 1;
constexpr const char* kProgressDone = "FIN";

// Most replies start by clearing this much of the reply block; texts in replies (their NUL
// included) stay within it.
constexpr std::size_t kClearedReplySize = 513;
// An area smaller than the reply header and a cleared reply cannot be served.
constexpr std::size_t kMinimumAreaSize = kReplyBlockOffset + kClearedReplySize;

} // namespace qbprotocol
