# The image animations' pictures ("am640.bin"): each 1024 x 1024 picture holds three 640 x 480
# frames, the third cut into its left and right halves. A frame is a few soft discs whose places
# move from frame to frame; each animation has its own colour.
set(animepngs)
set(animeframe 0)
foreach(anime "m_kouka103|a;b;c;d;e;f;g;h;i;j|#ffffff" "m_kouka104|a;b;c;d;e;f;g;h|#a0c8ff"
              "m_kouka105|a|#ff9070" "m_kouka105|b|#ffe070")
  string(REPLACE "|" ";" parts "${anime}")
  list(GET parts 0 base)
  list(GET parts -1 colour)
  list(REMOVE_AT parts 0 -1)
  foreach(letter ${parts})
    set(args)
    foreach(sub 0 1 2)
      set(draw "-size;640x480;xc:#00000000;-fill;${colour}a0")
      foreach(disc 0 1 2 3)
        math(EXPR cx "40 + (${animeframe} * 37 + ${disc} * 151) % 560")
        math(EXPR cy "40 + (${animeframe} * 23 + ${disc} * 97) % 400")
        math(EXPR r "${cx} + 20 + (${animeframe} + ${disc}) % 4 * 12")
        list(APPEND draw "-draw" "circle ${cx},${cy} ${r},${cy}")
      endforeach()
      list(APPEND draw "-blur" "0x6")
      if(sub EQUAL 0)
        list(APPEND args "(" ${draw} ")" "-geometry" "+0+0" "-composite")
      elseif(sub EQUAL 1)
        list(APPEND args "(" ${draw} ")" "-geometry" "+0+480" "-composite")
      else()
        list(APPEND args "(" ${draw} "-crop" "320x480+0+0" "+repage" ")" "-geometry" "+640+0" "-composite")
        list(APPEND args "(" ${draw} "-crop" "320x480+320+0" "+repage" ")" "-geometry" "+640+480" "-composite")
      endif()
      math(EXPR animeframe "${animeframe} + 1")
    endforeach()
    set(out ${PIC}/am640/${base}${letter}.png)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PIC}/am640
      COMMAND ${TQ_CONVERT} -size 1024x1024 "xc:#00000000" ${args} PNG32:${out}
      COMMENT "sample: picture ${base}${letter}" VERBATIM)
    list(APPEND animepngs ${out})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${HD}/am640.bin
  COMMAND ${TQTOOL} qarc pack ${PIC}/am640 ${HD}/am640.bin
  DEPENDS tqtool ${animepngs} COMMENT "sample: am640.bin" VERBATIM)
list(APPEND outputs ${HD}/am640.bin)
