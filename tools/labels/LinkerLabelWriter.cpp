/*
 * Lays out label files on two levels with the same pattern: a count, an offset table and their
 * CRC, then the bodies. Section builds one section with offsets from its own start, and
 * BuildPlainLinkerLabels joins the sections with offsets from the start of the file.
 * BuildLinkerLabels scrambles the finished bytes last, so the CRCs cover plain data.
 */
#include "tools/labels/LinkerLabelWriter.h"

#include "Lib/app/Crc16.h"
#include "Lib/user/compiler/LinkerLabelFormat.h"

namespace tq::labels {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The CRC of everything from `from` on, high byte first.
void PutCrc(Bytes* out, std::size_t from) {
    const WORD crc = Crc16Update(out->data() + from, static_cast<DWORD>(out->size() - from), nullptr);
    out->push_back(static_cast<std::uint8_t>(crc >> 8));
    out->push_back(static_cast<std::uint8_t>(crc));
}

Bytes Section(const std::vector<Label>& labels) {
    Bytes records;
    std::vector<std::uint32_t> offsets;
    // Count, one offset per label, and the CRC. With two labels the first record is at 14; if its
    // name has three bytes it takes 4 + 3 + 16 + 2 = 25, so the second is at 39.
    const std::size_t tableBytes = 4 + labels.size() * 4 + 2;
    for (const Label& l : labels) {
        offsets.push_back(static_cast<std::uint32_t>(tableBytes + records.size()));
        const std::size_t start = records.size();
        Put32(&records, static_cast<std::uint32_t>(l.name.size()));
        records.insert(records.end(), l.name.begin(), l.name.end());
        for (std::uint32_t v : l.values) Put32(&records, v);
        // Covers this record alone, from its name length to its last value.
        PutCrc(&records, start);
    }
    Bytes out;
    Put32(&out, static_cast<std::uint32_t>(labels.size()));
    for (std::uint32_t o : offsets) Put32(&out, o);
    PutCrc(&out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

}  // namespace

Bytes BuildPlainLinkerLabels(const std::vector<std::vector<Label>>& sections) {
    std::vector<Bytes> bodies;
    for (const auto& s : sections) bodies.push_back(Section(s));
    Bytes out;
    Put32(&out, static_cast<std::uint32_t>(sections.size()));
    std::size_t at = 4 + sections.size() * 4 + 2;
    for (const Bytes& b : bodies) {
        Put32(&out, static_cast<std::uint32_t>(at));
        at += b.size();
    }
    // Written before the bodies are added, so it covers just the count and offsets; the sections
    // carry their own CRCs.
    PutCrc(&out, 0);
    for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes BuildLinkerLabels(const std::vector<std::vector<Label>>& sections) {
    Bytes out = BuildPlainLinkerLabels(sections);
    ScrambleLinkerLabels(out.data(), out.size());
    return out;
}

}  // namespace tq::labels
