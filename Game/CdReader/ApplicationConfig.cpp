/*
 * Parses a configuration entry of an archive into one static record, serves it through getters,
 * and keeps the application mode with its parameter objects. LoadApplicationConfig fills a local
 * copy and moves it over the shared one only when the whole file has been accepted; it then
 * derives the settings defaults, the settings screen's plates and the per-character tables from
 * it. Before a load and after FreeApplicationConfig the getters find no characters. A character's
 * index is its position in the file and is the same in all tables.
 */
#include "Game/CdReader/ApplicationConfig.h"

#include <cstring>
#include <new>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/SystemOption/ConfigModeLayout.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// Eight 32-bit values (32 bytes), three flag bytes and three colour bytes, as ReadRecord takes
// them.
constexpr DWORD kRecordSize = 38;

// The two records vectors and characters are parallel: all have the same length, and index i means
// the same character in each. fallback holds the records served for a negative index.
struct SApplicationConfig {
    std::string startScenario;
    DWORD volumes[5] = {};
    DWORD titleMusic = 0;
    DWORD settingsLimit = 0;
    SConfigRecord fallback[2] = {};
    std::vector<SConfigRecord> records[2];
    std::vector<SCharacterEntry> characters;
};

// Constructed at the first call, so it can be used at any point of start-up. Loading and freeing
// replace its contents, which ends the life of strings and records handed out earlier by pointer.
SApplicationConfig& Config() {
    static SApplicationConfig config;
    return config;
}

struct SKeyFunctionRow {
    DWORD bit;
    const char* name;
    const char* description;
};

// Each row stands for one single bit, except the last, whose all-ones value is the entry for no
// function.
const SKeyFunctionRow kKeyFunctions[] = {
    {0x1, "左ボタン", ""},
    {0x2, "右ボタン", ""},
    {0x4, "中ボタン", ""},
    {0x8, "選択（上）", "選択カーソルを上へ、前の項目へ移動します。"},
    {0x10, "選択（下）", "選択カーソルを下へ、次の項目へ移動します。"},
    {0x20, "選択（左）", "選択カーソルを左の項目へ移動します。"},
    {0x40, "選択（右）", "選択カーソルを右の項目へ移動します。"},
    {0x80, "決定", "選択を決定します。"},
    {0x100, "キャンセル", "操作を取り消します。"},
    {0x200, "メニュー", "メニューを表示します。"},
    {0x400, "左切り替え", "左へ切り替えます。"},
    {0x800, "右切り替え", "右へ切り替えます。"},
    {0x1000, "全文早送り", "押している間、文章をすばやく進めます。"},
    {0x2000, "早送り", "押している間、文章をすばやく進めます。"},
    {0x4000, "オート", "一定の間隔で文章を進めます。"},
    {0x8000, "履歴", "会話の履歴を表示します。"},
    {0x10000, "ウィンドウ表示切替", "メッセージウィンドウと他のウィンドウを表示または非表示にします。"},
    {0x20000, "次のグループ", "選択肢やアイコンのフォーカスを次のグループへ移動します。"},
    {0x40000, "前のグループ", "前のグループへ移動します。"},
    {0x80000, "設定", "設定ダイアログを開きます。"},
    {0x100000, "セーブ", "セーブ画面を開きます。"},
    {0x200000, "ロード", "ロード画面を開きます。"},
    {0xFFFFFFFFu, "なし", ""},
};

// Compares the whole value, not bit by bit: 0x1 and 0x2 are found, but the combination 0x3 gives
// null and is named "unknown" by the callers.
const SKeyFunctionRow* FindKeyFunction(DWORD bit) {
    for (const SKeyFunctionRow& row : kKeyFunctions)
        if (row.bit == bit) return &row;
    return nullptr;
}

DWORD g_mode = 0;
std::map<DWORD, std::unique_ptr<IApplicationParam>> g_params;

