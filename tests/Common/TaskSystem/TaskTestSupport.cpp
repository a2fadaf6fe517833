/*
 * Two function-local static vectors back the log capture and the event journal. BeginLogCapture
 * empties both and installs the hook that fills the first; the Journal procedures fill the second
 * when they are called as task steps. Tests then read the results through LogContains and
 * JournalText.
 */
#include "TaskTestSupport.h"

#include "Common/TaskSystem/TaskController.h"

namespace {

int KeepLine(DWORD, const char* line) {
    LoggedLines().push_back(line);
    return 0;
}

}  // namespace

void BeginLogCapture() {
    // InitLog runs only on the first capture of the process, while the hook and the clearing are
    // renewed each time.
    static bool logReady = false;
    if (!logReady) {
        InitLog();
        logReady = true;
    }
    SetMainThread();
    SetTraceOutputHook(&KeepLine);
    LoggedLines().clear();
    Journal().clear();
}

void EndLogCapture() { SetTraceOutputHook(nullptr); }

std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

bool LogContains(const std::string& text) {
    for (const std::string& l : LoggedLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

std::string JournalText() {
    std::string s;
    for (const std::string& e : Journal()) s += (s.empty() ? "" : " ") + e;
    return s;
}

StepResult JournalMove(CTaskInfo* task) {
    Journal().push_back(std::string("m:") + task->GetName());
    return kStepDone;
}

StepResult JournalDraw(CTaskInfo* task) {
    Journal().push_back(std::string("d:") + task->GetName());
    return kStepDone;
}

StepResult JournalRelease(CTaskInfo* task) {
    Journal().push_back(std::string("rel:") + task->GetName());
    return kStepDone;
}

HRESULT JournalMessages(CTaskInfo* task, DWORD code, LPARAM parameter) {
    std::string p = std::to_string(parameter);
    // Codes 3 to 5 carry a task pointer, which must still be valid here: code 4 about "b" sent to
    // "a" gives "msg:a:4:b".
    if (code >= 3 && code <= 5) p = reinterpret_cast<CTaskInfo*>(parameter)->GetName();
    Journal().push_back("msg:" + std::string(task->GetName()) + ":" + std::to_string(code) + ":" + p);
    return S_OK;
}
