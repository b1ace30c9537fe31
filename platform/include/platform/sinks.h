// Where message boxes and debugger output go. Message boxes default to stderr; debugger output
// to nowhere, or with QB_DEBUG set to stderr as "debug: TEXT", one line per call. Tests install a
// capture sink to see exactly what would have been shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qb {

enum class MessageIcon { None, Information, Exclamation, Error, Question };

struct MessageBoxRequest {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::None;
};

using MessageBoxSink = std::function<void(const MessageBoxRequest&)>;
using DebugOutputSink = std::function<void(const std::string&)>;

// Shows a message box through the current sink (stderr unless replaced).
void ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon);
// Sends text to the debugger output through the current sink (see above unless replaced).
void OutputDebugString(const std::string& text);

// Replace a sink; an empty function restores the default. Returns the previous sink.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Records everything shown while it lives, then puts the previous sinks back.
class CaptureSinks {
public:
    CaptureSinks();
    ~CaptureSinks();
    CaptureSinks(const CaptureSinks&) = delete;
    CaptureSinks& operator=(const CaptureSinks&) = delete;

    const std::vector<MessageBoxRequest>& messageBoxes() const { return boxes_; }
    const std::vector<std::string>& debugLines() const { return debug_; }
    void clear();

private:
    std::vector<MessageBoxRequest> boxes_;
    std::vector<std::string> debug_;
    MessageBoxSink previousBox_;
    DebugOutputSink previousDebug_;
};

} // namespace qb
