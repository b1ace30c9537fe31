/*
 * Turns a finished call's report into output: either one JSON object on a single line, or plain
 * lines of text. FormatJson and FormatText both take the status word from ResultWord. Both then
 * walk the reply fields in order and write each one by its kind: host text, a comma-separated box,
 * or a number. Host text goes through HostTextToUtf8 and JsonString only on the JSON path; the
 * text path writes the host bytes as they stand.
 */
#include "client/call_output.h"

#include "platform/code_page.h"

#include <cstdio>

namespace qbclient {
namespace {

// NoWindow and NoAnswer share one word. Failed, and any value outside the listed cases, falls
// through to "failed".
const char* ResultWord(CallOutcome::Status status) {
    switch (status) {
    case CallOutcome::Status::Ok:
        return "RET_OK";
    case CallOutcome::Status::Ng:
        return "RET_NG";
    case CallOutcome::Status::Refused:
        return "refused";
    case CallOutcome::Status::NoWindow:
    case CallOutcome::Status::NoAnswer:
        return "no answer";
    case CallOutcome::Status::Failed:
        break;
    }
    return "failed";
}

// Joins the box values with commas between the given brackets; e.g. values 0, 0, 612, 792 with "["
// and "]" give [0,0,612,792].
std::string BoxText(const ReplyField& field, const char* open, const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < field.box.size(); ++i)
        text += (i ? "," : "") + std::to_string(field.box[i]);
    return text + close;
}

} // namespace

std::string HostTextToUtf8(std::string_view host) {
    if (std::optional<std::string> utf8 = qb::HostToUtf8(host))
        return *utf8;
    // Not valid in the host code page as a whole: keep ASCII, mark the rest.
    std::string text;
    // Each byte from 0x80 up becomes U+FFFD (EF BF BD in UTF-8), so this branch's result is valid
    // UTF-8 even though the conversion failed.
    for (unsigned char c : host)
        text += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
    return text;
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        // Only quote, backslash and control bytes are escaped. Bytes from 0x80 up pass through, so
        // the input must already be UTF-8 for the output to be valid JSON.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Fields keep reply order. "error" and "lastError" are null when the report has none, and the
// trailing newline keeps each report on one line.
std::string FormatJson(const CallReport& report) {
    std::string json = "{\"command\":" + std::to_string(report.command) + ",\"result\":\"" +
                       ResultWord(report.outcome.status) +
                       "\",\"length\":" + std::to_string(report.outcome.length) + ",\"reply\":{";
    bool first = true;
    for (const ReplyField& field : report.reply.fields) {
        json += (first ? "" : ",") + JsonString(field.name) + ":";
        first = false;
        if (field.kind == ReplyField::Kind::Text)
            json += JsonString(HostTextToUtf8(field.text));
        else if (field.kind == ReplyField::Kind::Box)
            json += BoxText(field, "[", "]");
        else
            json += std::to_string(field.number);
    }
    json += "},\"error\":";
    json += report.errorText ? JsonString(HostTextToUtf8(*report.errorText)) : "null";
    json += ",\"lastError\":";
    json += report.lastError ? std::to_string(*report.lastError) : "null";
    return json + "}\n";
}

// Text fields and error text are written here as raw host bytes, without the UTF-8 conversion
// FormatJson applies.
std::string FormatText(const CallReport& report) {
    std::string text = std::string(ResultWord(report.outcome.status)) + "\n";
    for (const ReplyField& field : report.reply.fields) {
        text += field.name + ": ";
        if (field.kind == ReplyField::Kind::Text)
            text += field.text;
        else if (field.kind == ReplyField::Kind::Box)
            text += BoxText(field, "", "");
        else
            text += std::to_string(field.number);
        text += "\n";
    }
    if (report.errorText)
        text += "error: " + *report.errorText + "\n";
    // A last error of 0 is left out here, while FormatJson writes it as 0.
    if (report.lastError && *report.lastError != 0)
        text += "last error: " + std::to_string(*report.lastError) + "\n";
    return text;
}

} // namespace qbclient
