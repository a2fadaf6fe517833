# The extras' pictures in "gd.arc" (loose in HD/gd): ExtraCommon.4ag (the row of four tabs),
# ExtraCG.4ag (the gallery's atlas and a sheet of 110 x 82 thumbnails), ExtraMemory.4ag (the
# recollection's atlas with its six scene pictures) and ExtraBGM.4ag (the music room's atlas and
# the strip of track titles). Every rectangle stands where the screens cut it; included from
# sample/CMakeLists.txt inside its ImageMagick block (PIC, HD, TQTOOL, TQ_CONVERT set there).
set(XF /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(XP ${PIC}/extras)

# A screen's background: a night-blue gradient, a title at the top left and a band for the tabs.
function(extras_background out title)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${XP}
    COMMAND ${TQ_CONVERT} -size 800x600 "gradient:#1c2440-#3a3050"
            -fill "#ffffff18" -draw "circle 690,120 690,20" -draw "circle 120,520 120,470"
            -fill "#00000050" -draw "roundrectangle 150,550 650,592 12,12"
            -font ${XF} -pointsize 30 -fill "#f0e8ff" -draw "text 52,48 '${title}'"
            -stroke "#c0a0e0" -strokewidth 2 -draw "line 52,58 330,58"
            PNG32:${out}
    COMMENT "sample: extras background ${title}" VERBATIM)
endfunction()

# ---- ExtraCommon.4ag: tab i at x 1 or 112; rows current, hovered, normal, unused ----
set(tabdraw)
set(labels "ＣＧ" "回想" "音楽" "タイトル")
set(fills "#e0a848" "#5880c8" "#2c3858" "#404040")
set(texts "#302010" "#ffffff" "#c8d0e0" "#909090")
foreach(i RANGE 3)
  list(GET labels ${i} label)
  math(EXPR x "(${i} % 2) * 111 + 1")
  math(EXPR base "(${i} / 2) * 116 + 1")
  foreach(s RANGE 3)
    list(GET fills ${s} fill)
    list(GET texts ${s} text)
    math(EXPR y "${base} + 29 * ${s}")
    math(EXPR x2 "${x} + 108")
    math(EXPR y2 "${y} + 26")
    math(EXPR tx "${x} + 54 - 9 * (${i} / 3) * 2 - 9")
    math(EXPR ty "${y} + 20")
    list(APPEND tabdraw -fill ${fill} -stroke "#a0b0d0" -draw "roundrectangle ${x},${y} ${x2},${y2} 8,8"
         -stroke none -fill ${text} -draw "text ${tx},${ty} '${label}'")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${XP}/ExtraCommon0.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${XP}
  COMMAND ${TQ_CONVERT} -size 256x256 "xc:#00000000" -font ${XF} -pointsize 16 ${tabdraw} PNG32:${XP}/ExtraCommon0.png
  COMMENT "sample: extras tabs" VERBATIM)

# ---- ExtraCG.4ag ----
extras_background(${XP}/cgback.png "ＣＧギャラリー")
set(cgdraw -fill "#00000040" -draw "roundrectangle 247,98 775,470 10,10")
set(chapters "第一章" "第二章" "第三章" "第四章" "第五章")
set(gfill "#283450" "#4a6aa8" "#b88838")
set(gtext "#c8d0e0" "#ffffff" "#ffffff")
foreach(g RANGE 4)
  list(GET chapters ${g} chapter)
  math(EXPR y "603 + 66 * ${g}")
  foreach(s RANGE 2)
    list(GET gfill ${s} fill)
    list(GET gtext ${s} text)
    math(EXPR x "1 + 183 * ${s}")
    math(EXPR x2 "${x} + 180")
    math(EXPR y2 "${y} + 63")
    math(EXPR tx "${x} + 46")
    math(EXPR ty "${y} + 41")
    list(APPEND cgdraw -fill ${fill} -stroke "#7890c0" -draw "roundrectangle ${x},${y} ${x2},${y2} 12,12"
         -stroke none -fill ${text} -draw "text ${tx},${ty} '${chapter}'")
  endforeach()
