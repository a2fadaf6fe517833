/*
 * Turns sound requests repeated every frame into single plays. Request or Force fills the
 * requested pair; the task's step, Poll, compares it with the last pair, plays it when it differs
 * and moves it over through Remember.
 */
#include "Game/Quiz/QuizSoundPlayer.h"

#include "Common/SoundControl/StaticSe.h"
#include "Game/QuizCore/QuizQuestion.h"

void TWork_CQuizSoundPlayer::Request(LONG sound, LONG key) {
    if (key <= 0 || sound < 0) return;
    pending = 1;
    if (requestedKey != 0) return;  // the first request of a frame wins
    requestedSound = sound;
    requestedKey = key;
}

// Overwrites a request already made in the frame and empties the last pair, so the repeat test in
// Poll cannot silence it.
void TWork_CQuizSoundPlayer::Force(LONG sound, LONG key) {
    pending = 1;
    requestedSound = sound;
    requestedKey = key;
    lastSound = -1;
    lastKey = 0;
}

void TWork_CQuizSoundPlayer::Remember() {
    lastSound = requestedSound;
    lastKey = requestedKey;
    requestedSound = -1;
    requestedKey = 0;
}

LONG TWork_CQuizSoundPlayer::Poll() {
    if (!pending) {
        // A frame without requests empties the last pair, so the same sound and key can play
        // again; hold keeps the pair across such gaps.
        if (!hold) Remember();
        return -1;
    }
    pending = 0;
    // The last pair stays untouched here, so the third and later frames of a repeat are silenced
    // too.
    if (lastKey != 0 && lastKey == requestedKey && lastSound != -1 && lastSound == requestedSound) {
        requestedSound = -1;
        requestedKey = 0;
        return -1;
    }
    const LONG played = requestedSound;
    if (played >= 0) RequestSystemSe(static_cast<int>(played));
    Remember();
    return played;
}

void TWork_CQuizSoundPlayer::Reset() {
    hold = pending = 0;
    lastSound = requestedSound = -1;
    lastKey = requestedKey = 0;
}

namespace {

StepResult PollStep(CTaskInfo* task) {
    if (auto* w = QuizWork<TWork_CQuizSoundPlayer>(task)) w->Poll();
    return kStepDone;
}

}  // namespace

HRESULT CreateQuizSoundPlayerTask(CTaskInfo** slot, CTaskInfo* parent) {
    return CreateQuizTask<TWork_CQuizSoundPlayer>(slot, parent, "", 2010, 0, PollStep, false) ? S_OK : E_FAIL;
}
