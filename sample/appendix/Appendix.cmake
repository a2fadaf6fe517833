# The appendix screens' pictures in "gd.arc" (loose in HD/gd): ApxCommon.4ag (the bar: back button
# and the tabs to the three screens), ApxBgm.4ag (the music room's screen with its frames and the
# playing mark) and ApxBgmTitle.4ag (one strip of track titles per page). Every rectangle stands
# where the screens cut it; included from sample/CMakeLists.txt after extras/Extras.cmake (whose
# track titles it reuses) inside its ImageMagick block (PIC, HD, TQTOOL, TQ_CONVERT set there).
set(AF /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(AP ${PIC}/appendix)

# A screen's background: a dusk-green gradient, its title at the top left.
function(appendix_background out title)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${AP}
    COMMAND ${TQ_CONVERT} -size 800x600 "gradient:#16303a-#2e2a48"
            -fill "#ffffff14" -draw "circle 700,90 700,10" -draw "circle 80,560 80,500"
            -fill "#00000048" -draw "roundrectangle 56,516 424,566 12,12"
            -font ${AF} -pointsize 24 -fill "#e8f4f0" -draw "text 32,38 '${title}'"
            -stroke "#80c8b8" -strokewidth 2 -draw "line 32,46 300,46"
            PNG32:${out}
    COMMENT "sample: appendix background ${title}" VERBATIM)
endfunction()

# ---- ApxCommon.4ag: the back button at x 321 and the three tabs, state rows as the bar cuts them ----
# States: normal, focused, pressed, locked.
set(afills "#27434c" "#3f8a8c" "#d8a850" "#3a3a3a")
set(atexts "#c8e0dc" "#ffffff" "#2a2010" "#808080")
# name|x|width|height|label|label x|y of normal, focused, pressed, locked
set(abuttons "back|321|108|30|戻る|34|60,30,0,90"
             "cg|0|105|36|ＣＧ|32|72,36,0,108"
             "rm|105|108|30|回想|34|61,31,1,91"
             "bgm|213|54|36|♪|19|42,80,118,4")
set(acommon)
foreach(b ${abuttons})
  string(REPLACE "|" ";" p "${b}")
  list(GET p 1 x)
  list(GET p 2 w)
  list(GET p 3 h)
  list(GET p 4 label)
  list(GET p 5 lx)
  list(GET p 6 ys)
  string(REPLACE "," ";" ys "${ys}")
  foreach(s RANGE 3)
    list(GET ys ${s} y)
    list(GET afills ${s} fill)
    list(GET atexts ${s} text)
    math(EXPR x2 "${x} + ${w} - 1")
    math(EXPR y2 "${y} + ${h} - 1")
    math(EXPR tx "${x} + ${lx}")
    math(EXPR ty "${y} + ${h} / 2 + 6")
    list(APPEND acommon -fill ${fill} -stroke "#90c0b8" -draw "roundrectangle ${x},${y} ${x2},${y2} 7,7"
         -stroke none -fill ${text} -draw "text ${tx},${ty} '${label}'")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${AP}/ApxCommon0.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${AP}
  COMMAND ${TQ_CONVERT} -size 512x256 "xc:#00000000" -font ${AF} -pointsize 17 ${acommon} PNG32:${AP}/ApxCommon0.png
  COMMENT "sample: appendix bar" VERBATIM)

# ---- ApxBgm.4ag: the screen at (1, 1); the track frame, the focus overlay and the playing mark below ----
appendix_background(${AP}/bgmback.png "音楽鑑賞")
add_custom_command(OUTPUT ${AP}/ApxBgm0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${AP}/bgmback.png -geometry +1+1 -composite
          -font ${AF} -pointsize 14 -fill "#a0c8c0" -draw "text 468,556 'PageUp / PageDown でページを切り替え'"
          -fill "#0c1c24b0" -stroke "#5a9890" -draw "roundrectangle 1,603 350,642 8,8"
          -fill "#60c0b040" -stroke "#c0f0e0" -strokewidth 2 -draw "roundrectangle 354,604 699,639 7,7"
          -strokewidth 1 -fill "#e8b850" -stroke "#fff0c0" -draw "circle 714,614 714,603"
          -fill "#302010" -stroke none -draw "ellipse 711,619 3,2 0,360" -draw "rectangle 713,607 714,619"
          -draw "polygon 714,607 720,610 714,612"
          PNG32:${AP}/ApxBgm0.png
  DEPENDS ${AP}/bgmback.png COMMENT "sample: appendix music room" VERBATIM)
# The titles: page n holds tracks 14n + 1 on, two columns 350 apart, a row every 40 pixels.
# The ninth button of page 2 plays track 36 again.
set(apxtitles ${titles0} ${titles1})
list(GET apxtitles 35 t36)
list(APPEND apxtitles "${t36}")
foreach(page RANGE 2)
  math(EXPR first "${page} * 14")
  set(count 14)
  if(page EQUAL 2)
    set(count 9)
  endif()
  set(draw)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    math(EXPR t "${first} + ${i}")
    list(GET apxtitles ${t} title)
    math(EXPR n "${t} + 1")
    if(n GREATER 36)
      set(n 36)
    endif()
    if(n LESS 10)
      set(n "0${n}")
    endif()
    math(EXPR x "1 + 350 * (${i} % 2)")
    math(EXPR y "1 + 40 * (${i} / 2)")
    math(EXPR tx "${x} + 14")
    math(EXPR nx "${x} + 310")
    math(EXPR ty "${y} + 26")
    list(APPEND draw -fill "#f0f8f4" -draw "text ${tx},${ty} '${title}'" -fill "#80b0a8" -draw "text ${nx},${ty} '${n}'")
  endforeach()
  add_custom_command(OUTPUT ${AP}/ApxBgmTitle${page}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${AP}
    COMMAND ${TQ_CONVERT} -size 700x282 "xc:#00000000" -font ${AF} -pointsize 17 ${draw} PNG32:${AP}/ApxBgmTitle${page}.png
    COMMENT "sample: appendix track titles ${page}" VERBATIM)
endforeach()

foreach(pack "ApxCommon|ApxCommon0" "ApxBgm|ApxBgm0" "ApxBgmTitle|ApxBgmTitle0;ApxBgmTitle1;ApxBgmTitle2")
  string(REPLACE "|" ";" p "${pack}")
  list(POP_FRONT p name)
  list(TRANSFORM p PREPEND ${AP}/)
  list(TRANSFORM p APPEND .png)
  add_custom_command(OUTPUT ${HD}/gd/${name}.4ag
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/gd
    COMMAND ${TQTOOL} 4ag pack ${HD}/gd/${name}.4ag ${p}
    DEPENDS tqtool ${p} COMMENT "sample: gd/${name}.4ag" VERBATIM)
  list(APPEND outputs ${HD}/gd/${name}.4ag)
endforeach()
