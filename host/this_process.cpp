// The program's own name and file: glibc's and Linux's answers, or Windows's.
#include "host/this_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <system_error>
#include <vector>

namespace host {

#ifdef _WIN32

std::filesystem::path executable_path() {
    // Long paths are allowed: the buffer grows until the whole name fits.
    std::vector<wchar_t> name(MAX_PATH);
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) return std::filesystem::path(std::wstring(name.data(), n));
        name.resize(name.size() * 2);
    }
}

std::string invocation_name() {
    // The same name as on Linux ("chapter1", not "chapter1.exe"): a trace is the same on both.
    const std::u8string stem = executable_path().stem().u8string();
    return stem.empty() ? std::string("demo") : std::string(stem.begin(), stem.end());
}

#else

std::filesystem::path executable_path() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

std::string invocation_name() { return program_invocation_short_name; }

#endif

}  // namespace host
