// Files on POSIX: names are bytes (UTF-8 as the programs take them) handed to the calls as they are.
#include "os/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace os {

namespace {

FileId id_from(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* open_regular_file_for_reading(const std::string& path) {
    // Not blocking in the open keeps a FIFO from stalling here before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
}

std::FILE* open_for_writing_unless_stopped(const std::string& path, bool (*stop_asked)(),
                                           const std::function<void()>& waiting) {
    // Not blocking in the open: a FIFO without a reader answers ENXIO at once, and is tried
    // again until a reader comes or the run is stopped.
    constexpr auto TryEvery = std::chrono::milliseconds(5);
    bool told = false;
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666)) < 0) {
        if (errno == EINTR) continue;
        if (errno != ENXIO) return nullptr;
        if (!told && waiting) waiting();
        told = true;
        if (stop_asked && stop_asked()) {
            errno = EINTR;
            return nullptr;
        }
        std::this_thread::sleep_for(TryEvery);
    }
    // The writes wait for the reader as any writes do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
    return f;
}

std::FILE* open_standard_output() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
    return f;
}

void fail_writes_past_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

std::string write_target(const std::string& path) {
    // As many links as the system follows in one name before it says ELOOP.
    constexpr int MostLinks = 40;
    // A device or a pipe is opened through its links as they are: a link of /proc names it
    // by no path of a folder.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return path;
    std::string at = path;
    for (int i = 0; i < MostLinks; ++i) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) return at;
        const std::string to(target, static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        // A relative link is read from the folder it lies in.
        at = to.front() == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    return path;
}

int open_new_file(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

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

bool close_file(int fd) { return ::close(fd) == 0; }

bool replace_file(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

FileKind file_kind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

bool file_id_of(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = id_from(st);
    return true;
}

bool regular_file_id(std::FILE* file, FileId& id) {
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = id_from(st);
    return true;
}

bool own_regular_file_id(const std::string& path, FileId& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = id_from(st);
    return true;
}

int open_unnamed_file(const std::string& folder) {
#ifdef O_TMPFILE
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool link_unnamed_file(int fd, const std::string& path) {
#ifdef AT_EMPTY_PATH
    // The descriptor itself, which Linux allows for a file its opener made since 6.10 (before,
    // only with a privilege): no walk through /proc for each of --frames' thousands of files.
    // Refused once, it is not asked again.
    static std::atomic<bool> empty_path_refused{false};
    if (!empty_path_refused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        empty_path_refused.store(true, std::memory_order_relaxed);
    }
#endif
    // The descriptor's name in /proc needs no privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace os
