// The sample game's start-up tables as seeds: a listing of sample/boot built by our writer.
#pragma once

#include <string>
#include <string_view>

#include "tests/fuzz/FuzzTarget.h"
#include "tools/boottables/LayoutFileBuilder.h"

// name: the listing's name without ".lst", as "Dialog.rcinfo".
inline FuzzBytes FuzzSampleListing(const char* name) {
    const FuzzBytes text = FuzzReadHostFile(std::string(TQ_SOURCE_DIR "/sample/boot/") + name + ".lst");
    return tq::boot::BuildFromListing(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
