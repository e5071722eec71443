// The page's arguments: the few options its address asks for (index.html passes them), read
// without the programs' command line and its help, which the page would only carry unused.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "host/command_line.h"

namespace host {

namespace {

// The options as the programs spell them; each takes one value.
enum class PageOption { Data, Start, Chapter, Trace };

struct Known {
    const char* name;
    PageOption option;
};

constexpr Known KnownOptions[] = {
    {"--data", PageOption::Data},
    {"--start", PageOption::Start},
    {"--chapter", PageOption::Chapter},
    {"--trace", PageOption::Trace},
};

std::optional<int> usage(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return UsageExitCode;
}

// A chapter's number as a person writes it: decimal digits only, from 1 to count.
bool chapter_number(const std::string& text, std::size_t count, std::size_t& n) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::stoul(text);
    return n >= 1 && n <= count;
}

}  // namespace

std::optional<int> parse_page_arguments(const char* program, std::size_t chapter_count, int argc, char** argv,
                                        CommandLine& line) {
    RunOptions& options = line.options;
    options.time_limit_s = DefaultTimeLimitS;
    options.title = program;
    bool given[std::size(KnownOptions)] = {};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        bool has_value = false;
        if (const auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word.resize(equals);
            has_value = true;
        }
        std::size_t k = 0;
        while (k < std::size(KnownOptions) && word != KnownOptions[k].name) ++k;
        if (k == std::size(KnownOptions) || (KnownOptions[k].option == PageOption::Chapter && chapter_count < 2))
            return usage(program, "the page takes --data, --start, --chapter and --trace, not " + word);
        if (given[k]) return usage(program, word + " is given twice");
        given[k] = true;
        if (!has_value) {
            if (i + 1 >= argc) return usage(program, word + " needs a value");
            value = argv[++i];
        }
        switch (KnownOptions[k].option) {
        case PageOption::Data: options.data_dir = value; break;
        case PageOption::Start: line.start = value; break;
        case PageOption::Chapter:
            if (!chapter_number(value, chapter_count, line.only))
                return usage(program, "--chapter: not a chapter from 1 to " + std::to_string(chapter_count) + ": " + value);
            break;
        case PageOption::Trace:
            if (value.empty()) return usage(program, "--trace: an empty path names no file");
            options.trace_path = value;
            break;
        }
    }
    return std::nullopt;
}

}  // namespace host
