// Writer of the 3D scene files ".wed" (Game/tashenUtility/SceneFileFormat.h): chunks with their pad
// bytes, the "MD5 " chunk over the main chunks, the old layout (32-byte prefixes in "SCEN" and
// "MAP "), main chunks inside "SCEN" or at the top level; from values or from a listing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::wed {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::uint32_t tag = 0;
    Bytes data;
};

// A chunk in file form: tag, size, data, a zero pad byte after odd data.
Bytes ChunkBytes(std::uint32_t tag, const Bytes& data);
Bytes ChunkBytes(const std::vector<Chunk>& chunks);

// The file from its chunks: "VERA" (when a version is given), the top-level chunks, "SCEN" (with
// the old layout's 32-byte prefix for versions up to 0x10001 or without a version) and, when asked,
// "MD5 " with the digest of the first chunk of each entry's tag (top level first, then "SCEN").
struct SceneChunks {
    std::optional<std::uint32_t> version;
    bool md5 = true;
    std::vector<Chunk> top;
    std::vector<Chunk> scene;
};
Bytes BuildSceneFile(const SceneChunks& file);
// Lower-case hex MD5 of the bytes.
std::string Md5Hex(const Bytes& data);

// The scene's content, written into the main chunks.
struct Command {
    std::uint32_t number = 0;
    float duration = 0;    // milliseconds
    std::int32_t mode = 0;  // speed mode, or step interval in milliseconds
    float x = 0, y = 0, z = 0, w = 0;
};
using Script = std::vector<Command>;
using Vec3 = std::array<float, 3>;

struct Material {
    std::string name;
    std::uint32_t flags = 0;
    std::array<float, 17> d3d{};  // diffuse, ambient, specular, emissive (r, g, b, a), power
    std::string image1, image2;
};
struct Subset {
    std::string material;
    std::vector<std::uint16_t> indices;
    std::vector<Script> scripts;  // texture-coordinate channels 0 and 1
};
struct Mesh {
    std::string name;
    std::uint32_t fvf = 0;
    Bytes vertices;
    std::vector<Subset> subsets;
};
struct Object {
    std::string name;
    std::uint32_t priority = 0;
    std::uint32_t flags = 0;
    Vec3 position{}, rotation{}, scale{1, 1, 1};
    std::vector<Script> scripts;  // channels 0, 1, 2
};
struct Point {
    std::string name;
    Bytes state, param1, param2;
    Vec3 position{};
};
struct Node {
    std::array<std::uint32_t, 4> state{};  // the fourth is the link count
    std::vector<std::array<std::uint8_t, 12>> links;
};
struct Camera {
    std::string name;
    Vec3 position{};
    Script positionKeys;
    Vec3 rotation{};
    Script rotationKeys;
};
// The "PROJ" block's fields (the rest of its 176 bytes stays zero).
struct Projection {
    float fieldOfView = 43.53f, nearClip = 50, farClip = 6000;
    std::array<float, 4> params{75, 40, 600, 1500};
    std::uint32_t fogOn = 0, fogColor = 0xFFFFFFFF;
    float fogStart = 500, fogEnd = 2500;
    std::uint32_t color = 0xFF000000, bloomOn = 0;
    std::uint16_t bloomBlur = 4, bloomPower = 255, bloomShade = 0;
};

struct Scene {
    std::optional<std::uint32_t> version = 0x10002;
    bool md5 = true;
    bool topLevel = false;  // main chunks at the top level instead of inside "SCEN"
    std::vector<Material> materials;
    std::vector<std::string> textures;
    std::vector<Mesh> meshes;
    std::vector<Object> objects;
    std::vector<Point> points;
    std::vector<Node> nodes;
    std::optional<Projection> projection;
    std::vector<Camera> cameras;
};

Bytes SurfData(const std::vector<Material>& materials);
Bytes TxtrData(const std::vector<std::string>& textures);
Bytes ElemData(const std::vector<Mesh>& meshes);
Bytes ObjData(const std::vector<Object>& objects);
Bytes MapData(const Scene& scene);   // with the old layout's prefix when the scene's version asks for it
Bytes InfoData(const Scene& scene);
Bytes ScriptData(const Script& script);
Bytes ProjectionBlock(const Projection& projection);

// The main chunks that the scene has content for ("SURF", "TXTR", "ELEM", "OBJ ", "MAP ", "INFO").
SceneChunks ChunksOf(const Scene& scene);
Bytes BuildScene(const Scene& scene);

// The listing (tools/wed/README.md). Throws std::runtime_error naming the line on a fault.
Scene ParseSceneListing(std::string_view listing);

}  // namespace tq::wed
