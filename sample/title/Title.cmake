# The title's packed pictures "gd/Title.4ag", drawn by ImageMagick: image 0 the popup menu's labels
# (the title list of ShortcutMenu.rcinfo), image 1 the title atlas with every rectangle the title
# screen cuts from it, each in a colour of its own so that a screenshot shows what went where.
# Included from sample/CMakeLists.txt inside its ImageMagick block (PIC, HD, TQTOOL, outputs).
set(TITLE_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
function(title_rect out x y w h colour)
  math(EXPR x1 "${x} + ${w} - 1")
  math(EXPR y1 "${y} + ${h} - 1")
  set(${out} ${${out}} -fill ${colour} -draw "rectangle ${x},${y} ${x1},${y1}" PARENT_SCOPE)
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
  "(" -size 800x600 "gradient:#283c78-#c890b4" ")" -geometry +1+1 -composite
  -fill "#ffffff30" -draw "circle 600,420 600,300" -draw "circle 180,480 180,420")
# emblem
title_rect(a 898 603 96 63 "#f0c040")
list(APPEND a -fill "#a06010" -draw "circle 946,634 946,612")
# logo with the game's name
title_rect(a 1 603 619 226 "#30184880")
title_text(a 40 760 96 "#fff0c0" "しずくの庭")
# ornaments, set A warm, set B cool
set(warm "#ff6060" "#ffa040" "#ffe040" "#ff60c0")
set(cool "#40a0ff" "#40e0c0" "#60ff60" "#a080ff")
set(i 0)
foreach(r "803 1 94 120" "803 123 93 123" "803 248 82 86" "803 336 95 120")
  separate_arguments(r)
  list(GET r 0 x)
  list(GET r 1 y)
  list(GET r 2 w)
  list(GET r 3 h)
  list(GET warm ${i} c)
  title_rect(a ${x} ${y} ${w} ${h} ${c})
  math(EXPR bx "${x} + 97")
  list(GET cool ${i} c)
  string(APPEND c "a0")
  title_rect(a ${bx} ${y} ${w} ${h} ${c})
  math(EXPR i "${i} + 1")
endforeach()
# marks
title_rect(a 898 668 57 56 "#ff2020")
title_rect(a 898 726 57 56 "#20ff20")
title_rect(a 898 784 57 56 "#2020ff")
# subtitle
title_rect(a 427 831 153 34 "#204020")
title_text(a 436 858 24 "#c0ffc0" "体験版")
# the cursor's ten bars, brightening
foreach(i RANGE 9)
  math(EXPR y "603 + 24 * ${i}")
  math(EXPR g "96 + 16 * ${i}")
  title_rect(a 622 ${y} 246 22 "rgba(255,${g},0,0.75)")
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
