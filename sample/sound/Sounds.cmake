# The sample game's sounds, synthesised by sox, encoded by oggenc and packed with tqtool snd:
# the BGM archive, the effects archive 0 (the twelve system sounds first, so that SE channels
# 13..15 are the scenario's effects and 16..27 the battle's; the engine asks for "K0000.bin" and
# "k0000.bin", one file on a case-insensitive disc), the voices (in the voice folder, bin/CD) and
# the silent loop, the system voices "wsv.bin"; archive 1 "K0001.bin" holds the sound instances'
# ids from 257.
# Entries: archive | content name | rate | channels | loop start | sox effects.
find_program(TQ_SOX sox)
find_program(TQ_OGGENC oggenc)
if(TQ_SOX AND TQ_OGGENC)
  set(SND ${CMAKE_CURRENT_BINARY_DIR}/sounds)
  set(CD ${CMAKE_BINARY_DIR}/bin/CD)
  set(sounds)
  foreach(tone 523 587 659 698 784 880 988 1047 1175 1319 1397 1568)
    list(APPEND sounds "HD/k0000.bin|se${tone}|22050|1|0|synth 0.12 sine ${tone} fade 0 0.12 0.06 vol 0.5")
  endforeach()
  list(APPEND sounds
    "HD/BM0000.bin|title|44100|2|88200|synth 12 sine 220-440 sine 330-660 tremolo 2 40 fade 0.5 12 0.5 vol 0.5"
    "HD/BM0000.bin|scene|44100|2|0|synth 8 triangle 196 triangle 247 tremolo 3 30 vol 0.4")
  # BGM 3..13: short loops; 13 is the quiz's select screens and the quiz character's music.
  foreach(n RANGE 3 13)
    math(EXPR low "150 + 12 * ${n}")
    math(EXPR high "${low} * 3 / 2")
    list(APPEND sounds "HD/BM0000.bin|bgm${n}|44100|2|0|synth 4 sine ${low} triangle ${high} tremolo 4 30 vol 0.35")
  endforeach()
  # BGM 14: the staff roll's music.
  list(APPEND sounds
    "HD/BM0000.bin|ending|44100|2|0|synth 21 sine 262-392 sine 330-494 tremolo 1.5 30 fade 1 21 3 vol 0.4"
    "HD/k0000.bin|click|22050|1|0|synth 0.15 square 880 fade 0 0.15 0.1 vol 0.5"
    "HD/k0000.bin|chime|22050|1|0|synth 0.8 pluck 660 vol 0.6"
    "HD/k0000.bin|whoosh|22050|1|0|synth 0.6 pinknoise fade 0.1 0.6 0.4 vol 0.5"
    # Channels 16-27, the battle's: an enemy attacks, the golem's quake, target chosen, cancel, a
    # figure point, a hit, the wisp's wail, the slime's hop and bite, and the three enemies' ends.
    "HD/k0000.bin|battleattack|22050|1|0|synth 0.9 brownnoise synth 0.9 sine mix 80-50 fade 0 0.9 0.6 vol 0.6"
    "HD/k0000.bin|battlequake|22050|1|0|synth 1.2 brownnoise lowpass 400 tremolo 9 70 fade 0.05 1.2 0.5 vol 0.9"
    "HD/k0000.bin|battleaim|22050|1|0|synth 0.2 sine 880-1320 fade 0 0.2 0.1 vol 0.4"
    "HD/k0000.bin|battlecancel|22050|1|0|synth 0.25 sine 660-330 fade 0 0.25 0.1 vol 0.4"
    "HD/k0000.bin|battlepoint|22050|1|0|synth 0.12 sine 1568 fade 0 0.12 0.08 vol 0.4"
    "HD/k0000.bin|battlehit|22050|1|0|synth 0.35 whitenoise synth 0.35 square mix 110-55 fade 0 0.35 0.3 vol 0.5"
    "HD/k0000.bin|battlewail|22050|1|0|synth 0.8 sine 300-900 tremolo 20 60 fade 0.1 0.8 0.3 vol 0.5"
    "HD/k0000.bin|battlehop|22050|1|0|synth 0.15 sine 200-500 fade 0 0.15 0.05 vol 0.5"
    "HD/k0000.bin|battlebite|22050|1|0|synth 0.6 square 150-60 fade 0 0.6 0.3 vol 0.4"
    "HD/k0000.bin|battleslime|22050|1|0|synth 1.0 sine 600-100 tremolo 12 50 fade 0 1.0 0.5 vol 0.5"
    "HD/k0000.bin|battlewisp|22050|1|0|synth 1.2 sine 1200-200 tremolo 6 40 fade 0 1.2 0.6 vol 0.5"
    "HD/k0000.bin|battlegolem|22050|1|0|synth 1.5 brownnoise synth 1.5 sine mix 60-30 fade 0 1.5 1.0 vol 0.8"
    "HD/K0001.bin|thunder|22050|1|0|synth 2.4 brownnoise fade 0 2.4 2.0 vol 0.9"
    "CD/BV0000|voice0|22050|1|0|synth 1.2 sine 180-260 tremolo 6 60 vol 0.6"
    "CD/BV0000|voice1|22050|1|0|synth 1.5 sine 240-170 tremolo 5 50 vol 0.6"
    "CD/BV0000|voice2|22050|1|0|synth 0.9 sine 300-220 tremolo 7 60 vol 0.6"
    "HD/silent.bin|silent|22050|1|0|trim 0 1")
  # The music room's other tracks, 3-36 (BGM entries 2-35): short loops of one chord each.
  foreach(t RANGE 3 36)
    math(EXPR low "130 + 9 * ${t}")
    math(EXPR fifth "${low} * 3 / 2")
    math(EXPR beat "2 + ${t} % 5")
    list(APPEND sounds "HD/BM0000.bin|track${t}|22050|2|0|synth 3 sine ${low} sine ${fifth} tremolo ${beat} 30 fade 0.2 3 0.4 vol 0.4")
  endforeach()
  # BGM channel 37, the battle's music (not a track of the music room).
  list(APPEND sounds "HD/BM0000.bin|battle|44100|2|0|synth 4 square 110 square 165 vol 0.25 tremolo 8 50 lowpass 1200")
  # The system voices "wsv.bin": fourteen short calls for each of nine characters (the adventure's
  # three, then the other mode's six), content = character x 14 + voice.
  foreach(c RANGE 8)
    foreach(v RANGE 13)
      math(EXPR low "170 + 25 * ${c} + 5 * ${v}")
      math(EXPR high "${low} + 60 + 15 * (${v} % 4)")
      list(APPEND sounds "HD/wsv.bin|sv${c}_${v}|22050|1|0|synth 0.5 sine ${low}-${high} tremolo 6 50 fade 0 0.5 0.15 vol 0.6")
    endforeach()
  endforeach()
  set(archives)
  foreach(entry ${sounds})
    string(REPLACE "|" ";" parts "${entry}")
    list(POP_FRONT parts archive name rate channels loop effects)
    separate_arguments(effects UNIX_COMMAND "${effects}")
    # The silent loop is digital silence: sox's dither would leave a noise of one step in it.
    set(nodither)
    if(name STREQUAL "silent")
      set(nodither -D)
    endif()
    add_custom_command(OUTPUT ${SND}/${name}.ogg
      COMMAND ${CMAKE_COMMAND} -E make_directory ${SND}
      COMMAND ${TQ_SOX} ${nodither} -n -r ${rate} -c ${channels} -b 16 ${SND}/${name}.wav ${effects}
      COMMAND ${TQ_OGGENC} -Q -q 2 -o ${SND}/${name}.ogg ${SND}/${name}.wav
      COMMENT "sample: sound ${name}" VERBATIM)
    string(MAKE_C_IDENTIFIER ${archive} key)
    if(NOT key IN_LIST archives)
      list(APPEND archives ${key})
      set(path_${key} ${archive})
      set(inputs_${key})
      set(files_${key})
    endif()
    list(APPEND inputs_${key} ${SND}/${name}.ogg:${loop})
    list(APPEND files_${key} ${SND}/${name}.ogg)
  endforeach()
  foreach(key ${archives})
    set(out ${CMAKE_BINARY_DIR}/bin/${path_${key}})
    get_filename_component(folder ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${TQTOOL} snd pack ${out} ${inputs_${key}}
      DEPENDS tqtool ${files_${key}} COMMENT "sample: ${path_${key}}" VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
endif()
