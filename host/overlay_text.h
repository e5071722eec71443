// The overlay's text, the window's and the page's alike: where the run stands, what the music
// plays, on which card. Inline, as the window's module and the page each build their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/sound_card.h"
#include "runtime/program.h"

namespace host {

// Minutes, seconds and hundredths.
inline std::string clock_text(std::uint64_t ps) {
    const std::uint64_t hundredths = ps / (machine::PicosPerSecond / 100);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(hundredths / 6000),
                  static_cast<unsigned long long>(hundredths / 100 % 60), static_cast<unsigned long long>(hundredths % 100));
    return text;
}

// `shown_ps`: the moment of the picture shown; `position`: the music's order and row heard.
inline std::vector<std::string> overlay_lines(std::uint64_t shown_ps, std::uint16_t position,
                                              const runtime::Playing& playing) {
    const auto chapters = runtime::chapters();
    std::vector<std::string> lines;
    std::string where = playing.chapter < chapters.size() ? chapters[playing.chapter].program : "";
    if (playing.scene) where += std::string("  ") + playing.scene;
    lines.push_back(where);
    lines.push_back("chapter " + clock_text(shown_ps >= playing.chapter_ps ? shown_ps - playing.chapter_ps : 0) +
                    "  demo " + clock_text(shown_ps));
    char music[48];
    std::snprintf(music, sizeof music, "music order %u row %u", position >> 8, position & 0xFFu);
    lines.push_back(music);
    const machine::CardFormat& card = machine::card_format(machine::sound_card());
    lines.push_back(std::string(card.name) + (card.rate > 0 ? ", " + machine::format_text(card) : std::string()));
    return lines;
}

}  // namespace host
