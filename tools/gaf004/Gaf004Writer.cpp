/*
 * Assembles a container in one growing buffer: magic, version, identity, picture count, filler,
 * offset table, filler and header CRC, then the pictures as DSET groups followed by their chunks.
 * Scrambling takes a byte's position in the container as input, so pieces are appended in final
 * order and scrambled where they land. The offset table and header CRC are filled in last, into
 * reserved space, since the picture positions are not known earlier. Build4ag sits on top: it
 * derives both keys, turns its pictures into chunk lists and hands them to BuildGaf004.
 */
#include "tools/gaf004/Gaf004Writer.h"

#include "Lib/app/Crc16.h"
#include "Lib/user/gaf004/Gaf004Keys.h"

#include <cstring>

namespace gaf004tool {

namespace {

// Low byte first: 0x01020304 is stored as 04 03 02 01.
void PutLe32(Bytes& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Covers the bytes from `from` to the current end, so it has to run right after the last covered
// byte is appended. The CRC goes high byte first, unlike the numbers written by PutLe32.
void PutCrc(Bytes& out, std::size_t from) {
    const WORD crc = Crc16Update(out.data() + from, static_cast<DWORD>(out.size() - from), nullptr);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
}

// resize + copy rather than insert: the optimiser of GCC 12 warns falsely on inserts at -O3.
void Append(Bytes& out, const void* data, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(out.data() + at, data, n);
}

// Appends plain bytes scrambled with the content key at their container position.
void AppendScrambled(Bytes& out, const void* data, std::size_t n, const Bytes& key) {
    const std::size_t at = out.size();
    Append(out, data, n);
    // The pointer is taken after Append, because growing the buffer may move it. `at` serves both
    // as index and as scrambling position.
    Gaf004Scramble(out.data() + at, static_cast<DWORD>(n), at, key.data(), static_cast<DWORD>(key.size()));
}

// A scrambled {tag, u32} group followed by the CRC of its stored bytes.
void AppendBlockHeader(Bytes& out, const char* tag, DWORD value, const Bytes& key) {
    const std::size_t at = out.size();
    BYTE plain[8];
    std::memcpy(plain, tag, 4);
    for (int i = 0; i < 4; ++i) plain[4 + i] = static_cast<BYTE>(value >> (8 * i));
    AppendScrambled(out, plain, sizeof plain, key);
    // The CRC is taken over the scrambled bytes and stays plain itself, which makes the header 10
    // bytes long.
    PutCrc(out, at);
}

bool TagIs(const SChunk& c, const char* tag) { return std::memcmp(c.tag.data(), tag, 4) == 0; }

// Chunk data as stored: CRC fields inserted, everything else scrambled.
void AppendChunkData(Bytes& out, const SChunk& c, const Bytes& key) {
    if (TagIs(c, "PICT") || TagIs(c, "EXAL")) {
        const std::size_t at = out.size();
        BYTE word[4];
        for (int i = 0; i < 4; ++i) word[i] = static_cast<BYTE>(c.streamFormat >> (8 * i));
        AppendScrambled(out, word, 4, key);
        // This CRC covers the scrambled format word alone; the stream behind it gets none.
        PutCrc(out, at);
        AppendScrambled(out, c.body.data(), c.body.size(), key);
    } else if (TagIs(c, "CMNT") || TagIs(c, "FTAG")) {
        const std::size_t at = out.size();
        AppendScrambled(out, c.body.data(), c.body.size(), key);
        PutCrc(out, at);
    } else {
        AppendScrambled(out, c.body.data(), c.body.size(), key);
    }
}

// Has to agree with AppendChunkData, because the size goes into the chunk header before the data
// is written. A body of 100 bytes gives 106 for PICT (4 format, 2 CRC), 102 for CMNT and 100 for
// other tags.
std::size_t StoredSize(const SChunk& c) {
    if (TagIs(c, "PICT") || TagIs(c, "EXAL")) return c.body.size() + 6;
    if (TagIs(c, "CMNT") || TagIs(c, "FTAG")) return c.body.size() + 2;
    return c.body.size();
}

SChunk Make(const char* tag, Bytes body, DWORD format = 0) {
    SChunk c;
    std::memcpy(c.tag.data(), tag, 4);
    c.body = std::move(body);
    c.streamFormat = format;
    return c;
}

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

SChunk PictureChunk(DWORD streamFormat, Bytes stream) { return Make("PICT", std::move(stream), streamFormat); }
SChunk AlphaChunk(DWORD streamFormat, Bytes stream) { return Make("EXAL", std::move(stream), streamFormat); }
SChunk TagChunk(const std::string& text) { return Make("FTAG", TextBytes(text)); }
SChunk CommentChunk(const std::string& text) { return Make("CMNT", TextBytes(text)); }
SChunk MosaicChunk(Bytes block) { return Make("MOZ_", std::move(block)); }
// The array reference admits just four characters plus the terminator. Storage still goes by tag,
// so a raw "PICT" chunk is written with a format word of 0 and its CRC.
SChunk RawChunk(const char (&tag)[5], Bytes data) { return Make(tag, std::move(data)); }

std::optional<DWORD> StreamFormatOf(const Bytes& stream) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (stream.size() >= 8 && std::memcmp(stream.data(), kPng, 8) == 0) return kGaf004StreamPng;
    if (stream.size() >= 3 && stream[0] == 0xFF && stream[1] == 0xD8 && stream[2] == 0xFF) return kGaf004StreamJpeg;
    return std::nullopt;
}

std::optional<std::pair<DWORD, DWORD>> StreamSizeOf(const Bytes& stream) {
    // Does no bounds check; the code below compares the stream size before using it.
    const auto be16 = [&](std::size_t at) { return DWORD{stream[at]} << 8 | stream[at + 1]; };
    const auto format = StreamFormatOf(stream);
    if (format == kGaf004StreamPng) {
        // The signature takes 8 bytes, then come the chunk length (4) and "IHDR" at 12. Width is
        // at 16 and height at 20, both big-endian, so 24 bytes are needed.
        if (stream.size() < 24 || std::memcmp(stream.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        return std::pair{be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    }
    if (format != kGaf004StreamJpeg) return std::nullopt;
    // Markers from the first one after SOI up to a start-of-frame, which holds the size.
    for (std::size_t at = 2; at + 4 <= stream.size() && stream[at] == 0xFF;) {
        const BYTE marker = stream[at + 1];
        const DWORD length = be16(at + 2);
        // C4, C8 and CC lie within the range but are not frame headers: C4 and CC define coding
        // tables and C8 is reserved.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > stream.size()) return std::nullopt;
            // Behind the marker (2), length (2) and precision (1), a frame holds the height at 5
            // and the width at 7; the pair is returned width first.
            return std::pair{be16(at + 7), be16(at + 5)};
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20. Even a length of 0 moves forward, so the loop ends.
        at += 2 + length;
    }
    return std::nullopt;
}

Bytes BuildGaf004(const SContainerSpec& spec, SLayout* layout) {
    // The fill loops below index the file key modulo its length, so it must not be empty. On this
    // return *layout is left untouched.
    if (spec.contentKey.size() < kGaf004MinContentKey || spec.fileKey.empty() ||
        spec.identity.size() > kGaf004IdentitySize)
        return {};
    SLayout lay;
    Bytes out;
    const DWORD n = static_cast<DWORD>(spec.pictures.size());
    Append(out, kGaf004Magic, 4);
    out.push_back(static_cast<std::uint8_t>(kGaf004Version));
    out.push_back(static_cast<std::uint8_t>(kGaf004Version >> 8));
    BYTE identity[kGaf004IdentitySize] = {};
    // The array starts zeroed, so a shorter identity is padded and the field keeps its fixed size.
    std::memcpy(identity, spec.identity.data(), spec.identity.size());
    Append(out, identity, sizeof identity);
    lay.count = out.size();
    PutLe32(out, n);
    DWORD skip1 = 0, skip2 = 0;
    const DWORD fileKeyLength = static_cast<DWORD>(spec.fileKey.size());
    DeriveGaf004SkipLengths(spec.fileKey.data(), fileKeyLength, &skip1, &skip2);
    // Filler bytes carry nothing; they only move the table by a key-dependent amount.
    for (DWORD i = 0; i < skip1; ++i) out.push_back(static_cast<std::uint8_t>(spec.fileKey[i % fileKeyLength] * 7 + i));
    lay.table = out.size();
    // Reserves four bytes per picture now, so that the positions of everything behind the table
    // are already final when pictures are scrambled.
    out.resize(out.size() + 4 * std::size_t{n});
    for (DWORD i = 0; i < skip2; ++i) out.push_back(static_cast<std::uint8_t>(spec.fileKey[i % fileKeyLength] * 13 + i));
    lay.headerCrc = out.size();
    const std::size_t crcAt = out.size();
    out.resize(out.size() + 2);  // filled once the offset table is known

    std::vector<DWORD> offsets;
    for (const SPicture& pic : spec.pictures) {
        SLayout::Picture pl;
        pl.dataSet = out.size();
        // Offsets count from the container's first byte and point at the DSET group.
        offsets.push_back(static_cast<DWORD>(out.size()));
        AppendBlockHeader(out, "DSET", static_cast<DWORD>(pic.size()), spec.contentKey);
        for (const SChunk& c : pic) {
            SLayout::Chunk cl;
            cl.header = out.size();
            cl.size = StoredSize(c);
            AppendBlockHeader(out, c.tag.data(), static_cast<DWORD>(cl.size), spec.contentKey);
            cl.data = out.size();
            AppendChunkData(out, c, spec.contentKey);
            pl.chunks.push_back(cl);
        }
        lay.pictures.push_back(std::move(pl));
    }

    Bytes table(4 * std::size_t{n});
    for (DWORD i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) table[4 * i + b] = static_cast<std::uint8_t>(offsets[i] >> (8 * b));
    // Without pictures the table is empty and there is nothing to derive a key for. Otherwise the
    // key is as long as the table, and scrambling uses the table's final position although it
    // happens in a separate buffer.
    if (n) {
        Bytes tableKey(4 * std::size_t{n});
        DeriveGaf004TableKey(spec.fileKey.data(), fileKeyLength, n, tableKey.data());
        Gaf004Scramble(table.data(), static_cast<DWORD>(table.size()), lay.table, tableKey.data(),
                       static_cast<DWORD>(tableKey.size()));
        std::memcpy(out.data() + lay.table, table.data(), table.size());
    }
    // Covers everything from the magic through the second filler, including the scrambled table,
    // so it must follow the copy above.
    const WORD crc = Crc16Update(out.data(), static_cast<DWORD>(crcAt), nullptr);
    out[crcAt] = static_cast<std::uint8_t>(crc >> 8);
    out[crcAt + 1] = static_cast<std::uint8_t>(crc);
    if (layout) *layout = std::move(lay);
    return out;
}

Bytes BuildMosaicBlock(const std::vector<SMosaicShape>& shapes) {
    const DWORD n = static_cast<DWORD>(shapes.size());
    Bytes out;
    Append(out, "MOZ0", 4);
    PutLe32(out, n);
    // Eight bytes of magic and count, seven per shape (type 1, offset 4, CRC 2) and the header's
    // CRC. With two shapes the data starts at 24, and the second shape's 16 bytes at 40.
    const std::size_t dataStart = 8 + 7 * std::size_t{n} + 2;
    Bytes data;
    for (DWORD i = 0; i < n; ++i) {
        Bytes one;
        for (std::int32_t v : shapes[i].data) PutLe32(one, static_cast<DWORD>(v));
        out.push_back(shapes[i].type);
        PutLe32(out, static_cast<DWORD>(dataStart + data.size()));
        // A shape's CRC is kept in its header entry, away from the data it covers.
        const WORD crc = Crc16Update(one.data(), static_cast<DWORD>(one.size()), nullptr);
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
        out.push_back(static_cast<std::uint8_t>(crc));
        Append(data, one.data(), one.size());
    }
    // Must come before the data is appended, so that it covers just the magic, count and entries.
    PutCrc(out, 0);
    Append(out, data.data(), data.size());
    return out;
}

Bytes OriginTrailer(std::int32_t x, std::int32_t y) {
    Bytes out;
    Append(out, "ORGN", 4);
    // The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
    PutLe32(out, static_cast<DWORD>(x));
    PutLe32(out, static_cast<DWORD>(y));
    PutCrc(out, 0);
    return out;
}

Bytes Build4ag(const std::string& fileName, const std::vector<SPackedPicture>& pictures, const std::string& formatId,
               std::string* error) {
    SContainerSpec spec;
    spec.identity = formatId;
    // The derivation writes into the buffer and returns the length used, so the buffer gets the
    // maximum size first and is cut afterwards. The content key below works alike.
    spec.fileKey.resize(kGaf004MaxKeyLength);
    spec.fileKey.resize(DeriveArchiveFileKey(fileName.c_str(), spec.fileKey.data()));
    spec.contentKey.resize(kGaf004MaxKeyLength);
    spec.contentKey.resize(DeriveKeyBytes(formatId.c_str(), spec.contentKey.data()));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const SPackedPicture& p = pictures[i];
        const auto colorFormat = StreamFormatOf(p.color);
        if (!colorFormat) {
            if (error) *error = "picture " + std::to_string(i) + ": not a PNG or JPEG stream";
            return {};
        }
        // The colour picture comes first, so that it is sub-entry 0 and the first tag is its name.
        SPicture chunks;
        // Works on a copy, because the trailer is added behind the stream and the caller's picture
        // is const.
        Bytes color = p.color;
        if (p.origin) {
            const Bytes trailer = OriginTrailer(p.origin->x, p.origin->y);
            Append(color, trailer.data(), trailer.size());
        }
        chunks.push_back(PictureChunk(*colorFormat, std::move(color)));
        if (!p.name.empty()) chunks.push_back(TagChunk(p.name));
        if (!p.alpha.empty()) {
            const auto alphaFormat = StreamFormatOf(p.alpha);
            if (!alphaFormat) {
                if (error) *error = "picture " + std::to_string(i) + ": alpha is not a PNG or JPEG stream";
                return {};
            }
            // The reader refuses an alpha picture whose size is not the colour picture's.
            if (StreamSizeOf(p.alpha) != StreamSizeOf(p.color)) {
                if (error) *error = "picture " + std::to_string(i) + ": the alpha picture's size is not the picture's";
                return {};
            }
            chunks.push_back(AlphaChunk(*alphaFormat, p.alpha));
        }
        if (!p.mosaic.empty()) chunks.push_back(MosaicChunk(BuildMosaicBlock(p.mosaic)));
        if (!p.comment.empty()) chunks.push_back(CommentChunk(p.comment));
        spec.pictures.push_back(std::move(chunks));
    }
    Bytes out = BuildGaf004(spec);
    if (out.empty() && error) *error = "format identifier longer than 64 bytes";
    return out;
}

}  // namespace gaf004tool
