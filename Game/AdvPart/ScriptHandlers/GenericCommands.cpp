#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"

namespace AdvPart {

using namespace handler_detail;

HRESULT APS_ReturnToTitle(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    return adv->RequestReturnToTitle();
}

}  // namespace AdvPart
