/*
 * Turns a 3D scene, given as values or as a text listing, into the bytes of a scene file.
 * ParseSceneListing fills a Scene line by line, ChunksOf encodes its non-empty parts as main
 * chunks, and BuildSceneFile adds the version, the enclosing chunk and the digests. The bytes are
 * assembled in memory from the inside out, because a chunk's size stands before its data.
 * Scene::version matters in several steps: it decides whether a version chunk is written and
 * whether the old layout's prefixes appear. The listing parser rejects bad input, while the
 * builders write values as given.
 */
#include "tools/wed/SceneFileWriter.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "Game/tashenUtility/SceneFileFormat.h"
#include "Lib/app/MD5.h"

namespace tq::wed {

namespace {

namespace fmt = ::wed;

void U16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void U32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copying the bits keeps the exact float: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
void F32(Bytes& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(out, v);
}
void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
void Text(Bytes& out, const std::string& s) {
    U32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
void Vec(Bytes& out, const Vec3& v) {
    for (float f : v) F32(out, f);
}
// Writes 40 bytes for each command and no count, so callers put the count in front. The three zero
// words belong to that size; leaving one out would shift what follows.
void Commands(Bytes& out, const Script& script) {
    for (const Command& c : script) {
        U32(out, c.number);
        F32(out, c.duration);
        U32(out, static_cast<std::uint32_t>(c.mode));
        U32(out, 0);
        for (float f : {c.x, c.y, c.z, c.w}) F32(out, f);
        U32(out, 0);
        U32(out, 0);
    }
}
void Sub(Bytes& out, std::uint32_t tag, const Bytes& data) { Append(out, ChunkBytes(tag, data)); }

// The first chunk of the tag, top level first.
const Chunk* FirstOf(const SceneChunks& file, std::uint32_t tag) {
    // The result points into file, so it is valid only while that list lives and is unchanged.
    for (const auto* list : {&file.top, &file.scene})
        for (const Chunk& c : *list)
            if (c.tag == tag) return &c;
    return nullptr;
}

// A missing version selects the old layout, so clearing the version also brings in the prefixes.
bool OldLayout(const std::optional<std::uint32_t>& version) { return !version || fmt::IsOldLayout(*version); }

}  // namespace

// The size leaves out the pad: 3 bytes of data give size 3 and a chunk of 12 bytes, 8 of header, 3
// of data and 1 of pad. The pad follows the chunk's own length, not its place in the file, so a
// nested chunk may still start at an odd offset, for example after a name of odd length.
Bytes ChunkBytes(std::uint32_t tag, const Bytes& data) {
    Bytes out;
    U32(out, tag);
    U32(out, static_cast<std::uint32_t>(data.size()));
    Append(out, data);
    if (data.size() & 1) out.push_back(0);
    return out;
}

Bytes ChunkBytes(const std::vector<Chunk>& chunks) {
    Bytes out;
    for (const Chunk& c : chunks) Append(out, ChunkBytes(c.tag, c.data));
    return out;
}

std::string Md5Hex(const Bytes& data) {
    CMD5 md5;
    md5.Init();
    md5.Update(data.data(), static_cast<DWORD>(data.size()));
    return md5.GetHexString();
}

Bytes BuildSceneFile(const SceneChunks& file) {
    SceneChunks all = file;
    Bytes version;
    if (file.version) {
        U32(version, *file.version);
        all.top.insert(all.top.begin(), {fmt::kVera, version});
    }
    // The prefix belongs to the data of "SCEN", so it counts in that chunk's size and in its
    // digest.
    Bytes scene(OldLayout(file.version) ? fmt::kOldLayoutPrefixBytes : 0, 0);
    Append(scene, ChunkBytes(file.scene));
    all.top.push_back({fmt::kScen, scene});
    Bytes out = ChunkBytes(all.top);
    if (file.md5) {
        // The digest of "SCEN" is of its data; the main chunks inside it are looked for in the list.
        all.scene = file.scene;
        Bytes digests;
        // Each digest is taken over the chunk's data alone, without tag, size or pad, and stored
        // as 32 hex characters. A tag with no chunk gets no entry. The main chunks are already in
        // out, so the digest chunk comes last and does not cover itself.
        for (std::uint32_t tag : fmt::kDigestTags)
            if (const Chunk* c = FirstOf(all, tag)) {
                const std::string hex = Md5Hex(c->data);
                Sub(digests, tag, Bytes(hex.begin(), hex.end()));
            }
        Append(out, ChunkBytes(fmt::kMd5, digests));
    }
    return out;
}

Bytes ScriptData(const Script& script) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(script.size()));
    Commands(out, script);
    return out;
}

