// Child processes on Windows: CreateProcess, the process handles kept until waited for.
#include "os/child_process.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "os/wide_win32.h"

namespace os {

using win32::wide;

using namespace child_rules;

bool is_out_of_memory_kill(int signal) { return signal == KillSignal; }

namespace {

std::mutex g_children_mutex;
std::map<ChildId, HANDLE> g_children;

HANDLE handle_of(ChildId child) {
    std::lock_guard lock(g_children_mutex);
    const auto it = g_children.find(child);
    return it == g_children.end() ? nullptr : it->second;
}

// Forgets the child once waited for: its handle closed, its id free for the system again.
void forget(ChildId child) {
    std::lock_guard lock(g_children_mutex);
    const auto it = g_children.find(child);
    if (it == g_children.end()) return;
    ::CloseHandle(it->second);
    g_children.erase(it);
}

// One argument as the C runtime's command-line parser reads it back: quoted when it has a space,
// a tab or a quote, with the backslashes before a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The program's file: a path as given, a bare name in the folders of PATH only (with ".exe"),
// looked for here rather than by SearchPath or CreateProcess, which may look in the current
// folder first: a file of that name there is never the one run.
std::wstring find_program(const std::wstring& program) {
    if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
    const DWORD path_size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (path_size == 0) return {};
    std::wstring path(path_size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), path_size));
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find(L';', from), path.size());
        std::wstring folder = path.substr(from, to - from);
        from = to + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
        // Only folders named whole (C:\..., \\server\...): "." or a relative name is the current folder again.
        const bool absolute = (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.starts_with(L"\\\\");
        if (!absolute) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        const std::wstring file = folder + program + L".exe";
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return file;
    }
    return {};
}

HANDLE inheritable_copy(HANDLE h) {
    HANDLE copy = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

HANDLE null_device(bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
}

HANDLE stream_for(int fd, bool write) {
    if (fd < 0) return null_device(write);
    return inheritable_copy(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

}  // namespace

bool make_child_pipe(int fds[2]) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, PipeBytes)) {
        errno = EMFILE;
        return false;
    }
    fds[0] = ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
    fds[1] = ::_open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::_close(fds[0]); else ::CloseHandle(read_end);
        if (fds[1] >= 0) ::_close(fds[1]); else ::CloseHandle(write_end);
        errno = EMFILE;
        return false;
    }
    return true;
}

ChildId start_child(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd) {
    const std::wstring file = find_program(wide(program));
    if (file.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::wstring line;
    append_quoted(line, file);
    for (const std::string& a : args) append_quoted(line, wide(a));
    HANDLE streams[3] = {stream_for(stdin_fd, false), stream_for(stdout_fd, true),
                         inheritable_copy(::GetStdHandle(STD_ERROR_HANDLE))};
    if (streams[2] == nullptr) streams[2] = null_device(true);
    // Only these three are inherited: nothing else of ours (the trace, the WAV, the pipe's
    // writing end) stays open in the child.
    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_room(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_room.data());
    bool ready = ::InitializeProcThreadAttributeList(list, 1, 0, &list_size) &&
                 ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, streams, sizeof streams,
                                             nullptr, nullptr);
    for (HANDLE h : streams) ready = ready && h != nullptr && h != INVALID_HANDLE_VALUE;
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = streams[0];
    start.StartupInfo.hStdOutput = streams[1];
    start.StartupInfo.hStdError = streams[2];
    start.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    // A group of its own: the console's Ctrl-C reaches this process only, which ends the run
    // in order and then the child, instead of the child dying under the frames still coming.
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    // A program without a console (started by a double click) gives none to a console child
    // (ffmpeg, itself again), which would otherwise open one of its own: its streams are set.
    if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
    const bool started = ready && ::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                                   nullptr, &start.StartupInfo, &process);
    const DWORD error = ::GetLastError();
    if (list_size > 0 && ready) ::DeleteProcThreadAttributeList(list);
    for (HANDLE h : streams)
        if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!started) {
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : ECHILD;
        return -1;
    }
    ::CloseHandle(process.hThread);
    const auto id = static_cast<ChildId>(process.dwProcessId);
    std::lock_guard lock(g_children_mutex);
    g_children[id] = process.hProcess;
    return id;
}

