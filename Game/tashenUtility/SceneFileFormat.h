// The 3D scene file ".wed" in "o3d.arc": IFF-like chunks {tag: four characters in reading order,
// u32 data size, data, a pad byte after odd data}, little-endian. The top level holds "VERA" (u32
// version), "SCEN" (the scene's chunks as sub-chunks) and "MD5 " (32 lower-case hex digits of each
// main chunk's data, one sub-chunk per entry). The main chunks are found at the top level first,
// then inside "SCEN". Versions up to 0x10001 (and files without "VERA") are the old layout, whose
// "SCEN" and "MAP " data begin with 32 bytes that precede their sub-chunks. Shared by the reader in
// Game/tashenUtility and the writer in tools/wed.
#pragma once

#include <cstdint>

namespace wed {

// A tag as the 32-bit value its four bytes read as (little-endian).
constexpr std::uint32_t Tag(const char (&t)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}

inline constexpr const char* kArchive = "o3d.arc";
inline constexpr const char* kExtension = ".wed";

inline constexpr std::uint32_t kChunkHeaderBytes = 8;
inline constexpr std::uint32_t kOldLayoutPrefixBytes = 32;
// Versions above this one are the current layout.
inline constexpr std::uint32_t kLastOldLayoutVersion = 0x10001;
inline constexpr std::uint32_t kCurrentVersion = 0x10002;
inline constexpr bool IsOldLayout(std::uint32_t version) { return version <= kLastOldLayoutVersion; }

// Top level.
inline constexpr std::uint32_t kVera = Tag("VERA");
inline constexpr std::uint32_t kScen = Tag("SCEN");
inline constexpr std::uint32_t kMd5 = Tag("MD5 ");
// Main chunks.
inline constexpr std::uint32_t kElem = Tag("ELEM");
inline constexpr std::uint32_t kObj = Tag("OBJ ");
inline constexpr std::uint32_t kSurf = Tag("SURF");
inline constexpr std::uint32_t kTxtr = Tag("TXTR");
inline constexpr std::uint32_t kMap = Tag("MAP ");
inline constexpr std::uint32_t kInfo = Tag("INFO");
// Sub-chunks.
inline constexpr std::uint32_t kMtrl = Tag("MTRL");
inline constexpr std::uint32_t kImg = Tag("IMG ");
inline constexpr std::uint32_t kMesh = Tag("MESH");
inline constexpr std::uint32_t kIndx = Tag("INDX");
inline constexpr std::uint32_t kObjs = Tag("OBJS");
inline constexpr std::uint32_t kScpt = Tag("SCPT");
inline constexpr std::uint32_t kPont = Tag("PONT");
inline constexpr std::uint32_t kNode = Tag("NODE");
inline constexpr std::uint32_t kName = Tag("NAME");
inline constexpr std::uint32_t kStat = Tag("STAT");
inline constexpr std::uint32_t kPrm1 = Tag("PRM1");
inline constexpr std::uint32_t kPrm2 = Tag("PRM2");
inline constexpr std::uint32_t kPos = Tag("POS ");
inline constexpr std::uint32_t kLine = Tag("LINE");
inline constexpr std::uint32_t kProj = Tag("PROJ");
inline constexpr std::uint32_t kCam = Tag("CAM ");

// The digest entries of "MD5 ", numbered in this order.
inline constexpr int kDigestEntries = 8;
inline constexpr std::uint32_t kDigestTags[kDigestEntries] = {kVera, kScen, kElem, kObj, kSurf, kTxtr, kMap, kInfo};
inline constexpr std::uint32_t kDigestChars = 32;
inline constexpr std::uint32_t kMainChunks[6] = {kElem, kObj, kSurf, kTxtr, kMap, kInfo};

// Records.
inline constexpr std::uint32_t kMaterialBytes = 68;   // D3DMATERIAL9: four colours of four floats, power
inline constexpr std::uint32_t kCommandBytes = 40;    // a script command record
inline constexpr std::uint32_t kIndexBytesPerTriangle = 6;
inline constexpr int kObjectChannels = 3;
inline constexpr int kSubsetChannels = 2;

// Text limits (longer texts are cut to them).
inline constexpr std::uint32_t kMaterialNameMax = 255;
inline constexpr std::uint32_t kImageNameMax = 259;
inline constexpr std::uint32_t kElementNameMax = 259;
inline constexpr std::uint32_t kObjectNameMax = 259;
inline constexpr std::uint32_t kSubsetMaterialNameMax = 255;
inline constexpr std::uint32_t kTextureNameMax = 511;

// "MAP " blocks: longer data is cut to these sizes, shorter data fills their start.
inline constexpr std::uint32_t kPointStateBytes = 244;
inline constexpr std::uint32_t kPointParamBytes = 164;
inline constexpr std::uint32_t kPointPositionBytes = 12;
inline constexpr std::uint32_t kNodeStateBytes = 16;
inline constexpr std::uint32_t kNodeLinkBytes = 12;
inline constexpr int kNodeLinksMax = 8;

// "PROJ": the projection block, of which this many bytes are used.
inline constexpr std::uint32_t kProjectionBytes = 176;
inline constexpr float kDefaultFieldOfView = 43.53f;  // degrees
inline constexpr float kDefaultNear = 50.0f;
inline constexpr float kDefaultFar = 6000.0f;

}  // namespace wed
