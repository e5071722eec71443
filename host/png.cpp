// PNG reading and writing on libpng; the frames' fast PNGs on libdeflate where the build has
// it.
#include "host/png.h"

#include <png.h>

#if defined(DEMO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "os/files.h"

namespace host {

namespace {

// Writes the image to a file opened by its UTF-8 name, as every file the programs write: the
// bytes checked to the close, and no cut file left when that failed (a device written to is
// left as it is).
bool write_image(const std::string& path, png_image& image, const void* pixels, int row_bytes, const void* colormap) {
    std::FILE* file = os::open_file(path, "wb");
    if (file == nullptr) return false;
    bool ok = png_image_write_to_stdio(&image, file, 0, pixels, row_bytes, colormap) != 0;
    png_image_free(&image);
    ok = std::fclose(file) == 0 && ok;
    if (!ok && os::file_kind(path) == os::FileKind::Regular) os::remove_file(path);
    return ok;
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return write_image(path, image, rgb, width * 3, nullptr);
}

bool write_png_indexed(const std::string& path, int width, int height, const std::uint8_t* indices,
                       const std::array<std::uint8_t, 768>& palette8) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return write_image(path, image, indices, width, palette8.data());
}

namespace {

// The image data laid out as PNG's rows: each row after its filter byte, 0 (none). One buffer
// for each thread that encodes, kept: a frame's worth made new each time would be a fresh
// allocation, zeroed by the system, for every picture.
std::vector<std::uint8_t>& row_buffer(std::size_t row_bytes, int height) {
    thread_local std::vector<std::uint8_t> rows;
    rows.resize((row_bytes + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) rows[(row_bytes + 1) * y] = 0;
    return rows;
}

// The colours of a picture of at most 256, in the order met, each pixel as its index in
// `rows` (laid out as row_buffer's). False as soon as a 257th colour turns up.
bool index_colours(const std::uint32_t* pixels, int width, int height, std::uint8_t* rows,
                   std::vector<std::uint32_t>& palette) {
    constexpr std::size_t Slots = 1024;  // a power of two, well above 256 for few collisions
    constexpr std::uint32_t Empty = 0xFFFFFFFF;
    std::array<std::uint32_t, Slots> colour;
    std::array<std::uint8_t, Slots> index{};
    colour.fill(Empty);
    palette.clear();
    std::uint32_t last = Empty;
    std::uint8_t last_index = 0;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows + (static_cast<std::size_t>(width) + 1) * static_cast<std::size_t>(y) + 1;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = *pixels++ & 0xFFFFFF;
            if (c != last) {
                std::size_t slot = (c * 2654435761u) >> 22 & (Slots - 1);
                while (colour[slot] != Empty && colour[slot] != c) slot = (slot + 1) & (Slots - 1);
                if (colour[slot] == Empty) {
                    if (palette.size() == 256) return false;
                    colour[slot] = c;
                    index[slot] = static_cast<std::uint8_t>(palette.size());
                    palette.push_back(c);
                }
                last = c;
                last_index = index[slot];
            }
            row[x] = last_index;
        }
    }
    return true;
}

// IHDR's colour types.
constexpr std::uint8_t PaletteColours = 3;
constexpr std::uint8_t RgbColours = 2;

#if defined(DEMO_HAVE_LIBDEFLATE)

// The fast PNG's chunks are written here, the image data one zlib stream in one IDAT, deflated
// at libdeflate's fastest level. Its bytes are not those libpng makes; its pixels are. (ISA-L
// deflates these pictures three times as fast, but made other bytes for the same picture from
// one run to the next on this project's machines, under load, and a frame's bytes must be the
// same in every run.)
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t length) {
    return static_cast<std::uint32_t>(libdeflate_crc32(0, data, length));
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool append_zlib_stream(const std::vector<std::uint8_t>& rows, std::vector<std::uint8_t>& out) {
    // One for each encoder thread, kept: making one sets up tables of some hundred kilobytes.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) return false;
    const std::size_t at = out.size();
    out.resize(at + libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const std::size_t made =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), out.data() + at, out.size() - at);
    out.resize(at + made);
    return made != 0;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk's length and type, its data put after them by the caller, then its length and CRC.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char* type) {
    const std::size_t at = out.size();
    put_u32(out, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}
void end_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
    const auto length = static_cast<std::uint32_t>(out.size() - at - 8);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    put_u32(out, crc32_of(out.data() + at + 4, length + 4));
}