Bytes SurfData(const std::vector<Material>& materials) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(materials.size()));
    for (const Material& m : materials) {
        Bytes d;
        Text(d, m.name);
        U32(d, m.flags);
        for (float f : m.d3d) F32(d, f);
        Text(d, m.image1);
        Text(d, m.image2);
        Sub(out, fmt::kMtrl, d);
    }
    return out;
}

Bytes TxtrData(const std::vector<std::string>& textures) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(textures.size()));
    // The chunk's size already gives the name's length, so the name is stored without the length
    // word that Text writes.
    for (const std::string& t : textures) Sub(out, fmt::kImg, Bytes(t.begin(), t.end()));
    return out;
}

Bytes ElemData(const std::vector<Mesh>& meshes) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(meshes.size()));
    for (const Mesh& m : meshes) {
        Bytes d;
        Text(d, m.name);
        U32(d, m.fvf);
        U32(d, static_cast<std::uint32_t>(m.vertices.size()));
        Append(d, m.vertices);
        U32(d, static_cast<std::uint32_t>(m.subsets.size()));
        for (const Subset& s : m.subsets) {
            Bytes i;
            Text(i, s.material);
            // A byte count, not an index count: 3 indices store 6. The scripts follow as chunks
            // right after the last index.
            U32(i, static_cast<std::uint32_t>(2 * s.indices.size()));
            for (std::uint16_t x : s.indices) U16(i, x);
            for (const Script& script : s.scripts) Sub(i, fmt::kScpt, ScriptData(script));
            Sub(d, fmt::kIndx, i);
        }
        Sub(out, fmt::kMesh, d);
    }
    return out;
}

Bytes ObjData(const std::vector<Object>& objects) {
    Bytes out;
    U32(out, static_cast<std::uint32_t>(objects.size()));
    for (const Object& o : objects) {
        Bytes d;
        Text(d, o.name);
        U32(d, o.priority);
        U32(d, o.flags);
        Vec(d, o.position);
        Vec(d, o.rotation);
        Vec(d, o.scale);
        for (const Script& script : o.scripts) Sub(d, fmt::kScpt, ScriptData(script));
        Sub(out, fmt::kObjs, d);
    }
    return out;
}

Bytes MapData(const Scene& scene) {
    // This prefix is separate from the one in "SCEN", but both depend on the same version; an
    // old-layout file needs both.
    Bytes out(OldLayout(scene.version) ? fmt::kOldLayoutPrefixBytes : 0, 0);
    for (const Point& p : scene.points) {
        Bytes d;
        Sub(d, fmt::kName, Bytes(p.name.begin(), p.name.end()));
        if (!p.state.empty()) Sub(d, fmt::kStat, p.state);
        if (!p.param1.empty()) Sub(d, fmt::kPrm1, p.param1);
        if (!p.param2.empty()) Sub(d, fmt::kPrm2, p.param2);
        Bytes pos;
        Vec(pos, p.position);
        Sub(d, fmt::kPos, pos);
        Sub(out, fmt::kPont, d);
    }
    for (const Node& n : scene.nodes) {
        Bytes d, state, links;
        // The fourth state value is written as given, not taken from links, so whoever fills the
        // node must keep the two equal. A node without links still gets an empty link chunk.
        for (std::uint32_t v : n.state) U32(state, v);
        Sub(d, fmt::kStat, state);
        for (const auto& l : n.links) links.insert(links.end(), l.begin(), l.end());
        Sub(d, fmt::kLine, links);
        Sub(out, fmt::kNode, d);
    }
    return out;
}

Bytes ProjectionBlock(const Projection& p) {
    Bytes out;
    F32(out, p.fieldOfView);
    F32(out, p.nearClip);
    F32(out, p.farClip);
    for (float f : p.params) F32(out, f);
    U32(out, p.fogOn);
    U32(out, p.fogColor);
    F32(out, p.fogStart);
    F32(out, p.fogEnd);
    U32(out, p.color);
    U32(out, p.bloomOn);
    U16(out, p.bloomBlur);
    U16(out, p.bloomPower);
    U16(out, p.bloomShade);
    // The fields above take 58 bytes; resizing fills the block with zeros to its fixed 176 bytes.
    // Fields added above must not push the total past that, or the end is cut off.
    out.resize(fmt::kProjectionBytes, 0);
    return out;
}

