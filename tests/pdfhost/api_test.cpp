/*
 * Checks the host interface's plain helpers. These cover packing and unpacking error codes,
 * guarded turning a thrown HostError into its code, the named tables and their versions, and 16.16
 * fixed-point conversion.
 */
#include "all_error_codes.h"
#include "pdfhost/api/plugin_api.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace qbapi;

TEST(HostApi, ErrorCodeLayoutSplitsIntoSeveritySystemNumber) {
    ErrorCode code = makeErrorCode(ErrorSeverity::Error, ErrorSystem::PDDoc, 39);
    // Read high to low, this is severity 02, system 03 and number 0x0027 = 39.
    EXPECT_EQ(code, 0x02030027);
    EXPECT_EQ(errorNumber(code), 39);
    EXPECT_EQ(errorSystem(code), ErrorSystem::PDDoc);
    EXPECT_EQ(errorSeverity(code), ErrorSeverity::Error);
    EXPECT_EQ(errorNumber(err::kNeedPassword), 39);
}

TEST(HostApi, ErrorNumbersAreUniqueAcrossSystems) {
    std::set<uint16_t> numbers;
    // Only the number part is compared, so two systems may not share a number.
    for (ErrorCode code : qbtest::kAllErrorCodes)
        EXPECT_TRUE(numbers.insert(errorNumber(code)).second) << std::hex << code;
}

TEST(HostApi, GuardedBlockAnswersTheRaisedCode) {
    EXPECT_EQ(guarded([] {}), kErrNone);
    EXPECT_EQ(guarded([] { throw HostError(err::kDiskFull); }), err::kDiskFull);
    // Only HostError is caught; any other exception passes through.
    EXPECT_THROW(guarded([] { throw std::runtime_error("not ours"); }), std::runtime_error);
}

TEST(HostApi, FourteenDistinctNamedTables) {
    std::set<std::string> names;
    for (const TableName& t : kNamedTables) {
        names.insert(t.name);
        EXPECT_TRUE(t.version == 0x50000 || t.version == 0x40000) << t.name;
    }
    EXPECT_EQ(names.size(), 14u);
    EXPECT_EQ(PDSysFontTable::kVersion, 0x40000u);
    EXPECT_EQ(PagePDEContentTable::kVersion, 0x40000u);
}

TEST(HostApi, FixedPointHelpers) {
    EXPECT_EQ(fixedFromInt(612), 612 << 16);
    EXPECT_EQ(fixedToInt(fixedFromInt(-3)), -3);
    // Half a unit converts to 0, not 1.
    EXPECT_EQ(fixedToInt(kFixedOne / 2), 0);
}
