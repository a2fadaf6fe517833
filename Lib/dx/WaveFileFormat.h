// Layout of the RIFF WAVE files the voice export writes: a 46-byte header (an 18-byte format block
// with no extra bytes), then signed 16-bit interleaved samples. All values little-endian.
#pragma once

#include <cstdint>

namespace WaveFile {

inline constexpr std::uint32_t kHeaderBytes = 46;
inline constexpr std::uint32_t kFmtBytes = 18;
// Offsets in the header.
inline constexpr std::uint32_t kRiffTag = 0;
inline constexpr std::uint32_t kRiffSize = 4;  // file size - 8
inline constexpr std::uint32_t kWaveTag = 8;
inline constexpr std::uint32_t kFmtTag = 12;
inline constexpr std::uint32_t kFmtSize = 16;
inline constexpr std::uint32_t kFormatTag = 20;
inline constexpr std::uint32_t kChannels = 22;
inline constexpr std::uint32_t kRate = 24;
inline constexpr std::uint32_t kBytesPerSecond = 28;
inline constexpr std::uint32_t kBlockAlign = 32;
inline constexpr std::uint32_t kBitsPerSample = 34;
inline constexpr std::uint32_t kExtraBytes = 36;
inline constexpr std::uint32_t kDataTag = 38;
inline constexpr std::uint32_t kDataSize = 42;  // file size - 46
// The RIFF size must stay within 32 bits.
inline constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

}  // namespace WaveFile
