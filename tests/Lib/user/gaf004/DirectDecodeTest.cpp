// A lone 32-bit target in B, G, R, A (or R, G, B, A) byte order takes the readers' fast roads
// (libjpeg-turbo's own output layouts, the packing kernels); it must hold exactly what the same stream
// decoded into two targets at once writes.
#include "Lib/user/gaf004/JpegLoader.h"
#include "Lib/user/gaf004/PngLoader.h"

#include "tests/Lib/user/gaf004/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace codectest;

namespace {

struct StreamCase {
    std::string name;
    bool jpeg;
    Bytes stream;
};

// Decodes the stream into one target (the direct path) and into two (the converters).
void ExpectSameBothWays(const StreamCase& c, DWORD width, DWORD height, bool rgbaOrder) {
    auto decode = [&](DWORD count) {
        std::vector<DWORD> first(std::size_t{width} * height, 0x12345678u), second = first;
        SDecodeTarget t[2] = {Argb32Target(first, width), Argb32Target(second, width)};
        if (rgbaOrder)
            for (SDecodeTarget& x : t) std::swap(x.redMask, x.blueMask);
        MemorySource src{c.stream};
        DWORD r;
        if (c.jpeg) {
            CJpegLoader loader;
            loader.SetSource(JpegRead, JpegRewind, 0, 0, &src);
            r = loader.DecodeTo(t, count, nullptr, nullptr);
        } else {
            CPngLoader loader;
            loader.SetSource(PngRead, PngRewind, 0, 0, &src);
            r = loader.DecodeTo(t, count, nullptr, nullptr);
        }
        EXPECT_EQ(r, GR_OK);
        return first;
    };
    const std::vector<DWORD> direct = decode(1), converted = decode(2);
    for (std::size_t i = 0; i < direct.size(); ++i) ASSERT_EQ(direct[i], converted[i]) << "pixel " << i;
}

TEST(DirectDecode, TheLibrariesWriteWhatTheRowConvertersWould) {
    const DWORD w = 37, h = 11;
    const std::vector<StreamCase> cases = {
        {"PNG RGB", false, EncodePng(MakePicture(w, h, 3), 2)},
        {"PNG RGBA", false, EncodePng(MakePicture(w, h, 4), 6)},
        {"PNG RGB, 16 bits", false, EncodeRawPng({w, h, 2, 16, false, {}, {}, [](DWORD x, DWORD y, DWORD c) {
                                                      return (x * 1000 + y * 77 + c * 9000) & 0xFFFF;
                                                  }})},
        {"PNG RGBA, 16 bits", false, EncodeRawPng({w, h, 6, 16, false, {}, {}, [](DWORD x, DWORD y, DWORD c) {
                                                       return (x * 999 + y * 71 + c * 9001) & 0xFFFF;
                                                   }})},
        {"PNG gray (converted)", false, EncodePng(MakePicture(w, h, 1), 0)},
        {"JPEG colour", true, EncodeJpeg(MakePicture(w, h, 3), 2)},
        {"JPEG gray", true, EncodeJpeg(MakePicture(w, h, 1), 1)},
    };
    for (const StreamCase& c : cases)
        for (bool rgbaOrder : {false, true}) {
            SCOPED_TRACE(c.name + (rgbaOrder ? " into R, G, B, A" : " into B, G, R, A"));
            ExpectSameBothWays(c, w, h, rgbaOrder);
        }
}

}  // namespace
