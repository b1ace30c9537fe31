#include "platform/sinks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qb {
namespace {

std::mutex sinkMutex;
MessageBoxSink boxSink;
DebugOutputSink debugSink;

const char* iconWord(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return "information";
    case MessageIcon::Exclamation:
        return "warning";
    case MessageIcon::Error:
        return "error";
    case MessageIcon::Question:
        return "question";
    case MessageIcon::None:
        break;
    }
    return "message";
}

// Debugger output is for developers: without QB_DEBUG (or with it empty or "0") nobody is
// listening, as on a machine without a debugger attached.
bool debuggerListening() {
    const char* value = std::getenv("QB_DEBUG");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// One line per call: texts that begin with a line break (the progress values do) or lack a
// final one would otherwise run into the next.
void writeDebugLine(const std::string& text) {
    std::size_t start = text.find_first_not_of("\r\n");
    std::size_t end = text.find_last_not_of("\r\n");
    std::string line = start == std::string::npos ? "" : text.substr(start, end - start + 1);
    std::fprintf(stderr, "debug: %s\n", line.c_str());
}

} // namespace

void ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) {
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = boxSink;
    }
    if (sink) {
        sink(MessageBoxRequest{caption, text, icon});
        return;
    }
    std::fprintf(stderr, "[%s] %s: %s\n", iconWord(icon), caption.c_str(), text.c_str());
}

void OutputDebugString(const std::string& text) {
    DebugOutputSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = debugSink;
    }
    if (sink) {
        sink(text);
        return;
    }
    if (debuggerListening())
        writeDebugLine(text);
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    MessageBoxSink previous = std::move(boxSink);
    boxSink = std::move(sink);
    return previous;
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    DebugOutputSink previous = std::move(debugSink);
    debugSink = std::move(sink);
    return previous;
}

CaptureSinks::CaptureSinks() {
    previousBox_ =
        SetMessageBoxSink([this](const MessageBoxRequest& box) { boxes_.push_back(box); });
    previousDebug_ =
        SetDebugOutputSink([this](const std::string& line) { debug_.push_back(line); });
}

CaptureSinks::~CaptureSinks() {
    SetMessageBoxSink(std::move(previousBox_));
    SetDebugOutputSink(std::move(previousDebug_));
}

void CaptureSinks::clear() {
    boxes_.clear();
    debug_.clear();
}

} // namespace qb
