// The linker-label database: every section of a linker-label file indexed by name, for lookups by
// name or by one of the record values. The scenario tool chain's side; the game does not use it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SLinkerLabel {
    std::uint32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
    std::uint32_t section = 0;
    std::string name;
};

// (flags, text, user value); flag 0x1000 marks an internal error.
using LinkerMessageSink = void (*)(DWORD flags, const char* text, void* user);
// (stage, value, user value) -> 0 to go on; stage 0 gives the section count, 1 a record
// (SLinkerLabel*), 2 a failed load (0).
using LinkerProgressSink = int (*)(int stage, LONG_PTR value, void* user);

// Result codes of Load.
inline constexpr int kLabelOk = 0;
inline constexpr int kLabelSizeUnknown = 1;
inline constexpr int kLabelNoData = 2;
inline constexpr int kLabelNoMemory = 3;
inline constexpr int kLabelNotOpened = 4;
inline constexpr int kLabelTooLarge = 8;
inline constexpr int kLabelReadFailed = 9;
inline constexpr int kLabelBroken = 11;
inline constexpr int kLabelBadCrc = 12;
inline constexpr int kLabelDuplicate = 14;

class ILinkerLabelDatabase {
public:
    virtual ~ILinkerLabelDatabase() = default;
    virtual void SetMessageSink(LinkerMessageSink sink, void* user) = 0;
    virtual void SetProgressSink(LinkerProgressSink sink, void* user) = 0;
    virtual int Load(const char* fileName) = 0;
    virtual void Clear() = 0;
    virtual const SLinkerLabel* FindByName(std::size_t section, const char* name) const = 0;
    virtual const SLinkerLabel* FindByValue2(std::size_t section, std::uint32_t key) const = 0;
    virtual const SLinkerLabel* FindByValue3(std::size_t section, std::uint32_t key) const = 0;
    virtual const SLinkerLabel* FindByValue1(std::size_t section, std::uint32_t key) const = 0;
};

class CLinkerLabelDatabase : public ILinkerLabelDatabase {
public:
    CLinkerLabelDatabase();
    // Null restores the default: the text and a line end to the debug output.
    void SetMessageSink(LinkerMessageSink sink, void* user) override;
    // Null restores a sink that answers 0.
    void SetProgressSink(LinkerProgressSink sink, void* user) override;
    int Load(const char* fileName) override;
    void Clear() override;
    const SLinkerLabel* FindByName(std::size_t section, const char* name) const override;
    const SLinkerLabel* FindByValue2(std::size_t section, std::uint32_t key) const override;
    const SLinkerLabel* FindByValue3(std::size_t section, std::uint32_t key) const override;
    const SLinkerLabel* FindByValue1(std::size_t section, std::uint32_t key) const override;

    std::size_t GetSectionCount() const { return sections_.size(); }
    // The parse of an unscrambled image alone: 0 or a parse code (2, 3, 11, 12, 14, or the
    // progress sink's answer).
    int Parse(const std::vector<BYTE>& image);

private:
    void Message(DWORD flags, const char* format, ...);
    using Section = std::map<std::string, SLinkerLabel>;
    template <class Pick>
    const SLinkerLabel* FindByValue(std::size_t section, std::uint32_t key, Pick pick) const;

    std::vector<BYTE> image_;
    std::vector<Section> sections_;
    LinkerMessageSink message_;
    void* messageUser_ = nullptr;
    LinkerProgressSink progress_;
    void* progressUser_ = nullptr;
};
