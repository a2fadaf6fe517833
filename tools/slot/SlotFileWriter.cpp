/*
 * Builds a save slot file in memory, from the header to the closing digest. BuildSlotFile appends
 * the parts in file order through small helpers that share one byte vector, then goes back to fill
 * in an offset and a checksum that were not known earlier. BlankPng supplies fully transparent
 * pictures for callers that have none.
 */
#include "tools/slot/SlotFileWriter.h"

#include <algorithm>

#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/MD5.h"
#include "Lib/user/gaf004/PngWriter.h"

namespace tq::slot {

namespace {

// Writes the lowest bytes of v, low byte first: 0x1234 in two bytes becomes 34 12.
void Put(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Raw(Bytes& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// Fills a field of fixed size: longer text is cut at the byte count, shorter text is padded with
// zeros. Text that fills the field has no zero after it.
void Text(Bytes& out, const std::string& text, std::size_t field) {
    Bytes b(field, 0);
    std::copy_n(text.begin(), std::min(text.size(), field), b.begin());
    Raw(out, b.data(), b.size());
}

// Closes the group that began at `from` with its CRC, high byte first.
void Crc(Bytes& out, std::size_t from) {
    const WORD c = Crc16Update(out.data() + from, static_cast<DWORD>(out.size() - from), nullptr);
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
}

void Set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Output callback for the PNG writer; sink is the vector that BlankPng passes to SetOutput.
DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    Raw(*static_cast<Bytes*>(sink), data, n);
    return 0;
}
DWORD NoFlush(void*) { return 0; }
int Transparent(SEncodePixel* p, void*) {
    p->pixel[0] = p->pixel[1] = p->pixel[2] = p->pixel[3] = 0;
    return 0;
}

}  // namespace

Bytes BuildSlotFile(const SSlotSummary& s, const Bytes& smallPng, const Bytes& largePng, const Bytes& body) {
    using namespace localsave;
    Bytes out;
    Raw(out, kMagic, sizeof kMagic);
    Raw(out, kProduct, sizeof kProduct);
    std::size_t group = out.size();
    Raw(out, kTagLocl, 4);
    Put(out, kFileVersion, 4);
    Put(out, kHeaderFormat, 4);
    const std::size_t xAt = out.size();
    Put(out, 0, 4);  // X, set below; the CRC is taken then
    // Two bytes are held for the CRC so that later offsets are already right when it is filled in.
    const std::size_t crcAAt = out.size();
    Put(out, 0, 2);
    group = out.size();
    Raw(out, kTagHeader, 4);
    Put(out, s.reserved, 8);
    Put(out, s.saveTimeLow, 4);
    Put(out, s.saveTimeHigh, 4);
    Put(out, s.playTime, 8);
    Put(out, s.difficulty, 1);
    Put(out, s.clearCount, 4);
    Text(out, s.title, kTitleBytes);
    Text(out, s.memo, kMemoBytes);
    Put(out, s.listColor, 4);
    Crc(out, group);
    for (const Bytes* png : {&smallPng, &largePng}) {
        Put(out, png->size(), 4);
        Raw(out, png->data(), png->size());
    }
    // Here the pictures end and the body record begins. Their sizes vary, so this offset is known
    // only now.
    const std::size_t x = out.size();
    Set32(out, xAt, static_cast<std::uint32_t>(x));
    const WORD crcA = Crc16Update(out.data() + kLoclOffset, kLoclSize, nullptr);
    out[crcAAt] = static_cast<std::uint8_t>(crcA >> 8);
    out[crcAAt + 1] = static_cast<std::uint8_t>(crcA);
    // This stores the offset just past the record. It points at the body only while
    // kBodyRecordSize equals the six bytes written here, four of offset and two of CRC.
    Put(out, x + kBodyRecordSize, 4);
    Crc(out, x);
    Raw(out, body.data(), body.size());
    CMD5 md5;
    md5.Init();
    // The digest covers every byte before it, so patches and appends have to be finished by now.
    md5.Update(out.data(), static_cast<DWORD>(out.size()));
    BYTE digest[kDigestSize];
    md5.Final(digest);
    Raw(out, digest, sizeof digest);
    return out;
}

Bytes BlankPng(int width, int height) {
    Bytes out;
    CPngWriter writer;
    writer.SetOutput(Append, NoFlush, 0, 0, &out);
    const RECT r{0, 0, width, height};
    writer.Write(&r, Transparent, nullptr, 6);
    return out;
}

}  // namespace tq::slot
