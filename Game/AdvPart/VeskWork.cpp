/*
 * Empties a text work for the next decode, and makes three other works kill the task they still
 * hold when they are destroyed.
 */
#include "Game/AdvPart/VeskWork.h"

#include "Common/TaskSystem/TaskUtility.h"

void CVeskWork_Text::Reset() {
    unitCount = 0;
    flags = 0;
    voiceId = 0;
    textNumber = 0;
    lines.Free();
    ruby.Release();
}

CVeskWork_Dialog::~CVeskWork_Dialog() {
    if (dialogTask) KillTask(dialogTask);
}

CVeskWork_Movie::~CVeskWork_Movie() {
    if (movieTask) KillTask(movieTask);
}

CVeskFeFullAnmHandler::~CVeskFeFullAnmHandler() {
    if (animation) KillTask(animation);
}
