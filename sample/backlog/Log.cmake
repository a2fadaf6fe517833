# The back-log screen's picture "wnd/Log.4ag" (one 512 x 512 atlas with the rectangles that
# boot/BackLog.rcinfo.lst cuts): the panel frame, the scroll-bar thumb in four states, the voice
# icons (available in four frames, unavailable, playing in four frames), the arrows, the close
# button and the hint line. Included from sample/CMakeLists.txt inside its ImageMagick block.
set(LOG_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(a -size 512x512 "xc:#00000000"
  # panel frame 32 x 32 at (0, 0)
  -fill "#101828e0" -stroke "#80a0e0" -strokewidth 2 -draw "roundrectangle 1,1 30,30 8,8" -stroke none)
# thumb frames 12 x 12 at (64, 16 s) for ready, select, hold, disable
set(y 0)
foreach(c "#6080c0" "#a0c0ff" "#ffffff" "#404850")
  math(EXPR y1 "${y} + 11")
  list(APPEND a -fill "${c}" -draw "roundrectangle 64,${y} 75,${y1} 3,3")
  math(EXPR y "${y} + 16")
endforeach()
# voice icons 24 x 24: a speaker with 0-3 waves (row 0 available, row 1 unavailable, row 2 playing)
foreach(row "0|#a0c0ff" "24|#606878" "48|#fff0a0")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 y)
  list(GET row 1 c)
  foreach(f 0 1 2 3)
    math(EXPR x "96 + 24 * ${f}")
    math(EXPR bx "${x} + 3")
    math(EXPR by "${y} + 8")
    math(EXPR bx1 "${x} + 8")
    math(EXPR by1 "${y} + 15")
    math(EXPR px "${x} + 14")
    math(EXPR py0 "${y} + 3")
    math(EXPR py1 "${y} + 20")
    list(APPEND a -fill "${c}" -draw "rectangle ${bx},${by} ${bx1},${by1}" -draw "polygon ${bx1},${by} ${px},${py0} ${px},${py1} ${bx1},${by1}")
    if(f GREATER 0)
      math(EXPR wx "${x} + 16 + 2 * ${f}")
      math(EXPR wy "${y} + 11")
      list(APPEND a -fill none -stroke "${c}" -strokewidth 2 -draw "line ${wx},${by} ${wx},${by1}" -stroke none)
    endif()
  endforeach()
endforeach()
# arrows 16 x 16: up at (0, 96 + 16 s), down at (16, 96 + 16 s)
set(y 96)
foreach(c "#6080c0" "#a0c0ff" "#ffffff" "#404850")
  math(EXPR y1 "${y} + 12")
  math(EXPR y2 "${y} + 3")
  list(APPEND a -fill "${c}" -draw "polygon 2,${y1} 8,${y2} 14,${y1}" -draw "polygon 18,${y2} 24,${y1} 30,${y2}")
  math(EXPR y "${y} + 16")
endforeach()
# the close button 64 x 24 at (32, 96 + 24 s)
set(y 96)
foreach(look "#203058|#c0c8d8" "#3050a0|#ffffff" "#e0e8f0|#203058" "#303038|#707078")
  string(REPLACE "|" ";" look "${look}")
  list(GET look 0 fill)
  list(GET look 1 ink)
  math(EXPR y1 "${y} + 23")
  math(EXPR ty "${y} + 18")
  list(APPEND a -fill "${fill}" -stroke "${ink}" -strokewidth 1 -draw "roundrectangle 32,${y} 95,${y1} 5,5" -stroke none
       -fill "${ink}" -font ${LOG_FONT} -pointsize 15 -annotate +41+${ty} "閉じる")
  math(EXPR y "${y} + 24")
endforeach()
# the hint line 300 x 24 at (0, 200)
list(APPEND a -fill "#a0b0c8" -font ${LOG_FONT} -pointsize 14 -annotate +2+217 "ホイール・右クリックで戻る　声のページはクリックで再生")
add_custom_command(OUTPUT ${PIC}/Log.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PIC}
  COMMAND ${TQ_CONVERT} ${a} PNG32:${PIC}/Log.png
  COMMENT "sample: picture Log" VERBATIM)
add_custom_command(OUTPUT ${HD}/wnd/Log.4ag
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/wnd
  COMMAND ${TQTOOL} 4ag pack ${HD}/wnd/Log.4ag ${PIC}/Log.png
  DEPENDS tqtool ${PIC}/Log.png COMMENT "sample: wnd/Log.4ag" VERBATIM)
list(APPEND outputs ${HD}/wnd/Log.4ag)
