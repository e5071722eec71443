// The run's outputs: cleared for a quiet pass, refused where they would destroy an input or
// each other.
#include "host/outputs.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "host/offline/output_file.h"
#include "os/files.h"
#include "os/utf8.h"
#include "runtime/data_set.h"

namespace host {

using os::FileId;
using os::file_id_of;
using os::path_utf8;
using os::utf8_path;

namespace {

// A file as the run finds it: the file itself (device and inode) where one is there, and its
// path made absolute and free of "..", symbolic links followed. The path is looked up only
// when asked for: two files that are there are told apart by their ids, and the lookup costs
// a call to the system for every folder on the way, for each of the data set's files.
class FileIdentity {
public:
    explicit FileIdentity(const std::filesystem::path& p) : given_(p) { exists_ = file_id_of(path_utf8(p), id_); }
    const std::filesystem::path& path() const {
        if (!path_) {
            std::error_code ec;
            path_ = std::filesystem::weakly_canonical(std::filesystem::absolute(given_, ec), ec);
            if (ec) path_ = given_.lexically_normal();
        }
        return *path_;
    }
    bool same_as(const FileIdentity& other) const {
        if (exists_ && other.exists_) return id_ == other.id_;
        return path() == other.path();
    }

private:
    std::filesystem::path given_;
    bool exists_ = false;
    FileId id_;
    mutable std::optional<std::filesystem::path> path_;
};

// One place an output writes, under the option that names it: a file named, a frames' folder,
// or a frame already in one.
struct OutputFile {
    enum Role : std::uint8_t { Named, FramesFolder, FrameThere };
    const char* option;
    std::string path;
    Role role = Named;
};

bool is_frame_name(const std::string& name) {
    return name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png");
}

// The outputs' places: the frames' folders first, then the files named, then the frames
// already in the folders, which are overwritten in turn. Standard output ("-") is no place.
std::vector<OutputFile> output_files(const RunOptions& options) {
    std::vector<OutputFile> files;
    for (const Output& o : Outputs)
        if (o.kind == OutputKind::Frames && !(options.*o.path).empty())
            files.push_back({o.option, options.*o.path, OutputFile::FramesFolder});
    for (const Output& o : Outputs)
        if (o.kind == OutputKind::File && !(options.*o.path).empty() && options.*o.path != StandardOutput)
            files.push_back({o.option, options.*o.path});
    for (const Output& o : Outputs) {
        if (o.kind != OutputKind::Frames || (options.*o.path).empty()) continue;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(utf8_path(options.*o.path), ec), end; !ec && it != end; it.increment(ec))
            if (is_frame_name(path_utf8(it->path().filename())))
                files.push_back({o.option, path_utf8(it->path()), OutputFile::FrameThere});
    }
    return files;
}

// The folder the run reads its data from, made absolute with its links followed; none when no
// data set lies there (a run that finds none writes where it likes, and fails on its first file).
std::optional<std::filesystem::path> data_folder(const RunOptions& options) {
    const std::filesystem::path data = options.data_dir.empty() ? std::filesystem::path(".") : utf8_path(options.data_dir);
    bool holds = false;
    FileId id;
    for (std::string_view name : runtime::DataSetFiles) holds = holds || file_id_of(path_utf8(data / name), id);
    if (!holds) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(data, ec);
    if (ec) return std::nullopt;
    return folder;
}

// Whether path lies in folder or in one of the folders under it.
bool lies_in(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

}  // namespace

const char* const StandardOutput = "-";

void remove_stale_temporaries_of(const RunOptions& options) {
    for (const Output& o : Outputs) {
        const std::string& path = options.*o.path;
        if (path.empty() || path == StandardOutput) continue;
        // A frame's temporary lies in the frames' folder, a file's beside it.
        const std::string folder = o.kind == OutputKind::Frames ? path : path_utf8(utf8_path(os::write_target(path)).parent_path());
        remove_stale_temporaries_in(folder);
    }
}

bool output_folder_missing(const char* program, const RunOptions& options) {
    for (const Output& o : Outputs) {
        const std::string& path = options.*o.path;
        if (path.empty() || path == StandardOutput) continue;
        // A frames' folder is made, not the folders it lies in.
        const std::filesystem::path folder = utf8_path(os::write_target(path)).parent_path();
        std::error_code ec;
        if (folder.empty() || std::filesystem::is_directory(folder, ec)) continue;
        std::cerr << program << ": cannot write " << o.option << " " << path << ": there is no folder " << path_utf8(folder)
                  << "\n";
        return true;
    }
    return false;
}

void clear_outputs(RunOptions& options) {
    for (const Output& o : Outputs) (options.*o.path).clear();
    options.length_pass = false;
}

std::string needs_headless_message() {
    std::vector<const char*> named;
    for (const Output& o : Outputs)
        if (o.run == OutputRun::NeedsHeadless) named.push_back(o.option);
    std::string text;
    for (std::size_t i = 0; i < named.size(); ++i)
        text += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + std::string(named[i]);
    return text + (named.size() > 1 ? " need --headless" : " needs --headless");
}

// An output that is one of the run's inputs would destroy it before it is read, and two
// outputs at one place leave only one of them: both are refused before anything is written.
// The data folder is an input whole: its files that a run does not read belong to the data set.
bool outputs_clash(const char* program, const RunOptions& options) {
    const std::vector<OutputFile> outputs = output_files(options);
    const std::filesystem::path data = options.data_dir.empty() ? std::filesystem::path(".") : utf8_path(options.data_dir);
    const std::optional<std::filesystem::path> data_whole = data_folder(options);
    std::vector<FileIdentity> inputs;
    for (std::string_view name : runtime::DataSetFiles) inputs.emplace_back(data / name);
    std::vector<FileIdentity> seen;
    for (const OutputFile& o : outputs) {
        const FileIdentity out(utf8_path(o.path));
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (out.same_as(inputs[i])) {
                std::cerr << program << ": " << o.option << " " << o.path << " is the data file "
                          << path_utf8(data / runtime::DataSetFiles[i]) << " the run reads\n";
                return true;
            }
        if (data_whole && lies_in(out.path(), *data_whole)) {
            std::cerr << program << ": " << o.option << " " << o.path << " is in the data folder " << path_utf8(*data_whole)
                      << ", which the run reads\n";
            return true;
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // A file named as a frame in a frames' folder is one of its frames.
            const std::filesystem::path named = utf8_path(o.path);
            const bool a_frame = outputs[i].role == OutputFile::FramesFolder && o.role == OutputFile::Named &&
                                 is_frame_name(path_utf8(named.filename())) &&
                                 FileIdentity(named.has_parent_path() ? named.parent_path() : std::filesystem::path("."))
                                     .same_as(seen[i]);
            if (a_frame) {
                std::cerr << program << ": " << o.option << " " << o.path << " is a frame that " << outputs[i].option << " "
                          << outputs[i].path << " writes\n";
                return true;
            }
            if (out.same_as(seen[i])) {
                std::cerr << program << ": " << outputs[i].option << " " << outputs[i].path << " and " << o.option << " "
                          << o.path << " are the same file\n";
                return true;
            }
        }
        seen.push_back(out);
    }
    return false;
}

}  // namespace host
