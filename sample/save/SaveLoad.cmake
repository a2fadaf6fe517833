# The save and load screens' pictures "wnd/Save.4ag" and "wnd/Load.4ag" (each one 1024 x 1024
# atlas with every rectangle that boot/SaveMode.rcinfo.lst cuts), drawn by ImageMagick in the
# mode's colour (save green, load blue) with the mode's name on the label and the execute button.
# Included from sample/CMakeLists.txt inside its ImageMagick block (PIC, TQ_CONVERT).
set(SAVE_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
function(save_atlas name dark light mode)
  set(a -size 1024x1024 "xc:#00000000"
    # the backdrop (0, 0, 800, 600): a dark veil over the game with the top and bottom bands, the
    # frame about the large thumbnail and the five thumbnail places baked in
    -fill "#0c1420e8" -draw "rectangle 0,0 799,599"
    "(" -size 800x50 "gradient:${light}-${dark}" ")" -geometry +0+0 -composite
    "(" -size 800x40 "gradient:${dark}-#101018" ")" -geometry +0+560 -composite
    -fill "#ffffff" -font ${SAVE_FONT} -pointsize 14 -annotate +520+588 "右クリックで閉じる　ホイールでページ送り"
    -fill "#000000" -stroke "${light}" -strokewidth 2 -draw "roundrectangle 385,93 798,406 6,6" -stroke none)
  foreach(y 106 198 290 382 474)
    math(EXPR y1 "${y} + 74")
    math(EXPR ty "${y} + 42")
    list(APPEND a -fill "#202830" -draw "rectangle 22,${y} 121,${y1}" -fill "#607080" -pointsize 12 -annotate +44+${ty} "NO DATA")
  endforeach()
  # the slot row in its four states (the colours of the layout tint them)
  foreach(r "0|690|#ffffff50|#ffffffa0" "370|690|#ffffff80|#ffffffff" "0|780|#ffffffb0|#ffffffff" "370|780|#80808040|#80808080")
    string(REPLACE "|" ";" r "${r}")
    list(GET r 0 x)
    list(GET r 1 y)
    list(GET r 2 fill)
    list(GET r 3 edge)
    math(EXPR x1 "${x} + 363")
    math(EXPR y1 "${y} + 87")
    list(APPEND a -fill "${fill}" -stroke "${edge}" -strokewidth 2 -draw "roundrectangle ${x},${y} ${x1},${y1} 8,8" -stroke none)
  endforeach()
  # the buttons close, delete, execute in four states each, 120 x 36
  set(y 870)
  foreach(label "閉じる" "削除" "${mode}")
    set(x 0)
    foreach(look "${dark}|#e0e8f0" "${light}|#ffffff" "#f0f0f0|${dark}" "#303038|#707078")
      string(REPLACE "|" ";" look "${look}")
      list(GET look 0 fill)
      list(GET look 1 ink)
      math(EXPR x1 "${x} + 119")
      math(EXPR y1 "${y} + 35")
      math(EXPR tx "${x} + 30")
      math(EXPR ty "${y} + 25")
      list(APPEND a -fill "${fill}" -stroke "${ink}" -draw "roundrectangle ${x},${y} ${x1},${y1} 6,6" -stroke none
           -fill "${ink}" -pointsize 18 -annotate +${tx}+${ty} "${label}")
      math(EXPR x "${x} + 122")
    endforeach()
    math(EXPR y "${y} + 38")
  endforeach()
  # the page tabs 1-10 (rows 31 apart) in four states (columns 35 apart), 34 x 30
  foreach(page RANGE 1 10)
    math(EXPR y "690 + (${page} - 1) * 31")
    set(x 740)
    foreach(look "${dark}|#c0c8d0" "${light}|#ffffff" "#f0f0f0|${dark}" "#303038|#707078")
      string(REPLACE "|" ";" look "${look}")
      list(GET look 0 fill)
      list(GET look 1 ink)
      math(EXPR x1 "${x} + 33")
      math(EXPR y1 "${y} + 29")
      math(EXPR tx "${x} + 10")
      if(page EQUAL 10)
        math(EXPR tx "${x} + 5")
      endif()
      math(EXPR ty "${y} + 21")
      list(APPEND a -fill "${fill}" -draw "roundrectangle ${x},${y} ${x1},${y1} 4,4"
           -fill "${ink}" -pointsize 16 -annotate +${tx}+${ty} "${page}")
      math(EXPR x "${x} + 35")
    endforeach()
  endforeach()
  list(APPEND a
    # last-saved marker 40 x 16, protected marker 16 x 16, current-page marker 34 x 4
    -fill "#e04040" -draw "rectangle 884,690 923,705" -fill "#ffffff" -pointsize 12 -annotate +890+703 "NEW"
    -fill "#f0c040" -draw "rectangle 931,697 944,705" -fill none -stroke "#f0c040" -strokewidth 2
    -draw "arc 933,689 942,701 180,360" -stroke none
    -fill "#fff0a0" -draw "rectangle 884,712 917,715"
    # selection bars 6 x 92
    -fill "#fff0a0" -draw "rectangle 884,720 889,811" -draw "rectangle 894,720 899,811"
    # mode label 160 x 40
    -fill "#ffffff" -pointsize 30 -annotate +504+902 "${mode}"
    # window frame 32 x 32 (the layout gives it no size: the backdrop has the frame)
    -fill "${dark}c0" -stroke "${light}" -strokewidth 2 -draw "roundrectangle 701,871 730,900 6,6" -stroke none)
  add_custom_command(OUTPUT ${PIC}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PIC}
    COMMAND ${TQ_CONVERT} ${a} PNG32:${PIC}/${name}.png
    COMMENT "sample: picture ${name}" VERBATIM)
endfunction()
save_atlas(save "#1c4a28" "#48a060" "セーブ")
save_atlas(load "#1c2c5a" "#4870c8" "ロード")
