#include "pixels.h"

#include <algorithm>

namespace terminal {

PixelArea AreaFromCells(int cols, int rows, long long cell_width, long long cell_height) {
    PixelArea area;
    area.cols = std::clamp(cols, 0, MaxCells);
    area.rows = std::clamp(rows, 0, MaxCells);
    if (area.cols > 0 && area.rows > 0 && cell_width > 0 && cell_height > 0) {
        area.cell_width = static_cast<int>(std::min<long long>(cell_width, MaxCellPixels));
        area.cell_height = static_cast<int>(std::min<long long>(cell_height, MaxCellPixels));
    }
    return area;
}

PixelArea AreaFromPixels(int cols, int rows, long long pixel_width, long long pixel_height) {
    if (cols <= 0 || rows <= 0) {
        return AreaFromCells(cols, rows, 0, 0);
    }
    return AreaFromCells(cols, rows, pixel_width / cols, pixel_height / rows);
}

Rect Union(const Rect &a, const Rect &b) {
    if (a.Empty()) {
        return b;
    }
    if (b.Empty()) {
        return a;
    }
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Placement PlacePicture(int width, int height, const PixelArea &area) {
    Placement placement;
    if (width <= 0 || height <= 0 || area.Width() < width || area.Height() < height) {
        return placement;
    }
    placement.scale = std::min({area.Width() / width, area.Height() / height, MaxScale});
    placement.width = width * placement.scale;
    placement.height = height * placement.scale;
    placement.left = (area.Width() - placement.width) / 2;
    placement.top = (area.Height() - placement.height) / 2;
    return placement;
}

Rect ChangedPixels(const std::uint8_t *before, const std::uint8_t *after, int width, int height) {
    int left = width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *a = before + static_cast<std::size_t>(y) * width;
        const std::uint8_t *b = after + static_cast<std::size_t>(y) * width;
        int first = 0;
        while (first < width && a[first] == b[first]) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        while (a[last] == b[last]) {
            --last;
        }
        if (top < 0) {
            top = y;
        }
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

Rect OnScreen(const Rect &picture, const Placement &placement) {
    return {placement.left + picture.x * placement.scale,
            placement.top + picture.y * placement.scale, picture.width * placement.scale,
            picture.height * placement.scale};
}

Rect FromCellCorner(const Rect &screen, const PixelArea &area) {
    if (screen.Empty() || area.cell_width <= 0 || area.cell_height <= 0) {
        return {};
    }
    const int left = std::max(0, screen.x / area.cell_width * area.cell_width);
    const int top = std::max(0, screen.y / area.cell_height * area.cell_height);
    const int right = std::min(area.Width(), screen.x + screen.width);
    const int bottom = std::min(area.Height(), screen.y + screen.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

std::vector<Rect> SplitIntoPieces(const Rect &screen, const PixelArea &area, int max_width,
                                  int max_height) {
    std::vector<Rect> pieces;
    if (screen.Empty() || area.cell_width <= 0 || area.cell_height <= 0) {
        return pieces;
    }
    // Whole cells a piece, so that the next one starts on a cell corner; a cell wider than
    // the limit still makes progress, one cell a piece.
    const int step_x = std::max(1, max_width / area.cell_width) * area.cell_width;
    const int step_y = std::max(1, max_height / area.cell_height) * area.cell_height;
    for (int y = screen.y; y < screen.y + screen.height; y += step_y) {
        const int height = std::min(step_y, screen.y + screen.height - y);
        for (int x = screen.x; x < screen.x + screen.width; x += step_x) {
            pieces.push_back({x, y, std::min(step_x, screen.x + screen.width - x), height});
        }
    }
    return pieces;
}

std::vector<std::uint8_t> ScreenPixels(const std::uint8_t *picture, int width, int height,
                                       const Placement &placement, const Rect &rect) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(rect.width, 0)) *
                                      static_cast<std::size_t>(std::max(rect.height, 0)),
                                  0);
    if (placement.scale <= 0) {
        return out;
    }
    for (int row = 0; row < rect.height; ++row) {
        const int y = rect.y + row - placement.top;
        if (y < 0 || y >= placement.height || y / placement.scale >= height) {
            continue;
        }
        const std::uint8_t *source = picture + static_cast<std::size_t>(y / placement.scale) *
                                                   static_cast<std::size_t>(width);
        std::uint8_t *target = out.data() + static_cast<std::size_t>(row) * rect.width;
        const int first = std::max(0, placement.left - rect.x);
        const int last = std::min(rect.width, placement.left + placement.width - rect.x);
        for (int col = first; col < last; ++col) {
            target[col] = source[(rect.x + col - placement.left) / placement.scale];
        }
    }
    return out;
}

} // namespace terminal
