// A control with a fresh root, a parent item that writes every notification of its children into
// a journal and answers chosen codes, the log lines, and frames of synthetic input.
#pragma once

#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/TraceLog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace toolkit_test {

using namespace GsUIF;

inline std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline int KeepLine(DWORD, const char* line) {
    Lines().push_back(line);
    return 0;
}

inline bool Logged(const std::string& text) {
    for (const std::string& l : Lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

inline SItemDesc Desc(WORD id, DWORD flags, LONG x, LONG y, LONG w, LONG h,
                      DWORD up = kLinkPrevSibling, DWORD down = kLinkNextSibling, DWORD left = kLinkPrevSibling,
                      DWORD right = kLinkNextSibling) {
    return SItemDesc{id, flags, x, y, w, h, {up, down, left, right}, nullptr, nullptr};
}

// A parent procedure's state: the journal of notifications ("code:id[:value:flag]") and the
// answers it gives to chosen codes.
struct SParentLog {
    std::vector<std::string> entries;
    std::map<DWORD, int> answers;
    bool withValues = false;

    std::string Text() const {
        std::string s;
        for (const std::string& e : entries) s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

inline int JournalParentProc(CItem* item, int event, void* data, void* param) {
    if (event == kEventNotify && data && param) {
        auto* log = static_cast<SParentLog*>(param);
        const SNotify& n = *static_cast<const SNotify*>(data);
        std::string e = std::to_string(n.code) + ":" + std::to_string(n.item ? n.item->GetId() : -1);
        if (log->withValues) e += ":" + std::to_string(n.value) + ":" + std::to_string(n.flag);
        log->entries.push_back(e);
        auto it = log->answers.find(n.code);
        return it == log->answers.end() ? 0 : it->second;
    }
    return DefaultItemProc(item, event, data, param);
}

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool logReady = false;
        if (!logReady) {
            InitLog();
            logReady = true;
        }
        SetTraceOutputHook(&KeepLine);
        Lines().clear();
        ASSERT_TRUE(ctl.BuildRootItem());
    }
    void TearDown() override {
        ctl.Clear();
        SetTraceOutputHook(nullptr);
    }

    // A full-screen "Item" whose children report into `log`.
    CItem* MakeParent(WORD id, CItem* under = nullptr, DWORD flags = 0) {
        SItemDesc d = Desc(id, flags, 0, 0, 800, 600);
        CItem* p = ctl.CreateItem(under, "Item", &d, nullptr);
        if (p) {
            p->SetHandler(&JournalParentProc);
            p->SetHandlerParam(&log);
        }
        return p;
    }
    CItem* Make(CItem* parent, const char* type, SItemDesc d, const void* create = nullptr) {
        return ctl.CreateItem(parent, type, &d, create);
    }

    // One frame: the pointer at (x, y), moved or not, and the four key words.
    void Frame(LONG x, LONG y, bool moved, DWORD press = 0, DWORD trigger = 0, DWORD repeat = 0, DWORD release = 0,
               LONG notches = 0) {
        SFrameInput in{{press, trigger, repeat, release}, x, y, moved, notches, 3};
        ctl.UpdateFrame(in);
    }
    void Keys(DWORD trigger, DWORD press = 0, DWORD repeat = 0, DWORD release = 0) {
        Frame(-1, -1, false, press, trigger, repeat, release);
    }

    CControl ctl;
    SParentLog log;
};

}  // namespace toolkit_test
