// Reading the operation trace of a program run: one record per JSON line.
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
    std::uint64_t t_us = 0;
    unsigned pos = 0;
    int mode = 0;
    std::string screen;
    std::string dac;
    std::optional<int> code;
    std::uint8_t row() const { return static_cast<std::uint8_t>(pos & 0xFF); }
    std::string name() const { return arg.empty() ? op : op + ":" + arg; }
};

// The value of "key": in one trace line: a quoted string's contents or a bare number.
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
        t.t_us = std::stoull(trace_field(text, "t_us").value_or("0"));
        t.pos = static_cast<unsigned>(std::stoul(trace_field(text, "pos").value_or("0")));
        t.mode = std::stoi(trace_field(text, "mode").value_or("0"));
        t.screen = trace_field(text, "screen").value_or("");
        t.dac = trace_field(text, "dac").value_or("");
        if (auto c = trace_field(text, "code")) t.code = std::stoi(*c);
        lines.push_back(t);
    }
    return lines;
}

}  // namespace test_support
