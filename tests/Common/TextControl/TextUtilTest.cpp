#include "Common/TextControl/TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/TraceLog.h"

namespace {

TEST(TextUtil, CountDbcsChars) {
    const char text[] = "あいa";
    EXPECT_EQ(CountDbcsChars(text, 5), 3);
    EXPECT_EQ(CountDbcsChars(text, 3), 2);  // the second character starts inside the range
    EXPECT_EQ(CountDbcsChars(text, 0), 0);
    EXPECT_EQ(CountDbcsChars(text, -1), 0);
    EXPECT_EQ(CountDbcsChars(nullptr, 4), 0);
}

TEST(TextUtil, AutoModeWaitFromTheSettings) {
    const DWORD base = g_GameSystemInf.GetPageWaitBase(), per = g_GameSystemInf.GetPageWaitPerChar();
    g_GameSystemInf.SetPageWaitBase(2000);
    g_GameSystemInf.SetPageWaitPerChar(80);
    EXPECT_EQ(GetAutoModeWait(0), 2000);
    EXPECT_EQ(GetAutoModeWait(10), 2800);
    g_GameSystemInf.SetPageWaitBase(base);
    g_GameSystemInf.SetPageWaitPerChar(per);
}

TEST(TextUtil, ReplaceMarksTakesTheEarliestAndCutsToTheBuffer) {
    const SMarkPair marks[] = {{"ab", "X"}, {"a", "YY"}, {"c", ""}};
    struct Case { const char* text; int size; const char* expect; } cases[] = {
        {"zabcab", 32, "zXX"},    // "ab" before "a" on a tie; "c" removed
        {"aza", 32, "YYzYY"},
        {"zzzzab", 5, "zzzz"},   // room for four bytes
        {"zzab", 4, "zzX"},
        {"zza", 4, "zzY"},        // the replacement cut to the room left
        {"plain", 3, "pl"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        ReplaceMarks(buf, c.size, c.text, marks, 3);
        EXPECT_STREQ(buf, c.expect) << c.text;
    }
    char one[1] = {'#'};
    ReplaceMarks(one, 1, "abc", marks, 3);
    EXPECT_EQ(one[0], '#');  // no room for text: nothing written
    // Multibyte-aware: a trail byte never starts a match ("ア" is 83 41, the mark "A" is 41).
    const SMarkPair letter[] = {{"A", "!"}};
    char buf[16];
    ReplaceMarks(buf, sizeof buf, "アA", letter, 1);
    EXPECT_STREQ(buf, "ア!");
}

TEST(TextUtil, NameMarksUseTheGlobalSaveNames) {
    ASSERT_TRUE(GlobalSave_SetNameA("アキ"));
    ASSERT_TRUE(GlobalSave_SetNameB("--"));
    char out[kNameMarkBufferSize];
    const std::string line = "●●●、おはよう";
    SubstituteNameMarks(out, line.c_str(), static_cast<std::int32_t>(line.size()));
    EXPECT_STREQ(out, "アキ、おはよう");
    const std::string both = "■■■と●●●";
    SubstituteNameMarks(out, both.c_str(), static_cast<std::int32_t>(both.size()));
    EXPECT_STREQ(out, "--とアキ");
    SubstituteNameMarks(out, both.c_str(), 0);
    EXPECT_STREQ(out, "");
    // 1024 bytes with a mark near the end: cut to 1024 bytes, terminated.
    std::string longText(1020, 'x');
    longText += "●●●";  // 6 bytes, of which 4 are read
    longText += "yyyy";
    SubstituteNameMarks(out, longText.c_str(), static_cast<std::int32_t>(longText.size()));
    EXPECT_EQ(std::strlen(out), 1024u);
    longText = std::string(1018, 'x') + "●●●";
    SubstituteNameMarks(out, longText.c_str(), static_cast<std::int32_t>(longText.size()));
    EXPECT_EQ(std::string(out), std::string(1018, 'x') + "アキ");
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    out[0] = 'q';
    SubstituteNameMarks(out, nullptr, 3);
    SubstituteNameMarks(out, "a", -1);
    EXPECT_EQ(out[0], 'q');
    SetTraceOutputHook(nullptr);
}

}  // namespace
