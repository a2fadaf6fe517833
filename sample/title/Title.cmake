# The title's packed pictures "gd/Title.4ag", drawn by ImageMagick: image 0 the popup menu's labels
# (the title list of ShortcutMenu.rcinfo), image 1 the title atlas with every rectangle the title
# screen cuts from it: the garden at dusk, the game's name, the lights, petals and drops that drift
# over it, the menu's items and cursor.
# Included from sample/CMakeLists.txt inside its ImageMagick block (PIC, HD, TQTOOL, outputs).
set(TITLE_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
function(title_rect out x y w h colour)
  math(EXPR x1 "${x} + ${w} - 1")
  math(EXPR y1 "${y} + ${h} - 1")
  set(${out} ${${out}} -fill ${colour} -draw "rectangle ${x},${y} ${x1},${y1}" PARENT_SCOPE)
endfunction()
# A soft light: from `colour` in the middle to nothing at the rectangle's edge.
function(title_glow out x y w h colour)
  set(${out} ${${out}} "(" -size ${w}x${h} "radial-gradient:${colour}-#00000000" ")" -geometry +${x}+${y} -composite
      PARENT_SCOPE)
endfunction()
function(title_text out x y size colour text)
  set(${out} ${${out}} -font ${TITLE_FONT} -pointsize ${size} -fill ${colour} -annotate +${x}+${y} ${text} PARENT_SCOPE)
endfunction()

# One item in its three looks ("x|colour" each) at row y.
function(title_item out y label)
  set(v ${${out}})
  math(EXPR ty "${y} + 30")
  foreach(look ${ARGN})
    string(REPLACE "|" ";" look "${look}")
    list(GET look 0 x)
    list(GET look 1 c)
    title_rect(v ${x} ${y} 140 41 ${c})
    math(EXPR tx "${x} + 12")
    title_text(v ${tx} ${ty} 24 "#ffffff" "${label}")
  endforeach()
  set(${out} ${v} PARENT_SCOPE)
endfunction()

# Image 1.
set(a -size 1024x1024 "xc:#00000000"
  # background (1, 1, 800, 600)
  # the garden at dusk: a moon, hydrangea bushes along the bottom
  "(" -size 800x600 "gradient:#283c78-#c890b4" -fill "#fff8e0c0" -draw "circle 660,110 660,72"
  -fill "#30284880" -draw "ellipse 120,600 220,90 0,360" -draw "ellipse 520,610 260,80 0,360"
  -fill "#7060b0a0" -draw "circle 90,540 90,518" -draw "circle 130,552 130,532" -draw "circle 200,545 200,524"
  -fill "#5080c0a0" -draw "circle 470,556 470,534" -draw "circle 520,548 520,526" -draw "circle 600,560 600,540"
  -fill "#a070c0a0" -draw "circle 700,552 700,530" -draw "circle 745,560 745,540" ")" -geometry +1+1 -composite
  -fill "#ffffff30" -draw "circle 600,420 600,300" -draw "circle 180,480 180,420")
# emblem: a drop in a ring
list(APPEND a -fill none -stroke "#f0d890" -strokewidth 3 -draw "ellipse 946,634 40,26 0,360" -stroke none
  -fill "#a0d8ff" -draw "path 'M 946,614 C 936,630 934,640 946,648 C 958,640 956,630 946,614 Z'")
# logo: the game's name with a soft shadow and a line of drops under it
list(APPEND a "(" -size 619x226 xc:none -font ${TITLE_FONT} -pointsize 96 -fill "#10081880" -annotate +44+144 "しずくの庭"
  -blur 0x6 ")" -geometry +1+603 -composite)
title_text(a 40 740 96 "#fff0c0" "しずくの庭")
list(APPEND a -fill "#c0e0ff" -draw "circle 120,790 120,785" -draw "circle 220,794 220,790" -draw "circle 320,790 320,785"
  -draw "circle 420,794 420,790" -draw "circle 520,790 520,785")
# ornaments, set A warm, set B cool: a glow of light, a falling petal, a sparkle, a drop of light
set(warm "#fff0c0" "#ffb0c8" "#ffe890" "#ffd0a0")
set(cool "#c0e0ff" "#d0c0ff" "#b0fff0" "#a0c8ff")
set(i 0)
foreach(r "803 1 94 120" "803 123 93 123" "803 248 82 86" "803 336 95 120")
  separate_arguments(r)
  list(GET r 0 x)
  list(GET r 1 y)
  list(GET r 2 w)
  list(GET r 3 h)
  foreach(set A B)
    if(set STREQUAL "A")
      list(GET warm ${i} c)
      set(cx ${x})
    else()
      list(GET cool ${i} c)
      math(EXPR cx "${x} + 97")
    endif()
    math(EXPR mx "${cx} + ${w} / 2")
    math(EXPR my "${y} + ${h} / 2")
    if(i EQUAL 0 OR i EQUAL 3)
      title_glow(a ${cx} ${y} ${w} ${h} "${c}")
      math(EXPR r2 "${mx} + 6")
      list(APPEND a -fill "#ffffff" -draw "circle ${mx},${my} ${r2},${my}")
    elseif(i EQUAL 1)
      list(APPEND a -fill "${c}" -draw "translate ${mx},${my} rotate 30 ellipse 0,0 26,14 0,360"
        -fill "#ffffff60" -draw "translate ${mx},${my} rotate 30 ellipse -6,-3 12,5 0,360")
    else()
      math(EXPR t "${my} - 34")
      math(EXPR b "${my} + 34")
      math(EXPR l "${mx} - 34")
      math(EXPR rr "${mx} + 34")
      title_glow(a ${cx} ${y} ${w} ${h} "${c}a0")
      math(EXPR a1 "${mx} - 6")
      math(EXPR a2 "${mx} + 6")
      math(EXPR b1 "${my} - 6")
      math(EXPR b2 "${my} + 6")
      list(APPEND a -fill "#ffffff" -draw "polygon ${mx},${t} ${a2},${b1} ${rr},${my} ${a2},${b2} ${mx},${b} ${a1},${b2} ${l},${my} ${a1},${b1}")
    endif()
  endforeach()
  math(EXPR i "${i} + 1")
endforeach()
# marks: small lights, warm, green and cool
title_glow(a 898 668 57 56 "#ffd0a0")
title_glow(a 898 726 57 56 "#d0ffc0")
title_glow(a 898 784 57 56 "#c0d8ff")
# subtitle
title_text(a 436 858 24 "#e0f0ff" "体験版")
# the cursor's ten bars, brightening: a soft band of light behind the item
foreach(i RANGE 9)
  math(EXPR y "603 + 24 * ${i}")
  list(APPEND a "(" -size 246x22 "radial-gradient:rgba(255,240,200,0.${i}5)-#00000000" -resize 246x22! ")" -geometry +622+${y} -composite)
endforeach()
# the panel's four corners: one rounded frame cut in four
list(APPEND a -fill "#101830c0" -stroke "#c0d0ff" -strokewidth 3 -draw "roundrectangle 804,459 909,564 18,18" -stroke none)
# menu items: normal, selected, decided
set(labels_main "はじめから" "つづきから" "おまけ" "おわる")
set(labels_extras "CG鑑賞" "回想" "音楽鑑賞")
set(back "#603060" "#e0c030" "#c060c0")
foreach(i RANGE 3)
  math(EXPR y "831 + 43 * ${i}")
  math(EXPR ty "${y} + 30")
  list(GET labels_main ${i} label)
  title_item(a ${y} "${label}" "1|#304070" "143|#5080e0" "285|#e08030")
  if(i GREATER 0)
    math(EXPR e "${i} - 1")
    list(GET labels_extras ${e} label)
    title_item(a ${y} "${label}" "427|#306040" "569|#50c080" "711|#e0c030")
    # back: normal at 874, decided at 917, selected at 960
    list(GET back ${e} c)
    title_rect(a 853 ${y} 140 41 ${c})
    math(EXPR tx "853 + 12")
    title_text(a ${tx} ${ty} 24 "#ffffff" "もどる")
  endif()
endforeach()

# Image 0: the popup's labels, 128 x 20 each, one row per command.
set(l -size 256x128 "xc:#00000000")
set(y 0)
foreach(label "BGM" "効果音" "音声" "システム音" "設定" "画面モード")
  math(EXPR ty "${y} + 16")
  title_text(l 4 ${ty} 16 "#ffffff" "${label}")
  math(EXPR y "${y} + 20")
endforeach()

add_custom_command(OUTPUT ${PIC}/TitleLabels.png ${PIC}/TitleAtlas.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PIC}
  COMMAND ${TQ_CONVERT} ${l} PNG32:${PIC}/TitleLabels.png
  COMMAND ${TQ_CONVERT} ${a} PNG32:${PIC}/TitleAtlas.png
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} COMMENT "sample: title pictures" VERBATIM)
add_custom_command(OUTPUT ${HD}/gd/Title.4ag
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/gd
  COMMAND ${TQTOOL} 4ag pack ${HD}/gd/Title.4ag ${PIC}/TitleLabels.png ${PIC}/TitleAtlas.png
  DEPENDS tqtool ${PIC}/TitleLabels.png ${PIC}/TitleAtlas.png COMMENT "sample: gd/Title.4ag" VERBATIM)
list(APPEND outputs ${HD}/gd/Title.4ag)
