# The appendix screens' pictures in "gd.arc" (loose in HD/gd): ApxCommon.4ag (the bar: back button
# and the tabs to the three screens), ApxCg.4ag and ApxCgThumb.4ag (the CG list, its viewer's panel,
# the thumbnails of each page), ApxRm.4ag (the scene replay list), ApxBgm.4ag (the music room's screen with its frames and the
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

# ---- ApxCg.4ag: image 0 the list (screen at (0, 0), tabs below, thumbnail frames and the new mark
# at the right), image 1 the viewer's panel and buttons, image 2 the other mode's screen ----
appendix_background(${AP}/cgback.png "ＣＧ鑑賞")
set(cgdraw -fill "#00000050" -draw "roundrectangle 246,98 786,512 10,10")
foreach(j RANGE 15)
  math(EXPR x "258 + 132 * (${j} % 4)")
  math(EXPR y "111 + 102 * (${j} / 4)")
  math(EXPR x2 "${x} + 122")
  math(EXPR y2 "${y} + 91")
  math(EXPR tx "${x} + 50")
  math(EXPR ty "${y} + 58")
  list(APPEND cgdraw -fill "#10202a" -stroke none -draw "rectangle ${x},${y} ${x2},${y2}"
       -fill "#3a5a60" -pointsize 30 -draw "text ${tx},${ty} '？'")
endforeach()
# The tabs: one column per character, rows normal, focused, pressed.
set(names "葵" "蓮" "風景")
foreach(k RANGE 2)
  list(GET names ${k} name)
  foreach(row "601|#27434c|#c8e0dc" "676|#3f8a8c|#ffffff" "751|#d8a850|#2a2010")
    string(REPLACE "|" ";" r "${row}")
    list(GET r 0 y)
    list(GET r 1 fill)
    list(GET r 2 text)
    math(EXPR x "221 * ${k} + 2")
    math(EXPR x2 "${x} + 216")
    math(EXPR y1 "${y} + 4")
    math(EXPR y2 "${y} + 70")
    math(EXPR tx "${x} + 80")
    math(EXPR ty "${y} + 48")
    list(APPEND cgdraw -fill ${fill} -stroke "#90c0b8" -draw "roundrectangle ${x},${y1} ${x2},${y2} 12,12"
         -stroke none -fill ${text} -pointsize 28 -draw "text ${tx},${ty} '${name}'")
  endforeach()
endforeach()
list(APPEND cgdraw -fill none -strokewidth 3
     -stroke "#c0f0e0" -draw "rectangle 802,102 928,199" -stroke "#60c0b0" -draw "rectangle 806,106 924,195"
     -stroke "#e8b850" -draw "rectangle 802,202 928,299"
     -stroke "#5a9890" -strokewidth 2 -draw "rectangle 802,302 928,399" -strokewidth 1
     -stroke "#ffd0d0" -fill "#d04050" -draw "roundrectangle 744,608 789,627 6,6" -stroke none -fill "#ffffff"
     -pointsize 14 -draw "text 752,623 'NEW'")
add_custom_command(OUTPUT ${AP}/ApxCg0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${AP}/cgback.png -geometry +0+0 -composite
          -font ${AF} ${cgdraw} PNG32:${AP}/ApxCg0.png
  DEPENDS ${AP}/cgback.png COMMENT "sample: appendix CG list" VERBATIM)
add_custom_command(OUTPUT ${AP}/ApxCg2.png
  COMMAND ${CMAKE_COMMAND} -E copy ${AP}/ApxCg0.png ${AP}/ApxCg2.png
  DEPENDS ${AP}/ApxCg0.png COMMENT "sample: appendix CG list, other mode" VERBATIM)
# The viewer's panel (3, 4, 248 x 73); back at x 3 (rows 79, 101, 123, 145), previous, next and hide at
# x 104, 85, 66 (rows 79, 98, 117, 136), the picture buttons at x 124 (rows 79, 93, 107, 121).
set(vdraw -fill "#0c1c24c0" -stroke "#5a9890" -draw "roundrectangle 3,4 250,76 10,10" -stroke none
    -fill "#c8e0dc" -pointsize 13 -draw "text 14,20 'ＣＧ'")
