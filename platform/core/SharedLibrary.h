// Libraries opened when first needed instead of linked. Every linked library is mapped and
// relocated at each start, which costs a one-picture run of the render tool more than its
// drawing; a library that only some runs need is opened by those runs.
#pragma once

#include <stdexcept>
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

// The table of functions of `soname`, opened on the first call: `entries(table)` lists where
// each goes. Throws std::runtime_error saying what is missing, and tries again on the next
// call.
template <class Table, class Entries>
const Table& OpenedLibrary(const char* soname, Entries entries) {
    static const Table table = [&] {
        Table opened;
        std::string error;
        if (!OpenLibrary(soname, entries(opened), error)) throw std::runtime_error(error);
        return opened;
    }();
    return table;
}
