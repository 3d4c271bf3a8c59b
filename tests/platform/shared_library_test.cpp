// Libraries opened when needed: a missing library or function is said, never a crash.
#include "platform/core/SharedLibrary.h"

#include <gtest/gtest.h>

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

struct TMissing {
    Cosine Function = nullptr;
};

// A table that cannot be had throws each time it is asked for, and is asked again.
TEST(SharedLibrary, AMissingTableThrowsEveryTime) {
    auto entries = [](TMissing& table) {
        return std::vector<TLibraryFunction>{
            {"polarcurve_nothing", reinterpret_cast<void**>(&table.Function)}};
    };
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(OpenedLibrary<TMissing>("libm.so.6", entries), std::runtime_error);
}

} // namespace
