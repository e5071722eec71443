// The program's console on Windows: the parent's, borrowed, or none and a message box for a failure.
#include "os/console.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "os/this_process.h"
#include "os/wide_win32.h"

namespace os {

namespace {

// What standard error said in a program with no console, kept for a failure's message box.
// Everything the programs say goes through std::cerr (a program of the window's subsystem has
// no descriptor under C's stderr to reopen). Written from the demo's and the window's threads.
class KeptText : public std::streambuf {
public:
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        // A box shows some lines; a run that says far more keeps its first words.
        constexpr std::size_t Most = 16 * 1024;
        text_.append(s, std::min(static_cast<std::size_t>(n), Most - std::min(Most, text_.size())));
        return n;
    }

private:
    std::mutex mutex_;
    std::string text_;
};
// Never destroyed: a message written as the program's statics go still finds it.
KeptText* g_kept = nullptr;

// A console's text, for a C++ stream whose C stream could not be reopened on it.
class ConsoleText : public std::streambuf {
public:
    explicit ConsoleText(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        DWORD written = 0;
        return ::WriteFile(console_, s, static_cast<DWORD>(n), &written, nullptr) ? static_cast<std::streamsize>(written) : 0;
    }

private:
    HANDLE console_;
};
// The console's output code page as the program found it, put back at the end: the console
// is the user's, and lives on after the program.
UINT g_console_code_page = 0;

// Already sent to a file or a pipe (a redirection, a test reading it) or to a console.
bool goes_somewhere(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    switch (::GetFileType(h)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE: return true;
    // A console's, when the program is attached to it; NUL and the other devices are
    // somewhere too (2>NUL).
    case FILE_TYPE_CHAR: return ::GetConsoleMode(h, &mode) || ::GetConsoleWindow() == nullptr;
    default: return false;
    }
}

// The stream, its C++ stream and the handle that children are given go to the console.
void to_console(std::FILE* stream, std::ostream& cpp, DWORD which) {
    if (std::freopen("CONOUT$", "w", stream) != nullptr) {
        ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))));
        return;
    }
    // A C runtime that left the stream without a descriptor will not reopen it (Wine's): the
    // C++ stream, which all but a few words go through, writes to the console itself.
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    ::SetStdHandle(which, console);
    cpp.rdbuf(new ConsoleText(console));
}

void keep_standard_error() {
    g_kept = new KeptText;
    std::cerr.rdbuf(g_kept);
    std::clog.rdbuf(g_kept);
}

}  // namespace

void take_standard_streams() {
    const bool out = goes_somewhere(STD_OUTPUT_HANDLE);
    const bool err = goes_somewhere(STD_ERROR_HANDLE);
    if (out && err) {
        if (::GetConsoleWindow() != nullptr) {
            g_console_code_page = ::GetConsoleOutputCP();
            ::SetConsoleOutputCP(CP_UTF8);
        }
        return;
    }
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) to_console(stdout, std::cout, STD_OUTPUT_HANDLE);
        if (!err) to_console(stderr, std::cerr, STD_ERROR_HANDLE);
        // UTF-8, as every name the program prints is.
        g_console_code_page = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
        return;
    }
    if (!err) keep_standard_error();
}

int end_of_program(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_console_code_page != 0) ::SetConsoleOutputCP(g_console_code_page);
    if (g_kept == nullptr) return code;
    const std::string text = g_kept->text();
    if (code != 0 && !text.empty())
        ::MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(invocation_name()).c_str(), MB_OK | MB_ICONERROR);
    return code;
}

}  // namespace os
