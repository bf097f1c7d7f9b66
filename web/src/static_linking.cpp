// The page's module is one statically linked program: there is nothing to
// look up at run time, and emscripten's own dlsym would abort the module.
// picexe's code asks for optional symbols (the OpenMP thread count), which
// here are simply absent.
#include <stddef.h>

extern "C" void* dlsym(void* handle, const char* name) {
    (void)handle;
    (void)name;
    return NULL;
}
