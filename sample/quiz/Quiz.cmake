# The quiz's data: the question table and the configuration table of "qData.qarc" from their
# listings, and the pictures of "QG.qarc" drawn by ImageMagick at the rectangles the quiz screens
# cut from them (faces, cards, thumbnails, result parts and numbers, stamps, partners).
# Included from sample/CMakeLists.txt inside its ImageMagick block (PIC, HD, TQTOOL, outputs).
set(QZ_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(QG ${HD}/QG)

# Rectangle (left, top, right, bottom; right and bottom exclusive) filled, with an optional border.
function(qz_rect out l t r b fill)
  math(EXPR r1 "${r} - 1")
  math(EXPR b1 "${b} - 1")
  set(stroke none)
  if(ARGC GREATER 6)
    set(stroke ${ARGV6})
  endif()
  set(${out} ${${out}} -fill ${fill} -stroke ${stroke} -strokewidth 3 -draw "roundrectangle ${l},${t} ${r1},${b1} 8,8"
      PARENT_SCOPE)
endfunction()
function(qz_text out x y size colour text)
  set(${out} ${${out}} -font ${QZ_FONT} -pointsize ${size} -fill ${colour} -stroke none -annotate +${x}+${y} ${text}
      PARENT_SCOPE)
endfunction()
function(qz_picture name)
  add_custom_command(OUTPUT ${QG}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QG}
    COMMAND ${TQ_CONVERT} ${ARGN} PNG32:${QG}/${name}.png
    DEPENDS ${CMAKE_CURRENT_LIST_FILE} COMMENT "sample: QG/${name}.png" VERBATIM)
  set(outputs ${outputs} ${QG}/${name}.png PARENT_SCOPE)
endfunction()

set(colours "#e05070" "#4080e0" "#40b060" "#e0a030" "#9060d0" "#30b0b0")
set(names "あかり" "凛" "みなと" "さくら" "葵" "蓮")

# The selection background: the screen (1, 1, 801, 601), the prompt plate, the frame looks, the
# face plate and the mark.
set(p -size 1024x1024 "xc:#00000000"
  "(" -size 800x600 "gradient:#f8e8f0-#b0c8f0" ")" -geometry +1+1 -composite
  -fill "#ffffff40" -draw "circle 620,380 620,200" -draw "circle 140,520 140,430")
qz_rect(p 0 613 526 679 "#203060e0" "#a0c0ff")
qz_rect(p 2 686 200 903 "#00000000" "#6080c0")
qz_rect(p 406 686 604 903 "#00000000" "#ffd040")
qz_rect(p 204 686 402 903 "#00000000" "#ff6060")
qz_rect(p 819 140 1003 313 "#ffffffc0")
qz_rect(p 815 0 995 128 "#00000000")
qz_text(p 840 80 40 "#e03050" "選択済")
qz_picture(CharaSelectBG ${p})

# The faces, normal and hover, and the name plates of characters 1..6.
set(p -size 1024x512 "xc:#00000000")
set(faces "0,166,180,332|180,166,359,332" "713,338,895,508|713,168,895,338" "636,0,794,163|794,0,952,163"
          "359,168,536,338|536,168,713,338" "344,0,490,159|490,0,636,159" "0,0,172,157|172,0,344,157")
set(plates "126,359,246,386|126,386,246,413" "345,359,373,388|345,388,373,417" "247,359,344,387|247,387,344,418"
           "0,359,125,387|0,386,125,413" "374,359,437,389|374,389,437,419" "438,359,504,389|438,389,504,419")
foreach(i RANGE 5)
  list(GET faces ${i} pair)
  list(GET colours ${i} c)
  list(GET names ${i} n)
  string(REPLACE "|" ";" pair "${pair}")
  foreach(look 0 1)
    list(GET pair ${look} r)
    string(REPLACE "," ";" r "${r}")
    list(GET r 0 l)
    list(GET r 1 t)
    list(GET r 2 rr)
    list(GET r 3 b)
    math(EXPR cx "(${l} + ${rr}) / 2")
    math(EXPR hy "${t} + 55")
    math(EXPR hr "${hy} - 32")
    math(EXPR by "${b} - 1")
    math(EXPR bl "${cx} - 55")
    math(EXPR br "${cx} + 55")
    set(skin "#f0d8c8")
    if(look EQUAL 1)
      set(skin "#fff0e0")
      list(APPEND p -fill "#ffffff50" -stroke none -draw "rectangle ${l},${t} ${rr},${b}")
    endif()
    list(APPEND p -fill ${c} -stroke none -draw "roundrectangle ${bl},${hy} ${br},${by} 30,30"
                  -fill ${skin} -draw "circle ${cx},${hy} ${cx},${hr}")
  endforeach()
  list(GET plates ${i} pair)
  string(REPLACE "|" ";" pair "${pair}")
  foreach(look 0 1)
    list(GET pair ${look} r)
    string(REPLACE "," ";" r "${r}")
    list(GET r 0 l)
    list(GET r 1 t)
    list(GET r 2 rr)
    list(GET r 3 b)
    set(fg "#ffffff")
    if(look EQUAL 1)
      set(fg "#fff060")
    endif()
    math(EXPR ty "${b} - 6")
    math(EXPR tx "${l} + 2")
    list(APPEND p -fill "#20305080" -stroke none -draw "rectangle ${l},${t} ${rr},${b}")
    qz_text(p ${tx} ${ty} 20 ${fg} "${n}")
  endforeach()
