#include "platform/core/SharedLibrary.h"

#include <dlfcn.h>

bool OpenLibrary(const char* soname, const std::vector<TLibraryFunction>& functions,
                 std::string& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + soname + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    for (const TLibraryFunction& function : functions) {
        *function.Address = dlsym(library, function.Name);
        // A missing function is a library older than the one the program was built with.
        if (!*function.Address) {
            error = std::string(soname) + " has no " + function.Name;
            // Nothing of it stays reachable: a later call opens it afresh.
            for (const TLibraryFunction& each : functions)
                *each.Address = nullptr;
            dlclose(library);
            return false;
        }
    }
    return true;
}
