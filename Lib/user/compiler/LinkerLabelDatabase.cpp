/*
 * Reads a scrambled linker-label file into one name-ordered map per section and answers lookups
 * from those maps. Load reads the file, unscrambles it in memory and hands the image to Parse,
 * which checks bounds and CRCs before it copies out the records. Problems go to the message sink
 * as text, while the progress sink follows the parse and can stop it with a nonzero answer. Label
 * pointers given out by the lookups last until the next Load, Parse or Clear.
 */
#include "Lib/user/compiler/LinkerLabelDatabase.h"

#include "Lib/app/Crc16.h"
#include "Lib/user/compiler/LinkerLabelFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

void DebugOutputSink(DWORD, const char* text, void*) {
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
}
int GoOnSink(int, LONG_PTR, void*) { return 0; }

// There is no message table of the system here: the error number stands for its text.
std::string SystemText(DWORD error) {
    char text[32];
    std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return text;
}

// Built byte by byte because name lengths can put the values at unaligned addresses: 78 56 34 12
// reads as 0x12345678.
std::uint32_t U32(const BYTE* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A group of `size` bytes at `at` followed by its CRC, all inside [begin, end).
bool GroupChecks(const BYTE* at, std::size_t size) {
    // The two extra bytes are the stored CRC itself, which takes part in the sum.
    return !Crc16Damaged(Crc16Update(at, static_cast<DWORD>(size + 2), nullptr));
}

// The offset table at `base` (count, offsets, CRC) of an area `size` bytes long; 0 or a parse code.
int ReadTable(const BYTE* base, std::size_t size, std::vector<std::uint32_t>* offsets) {
    if (size < 6) return kLabelNoData;
    const std::uint32_t count = U32(base);
    // Dividing the room left avoids an overflow in count * 4: an area of 26 bytes holds at most
    // (26 - 6) / 4 = 5 offsets.
    if (count > (size - 6) / 4) return kLabelBroken;
    const std::size_t tableBytes = 4 + std::size_t{count} * 4;
    if (!GroupChecks(base, tableBytes)) return kLabelBadCrc;
    offsets->resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        (*offsets)[i] = U32(base + 4 + std::size_t{i} * 4);
        // An offset has to lie behind the table and its CRC: with two entries tableBytes is 12, so
        // 14 is the lowest. One equal to size passes here, and Parse then refuses the empty area
        // it points to.
        if ((*offsets)[i] < tableBytes + 2 || (*offsets)[i] > size) return kLabelBroken;
    }
    return kLabelOk;
}

}  // namespace

CLinkerLabelDatabase::CLinkerLabelDatabase() : message_(DebugOutputSink), progress_(GoOnSink) {}

void CLinkerLabelDatabase::SetMessageSink(LinkerMessageSink sink, void* user) {
    // The sink is never null, so Message calls it without a test; the user value is dropped along
    // with a null sink.
    message_ = sink ? sink : DebugOutputSink;
    messageUser_ = sink ? user : nullptr;
}

void CLinkerLabelDatabase::SetProgressSink(LinkerProgressSink sink, void* user) {
    progress_ = sink ? sink : GoOnSink;
    progressUser_ = sink ? user : nullptr;
}

void CLinkerLabelDatabase::Message(DWORD flags, const char* format, ...) {
    char text[1024];
    int n = 0;
    if (flags & 0x1000) n = std::snprintf(text, sizeof text, "%s", "内部エラー : ");
    va_list args;
    va_start(args, format);
    // Text that does not fit behind the prefix is cut, and still zero-terminated.
    std::vsnprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, args);
    va_end(args);
    message_(flags, text, messageUser_);
}

void CLinkerLabelDatabase::Clear() {
    sections_.clear();
    image_.clear();
}

int CLinkerLabelDatabase::Load(const char* fileName) {
    Clear();
    const char* name = fileName ? fileName : "";
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    int code = kLabelOk;
    // Shared exit for failures. Parse may have filled some sections by then; they survive the
    // stage 2 call and are cleared after it, so labels the progress sink was shown earlier are
    // gone once Load returns.
    auto fail = [&](int result) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        progress_(2, 0, progressUser_);
        Clear();
        return result;
    };
    if (file == INVALID_HANDLE_VALUE) {
        Message(0, "ファイル \"%s\" が開けませんでした。 : %s\n", name, SystemText(GetLastError()).c_str());
        return fail(kLabelNotOpened);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        Message(0, "ファイル \"%s\" のサイズを取得できませんでした。 : %s\n", name, SystemText(GetLastError()).c_str());
        return fail(kLabelSizeUnknown);
    }
    if (size.QuadPart >= 0x100000000LL) {
        Message(0, "ファイル \"%s\" のサイズが 2GB を越えています。\n", name);
        return fail(kLabelTooLarge);
    }
    std::vector<BYTE> image;
    try {
        image.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        Message(0x1001, "作業用メモリを確保できませんでした : %s\n", SystemText(ERROR_NOT_ENOUGH_MEMORY).c_str());
        return fail(kLabelNoMemory);
    }
    DWORD read = 0;
    // An empty file skips the read; Parse then answers kLabelNoData, which Load reports as
    // kLabelBroken.
    if (!image.empty() && (!ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr) ||
                           read != image.size())) {
        Message(0, "ファイル \"%s\" のの読み込み中にエラーが発生しました。: %s\n", name,
                SystemText(GetLastError()).c_str());
        return fail(kLabelReadFailed);
    }
    CloseHandle(file);
    // Keeps fail from closing the handle a second time if the parse goes wrong.
    file = INVALID_HANDLE_VALUE;
    ScrambleLinkerLabels(image.data(), image.size());
    code = Parse(image);
    // A parse code or a progress sink's answer appears only in the message; the caller gets
    // kLabelBroken for each of them.
    if (code != kLabelOk) {
        Message(0, "ラベル情報 \"%s\" は壊れています。: code=0x%08x", name, static_cast<unsigned>(code));
        return fail(kLabelBroken);
    }
    image_ = std::move(image);
    return kLabelOk;
}

