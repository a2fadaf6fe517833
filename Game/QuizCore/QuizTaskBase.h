// The bases of the quiz's task works: each draws with the device itself inside a scene of its own
// through one shared draw procedure, so every quiz picture starts from the same render states.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"

class CGraphics;

class TWork_I3DDraw : public ITaskWork {
public:
    virtual HRESULT DrawInScene(CGraphics* graphics) = 0;
};

// A work that draws from one texture holder (a CMrvTexture or a loader entry; not owned).
class TWork_IQuizStd : public TWork_I3DDraw {
public:
    void* textureHolder = nullptr;
};

// A work whose look is the draw function it currently holds.
template <class T>
class TWork_I3DDraw2 : public TWork_I3DDraw {
public:
    using DrawFunc = HRESULT (T::*)(CGraphics*);
    HRESULT DrawInScene(CGraphics* graphics) override {
        T* self = dynamic_cast<T*>(this);
        if (!self || !drawFunc_) return S_OK;
        return (self->*drawFunc_)(graphics);
    }
    void SetDrawFunc(DrawFunc f) { drawFunc_ = f; }
    DrawFunc GetDrawFunc() const { return drawFunc_; }

private:
    DrawFunc drawFunc_ = nullptr;
};

template <class T>
class TWork_IQuizStd2 : public TWork_I3DDraw2<T> {
public:
    void* textureHolder = nullptr;
};

// Installs DrawI3DTask as the task's draw procedure (no stored next one).
void RegisterI3DDraw(ITaskWork* work, CTaskInfo* task);
// Begins a scene, resets the viewport and the default states, draws the work, ends the scene.
StepResult DrawI3DTask(CTaskInfo* task);
// The same bracket around any draw: used by the screens that keep their own draw step.
// (transforms: the default transforms are set too.)
HRESULT BeginQuizScene(bool transforms);
void EndQuizScene();

template <class F>
void DrawInOwnScene(F draw, bool transforms = false) {
    if (FAILED(BeginQuizScene(transforms))) return;
    draw();
    EndQuizScene();
}