// The letter tells which section of the file was refused: Ａ the unit values, Ｂ the fixed block
// with the records, Ｃ the names.
HRESULT FormatError(const char* part) {
    ReportErrorSimple(TQ_HERE, "「Application.Config」の書式（%s）が不正です。", part);
    return kHrBadData;
}

// A 38-byte character record from the cursor: the two value groups, three flags, the colour.
void ReadRecord(CCdReader31& c, SConfigRecord* first, SConfigRecord* second, SCharacterEntry* entry) {
    // The reads follow the byte order of the file and must not be rearranged. The second record's
    // first field is not stored but derived from the first group: p[2] = 120 makes it 124.
    DWORD p[4], q[4];
    for (DWORD& v : p) v = c.ReadNext();
    for (DWORD& v : q) v = c.ReadNext();
    *first = {0, 0, p[0], p[1], p[2], p[3], 0};
    *second = {p[2] + 4, 0, q[0], q[1], q[2], q[3], 0};
    // Separate declarators are initialised from left to right, so the three reads keep the file's
    // order, which the arguments of one call would not guarantee.
    const BYTE f0 = c.ReadNextByte(), f1 = c.ReadNextByte(), f2 = c.ReadNextByte();
    const BYTE c0 = c.ReadNextByte(), c1 = c.ReadNextByte(), c2 = c.ReadNextByte();
    entry->flag0 = f0 != 0;
    entry->flag1 = f1 != 0;
    entry->flag2 = f2 != 0;
    // The first byte is the lowest: 11 22 33 in hexadecimal becomes 0x332211.
    entry->colour = c0 | c1 << 8 | static_cast<DWORD>(c2) << 16;
}

}  // namespace

// Replaces bad_alloc by a plain int that names the table, so a caller has to catch int; a handler
// for std::exception does not see it.
template <class T>
void ResizeOrThrow(int table, std::vector<T>& destination, std::size_t count) {
    try {
        destination.resize(count);
    } catch (const std::bad_alloc&) {
        throw table;
    }
}

// The template is defined only in this source file; this function and the next offer it to others
// for the two element types they need.
void AllocOrThrow(int table, std::vector<BYTE>& destination, std::size_t count) {
    ResizeOrThrow(table, destination, count);
}

void AllocEntriesOrThrow(int table, std::vector<std::array<BYTE, 12>>& destination, std::size_t count) {
    ResizeOrThrow(table, destination, count);
}

