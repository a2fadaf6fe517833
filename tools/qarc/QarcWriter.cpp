/*
 * Builds QARC archives in memory, as one file or as an index with separate volumes. Contents are
 * collected and checked first; a build then writes header, indexes, content records, position
 * table and data through a byte writer that closes groups of fields with a CRC. Offsets are stored
 * ahead of the things they point to, so they are computed from record sizes before those records
 * are written. The size formulas and the functions that emit the records must therefore change
 * together.
 */
#include "tools/qarc/QarcWriter.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Lib/app/Crc16.h"
#include "Lib/app/QarcFormat.h"

namespace {

// Appends little-endian fields; Group() starts a CRC group and Crc() closes it.
class CByteWriter {
public:
    // Keeps a reference to the buffer, which must outlive the writer.
    explicit CByteWriter(Bytes& out) : out_(out) {}
    void Group() { groupStart_ = out_.size(); }
    void Raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    // XOR with one constant, so the same operation restores the name. A following Crc() covers the
    // scrambled bytes, not the plain ones.
    void Scrambled(const std::string& s) {
        for (char c : s) out_.push_back(static_cast<std::uint8_t>(c) ^ kQarcNameScramble);
    }
    // Covers everything appended since the last Group(). The result goes out high byte first,
    // unlike the other fields: a CRC of 0x1234 is stored as 12 34, where U16 would store 34 12.
    void Crc() {
        WORD crc = Crc16Update(out_.data() + groupStart_, static_cast<DWORD>(out_.size() - groupStart_), nullptr);
        out_.push_back(static_cast<std::uint8_t>(crc >> 8));
        out_.push_back(static_cast<std::uint8_t>(crc));
    }
    std::size_t Size() const { return out_.size(); }
    void PatchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    Bytes& out_;
    std::size_t groupStart_ = 0;
};

// Magic and format form one CRC group, version, layout and count a second one, so each can be
// verified before the next is read.
void HeaderAndInfo(CByteWriter& w, std::uint32_t layout, std::uint32_t count) {
    w.Group();
    w.Raw(kQarcMagic, 4);
    w.U32(kQarcFormat);
    w.Crc();
    w.Group();
    w.U16(kQarcRecordVersion);
    w.U32(layout);
    w.U32(count);
    w.Crc();
}

void IndexEntry(CByteWriter& w, std::uint32_t recordOffset) {
    w.Group();
    w.U16(kQarcRecordVersion);
    w.U32(recordOffset);
    w.Crc();
}

// The name's length sits in the first group, so a reader can check it before relying on it to find
// the end of the second. Add limits names to kQarcMaxName, which keeps the 16-bit cast lossless.
void ContentRecord(CByteWriter& w, const SQarcContent& c, std::uint16_t volume, std::uint16_t cadrIndex) {
    w.Group();
    w.U16(kQarcRecordVersion);
    w.U16(volume);
    w.U16(cadrIndex);
    w.U16(static_cast<std::uint16_t>(c.name.size()));
    w.Crc();
    w.Group();
    w.Scrambled(c.name);
    w.Crc();
}

void CadrEntry(CByteWriter& w, std::uint64_t position) {
    w.Group();
    w.U16(kQarcRecordVersion);
    w.U64(position);
    w.Crc();
}

// The CRC closes before the content bytes are appended, so it protects the fields of the head but
// not the data.
void DataRecord(CByteWriter& w, const SQarcContent& c) {
    w.Group();
    w.Raw(kQarcDataMagic, 4);
    w.U32(c.value);
    for (auto word : c.words) w.U16(word);
    w.U32(static_cast<std::uint32_t>(c.data.size()));
    w.Crc();
    w.Raw(c.data.data(), c.data.size());
}

// The 2 is the CRC after the name. The sum must equal what ContentRecord writes, or every later
// offset is wrong.
std::size_t RecordSize(const SQarcContent& c) { return kQarcRecordHeadSize + c.name.size() + 2; }

// Both indexes and the content records, from the current end of out; location[i] is the
// (volume, CADR index) of content i.
void Indexes(CByteWriter& w, const std::vector<SQarcContent>& contents, const std::vector<std::size_t>& byName,
             const std::vector<std::pair<std::uint16_t, std::uint16_t>>& location) {
    const std::size_t n = contents.size();
    // The records begin behind both indexes, each 4 magic bytes plus n entries. Since w has
    // written its buffer from the start, w.Size() makes these offsets absolute positions in the
    // file.
    std::size_t records = w.Size() + 2 * (4 + kQarcIndexEntrySize * n);
    std::vector<std::uint32_t> offset(n);
    for (std::size_t i = 0; i < n; ++i) {
        offset[i] = static_cast<std::uint32_t>(records);
        records += RecordSize(contents[i]);
    }
    w.Raw(kQarcNameIndexMagic, 4);
    // Both indexes point at the same records, which are stored once in number order; just the
    // order of the entries differs.
    for (std::size_t i : byName) IndexEntry(w, offset[i]);
    w.Raw(kQarcNumberIndexMagic, 4);
    for (std::size_t i = 0; i < n; ++i) IndexEntry(w, offset[i]);
    for (std::size_t i = 0; i < n; ++i) ContentRecord(w, contents[i], location[i].first, location[i].second);
}

}  // namespace

