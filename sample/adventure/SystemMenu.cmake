# The adventure's right-click menu labels "wnd/MenuItemAdv.png" (the lists 1-3 of
# boot/ShortcutMenu.rcinfo.lst cut them, 128 x 20 each): column 0 the commands, column 1 the
# auto-save entries (the start position, then the first to third choice back) and the scene
# select. Included from sample/CMakeLists.txt inside its ImageMagick block.
set(MENU_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(a -size 256x256 "xc:#00000000" -font ${MENU_FONT} -pointsize 13 -fill "#f0f4ff")
set(y 15)
foreach(label "セーブ" "ロード" "オートセーブへ戻る" "BGM" "効果音" "ボイス" "システム音" "設定"
              "タイトルへ戻る" "ウィンドウ／全画面" "ウィンドウを消す" "バックログ")
  list(APPEND a -annotate +4+${y} "${label}")
  math(EXPR y "${y} + 20")
endforeach()
set(y 15)
foreach(label "開始位置に戻る" "１つ前の選択に戻る" "２つ前の選択に戻る" "３つ前の選択に戻る" "シーン選択へ戻る")
  list(APPEND a -annotate +132+${y} "${label}")
  math(EXPR y "${y} + 20")
endforeach()
add_custom_command(OUTPUT ${HD}/wnd/MenuItemAdv.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/wnd
  COMMAND ${TQ_CONVERT} ${a} PNG32:${HD}/wnd/MenuItemAdv.png
  COMMENT "sample: wnd/MenuItemAdv.png" VERBATIM)
list(APPEND outputs ${HD}/wnd/MenuItemAdv.png)
