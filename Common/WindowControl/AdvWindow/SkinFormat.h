// The window-skin definition: the keyword names and the enumerations of its identifiers, shared by
// the skin parser (SkinDatabase.cpp) and the writer of tools/skin.
#pragma once

#include <cstdint>

namespace SkinFormat {

// Pairs an identifier with its stored number. The tables are plain arrays scanned from the front
// by Find and NameOf, so where two entries share a value, their order decides which name is
// written.
struct Name {
    const char* text;
    std::int32_t value;
};

// "Default" is an alias here: it shares 2 with "Mincho", so reading accepts both names while
// NameOf turns 2 back into "Mincho".
inline constexpr Name kFontFaces[] = {{"Default", 2}, {"Gothic", 0}, {"Mincho", 2}};
inline constexpr Name kFontWeights[] = {{"Default", 600}, {"DontCare", 0},   {"Thin", 100},     {"ExtraLight", 200},
                                        {"Light", 300},   {"Normal", 400},   {"Medium", 500},   {"SemiBold", 600},
                                        {"Bold", 700},    {"ExtraBold", 800}, {"Heavy", 900}};
inline constexpr Name kCharAlines[] = {{"Start", 56}, {"Center", 57}, {"End", 58}, {"Distribute", 59}};
inline constexpr Name kAnchors[] = {{"Begin", 0}, {"Center", 1}, {"End", 2}};
inline constexpr Name kOpacities[] = {{"Base", 0}, {"Frame", 1}};
inline constexpr Name kBlends[] = {{"Normal", 0}, {"Add", 1}, {"Sub", 2}, {"Multi", 3}};
inline constexpr Name kHorizontalSizing[] = {{"Fixed", 0}, {"Stretch", 1}, {"Wrap", 2}};
// These are the horizontal values shifted up by four bits (1 becomes 16, 2 becomes 32), so one
// horizontal and one vertical choice fit in a single integer without overlapping.
inline constexpr Name kVerticalSizing[] = {{"Fixed", 0}, {"Stretch", 16}, {"Wrap", 32}};
inline constexpr Name kSkinOptions[] = {{"NameExist", 1}, {"FaceExist", 2}};
// Three separate choices share this table, each with a zero entry. One name from each group can be
// added up: "Window", "HRight" and "VBottom" give 1 + 512 + 32 = 545. NameOf cannot tell the zeros
// apart and returns "Screen" for 0.
inline constexpr Name kWaitIconOptions[] = {{"Screen", 0},     {"Window", 1},   {"TextEnd", 2},
                                            {"HLeft", 0},      {"HCenter", 256}, {"HRight", 512},
                                            {"VTop", 0},       {"VCenter", 16},  {"VBottom", 32}};
// The top bit marks the closed-window set.
inline constexpr std::uint32_t kHiddenKind = 0x80000000u;
// The hidden entries are negative once cast to a signed integer, so test the top bit through an
// unsigned value. Clearing it leaves the kind: 0x80000005 becomes 5, the same as "Fast".
inline constexpr Name kWaitIconKinds[] = {
    {"Push", 0},
    {"Break", 1},
    {"PageEnd", 2},
    {"Auto", 3},
    {"Skip", 4},
    {"Fast", 5},
    {"Voice", 6},
    {"HiddenPush", static_cast<std::int32_t>(kHiddenKind | 0)},
    {"HiddenBreak", static_cast<std::int32_t>(kHiddenKind | 1)},
    {"HiddenPageEnd", static_cast<std::int32_t>(kHiddenKind | 2)},
    {"HiddenAuto", static_cast<std::int32_t>(kHiddenKind | 3)},
    {"HiddenSkip", static_cast<std::int32_t>(kHiddenKind | 4)},
    {"HiddenFast", static_cast<std::int32_t>(kHiddenKind | 5)},
    {"HiddenVoice", static_cast<std::int32_t>(kHiddenKind | 6)},
};
// Counts the kinds of one set, not the rows of the table above, which holds both sets.
inline constexpr int kWaitIconKindCount = 7;

// Rows of the state offsets, the frame values and the parts, in record order.
inline constexpr const char* kStatusRows[8] = {"Ready",        "Select",        "Hold",        "Disable",
                                               "CheckedReady", "CheckedSelect", "CheckedHold", "CheckedDisable"};
inline constexpr const char* kFrameRows[6] = {"Left", "Right", "Top", "Bottom", "HCenter", "VCenter"};
inline constexpr const char* kPartRows[9] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Top",
                                             "Bottom",  "Left",     "Right",      "Center"};
inline constexpr const char* kMarginRows[4] = {"Left", "Top", "Right", "Bottom"};
inline constexpr const char* kNameSizeRows[5] = {"LeftMargin", "RightMargin", "WidthMin", "WidthMax", "Height"};

inline constexpr int kMaxName = 260;
inline constexpr int kMaxValue = 32767;

// The match is exact and case-sensitive, and text must not be null.
template <std::size_t N>
const Name* Find(const Name (&table)[N], const char* text) {
    for (const Name& n : table) {
        const char* a = n.text;
        const char* b = text;
        while (*a && *a == *b) ++a, ++b;
        // The characters are equal here only if both strings ended together. "Top" against
        // "TopLeft" stops at the terminator and 'L', so a mere prefix does not match.
        if (*a == *b) return &n;
    }
    return nullptr;
}
// The first identifier of a value (for writing).
template <std::size_t N>
const char* NameOf(const Name (&table)[N], std::int32_t value) {
    // The first pass passes over names starting with "De", so 600 comes back as "SemiBold"
    // although "Default" stands first in the table. A new identifier with that prefix would be
    // skipped here as well.
    for (const Name& n : table)
        if (n.value == value && !(n.text[0] == 'D' && n.text[1] == 'e')) return n.text;
    // The second pass accepts any name, for a value that only a skipped entry carries.
    for (const Name& n : table)
        if (n.value == value) return n.text;
    // A value without a name gives null, which the caller must handle before printing it.
    return nullptr;
}

}  // namespace SkinFormat
