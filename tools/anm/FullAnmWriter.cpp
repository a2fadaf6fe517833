/*
 * Turns a full-screen animation listing into table values and table values into file bytes. The
 * two halves meet only in FullAnmTable, so a table can also be filled in by hand and built without
 * a listing.
 */
#include "tools/anm/FullAnmWriter.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "Game/SceneEffect/FullAnmFormat.h"
#include "tools/cd3/TableFileWriter.h"

namespace tq::anm {

std::vector<std::uint8_t> BuildFullAnmTable(const FullAnmTable& table) {
    cd3::TableFileWriter writer;
    // The data goes down in a fixed order: three header values, the ids, then three values a
    // frame. Each section's start is noted just before its first value is added. With two ids and
    // one frame, the ids start 12 bytes after the header, the frames at 20 and the data ends at
    // 32.
    const std::uint32_t header = writer.AddData32(static_cast<std::uint32_t>(table.layout));
    writer.AddData32(static_cast<std::uint32_t>(table.soundDelay));
    writer.AddData32(static_cast<std::uint32_t>(table.soundNumber));
    const std::uint32_t ids = writer.DataSize();
    for (std::int32_t id : table.ids) writer.AddData32(static_cast<std::uint32_t>(id));
    const std::uint32_t frames = writer.DataSize();
    for (const auto& f : table.frames)
        for (std::int32_t v : f) writer.AddData32(static_cast<std::uint32_t>(v));
    const std::uint32_t values[4] = {header, ids, frames, writer.DataSize()};
    // The tags pair with the values by index, so the two arrays must keep the same order. The
    // fourth value is the data size after the last frame, which marks where the frames stop.
    for (int i = 0; i < 4; ++i) writer.AddUnit(fullanm::kSectionTags[i], 0, values[i]);
    return writer.Build();
}

FullAnmTable ParseFullAnmListing(std::string_view listing) {
    FullAnmTable table;
    std::istringstream lines{std::string(listing)};
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Cut before the words are split, so a line holding only a comment has no words and is
        // skipped, though it still counts in the line number.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        auto fail = [&](const char* what) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + what);
        };
        std::vector<std::int32_t> values;
        for (std::string v; words >> v;) {
            try {
                std::size_t used = 0;
                // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
                values.push_back(static_cast<std::int32_t>(std::stol(v, &used, 0)));
                // stol stops at the first character it cannot use, so "12x" gives 12 with used at
                // 2 of 3 and is refused. The runtime_error thrown here passes the catch below,
                // which takes only stol's own logic_error kinds.
                if (used != v.size()) fail("not a number");
            } catch (const std::logic_error&) {
                fail("not a number");
            }
        }
        // Keyword and value count are tested together, so a known keyword with the wrong count
        // ends in the last branch. A repeated layout or sound replaces the earlier one, while ids
        // and frame add to what is there.
        if (word == "layout" && values.size() == 1) {
            table.layout = values[0];
        } else if (word == "sound" && values.size() == 2) {
            table.soundDelay = values[0];
            table.soundNumber = values[1];
        } else if (word == "ids" && !values.empty()) {
            table.ids.insert(table.ids.end(), values.begin(), values.end());
        } else if (word == "frame" && values.size() == 3) {
            table.frames.push_back({values[0], values[1], values[2]});
        } else {
            fail("expected layout L, sound DELAY NUMBER, ids ID... or frame IMAGE HOLD STEP");
        }
    }
    return table;
}

}  // namespace tq::anm
