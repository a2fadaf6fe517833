# The staff roll's pictures "gd/StaffRole.4ag" (boot/sc0.Info.lst and boot/sc1.lst place them):
# image 0 the closing card (the common range), image 1 the credits, one 480 x 40 line every 40
# pixels (the roll's own range), images 2 and 3 the dusk and night skies the camera keys
# cross-fade between (the roll's extras). Included from sample/CMakeLists.txt inside its
# ImageMagick block.
set(ROLL_FONT /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf)
set(card -size 512x64 "xc:#00000000" -font ${ROLL_FONT} -gravity North -pointsize 26 -fill "#fff0c8"
  -annotate +0+16 "遊んでくれて、ありがとう")
set(lines -size 512x512 "xc:#00000000" -font ${ROLL_FONT} -gravity North
  -pointsize 32 -fill "#fff0c0" -annotate +0+2 "しずくの庭")
set(y 48)
foreach(line "シナリオ|水無月 透" "キャラクターデザイン|七瀬 こはる" "背景美術|森野 あかね" "音楽|雨宮 律"
             "声の出演|葵　春日 みのり　／　蓮　柊 大地")
  string(REPLACE "|" ";" line "${line}")
  list(GET line 0 role)
  list(GET line 1 name)
  math(EXPR ny "${y} + 38")
  list(APPEND lines -pointsize 18 -fill "#a8c8ff" -annotate +0+${y} "${role}" -pointsize 24 -fill "#ffffff"
       -annotate +0+${ny} "${name}")
  math(EXPR y "${y} + 80")
endforeach()
list(APPEND lines -pointsize 22 -fill "#ffffff" -annotate +0+446 "プログラム　白石 湊")
set(dusk -size 800x600 "gradient:#f0a070-#40285c" -fill "#ffe0b060" -draw "circle 600,420 600,360"
  -fill "#281838" -draw "ellipse 200,640 380,140 0,360" -draw "ellipse 650,660 320,130 0,360")
set(night -size 800x600 "gradient:#182850-#04060e" -fill "#fff8e0" -draw "circle 640,120 640,92"
  -fill "#04060e" -draw "circle 652,112 652,88" -fill "#ffffffc0")
foreach(star "80,60" "150,140" "260,40" "330,190" "420,90" "510,160" "90,260" "230,300" "470,250" "720,260" "760,40")
  string(REPLACE "," ";" p "${star}")
  list(GET p 0 sx)
  list(GET p 1 sy)
  math(EXPR sx2 "${sx} + 2")
  list(APPEND night -draw "circle ${sx},${sy} ${sx2},${sy}")
endforeach()
list(APPEND night -fill "#101020" -draw "ellipse 200,640 380,140 0,360" -draw "ellipse 650,660 320,130 0,360")
set(rollpngs)
foreach(pic "rollcard|card" "rolllines|lines" "rolldusk|dusk" "rollnight|night")
  string(REPLACE "|" ";" pic "${pic}")
  list(GET pic 0 name)
  list(GET pic 1 var)
  add_custom_command(OUTPUT ${PIC}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PIC}
    COMMAND ${TQ_CONVERT} ${${var}} PNG32:${PIC}/${name}.png
    COMMENT "sample: picture ${name}" VERBATIM)
  list(APPEND rollpngs ${PIC}/${name}.png)
endforeach()
add_custom_command(OUTPUT ${HD}/gd/StaffRole.4ag
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}/gd
  COMMAND ${TQTOOL} 4ag pack ${HD}/gd/StaffRole.4ag ${rollpngs}
  DEPENDS tqtool ${rollpngs} COMMENT "sample: gd/StaffRole.4ag" VERBATIM)
list(APPEND outputs ${HD}/gd/StaffRole.4ag)