set(vfills "#27434c" "#3f8a8c" "#d8a850" "#303030")
set(vtexts "#c8e0dc" "#ffffff" "#2a2010" "#707070")
foreach(s RANGE 3)
  list(GET vfills ${s} fill)
  list(GET vtexts ${s} text)
  math(EXPR by "79 + 22 * ${s}")
  math(EXPR by2 "${by} + 21")
  math(EXPR bty "${by} + 16")
  math(EXPR sy "79 + 19 * ${s}")
  math(EXPR sy2 "${sy} + 18")
  math(EXPR sym "${sy} + 9")
  math(EXPR sya "${sy} + 4")
  math(EXPR syb "${sy} + 14")
  math(EXPR py "79 + 14 * ${s}")
  math(EXPR pyc "${py} + 7")
  math(EXPR pyr "${py} + 3")
  list(APPEND vdraw -fill ${fill} -stroke "#90c0b8" -draw "roundrectangle 3,${by} 61,${by2} 5,5"
       -stroke none -fill ${text} -draw "text 18,${bty} '戻る'")
  foreach(b "104|prev" "85|next" "66|hide")
    string(REPLACE "|" ";" q "${b}")
    list(GET q 0 x)
    list(GET q 1 kind)
    math(EXPR x2 "${x} + 18")
    math(EXPR xa "${x} + 5")
    math(EXPR xb "${x} + 13")
    math(EXPR xm "${x} + 9")
    list(APPEND vdraw -fill ${fill} -stroke "#90c0b8" -draw "roundrectangle ${x},${sy} ${x2},${sy2} 4,4" -stroke none
         -fill ${text})
    if(kind STREQUAL "prev")
      list(APPEND vdraw -draw "polygon ${xb},${sya} ${xb},${syb} ${xa},${sym}")
    elseif(kind STREQUAL "next")
      list(APPEND vdraw -draw "polygon ${xa},${sya} ${xa},${syb} ${xb},${sym}")
    else()
      list(APPEND vdraw -draw "rectangle ${xa},${sym} ${xb},${sym}")
    endif()
  endforeach()
  set(dot "#5a7a80")
  if(s EQUAL 1)
    set(dot "#c0f0e0")
  elseif(s EQUAL 2)
    set(dot "#e8b850")
  elseif(s EQUAL 3)
    set(dot "#303838")
  endif()
  list(APPEND vdraw -fill ${dot} -draw "circle 130,${pyc} 130,${pyr}")
endforeach()
add_custom_command(OUTPUT ${AP}/ApxCg1.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${AP}
  COMMAND ${TQ_CONVERT} -size 256x256 "xc:#00000000" -font ${AF} ${vdraw} PNG32:${AP}/ApxCg1.png
  COMMENT "sample: appendix CG viewer panel" VERBATIM)
# ApxCgThumb.4ag: one image per page, thumbnail j at (1 + 124 (j % 2), 1 + 93 (j / 2)), 123 x 92, made
# small from the CGs the pages list (1 the scroll, 2 the flash, 3 the room, 4 the evening, 5 the field).
set(thumbpages "room|room|room|scrolltop" "field|flash" "evening|field|flash" "field|evening")
set(page 0)
foreach(list ${thumbpages})
  string(REPLACE "|" ";" items "${list}")
  set(draw -size 256x384 "xc:#00000000")
  set(j 0)
  foreach(item ${items})
    math(EXPR x "1 + 124 * (${j} % 2)")
    math(EXPR y "1 + 93 * (${j} / 2)")
    if(item STREQUAL "scrolltop")
      list(APPEND draw ( ${PIC}/scroll.png -crop 800x600+1+1 +repage -resize 123x92! ) -geometry +${x}+${y} -composite)
    else()
      list(APPEND draw ( ${PIC}/${item}.png -resize 123x92! ) -geometry +${x}+${y} -composite)
    endif()
    math(EXPR j "${j} + 1")
  endforeach()
  add_custom_command(OUTPUT ${AP}/ApxCgThumb${page}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${AP}
    COMMAND ${TQ_CONVERT} ${draw} PNG32:${AP}/ApxCgThumb${page}.png
    DEPENDS ${PIC}/room.png ${PIC}/evening.png ${PIC}/scroll.png ${PIC}/field.png ${PIC}/flash.png
    COMMENT "sample: appendix CG thumbnails ${page}" VERBATIM)
  math(EXPR page "${page} + 1")