// The signature, the header and, for a palette, the palette of `entries` colours (0x00RRGGBB).
void write_head(int width, int height, std::uint8_t colour_type, const std::uint32_t* palette, std::size_t entries,
                std::vector<std::uint8_t>& out) {
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(Signature, Signature + 8);
    std::size_t at = begin_chunk(out, "IHDR");
    put_u32(out, static_cast<std::uint32_t>(width));
    put_u32(out, static_cast<std::uint32_t>(height));
    // 8 bits, the colour type, deflate, filters chosen a row at a time, no interlace.
    const std::uint8_t header[5] = {8, colour_type, 0, 0, 0};
    out.insert(out.end(), header, header + 5);
    end_chunk(out, at);
    if (colour_type != PaletteColours) return;
    at = begin_chunk(out, "PLTE");
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t c = palette[i];
        out.insert(out.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    }
    end_chunk(out, at);
}

// The rows (laid out as row_buffer's) as the chunks after the head: IDAT and IEND, at the end
// of out.
bool write_image_data(int, int, std::uint8_t, const std::vector<std::uint8_t>& rows, std::vector<std::uint8_t>& out) {
    const std::size_t at = begin_chunk(out, "IDAT");
    if (!append_zlib_stream(rows, out)) return false;
    end_chunk(out, at);
    end_chunk(out, begin_chunk(out, "IEND"));
    return true;
}

#else

// libpng hands over each piece of the file here; the io pointer is the output vector given to
// png_set_write_fn.
void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A null flush function would make libpng use its default, which takes the io pointer for a FILE*.
void no_flush(png_structp) {}

struct WriteStruct {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
};

// Sets up libpng to write into out a PNG of the fast kind (the fastest zlib level, no filters).
void set_up_fast(WriteStruct& w, int width, int height, std::uint8_t colour_type, const std::uint32_t* palette,
                 std::size_t entries, std::vector<std::uint8_t>& out) {
    png_set_write_fn(w.png, &out, append_to_vector, no_flush);
    png_set_compression_level(w.png, 1);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (colour_type != PaletteColours) return;
    std::vector<png_color> colours(entries);
    for (std::size_t i = 0; i < entries; ++i)
        colours[i] = png_color{static_cast<png_byte>(palette[i] >> 16), static_cast<png_byte>(palette[i] >> 8),
                               static_cast<png_byte>(palette[i])};
    png_set_PLTE(w.png, w.info, colours.data(), static_cast<int>(entries));
}

void write_head(int width, int height, std::uint8_t colour_type, const std::uint32_t* palette, std::size_t entries,
                std::vector<std::uint8_t>& out) {
    out.clear();
    WriteStruct w;
    if (!w.info) return;
    if (setjmp(png_jmpbuf(w.png))) return out.clear();
    set_up_fast(w, width, height, colour_type, palette, entries, out);
    png_write_info(w.png, w.info);
}

// The image data as libpng writes it: the PNG made whole (in a full palette of black, which
// the image data does not see), from its first IDAT chunk on.
bool write_image_data(int width, int height, std::uint8_t colour_type, const std::vector<std::uint8_t>& rows_data,
                      std::vector<std::uint8_t>& out) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * (colour_type == PaletteColours ? 1 : 3);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rows_data.data()) + y * (row_bytes + 1) + 1;
    const std::array<std::uint32_t, 256> black{};
    std::vector<std::uint8_t> whole;
    {
        WriteStruct w;
        if (!w.info) return false;
        if (setjmp(png_jmpbuf(w.png))) return false;
        set_up_fast(w, width, height, colour_type, black.data(), black.size(), whole);
        png_write_info(w.png, w.info);
        png_write_image(w.png, rows.data());
        png_write_end(w.png, w.info);
    }
    for (std::size_t at = 8; at + 8 <= whole.size();) {
        if (std::memcmp(whole.data() + at + 4, "IDAT", 4) == 0) {
            out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end());
            return true;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(whole[at]) << 24 | static_cast<std::uint32_t>(whole[at + 1]) << 16 |
                                     static_cast<std::uint32_t>(whole[at + 2]) << 8 | whole[at + 3];
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

#endif

}  // namespace

