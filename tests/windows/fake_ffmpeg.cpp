// A stand-in for the ffmpeg program in the recording's tests, built for Linux and for Windows
// alike: it writes what it was given (the bytes on its standard input, the files it was told to
// read, the arguments) as sums into the file it was told to make, so that two recordings can be
// compared whole without an encoder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

struct Sum {
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t count = 0;
    void add(const unsigned char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        count += n;
    }
};

std::FILE* open_file(const std::string& utf8, const char* mode) {
#ifdef _WIN32
    std::wstring name(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, name.data(), static_cast<int>(name.size()));
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(name.c_str(), wide_mode.c_str());
#else
    return std::fopen(utf8.c_str(), mode);
#endif
}

bool sum_stream(std::FILE* in, Sum& sum) {
    unsigned char room[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(room, 1, sizeof room, in)) > 0) sum.add(room, n);
    return !std::ferror(in);
}

// "file:./x" and "file:/x" as the recording spells its paths; the name itself otherwise.
std::string file_of(const std::string& arg) { return arg.rfind("file:", 0) == 0 ? arg.substr(5) : arg; }

int run(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    std::string report = "args";
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        // The files named are the run's temporaries, whose names differ from run to run.
        const bool file = args[i].rfind("file:", 0) == 0;
        report += " " + (file ? std::string("FILE") : args[i]);
    }
    report += "\n";
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-i") continue;
        Sum sum;
        if (args[i + 1] == "pipe:0") {
#ifdef _WIN32
            _setmode(_fileno(stdin), _O_BINARY);
#endif
            if (!sum_stream(stdin, sum)) return 3;
        } else {
            std::FILE* in = open_file(file_of(args[i + 1]), "rb");
            if (in == nullptr || !sum_stream(in, sum)) return 4;
            std::fclose(in);
        }
        char line[64];
        std::snprintf(line, sizeof line, "input %llu %016llx\n", static_cast<unsigned long long>(sum.count),
                      static_cast<unsigned long long>(sum.hash));
        report += line;
    }
    std::FILE* out = open_file(file_of(args.back()), "wb");
    if (out == nullptr) return 5;
    const bool written = std::fwrite(report.data(), 1, report.size(), out) == report.size();
    return std::fclose(out) == 0 && written ? 0 : 6;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, a.data(), static_cast<int>(a.size()), nullptr, nullptr);
        a.pop_back();
        args.push_back(a);
    }
    return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
