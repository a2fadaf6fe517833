/*
 * Compares the last two indices so that a change sounds once; a new group starts again from -1.
 */
#include "Game/QuizCore/SelectionSound.h"

#include "Common/SoundControl/StaticSe.h"

void CSelectionSound::Update(LONG group, LONG index) {
    if (group != group_) Reset();
    group_ = group;
    previous_ = current_;
    current_ = index;
}

void CSelectionSound::PlayIfChanged(LONG n) {
    if (previous_ != current_) RequestSystemSe(n);
    previous_ = current_;
}
