# The battle's pictures, drawn by ImageMagick into `pictures` (name | size | convert arguments):
# the sheet "SP_000" (magic circle, spell, cursor, marks, trail, time gauge, target), the four
# enemies' sheets "M_SP0".."M_SP3" in tq5829.bin and the first enemy's attack pictures for
# bu0000.4ag. Every element lies in the cell the battle cuts it from.

# SP_000. The circle in (1, 1, 450, 450) about (226, 226): rings, a pentagram, runes on the rim.
set(sp "|-fill|#3060c040|-stroke|none|-draw|circle 226,226 226,30")
string(APPEND sp "|-fill|none|-stroke|#a0e0ff|-strokewidth|8|-draw|circle 226,226 226,8"
                 "|-strokewidth|3|-draw|circle 226,226 226,30|-strokewidth|2|-draw|circle 226,226 226,120"
                 "|-strokewidth|4|-draw|polygon 226,30 341,385 40,165 412,165 111,385|-stroke|none|-fill|#e0f8ff")
foreach(p 433,226 405,330 330,405 226,433 122,405 47,330 19,226 47,122 122,47 226,19 330,47 405,122)
  string(REPLACE "," ";" c ${p})
  list(GET c 0 x)
  list(GET c 1 y)
  math(EXPR r "${x} + 6")
  string(APPEND sp "|-draw|circle ${x},${y} ${r},${y}")
endforeach()
# The spell in (453, 1, 520, 530) about (713, 266): a glow with four rays and a white core.
string(APPEND sp "|(|-size|520x530|radial-gradient:#fff4d0ff-#ff702000|)|-geometry|+453+1|-composite"
                 "|-fill|#fff8e0c0|-draw|ellipse 713,266 250,16 0,360|-draw|ellipse 713,266 16,250 0,360"
                 "|-fill|#ffe8b090|-draw|translate 713,266 rotate 45 ellipse 0,0 170,10 0,360"
                 "|-draw|translate 713,266 rotate -45 ellipse 0,0 170,10 0,360|-fill|#ffffff|-draw|circle 713,266 713,220")
# The cursor in (1, 453, 40, 40): a gold ring with four ticks.
string(APPEND sp "|-fill|none|-stroke|#ffe080|-strokewidth|3|-draw|circle 21,473 21,460"
                 "|-strokewidth|2|-draw|line 21,454 21,463 line 21,483 21,492 line 2,473 11,473 line 31,473 40,473"
                 "|-stroke|none|-fill|#fff4c0|-draw|circle 21,473 21,471")
# Marks and trail points are cut with a nominal texture of 512: their 40 x 40 cells at (43, 453) and
# (85, 453) read the picture's (86, 906) and (170, 906) at twice the size.
string(APPEND sp "|(|-size|80x80|radial-gradient:#ffffffff-#60a0ff00|)|-geometry|+86+906|-composite"
                 "|-fill|#ffffff|-draw|circle 126,946 126,936"
                 "|(|-size|80x80|radial-gradient:#c0e8ffff-#4080ff00|)|-geometry|+170+906|-composite"
                 "|-fill|#ffffffd0|-draw|polygon 210,912 214,942 244,946 214,950 210,980 206,950 176,946 206,942")
# The gauge: its frame (1, 533, 750, 130), drawn at (20, 462), with the slot where strip and bar lie
# (620 x 18 at (85, 521) on the screen, (66, 592) in the frame); an hourglass and a pentagram beside it.
string(APPEND sp "|-fill|#101828d0|-stroke|#c0a060|-strokewidth|3|-draw|roundrectangle 3,535 748,660 22,22"
                 "|-stroke|#806030|-strokewidth|2|-fill|#000000|-draw|rectangle 63,589 688,613"
                 "|-stroke|none|-fill|#e0c070|-draw|polygon 22,566 50,566 36,601 50,636 22,636 36,601"
                 "|-fill|#102040|-draw|polygon 27,571 45,571 36,594|-fill|#f0d890|-draw|polygon 36,608 47,631 25,631"
                 "|-fill|none|-stroke|#e0c070|-strokewidth|2|-draw|circle 719,601 719,578"
                 "|-draw|polygon 719,578 732,619 698,593 740,593 706,619|-stroke|none")
