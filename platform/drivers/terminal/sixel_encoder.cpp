#include "sixel_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace terminal {

namespace {

constexpr int MostColours = 16;
// Fewer blank columns than this between two sixels of a colour cost less drawn as blanks than
// as a new stretch.
constexpr int LongestGap = 10;
// A sixel with no row set; the others are this plus their six bits.
constexpr char Blank = '?';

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

void SixelEncoder::Number(int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) {
        out_ += digits[--n];
    }
}

void SixelEncoder::Flush() {
    if (times_ > 3) {
        out_ += '!';
        Number(times_);
        out_ += static_cast<char>(Blank + repeated_);
    } else {
        out_.append(static_cast<std::size_t>(times_), static_cast<char>(Blank + repeated_));
    }
    repeated_ = -1;
    times_ = 0;
}

void SixelEncoder::Put(int sixel, int times) {
    if (sixel != repeated_) {
        if (times_ > 0) {
            Flush();
        }
        repeated_ = sixel;
    }
    times_ += times;
}

bool SixelEncoder::EightColumnsOfTwo(const std::uint64_t *eight, int rows, int x, std::size_t w,
                                     std::uint8_t all, int *first, int *last) {
    // The one colour besides 0, from the first row that has it.
    std::uint64_t colour = 0;
    for (int row = 0; row < rows && colour == 0; ++row) {
        colour = eight[row] & 0xFF;
        for (int k = 1; k < 8 && colour == 0; ++k) {
            colour = (eight[row] >> (8 * k)) & 0xFF;
        }
    }
    if (colour == 0 || colour >= MostColours) {
        return false;
    }
    // A byte a column: bit row set where that row is the colour, each row 0 or the colour.
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    std::uint64_t bits = 0;
    for (int row = 0; row < rows; ++row) {
        const std::uint64_t v = eight[row];
        // Numbers are below 16: a byte is not 0 where one of its low four bits is set.
        const std::uint64_t set = (v | v >> 1 | v >> 2 | v >> 3) & Ones;
        if (v != set * colour) {
            return false;
        }
        bits |= set << row;
    }
    const std::uint64_t black = (Ones * all) & ~bits;
    std::memcpy(masks_.data() + x, &black, 8);
    std::memcpy(masks_.data() + static_cast<std::size_t>(colour) * w + x, &bits, 8);
    const int c = static_cast<int>(colour);
    first[c] = std::min(first[c], x);
    last[c] = x + 7;
    if (black != 0) {
        first[0] = std::min(first[0], x);
        last[0] = x + 7;
    }
    return true;
}

