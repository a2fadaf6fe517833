# The movie "mv0001.bin": three seconds of colour bars with a 440 Hz tone, Theora and Vorbis in
# Ogg, made by the ffmpeg tool (the name carries no extension: the player probes the contents).
find_program(TQ_FFMPEG_TOOL ffmpeg)
if(TQ_FFMPEG_TOOL)
  add_custom_command(OUTPUT ${HD}/mv0001.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HD}
    COMMAND ${TQ_FFMPEG_TOOL} -v error -y -f lavfi -i smptebars=size=800x600:rate=25:duration=3
            -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3
            -c:v libtheora -q:v 8 -c:a libvorbis -q:a 3 -ac 2 -fflags +bitexact -map_metadata -1
            -f ogg ${HD}/mv0001.bin
    COMMENT "sample: movie mv0001.bin" VERBATIM)
  list(APPEND outputs ${HD}/mv0001.bin)
endif()