endforeach()
qz_picture(CharaSelectFace ${p})

# The question-set select parts: card bodies (hover, normal), the five titles, the button looks
# and the explanation window's frame.
set(p -size 1024x1024 "xc:#00000000")
qz_rect(p 3 5 78 399 "#fff4d0f0" "#ffc040")
qz_rect(p 78 5 153 399 "#f0f0f8f0" "#8090c0")
set(titles "275,202,324,400|５" "324,202,373,401|４" "373,202,422,401|３" "224,202,273,290|２" "176,202,224,299|１")
foreach(t ${titles})
  string(REPLACE "|" ";" t "${t}")
  list(GET t 0 r)
  list(GET t 1 label)
  string(REPLACE "," ";" r "${r}")
  list(GET r 0 l)
  list(GET r 1 tp)
  list(GET r 2 rr)
  math(EXPR tx "${l} + 8")
  math(EXPR ty "${tp} + 40")
  math(EXPR ty2 "${tp} + 80")
  qz_text(p ${tx} ${ty} 32 "#304080" "${label}")
  qz_text(p ${tx} ${ty2} 30 "#304080" "問")
endforeach()
foreach(look "202|#304878|説明" "246|#5078c0|説明" "334|#c05040|説明")
  string(REPLACE "|" ";" look "${look}")
  list(GET look 0 y)
  list(GET look 1 c)
  list(GET look 2 label)
  math(EXPR b "${y} + 44")
  math(EXPR ty "${y} + 31")
  qz_rect(p 423 ${y} 506 ${b} ${c} "#e0e8ff")
  qz_text(p 444 ${ty} 22 "#ffffff" "${label}")
endforeach()
qz_rect(p 15 426 768 665 "#102040e8" "#a0c0ff")
qz_picture(QuestionSelectParts ${p})

# The characters' pictures while choosing (1) and once a card was chosen (2).
foreach(i RANGE 5)
  math(EXPR n "${i} + 1")
  list(GET colours ${i} c)
  foreach(k 1 2)
    set(mouth "arc 110,120 150,150 20,160")
    if(k EQUAL 2)
      set(mouth "arc 105,110 155,160 0,180")
    endif()
    qz_picture(QC00${n}_0${k} -size 260x420 "xc:#00000000" -fill ${c} -draw "roundrectangle 30,190 229,419 60,60"
               -fill "#f0d8c8" -draw "circle 130,110 130,30" -fill "#402818" -draw "rectangle 70,30 190,60"
               -fill none -stroke "#602020" -strokewidth 4 -draw ${mouth})
  endforeach()
endforeach()

# Thumbnails with their title strips, and one or two pages of text per set.
set(sets "まるばつ|○か×かで答える" "四択|四つから一つを選ぶ" "並べ替え|文字を並べ替える" "文字選び|文字を選んでつづる"
         "ひとつずつ|一文字ずつ答える")
set(i 0)
foreach(s ${sets})
  string(REPLACE "|" ";" s "${s}")
  list(GET s 0 title)
  list(GET s 1 text)
  list(GET colours ${i} c)
  set(p -size 256x256 "xc:#00000000" "(" -size 244x184 "gradient:${c}-#ffffff" ")" -geometry +0+0 -composite)
  list(APPEND p -fill "#ffffff" -stroke none -draw "circle 122,92 122,40")
  qz_text(p 84 110 48 ${c} "Ｑ")
  qz_rect(p 0 184 146 215 "#203060")
  qz_text(p 6 208 20 "#ffffff" "${title}")
  qz_picture(QuizThum0${i} ${p})
  foreach(page 1 2)
    set(p -size 420x150 "xc:#00000000")
    qz_text(p 4 30 22 "#ffffff" "${text}")
    qz_text(p 4 70 20 "#d0e0ff" "ページ ${page}：制限時間内に答えよう。")
    qz_text(p 4 110 20 "#d0e0ff" "早く答えるほど点が高くなる。")
    qz_picture(QuizThumText0${i}_0${page} ${p})
  endforeach()
  math(EXPR i "${i} + 1")
endforeach()