void SixelEncoder::Band(const std::uint8_t *numbers, int width, int rows, int count) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::fill(masks_.begin(), masks_.begin() + static_cast<std::ptrdiff_t>(count * w), 0);
    // The columns each colour reaches in this band, to look for its stretches only there.
    int first[MostColours];
    int last[MostColours];
    std::fill(first, first + count, width);
    std::fill(last, last + count, -1);
    const std::uint8_t all = static_cast<std::uint8_t>((1 << rows) - 1);
    for (int x = 0; x < width; x += 8) {
        const int columns = std::min(8, width - x);
        // Eight columns at once where the whole band there is colour 0, as most of a picture is.
        if (columns == 8) {
            std::uint64_t eight[6];
            std::uint64_t any = 0;
            for (int row = 0; row < rows; ++row) {
                std::memcpy(&eight[row], numbers + static_cast<std::size_t>(row) * w + x, 8);
                any |= eight[row];
            }
            if (any == 0) {
                std::memset(masks_.data() + x, all, 8);
                first[0] = std::min(first[0], x);
                last[0] = x + 7;
                continue;
            }
            if (EightColumnsOfTwo(eight, rows, x, w, all, first, last)) {
                continue;
            }
        }
        // A column's rows gathered while they are one colour, each colour's bits stored once.
        unsigned present = 0;
        for (int column = x; column < x + columns; ++column) {
            int colour = numbers[column];
            unsigned bits = 1;
            for (int row = 1; row < rows; ++row) {
                const int next = numbers[static_cast<std::size_t>(row) * w + column];
                if (next != colour) {
                    masks_[static_cast<std::size_t>(colour) * w + column] |=
                        static_cast<std::uint8_t>(bits);
                    present |= 1U << colour;
                    colour = next;
                    bits = 0;
                }
                bits |= 1U << row;
            }
            masks_[static_cast<std::size_t>(colour) * w + column] |=
                static_cast<std::uint8_t>(bits);
            present |= 1U << colour;
        }
        // The reach of each colour to the eight columns: past its last sixel the mask is blank.
        for (; present != 0; present &= present - 1) {
            const int colour = __builtin_ctz(present);
            first[colour] = std::min(first[colour], x);
            last[colour] = x + columns - 1;
        }
    }

    // The stretches, by where they start and the longer first, each after those like it.
    stretches_.clear();
    for (int colour = 0; colour < count; ++colour) {
        const std::uint8_t *mask = masks_.data() + static_cast<std::size_t>(colour) * w;
        // Past the colour's last sixel everything is blank, as past the band's end.
        const int end = last[colour] + 1;
        for (int from = first[colour]; from < end; ++from) {
            if (mask[from] == 0) {
                continue;
            }
            int to = from + 1;
            while (to < end) {
                if (mask[to] != 0) {
                    ++to;
                    continue;
                }
                int gap = 1;
                while (to + gap < end && mask[to + gap] == 0) {
                    ++gap;
                }
                if (gap >= LongestGap || to + gap >= end) {
                    break;
                }
                to += gap;
            }
            const Stretch made{colour, from, to};
            const auto at =
                std::find_if(stretches_.begin(), stretches_.end(), [&made](const Stretch &s) {
                    return made.from < s.from || (made.from == s.from && made.to > s.to);
                });
            stretches_.insert(at, made);
            from = to - 1;
        }
    }

    // Passes along the band, each taking every stretch that starts past the one before; the
    // first pass paints its stretches whole.
    int at = 0;
    bool whole = true;
    while (!stretches_.empty()) {
        if (at > stretches_.front().from) {
            out_ += '$';
            at = 0;
        }
        for (auto s = stretches_.begin(); s != stretches_.end();) {
            if (s->from < at) {
                ++s;
                continue;
            }
            if (s->colour != colour_) {
                out_ += '#';
                Number(s->colour);
                colour_ = s->colour;
            }
            if (s->from > at) {
                Put(0, s->from - at);
            }
            if (whole) {
                Put(all, s->to - s->from);
            } else {
                const std::uint8_t *mask = masks_.data() + static_cast<std::size_t>(s->colour) * w;
                for (int column = s->from; column < s->to;) {
                    int end = column + 1;
                    while (end < s->to && mask[end] == mask[column]) {
                        ++end;
                    }
                    Put(mask[column], end - column);
                    column = end;
                }
            }
            Flush();
            at = s->to;
            s = stretches_.erase(s);
        }
        whole = false;
    }
}

std::string SixelEncoder::Encode(const std::uint8_t *numbers, int width, int height,
                                 const std::uint8_t (*rgb)[3], int count) {
    std::string out;
    EncodeInto(out, numbers, width, height, rgb, count);
    return out;
}

void SixelEncoder::EncodeInto(std::string &out, const std::uint8_t *numbers, int width, int height,
                              const std::uint8_t (*rgb)[3], int count) {
    if (width <= 0 || height < MinHeight || count < 1 || count > MostColours) {
        return;
    }
    // Written into out_ by the parts below: out's room is lent to it meanwhile.
    out_.swap(out);
    out_ += "\x1bP0;1q\"1;1;";
    Number(width);
    out_ += ';';
    Number(height);
    for (int colour = 0; colour < count; ++colour) {
        out_ += '#';
        Number(colour);
        out_ += ";2";
        for (int c = 0; c < 3; ++c) {
            std::int8_t &percent = percents_[rgb[colour][c]];
            if (percent < 0) {
                percent = static_cast<std::int8_t>(PercentFor(rgb[colour][c]));
            }
            out_ += ';';
            Number(percent);
        }
    }
    masks_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    colour_ = -1;
    for (int top = 0; top < height; top += 6) {
        if (top > 0) {
            out_ += '-';
        }
        Band(numbers + static_cast<std::size_t>(top) * static_cast<std::size_t>(width), width,
             std::min(6, height - top), count);
    }
    out_ += "\x1b\\";
    out_.swap(out);
}

} // namespace terminal
