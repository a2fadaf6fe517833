# The system-voice export screen's pictures "gd/ApxWss.4ag": image 0 for the three characters of
# the adventure, image 1 for the six of the other mode. Each: the screen (0, 0, 800, 600), the voice
# labels at x 804 where the event table cuts them, the event frame and its focus overlay at
# (788, 601) and (788, 638), the play / stop / register / save-as buttons in rows from y 680 and
# the character buttons in rows from y 842, one column per state (normal, focused, pressed,
# disabled). Included from sample/CMakeLists.txt after appendix/Appendix.cmake (AP, AF, afills,
# atexts and appendix_background come from there).
appendix_background(${AP}/wssback.png "システムボイス")
set(wsslabels "0|Windows起動" "26|Windows終了" "52|プログラム起動" "78|プログラム終了" "103|プログラムエラー"
              "129|システムエラー" "153|ごみ箱を空にする|15" "179|新着メール" "206|着信" "233|目覚まし"
              "260|おはよう" "286|いってらっしゃい" "311|おかえり" "336|おやすみ")
set(wssdraw -fill "#0c1c24a0" -stroke "#5a9890" -draw "roundrectangle 36,110 244,424 10,10" -stroke none
            -font ${AF} -pointsize 14 -fill "#a0c8c0" -draw "text 452,556 'PageUp / PageDown でキャラクターを切り替え'"
            -pointsize 17)
foreach(l ${wsslabels})
  string(REPLACE "|" ";" l "${l}")
  list(GET l 0 y)
  list(GET l 1 text)
  # A label wider than its cut (130 pixels) is drawn smaller.
  set(size 17)
  if(l MATCHES ";([0-9]+)$")
    list(GET l 2 size)
  endif()
  math(EXPR ty "${y} + 20")
  list(APPEND wssdraw -pointsize ${size} -fill "#f0f8f4" -draw "text 806,${ty} '${text}'")
endforeach()
list(APPEND wssdraw -fill "#0c1c24c0" -stroke "#5a9890" -draw "roundrectangle 788,601 1022,637 8,8"
                    -fill "#60c0b050" -stroke "#c0f0e0" -strokewidth 2 -draw "roundrectangle 789,639 1021,673 7,7"
                    -strokewidth 1)
# One row of buttons in its four states: y, width, height, label.
function(wss_buttons out y w h label)
  set(v ${${out}})
  foreach(s RANGE 3)
    list(GET afills ${s} fill)
    list(GET atexts ${s} text)
    math(EXPR x "${w} * ${s}")
    math(EXPR x2 "${x} + ${w} - 2")
    math(EXPR y2 "${y} + ${h} - 2")
    string(LENGTH "${label}" bytes)
    math(EXPR tx "${x} + ${w} / 2 - ${bytes} / 3 * 17 / 2")
    math(EXPR ty "${y} + ${h} / 2 + 6")
    list(APPEND v -fill ${fill} -stroke "#90c0b8" -draw "roundrectangle ${x},${y} ${x2},${y2} 7,7"
                  -stroke none -fill ${text} -draw "text ${tx},${ty} '${label}'")
  endforeach()
  set(${out} ${v} PARENT_SCOPE)
endfunction()
set(y 680)
foreach(label 再生 停止 登録 保存)
  wss_buttons(wssdraw ${y} 120 40 ${label})
  math(EXPR y "${y} + 40")
endforeach()
foreach(image 0 1)
  set(draw ${wssdraw})
  set(names ミサキ ユウ ソウタ)
  if(image EQUAL 1)
    list(APPEND names レン アオイ ハル)
  endif()
  set(y 842)
  foreach(name ${names})
    wss_buttons(draw ${y} 180 30 ${name})
    math(EXPR y "${y} + 30")
  endforeach()
  add_custom_command(OUTPUT ${AP}/ApxWss${image}.png
    COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${AP}/wssback.png -geometry +0+0 -composite ${draw}
            PNG32:${AP}/ApxWss${image}.png
    DEPENDS ${AP}/wssback.png COMMENT "sample: appendix system voices ${image}" VERBATIM)
endforeach()
add_custom_command(OUTPUT ${HD}/gd/ApxWss.4ag
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/gd
  COMMAND ${TQTOOL} 4ag pack ${HD}/gd/ApxWss.4ag ${AP}/ApxWss0.png ${AP}/ApxWss1.png
  DEPENDS tqtool ${AP}/ApxWss0.png ${AP}/ApxWss1.png COMMENT "sample: gd/ApxWss.4ag" VERBATIM)
list(APPEND outputs ${HD}/gd/ApxWss.4ag)
