/*
 * Releases the held task from the destructor, through KillTask.
 */
#include "Game/AdvPart/AdvStatusInter.h"

#include "Common/TaskSystem/TaskUtility.h"

namespace AdvPart {

CTWork_AdvStatusInter::~CTWork_AdvStatusInter() { KillTask(task); }

}  // namespace AdvPart
