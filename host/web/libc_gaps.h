// What Emscripten's libc++ 14 and musl lack of the C++20 and glibc the native build uses.
// Included before every source of the web build, so that the machine and the other hosts
// compile as they are.
#pragma once

#ifdef __cplusplus
#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
// The array form is the one the machine uses: storage left uninitialised, to be filled.
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
#endif

#include <spawn.h>
// No program is spawned from a page or a wasm run under node, so there is no descriptor to
// close in a child: the call only has to say it did nothing wrong.
static inline int posix_spawn_file_actions_addclosefrom_np(posix_spawn_file_actions_t*, int) { return 0; }
