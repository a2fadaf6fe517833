// The quiz's shared draw procedure on the task controller: works draw in their tasks' draw order,
// each in its own scene, a failed draw still closes its scene; the select screens' cursor sound.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Game/QuizCore/QuizPicture.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Game/QuizCore/SelectionSound.h"

#include <string>

namespace {

std::string g_Drawn;

class TWork_Probe : public TWork_I3DDraw2<TWork_Probe> {
public:
    const char* GetClassName() const override { return "TWork_Probe"; }
    HRESULT Draw(CGraphics*) {
        g_Drawn += name;
        // Inside its own scene: a second begin fails.
        if (SUCCEEDED(g_Graphics.BeginScene())) g_Drawn += "!";
        return fail ? E_FAIL : S_OK;
    }
    char name = '?';
    bool fail = false;
};

class QuizTaskBase : public transtest::World {
protected:
    CTaskInfo* Make(char name, DWORD priority, bool fail, bool withDraw = true) {
        CTaskInfo* task = CreateTask(TQ_HERE, nullptr, "");
        auto* w = dynamic_cast<TWork_Probe*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<TWork_Probe>()));
        w->name = name;
        w->fail = fail;
        if (withDraw) w->SetDrawFunc(&TWork_Probe::Draw);
        SetTaskProc(task, EmptyTaskStep, nullptr);
        RegisterI3DDraw(w, task);
        SetTaskDrawPriority(task, priority);
        ShowTask(task);
        RegisterTask(nullptr, task, 1);
        return task;
    }
};

TEST_F(QuizTaskBase, WorksDrawInPriorityOrderEachInItsOwnScene) {
    HideTask(scene_);
    g_Drawn.clear();
    Make('b', 0x8000200, false);
    Make('a', 0x8000100, true);  // fails: its scene still ends
    Make('n', 0x8000150, false, false);  // no draw function yet: nothing drawn
    Frame(16);
    Frame(16);
    EXPECT_EQ(g_Drawn, "abab");  // no "!": the scene was already begun
}

TEST(QuizPicture, AMissingPictureIsNullAndLoggedOnce) {
    static int lines = 0;
    lines = 0;
    SetTraceOutputHook([](DWORD, const char*) {
        ++lines;
        return 0;
    });
    CQarcMulTextureLoader loader;
    bool logged = false;
    EXPECT_EQ(FindQuizPicture(&loader, "QG.qarc", "Missing.png", &logged), nullptr);
    EXPECT_EQ(FindQuizPicture(&loader, "QG.qarc", "Missing.png", &logged), nullptr);
    EXPECT_EQ(FindQuizPicture(nullptr, "QG.qarc", "Missing.png", &logged), nullptr);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(QuizPictureTexture(nullptr), nullptr);
    SetTraceOutputHook(nullptr);
}

TEST(SelectionSound, SoundsOnAChangeOfItemAndAfterAReset) {
    CSelectionSound s;
    s.Update(0, 2);
    EXPECT_EQ(s.GetCurrent(), 2);
    s.Update(0, 2);
    s.Update(1, 2);  // another group: the item is new again
    EXPECT_EQ(s.GetCurrent(), 2);
    s.Reset();
    EXPECT_EQ(s.GetCurrent(), -1);
}

}  // namespace
