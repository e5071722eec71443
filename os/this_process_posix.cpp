// The program's own process as glibc and Linux tell it: /proc/self for its file and arguments.
#include "os/this_process.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace os {

long long this_process_id() { return static_cast<long long>(::getpid()); }

std::filesystem::path executable_path() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

std::string invocation_name() { return program_invocation_short_name; }

std::optional<std::vector<std::string>> arguments() {
    // Each argument ends with a NUL, the program's name first.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || all.empty()) return std::nullopt;
    std::vector<std::string> words;
    for (std::size_t from = 0; from < all.size();) {
        const std::size_t end = all.find('\0', from);
        const std::size_t to = end == std::string::npos ? all.size() : end;
        words.emplace_back(all, from, to - from);
        from = to + 1;
    }
    words.erase(words.begin());
    return words;
}

unsigned usable_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // A system without affinity masks (or more CPUs than the set holds): all of them.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

bool silence_standard_error() { return std::freopen("/dev/null", "w", stderr) != nullptr; }

bool data_set_beside_programs() { return false; }

}  // namespace os
