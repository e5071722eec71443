// The run's outputs: cleared for a quiet pass, refused where they would destroy an input or
// each other.
#include "host/outputs.h"

#include <filesystem>
#include <iostream>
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

// A file as the run finds it: its path made absolute and free of "..", symbolic links
// followed, and the file itself (device and inode) where one is there.
struct FileIdentity {
    std::filesystem::path path;
    bool exists = false;
    FileId id;

    explicit FileIdentity(const std::filesystem::path& p) {
        std::error_code ec;
        path = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
        if (ec) path = p.lexically_normal();
        exists = file_id_of(path_utf8(p), id);
    }
    bool same_as(const FileIdentity& other) const {
        if (exists && other.exists) return id == other.id;
        return path == other.path;
    }
};

// One file an output writes, under the option that names it.
struct OutputFile {
    const char* option;
    std::string path;
};

bool is_frame_name(const std::string& name) {
    return name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png");
}

// The files the outputs will write: those named first, then the frames already in their
// folder, which are overwritten in turn.
std::vector<OutputFile> output_files(const RunOptions& options) {
    std::vector<OutputFile> files;
    for (const Output& o : Outputs)
        if (o.kind == OutputKind::File && !(options.*o.path).empty()) files.push_back({o.option, options.*o.path});
    for (const Output& o : Outputs) {
        if (o.kind != OutputKind::Frames || (options.*o.path).empty()) continue;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(utf8_path(options.*o.path), ec), end; !ec && it != end; it.increment(ec))
            if (is_frame_name(path_utf8(it->path().filename()))) files.push_back({o.option, path_utf8(it->path())});
    }
    return files;
}

}  // namespace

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
bool outputs_clash(const char* program, const RunOptions& options) {
    const std::vector<OutputFile> outputs = output_files(options);
    const std::filesystem::path data = options.data_dir.empty() ? std::filesystem::path(".") : utf8_path(options.data_dir);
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
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (out.same_as(seen[i])) {
                std::cerr << program << ": " << outputs[i].option << " " << outputs[i].path << " and " << o.option << " "
                          << o.path << " are the same file\n";
                return true;
            }
        seen.push_back(out);
    }
    return false;
}

}  // namespace host
