# House helpers: one library target per code folder, one test executable per tests/ folder.

set(TQ_WARNINGS -Wall -Wextra -Werror)
# GCC 12 misreads inlined std::string and std::vector copies at -O3 as overlapping or out of bounds
# (known false positives of that release); the sanitised test build checks bounds for real.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TQ_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
# Text is Shift-JIS inside the system: every narrow literal is compiled to CP932.
set(TQ_CHARSET -finput-charset=UTF-8 -fexec-charset=CP932)
# clang has no CP932 execution charset: a fuzzing build keeps its literals UTF-8 and its warnings
# advisory (g++ holds the warnings).
if(TQ_FUZZ)
  set(TQ_CHARSET -finput-charset=UTF-8)
  list(APPEND TQ_WARNINGS -Wno-error)
  # clang takes no "#pragma GCC target": the kernels' AVX2 intrinsics need it for the whole build
  # (the fuzzing build runs where it is built).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -mavx2)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TQ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Test programs linked at a fixed address: the sanitizers' pointer-laden tables then need no dynamic
  # relocations, which were a third of every test program's size (the released program stays PIE).
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

# Debug sections compressed: the sanitised build with all its test programs would otherwise take
# several GB of disk (the symbolizers and gdb read them as they are).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -gz)
set(CMAKE_REQUIRED_LINK_OPTIONS -gz)
check_cxx_source_compiles("int main() { return 0; }" TQ_HAVE_GZ)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(TQ_HAVE_GZ)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()

# Target name of a folder: its path below the source root with '/' turned into '_'.
function(tq_target_name out dir)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(tq_apply_flags target)
  # Log lines name source files from the source root, wherever the tree was checked out.
  target_compile_options(${target} PRIVATE ${TQ_WARNINGS} ${TQ_CHARSET} -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# tq_library([SHARED] DEPS ... [SOURCES ...]): the folder's sources (globbed when none are given).
function(tq_library)
  cmake_parse_arguments(A "SHARED;INTERFACE" "NAME" "DEPS;SOURCES;PRIVATE_DEPS" ${ARGN})
  tq_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_NAME)
    set(name ${A_NAME})
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  tq_apply_flags(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set(TQ_LAST_TARGET ${name} PARENT_SCOPE)
endfunction()

# Tests run with a runtime folder (XDG_RUNTIME_DIR) of their own, so that the program's
# single-instance lock and its peer-window folder are never those of a game the user has open, nor
# another build tree's. Short paths under /tmp: a socket's path there must stay under 108 bytes.
string(MD5 tq_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${tq_build_hash}" 0 8 tq_build_hash)
set(TQ_TEST_RUNTIME_ROOT /tmp/tq5830-tests-$ENV{USER}${tq_build_hash})

# out: the runtime folder of a test or test program, made (mode 700) when missing.
function(tq_test_runtime out name)
  string(MD5 hash "${name}")
  string(SUBSTRING "${hash}" 0 10 hash)
  set(dir ${TQ_TEST_RUNTIME_ROOT}/${hash})
  file(MAKE_DIRECTORY ${dir})
  file(CHMOD ${TQ_TEST_RUNTIME_ROOT} ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# At the end of a test folder: every test it adds by itself (add_test) gets its own runtime folder.
function(tq_isolate_folder_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    tq_test_runtime(dir ${t})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${dir}")
  endforeach()
endfunction()

# tq_test(DEPS ... [SOURCES ...] [LABEL l] [RESOURCE_LOCK r]): a GoogleTest executable for the folder,
# labelled after it; tests that share a machine-wide resource (an X server) name it as a lock.
function(tq_test)
  cmake_parse_arguments(A "" "LABEL;NAME;RESOURCE_LOCK" "DEPS;SOURCES" ${ARGN})
  tq_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_NAME)
    set(name ${A_NAME})
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT A_LABEL)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    set(A_LABEL ${rel})
  endif()
  add_executable(${name} ${A_SOURCES})
  tq_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tq_test_runtime(runtime ${name})
  set(props LABELS "${A_LABEL}" ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${runtime}")
  if(A_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  get_property(deferred DIRECTORY PROPERTY TQ_ISOLATION_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY TQ_ISOLATION_DEFERRED ON)
    cmake_language(DEFER CALL tq_isolate_folder_tests)
  endif()
  set(TQ_LAST_TARGET ${name} PARENT_SCOPE)
endfunction()

# tq_bench(DEPS ... [SOURCES ...]): a Google Benchmark executable.
function(tq_bench)
  cmake_parse_arguments(A "" "NAME" "DEPS;SOURCES" ${ARGN})
  find_package(benchmark REQUIRED)
  tq_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_NAME)
    set(name ${A_NAME})
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  tq_apply_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  set(TQ_LAST_TARGET ${name} PARENT_SCOPE)
endfunction()

include(GoogleTest)

# tq_module(NAME n SOURCES ... [DEPS ...]): a module the platform layer loads at run time from the
# program's folder (lib<n>.so, one exported C entry, everything else hidden), also copied beside the
# test and bench programs.
function(tq_module)
  cmake_parse_arguments(A "" "NAME" "DEPS;SOURCES" ${ARGN})
  add_library(${A_NAME} MODULE ${A_SOURCES})
  tq_apply_flags(${A_NAME})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  set_target_properties(${A_NAME} PROPERTIES PREFIX "lib" OUTPUT_NAME ${A_NAME} CXX_VISIBILITY_PRESET hidden)
  foreach(dir tests bench)
    add_custom_command(TARGET ${A_NAME} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${A_NAME}> ${CMAKE_BINARY_DIR}/${dir}/
      VERBATIM)
  endforeach()
endfunction()
