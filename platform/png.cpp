// PNG reading and writing on libpng.
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace platform {

// Moves PNG pictures between files and memory through libpng. The two writers and the true-colour
// reader use the png_image interface, which converts formats itself and answers with a return
// value. The palette reader uses the lower-level interface, because it hands over the stored
// indices and colour table unconverted: open_reader checks the signature and fills a Reader, whose
// destructor releases libpng's structures and the file.
bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The stride is in bytes here, three to a pixel with no padding: 960 for a row of 320.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr) != 0;
    png_image_free(&image);
    return ok;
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
    // One byte per pixel makes the stride the plain width. The 768 palette bytes are the 256 RGB
    // entries declared above.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, indices, width, palette8.data()) != 0;
    png_image_free(&image);
    return ok;
}

namespace {

struct Reader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() {
        // The info structure can be missing when its creation failed after that of png, so it is
        // passed on only if it exists.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

bool open_reader(Reader& r, const std::string& path, std::string& why) {
    r.file = std::fopen(path.c_str(), "rb");
    if (!r.file) {
        why = "cannot open " + path;
        return false;
    }
    png_byte sig[8];
    // A file shorter than eight bytes is refused here too.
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
    if (setjmp(png_jmpbuf(r.png))) {
        why = path + ": damaged PNG";
        return false;
    }
    png_init_io(r.png, r.file);
    // open_reader has already consumed the signature; without this libpng would look for it again
    // at byte 8.
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_PALETTE) {
        why = path + ": not a palette PNG";
        return false;
    }
    // Indices of 1, 2 or 4 bits are spread to a byte each, since the buffer below has one byte per
    // pixel. It must be asked for before png_read_update_info.
    if (png_get_bit_depth(r.png, r.info) < 8) png_set_packing(r.png);
    png_read_update_info(r.png, r.info);
    out.width = static_cast<int>(png_get_image_width(r.png, r.info));
    out.height = static_cast<int>(png_get_image_height(r.png, r.info));
    png_colorp plte = nullptr;
    int entries = 0;
    png_get_PLTE(r.png, r.info, &plte, &entries);
    // A file may carry fewer than 256 colours; the entries past its last stay black.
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
    // Set after the header is read, as PNG_IMAGE_SIZE depends on it: 320x200 in RGB takes 192000
    // bytes.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // The zeros matter for a picture with transparency: with no background given, libpng composes
    // it onto what the buffer holds, here black.
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    if (!ok) why = path + ": " + image.message;
    png_image_free(&image);
    return ok;
}

}  // namespace platform
