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

// A console's text, written as the wide characters it shows whatever its code page or the C
// runtime's locale (Wine's converts narrow text by the locale's code page, not the console's).
// A character cut between two writes waits for its last bytes.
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
        std::lock_guard lock(mutex_);
        pending_.append(s, static_cast<std::size_t>(n));
        // The bytes up to the last whole character: a lead byte whose sequence is not all
        // there yet stays behind.
        std::size_t whole = pending_.size();
        for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
            const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) whole = pending_.size() - back;
            break;
        }
        const std::wstring text = win32::wide(pending_.substr(0, whole));
        pending_.erase(0, whole);
        DWORD written = 0;
        if (!text.empty() && !::WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return 0;
        return n;
    }

private:
    HANDLE console_;
    std::mutex mutex_;
    std::string pending_;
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

// The stream and the handle that children are given go to the console.
void to_console(std::FILE* stream, DWORD which) {
    if (std::freopen("CONOUT$", "w", stream) != nullptr) {
        ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))));
        return;
    }
    // A C runtime that left the stream without a descriptor will not reopen it (Wine's): the
    // C++ stream, which all but a few words go through, still reaches the console.
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) ::SetStdHandle(which, console);
}

// A C++ stream whose handle is a console's writes its UTF-8 there as the characters it means.
void write_wide(std::ostream& cpp, DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    DWORD mode = 0;
    if (h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode)) cpp.rdbuf(new ConsoleText(h));
}

void keep_standard_error() {
    g_kept = new KeptText;
    std::cerr.rdbuf(g_kept);
    std::clog.rdbuf(g_kept);
}

// The console's own: the code page of what the C streams and the children write to it becomes
// UTF-8, as every name the program prints is.
void print_in_utf8() {
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) && !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return;
    g_console_code_page = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

void take_standard_streams() {
    const bool out = goes_somewhere(STD_OUTPUT_HANDLE);
    const bool err = goes_somewhere(STD_ERROR_HANDLE);
    if (!out || !err) {
        if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
            if (!out) to_console(stdout, STD_OUTPUT_HANDLE);
            if (!err) to_console(stderr, STD_ERROR_HANDLE);
        } else if (!err) {
            keep_standard_error();
        }
    }
    write_wide(std::cout, STD_OUTPUT_HANDLE);
    write_wide(std::cerr, STD_ERROR_HANDLE);
    print_in_utf8();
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
