// Writers of gaf004 containers ("GAF4"), their chunks (pictures, EXAL alpha pictures, tags,
// comments, mosaic data), "MOZ0" mosaic blocks, "ORGN" origin trailers and packed ".4ag" files.
// The layout and every scrambling constant come from Lib/user/gaf004/Gaf004Keys.h, shared with the
// reader.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gaf004tool {

using Bytes = std::vector<std::uint8_t>;

// One chunk in plain form; the writer adds the CRC fields of PICT/EXAL (after the format word) and
// CMNT/FTAG (after the text) and scrambles the rest.
struct SChunk {
    std::array<char, 4> tag{};
    Bytes body;             // PICT/EXAL: the stream; CMNT/FTAG: the text; others: the data
    DWORD streamFormat = 0;  // PICT/EXAL only
};

SChunk PictureChunk(DWORD streamFormat, Bytes stream);
SChunk AlphaChunk(DWORD streamFormat, Bytes stream);
SChunk TagChunk(const std::string& text);
SChunk CommentChunk(const std::string& text);
SChunk MosaicChunk(Bytes block);
SChunk RawChunk(const char (&tag)[5], Bytes data);

// The stream format word of a PNG or JPEG stream by its signature; nullopt for anything else.
std::optional<DWORD> StreamFormatOf(const Bytes& stream);
// Width and height of a PNG or JPEG stream from its header; nullopt when it cannot be read.
std::optional<std::pair<DWORD, DWORD>> StreamSizeOf(const Bytes& stream);

using SPicture = std::vector<SChunk>;

// Where the fields of a written container landed (positions from the container's first byte).
struct SLayout {
    struct Chunk {
        std::size_t header;  // tag
        std::size_t data;
        std::size_t size;    // data size as written
    };
    struct Picture {
        std::size_t dataSet;  // "DSET"
        std::vector<Chunk> chunks;
    };
    std::size_t count = 0;      // picture count field
    std::size_t table = 0;      // offset table
    std::size_t headerCrc = 0;
    std::vector<Picture> pictures;
};

struct SContainerSpec {
    std::string identity;  // at most 64 bytes, zero-padded
    Bytes fileKey;         // opens the container
    Bytes contentKey;      // at least two bytes
    std::vector<SPicture> pictures;
};

// The container's bytes, or empty when it cannot be written (key too short, identity too long).
Bytes BuildGaf004(const SContainerSpec& spec, SLayout* layout = nullptr);

// A "MOZ0" block: shapes of type 0 (ellipse: centre x, y, radius x, y) or 1 (rectangle: left, top,
// width, height), their data behind the header.
struct SMosaicShape {
    BYTE type;
    std::array<std::int32_t, 4> data;
};
Bytes BuildMosaicBlock(const std::vector<SMosaicShape>& shapes);

// The 14-byte origin trailer, plain; packed pictures append it to their colour stream.
Bytes OriginTrailer(std::int32_t x, std::int32_t y);

// A picture of a ".4ag" file.
struct SPackedPicture {
    Bytes color;                  // PNG or JPEG stream
    Bytes alpha;                  // optional separate alpha picture (first component = alpha)
    std::string name;             // optional name (tag of the colour picture)
    std::optional<POINT> origin;  // optional origin trailer
    std::vector<SMosaicShape> mosaic;
    std::string comment;
};

// A ".4ag" file named `fileName` (the file key comes from the name, the content key from the format
// identifier written into the identity block). Empty with *error set when a stream is neither PNG nor JPEG.
Bytes Build4ag(const std::string& fileName, const std::vector<SPackedPicture>& pictures,
               const std::string& formatId, std::string* error = nullptr);

}  // namespace gaf004tool