# The strip (1, 666, 620, 18) and the bar (1, 688, 620, 18): patterns of a 20-pixel period that join
# up when the gauge scrolls them round.
string(APPEND sp "|-fill|#1c3468|-draw|rectangle 1,666 620,683"
                 "|(|-size|620x18|gradient:#fff6b0-#e06818|)|-geometry|+1+688|-composite")
foreach(k RANGE 30)
  math(EXPR x0 "1 + 20 * ${k}")
  math(EXPR x1 "${x0} + 10")
  math(EXPR x2 "${x0} + 4")
  math(EXPR x3 "${x0} - 6")
  string(APPEND sp "|-fill|#30559c|-draw|polygon ${x0},666 ${x1},666 ${x2},683 ${x3},683"
                   "|-fill|#ffffff50|-draw|polygon ${x3},688 ${x2},688 ${x1},705 ${x0},705")
endforeach()
# The target: eight 60 x 60 cells at x 753, 815, 877, 939 and y 533, 595, a gold reticle turning.
foreach(k RANGE 7)
  math(EXPR cx "753 + 62 * (${k} % 4) + 30")
  math(EXPR cy "533 + 62 * (${k} / 4) + 30")
  math(EXPR a "11 * ${k}")
  string(APPEND sp "|-fill|none|-stroke|#fff070|-strokewidth|3|-draw|translate ${cx},${cy} rotate ${a} circle 0,0 0,20"
                   " line 0,-29 0,-14 line 0,14 0,29 line -29,0 -14,0 line 14,0 29,0|-stroke|none|-fill|#ffffff"
                   "|-draw|circle ${cx},${cy} ${cx},${cy}")
endforeach()

# M_SP0: the horned slime. Bodies 120 x 160 standing on (60, 110) of their cell: A (0, 0), B (120, 0)
# squashed, C (240, 0) crouched, (360, 0) stretched in the air, D (480, 0) and E (480, 160) half
# squashed; shadows a-c at y 320, d-e at y 480, and a small one at (480, 480).
set(slime "")
foreach(b "60,80,46,31" "180,90,54,21" "300,72,38,39" "420,64,32,47" "540,85,50,26" "540,248,53,23")
  string(REPLACE "," ";" c ${b})
  list(GET c 0 x)
  list(GET c 1 y)
  list(GET c 2 rx)
  list(GET c 3 ry)
  math(EXPR hl "${x} - ${rx} / 3")
  math(EXPR hy "${y} - ${ry} / 2")
  math(EXPR hrx "${rx} / 4")
  math(EXPR hry "${ry} / 5")
  math(EXPR el "${x} - ${rx} / 3")
  math(EXPR er "${x} + ${rx} / 3")
  math(EXPR ey "${y} - ${ry} / 5")
  math(EXPR ht "${y} - ${ry} - 14")
  math(EXPR hb "${y} - ${ry} + 6")
  math(EXPR h1 "${el} - 8")
  math(EXPR h2 "${er} + 8")
  string(APPEND slime "|-fill|#f0c040|-draw|polygon ${h1},${hb} ${el},${ht} ${el},${hb}|-draw|polygon ${h2},${hb} ${er},${ht} ${er},${hb}"
                      "|-fill|#7030b0|-draw|ellipse ${x},${y} ${rx},${ry} 0,360"
                      "|-fill|#a070e0|-draw|ellipse ${hl},${hy} ${hrx},${hry} 0,360"
                      "|-fill|#ffffff|-draw|ellipse ${el},${ey} 8,9 0,360|-draw|ellipse ${er},${ey} 8,9 0,360"
                      "|-fill|#200830|-draw|ellipse ${el},${ey} 4,6 0,360|-draw|ellipse ${er},${ey} 4,6 0,360")
