// The files a headless run writes, under a temporary name until whole.
#include "host/offline/output_file.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/offline/child_process.h"
#include "host/utf8_path.h"

namespace host {

namespace {

// The system's side of a file: paths are UTF-8 on both systems (Windows takes them as wide
// names), new files are not left open in child processes, and a rename replaces its target.
#ifdef _WIN32
std::wstring native(const std::string& path) {
    return utf8_path(path).wstring();
}
int open_new(const std::string& path) {
    return ::_wopen(native(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
void remove_file(const std::string& path) { ::_wunlink(native(path).c_str()); }
bool replace_file(const std::string& from, const std::string& to) {
    if (::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                             : EIO;
    return false;
}
#else
int open_new(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
void remove_file(const std::string& path) { ::unlink(path.c_str()); }
bool replace_file(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
#endif

// The PID in a temporary's name after its ".NAME." prefix: digits, an optional "-N", a dot and
// a role of letters; 0 when the rest of the name is not that.
long long temporary_pid(const std::string& rest) {
    std::size_t i = 0;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    if (i == 0 || i > 9) return 0;
    const long long pid = std::stoll(rest.substr(0, i));
    if (i < rest.size() && rest[i] == '-') {
        const std::size_t from = ++i;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
        if (i == from) return 0;
    }
    if (i >= rest.size() || rest[i] != '.' || i + 1 == rest.size()) return 0;
    for (std::size_t j = i + 1; j < rest.size(); ++j)
        if (!std::isalpha(static_cast<unsigned char>(rest[j]))) return 0;
    return pid;
}

}  // namespace

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string make_temporary(const std::string& path, const char* role, std::string& why) {
    std::string temporary;
    const int fd = open_temporary(path, role, temporary, why);
    if (fd >= 0) ::close(fd);
    return temporary;
}

namespace {

// Tries at most this many names for a temporary, one after another ("-N" after the PID).
constexpr int TemporaryNameAttempts = 100;

// The temporary's name beside path at this attempt: ".NAME.PID[-N].role".
std::string temporary_name(const std::string& path, const char* role, int attempt) {
    const std::filesystem::path p = utf8_path(path);
    const std::string name = "." + path_utf8(p.filename()) + "." + std::to_string(this_process_id()) +
                             (attempt ? "-" + std::to_string(attempt) : std::string()) + "." + role;
    return path_utf8(p.parent_path() / utf8_path(name));
}

}  // namespace

int open_temporary(const std::string& path, const char* role, std::string& temporary, std::string& why) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::string candidate = temporary_name(path, role, attempt);
        const int fd = open_new(candidate);
        if (fd >= 0) {
            temporary = candidate;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    why = std::strerror(errno);
    return -1;
}

bool written_by_rename(const std::string& path) {
#ifdef _WIN32
    // Windows's devices (NUL, CON) are no files in a folder: they are written as they go.
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(native(path)), ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    return !ec && status.type() == std::filesystem::file_type::regular;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
#endif
}

void remove_output_file(const std::string& path) { remove_file(path); }

bool file_id_of(const std::string& path, FileId& id) {
#ifdef _WIN32
    // Windows's stat has no inode: the volume and the file's index say the same.
    const HANDLE h = ::CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!known) return false;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
#endif
}

#ifdef O_TMPFILE
namespace {

// A new file written unnamed in path's folder and given its name only when whole (O_TMPFILE,
// then a link): one change to the folder where a temporary and its rename make three, which is
// most of the cost of --frames' thousands of small files, and nothing to clean up after a
// killed run. A file of that name already is replaced by a rename, the unnamed file linked
// under a temporary name first (its bytes are not written again). Written when true; when
// false with why empty, the folder does not allow it (no O_TMPFILE there, or no /proc).
bool write_unnamed_then_link(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes.data(), bytes.size());
    int error = written ? 0 : errno;
    if (written) {
        // linkat's AT_EMPTY_PATH needs a privilege; the descriptor's name in /proc does not.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const auto link_as = [&](const std::string& name) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!link_as(path)) {
            error = errno;
            std::string temporary;
            for (int attempt = 0; error == EEXIST && attempt < TemporaryNameAttempts; ++attempt) {
                const std::string candidate = temporary_name(path, "part", attempt);
                error = link_as(candidate) ? 0 : errno;
                if (error == 0) temporary = candidate;
            }
            if (temporary.empty()) {
                ::close(fd);
                if (error == ENOENT || error == EPERM || error == EXDEV) return false;
                why = std::strerror(error);
                return false;
            }
            if (::close(fd) != 0) {
                why = std::strerror(errno);
                remove_file(temporary);
                return false;
            }
            return put_in_place(temporary, path, why);
        }
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
        ::unlink(path.c_str());
    }
    if (!written) why = std::strerror(error);
    return written;
}

}  // namespace
#endif

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
#ifdef O_TMPFILE
    why.clear();
    if (write_unnamed_then_link(path, bytes, why)) return true;
    if (!why.empty()) return false;
#endif
    // Written through the descriptor that made the file: opened again with O_TRUNC, ext4
    // would take it for a file rewritten in place and put it on disk at its close.
    std::string temporary;
    const int fd = open_temporary(path, "part", temporary, why);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes.data(), bytes.size());
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        why = std::strerror(error);
        remove_file(temporary);
        return false;
    }
    return put_in_place(temporary, path, why);
}

bool put_in_place(const std::string& temporary, const std::string& path, std::string& why) {
    if (replace_file(temporary, path)) return true;
    why = std::strerror(errno);
    remove_file(temporary);
    return false;
}

void remove_stale_temporaries(const std::string& path) {
    const std::filesystem::path p = utf8_path(path);
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const std::string prefix = "." + path_utf8(p.filename()) + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_utf8(it->path().filename());
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const long long pid = temporary_pid(name.substr(prefix.size()));
        if (pid <= 0 || pid == this_process_id() || process_lives(pid)) continue;
        std::error_code kind;
        if (!std::filesystem::is_regular_file(it->symlink_status(kind)) || kind) continue;
        std::filesystem::remove(it->path(), kind);
    }
}

}  // namespace host
