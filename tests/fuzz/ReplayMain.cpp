// Replay program of a fuzz target:
//   fuzz_NAME_replay [PATH...]          runs the seeds, then every file given (folders: every file below)
//   fuzz_NAME_replay --write-seeds DIR  writes the seeds as files, the corpus a fuzz run starts from
// A fault aborts through the sanitisers; a clean run prints what it ran and exits 0.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

int WriteSeeds(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const FuzzSeed& seed : FuzzSeeds()) {
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}

void Collect(const fs::path& path, std::vector<fs::path>& files) {
    if (fs::is_directory(path)) {
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    } else {
        files.push_back(path);
    }
}

}  // namespace

// An allocation past the fuzzing build's limit (scripts/fuzz's -malloc_limit_mb) is a fault here
// too: 1 GiB, the largest picture the program takes (16384 square); a malloc of 2 GiB is only
// reserved, not touched, and would pass a limit of 2 GiB unseen.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_allocation_size_mb=1024";
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) return WriteSeeds(argv[2]);
    std::size_t seeds = 0;
    for (const FuzzSeed& seed : FuzzSeeds()) {
        FuzzOne(seed.bytes);
        ++seeds;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
        Collect(argv[i], files);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::printf("replay %s\n", f.c_str());
        std::fflush(stdout);
        FuzzOne(FuzzReadHostFile(f));
    }
    std::printf("%zu seeds and %zu files ran clean\n", seeds, files.size());
    return seeds ? 0 : 1;
}