Bytes InfoData(const Scene& scene) {
    Bytes out;
    if (scene.projection) Sub(out, fmt::kProj, ProjectionBlock(*scene.projection));
    for (const Camera& c : scene.cameras) {
        Bytes d;
        Text(d, c.name);
        Vec(d, c.position);
        // Each key list has its own count, and the rotation stands between the two lists, so its
        // offset depends on the number of position keys.
        U32(d, static_cast<std::uint32_t>(c.positionKeys.size()));
        Commands(d, c.positionKeys);
        Vec(d, c.rotation);
        U32(d, static_cast<std::uint32_t>(c.rotationKeys.size()));
        Commands(d, c.rotationKeys);
        Sub(out, fmt::kCam, d);
    }
    return out;
}

SceneChunks ChunksOf(const Scene& scene) {
    SceneChunks file;
    file.version = scene.version;
    file.md5 = scene.md5;
    // One list takes all the main chunks. With topLevel set, BuildSceneFile still writes a "SCEN"
    // chunk, which then holds at most the prefix.
    auto& list = scene.topLevel ? file.top : file.scene;
    if (!scene.materials.empty()) list.push_back({fmt::kSurf, SurfData(scene.materials)});
    if (!scene.textures.empty()) list.push_back({fmt::kTxtr, TxtrData(scene.textures)});
    if (!scene.meshes.empty()) list.push_back({fmt::kElem, ElemData(scene.meshes)});
    if (!scene.objects.empty()) list.push_back({fmt::kObj, ObjData(scene.objects)});
    if (!scene.points.empty() || !scene.nodes.empty()) list.push_back({fmt::kMap, MapData(scene)});
    if (scene.projection || !scene.cameras.empty()) list.push_back({fmt::kInfo, InfoData(scene)});
    return file;
}

Bytes BuildScene(const Scene& scene) { return BuildSceneFile(ChunksOf(scene)); }

namespace {

// Reads a listing in which each line is one statement. State carries over between lines: a detail
// line applies to the last mesh, material, object, node or camera added. An instance serves a
// single Parse, since the scene and the line number are not reset, and the text it views must
// outlive that call.
class CListing {
public:
    explicit CListing(std::string_view text) : m_text(text) {}

    Scene Parse() {
        std::istringstream lines{std::string(m_text)};
        std::string line;
        while (std::getline(lines, line)) {
            // Counted before blank lines are skipped, so that messages name the real line of the
            // listing.
            ++m_line;
            if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            std::istringstream words(line);
            m_words.clear();
            for (std::string w; words >> w;) m_words.push_back(w);
            if (!m_words.empty()) Statement();
        }
        return m_scene;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error("line " + std::to_string(m_line) + ": " + why);
    }
    // min and max count the values after the keyword, hence the added 1. Statements call this
    // before they read values, because Number and Float rely on the word being there.
    void Need(std::size_t min, std::size_t max) const {
        if (m_words.size() < min + 1 || m_words.size() > max + 1) Fail("wrong number of values for \"" + m_words[0] + "\"");
    }
    std::uint32_t Number(std::size_t i) const {
        try {
            std::size_t used = 0;
            // Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8. The range admits signed and
            // unsigned 32-bit values, so -1 becomes 0xFFFFFFFF.
            const long long v = std::stoll(m_words.at(i), &used, 0);
            if (used != m_words[i].size() || v < -0x80000000LL || v > 0xFFFFFFFFLL) Fail("bad number " + m_words[i]);
            return static_cast<std::uint32_t>(v);
        } catch (const std::logic_error&) {
            Fail("bad number " + m_words.at(i));
        }
    }
    float Float(std::size_t i) const {
        try {
            std::size_t used = 0;
            const float v = std::stof(m_words.at(i), &used);
            if (used != m_words[i].size()) Fail("bad number " + m_words[i]);
            return v;
        } catch (const std::logic_error&) {
            Fail("bad number " + m_words.at(i));
        }
    }
    Vec3 Vec(std::size_t i) const { return {Float(i), Float(i + 1), Float(i + 2)}; }
    std::string Name(std::size_t i) const { return m_words.at(i) == "-" ? std::string() : m_words[i]; }
    bool Switch(std::size_t i) const {
        if (m_words.at(i) == "on") return true;
        if (m_words[i] == "off") return false;
        Fail("expected on or off");
    }
    Command Cmd(std::size_t i) const {
        Command c;
        c.number = Number(i);
        c.duration = Float(i + 1);
        c.mode = static_cast<std::int32_t>(Number(i + 2));
        float* params[] = {&c.x, &c.y, &c.z, &c.w};
        // Parameters left off keep 0: "cmd 1 500 0 10" sets x to 10 and leaves y, z and w at 0.
        for (std::size_t k = 0; k < 4 && i + 3 + k < m_words.size(); ++k) *params[k] = Float(i + 3 + k);
        return c;
    }
    Mesh& LastMesh() {
        if (m_scene.meshes.empty()) Fail("no mesh before \"" + m_words[0] + "\"");
        return m_scene.meshes.back();
    }
    Material& LastMaterial() {
        if (m_scene.materials.empty()) Fail("no material before \"" + m_words[0] + "\"");
        return m_scene.materials.back();
    }
    Camera& LastCamera() {
        if (m_scene.cameras.empty()) Fail("no camera before \"" + m_words[0] + "\"");
        return m_scene.cameras.back();
    }
    // The first use creates the block with its defaults, so a listing with only a "fog" line still
    // yields a full projection, with clip distances 50 and 6000.
    Projection& Proj() {
        if (!m_scene.projection) m_scene.projection.emplace();
        return *m_scene.projection;
    }
    void Colour(int index) {
        Need(4, 4);
        // Each colour has four slots in d3d: specular is index 2 and fills 8 to 11.
        for (int k = 0; k < 4; ++k) LastMaterial().d3d[4 * index + k] = Float(1 + k);
    }