endforeach()

# ---- ApxRm.4ag: the replay list (image 0 this mode, image 1 the other): the screen at (0, 0), the
# focus and pressed overlays and the frame at y 602, the new mark, the scene thumbnails at y 742 ----
appendix_background(${AP}/rmback.png "シーン回想")
set(rmdraw -fill "#00000040" -draw "roundrectangle 170,100 630,440 12,12"
    -fill "#00000060" -draw "roundrectangle 110,450 690,508 10,10")
foreach(i RANGE 3)
  math(EXPR x "196 + 230 * (${i} % 2)")
  math(EXPR y "123 + 156 * (${i} / 2)")
  math(EXPR x2 "${x} + 175")
  math(EXPR y2 "${y} + 131")
  math(EXPR tx "${x} + 70")
  math(EXPR ty "${y} + 80")
  list(APPEND rmdraw -fill "#10202a" -draw "rectangle ${x},${y} ${x2},${y2}" -fill "#3a5a60" -pointsize 40
       -draw "text ${tx},${ty} '？'")
endforeach()
list(APPEND rmdraw -fill none -strokewidth 3 -stroke "#5a9890" -draw "rectangle 552,604 730,739"
     -stroke "#c0f0e0" -draw "rectangle 186,604 364,739" -stroke "#60c0b080" -draw "rectangle 191,609 359,734"
     -stroke "#e8b850" -draw "rectangle 369,604 547,739" -strokewidth 1
     -stroke "#ffd0d0" -fill "#d04050" -draw "roundrectangle 744,608 789,627 6,6" -stroke none -fill "#ffffff"
     -pointsize 14 -draw "text 752,623 'NEW'")
# The thumbnails by the table's order: (1, 742) the room, (177, 742) the promise, (353, 742) the rain,
# (529, 742) the evening; the second row for the other mode.
set(rmthumbs "1|742|room" "177|742|room" "529|742|evening" "353|742|evening" "1|874|field" "177|874|flash")
foreach(t ${rmthumbs})
  string(REPLACE "|" ";" p "${t}")
  list(GET p 0 x)
  list(GET p 1 y)
  list(GET p 2 picture)
  list(APPEND rmdraw ( ${PIC}/${picture}.png -resize 176x132! ) -geometry +${x}+${y} -composite)
endforeach()
add_custom_command(OUTPUT ${AP}/ApxRm0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${AP}/rmback.png -geometry +0+0 -composite
          -font ${AF} ${rmdraw} PNG32:${AP}/ApxRm0.png
  DEPENDS ${AP}/rmback.png ${PIC}/room.png ${PIC}/evening.png ${PIC}/field.png ${PIC}/flash.png
  COMMENT "sample: appendix replay list" VERBATIM)
add_custom_command(OUTPUT ${AP}/ApxRm1.png
  COMMAND ${CMAKE_COMMAND} -E copy ${AP}/ApxRm0.png ${AP}/ApxRm1.png
  DEPENDS ${AP}/ApxRm0.png COMMENT "sample: appendix replay list, other mode" VERBATIM)

foreach(pack "ApxCommon|ApxCommon0" "ApxBgm|ApxBgm0" "ApxBgmTitle|ApxBgmTitle0;ApxBgmTitle1;ApxBgmTitle2"
             "ApxCg|ApxCg0;ApxCg1;ApxCg2" "ApxCgThumb|ApxCgThumb0;ApxCgThumb1;ApxCgThumb2;ApxCgThumb3"
             "ApxRm|ApxRm0;ApxRm1")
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
