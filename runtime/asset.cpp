// Data files through one remembered handle, and the raw picture loader.
#include "runtime/asset.h"

#include <iostream>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/trace.h"
#include "runtime/palette.h"

namespace runtime {

namespace {

std::uint16_t g_handle = 0;
// The file open now and what its reads asked for and got: a raw file has no header to say
// that it was cut, only the bytes that did not come.
std::string g_name;
std::uint32_t g_wanted = 0;
std::uint32_t g_got = 0;
// A data file the program cannot do without is missing: that is a failed run.
constexpr int MissingFileExitCode = 1;

std::uint32_t read_counted(std::uint8_t* destination, std::uint32_t count) {
    const std::uint32_t n = machine::dos_read(g_handle, destination, count);
    g_wanted += count;
    g_got += n;
    return n;
}

}  // namespace

void missing_data_file(const char* name) {
    // The dollar sign ends the string for the DOS print call; the standard error text goes without
    // it.
    std::string message = std::string("Cannot open data file ") + name + "\r\n$";
    machine::print_string(message.c_str());
    std::cerr << "Cannot open data file " << name << "\n";
    machine::end_program(MissingFileExitCode);
}

std::uint16_t open_asset(const char* name) {
    auto handle = machine::dos_open(name);
    if (!handle) missing_data_file(name);
    g_handle = *handle;
    g_name = name;
    g_wanted = 0;
    g_got = 0;
    return g_handle;
}

void read_asset(std::uint8_t* destination, std::uint32_t count) { read_counted(destination, count); }

void read_asset_to_screen(std::uint16_t offset, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t n = read_counted(bytes.data(), count);
    machine::write_block(offset, bytes.data(), n);
}

void read_asset_to_text(std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t n = read_counted(bytes.data(), count);
    for (std::uint32_t i = 0; i < n; ++i) machine::text_poke(static_cast<std::uint16_t>(i), bytes[i]);
}

void close_asset() { machine::dos_close(g_handle); }

void close_raw_asset(RawFile kind) {
    close_asset();
    if (g_got >= g_wanted) return;
    const char* what = kind == RawFile::Picture ? "picture" : "screen";
    std::cerr << (kind == RawFile::Picture ? "picture " : "text screen ") << g_name << ": ";
    if (g_got == 0)
        std::cerr << "it is empty; the " << what;
    else
        std::cerr << g_got << (g_got == 1 ? " byte" : " bytes") << ", shorter than the " << g_wanted
                  << " the scene reads; the rest of the " << what;
    std::cerr << " will be missing or wrong\n";
}

void load_raw_to_buffer(const char* name) {
    open_asset(name);
    read_asset(work_buffer.data(), WorkBufferBytes);
    close_raw_asset(RawFile::Picture);
    machine::trace("load_raw_to_buffer", std::string_view(name));
}

}  // namespace runtime