bool CQarcWriter::Add(SQarcContent content, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (content.name.empty()) return fail("empty content name");
    if (content.name.size() > kQarcMaxName) return fail("content name longer than 260 bytes");
    if (content.data.size() > kQarcMaxDataSize) return fail("content larger than 2 GB");
    // Content numbers and table indexes are stored in 16 bits; with at most 65535 contents the
    // highest number is 65534.
    if (contents_.size() >= 0xFFFF) return fail("too many contents");
    // The name is registered after the other checks, so content refused by them does not block its
    // name for a later Add.
    if (!names_.insert(content.name).second) return fail("content name already present");
    contents_.push_back(std::move(content));
    return true;
}

bool CQarcWriter::Add(const std::string& name, const Bytes& data, std::string* error) {
    SQarcContent c;
    c.name = name;
    c.data = data;
    return Add(std::move(c), error);
}

bool CQarcWriter::NameLess::operator()(const std::string& a, const std::string& b) const {
    // A length of -1 makes the call stop at the terminating zero. "A.TXT" and "a.txt" are neither
    // less than the other, so the set takes them as one key. The order follows the user's locale.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
}

std::vector<std::size_t> CQarcWriter::NameOrder() const {
    std::vector<std::size_t> order(contents_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts content numbers rather than the contents, which keep their order of Add.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return NameLess{}(contents_[a].name, contents_[b].name); });
    return order;
}

Bytes CQarcWriter::BuildSingle() const {
    Bytes out;
    CByteWriter w(out);
    const std::size_t n = contents_.size();
    HeaderAndInfo(w, kQarcLayoutSingle, static_cast<std::uint32_t>(n));
    // The layout block stores where the CADR table starts but is written before it, so the
    // position is summed up from the fixed blocks, both indexes and the records.
    std::size_t cadr = kQarcHeaderSize + kQarcInfoSize + kQarcLayout0Size + 2 * (4 + kQarcIndexEntrySize * n);
    for (const auto& c : contents_) cadr += RecordSize(c);
    w.Group();
    w.Raw(kQarcLayoutMagic, 4);
    w.U64(cadr);
    w.Crc();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> location(n);
    for (std::size_t i = 0; i < n; ++i) location[i] = {0, static_cast<std::uint16_t>(i)};
    Indexes(w, contents_, NameOrder(), location);
    w.Raw(kQarcCadrMagic, 4);
    // Positions count from the start of the file. The first data record follows the table's magic
    // and n entries; after a content of 10 bytes the next one lies kQarcDataRecordSize + 10
    // further on.
    std::uint64_t position = cadr + 4 + kQarcCadrEntrySize * n;
    for (const auto& c : contents_) {
        CadrEntry(w, position);
        position += kQarcDataRecordSize + c.data.size();
    }
    for (const auto& c : contents_) DataRecord(w, c);
    return out;
}

SQarcSplit CQarcWriter::BuildSplit(const std::string& base, const std::string& ext, std::uint16_t digits,
                                   std::size_t perVolume) const {
    SQarcSplit split;
    // Zero would divide by zero below and keep the volume loop from advancing.
    if (perVolume == 0) perVolume = 1;
    const std::size_t n = contents_.size();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> location(n);
    // With 3 contents per volume, content 7 goes to volume 2 as entry 1.
    for (std::size_t i = 0; i < n; ++i)
        location[i] = {static_cast<std::uint16_t>(i / perVolume), static_cast<std::uint16_t>(i % perVolume)};

    CByteWriter w(split.index);
    HeaderAndInfo(w, kQarcLayoutSplit, static_cast<std::uint32_t>(n));
    w.Group();
    w.Raw(kQarcLayoutMagic, 4);
    w.U16(static_cast<std::uint16_t>(base.size()));
    w.U16(static_cast<std::uint16_t>(ext.size()));
    w.U16(digits);
    w.Crc();
    w.Group();
    w.Scrambled(base);
    w.Scrambled(ext);
    w.Crc();
    Indexes(w, contents_, NameOrder(), location);

    for (std::size_t first = 0; first < n; first += perVolume) {
        // The last volume takes the rest: 7 contents at 3 per volume give 3, 3 and 1.
        const std::size_t m = std::min(perVolume, n - first);
        Bytes vol;
        CByteWriter v(vol);
        HeaderAndInfo(v, kQarcLayoutVolume, static_cast<std::uint32_t>(m));
        v.Raw(kQarcCadrMagic, 4);
        // Unlike in a single file, positions in a volume start at 0 for its first data record and
        // leave out the header and table before it.
        std::uint64_t position = 0;
        for (std::size_t i = first; i < first + m; ++i) {
            CadrEntry(v, position);
            position += kQarcDataRecordSize + contents_[i].data.size();
        }
        for (std::size_t i = first; i < first + m; ++i) DataRecord(v, contents_[i]);
        split.volumes.push_back(std::move(vol));
    }
    return split;
}

std::string CQarcWriter::VolumeName(const std::string& base, const std::string& ext, std::uint16_t digits,
                                    unsigned volume) {
    char number[32];
    // The number is padded with zeros to at least the given width: base "d", ext "dat", 3 digits
    // and volume 7 give "d007.dat". A longer number is not cut to that width.
    std::snprintf(number, sizeof number, "%0*u", static_cast<int>(digits), volume);
    return ext.empty() ? base + number : base + number + "." + ext;
}

bool WriteHostFile(const std::string& hostPath, const Bytes& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state in which write does nothing, so one test
    // covers both steps.
    return static_cast<bool>(out);
}