endforeach()
# The placeholder, the hover frame, page buttons 1-3 (normal, hovered, current), the bar's caps.
list(APPEND cgdraw -fill "#1a2030" -stroke "#506080" -draw "rectangle 550,603 663,688"
     -stroke none -fill "#506080" -draw "text 598,654 '？'"
     -fill none -stroke "#ffd870" -strokewidth 3 -draw "rectangle 551,692 662,775" -strokewidth 1
     -stroke none -fill "#000000c0" -draw "roundrectangle 676,816 729,853 12,12")
foreach(k RANGE 2)
  math(EXPR x "550 + 24 * ${k}")
  math(EXPR x2 "${x} + 21")
  math(EXPR n "${k} + 1")
  math(EXPR tx "${x} + 6")
  foreach(row "867|#2c3858|#c8d0e0" "899|#5880c8|#ffffff" "931|#e0a848|#302010")
    string(REPLACE "|" ";" r "${row}")
    list(GET r 0 y)
    list(GET r 1 fill)
    list(GET r 2 text)
    math(EXPR y2 "${y} + 29")
    math(EXPR ty "${y} + 21")
    list(APPEND cgdraw -fill ${fill} -stroke "#a0b0d0" -draw "roundrectangle ${x},${y} ${x2},${y2} 5,5"
         -stroke none -fill ${text} -draw "text ${tx},${ty} '${n}'")
  endforeach()
endforeach()
# Buttons in rows 723 (normal) and 747 (hovered): previous, next, close, hide-bar; the dots at 795.
foreach(row "723|#c8d0e0" "747|#ffd870")
  string(REPLACE "|" ";" r "${row}")
  list(GET r 0 y)
  list(GET r 1 c)
  math(EXPR y1 "${y} + 4")
  math(EXPR ym "${y} + 11")
  math(EXPR y2 "${y} + 18")
  math(EXPR ty "${y} + 17")
  list(APPEND cgdraw -fill ${c} -draw "polygon 718,${y1} 718,${y2} 707,${ym}" -draw "polygon 729,${y1} 729,${y2} 740,${ym}"
       -draw "text 751,${ty} '閉'" -draw "rectangle 785,${ym} 797,${ym}")
endforeach()
list(APPEND cgdraw -fill none -stroke "#606878" -strokewidth 2 -draw "circle 686,804 686,798"
     -stroke "#c8d0e0" -draw "circle 708,804 708,798" -stroke "#ffffff" -fill "#5880c8" -draw "circle 730,804 730,798"
     -stroke "#ffd870" -fill "#ffd870" -draw "circle 750,804 750,798")
add_custom_command(OUTPUT ${XP}/ExtraCG0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${XP}/cgback.png -geometry +1+1 -composite
          -font ${XF} -pointsize 20 ${cgdraw} PNG32:${XP}/ExtraCG0.png
  DEPENDS ${XP}/cgback.png COMMENT "sample: extras CG atlas" VERBATIM)
# The sheet: cell c at ((c % 8) * 112 + 1, (c / 8) * 84 + 1); the open entries' cells are the CGs
# themselves made small, the others stand for pictures the sample does not have.
set(sheet -size 1024x256 "xc:#00000000"
    ( ${PIC}/room.png -resize 110x82! ) -geometry +1+1 -composite
    ( ${PIC}/room.png -resize 55x82! ${PIC}/evening.png -resize 55x82! +append ) -geometry +113+1 -composite
    ( ${PIC}/scroll.png -crop 400x600+403+1 +repage -resize 110x82! ) -geometry +225+1 -composite
    ( -size 110x82 "xc:#fffdf8" -fill "#f0d8e0" -draw "circle 55,41 55,10" ) -geometry +337+1 -composite
    ( ${PIC}/scroll.png -crop 400x600+1+1 +repage -resize 110x82! ) -geometry +449+85 -composite
    ( ${PIC}/evening.png -resize 110x82! ) -geometry +561+85 -composite)
