// Files on Windows: the UTF-8 names as wide names, the volume and file index for an inode.
#include "os/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "os/wide_win32.h"

namespace os {

using win32::wide;

namespace {

// The id is filled only when the query succeeds, so on false the caller's FileId is untouched.
bool id_of_handle(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id.device = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The file at path for asking about it only: no access, every sharing, folders too.
HANDLE query_handle(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Without an
    // open-reparse-point flag a link is followed, so the handle is its target's.
    return ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) {
    return ::_wfopen(wide(path).c_str(), wide(mode).c_str());
}

std::FILE* open_regular_file_for_reading(const std::string& path) {
    // Windows has no FIFO to stall an open: a look before it is enough.
    const std::wstring name = wide(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name), ec)) return nullptr;
    return ::_wfopen(name.c_str(), L"rb");
}

std::FILE* open_for_writing_unless_stopped(const std::string& path, bool (*)(), const std::function<void()>&) {
    // Windows has no FIFO to stall an open.
    return open_file(path, "wb");
}

// The stream gets a duplicate descriptor, so closing it leaves stdout open. Binary mode keeps each
// "\n" from being written as "\r\n".
std::FILE* open_standard_output() {
    const int fd = ::_dup(::_fileno(stdout));
    if (fd < 0) return nullptr;
    ::_setmode(fd, _O_BINARY);
    std::FILE* f = ::_fdopen(fd, "wb");
    // _fdopen takes over the descriptor only on success; after a failure it must be closed here or
    // it leaks.
    if (f == nullptr) ::_close(fd);
    return f;
}

// Windows has no file-size limit that signals.
void fail_writes_past_size_limit() {}

// Follows a chain of links by hand to the name at its end, which need not exist. After 40 links,
// as in a loop, the path comes back as given.
std::string write_target(const std::string& path) {
    constexpr int MostLinks = 40;
    std::filesystem::path at(wide(path));
    for (int i = 0; i < MostLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(at, ec) || ec) return win32::utf8(at.wstring().c_str());
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) return win32::utf8(at.wstring().c_str());
        // A relative target counts from the link's own folder: a link "a/x" to "b" leads to "a/b".
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return path;
}

int open_new_file(const std::string& path) {
    // _O_EXCL with _O_CREAT makes the open fail when the name exists, so no file is overwritten.
    // _O_NOINHERIT keeps the descriptor from child processes.
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // _write returns its count as an int, so a chunk stops at 1 GiB: 2.5 GiB takes at least
        // three calls.
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int n = ::_write(fd, bytes, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is no failure: the loop goes on from the first byte not yet written.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    // With no flag to allow copying, a move to another volume fails, and ends as EIO below.
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                             : EIO;
    return false;
}

void remove_file(const std::string& path) { ::_wunlink(wide(path).c_str()); }

FileKind file_kind(const std::string& path) {
    // Windows's devices (NUL, CON) are no files in a folder: Other.
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(wide(path)), ec);
    // Tested before ec, which may be set for a missing file too.
    if (status.type() == std::filesystem::file_type::not_found) return FileKind::Missing;
    return !ec && status.type() == std::filesystem::file_type::regular ? FileKind::Regular : FileKind::Other;
}

bool file_id_of(const std::string& path, FileId& id) {
    const HANDLE h = query_handle(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = id_of_handle(h, id);
    ::CloseHandle(h);
    return known;
}

bool regular_file_id(std::FILE* file, FileId& id) {
    const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    // Pipes and consoles are turned away here, before any index is asked for.
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return id_of_handle(h, id);
}

bool own_regular_file_id(const std::string& path, FileId& id) {
    // A file held open cannot be renamed over on Windows: the path still names the file it did.
    std::error_code ec;
    // file_id_of alone would also accept a folder.
    if (!std::filesystem::is_regular_file(std::filesystem::path(wide(path)), ec)) return false;
    return file_id_of(path, id);
}

int open_unnamed_file(const std::string&) {
    errno = EOPNOTSUPP;
    return -1;
}

bool link_unnamed_file(int, const std::string&) {
    errno = EOPNOTSUPP;
    return false;
}

}  // namespace os
