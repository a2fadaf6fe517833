// What the slot-file tests share: a software device for the thumbnails, a task controller whose
// root answers the body request with the bytes (or the failure) a test sets, and a fresh save
// folder with the adventure's slot names.
#pragma once

#include <filesystem>
#include <string>

#include "Common/SaveControl/SaveFolder.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/Datapath.h"
#include "Lib/app/FileObject.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

namespace slottest {

// Lets a save run without the game: a hook on the root task answers the request for the body by
// writing into the file handed over in the message. A test sets the outcome in Answer() before it
// saves, and the hook counts the requests there. World resets that answer, sets up the controller
// and points the save functions at a fresh folder, then clears these global settings again in
// TearDown.
struct SBodyAnswer {
    Bytes body{'B', 'O', 'D', 'Y'};
    HRESULT result = S_OK;
    int requests = 0;
};

// The static in an inline function is one object for the whole program, so tests and hook share it
// across source files.
inline SBodyAnswer& Answer() {
    static SBodyAnswer answer;
    return answer;
}

inline HRESULT WriteBodyHook(CTaskInfo*, DWORD code, LPARAM parameter) {
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // The body request is the result message with no sender and code 0; other messages pass with
    // S_OK and are not counted.
    if (code != kTaskMsgResult || !block || block->sender || block->code != 0) return S_OK;
    // Counted before the failure check, so refused attempts show up in retry tests too.
    ++Answer().requests;
    if (FAILED(Answer().result)) return Answer().result;
    auto* file = reinterpret_cast<IRWFile*>(block->argument);
    if (Answer().body.empty()) return S_OK;
    return file->Write(Answer().body.data(), static_cast<DWORD>(Answer().body.size()));
}

class World : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        StartTestLog();
        SetMainThread();
        ASSERT_TRUE(controller_.Initialize(&host_));
        g_TaskController = &controller_;
        SetTaskProc(controller_.GetRoot(), EmptyTaskStep, nullptr);
        controller_.GetRoot()->SetMessageHook(WriteBodyHook);
        Answer() = SBodyAnswer{};
        folder_ = FreshTestFolder("slots-");
        SetSaveFolder((tqwin::ToWindowsPath(folder_.string()) + "\\").c_str());
        char a[MAX_PATH], q[MAX_PATH];
        // The prefix must match the one spelled out in Slot(), or the tests would look for files
        // under names the save never uses.
        BuildSaveSlotPatterns("tq5830", a, q);
        SaveSlot_SetNamePatterns(a, q);
    }
    void TearDown() override {
        controller_.GetRoot()->SetMessageHook(nullptr);
        controller_.ReleaseAll();
        g_TaskController = nullptr;
        SaveSlot_SetNamePatterns("", "");
        SetSaveFolder("");
        std::filesystem::remove_all(folder_);
        imagetest::DeviceTest::TearDown();
    }
    // Spells the name out without the code under test: slot 12 is tq5830-a-0012.bin.
    std::filesystem::path Slot(DWORD n) const {
        char name[32];
        std::snprintf(name, sizeof name, "tq5830-a-%04u.bin", static_cast<unsigned>(n));
        return folder_ / name;
    }
    std::string WinPath(DWORD n) const {
        char path[MAX_PATH] = {};
        SaveSlot_FormatPath(path, sizeof path, n);
        return path;
    }
    // Declared before the controller, which is given its address, so it is destroyed after it.
    CNullTaskFrameHost host_;
    CTaskController controller_;
    std::filesystem::path folder_;
};

}  // namespace slottest
