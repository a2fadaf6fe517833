// The text-line store: the input as stored records handed to AddRecord (first byte: how many),
// every line walked back with the record functions, and the input's head as text for AddText.
#include <windows.h>

#include "Lib/user/VbtsStream.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string>

void FuzzOne(FuzzInput input) {
    if (input.empty()) return;
    CVbtsStream stream(1024);
    stream.AddRecord(input[0], input.subspan(1));
    std::span<const BYTE> r = stream.FirstRecord();
    for (DWORD i = 0; i < stream.LineCount() && !r.empty(); ++i) {
        VbtsCountChars(r);
        VbtsRecordWidth(r);
        r = VbtsNextLine(r);
    }
    stream.LastLineWidth();
    stream.Mark();
    std::string text(reinterpret_cast<const char*>(input.data()), std::min<size_t>(input.size(), 1100));
    stream.AddText(text.c_str());
    stream.Rollback();
    // The raw input as records too, walked without the stream.
    for (std::span<const BYTE> raw = input; !raw.empty(); raw = VbtsNextLine(raw)) {
        VbtsLineCode(raw);
        VbtsCountChars(raw);
        VbtsRecordWidth(raw);
        if (VbtsLineSize(raw) == 0) break;
    }
    VbtsMeasure(input);
    VbtsDisplayWidth(input.data(), static_cast<int>(input.size()));
}

std::vector<FuzzSeed> FuzzSeeds() {
    CVbtsStream s;
    s.AddText("ab\n\x01\x02\x03\x02\x01\x02\x03\x03\x01\x82\xA0z");
    const auto records = s.FirstRecord();
    FuzzBytes two{2};
    two.insert(two.end(), records.begin(), records.end());
    return {{"two", two},
            {"control", {1, 0x02, 0x1B, 0x00, 0x00}},
            {"malformed", {1, 0x10, 0x00, 0x00, 0x00, 'a', 'b'}}};
}
