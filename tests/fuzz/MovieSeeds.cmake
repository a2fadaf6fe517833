# Seeds of the movie target, made by the ffmpeg tool into ${TQ_MOVIE_SEED_DIR}: tiny files of the
# containers and codecs the player reads, and the joins that change the audio mid-stream.
find_program(TQ_FFMPEG_TOOL ffmpeg REQUIRED)
set(TQ_MOVIE_SEED_DIR ${CMAKE_BINARY_DIR}/fuzz/movie-seeds)
set(dir ${TQ_MOVIE_SEED_DIR})
set(part ${CMAKE_CURRENT_BINARY_DIR}/movie-parts)
set(ff ${TQ_FFMPEG_TOOL} -v error -y)
set(plain -fflags +bitexact -map_metadata -1)
set(video -f lavfi -i testsrc=size=32x24:rate=10:duration=0.4)
add_custom_command(OUTPUT ${dir}/theora-vorbis.ogg ${dir}/chained-vorbis-stereo-then-mono.ogg ${dir}/mpeg1-mp2.mpg
                          ${dir}/mjpeg-pcm.avi ${dir}/mp2-stereo-then-mono.mp2
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${part}
  COMMAND ${ff} ${video} -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.4
          -c:v libtheora -c:a libvorbis -ac 2 ${plain} -f ogg ${dir}/theora-vorbis.ogg
  COMMAND ${ff} -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.3 -c:a libvorbis -ac 2 ${plain} -f ogg ${part}/s.ogg
  COMMAND ${ff} -f lavfi -i sine=frequency=660:sample_rate=11025:duration=0.3 -c:a libvorbis -ac 1 ${plain} -f ogg ${part}/m.ogg
  COMMAND ${CMAKE_COMMAND} -E cat ${part}/s.ogg ${part}/m.ogg > ${dir}/chained-vorbis-stereo-then-mono.ogg
  COMMAND ${ff} -f lavfi -i testsrc=size=32x24:rate=25:duration=0.4 -f lavfi -i sine=sample_rate=32000:duration=0.4 -c:v mpeg1video -b:v 64k
          -c:a mp2 -b:a 64k -ac 2 ${plain} -f mpeg ${dir}/mpeg1-mp2.mpg
  COMMAND ${ff} ${video} -f lavfi -i sine=sample_rate=8000:duration=0.4 -c:v mjpeg -q:v 20
          -c:a pcm_s16le -ac 1 ${plain} -f avi ${dir}/mjpeg-pcm.avi
  COMMAND ${ff} -f lavfi -i sine=sample_rate=32000:duration=0.2 -c:a mp2 -b:a 64k -ac 2 ${plain} -f mp2 ${part}/s.mp2
  COMMAND ${ff} -f lavfi -i sine=sample_rate=32000:duration=0.2 -c:a mp2 -b:a 32k -ac 1 ${plain} -f mp2 ${part}/m.mp2
  COMMAND ${CMAKE_COMMAND} -E cat ${part}/s.mp2 ${part}/m.mp2 > ${dir}/mp2-stereo-then-mono.mp2
  COMMENT "fuzz: movie seeds" VERBATIM)
add_custom_target(fuzz_movie_seeds DEPENDS ${dir}/theora-vorbis.ogg)
