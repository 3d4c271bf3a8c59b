// What every test program shares: how a table row is named, and doubles compared by their
// bits, or within a tolerance where a row allows one.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace test_support {

// A table row carries its name in a field called Name.
template <class Row>
concept NamedRow = requires(const Row& row) {
    { row.Name } -> std::convertible_to<std::string_view>;
};

// The test's name for a row: the last argument of INSTANTIATE_TEST_SUITE_P.
struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(std::string_view(info.param.Name));
    }
};

// What a failure prints for a row: its name rather than its bytes. GoogleTest looks for it
// in the row's own namespace, so a test file says `using test_support::PrintTo;` where its
// rows are declared.
template <NamedRow Row> void PrintTo(const Row& row, std::ostream* os) {
    *os << std::string_view(row.Name);
}

inline uint64_t Bits(double value) {
    return std::bit_cast<uint64_t>(value);
}

// A double as its value and its bits, for failure messages.
inline std::string Described(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a, bits 0x%016llx)", value, value,
                  static_cast<unsigned long long>(Bits(value)));
    return text;
}

// The same bits: -0 and +0 differ, and so do NaNs of different payloads.
inline ::testing::AssertionResult SameBits(double actual, double expected) {
    if (Bits(actual) == Bits(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Described(actual) << ", expected " << Described(expected);
}

// A tolerance of 0 asks for the same bits; any other bounds |actual - expected|.
inline ::testing::AssertionResult SameBitsOrNear(double actual, double expected, double tolerance) {
    if (tolerance == 0) return SameBits(actual, expected);
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Described(actual) << ", expected " << Described(expected) << " within " << tolerance;
}

// A tolerance of 0 asks for the same bits; any other bounds |actual / expected - 1|.
inline ::testing::AssertionResult SameBitsOrRelativelyNear(double actual, double expected,
                                                           double tolerance) {
    if (tolerance == 0) return SameBits(actual, expected);
    if (std::fabs(actual / expected - 1.0) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Described(actual) << ", expected " << Described(expected) << " to within "
           << tolerance << " of it";
}

} // namespace test_support
