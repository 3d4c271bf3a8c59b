// Libraries opened when needed: a missing library or function is said, never a crash.
#include "platform/core/SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cosine = double (*)(double);

TEST(SharedLibrary, GivesTheFunctionsOrSaysWhatIsMissing) {
    struct Case {
        const char* Soname;
        std::vector<const char*> Names;
        bool Opens;
        std::string Error; // its start, when it does not open
    };
    const Case cases[] = {
        {"libm.so.6", {"cos", "sin"}, true, ""},
        {"libpolarcurve-nothing.so.0", {"cos"}, false, "cannot load libpolarcurve-nothing.so.0: "},
        {"libm.so.6", {"cos", "polarcurve_nothing"}, false, "libm.so.6 has no polarcurve_nothing"},
    };
    for (const Case& c : cases) {
        std::vector<void*> addresses(c.Names.size(), nullptr);
        std::vector<TLibraryFunction> functions;
        for (size_t k = 0; k < c.Names.size(); ++k)
            functions.push_back({c.Names[k], &addresses[k]});
        std::string error;
        EXPECT_EQ(OpenLibrary(c.Soname, functions, error), c.Opens) << c.Soname;
        if (c.Opens) {
            ASSERT_NE(addresses[0], nullptr);
            EXPECT_EQ(reinterpret_cast<Cosine>(addresses[0])(0.0), 1.0);
        } else {
            EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
            // The functions found before the missing one would point into a closed library.
            for (void* address : addresses)
                EXPECT_EQ(address, nullptr) << c.Soname;
        }
    }
}

// Both in the C library, the second by a prefix: strlen and strnlen.
#define POLARCURVE_TEST_FUNCTIONS(F, P)                                                            \
    F(P, len)                                                                                      \
    F(P, nlen)
POLARCURVE_LIBRARY_TABLE(TStrings, str, POLARCURVE_TEST_FUNCTIONS);

// Declared for its type only: no library has it.
extern "C" double polarcurve_nothing(double);
#define POLARCURVE_MISSING_FUNCTIONS(F, P) F(P, polarcurve_nothing)
POLARCURVE_LIBRARY_TABLE(TMissing, , POLARCURVE_MISSING_FUNCTIONS);

// A table takes each function by its prefixed name, typed as declared.
TEST(SharedLibrary, ATableTakesTheFunctionsByTheirPrefixedNames) {
    const TStrings& strings = OpenedLibrary<TStrings>("libc.so.6");
    ASSERT_NE(strings.len, nullptr);
    ASSERT_NE(strings.nlen, nullptr);
    EXPECT_EQ(strings.len("polar"), 5u);
    EXPECT_EQ(strings.nlen("polar", 3), 3u);
}

// A table that cannot be had throws each time it is asked for, and is asked again.
TEST(SharedLibrary, AMissingTableThrowsEveryTime) {
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(OpenedLibrary<TMissing>("libm.so.6"), std::runtime_error);
}

// A library that lacks a later function is closed again, not left mapped for nothing. giflib
// is one that nothing else in this process loads.
TEST(SharedLibrary, AFailedOpenLeavesTheLibraryClosed) {
    const char* soname = "libgif.so.7";
    ASSERT_EQ(dlopen(soname, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded already";
    void* found = nullptr;
    void* missing = nullptr;
    std::string error;
    ASSERT_FALSE(
        OpenLibrary(soname, {{"GifErrorString", &found}, {"polarcurve_nothing", &missing}}, error));
    EXPECT_EQ(error, "libgif.so.7 has no polarcurve_nothing");
    EXPECT_EQ(found, nullptr);
    void* still = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << soname << " stayed loaded";
    if (still) dlclose(still);
}

} // namespace
