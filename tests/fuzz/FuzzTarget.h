// The contract of a fuzz target (one small file per parser, see README.md): FuzzOne runs the parser
// on one input and must never crash, leak or hang on any input; FuzzSeeds makes the seed inputs
// with our own writers. The same file builds as a libFuzzer target (clang) and as a replay
// program (g++) that ctest runs on the seeds and on the reproducers of fixed faults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using FuzzBytes = std::vector<std::uint8_t>;
using FuzzInput = std::span<const std::uint8_t>;

struct FuzzSeed {
    std::string name;
    FuzzBytes bytes;
};

// Defined by each target.
void FuzzOne(FuzzInput input);
std::vector<FuzzSeed> FuzzSeeds();

// Inputs that stand for several files: the parts joined by a marker the fuzzer learns quickly.
inline constexpr std::string_view kFuzzPartMarker{"\0TQPART\0", 8};
std::vector<FuzzInput> FuzzSplit(FuzzInput input, std::size_t maxParts = 16);
FuzzBytes FuzzJoin(const std::vector<FuzzBytes>& parts);

// The first byte of an input chooses among n variants of a target; the rest is the data.
struct FuzzChoice {
    unsigned which;
    FuzzInput data;
};
FuzzChoice FuzzChoose(FuzzInput input, unsigned n);
FuzzBytes FuzzPrefixed(std::uint8_t which, const FuzzBytes& data);

// A folder of this process under the host's temporary folder (a RAM disk when there is one),
// emptied on every call, for parsers that read files by name.
class CFuzzFolder {
public:
    static CFuzzFolder& Get();
    ~CFuzzFolder();
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;
    void Clear();
    // Writes relative (with '/' separators) and returns its path in the program's Windows form.
    std::string Write(const std::string& relative, FuzzInput bytes);
    // The folder's Windows form, ending with a backslash.
    std::string Win() const;
    const std::filesystem::path& Host() const { return m_host; }

private:
    CFuzzFolder();
    std::filesystem::path m_host;
};

FuzzBytes FuzzText(std::string_view text);
FuzzBytes FuzzReadHostFile(const std::filesystem::path& path);
