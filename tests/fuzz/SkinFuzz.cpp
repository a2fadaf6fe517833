// The window-skin definition: the first byte chooses the text form (even) or the binary form
// (odd); a definition that reads is written back as text by the tools' writer.
#include <windows.h>

#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/skin/SkinWriter.h"

namespace {

// Loads a skin definition from a temporary file in either form and, when that succeeds, walks the
// resulting database by writing it out as text. Both seeds come from the definition below:
// FuzzSeeds uses it unchanged for the text form and compiles it for the binary form, so an edit
// here changes both.
constexpr char kSeedText[] = R"(Skin "Normal" {
  Option NameExist ;
  ImageSet "SkinNormal.4ag" ;
  MessageWindow {
    MinSize 200 100 ; MaxSize 800 600 ; DefaultSize 720 176 ;
    Text { AreaMargin 40 28 40 28 ; FontFace Mincho ; TextFontSize 24 ; TextFontWeight Normal ;
           RubyFontSize 8 ; RubyFontWeight Normal ; LineSpace 16 ; LineHeight Default ; CharSpace 0 ; CharAline Start ; }
    Variable {
      AreaMargin { Left Begin 0 ; Top Begin 0 ; Right End 0 ; Bottom End 0 ; }
      Opacity Base ; Blend Normal ; Image 0 ; MaxSize -1 -1 ;
      StatusOffset { Ready 0 0 ; Select 64 0 ; }
      Frame { Left 24 ; Right 24 ; Top 24 ; Bottom 24 ; HCenter 16 ; VCenter 16 ; }
      Parts { TopLeft 0 0 Fixed Fixed ; Top 24 0 Stretch Fixed ; Center 24 24 Wrap Wrap ; }
    }
    Fixed { AreaMargin { Left End -30 ; Top Center 2 ; } Opacity Frame ; Blend Add ; Image 0 5 6 30 20 ; }
  }
  NameWindow {
    Position Begin 32 Begin 0 ;
    Size { LeftMargin 16 ; RightMargin 16 ; WidthMin 120 ; WidthMax 320 ; Height 40 ; }
    Text { FontFace Gothic ; TextFontSize 22 ; TextFontWeight Bold ; }
  }
  WaitIcon Push { Option TextEnd HLeft VBottom ; AreaMargin { Left Begin 4 ; Top Begin 0 ; }
                  Image 0 128 0 16 16 ; Animation { Frame 8 ; Interval 80 ; NextCell 16 0 ; } }
  WaitIcon HiddenAuto { Image 0 128 16 16 16 ; }
}
)";

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string path = folder.Write("skin.def", data);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    AdvWindow::CSkinDatabase db;
    // The last argument selects the binary form, so selector 1 must stay paired with the compiled
    // seed and 0 with the text seed.
    const HRESULT hr = db.Load(file, static_cast<DWORD>(data.size()), which == 1);
    // The file is needed just for the load; the writer below works from the database alone.
    CloseHandle(file);
    // The returned text is dropped, as the aim is to make the writer visit what the load left in
    // the database.
    if (SUCCEEDED(hr)) skintool::WriteSkinText(db);
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds{{"text", FuzzPrefixed(0, FuzzText(kSeedText))}};
    std::vector<BYTE> binary;
    // If the definition does not compile, the binary seed is left out and the text seed remains.
    if (skintool::CompileSkinText(kSeedText, &binary)) seeds.push_back({"binary", FuzzPrefixed(1, binary)});
    return seeds;
}