endforeach()
foreach(s "60,430,42" "180,430,50" "300,430,36" "60,590,45" "180,590,47")
  string(REPLACE "," ";" c ${s})
  list(GET c 0 x)
  list(GET c 1 y)
  list(GET c 2 rx)
  string(APPEND slime "|-fill|#000000b0|-draw|ellipse ${x},${y} ${rx},9 0,360")
endforeach()
string(APPEND slime "|-fill|#00000090|-draw|ellipse 515,490 28,7 0,360")

# M_SP1: the wisp, nine 140 x 220 cells standing on (70, 200) (frames 0-3 at x 605, 4-7 at x 747, y 1,
# 223, 445, 667; frame 8 at (463, 667)), drawn adding light; its face in the attack picture (1, 1, 602, 630).
string(CONCAT wisp "|-fill|#3050a0|-draw|ellipse 302,300 280,290 0,360|-fill|#6080d0|-draw|ellipse 302,260 230,230 0,360"
         "|-fill|#101830|-draw|ellipse 200,230 50,70 0,360|-draw|ellipse 404,230 50,70 0,360"
         "|-draw|polygon 200,420 250,380 302,430 354,380 404,420 354,520 250,520")
set(k 0)
foreach(cell 605,1 605,223 605,445 605,667 747,1 747,223 747,445 747,667 463,667)
  string(REPLACE "," ";" c ${cell})
  list(GET c 0 x)
  list(GET c 1 y)
  math(EXPR cx "${x} + 70")
  math(EXPR cy "${y} + 95")
  math(EXPR rx "40 + (${k} % 3) * 4")
  math(EXPR tx "${cx} + (${k} % 4) * 8 - 12")
  math(EXPR ty "${y} + 200")
  math(EXPR sy "${cy} + 38")
  math(EXPR l "${cx} - ${rx}")
  math(EXPR r "${cx} + ${rx}")
  math(EXPR e1 "${cx} - 16")
  math(EXPR e2 "${cx} + 16")
  math(EXPR ey "${cy} - 8")
  string(APPEND wisp "|-fill|#4070c0|-draw|polygon ${l},${cy} ${r},${cy} ${tx},${ty}"
                     "|-draw|ellipse ${cx},${cy} ${rx},60 0,360|-fill|#a0d0ff|-draw|ellipse ${cx},${sy} 16,26 0,360"
                     "|-fill|#203060|-draw|ellipse ${e1},${ey} 7,11 0,360|-draw|ellipse ${e2},${ey} 7,11 0,360")
  math(EXPR k "${k} + 1")
endforeach()

# M_SP2: the stone golem. Pose 0 is its body (1, 1, 620, 500) with the red core where it can be hit
# (body cell 190-270 x 80-220) and its shadow (1, 503, 610, 110); pose 1 the two halves of its body
# broken open, (643, 1, 348, 440) with the core in 60-220 x 160-355 and (643, 518, 232, 365); pose 2
# a stone plate (877, 443, 86, 236) over the core; pose 3 it lies felled, (1, 615, 640, 302) with its
# shadow (1, 919, 600, 99).
string(CONCAT golem "|-fill|#00000090|-draw|ellipse 306,558 300,50 0,360|-draw|ellipse 301,968 295,45 0,360"
          "|-fill|#6a6258|-stroke|#3a342c|-strokewidth|4|-draw|roundrectangle 150,60 470,470 70,70"
          "|-draw|roundrectangle 40,130 170,430 40,40|-draw|roundrectangle 450,130 580,430 40,40"
          "|-fill|#847a6c|-draw|roundrectangle 250,6 370,90 24,24|-stroke|none"
          "|-fill|#ffe040|-draw|rectangle 280,40 300,52|-draw|rectangle 320,40 340,52"
          "|-fill|#ff3020|-draw|ellipse 231,151 34,56 0,360|-fill|#ffc0a0|-draw|ellipse 225,135 10,18 0,360"
          "|-fill|#5a534a|-draw|polygon 330,200 420,260 380,380 310,330"
          "|-fill|#6a6258|-stroke|#3a342c|-strokewidth|4|-draw|polygon 650,40 940,10 985,200 960,435 660,435 700,240"
          "|-draw|polygon 650,540 870,525 870,878 660,878|-stroke|none"
          "|-fill|#ff3020|-draw|ellipse 783,258 70,88 0,360|-fill|#ffd0a0|-draw|ellipse 770,230 22,30 0,360"
          "|-fill|#a09888|-stroke|#4a443c|-strokewidth|3|-draw|roundrectangle 879,445 960,676 18,18|-stroke|none"
          "|-fill|#c0b8a8|-draw|polygon 900,480 940,470 935,640 905,650"
          "|-fill|#5a534a|-stroke|#3a342c|-strokewidth|4|-draw|roundrectangle 20,720 630,910 60,60"
          "|-draw|roundrectangle 220,630 400,760 30,30|-stroke|none|-fill|#302820|-draw|rectangle 270,680 295,690"
          "|-draw|rectangle 325,680 350,690|-fill|#802018|-draw|ellipse 200,800 40,30 0,360")

