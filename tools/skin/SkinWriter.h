// Writers of the window-skin definition: skin records as the text form (every value the records
// hold, with the identifiers of Common/WindowControl/AdvWindow/SkinFormat.h), and that text as the
// compiled binary form.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace AdvWindow {
class CSkinInfo;
class CSkinDatabase;
}  // namespace AdvWindow

namespace skintool {

using NamedSkin = std::pair<std::string, const AdvWindow::CSkinInfo*>;

std::string WriteSkinText(const std::vector<NamedSkin>& skins);
// Every skin of a loaded database, in its order.
std::string WriteSkinText(const AdvWindow::CSkinDatabase& db);
// The binary "DTFA" form of a text; false when the text does not read.
bool CompileSkinText(const std::string& text, std::vector<BYTE>* out);
// Reads a definition file (either form) into db with the program's own parser.
HRESULT LoadSkinFile(const char* path, AdvWindow::CSkinDatabase* db);

}  // namespace skintool