// A file that is refused leaves the previous configuration untouched. The two allocations at the
// end come after the move, so when they fail the new configuration is already in place.
HRESULT LoadApplicationConfig() {
    CCdReader3Factor file;
    if (FAILED(LoadArchiveEntry(file, "Application.Config.cd3", "tq5810.bin"))) {
        ReportErrorSimple(TQ_HERE, "「Application.Config」が見つかりませんでした。");
        return kHrFileNotFound;
    }
    CCdReader31 c;
    c.Attach(&file);
    DWORD values[2] = {};
    DWORD units = 0;
    // The loop stores two values but counts every unit, so a third one is noticed and refused
    // instead of being ignored.
    if (file.GetCodeSize() > 0) {
        do {
            if (units < 2) values[units] = c.GetDword(1);
            ++units;
        } while (c.NextRecord() == 0);
    }
    if (units != 2) return FormatError("Ａ");
    c.SetReadPointer(file.GetDataStart());
    const BYTE length = c.ReadNextByte();
    // At most 63 bytes are accepted, which leaves room in name for the terminator that the string
    // assignment relies on.
    if (length >= 64 || c.DataLeft() < length) {
        ReportErrorSimple(TQ_HERE, "「Application.Config」の書式（シナリオ・エントリ）が不正です。");
        return kHrBadData;
    }
    SApplicationConfig config;
    char name[64];
    c.ReadNextBytes(name, length, 0);
    config.startScenario = name;
    // Eight 32-bit values are read next (five volumes, the music, the count and the limit), and at
    // least the default record must follow: 70 bytes.
    if (c.DataLeft() < 4 * 8 + kRecordSize) return FormatError("Ｂ");
    // Turns percent into 0..255, rounding down: 50 gives 127 and 100 gives 255. The 64-bit product
    // cannot overflow.
    for (DWORD& v : config.volumes) v = static_cast<DWORD>(static_cast<ULONGLONG>(c.ReadNext()) * 255 / 100);
    config.titleMusic = c.ReadNext();
    // The count leaves out the default record. For n = 9 the unit values must differ by 342 and at
    // least 380 bytes must remain. The second test compares record counts in 64 bits, so a huge n
    // cannot wrap around, and it also bounds the allocations by the file's size.
    const DWORD n = c.ReadNext();
    config.settingsLimit = c.ReadNext();
    // The unit values must lie 38 x N apart, and the records must be there to read.
    if (values[1] - values[0] != kRecordSize * n || c.DataLeft() / kRecordSize < static_cast<ULONGLONG>(n) + 1)
        return FormatError("Ｂ");
    // Tells the handler which allocation failed, for the log line.
    int table = 1;
    try {
        config.records[0].resize(n);
        table = 2;
        config.records[1].resize(n);
        table = 3;  // name slots and character entries are one allocation here
        config.characters.resize(n);
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(table), table);
        return E_OUTOFMEMORY;
    }
    // Only the two records of the default entry are kept; its flags and colour end here.
    SCharacterEntry dropped;
    ReadRecord(c, &config.fallback[0], &config.fallback[1], &dropped);
    for (DWORD i = 0; i < n; ++i) ReadRecord(c, &config.records[0][i], &config.records[1][i], &config.characters[i]);
    // Names: the default one (dropped), then N, each a length byte and its bytes.
    for (LONG i = -1; i < static_cast<LONG>(n); ++i) {
        if (c.DataLeft() < 1) return FormatError("Ｃ");
        const BYTE len = c.ReadNextByte();
        if (c.DataLeft() < len) return FormatError("Ｃ");
        // A name must leave room for its terminator in its 32-byte slot.
        if (i >= 0 && len >= sizeof(SCharacterEntry::name)) {
            Trace(TQ_HERE, kLogError, "error : character %d name of %u bytes", static_cast<int>(i), len);
            return kHrBadData;
        }
        // A length byte is at most 255, so even the longest default name fits with its terminator.
        char text[256];
        c.ReadNextBytes(text, len, 0);
        if (i >= 0) std::memcpy(config.characters[i].name, text, len + 1u);
    }
    // The commit point: up to here every return left the shared configuration as it was.
    Config() = std::move(config);

    SSettingsDefaults& defaults = SettingsDefaults();
    defaults.characterCount = n;
    for (int i = 0; i < 5; ++i) defaults.volumes[i] = static_cast<LONG>(Config().volumes[i]);
    // Emptied first, so that a second load does not append to the colours of the first.
    defaults.colours.clear();
    for (const SCharacterEntry& e : Config().characters) defaults.colours.push_back(e.colour);
    // The voice pages of the settings screen: table flags, name plates and the row count.
    SConfigModeCharacters& plates = ConfigModeCharacters();
    plates = SConfigModeCharacters{};
    plates.rowsPerPage = Config().settingsLimit;
    // Passes on the first six fields of a record; the seventh has no place in SConfigImage.
    const auto image = [](const SConfigRecord& r) {
        return SConfigImage{static_cast<std::int32_t>(r[0]), static_cast<std::int32_t>(r[1]),
                            static_cast<std::int32_t>(r[2]), static_cast<std::int32_t>(r[3]),
                            static_cast<std::int32_t>(r[4]), static_cast<std::int32_t>(r[5])};
    };
    plates.placeholder = {image(Config().fallback[0]), image(Config().fallback[1])};
    for (DWORD i = 0; i < n; ++i) {
        plates.voiceFlags.push_back(Config().characters[i].flag1);
        plates.plates.push_back({image(Config().records[0][i]), image(Config().records[1][i])});
    }
    HRESULT hr = GlobalSave_AllocCharacterBits(n);
    if (SUCCEEDED(hr)) hr = g_GameSystemInf.AllocCharacterTables();
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

