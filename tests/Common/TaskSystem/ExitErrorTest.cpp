/*
 * Checks how a fatal error is recorded, classified and turned into the text shown to the user. The
 * tests drive one shared record: an error is stored, read back with GetExitError, formatted or
 * shown, and cleared. The fixture empties that record before and after a test, because the first
 * error stored blocks later ones, and one left over would hide what the next test records.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/TraceLog.h"
#include "Platform/win32/WinMessage.h"
#include "TaskTestSupport.h"

namespace {

class ExitErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        BeginLogCapture();
        ClearExitError();
    }
    void TearDown() override {
        ClearExitError();
        EndLogCapture();
    }
};

TEST_F(ExitErrorTest, HResultClassTable) {
    const struct {
        DWORD hr;
        DWORD cls;
    } cases[] = {
        {0x00000000u, 0},  {0x00000001u, 0},  {0x80040205u, 4},  {0x80040206u, 9},  {0x80040207u, 10},
        {0x80040208u, 6},  {0x80040209u, 7},  {0x80070002u, 3},  {0x80070003u, 3},  {0x80070026u, 3},
        {0x8007049Cu, 3},  {0x80070005u, 6},  {0x80070020u, 9},  {0x8876017Cu, 14}, {0x8876086Au, 13},
        {0x80004005u, 1},  {0x88760868u, 1},  {0x8007000Eu, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(HResultToErrorClass(static_cast<HRESULT>(c.hr)), c.cls) << std::hex << c.hr;
}

TEST_F(ExitErrorTest, FirstErrorWinsAndEveryEntryIsLogged) {
    // The return value tells whether an error was already on record: false for the first call,
    // true for the second, whose class 15 is logged but not stored.
    EXPECT_FALSE(RecordExitError(TQ_HERE, 12, 3, 0x8876086A));
    EXPECT_TRUE(RecordExitError(TQ_HERE, 15, 0, 0));
    ExitErrorRecord r = GetExitError();
    EXPECT_EQ(r.errorClass, 12u);
    EXPECT_EQ(r.type, 3u);
    EXPECT_EQ(r.code, 0x8876086Au);
    int entries = 0;
    for (const std::string& l : LoggedLines()) entries += l.find("ExitErrorReprot entry : error=") != std::string::npos;
    EXPECT_EQ(entries, 2);
}

TEST_F(ExitErrorTest, SuccessCodeRecordsNothingSoALaterErrorCounts) {
    ReportFatalHResult(TQ_HERE, S_OK);
    EXPECT_FALSE(HasExitError());
    ReportFatalHResult(TQ_HERE, static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(GetExitError().errorClass, 3u);
    // Without this the restore error would be dropped, since the record still holds class 3. The
    // same HRESULT then gives 4 instead of 3, so the class depends on the reporting function as
    // well as on the code.
    ClearExitError();
    ReportRestoreError(TQ_HERE, static_cast<HRESULT>(0x80070002u));
    EXPECT_EQ(GetExitError().errorClass, 4u) << "a broken restore is blamed on the save data";
}

// The type picks the prefix of the code: 3 gives hr, 1 gives gr, 0 gives none and 5 is printed as
// 5-. The code is padded to eight lowercase hex digits, so 0x12 becomes 00000012.
TEST_F(ExitErrorTest, ReportTextCarriesClassTextPrefixAndCode) {
    const struct {
        ExitErrorRecord record;
        std::string start;
    } cases[] = {
        {{13, 3, 0x8876086Au}, "3D デバイスは指定されたモードをサポートしていませんでした。\n他のモードをお試しください。 [ hr8876086a ]"},
        {{3, 3, 0x80070002u}, "インストールしたデータが破損している可能性があります。再インストールをしてください。 [ hr80070002 ]"},
        {{1, 0, 0}, "予期しないエラーが発生しました。 [ 00000000 ]"},
        {{15, 1, 0x12}, "エラーが発生しました。 [ gr00000012 ]"},
        {{15, 5, 0xAB}, " [ 5-000000ab ]"},
    };
    for (const auto& c : cases) {
        char text[2048];
        FormatExitErrorReport(c.record, text, sizeof text);
        EXPECT_EQ(std::string(text).substr(0, c.start.size()), c.start);
        EXPECT_NE(std::string(text).find("\n\n"), std::string::npos);
    }
    // Starts non-empty, so the empty string checked below must have been written by the call.
    char none[16] = "x";
    FormatExitErrorReport({}, none, sizeof none);
    EXPECT_STREQ(none, "");
}

// The box keeps its text; the log's error lines before it reach the terminal, so that a user there
// sees which file failed.
TEST_F(ExitErrorTest, ReportShowsTheBoxAndWritesTheLogsErrorLinesOnStderr) {
    Trace(TQ_HERE, kLogError, "error : hr=0x80070002, file=\"C:\\データ\\wnd.arc\"");
    Trace(TQ_HERE, kLogInfo, "not an error line");
    RecordExitError(TQ_HERE, kExitGeneric, 0, 0);
    tqwin::ClearMessageBoxAnswers();
    // Drains boxes shown earlier, so the count of 1 below belongs to this report alone.
    tqwin::TakeShownMessageBoxes();
    ::testing::internal::CaptureStderr();
    ShowExitErrorReport(nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(reinterpret_cast<const char*>(u8"file=\"C:\\データ\\wnd.arc\"")), std::string::npos) << err;
    EXPECT_EQ(err.find("not an error line"), std::string::npos) << err;
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("予期しないエラーが発生しました。 [ 00000000 ]", 0), 0u) << boxes[0].text;
    EXPECT_FALSE(HasExitError());
}

}  // namespace
