#include "processor_features.h"

#include <fstream>
#include <sstream>

namespace plexi {

bool ProcessorHasFlag(const std::string& flag, const char* cpuinfoPath) {
    std::ifstream cpuinfo(cpuinfoPath);
    std::string line;
    // Every processor has its own block; the first one's ends at the first empty line, and
    // reading no further keeps this cheap on machines with many processors.
    while (std::getline(cpuinfo, line) && !line.empty()) {
        if (line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == flag)
                return true;
        return false;
    }
    return false;
}

} // namespace plexi
