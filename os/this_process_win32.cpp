// The program's own process as Windows tells it: its module's file, its wide command line.
#include "os/this_process.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "os/wide_win32.h"

namespace os {

long long this_process_id() { return static_cast<long long>(::GetCurrentProcessId()); }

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

std::optional<std::vector<std::string>> arguments() {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return std::nullopt;
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(win32::utf8(words[i]));
    ::LocalFree(words);
    return args;
}

unsigned usable_cpus() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A console, not any character device: _isatty says yes for NUL too.
bool standard_error_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool silence_standard_error() { return std::freopen("NUL", "w", stderr) != nullptr; }

bool data_set_beside_programs() { return true; }

}  // namespace os
