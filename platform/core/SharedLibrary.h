// Libraries opened when first needed instead of linked. Every linked library is mapped and
// relocated at each start, which costs a one-picture run of the render tool more than its
// drawing; a library that only some runs need is opened by those runs.
#pragma once

#include <string>
#include <vector>

// A function to look up, and where its address goes.
struct TLibraryFunction {
    const char* Name;
    void** Address;
};

// Opens the library `soname` for the life of the process and sets every address; false, with
// the reason in `error`, when the library or one of the functions is missing.
bool OpenLibrary(const char* soname, const std::vector<TLibraryFunction>& functions,
                 std::string& error);
