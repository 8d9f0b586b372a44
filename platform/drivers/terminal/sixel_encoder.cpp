#include "sixel_encoder.h"

#include <sixel.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace terminal {

namespace {

constexpr int PaletteSize = 16;

// libsixel writes a register as its channel value in percent, (value * 100 + 127) / 255; the
// smallest value that it writes as this percent.
unsigned char ValueWrittenAs(int percent) {
    for (int value = 0; value < 256; ++value) {
        if ((value * 100 + 127) / 255 == percent) {
            return static_cast<unsigned char>(value);
        }
    }
    return 255;
}

int Collect(char *data, int size, void *priv) {
    static_cast<std::string *>(priv)->append(data, static_cast<std::size_t>(size));
    return size;
}

} // namespace

int ByteFromPercent(int percent) {
    return (percent * 255 + 50) / 100;
}

int PercentFor(std::uint8_t value) {
    int best = 0;
    for (int percent = 1; percent <= 100; ++percent) {
        if (std::abs(ByteFromPercent(percent) - value) < std::abs(ByteFromPercent(best) - value)) {
            best = percent;
        }
    }
    return best;
}

void SixelEncoder::DitherFree::operator()(sixel_dither *dither) const {
    sixel_dither_unref(dither);
}

void SixelEncoder::OutputFree::operator()(sixel_output *output) const {
    sixel_output_unref(output);
}

SixelEncoder::SixelEncoder() {
    written_.fill(-1);
    sixel_output_t *output = nullptr;
    if (SIXEL_SUCCEEDED(sixel_output_new(&output, Collect, &bytes_, nullptr))) {
        output_.reset(output);
        // Our own introducer says that pixels no sixel paints stay as they are, so the part of
        // the last band below the picture never covers what is under it.
        sixel_output_set_skip_dcs_envelope(output, 1);
        sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
        sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_SIZE);
        // A run of one sixel across a wide picture is one repeat: the terminals that show sixel
        // take any count, and a VT240's limit of 255 would cost a repeat every 255 pixels.
        sixel_output_set_gri_arg_limit(output, 0);
    }
}

SixelEncoder::~SixelEncoder() = default;

unsigned char SixelEncoder::Written(std::uint8_t value) {
    std::int16_t &kept = written_[value];
    if (kept < 0) {
        kept = ValueWrittenAs(PercentFor(value));
    }
    return static_cast<unsigned char>(kept);
}

std::string SixelEncoder::Encode(const std::uint8_t *numbers, int width, int height,
                                 const std::uint8_t (*rgb)[3], int count) {
    if (!Ok() || width <= 0 || height < MinHeight || count < 1 || count > PaletteSize) {
        return {};
    }
    std::unique_ptr<sixel_dither, DitherFree> &dither = dithers_[count - 1];
    if (!dither) {
        sixel_dither_t *made = nullptr;
        if (SIXEL_FAILED(sixel_dither_new(&made, count, nullptr))) {
            return {};
        }
        dither.reset(made);
        sixel_dither_set_pixelformat(made, SIXEL_PIXELFORMAT_PAL8);
        sixel_dither_set_diffusion_type(made, SIXEL_DIFFUSE_NONE);
    }
    unsigned char values[PaletteSize * 3];
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            values[i * 3 + c] = Written(rgb[i][c]);
        }
    }
    sixel_dither_set_palette(dither.get(), values);
    // libsixel takes the pixels as writable.
    copy_.assign(numbers, numbers + static_cast<std::size_t>(width) * height);
    // libsixel writes the final q of the introducer itself.
    bytes_ = "\x1bP0;1";
    if (SIXEL_FAILED(sixel_encode(copy_.data(), width, height, 0, dither.get(), output_.get()))) {
        return {};
    }
    if (bytes_.size() <= 5 || bytes_[5] != 'q') {
        bytes_.insert(5, 1, 'q');
    }
    bytes_ += "\x1b\\";
    std::string out;
    out.swap(bytes_);
    return out;
}

} // namespace terminal
