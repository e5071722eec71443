// Reading the font's parameter file and evaluating its colour gradient.
#include "tools/font/design.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/dac.h"

namespace tools {

namespace {

constexpr const char* DejaVuDirectory = "/usr/share/fonts/truetype/dejavu/";
constexpr double LevelMax = platform::Rgb6Max;

bool read_int(std::istringstream& in, int& value) { return static_cast<bool>(in >> value); }

bool read_code_point(std::istringstream& in, char32_t& code) {
    std::string word;
    if (!(in >> word) || word.size() < 3 || word.compare(0, 2, "U+") != 0) return false;
    std::size_t used = 0;
    try {
        const unsigned long value = std::stoul(word.substr(2), &used, 16);
        code = static_cast<char32_t>(value);
    } catch (const std::exception&) {
        return false;
    }
    return used == word.size() - 2;
}

}  // namespace

bool parse_font_design(const std::string& text, FontDesign& design, std::string& why) {
    design = FontDesign{};
    std::set<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        bool ok = true;
        if (key == "face") {
            ok = static_cast<bool>(in >> design.face);
        } else if (key == "pixel_size") {
            ok = read_int(in, design.pixel_size) && design.pixel_size > 0;
        } else if (key == "glyph_height") {
            ok = read_int(in, design.glyph_height) && design.glyph_height > 0;
        } else if (key == "space_width") {
            ok = read_int(in, design.space_width) && design.space_width >= 0;
        } else if (key == "accent") {
            ok = read_code_point(in, design.accent);
        } else if (key == "accent_gap") {
            ok = read_int(in, design.accent_gap) && design.accent_gap >= 0;
        } else if (key == "accent_over") {
            ok = static_cast<bool>(in >> design.accent_over);
        } else if (key == "levels") {
            ok = read_int(in, design.levels) && design.levels > 0;
        } else if (key == "gradient") {
            GradientStop stop;
            ok = static_cast<bool>(in >> stop.row >> stop.rgb[0] >> stop.rgb[1] >> stop.rgb[2]) &&
                 std::all_of(stop.rgb.begin(), stop.rgb.end(), [](double v) { return v >= 0 && v <= LevelMax; }) &&
                 (design.gradient.empty() || stop.row > design.gradient.back().row);
            design.gradient.push_back(stop);
        } else {
            why = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
            return false;
        }
        std::string rest;
        if (!ok || (in >> rest)) {
            why = "line " + std::to_string(number) + ": bad value for " + key;
            return false;
        }
        seen.insert(key);
    }
    for (const char* key : {"face", "pixel_size", "glyph_height", "space_width", "accent", "accent_gap",
                            "accent_over", "levels", "gradient"}) {
        if (!seen.count(key)) {
            why = std::string("no ") + key + " given";
            return false;
        }
    }
    return true;
}

bool read_font_design(const std::string& path, FontDesign& design, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!parse_font_design(text.str(), design, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

std::string resolve_face_path(const std::string& face) {
    if (face.find('/') != std::string::npos) return face;
    return DejaVuDirectory + face;
}

std::array<double, 3> gradient_colour(const std::vector<GradientStop>& gradient, double row) {
    if (gradient.empty()) return {0, 0, 0};
    if (row <= gradient.front().row) return gradient.front().rgb;
    if (row >= gradient.back().row) return gradient.back().rgb;
    auto after = std::find_if(gradient.begin(), gradient.end(), [row](const GradientStop& s) { return s.row > row; });
    auto before = std::prev(after);
    const double t = (row - before->row) / (after->row - before->row);
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = before->rgb[i] + (after->rgb[i] - before->rgb[i]) * t;
    return out;
}

}  // namespace tools