bool encode_png_fast(int width, int height, const std::uint32_t* pixels, std::vector<std::uint8_t>& out) {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t>& rows = row_buffer(static_cast<std::size_t>(width), height);
    if (index_colours(pixels, width, height, rows.data(), palette)) {
        write_head(width, height, PaletteColours, palette.data(), palette.size(), out);
        return !out.empty() && write_image_data(width, height, PaletteColours, rows, out);
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t>& rgb_rows = row_buffer(row_bytes, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgb_rows.data() + (row_bytes + 1) * static_cast<std::size_t>(y) + 1;
        for (int x = 0; x < width; ++x, ++pixels) {
            row[x * 3] = static_cast<std::uint8_t>(*pixels >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(*pixels >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(*pixels);
        }
    }
    write_head(width, height, RgbColours, nullptr, 0, out);
    return !out.empty() && write_image_data(width, height, RgbColours, rgb_rows, out);
}

int palette_entries_used(const std::uint8_t* indices, std::size_t count) {
    // Sixteen at a time: it runs on the demo's own thread for each new picture, and the plain
    // loop is not vectorised at -O2.
    using Lanes = std::uint8_t __attribute__((vector_size(16)));
    Lanes highest_lanes{};
    std::size_t i = 0;
    for (; i + sizeof(Lanes) <= count; i += sizeof(Lanes)) {
        Lanes lanes;
        std::memcpy(&lanes, indices + i, sizeof lanes);
        highest_lanes = highest_lanes > lanes ? highest_lanes : lanes;
    }
    std::uint8_t highest = 0;
    for (std::size_t lane = 0; lane < sizeof(Lanes); ++lane) highest = std::max(highest, highest_lanes[lane]);
    for (; i < count; ++i) highest = std::max(highest, indices[i]);
    return highest + 1;
}

void png_head_indexed(int width, int height, const std::array<std::uint32_t, 256>& colours, int entries,
                      std::vector<std::uint8_t>& out) {
    write_head(width, height, PaletteColours, colours.data(), static_cast<std::size_t>(entries), out);
}

bool encode_png_image_data(int width, int height, const std::uint8_t* indices, std::vector<std::uint8_t>& out) {
    const auto row_bytes = static_cast<std::size_t>(width);
    std::vector<std::uint8_t>& rows = row_buffer(row_bytes, height);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        std::memcpy(rows.data() + (row_bytes + 1) * y + 1, indices + row_bytes * y, row_bytes);
    out.clear();
    return write_image_data(width, height, PaletteColours, rows, out);
}

namespace {

// Owns the file and the libpng structs, so each early return of read_png_indexed releases whatever
// open_reader managed to make.
struct Reader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

bool open_reader(Reader& r, const std::string& path, std::string& why) {
    r.file = os::open_file(path, "rb");
    if (!r.file) {
        why = "cannot open " + path;
        return false;
    }
    png_byte sig[8];
    if (std::fread(sig, 1, 8, r.file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        why = path + " is not a PNG file";
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) {
        why = "out of memory";
        return false;
    }
    return true;
}

}  // namespace

bool read_png_indexed(const std::string& path, IndexedPng& out, std::string& why) {
    Reader r;
    if (!open_reader(r, path, why)) return false;
    // Errors in the libpng calls below return here, and out may already be partly filled.
    if (setjmp(png_jmpbuf(r.png))) {
        why = path + ": damaged PNG";
        return false;
    }
    png_init_io(r.png, r.file);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_PALETTE) {
        why = path + ": not a palette PNG";
        return false;
    }
    // Spreads 1, 2 or 4-bit indices to a byte each. A 4-bit row of 320 pixels would otherwise fill
    // 160 bytes, not the 320 that the row pointers allow for.
    if (png_get_bit_depth(r.png, r.info) < 8) png_set_packing(r.png);
    png_read_update_info(r.png, r.info);
    out.width = static_cast<int>(png_get_image_width(r.png, r.info));
    out.height = static_cast<int>(png_get_image_height(r.png, r.info));
    png_colorp plte = nullptr;
    int entries = 0;
    png_get_PLTE(r.png, r.info, &plte, &entries);
    out.palette8.fill(0);
    for (int i = 0; i < entries && i < 256; ++i) {
        out.palette8[i * 3] = plte[i].red;
        out.palette8[i * 3 + 1] = plte[i].green;
        out.palette8[i * 3 + 2] = plte[i].blue;
    }
    out.palette_entries = entries;
    out.indices.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    std::vector<png_bytep> rows(out.height);
    for (int y = 0; y < out.height; ++y) rows[y] = out.indices.data() + static_cast<std::size_t>(y) * out.width;
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

bool read_png_rgb(const std::string& path, RgbPng& out, std::string& why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = path + ": " + image.message;
        return false;
    }
    // Set between the begin and finish calls: it asks libpng to convert whatever the file holds to
    // RGB, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // With no background colour passed, libpng blends transparent pixels onto what the buffer
    // holds, so the zeros put them on black.
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    if (!ok) why = path + ": " + image.message;
    png_image_free(&image);
    return ok;
}

}  // namespace host
