// Code page 437 to and from Unicode, and the UTF-8 the screen sources are written in.
#include "tools/screens/cp437.h"

#include "machine/cp437.h"

#include <array>
#include <map>

namespace tools {

namespace {

constexpr const auto& Cp437 = machine::Cp437ToUnicode;

// Characters that look the same as one the code page has, under another Unicode name.
const std::map<char32_t, std::uint8_t> LookAlikes = {
    {0x03B2, 0xE1},  // Greek beta, drawn as the sharp s
    {0x03BC, 0xE6},  // Greek mu, as the micro sign
    {0x2211, 0xE4},  // n-ary summation, as capital sigma
    {0x2126, 0xEA},  // ohm sign, as capital omega
    {0x2205, 0xED},  // empty set, as phi
    {0x2208, 0xEE},  // element of, as epsilon
};

constexpr std::uint8_t Utf8Continuation = 0x80;
constexpr std::uint8_t Utf8ContinuationMask = 0xC0;
constexpr char32_t Utf8OneByteMax = 0x7F;
constexpr char32_t Utf8TwoByteMax = 0x7FF;
constexpr char32_t Utf8ThreeByteMax = 0xFFFF;
constexpr char32_t UnicodeMax = 0x10FFFF;

}  // namespace

char32_t cp437_to_unicode(std::uint8_t c) { return Cp437[c]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t u) {
    if (u == 0) return std::nullopt;
    for (std::size_t c = 1; c < Cp437.size(); ++c)
        if (Cp437[c] == u) return static_cast<std::uint8_t>(c);
    if (auto it = LookAlikes.find(u); it != LookAlikes.end()) return it->second;
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t u) {
    if (u <= Utf8OneByteMax) {
        out.push_back(static_cast<char>(u));
    } else if (u <= Utf8TwoByteMax) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(Utf8Continuation | (u & 0x3F)));
    } else if (u <= Utf8ThreeByteMax) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(Utf8Continuation | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(Utf8Continuation | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(Utf8Continuation | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(Utf8Continuation | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(Utf8Continuation | (u & 0x3F)));
    }
}

std::optional<char32_t> next_utf8(const std::string& text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    int extra = 0;
    char32_t u = 0;
    char32_t least = 0;  // the smallest value that needs this many bytes: shorter forms are malformed
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, u = lead & 0x1F, least = Utf8OneByteMax + 1;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, u = lead & 0x0F, least = Utf8TwoByteMax + 1;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, u = lead & 0x07, least = Utf8ThreeByteMax + 1;
    } else {
        return std::nullopt;
    }
    if (at + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]);
        if ((b & Utf8ContinuationMask) != Utf8Continuation) return std::nullopt;
        u = (u << 6) | (b & 0x3F);
    }
    if (u < least || u > UnicodeMax) return std::nullopt;
    at += static_cast<std::size_t>(extra) + 1;
    return u;
}

}  // namespace tools
