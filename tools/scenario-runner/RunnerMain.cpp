// scenario-runner: runs one scenario headless with the standard commands until it stands still
// (or waits for input), then prints the variables.
//   scenario-runner --vars VARFILE [--label L | --offset N] [--frames N] SCENARIO.cd3
//   scenario-runner --data DATADIR --vars VARFILE [--label L] NAME   (NAME.cd3 in CDFiles.arc, loose first)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "Lib/app/AppGlobals.h"
#include "Platform/win32/PathMap.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

bool ReadHost(const std::string& path, std::vector<BYTE>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: scenario-runner --vars VARFILE [--data DATADIR] [--label L | --offset N] [--frames N] "
                 "SCENARIO\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string vars, data, label, scenario;
    long offset = -1;
    int frames = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--vars" && hasValue)
            vars = argv[++i];
        else if (a == "--data" && hasValue)
            data = argv[++i];
        else if (a == "--label" && hasValue)
            label = argv[++i];
        else if (a == "--offset" && hasValue)
            offset = std::strtol(argv[++i], nullptr, 0);
        else if (a == "--frames" && hasValue)
            frames = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && scenario.empty())
            scenario = a;
        else
            return Usage();
    }
    if (vars.empty() || scenario.empty()) return Usage();

    CScenarioHarness harness;
    std::vector<BYTE> bytes;
    if (!ReadHost(vars, &bytes)) {
        std::fprintf(stderr, "scenario-runner: cannot read %s\n", vars.c_str());
        return 1;
    }
    HRESULT hr = harness.LoadVariables(bytes);
    if (FAILED(hr)) {
        std::fprintf(stderr, "scenario-runner: bad variable definitions (hr=0x%08X)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::string name = scenario;
    if (data.empty()) {
        if (!ReadHost(scenario, &bytes)) {
            std::fprintf(stderr, "scenario-runner: cannot read %s\n", scenario.c_str());
            return 1;
        }
        name = std::filesystem::path(scenario).stem().string();
        harness.AddFile(name, bytes);
    } else {
        // Windows-style data folder (CP932): the platform layer maps it back to the host path.
        std::string folder = tqwin::ToWindowsPath(std::filesystem::absolute(data).string());
        if (folder.back() != '\\') folder += '\\';
        if (folder.size() >= sizeof g_DataFolder) {
            std::fprintf(stderr, "scenario-runner: data folder path too long: %s\n", data.c_str());
            return 1;
        }
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", folder.c_str());
    }
    hr = !label.empty() ? harness.Start(name.c_str(), label.c_str())
                        : harness.StartAt(name.c_str(), offset < 0 ? 0 : static_cast<DWORD>(offset));
    if (FAILED(hr)) {
        std::fprintf(stderr, "scenario-runner: cannot open %s (hr=0x%08X)\n", name.c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    const int ran = harness.RunUntilIdle(frames);
    std::fputs(tqwin::Cp932ToUtf8(harness.FormatVariables()).c_str(), stdout);
    if (ran < 0) {
        std::fprintf(stderr, "scenario-runner: the scenario failed (see the log)\n");
        return 3;
    }
    std::fprintf(stderr, "scenario-runner: stopped after %d frames at offset %u\n", ran,
                 harness.Work()->Reader().GetOffset());
    return 0;
}