# The partner select: background, three partners (three looks stacked) and their large pictures.
qz_picture(AssortSelectBg -size 800x600 "gradient:#203050-#8090c0" -fill "#ffffff20" -draw "circle 400,300 400,60")
set(partners "Aoi|#2050a0" "Ren|#306030" "Sora|#a06020")
foreach(entry ${partners})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 n)
  list(GET entry 1 c)
  set(p -size 512x512 "xc:#00000000")
  foreach(look "8|#00000060|#c0c8d8" "175|#ffffff30|#ffe080" "342|#ffffff60|#ff8060")
    string(REPLACE "|" ";" look "${look}")
    list(GET look 0 y)
    list(GET look 1 glow)
    list(GET look 2 edge)
    math(EXPR b "${y} + 167")
    math(EXPR ty "${y} + 100")
    math(EXPR hy "${y} + 60")
    math(EXPR hr "${hy} - 36")
    qz_rect(p 0 ${y} 512 ${b} ${c} ${edge})
    list(APPEND p -fill ${glow} -stroke none -draw "rectangle 4,${y} 507,${b}"
                  -fill "#f0d8c8" -draw "circle 80,${hy} 80,${hr}")
    qz_text(p 160 ${ty} 40 "#ffffff" "${n}")
  endforeach()
  qz_picture(${n}Assort ${p})
  qz_picture(${n}AssortEx -size 800x600 "gradient:${c}-#101820" -fill "#f0d8c8" -draw "circle 400,220 400,100"
             -fill ${c} -stroke "#ffffff" -strokewidth 4 -draw "roundrectangle 240,330 560,640 80,80"
             -font ${QZ_FONT} -pointsize 48 -fill "#ffffff" -stroke none -annotate +40+560 "${n}")
endforeach()

# The result board: board, title and the label plates of the ten numbers.
set(p -size 1024x1024 "xc:#00000000")
qz_rect(p 0 26 807 356 "#102848e8" "#a0c0ff")
qz_rect(p 0 356 369 444 "#00000000")
qz_text(p 16 420 56 "#fff0a0" "クイズ結果")
set(labels "4,452,409,494|クリア回数" "4,505,411,548|失敗回数" "4,551,411,594|クリア率" "419,394,826,435|出題数"
           "419,435,826,474|正解数" "419,474,826,514|正解率" "419,518,826,562|合計時間" "420,565,826,608|最速正解")
foreach(l ${labels})
  string(REPLACE "|" ";" l "${l}")
  list(GET l 0 r)
  list(GET l 1 label)
  string(REPLACE "," ";" r "${r}")
  list(GET r 0 x)
  list(GET r 1 y)
  list(GET r 2 rr)
  list(GET r 3 b)
  math(EXPR ty "${b} - 10")
  math(EXPR tx "${x} + 10")
  qz_rect(p ${x} ${y} ${rr} ${b} "#304878c0")
  qz_text(p ${tx} ${ty} 24 "#ffffff" "${label}")
endforeach()
qz_picture(ResultParts ${p})

# The result's glyph strip "0123456789+-%/():" in 40 x 40 cells.
set(p -size 256x128 "xc:#00000000" -font ${QZ_FONT} -pointsize 34 -fill "#ffe060" -stroke "#804000" -strokewidth 1)
set(glyphs 0 1 2 3 4 5 6 7 8 9 + - % / "(" ")" :)
set(i 0)
foreach(g ${glyphs})
  math(EXPR x "(${i} % 6) * 40 + 8")
  math(EXPR y "(${i} / 6) * 40 + 34")
  list(APPEND p -annotate +${x}+${y} ${g})
  math(EXPR i "${i} + 1")
endforeach()
qz_picture(ResultNumber ${p})

qz_picture(QuizStamp -size 512x512 "xc:#00000000" -fill none -stroke "#e02020" -strokewidth 24
           -draw "circle 256,256 256,40" -font ${QZ_FONT} -pointsize 120 -fill "#e02020" -stroke none
           -annotate +136+300 "合格")
qz_picture(QuizStamp2 -size 512x512 "xc:#00000000" -fill none -stroke "#2040c0" -strokewidth 24
           -draw "circle 256,256 256,40" -font ${QZ_FONT} -pointsize 96 -fill "#2040c0" -stroke none
           -annotate +112+290 "不合格")

# The question table and the configuration table.
add_custom_command(OUTPUT ${HD}/qData/q002.cd3 ${HD}/qData/QuizConfig
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/qData
  COMMAND ${TQTOOL} quiz write ${HD}/qData/q002.cd3 ${CMAKE_CURRENT_LIST_DIR}/q002.lst
  COMMAND ${TQTOOL} boot table ${HD}/qData/QuizConfig ${CMAKE_CURRENT_LIST_DIR}/QuizConfig.lst
  DEPENDS tqtool ${CMAKE_CURRENT_LIST_DIR}/q002.lst ${CMAKE_CURRENT_LIST_DIR}/QuizConfig.lst
  COMMENT "sample: qData" VERBATIM)
list(APPEND outputs ${HD}/qData/q002.cd3 ${HD}/qData/QuizConfig)