namespace {

// The child's code once ended within the time given; none while it runs.
std::optional<int> code_after(ChildId child, DWORD wait_ms) {
    const HANDLE h = handle_of(child);
    if (h == nullptr) return -1;
    const DWORD got = ::WaitForSingleObject(h, wait_ms);
    if (got == WAIT_TIMEOUT) return std::nullopt;
    DWORD code = 0;
    const bool known = got == WAIT_OBJECT_0 && ::GetExitCodeProcess(h, &code);
    forget(child);
    return known ? static_cast<int>(code) : -1;
}

}  // namespace

int wait_child(ChildId child) { return code_after(child, INFINITE).value_or(-1); }

void kill_child(ChildId child) {
    if (const HANDLE h = handle_of(child)) ::TerminateProcess(h, ChildSignalCodeBase + KillSignal);
    wait_child(child);
}

ChildId start_child_told(const std::string& program, const std::vector<std::string>& args, int stdin_fd, int stdout_fd,
                         const std::string& variable, const std::string& value) {
    // A child is given this process's environment as it is when it starts: the variable is
    // there for that moment alone (the length pass is started before any other child).
    const std::wstring name = wide(variable);
    ::SetEnvironmentVariableW(name.c_str(), wide(value).c_str());
    const ChildId child = start_child(program, args, stdin_fd, stdout_fd);
    const int error = errno;
    ::SetEnvironmentVariableW(name.c_str(), nullptr);
    errno = error;
    return child;
}

void end_child(ChildId child) {
    // Ctrl-Break to the child's own group is Windows's request to end: ffmpeg ends as at SIGTERM.
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(child));
    const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(EndGrace).count();
    if (code_after(child, static_cast<DWORD>(grace))) return;
    kill_child(child);
}

std::optional<int> wait_child_unless_stopped(ChildId child, StopAsked stop_asked) {
    const auto poll_ms = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(StopPollEvery).count());
    while (true) {
        if (const std::optional<int> code = code_after(child, poll_ms)) return code;
        if (stop_asked()) {
            end_child(child);
            return std::nullopt;
        }
    }
}

bool write_to_child_unless_stopped(int fd, const std::uint8_t* bytes, std::size_t size, StopAsked stop_asked) {
    // In the pipe's no-wait mode a write takes what fits and comes back: the wait for room
    // keeps the stop in view.
    const HANDLE pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(pipe, bytes, chunk, &written, nullptr)) {
            errno = ::GetLastError() == ERROR_NO_DATA || ::GetLastError() == ERROR_BROKEN_PIPE ? EPIPE : EIO;
            return false;
        }
        bytes += written;
        size -= written;
        if (written > 0) continue;
        if (stop_asked()) {
            errno = EINTR;
            return false;
        }
        std::this_thread::sleep_for(StopPollEvery);
    }
    return true;
}

bool read_child_output_unless_stopped(ChildId child, int fd, std::string& out, StopAsked stop_asked) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    char room[256];
    while (true) {
        DWORD ready = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr))
            return ::GetLastError() == ERROR_BROKEN_PIPE;  // the child closed its end: all read
        if (ready == 0) {
            if (stop_asked()) {
                kill_child(child);
                return false;
            }
            std::this_thread::sleep_for(StopPollEvery);
            continue;
        }
        const int n = ::_read(fd, room, static_cast<unsigned>(std::min<DWORD>(ready, sizeof room)));
        if (n <= 0) return n == 0;
        out.append(room, static_cast<std::size_t>(n));
    }
}

std::string not_installed_text(const std::string& program, const std::string&) {
    return program + ".exe is in no folder on PATH (the current folder is not looked in)";
}

std::string killed_by_signal_text(int signal) {
    return "killed by signal " + std::to_string(signal) + (signal == KillSignal ? " (terminated)" : "");
}

bool process_lives(long long pid) {
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return running;
}

}  // namespace os
