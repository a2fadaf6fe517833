// Pieces of hand-written gaf004 containers: bytes scrambled with a key by their position, and the
// container header for one picture. The two filler lengths come from the format's own mixing
// constants; the filler bytes are the writing tool's own choice.
#pragma once

#include <cstring>
#include <string>

#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/formats/ByteImage.h"

namespace fmt {

// Bytes stored at the image's end, XOR key byte (position + i) mod (key length - 1).
inline void Keyed(Image& image, const Bytes& plain, const Bytes& key) {
    const std::size_t at = image.Size();
    for (std::size_t i = 0; i < plain.size(); ++i) image.U8(plain[i] ^ key[(at + i) % (key.size() - 1)]);
}

inline Bytes Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes TagAndSize(const char (&tag)[5], std::uint32_t size) {
    Bytes b(tag, tag + 4);
    const Bytes s = Le32(size);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Magic, version, identity, a count of 1, fillers, the offset table (scrambled with the table key
// made from the file key) and the header CRC; returns where the picture's data set begins.
inline std::uint32_t OnePictureHeader(Image& g, const Bytes& fileKey, const std::string& identity) {
    DWORD s1 = 0, s2 = 0;
    DeriveGaf004SkipLengths(fileKey.data(), static_cast<DWORD>(fileKey.size()), &s1, &s2);
    const std::size_t l = fileKey.size();
    g.Tag("GAF4").U16(0x0300);                                          //  0 magic, version
    Bytes block(64, 0);
    std::memcpy(block.data(), identity.data(), identity.size());
    g.Raw(block).U32(1);                                                //  6 identity block, 70 picture count
    for (DWORD i = 0; i < s1; ++i) g.U8(static_cast<std::uint8_t>(fileKey[i % l] * 7 + i));  // 74 filler S1
    const auto dataSet = static_cast<std::uint32_t>(74 + s1 + 4 + s2 + 2);
    Bytes tableKey(4);
    for (std::size_t i = 0; i < 4; ++i)  // ((file key byte i + i) XOR file key byte i + 1) + N
        tableKey[i] = static_cast<std::uint8_t>(((fileKey[i % l] + i) ^ fileKey[(i + 1) % l]) + 1);
    Keyed(g, Le32(dataSet), tableKey);                                  //    offset table
    for (DWORD i = 0; i < s2; ++i) g.U8(static_cast<std::uint8_t>(fileKey[i % l] * 13 + i));  // filler S2
    g.Crc();                                                            //    header CRC
    return dataSet;
}

}  // namespace fmt
