// Start-up of the scenario system from the variable-definition content the data-path library names.
#include <vector>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/Datapath.h"

using namespace tq;

// Takes the content name from the data-path library, reads that archive entry into memory, parses
// it into a definition set and builds the banks from the set. Each stage returns on failure, so
// the banks are only built after a successful parse.
HRESULT InitScenarioSystem() {
    const DatapathGetVariableContentProc contentName = g_Datapath.DatapathGetVariableContent();
    // A missing callback and a null name share the failure below.
    const char* name = contentName ? contentName(0, 0) : nullptr;
    if (!name) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    std::vector<BYTE> bytes;
    HRESULT hr = ReadArchiveContentBytes("CDFiles.arc", name, bytes);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    scn::CMemoryStream in(bytes);
    CVeskVariableDataBase set;
    hr = ReadScenarioVariableDefs(&in, &set);
    if (FAILED(hr)) return NameArchiveContent(scn::LogHr(hr, TQ_HERE, 0, "error"), "CDFiles.arc", name);
    return BuildScenarioBanks(set);
}