void FreeApplicationConfig() {
    g_GameSystemInf.FreeCharacterTables();
    GlobalSave_FreeCharacterBits();
    Config() = SApplicationConfig{};
    ConfigModeCharacters() = SConfigModeCharacters{};
}

const char* GetConfigStartScenario() { return Config().startScenario.c_str(); }
DWORD GetConfigDefaultVolume(DWORD i) { return i < 5 ? Config().volumes[i] : 0; }
DWORD GetConfigTitleMusic() { return Config().titleMusic; }
DWORD GetConfigCharacterCount() { return static_cast<DWORD>(Config().characters.size()); }
DWORD GetConfigSettingsLimit() { return Config().settingsLimit; }

// Every negative index gives the default record; an index past the end, or another table, gives
// null. The pointer holds until the next load or free.
const SConfigRecord* GetConfigRecord(int table, LONG index) {
    if (table < 0 || table > 1) return nullptr;
    if (index < 0) return &Config().fallback[table];
    const auto& records = Config().records[table];
    return static_cast<std::size_t>(index) < records.size() ? &records[index] : nullptr;
}

bool GetCharacterFlag(DWORD index) {
    if (index >= Config().characters.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return Config().characters[index].flag1;
}

DWORD GetCharacterColour(DWORD index) {
    if (index >= Config().characters.size()) {
        Trace(TQ_HERE, kLogError, "error");
        return 0xFFFFFF;
    }
    return Config().characters[index].colour;
}

// The comparison is exact, and of two equal names the first one wins. Gives -1 for null or an
// unknown name.
int FindCharacterByName(const char* name) {
    if (!name) return -1;
    // Every alias list of this game is empty: only the names themselves are compared.
    for (std::size_t i = 0; i < Config().characters.size(); ++i)
        if (std::strcmp(Config().characters[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

const char* GetKeyFunctionName(DWORD bit) {
    const SKeyFunctionRow* row = FindKeyFunction(bit);
    return row ? row->name : "unknown";
}

const char* GetKeyFunctionDescription(DWORD bit) {
    const SKeyFunctionRow* row = FindKeyFunction(bit);
    return row ? row->description : "unknown";
}

// Leaving mode 1 or 2, or setting it again, destroys the quiz result, so pointers to it from
// FindApplicationParam end here and mode 2 starts with a zeroed one. A record registered during
// another mode survives the change.
HRESULT SetApplicationMode(DWORD mode) {
    LocalSceneParam_SetDefaultNameSource(StartScenarioName);
    if (g_mode == 1 || g_mode == 2) g_params.erase(1);
    g_mode = mode;
    if (mode != 2) return S_OK;
    return EnsureQuizResultParam();
}

// Does nothing when the record exists, so repeated calls keep the results collected so far.
HRESULT EnsureQuizResultParam() {
    if (FindApplicationParam(1)) return S_OK;
    std::unique_ptr<IApplicationParam> param(new (std::nothrow) CQuizResultParam);
    if (!param) {
        Trace(TQ_HERE, kLogError, "error");
        return E_OUTOFMEMORY;
    }
    const DWORD id = param->GetParamId();
    if (!g_params.emplace(id, std::move(param)).second) {
        Trace(TQ_HERE, kLogError, "error");
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

DWORD GetApplicationMode() { return g_mode; }

const char* StartScenarioName() {
    switch (g_mode) {
    case 1: return Config().startScenario.c_str();
    case 2: return "main-q";
    default: return "xxxxxxxx";
    }
}

IApplicationParam* FindApplicationParam(DWORD id) {
    const auto it = g_params.find(id);
    return it == g_params.end() ? nullptr : it->second.get();
}
