#include "assembly/page_script.h"

#include "assembly/page_fields.h"

namespace qbsupport {

namespace {

int32_t NumberField(std::string_view script, std::size_t at) {
    return FieldNumber(script.substr(at, kScriptFieldSize));
}

} // namespace

bool ParsePageScript(std::string_view script, std::vector<ScriptStep>* steps) {
    int32_t first = -1, count = -1;
    std::size_t at = 0;
    while (at < script.size()) {
        char c = script[at];
        bool ended = false;
        if (c == 'D') {
            steps->push_back({ScriptAction::Delete, first, count});
        } else if (c == 'I') {
            steps->push_back({ScriptAction::Insert, first, count});
        } else if (c == 'E') {
            ended = true; // only the first field gets here: the end test skips it
        } else {
            first = NumberField(script, at);
            at += kScriptFieldSize;
            if (at >= script.size())
                return false;
            count = NumberField(script, at);
        }
        at += kScriptFieldSize;
        if (at < script.size() && script[at] == 'E')
            return true;
        // A script of a lone end field ends with it.
        if (ended && at >= script.size())
            return true;
    }
    return false;
}

} // namespace qbsupport
