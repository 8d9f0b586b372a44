#include "platform/raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace raster {

void Line(graph::Framebuffer &Pixels, std::int64_t X1, std::int64_t Y1, std::int64_t X2,
          std::int64_t Y2, std::uint8_t Color) {
    const std::int64_t Dx = X2 - X1;
    const std::int64_t Dy = Y2 - Y1;
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    const std::int64_t Major0 = XMajor ? X1 : Y1;
    const std::int64_t Minor0 = XMajor ? Y1 : X1;
    const std::int64_t MajorStep = (XMajor ? Dx : Dy) < 0 ? -1 : 1;
    const std::int64_t MinorStep = (XMajor ? Dy : Dx) < 0 ? -1 : 1;
    const std::int64_t N = std::abs(XMajor ? Dx : Dy);
    const std::int64_t M = std::abs(XMajor ? Dy : Dx);
    const std::int64_t MajorLimit = (XMajor ? graph::Width : graph::Height) - 1;
    const std::int64_t MinorLimit = (XMajor ? graph::Height : graph::Width) - 1;

    // The steps whose major coordinate is on the screen.
    std::int64_t First = MajorStep > 0 ? -Major0 : Major0 - MajorLimit;
    std::int64_t Last = MajorStep > 0 ? MajorLimit - Major0 : Major0;
    First = std::max<std::int64_t>(First, 0);
    Last = std::min(Last, N);
    if (First > Last) {
        return;
    }

    // Minor offset at step i is floor((2 i M + N) / 2N), kept as a quotient and remainder. The
    // pixel's place in the framebuffer is kept too, moved along with the two coordinates.
    const std::int64_t Twice = 2 * std::max<std::int64_t>(N, 1);
    const std::int64_t Start = 2 * First * M + N;
    std::int64_t Minor = Minor0 + MinorStep * (Start / Twice);
    std::int64_t Remainder = Start % Twice;
    const std::int64_t MajorStride = MajorStep * (XMajor ? 1 : graph::Width);
    const std::int64_t MinorStride = MinorStep * (XMajor ? graph::Width : 1);
    const std::int64_t Major = Major0 + MajorStep * First;
    std::int64_t At = XMajor ? Minor * graph::Width + Major : Major * graph::Width + Minor;
    for (std::int64_t I = First; I <= Last; ++I) {
        if (Minor >= 0 && Minor <= MinorLimit) {
            Pixels[static_cast<std::size_t>(At)] = Color;
        }
        At += MajorStride;
        Remainder += 2 * M;
        if (Remainder >= Twice) {
            Remainder -= Twice;
            Minor += MinorStep;
            At += MinorStride;
        }
    }
}

} // namespace raster
