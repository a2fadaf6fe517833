// A module's cursor resource: read, written back and read again to the same picture, and scaled
// to the system's cursor size as LoadImageA does.
#include <cstdlib>

#include "Platform/win32/CursorResource.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// The pixels cycle through the values 0, 3, 2, 1, as i * 7 % 4 gives for i from 0 to 3, so all
// four kinds occur once a picture has four pixels.
tqwin::CursorPicture Picture(LONG width, LONG height, POINT hotSpot) {
    tqwin::CursorPicture p;
    p.width = width;
    p.height = height;
    p.hotSpot = hotSpot;
    p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<tqwin::CursorPixel>(i * 7 % 4);
    return p;
}

FuzzBytes Bytes(const tqwin::CursorPicture& p) {
    const std::vector<BYTE> b = tqwin::WriteCursorResource(p);
    return FuzzBytes(b.begin(), b.end());
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto picture = tqwin::ReadCursorResource(std::span<const BYTE>(input.data(), input.size()));
    // Refusing an input is a normal outcome; only an accepted picture has to survive the round
    // trip.
    if (!picture) return;
    const std::vector<BYTE> back = tqwin::WriteCursorResource(*picture);
    const auto again = tqwin::ReadCursorResource(back);
    // A difference is no memory fault, so the abort is what turns it into a crash that the fuzzer
    // reports.
    if (!again || again->pixels != picture->pixels || again->hotSpot.x != picture->hotSpot.x ||
        again->hotSpot.y != picture->hotSpot.y)
        std::abort();
    (void)tqwin::ScaleCursorPicture(*picture, 32, 32);
}

// The odd size has rows that do not fill whole bytes at one bit per pixel, and its hot spot (12,
// 6) is the last pixel of 13 by 7.
std::vector<FuzzSeed> FuzzSeeds() {
    return {{"dart-32", Bytes(Picture(32, 32, {1, 1}))},
            {"odd-13x7", Bytes(Picture(13, 7, {12, 6}))},
            {"one", Bytes(Picture(1, 1, {0, 0}))}};
}
