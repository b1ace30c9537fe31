// Reasons for a failed call that qbcall can establish itself, worded for the person who ran it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qbcall {

// Nothing answered in the runtime dir: says which dir and how to start a host there.
std::string NoHostText();

// The first input file of the call that cannot be what the command needs: missing, a folder,
// empty, or (by its first bytes) not a PDF, TIFF or JPEG where one is expected. Empty when all
// inputs look usable.
std::string InputFileProblem(int command, const std::vector<std::string>& args);

// The page count of `pdf` as the plug-in reads it; false when it cannot be asked or read.
bool AskPageCount(const std::string& pdf, int64_t* pages);

// "page N is out of range: FILE has M pages" when `page` (counted from 1) is past the end of
// `pdf`, asking the plug-in for the page count; empty when it is in range or cannot be asked.
std::string PageRangeProblem(const std::string& pdf, long page);

constexpr const char* kViewerBusyText =
    "the viewer is busy (call error 2211): a dialog is open in the host; try again once it is "
    "closed";

// True when the plug-in's last call was refused because the viewer showed a dialog.
bool ViewerWasBusy();

// Asks the plug-in for the page count of pdf; false when it cannot be asked or fails.
bool AskPageCount(const std::string& pdf, int64_t* pages);

// The stamp commands that write text fail without a text when a font is not installed: names
// the font (or fonts) the request asked for. Empty for other commands.
std::string MissingFontText(int command, const std::vector<std::string>& args);

// The plug-in's text for a bitmap larger than the call area, said in terms of the options a
// person can change; other texts come back as given.
std::string PeopleText(const std::string& pluginText);

// Why a call answered "RET_NG": the plug-in's text when it gave one, else what qbcall can find
// out itself (`page`, counted from 1, is the page asked for, 0 for none). Empty when nothing.
// Asks the plug-in for the page count: the caller's own call must be finished.
std::string FailureReason(int command, const std::vector<std::string>& args,
                          const std::string& pluginText, long page);

// The line for standard error after a failure: the reason, naming the file the call was about.
std::string FailureLine(int command, const std::vector<std::string>& args,
                        const std::string& reason);

} // namespace qbcall
