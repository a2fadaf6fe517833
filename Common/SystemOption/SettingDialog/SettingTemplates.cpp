// The templates of the settings dialog and its pages (dialog units), its page table and the
// tooltip texts of every page.
#include <commctrl.h>

#include "Common/SystemOption/SettingDialog/SettingWork.h"

namespace {

using Item = tqwin::DialogItemTemplate;
// kV only shows a control, kT also lets Tab reach it, and kOff shows it greyed, so the option
// keeps its place but can't be changed.
constexpr DWORD kV = WS_VISIBLE;
constexpr DWORD kT = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kOff = WS_VISIBLE | WS_TABSTOP | WS_DISABLED;
// DS_CONTROL lets Tab move between the page's controls and those of the frame around it.
// WS_VISIBLE is left out, so the template alone doesn't show the page.
constexpr DWORD kPage = WS_CHILD | DS_CONTROL;

// BS_PUSHBUTTON is 0, so BS_DEFPUSHBUTTON passed as extra gives a plain default button and not a
// mix of two types.
Item Push(const char* text, int id, short x, short y, short w = 60, short h = 14, DWORD extra = 0) {
    return {WC_BUTTONA, text, id, kT | BS_PUSHBUTTON | extra, x, y, w, h};
}
// Here style replaces kT instead of adding to it; kOff is passed this way. The automatic type
// toggles the box on a click without help from the page procedure.
Item Check(const char* text, int id, short x, short y, short w = 130, DWORD style = kT) {
    return {WC_BUTTONA, text, id, style | BS_AUTOCHECKBOX, x, y, w, 10};
}
// A click clears the other automatic radio buttons of the same group. A group runs from one
// WS_GROUP control up to the next, so first must be true for the first button of a set and false
// for the rest; a second true would split the set.
Item Radio(const char* text, int id, short x, short y, short w = 100, bool first = false, DWORD style = kT) {
    return {WC_BUTTONA, text, id, style | BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0), x, y, w, 10};
}
Item Group(const char* text, int id, short x, short y, short w, short h) {
    return {WC_BUTTONA, text, id, kV | BS_GROUPBOX | WS_GROUP, x, y, w, h};
}
Item Label(const char* text, int id, short x, short y, short w = 60, short h = 8, DWORD extra = 0) {
    return {WC_STATICA, text, id, kV | extra, x, y, w, h};
}
// A vertical trackbar has its minimum at the top, so a value that is to grow upwards must be
// turned round when set and read. The range isn't part of the template and has to be set at run
// time.
Item Slider(int id, short x, short y, short w, short h, bool vertical = false) {
    return {TRACKBAR_CLASSA, "", id, kT | TBS_AUTOTICKS | (vertical ? TBS_VERT | TBS_BOTH : 0), x, y, w, h};
}

