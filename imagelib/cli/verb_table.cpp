/*
 * Holds the process-wide verb list that each verbs file appends to from its static initialiser. It
 * also provides helpers the verbs share: a progress record that prints to stderr, and a strict
 * page-number parser.
 */
#include "verbs.h"

#include <cstdio>
#include <cstdlib>

namespace plexi_cli {
namespace {

// Function-local, so registrations in any file's static initialisers find it constructed.
std::vector<Verb>& registry() {
    static std::vector<Verb> verbs;
    return verbs;
}

int32_t printProgress(int32_t value, uint32_t) {
    std::fprintf(stderr, "progress %d\n", value);
    // Returning 1 lets the operation go on, so this callback never cancels.
    return 1;
}

} // namespace

VerbRegistration::VerbRegistration(std::initializer_list<Verb> verbs) {
    registry().insert(registry().end(), verbs.begin(), verbs.end());
}

const std::vector<Verb>& AllVerbs() {
    return registry();
}

PlexiProgress* ProgressRecord(const Options& options, PlexiProgress* storage) {
    if (!options.progress)
        return nullptr;
    *storage = PlexiProgress{sizeof(PlexiProgress), 1, printProgress, 0, 0, 0};
    return storage;
}

bool ParsePage(const std::string& text, int32_t* page) {
    // Only plain digits pass, with no sign or spaces, and ten digits at most keeps strtoll in
    // range. "4294967295" passes this test and is then refused by the INT32_MAX check.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return false;
    *page = static_cast<int32_t>(value);
    return true;
}

} // namespace plexi_cli