foreach(c 4 5 6 7 8 9 10 11)
  math(EXPR x "(${c} % 8) * 112 + 1")
  math(EXPR y "(${c} / 8) * 84 + 1")
  math(EXPR hue "${c} * 30")
  list(APPEND sheet ( -size 110x82 "gradient:#304060-#c08060" -modulate 100,80,${hue} ) -geometry +${x}+${y} -composite)
endforeach()
add_custom_command(OUTPUT ${XP}/ExtraCG1.png
  COMMAND ${TQ_CONVERT} ${sheet} PNG32:${XP}/ExtraCG1.png
  DEPENDS ${PIC}/room.png ${PIC}/evening.png ${PIC}/scroll.png COMMENT "sample: extras CG sheet" VERBATIM)

# ---- ExtraMemory.4ag ----
extras_background(${XP}/memback.png "シーン回想")
set(memdraw)
set(scenes "1,603|room|朝の部屋" "163,603|room|約束" "325,603|evening|夕暮れの庭" "487,603|room|雨の朝"
           "1,725|evening|また明日" "163,725|evening|花の変わり目")
foreach(scene ${scenes})
  string(REPLACE "|" ";" p "${scene}")
  list(GET p 0 at)
  list(GET p 1 picture)
  list(GET p 2 caption)
  string(REPLACE "," ";" xy "${at}")
  list(GET xy 0 x)
  list(GET xy 1 y)
  math(EXPR ty "${y} + 112")
  math(EXPR tx "${x} + 8")
  math(EXPR by "${y} + 94")
  math(EXPR x2 "${x} + 159")
  math(EXPR y2 "${y} + 119")
  list(APPEND memdraw ( ${PIC}/${picture}.png -resize 160x120! ) -geometry +${x}+${y} -composite
       -fill "#00000090" -draw "rectangle ${x},${by} ${x2},${y2}" -fill "#ffffff" -draw "text ${tx},${ty} '${caption}'")
endforeach()
list(APPEND memdraw -fill "#141824" -stroke "#506080" -draw "rectangle 163,847 322,966" -stroke none -fill "#506080"
     -pointsize 40 -draw "text 223,922 '？'"
     -fill none -stroke "#ffd870" -strokewidth 4 -draw "rectangle 327,849 486,968")
add_custom_command(OUTPUT ${XP}/ExtraMemory0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${XP}/memback.png -geometry +1+1 -composite
          -font ${XF} -pointsize 16 ${memdraw} PNG32:${XP}/ExtraMemory0.png
  DEPENDS ${XP}/memback.png ${PIC}/room.png ${PIC}/evening.png COMMENT "sample: extras recollection atlas" VERBATIM)
add_custom_command(OUTPUT ${XP}/ExtraMemory1.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${XP}
  COMMAND ${TQ_CONVERT} -size 64x64 "xc:#00000000" PNG32:${XP}/ExtraMemory1.png
  COMMENT "sample: extras recollection image 1" VERBATIM)

# ---- ExtraBGM.4ag ----
extras_background(${XP}/bgmback.png "ミュージック")
set(bgmdraw -fill "#2a3454" -stroke "#607098" -draw "roundrectangle 1,603 280,627 6,6"
    -fill "#4a6aa8" -stroke "#c0d8ff" -draw "roundrectangle 283,603 562,627 6,6"
    -fill "#b88838" -stroke "#ffe0a0" -draw "roundrectangle 565,603 844,627 6,6"
    -stroke none)
