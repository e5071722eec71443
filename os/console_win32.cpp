// The program's console on Windows: the parent's, borrowed, or none and a message box for a failure.
#include "os/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "os/this_process.h"
#include "os/wide_win32.h"

namespace os {

namespace {

// What standard error said in a program with no console: a temporary file, gone with the
// last handle to it.
HANDLE g_kept = INVALID_HANDLE_VALUE;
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
    if (std::freopen("CONOUT$", "w", stream) == nullptr) return;
    ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))));
}

void keep_standard_error() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"dem", 0, name) == 0) return;
    const HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    HANDLE written = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &written, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        ::CloseHandle(file);
        return;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(written), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        ::CloseHandle(written);
        ::CloseHandle(file);
        return;
    }
    const bool moved = ::_dup2(fd, ::_fileno(stderr)) == 0;
    ::_close(fd);
    if (!moved) {
        ::CloseHandle(file);
        return;
    }
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr))));
    g_kept = file;
}

std::string kept_text() {
    std::string text;
    if (::SetFilePointer(g_kept, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return text;
    char chunk[4096];
    DWORD got = 0;
    while (text.size() < 64 * 1024 && ::ReadFile(g_kept, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    return text;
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
        if (!out) to_console(stdout, STD_OUTPUT_HANDLE);
        if (!err) to_console(stderr, STD_ERROR_HANDLE);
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
    if (g_kept == INVALID_HANDLE_VALUE) return code;
    const std::string text = kept_text();
    ::CloseHandle(g_kept);
    g_kept = INVALID_HANDLE_VALUE;
    if (code != 0 && !text.empty())
        ::MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(invocation_name()).c_str(), MB_OK | MB_ICONERROR);
    return code;
}

}  // namespace os
