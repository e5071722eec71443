// The files a headless run writes, under a temporary name until whole.
#include "host/offline/output_file.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "os/child_process.h"
#include "os/files.h"
#include "os/this_process.h"
#include "os/utf8.h"

namespace host {

using os::path_utf8;
using os::remove_file;
using os::utf8_path;

namespace {

// The roles a temporary of a run has: a file's whole bytes, a recording's picture and its music.
constexpr const char* TemporaryRoles[] = {"part", "video", "wav"};

// The PID in a temporary's name, ".NAME.PID.role" or ".NAME.PID-N.role" with a role of these;
// 0 when the name is not that.
long long temporary_pid(const std::string& name) {
    if (name.size() < 2 || name.front() != '.') return 0;
    const std::size_t role_dot = name.rfind('.');
    if (role_dot == 0) return 0;
    const std::string role = name.substr(role_dot + 1);
    if (std::none_of(std::begin(TemporaryRoles), std::end(TemporaryRoles), [&](const char* r) { return role == r; })) return 0;
    const std::size_t pid_dot = name.rfind('.', role_dot - 1);
    // A NAME of one byte at least between the first dot and the PID's.
    if (pid_dot == std::string::npos || pid_dot < 2) return 0;
    const std::string id = name.substr(pid_dot + 1, role_dot - pid_dot - 1);
    std::size_t i = 0;
    while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i]))) ++i;
    if (i == 0 || i > 9) return 0;
    if (i < id.size()) {
        if (id[i] != '-' || i + 1 == id.size()) return 0;
        for (std::size_t j = i + 1; j < id.size(); ++j)
            if (!std::isdigit(static_cast<unsigned char>(id[j]))) return 0;
    }
    return std::stoll(id.substr(0, i));
}

}  // namespace

std::string make_temporary(const std::string& path, const char* role, std::string& why) {
    std::string temporary;
    const int fd = open_temporary(path, role, temporary, why);
    if (fd >= 0) os::close_file(fd);
    return temporary;
}

namespace {

// Tries at most this many names for a temporary, one after another ("-N" after the PID).
constexpr int TemporaryNameAttempts = 100;

// The longest name a folder takes on the systems the programs run on (ext4, NTFS: 255).
constexpr std::size_t MostNameBytes = 255;

// The temporary's name beside path at this attempt: ".NAME.PID[-N].role", NAME cut short (at a
// character's start) where the whole would be longer than a name can be.
std::string temporary_name(const std::string& path, const char* role, int attempt) {
    const std::filesystem::path p = utf8_path(path);
    const std::string tail = "." + std::to_string(os::this_process_id()) +
                             (attempt ? "-" + std::to_string(attempt) : std::string()) + "." + role;
    std::string base = path_utf8(p.filename());
    if (1 + base.size() + tail.size() > MostNameBytes) {
        std::size_t keep = MostNameBytes - 1 - tail.size();
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        base.resize(keep);
    }
    return path_utf8(p.parent_path() / utf8_path("." + base + tail));
}

}  // namespace

int open_temporary(const std::string& path, const char* role, std::string& temporary, std::string& why) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        const std::string candidate = temporary_name(path, role, attempt);
        const int fd = os::open_new_file(candidate);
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
    // A device or a pipe (/dev/stdout, a FIFO; NUL and CON on Windows) is no file in a folder.
    const os::FileKind kind = os::file_kind(path);
    return kind == os::FileKind::Regular || kind == os::FileKind::Missing;
}

void remove_output_file(const std::string& path) { remove_file(path); }

namespace {

// A new file written unnamed in path's folder and given its name only when whole (O_TMPFILE,
// then a link): one change to the folder where a temporary and its rename make three, which is
// most of the cost of --frames' thousands of small files, and nothing to clean up after a
// killed run. A file of that name already is replaced by a rename, the unnamed file linked
// under a temporary name first (its bytes are not written again). Written when true; when
// false with why empty, the folder does not allow it (no unnamed files there: not Linux, no
// O_TMPFILE in that file system, or no /proc).
bool write_unnamed_then_link(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    const int fd = os::open_unnamed_file(path_utf8(utf8_path(path).parent_path()));
    if (fd < 0) return false;
    bool written = os::write_all(fd, bytes.data(), bytes.size());
    int error = written ? 0 : errno;
    if (written) {
        const auto link_as = [&](const std::string& name) { return os::link_unnamed_file(fd, name); };
        if (!link_as(path)) {
            error = errno;
            std::string temporary;
            for (int attempt = 0; error == EEXIST && attempt < TemporaryNameAttempts; ++attempt) {
                const std::string candidate = temporary_name(path, "part", attempt);
                error = link_as(candidate) ? 0 : errno;
                if (error == 0) temporary = candidate;
            }
            if (temporary.empty()) {
                os::close_file(fd);
                if (error == ENOENT || error == EPERM || error == EXDEV) return false;
                why = std::strerror(error);
                return false;
            }
            if (!os::close_file(fd)) {
                why = std::strerror(errno);
                remove_file(temporary);
                return false;
            }
            return put_in_place(temporary, path, why);
        }
    }
    if (!os::close_file(fd) && written) {
        written = false;
        error = errno;
        remove_file(path);
    }
    if (!written) why = std::strerror(error);
    return written;
}

}  // namespace

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    why.clear();
    if (write_unnamed_then_link(path, bytes, why)) return true;
    if (!why.empty()) return false;
    // Written through the descriptor that made the file: opened again with O_TRUNC, ext4
    // would take it for a file rewritten in place and put it on disk at its close.
    std::string temporary;
    const int fd = open_temporary(path, "part", temporary, why);
    if (fd < 0) return false;
    bool written = os::write_all(fd, bytes.data(), bytes.size());
    int error = written ? 0 : errno;
    if (!os::close_file(fd) && written) {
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
    if (os::replace_file(temporary, path)) return true;
    why = std::strerror(errno);
    remove_file(temporary);
    return false;
}

void remove_stale_temporaries(const std::string& path) {
    remove_stale_temporaries_in(path_utf8(utf8_path(path).parent_path()));
}

void remove_stale_temporaries_in(const std::string& folder_name) {
    const std::filesystem::path folder = folder_name.empty() ? std::filesystem::path(".") : utf8_path(folder_name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long long pid = temporary_pid(path_utf8(it->path().filename()));
        if (pid <= 0 || pid == os::this_process_id() || os::process_lives(pid)) continue;
        std::error_code kind;
        if (!std::filesystem::is_regular_file(it->symlink_status(kind)) || kind) continue;
        std::filesystem::remove(it->path(), kind);
    }
}

}  // namespace host