foreach(b "213|次へ|#2c3858" "266|次へ|#5880c8" "319|次へ|#e0a848" "1|前へ|#2c3858" "54|前へ|#5880c8" "107|前へ|#e0a848")
  string(REPLACE "|" ";" p "${b}")
  list(GET p 0 x)
  list(GET p 1 label)
  list(GET p 2 fill)
  math(EXPR x2 "${x} + 50")
  math(EXPR tx "${x} + 8")
  list(APPEND bgmdraw -fill ${fill} -stroke "#a0b0d0" -draw "roundrectangle ${x},630 ${x2},658 8,8" -stroke none
       -fill "#ffffff" -draw "text ${tx},651 '${label}'")
endforeach()
foreach(t RANGE 1 36)
  if(t LESS_EQUAL 30)
    set(x 803)
    math(EXPR y "1 + 20 * (${t} - 1)")
  else()
    set(x 827)
    math(EXPR y "1 + 20 * (${t} - 31)")
  endif()
  math(EXPR ty "${y} + 15")
  math(EXPR tx "${x} + 1")
  if(t LESS 10)
    set(n "0${t}")
  else()
    set(n "${t}")
  endif()
  list(APPEND bgmdraw -fill "#d8e0f0" -draw "text ${tx},${ty} '${n}'")
endforeach()
add_custom_command(OUTPUT ${XP}/ExtraBGM0.png
  COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${XP}/bgmback.png -geometry +1+1 -composite
          -font ${XF} -pointsize 16 ${bgmdraw} PNG32:${XP}/ExtraBGM0.png
  DEPENDS ${XP}/bgmback.png COMMENT "sample: extras music atlas" VERBATIM)
# The titles: page 0 in the column at x 1, page 1 at x 190, a row every 24 pixels.
set(titles0 "はじまりの朝" "庭の小道" "夕映え" "雨上がりの窓辺" "光" "帰り道" "夏の午後" "約束" "鈴音" "灯火"
            "ひだまり坂" "ゆっくり目覚めて" "茜色のじょうろ" "星屑" "波音" "若葉" "夢路" "朝ごはん" "朝露" "夜空")
set(titles1 "ふたりの庭" "垣根" "雨のあとの夕暮れ" "花火" "水やりの歌" "小さな光" "見回りの朝" "いちばんきれいな株"
            "階段の足音" "朝の食卓" "カーテンの隙間" "また明日" "幼なじみ" "夕日のしずく" "終幕" "そしてまた朝が来る")
set(titledraw)
foreach(page 0 1)
  set(r 0)
  foreach(title ${titles${page}})
    math(EXPR y "1 + 24 * ${r} + 17")
    math(EXPR x "${page} * 189 + 1")
    list(APPEND titledraw -draw "text ${x},${y} '${title}'")
    math(EXPR r "${r} + 1")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${XP}/ExtraBGM1.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${XP}
  COMMAND ${TQ_CONVERT} -size 512x512 "xc:#00000000" -font ${XF} -pointsize 17 -fill "#f0f0ff" ${titledraw}
          PNG32:${XP}/ExtraBGM1.png
  COMMENT "sample: extras track titles" VERBATIM)

foreach(pack "ExtraCommon|ExtraCommon0" "ExtraCG|ExtraCG0;ExtraCG1" "ExtraMemory|ExtraMemory0;ExtraMemory1"
             "ExtraBGM|ExtraBGM0;ExtraBGM1")
  string(REPLACE "|" ";" p "${pack}")
  list(POP_FRONT p name)
  list(TRANSFORM p PREPEND ${XP}/)
  list(TRANSFORM p APPEND .png)
  add_custom_command(OUTPUT ${HD}/gd/${name}.4ag
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/gd
    COMMAND ${TQTOOL} 4ag pack ${HD}/gd/${name}.4ag ${p}
    DEPENDS tqtool ${p} COMMENT "sample: gd/${name}.4ag" VERBATIM)
  list(APPEND outputs ${HD}/gd/${name}.4ag)
endforeach()