// The second number is another control that belongs to the first: a caption, as 1049 for slider
// 1026, or a value readout, as 1163 for slider 1030. Ids are unique only within a page: 1061 is
// the voice switch here, a slider in kTextHelp and a check box in kConfirmHelp, so a table fits
// only its own page. The zero row ends the table.
const SettingHelpItem kSoundHelp[] = {
    {1026, 1049, "BGM の音量です。"},
    {1027, 1052, "効果音の音量です。"},
    {1028, 1055, "ボイスの音量です。"},
    {1029, 1062, "システム音の音量です。"},
    {1059, 0, "BGM を鳴らします。"},
    {1060, 0, "効果音を鳴らします。"},
    {1061, 0, "ボイスを再生します。"},
    {1063, 0, "システム音を鳴らします。"},
    {1160, 0, "ボイスの再生中は BGM の音量を下げます。"},
    {1030, 1163, "ボイス再生中の BGM の音量です。"},
    {1031, 1068, "BGM の音量を下げるのにかける時間です。"},
    {1161, 0, "BGM の音量が下がってからボイスを再生します。"},
    {1053, 0, "一部のボイスに効果音をかぶせます。"},
    {1051, 0, "CG 鑑賞でボイスを再生します。"},
    {1273, 0, "テキストを進めたときにボイスを止めます。"},
    {0, 0, nullptr},
};
const SettingHelpItem kTextHelp[] = {
    {1032, 1149, "メッセージウィンドウの不透明度です。"},
    {1034, 1150, "一文字を表示する時間です。"},
    {1061, 1152, "自動モードでページを送るまでの基本の待ち時間です。"},
    {1060, 1151, "自動モードで一文字ごとに加わる待ち時間です。"},
    {1043, 0, "文字をなめらかに表示します。"},
    {1045, 0, "文字を縁取ります。"},
    {1050, 0, "キャラクターごとに文字の色を変えます。"},
    {1051, 0, "スキップ中はテキストを簡略に表示します。"},
    {1046, 0, "選択肢が出たらスキップを止めます。"},
    {1047, 0, "選択肢が出たら自動モードを止めます。"},
    {1048, 0, "クリックでスキップを止めます。"},
    {1049, 0, "クリックで自動モードを止めます。"},
    {1095, 0, "未読のテキストもスキップします。"},
    {1121, 0, "表示の速さの見本です。"},
    {1149, 0, "不透明度"},
    {0, 0, nullptr},
};
const SettingHelpItem kKeysHelp[] = {
    {1117, 0, "機能と割り当てられたキーの一覧です。"},
    {1153, 1158, "ここで割り当てるキーを押してください。"},
    {1120, 0, "押したキーを選んだ機能に割り当てます。"},
    {1154, 0, "選んだキーの割り当てを外します。"},
    {1157, 0, "押したキーが割り当てられている機能です。"},
    {1119, 0, "選んだ機能の説明です。"},
    {0, 0, nullptr},
};
// The radio rows name the cursor picture beside the button (1279, 1280), the slider rows their
// caption (1092, 1090).
const SettingHelpItem kMouseHelp[] = {
    {1276, 1279, "通常のカーソルを使います。"},
    {1277, 1280, "ゲームのカーソルを使います。"},
    {1099, 0, "ホイールでテキストを進めます。"},
    {1056, 0, "ホイールでバックログを開きます。"},
    {1053, 0, "ホイールでバックログを閉じます。"},
    {1058, 0, "しばらく動かさないとカーソルを隠します。"},
    {1093, 1092, "カーソルを隠すまでの時間です。"},
    {1091, 1090, "ホイールの感度です。"},
    {1159, 0, "カーソルを隠すまでの時間です。"},
    {0, 0, nullptr},
};
const SettingHelpItem kScreenHelp[] = {
    {1044, 0, "画面効果を使います。"},
    {1045, 0, "重い画面効果も使います。"},
    {1094, 0, "効果のアニメーションを使います。"},
    {1053, 0, "メニューやボタンのアニメーションを使います。"},
    {1117, 0, "15 fps"},
    {1118, 0, "30 fps"},
    {1119, 0, "60 fps"},
    {1120, 0, "制限なし"},
    {0, 0, nullptr},
};
// 1152 and 1153 aren't questions of their own: they say what happens when the question about the
// chapter history, 1061, is switched off. 1052 and 1063 belong to boxes that the template
// disables.
const SettingHelpItem kConfirmHelp[] = {
    {1145, 0, "未読テキストのスキップを確認します。"}, {1146, 0, "セーブを確認します。"},
    {1050, 0, "ロードを確認します。"},                 {1051, 0, "クイックセーブを確認します。"},
    {1054, 0, "クイックロードを確認します。"},         {1055, 0, "オートセーブのロードを確認します。"},
    {1060, 0, "セーブデータの削除を確認します。"},     {1058, 0, "タイトルに戻るときに確認します。"},
    {1059, 0, "ゲームの終了を確認します。"},           {1056, 0, "設定の OK を確認します。"},
    {1057, 0, "設定のキャンセルを確認します。"},       {1061, 0, "章の履歴の上書きを確認します。"},
    {1062, 0, "お知らせの表示を確認します。"},         {1052, 0, "この機能は使えません。"},
    {1063, 0, "この機能は使えません。"},               {1064, 0, "途中セーブを確認します。"},
    {1152, 0, "確認しないときは自動で上書きします。"}, {1153, 0, "確認しないときは自動で章へ移ります。"},
    {0, 0, nullptr},
};
const SettingHelpItem kOtherHelp[] = {
    {1029, 0, "ポップアップメニューを右下に出します。"},
    {1030, 0, "ポップアップメニューを左上に出します。"},
    {1031, 0, "ポップアップメニューをマウスの位置に出します。"},
    {1117, 0, "起動時に起動設定を表示します。"},
    {1116, 0, "セーブデータにサムネイルを付けます。"},
    {1123, 0, "セーブのときにメモを入力します。"},
    {1122, 0, "ウィンドウが非アクティブのときは一時停止します。"},
    {1289, 0, "ゲームパッドを使います（次の起動から）。"},
    {1052, 0, "選択肢とボタンに既定のフォーカスを置きます。"},
    {1051, 0, "書き出したボイスのフォルダを選びます。"},
    {1050, 0, "ポップアップメニューの位置"},
    {1118, 0, "起動"},
    {1119, 0, "セーブ"},
    {1120, 0, "システム"},
    {1124, 0, "ゲームパッド"},
    {1125, 0, "その他"},
    {0, 0, nullptr},
};

}  // namespace

