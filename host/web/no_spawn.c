/* What musl under Emscripten leaves out of spawn.h: no program can be started from wasm. */
#include <errno.h>
#include <spawn.h>

/* A recording asks ffmpeg to encode; here that fails as a missing program does, and the
   run says so. */
int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    (void)pid; (void)file; (void)actions; (void)attributes; (void)argv; (void)envp;
    return ENOSYS;
}
