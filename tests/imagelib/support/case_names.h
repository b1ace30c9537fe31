// Parameterised cases that carry their own `name`: ByCaseName names the tests after it, so that
// test names (also in CTest) say which case ran instead of showing the case's raw bytes.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace fixtures {

struct ByCaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

} // namespace fixtures
