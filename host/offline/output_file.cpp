// The files a headless run writes, under a temporary name until whole.
#include "host/offline/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {

namespace {

// The PID in a temporary's name after its ".NAME." prefix: digits, an optional "-N", a dot and
// a role of letters; 0 when the rest of the name is not that.
pid_t temporary_pid(const std::string& rest) {
    std::size_t i = 0;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    if (i == 0 || i > 9) return 0;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, i)));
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

bool process_lives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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

int open_temporary(const std::string& path, const char* role, std::string& temporary, std::string& why) {
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + p.filename().string() + "." + std::to_string(::getpid()) +
                           (attempt ? "-" + std::to_string(attempt) : std::string()) + "." + role;
        const std::string candidate = (folder / name).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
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
        ::unlink(temporary.c_str());
        return false;
    }
    return put_in_place(temporary, path, why);
}

bool put_in_place(const std::string& temporary, const std::string& path, std::string& why) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
}

void remove_stale_temporaries(const std::string& path) {
    const std::filesystem::path p(path);
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const std::string prefix = "." + p.filename().string() + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t pid = temporary_pid(name.substr(prefix.size()));
        if (pid <= 0 || pid == ::getpid() || process_lives(pid)) continue;
        std::error_code kind;
        if (!std::filesystem::is_regular_file(it->symlink_status(kind)) || kind) continue;
        std::filesystem::remove(it->path(), kind);
    }
}

}  // namespace host