# M_SP3: the three crystal pillars (512 x 512): 0 (145, 1, 87, 218), 1 (1, 1, 142, 431), 2 (234, 1, 80, 280).
set(pillars "")
foreach(p "145,1,87,218" "1,1,142,431" "234,1,80,280")
  string(REPLACE "," ";" c ${p})
  list(GET c 0 x)
  list(GET c 1 y)
  list(GET c 2 w)
  list(GET c 3 h)
  math(EXPR r "${x} + ${w} - 1")
  math(EXPR b "${y} + ${h} - 1")
  math(EXPR m "${x} + ${w} / 2")
  math(EXPR t "${y} + ${w} / 2")
  math(EXPR s "${b} - ${w} / 3")
  math(EXPR ml "${m} - ${w} / 6")
  string(APPEND pillars "|-fill|#3aa0c8e0|-stroke|#c0f0ff|-strokewidth|2|-draw|polygon ${m},${y} ${r},${t} ${r},${s} ${m},${b} ${x},${s} ${x},${t}"
                        "|-stroke|none|-fill|#c0f4ffa0|-draw|polygon ${m},${y} ${ml},${t} ${ml},${s} ${m},${b}")
endforeach()

list(APPEND pictures
  "SP_000|1024x1024|xc:#00000000${sp}"
  "M_SP0|1024x1024|xc:#00000000${slime}"
  "M_SP1|1024x1024|xc:#00000000${wisp}"
  "M_SP2|1024x1024|xc:#00000000${golem}"
  "M_SP3|512x512|xc:#00000000${pillars}"
  # The slime's attack fills the screen: its mouth wide open over a red glow.
  "m_enemy011b|800x600|radial-gradient:#ff6030-#300008|-fill|#7030b0|-draw|ellipse 400,360 420,330 0,360|-fill|#ffffff|-draw|ellipse 250,200 80,90 0,360|-draw|ellipse 550,200 80,90 0,360|-fill|#200830|-draw|ellipse 265,215 36,52 0,360|-draw|ellipse 535,215 36,52 0,360|-fill|#300010|-draw|ellipse 400,430 260,120 0,360|-fill|#ffffff|-draw|polygon 170,400 210,460 250,400 290,470 330,400 370,475 410,400 450,475 490,400 530,470 570,400 610,460 630,400"
  "m_enemy012b|800x600|radial-gradient:#a050ff-#100020|-fill|#7030b0|-draw|ellipse 400,380 380,300 0,360")
set(battlepngs SP_000 M_SP0 M_SP1 M_SP2 M_SP3)
# The battle's own background, a moonlit field (bg0000.4ag).
list(APPEND pictures
  "field|800x600|gradient:#0a1030-#3a4870|-fill|#e8f0ff|-draw|circle 620,110 620,70|-fill|#1a2818|-draw|polygon 0,420 160,380 330,410 520,370 800,400 800,600 0,600|-fill|#263a22|-draw|polygon 0,480 250,450 500,470 800,440 800,600 0,600")
