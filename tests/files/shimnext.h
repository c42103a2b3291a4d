#pragma once
// For the shims linked into the writer's tests: the C library's own function of a name,
// which a shim passes the calls on to that it does not change.

#include <dlfcn.h>

namespace shim {

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace shim