// The rows don't follow the order of the ids. An id also selects a group of values as bit 1 << id,
// so the screen page, id 14, has bit 0x4000. The template number must be one that
// RegisterSettingsTemplates registers. Seven pages and the closing row fill the eight places; a
// new page goes before that row and needs the size raised here and in SettingWork.h.
const SettingPageDef kSettingPages[8] = {
    {1, -1, "サウンド", 138, SettingsPage_SoundProc, 0, 1, kSoundHelp},
    {2, -1, "テキスト", 141, SettingsPage_TextProc, 0, 1, kTextHelp},
    {5, -1, "キー", 165, SettingsPage_KeysProc, 0, 1, kKeysHelp},
    {8, -1, "マウス", 174, SettingsPage_MouseProc, 0, 1, kMouseHelp},
    {14, -1, "画面", 206, SettingsPage_ScreenProc, 0, 1, kScreenHelp},
    {6, -1, "確認", 172, SettingsPage_ConfirmProc, 0, 1, kConfirmHelp},
    {3, -1, "その他", 151, SettingsPage_OtherProc, 0, 1, kOtherHelp},
    {-1, -1, nullptr, 0, nullptr, 0, 0, nullptr},
};

// Must run before the dialog is opened, since kSettingPages refers to its pages by these numbers.
// The pages measure 289 by 207, the size of label 1143 in the frame. Controls are created in the
// order listed, which is also their Tab order.
void RegisterSettingsTemplates() {
    using tqwin::RegisterDialogTemplate;
    // The page area, label 1143, ends at 124 + 289 = 413, which leaves a margin of 7 in the width
    // of 420. Its bottom, 22 + 207 = 229, is level with that of the left box 1142 (7 + 222), and
    // the buttons start below both at 240.
    RegisterDialogTemplate({170, "設定", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 420, 262,
                            {
                                Label("", 1142, 7, 7, 110, 222, WS_BORDER),
                                Label("", 1144, 124, 7, 289, 12),
                                Label("", 1143, 124, 22, 289, 207),
                                Push("すべて初期設定に戻す", 1118, 7, 240, 90),
                                Push("このページを初期設定に戻す", 1119, 102, 240, 110),
                                Push("OK", IDOK, 290, 240, 60, 14, BS_DEFPUSHBUTTON),
                                Push("キャンセル", IDCANCEL, 353, 240, 60),
                            }});
    // Asks the user to choose a page; it has the size of a real page so that it fits the same
    // area.
    RegisterDialogTemplate({171, "", kPage, 289, 207, {Label("ページを選んでください。", -1, 10, 10, 200)}});

    // The arrays run in parallel, one index for each volume: 1 gives caption 1052, slider 1027,
    // value label 1165 and switch 1060. kSoundHelp pairs the same captions and sliders, so change
    // them together.
    const char* names[4] = {"BGM", "効果音", "ボイス", "システム"};
    const int captions[4] = {1049, 1052, 1055, 1062}, sliders[4] = {1026, 1027, 1028, 1029};
    const int values[4] = {1164, 1165, 1166, 1167}, switches[4] = {1059, 1060, 1061, 1063};
    std::vector<Item> sound;
    for (int i = 0; i < 4; ++i) {
        // The columns start at 8, 56, 104 and 152. The last caption ends at 152 + 44 = 196, just
        // left of the box at 198, so a wider step wouldn't fit.
        const short x = static_cast<short>(8 + i * 48);
        sound.push_back(Label(names[i], captions[i], x, 6, 44, 8, SS_CENTER));
        sound.push_back(Slider(sliders[i], x + 10, 16, 24, 80, true));
        sound.push_back(Label("", values[i], x, 98, 44, 8, SS_CENTER));
        sound.push_back(Check("オン", switches[i], x + 6, 110, 40));
    }
    // The lowering of the music while a voice plays, in one box narrow enough for the page.
    for (const Item& item : {Group("ボイス再生中の BGM", 1050, 198, 6, 88, 156), Check("音量を下げる", 1160, 204, 18, 78),
                             Slider(1030, 230, 30, 24, 60, true), Label("", 1163, 206, 92, 76, 8, SS_CENTER),
                             Label("下げる時間", 1068, 204, 108, 60), Slider(1031, 202, 118, 60, 14),
                             Label("", 1170, 262, 121, 22), Check("下がってから再生", 1161, 204, 140, 80),
                             Check("一部のボイスに効果音をかぶせる", 1053, 8, 140, 180, kOff),
                             Check("CG 鑑賞でボイスを再生する", 1051, 8, 154, 180, kOff),
                             Check("テキストを進めたらボイスを止める", 1273, 8, 168, 180)})
        sound.push_back(item);
    // The four volume columns come first in the vector, so Tab passes through them one by one
    // before it reaches the lowering options.
    RegisterDialogTemplate({138, "", kPage, 289, 207, sound});

    // Each slider is 14 high and its caption 8, so the slider starts 2 units higher to look level
    // with it. The first four check boxes are disabled.
    RegisterDialogTemplate({141, "", kPage, 289, 207,
                            {
                                Label("ウィンドウの不透明度", 1149, 8, 6, 90), Slider(1032, 100, 4, 180, 14),
                                Label("文字の表示速度", 1150, 8, 24, 90), Slider(1034, 100, 22, 180, 14),
                                Label("自動モードの待ち時間", 1152, 8, 42, 90), Slider(1061, 100, 40, 180, 14),
                                Label("一文字ごとの待ち時間", 1151, 8, 60, 90), Slider(1060, 100, 58, 180, 14),
                                Label("", 1121, 8, 78, 272, 10, WS_BORDER),
                                Check("文字をなめらかにする", 1043, 8, 96, 130, kOff),
                                Check("文字を縁取る", 1045, 150, 96, 130, kOff),
                                Check("キャラクターごとの文字色", 1050, 8, 110, 130, kOff),
                                Check("スキップ中は簡略表示", 1051, 150, 110, 130, kOff),
                                Check("選択肢でスキップを止める", 1046, 8, 128, 130),
                                Check("選択肢で自動モードを止める", 1047, 150, 128, 130),
                                Check("クリックでスキップを止める", 1048, 8, 142, 130),
                                Check("クリックで自動モードを止める", 1049, 150, 142, 130),
                                Check("未読のテキストもスキップする", 1095, 8, 160, 200),
                            }});

    // LVS_SHOWSELALWAYS keeps the chosen function marked while the focus is in the key box 1153;
    // without it the user couldn't see what the pressed key will be assigned to. LVS_NOSORTHEADER
    // makes the column headers ignore clicks.
    RegisterDialogTemplate({165, "", kPage, 289, 207,
                            {
                                {WC_LISTVIEWA, "", 1117, kT | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                 6, 6, 277, 120},
                                Label("", 1119, 6, 130, 277, 20),
                                Label("キー", 1158, 6, 156, 30), {WC_EDITA, "", 1153, kT | WS_BORDER | ES_AUTOHSCROLL, 40, 154, 120, 12},
                                Push("割り当て", 1120, 166, 153, 55), Push("削除", 1154, 226, 153, 55),
                                Label("", 1157, 40, 172, 240),
                            }});

    // The pictures are owner-drawn, so they stay blank unless the page procedure paints them on
    // WM_DRAWITEM. Only 1276 starts a group, so the five radio buttons form one set although
    // pictures stand between them; the last three are disabled, which leaves 1276 and 1277 to
    // choose from.
    RegisterDialogTemplate({174, "", kPage, 289, 207,
                            {
                                Group("カーソル", -1, 6, 4, 277, 52),
                                Radio("通常", 1276, 12, 16, 50, true), {WC_STATICA, "", 1279, kV | SS_OWNERDRAW, 62, 14, 24, 24},
                                Radio("ゲーム", 1277, 96, 16, 50), {WC_STATICA, "", 1280, kV | SS_OWNERDRAW, 146, 14, 24, 24},
                                Radio("", 1278, 180, 16, 20, false, kOff), {WC_STATICA, "", 1281, kV | WS_DISABLED | SS_OWNERDRAW, 200, 14, 24, 24},
                                Radio("", 1283, 230, 16, 20, false, kOff), {WC_STATICA, "", 1282, kV | WS_DISABLED | SS_OWNERDRAW, 250, 14, 24, 24},
                                Radio("", 1285, 180, 40, 20, false, kOff), {WC_STATICA, "", 1284, kV | WS_DISABLED | SS_OWNERDRAW, 200, 40, 24, 12},
                                Check("ホイールでテキストを進める", 1099, 8, 62, 200),
                                Check("ホイールでバックログを開く", 1056, 8, 76, 200),
                                Check("ホイールでバックログを閉じる", 1053, 8, 90, 200),
                                Check("カーソルを自動で隠す", 1058, 8, 108, 200),
                                Label("隠すまでの時間", 1092, 20, 124, 70), Slider(1093, 92, 121, 150, 14), Label("", 1159, 246, 124, 36),
                                Label("ホイールの感度", 1090, 8, 146, 80), Slider(1091, 92, 143, 150, 14),
                            }});

    // 1094 is indented below 1044 to show that it belongs to it. The four rates form one radio
    // set, started by 1117.
    RegisterDialogTemplate({206, "", kPage, 289, 207,
                            {
                                Check("画面効果を使う", 1044, 8, 8, 200),
                                Check("効果のアニメーション", 1094, 20, 22, 200),
                                Check("重い画面効果も使う", 1045, 8, 38, 200),
                                Check("メニューのアニメーション", 1053, 8, 54, 200),
                                Group("フレームレート", 1304, 6, 72, 200, 40),
                                Radio("15 fps", 1117, 12, 84, 44, true), Radio("30 fps", 1118, 60, 84, 44),
                                Radio("60 fps", 1119, 108, 84, 44), Radio("制限なし", 1120, 156, 84, 44),
                            }});

    // The sixteen check boxes equal the rows of kConfirmRows in number, so a new box needs a row
    // and a bit there too. The indented radio pair belongs to 1061 above it.
    RegisterDialogTemplate({172, "", kPage, 289, 207,
                            {
                                Check("未読スキップ", 1145, 8, 6, 130), Check("セーブ", 1146, 150, 6, 130),
                                Check("ロード", 1050, 8, 20, 130), Check("クイックセーブ", 1051, 150, 20, 130),
                                Check("クイックロード", 1054, 8, 34, 130), Check("オートセーブのロード", 1055, 150, 34, 130),
                                Check("セーブデータの削除", 1060, 8, 48, 130), Check("タイトルに戻る", 1058, 150, 48, 130),
                                Check("ゲームの終了", 1059, 8, 62, 130), Check("設定の OK", 1056, 150, 62, 130),
                                Check("設定のキャンセル", 1057, 8, 76, 130), Check("お知らせの表示", 1062, 150, 76, 130),
                                Check("ゲーム機能 1", 1052, 8, 90, 130, kOff), Check("ゲーム機能 2", 1063, 150, 90, 130, kOff),
                                Check("途中セーブ", 1064, 8, 104, 130, kOff),
                                Check("章の履歴の上書き", 1061, 8, 124, 200),
                                Radio("自動で上書きする", 1152, 20, 138, 120, true), Radio("自動で章へ移る", 1153, 150, 138, 120),
                            }});

    // The three positions form one radio set, started by 1029. The last two check boxes are
    // disabled.
    RegisterDialogTemplate({151, "", kPage, 289, 207,
                            {
                                Group("ポップアップメニューの位置", 1050, 6, 4, 277, 26),
                                Radio("右下", 1029, 12, 15, 60, true), Radio("左上", 1030, 80, 15, 60),
                                Radio("マウスの位置", 1031, 148, 15, 80),
                                Check("起動時に起動設定を表示する", 1117, 8, 38, 250),
                                Check("セーブデータにサムネイルを付ける", 1116, 8, 52, 250),
                                Check("セーブのときにメモを入力する", 1123, 8, 66, 250),
                                Check("非アクティブのときは一時停止する", 1122, 8, 80, 250),
                                Check("ゲームパッドを使う（次の起動から）", 1289, 8, 94, 250),
                                Check("選択肢とボタンに既定のフォーカス", 1052, 8, 108, 250, kOff),
                                Check("書き出したボイスのフォルダを選ぶ", 1051, 8, 122, 250, kOff),
                            }});
}
