// libFuzzer's entry point over the target's FuzzOne (fuzzing builds only).
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzOne(FuzzInput(data, size));
    return 0;
}