// On failure the sections read so far stay in place; Load clears them, a direct caller has to do
// so itself.
int CLinkerLabelDatabase::Parse(const std::vector<BYTE>& image) {
    sections_.clear();
    std::vector<std::uint32_t> sectionOffsets;
    if (int code = ReadTable(image.data(), image.size(), &sectionOffsets)) return code;
    if (int answer = progress_(0, static_cast<LONG_PTR>(sectionOffsets.size()), progressUser_)) return answer;
    sections_.resize(sectionOffsets.size());
    for (std::size_t s = 0; s < sectionOffsets.size(); ++s) {
        const std::size_t begin = sectionOffsets[s];
        const std::size_t end = s + 1 < sectionOffsets.size() ? sectionOffsets[s + 1] : image.size();
        // Section offsets may not decrease, or the size below would wrap around.
        if (end < begin) return kLabelBroken;
        const BYTE* base = image.data() + begin;
        const std::size_t size = end - begin;
        std::vector<std::uint32_t> recordOffsets;
        if (int code = ReadTable(base, size, &recordOffsets)) return code;
        for (std::uint32_t at : recordOffsets) {
            // ReadTable has made sure that at <= size, so this subtraction cannot wrap.
            if (size - at < 4) return kLabelBroken;
            const std::uint32_t length = U32(base + at);
            // The first test keeps the second subtraction from wrapping. The 18 bytes are four
            // values and the CRC: with size 100 and at 40, 56 bytes follow the length word, so a
            // name may have up to 38.
            if (length > size - at - 4 || size - at - 4 - length < 18) return kLabelBroken;
            const BYTE* record = base + at;
            if (!GroupChecks(record, std::size_t{length} + 20)) return kLabelBadCrc;
            SLinkerLabel label;
            label.name.assign(reinterpret_cast<const char*>(record + 4), length);
            const BYTE* values = record + 4 + length;
            label.value1 = U32(values);
            label.value2 = U32(values + 4);
            label.value3 = U32(values + 8);
            label.value4 = U32(values + 12);
            label.section = static_cast<std::uint32_t>(s);
            auto [it, inserted] = sections_[s].emplace(label.name, label);
            // Names must be unique within a section; the same name may occur in different ones.
            if (!inserted) return kLabelDuplicate;
            // Passes the stored label, not the local copy; its address holds while further records
            // are added.
            if (int answer = progress_(1, reinterpret_cast<LONG_PTR>(&it->second), progressUser_)) return answer;
        }
    }
    return kLabelOk;
}

const SLinkerLabel* CLinkerLabelDatabase::FindByName(std::size_t section, const char* name) const {
    if (section >= sections_.size() || !name) return nullptr;
    const auto it = sections_[section].find(name);
    return it == sections_[section].end() ? nullptr : &it->second;
}

// Scans the section in name order, so among labels sharing a value the one with the lowest name is
// returned.
template <class Pick>
const SLinkerLabel* CLinkerLabelDatabase::FindByValue(std::size_t section, std::uint32_t key, Pick pick) const {
    if (section >= sections_.size()) return nullptr;
    for (const auto& [name, label] : sections_[section])
        if (pick(label) == key) return &label;
    return nullptr;
}

const SLinkerLabel* CLinkerLabelDatabase::FindByValue1(std::size_t section, std::uint32_t key) const {
    return FindByValue(section, key, [](const SLinkerLabel& l) { return l.value1; });
}
const SLinkerLabel* CLinkerLabelDatabase::FindByValue2(std::size_t section, std::uint32_t key) const {
    return FindByValue(section, key, [](const SLinkerLabel& l) { return l.value2; });
}
const SLinkerLabel* CLinkerLabelDatabase::FindByValue3(std::size_t section, std::uint32_t key) const {
    return FindByValue(section, key, [](const SLinkerLabel& l) { return l.value3; });
}
