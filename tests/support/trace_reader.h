// Reading the programs' operation traces back in tests: one record per JSON line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct TraceLine {
    std::string op;
    std::string arg;  // text or number as written, empty when absent
    unsigned pos = 0;
    std::uint64_t t_us = 0;
    int mode = 19;
    std::string screen;  // hash of the Screen's 64000 bytes
    std::string dac;
    std::string text;    // text mode only
    std::string cursor;  // text mode only, as written: "15,4"
    std::optional<int> code;
    std::uint8_t row() const { return static_cast<std::uint8_t>(pos & 0xFF); }
    std::uint8_t song_position() const { return static_cast<std::uint8_t>(pos >> 8); }
    // A name, or name:argument, as the scripts' sequences are written.
    std::string step() const { return arg.empty() ? op : op + ":" + arg; }
};

// The value of "key": in one trace line: a quoted string's contents, a bare number, or the
// inside of an array.
inline std::optional<std::string> trace_field(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const auto at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + tag.size();
    if (line[i] == '"') {
        std::string value;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\') ++i;
            value += line[i];
        }
        return value;
    }
    if (line[i] == '[') {
        const auto end = line.find(']', i);
        return line.substr(i + 1, end - i - 1);
    }
    const auto end = line.find_first_of(",}", i);
    return line.substr(i, end - i);
}

inline std::vector<TraceLine> read_trace(const std::filesystem::path& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        TraceLine t;
        t.op = trace_field(text, "op").value_or("");
        t.arg = trace_field(text, "arg").value_or("");
        t.pos = static_cast<unsigned>(std::stoul(trace_field(text, "pos").value_or("0")));
        t.t_us = std::stoull(trace_field(text, "t_us").value_or("0"));
        t.mode = std::stoi(trace_field(text, "mode").value_or("19"));
        t.screen = trace_field(text, "screen").value_or("");
        t.dac = trace_field(text, "dac").value_or("");
        t.text = trace_field(text, "text").value_or("");
        t.cursor = trace_field(text, "cursor").value_or("");
        if (auto c = trace_field(text, "code")) t.code = std::stoi(*c);
        lines.push_back(t);
    }
    return lines;
}

}  // namespace test_support