    void Statement() {
        const std::string& w = m_words[0];
        // "version", "md5" and "place" apply to the whole file wherever they stand, and the last
        // one wins, since encoding starts after parsing.
        if (w == "version") {
            Need(1, 1);
            if (m_words[1] == "none") m_scene.version.reset();
            else m_scene.version = Number(1);
        } else if (w == "md5") {
            Need(1, 1);
            m_scene.md5 = Switch(1);
        } else if (w == "place") {
            Need(1, 1);
            if (m_words[1] != "scene" && m_words[1] != "top") Fail("expected scene or top");
            m_scene.topLevel = m_words[1] == "top";
        } else if (w == "texture") {
            Need(1, 1);
            m_scene.textures.push_back(m_words[1]);
        } else if (w == "material") {
            Need(2, 4);
            Material m;
            m.name = m_words[1];
            m.flags = Number(2);
            // White, opaque diffuse and a power of 1; the other colours stay 0 until their own
            // lines set them.
            m.d3d[0] = m.d3d[1] = m.d3d[2] = m.d3d[3] = 1;
            m.d3d[16] = 1;
            if (m_words.size() > 3) m.image1 = Name(3);
            if (m_words.size() > 4) m.image2 = Name(4);
            m_scene.materials.push_back(m);
        } else if (w == "diffuse" || w == "ambient" || w == "specular" || w == "emissive") {
            Colour(w == "diffuse" ? 0 : w == "ambient" ? 1 : w == "specular" ? 2 : 3);
        } else if (w == "power") {
            Need(1, 1);
            LastMaterial().d3d[16] = Float(1);
        } else if (w == "mesh") {
            Need(2, 2);
            m_scene.meshes.push_back({m_words[1], Number(2), {}, {}});
            // Without this, "cmd" lines after a new mesh would still go to the script opened
            // before it.
            m_target = nullptr;
        } else if (w == "vertex") {
            Need(1, 64);
            Mesh& mesh = LastMesh();
            for (std::size_t i = 1; i < m_words.size(); ++i) {
                // The prefix decides the kind: 0x words are stored as bits, others as floats, so
                // 0x3F800000 and 1.0 give the same four bytes. This lets packed values and
                // coordinates share one vertex line.
                const bool word = m_words[i].rfind("0x", 0) == 0;
                const std::uint32_t v = [&] {
                    if (word) return Number(i);
                    const float f = Float(i);
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    return bits;
                }();
                for (int k = 0; k < 4; ++k) mesh.vertices.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            }
        } else if (w == "subset") {
            Need(1, 3 * 4096);
            Subset s;
            s.material = Name(1);
            for (std::size_t i = 2; i < m_words.size(); ++i) {
                const std::uint32_t v = Number(i);
                if (v > 0xFFFF) Fail("index above 65535");
                s.indices.push_back(static_cast<std::uint16_t>(v));
            }
            LastMesh().subsets.push_back(s);
            m_target = nullptr;
        } else if (w == "uvscript") {
            Need(0, 0);
            Mesh& mesh = LastMesh();
            if (mesh.subsets.empty()) Fail("no subset before \"uvscript\"");
            mesh.subsets.back().scripts.emplace_back();
            // Set again for each new script, because growing the vector may move the scripts
            // already in it.
            m_target = &mesh.subsets.back().scripts.back();
        } else if (w == "object") {
            Need(12, 12);
            Object o;
            o.name = m_words[1];
            o.priority = Number(2);
            o.flags = Number(3);
            o.position = Vec(4);
            o.rotation = Vec(7);
            o.scale = Vec(10);
            m_scene.objects.push_back(o);
            m_target = nullptr;
        } else if (w == "script") {
            Need(0, 0);
            if (m_scene.objects.empty()) Fail("no object before \"script\"");
            m_scene.objects.back().scripts.emplace_back();
            m_target = &m_scene.objects.back().scripts.back();
        } else if (w == "cmd") {
            Need(3, 7);
            // m_target is null until a "script" or "uvscript" line, and again after a new mesh,
            // subset, object or camera.
            if (!m_target) Fail("no script before \"cmd\"");
            m_target->push_back(Cmd(1));
        } else if (w == "point") {
            Need(4, 4);
            // The listing gives no state or parameter bytes, so MapData leaves those chunks out
            // for such points.
            m_scene.points.push_back({Name(1), {}, {}, {}, Vec(2)});
        } else if (w == "node") {
            Need(4, 4);
            m_scene.nodes.push_back({{Number(1), Number(2), Number(3), Number(4)}, {}});
        } else if (w == "link") {
            Need(3, 3);
            if (m_scene.nodes.empty()) Fail("no node before \"link\"");
            std::array<std::uint8_t, 12> link{};
            // Packs three 32-bit numbers, low byte first, into 12 bytes: the second number starts
            // at byte 4.
            for (int k = 0; k < 3; ++k)
                for (int b = 0; b < 4; ++b) link[4 * k + b] = static_cast<std::uint8_t>(Number(1 + k) >> (8 * b));
            m_scene.nodes.back().links.push_back(link);
        } else if (w == "projection") {
            Need(3, 3);
            Proj().fieldOfView = Float(1);
            Proj().nearClip = Float(2);
            Proj().farClip = Float(3);
        } else if (w == "fog") {
            Need(4, 4);
            Proj().fogOn = Switch(1);
            Proj().fogColor = Number(2);
            Proj().fogStart = Float(3);
            Proj().fogEnd = Float(4);
        } else if (w == "bloom") {
            Need(4, 4);
            Proj().bloomOn = Switch(1);
            Proj().bloomBlur = static_cast<std::uint16_t>(Number(2));
            Proj().bloomPower = static_cast<std::uint16_t>(Number(3));
            Proj().bloomShade = static_cast<std::uint16_t>(Number(4));
        } else if (w == "camera") {
            Need(7, 7);
            m_scene.cameras.push_back({m_words[1], Vec(2), {}, Vec(5), {}});
            m_target = nullptr;
        } else if (w == "poskey" || w == "rotkey") {
            Need(3, 7);
            // Keys go straight to the camera and not through m_target, so the two kinds may be
            // mixed and each list keeps its own order.
            Camera& c = LastCamera();
            (w == "poskey" ? c.positionKeys : c.rotationKeys).push_back(Cmd(1));
        } else {
            Fail("unknown statement \"" + w + "\"");
        }
    }

    std::string_view m_text;
    int m_line = 0;
    std::vector<std::string> m_words;
    Scene m_scene;
    Script* m_target = nullptr;  // where "cmd" lines go
};

}  // namespace

// The caller gets a scene only when the whole listing was accepted; a fault on any line throws,
// and the partly filled scene is discarded.
Scene ParseSceneListing(std::string_view listing) { return CListing(listing).Parse(); }

}  // namespace tq::wed
