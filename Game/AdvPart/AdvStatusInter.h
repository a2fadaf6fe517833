// An interrupt work that holds one task and kills it when the work is released. Nothing in the
// game creates it.
#pragma once

#include "Common/TaskSystem/TaskWork.h"

class CTaskInfo;

namespace AdvPart {

class CTWork_AdvStatusInter : public ITaskWork {
public:
    ~CTWork_AdvStatusInter() override;
    const char* GetClassName() const override { return "CTWork_AdvStatusInter"; }
    CTaskInfo* task = nullptr;
};

}  // namespace AdvPart
