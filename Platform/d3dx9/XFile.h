// The text and binary token forms of X files read into a tree of data objects. Members are kept flat
// (numbers and strings in file order, separators dropped) and read back through a cursor that fails
// instead of running past the end, so every count from the file is checked against the values really
// there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tqd3dx {

struct XValue {
    bool isString = false;
    double number = 0;
    std::string text;
};

struct XObject {
    std::string type;  // template name ("Frame", "Mesh", ...)
    std::string name;
    std::vector<XValue> values;
    std::vector<XObject> children;
    std::vector<std::string> references;  // {Name} members, in order
    const XObject* Child(std::string_view childType) const;
};

// The top-level objects of a text or binary X file ("xof 0303txt 0032", "xof 0303bin 0032" or with
// "0064" doubles); nothing for the compressed forms or a malformed file.
std::optional<std::vector<XObject>> ParseXFile(std::span<const std::uint8_t> bytes);

class XCursor {
public:
    explicit XCursor(const XObject& object) : values_(object.values) {}
    bool Number(double& out);
    bool Float(float& out);
    // A non-negative integer no larger than limit.
    bool Count(std::uint32_t& out, std::uint64_t limit = 0xFFFFFFFFu);
    bool String(std::string& out);
    std::size_t Remaining() const { return values_.size() - next_; }

private:
    const std::vector<XValue>& values_;
    std::size_t next_ = 0;
};

}  // namespace tqd3dx
