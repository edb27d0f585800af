# Helpers that keep the build one static library per layer and one test binary per library folder.

set(ENGINE_LIBRARIES "" CACHE INTERNAL "")

# The standard library headers most sources include, precompiled for each library of more than eight
# sources (smaller ones compile as one unity batch, which gains nothing from it) and for each test program
# with GoogleTest and GoogleMock. Only headers that every source may include without a change of meaning:
# no engine header, none whose macros depend on the file.
set(ENGINE_PRECOMPILED_STD_HEADERS <algorithm> <atomic> <climits> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <map> <memory> <mutex> <new> <string> <string_view> <type_traits> <utility> <vector>)

# engine_library(<target> <folder>... [WHOLE_ARCHIVE] [DEPS <targets>...])
# Builds every .cpp directly in the <folder>s (but main.cpp) into a static library. A folder without sources yet
# gives an interface library, so higher layers can name it before it is written. WHOLE_ARCHIVE is for a folder
# whose objects nothing refers to by name (static registration objects): the library is then <target>_archive,
# and whatever links <target> links every object of it. Each folder has its own tests (test_<folder's library
# name>) and benchmarks: a library of one folder names them after itself, one of several after each folder.
function(engine_library target)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "DEPS" ${ARGN})
  set(folders ${ARG_UNPARSED_ARGUMENTS})
  set(sources "")
  foreach(folder IN LISTS folders)
    file(GLOB folder_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${folder_sources})
  endforeach()
  # A folder's main.cpp is a program's entry, not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(LENGTH sources source_count)
  if(sources AND ARG_WHOLE_ARCHIVE)
    add_library(${target}_archive STATIC ${sources})
    target_include_directories(${target}_archive PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}_archive PUBLIC ${ARG_DEPS})
    if(source_count GREATER 8)
      target_precompile_headers(${target}_archive PRIVATE ${ENGINE_PRECOMPILED_STD_HEADERS})
    endif()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  elseif(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(source_count GREATER 8)
      target_precompile_headers(${target} PRIVATE ${ENGINE_PRECOMPILED_STD_HEADERS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  list(LENGTH folders folder_count)
  foreach(folder IN LISTS folders)
    set(name ${target})
    if(folder_count GREATER 1)
      get_filename_component(name ${folder} NAME)
    endif()
    engine_library_folder(${name} ${folder} ${target})
  endforeach()
endfunction()

# Registers <folder> under <name> for its tests (tests/<folder>, test_<name>) and benchmarks (bench/<folder>,
# bench_<name>), which link <target>.
function(engine_library_folder name folder target)
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARY_LIST "${name}")
  set_property(GLOBAL PROPERTY ENGINE_LIBRARY_FOLDER_${name} "${folder}")
  set_property(GLOBAL PROPERTY ENGINE_LIBRARY_TARGET_${name} "${target}")
endfunction()

# One GoogleTest binary per library, from tests/<folder>/*.cpp, run by ctest whole in one process with
# its tests shuffled (GTEST_RANDOM_SEED in the environment fixes the order; the seed is printed), so
# every test must leave the process as it found it. ENGINE_TESTS_IN_OWN_PROCESS holds entries
# "<program>:<gtest filter>" for tests that need a fresh process: each such filter is a ctest entry of
# its own, left out of the whole program's run. ENGINE_SERIAL_TEST_BINARIES read their windows' pixels
# off the X screen: each of their runs gets a virtual display of its own (tools/test/on-own-display.sh),
# where no other test's window lies on top, and runs beside the others, started first (the longest);
# under a cross build's emulator they run alone on the shared display. Every program links tests/support/KeepGLDriver.cpp and
# tests/support/DeathTestsByExec.cpp. The entries are also written, one a line, to
# tests-in-own-process.txt in the build folder, for runners other than ctest (tools/ppc/run-tests.sh).
# Each program's object files are listed in test-objects/<program>.txt. With ENGINE_TEST_OBJECTS_FROM
# naming another build folder of the same sources, a program links that folder's objects instead of
# compiling its own (but for the sources in ENGINE_TEST_SOURCES_COMPILED_HERE, by their path from the
# top, which carry this build's own settings): the PowerPC models compile the tests once, for the 750,
# which every model runs, and link them with each model's own libraries (tools/ppc/build.sh).
set(ENGINE_TEST_OBJECTS_FROM "" CACHE PATH "A build folder whose compiled test programs this build links")
# ENGINE_TEST_COMPILE_OPTIONS are added to the test programs' own compile options (not the libraries'):
# the PowerPC builds compile the tests' code less optimised, which under the emulator the engine's
# code outweighs.
set(ENGINE_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test programs' own code")
# Test programs, or test sources (by their path from the top, "tests/scene/WalkBoxesTest.cpp"), whose
# code keeps the libraries' options, where ENGINE_TEST_COMPILE_OPTIONS would change what they check. A
# source named is compiled on its own, outside its program's unity batches.
set(ENGINE_TESTS_WITHOUT_COMPILE_OPTIONS "" CACHE STRING "Test programs or sources compiled without ENGINE_TEST_COMPILE_OPTIONS")
# The options a source named there gets after its program's, which put the libraries' back: the build
# type's flags and the folder's options, given again.
function(engine_test_source_keeps_library_options source)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(config_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${config}}")
  get_property(folder_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                              COMPILE_OPTIONS "${config_flags};${folder_options};${ENGINE_TEST_NO_COVERAGE}")
endfunction()
# The test programs' own code carries no libFuzzer coverage instrumentation: no fuzz target links it,
# and it was a fifth of their compile.
set(ENGINE_TEST_NO_COVERAGE "")
if(ENGINE_FUZZ)
  set(ENGINE_TEST_NO_COVERAGE -fno-sanitize=fuzzer-no-link)
endif()
function(engine_tests)
  list(JOIN ENGINE_TESTS_IN_OWN_PROCESS "\n" own_process_lines)
  file(WRITE ${CMAKE_BINARY_DIR}/tests-in-own-process.txt "${own_process_lines}\n")
  get_property(libs GLOBAL PROPERTY ENGINE_LIBRARY_LIST)
  foreach(lib IN LISTS libs)
    get_property(folder GLOBAL PROPERTY ENGINE_LIBRARY_FOLDER_${lib})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(tests AND NOT "test_${lib}" IN_LIST ENGINE_TEST_PROGRAMS_NOT_BUILT)
      set(bin test_${lib})
      set(objects_list ${ENGINE_TEST_OBJECTS_FROM}/test-objects/${bin}.txt)
      # The program's sources that carry this build's own settings: compiled here in any case, each on
      # its own, so that its object has a name of its own in every build.
      set(here "")
      foreach(source IN LISTS tests)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
        if(relative IN_LIST ENGINE_TEST_SOURCES_COMPILED_HERE)
          list(APPEND here ${source})
          set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
      if(ENGINE_TEST_OBJECTS_FROM)
        if(NOT EXISTS ${objects_list})
          message(FATAL_ERROR "${objects_list} is missing: build the test programs in ${ENGINE_TEST_OBJECTS_FROM} first")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${objects_list})
        file(STRINGS ${objects_list} objects)
        foreach(source IN LISTS here)
          file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
          string(REPLACE "." "\\." pattern "/${relative}.o")
          list(FILTER objects EXCLUDE REGEX "${pattern}$")
        endforeach()
        set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
        add_executable(${bin} ${objects} ${here})
        target_compile_options(${bin} PRIVATE ${ENGINE_TEST_NO_COVERAGE} ${ENGINE_TEST_COMPILE_OPTIONS})
        set_target_properties(${bin} PROPERTIES LINKER_LANGUAGE CXX ENGINE_TEST_OBJECTS_LINKED ON)
      else()
        add_executable(${bin} ${tests} ${CMAKE_SOURCE_DIR}/tests/support/KeepGLDriver.cpp
                       ${CMAKE_SOURCE_DIR}/tests/support/DeathTestsByExec.cpp)
        target_compile_options(${bin} PRIVATE ${ENGINE_TEST_NO_COVERAGE})
        if(NOT bin IN_LIST ENGINE_TESTS_WITHOUT_COMPILE_OPTIONS)
          target_compile_options(${bin} PRIVATE ${ENGINE_TEST_COMPILE_OPTIONS})
          if(ENGINE_TEST_COMPILE_OPTIONS)
            foreach(source IN LISTS tests)
              file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
              if(relative IN_LIST ENGINE_TESTS_WITHOUT_COMPILE_OPTIONS)
                engine_test_source_keeps_library_options(${source})
              endif()
            endforeach()
          endif()
        endif()
        file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-objects/${bin}.txt CONTENT "$<JOIN:$<TARGET_OBJECTS:${bin}>,\n>\n")
      endif()
      get_property(target GLOBAL PROPERTY ENGINE_LIBRARY_TARGET_${lib})
      target_link_libraries(${bin} PRIVATE ${target} GTest::gtest GTest::gmock GTest::gtest_main ${CMAKE_DL_LIBS})
      target_include_directories(${bin} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      # A whole program under the sanitizers takes minutes; those that start the whole game with a
      # window play whole sessions.
      set(serial FALSE)
      set(timeout 900)
      set(launcher "")
      set(cost 0)
      if(bin IN_LIST ENGINE_SERIAL_TEST_BINARIES)
        set(timeout 2400)
        if(CMAKE_CROSSCOMPILING_EMULATOR)
          set(serial TRUE)
        else()
          set(launcher ${CMAKE_SOURCE_DIR}/tools/test/on-own-display.sh $<TARGET_FILE:${bin}>)
          set(cost 1000)
        endif()
      endif()
      if(NOT launcher)
        set(launcher ${bin})
      endif()
      set(alone "")
      set(index 0)
      foreach(entry IN LISTS ENGINE_TESTS_IN_OWN_PROCESS)
        string(FIND "${entry}" ":" colon)
        string(SUBSTRING "${entry}" 0 ${colon} entry_bin)
        if(entry_bin STREQUAL bin)
          math(EXPR start "${colon} + 1")
          string(SUBSTRING "${entry}" ${start} -1 filter)
          add_test(NAME ${bin}_alone_${index} COMMAND ${launcher} --gtest_filter=${filter})
          # A filter that names no test (one renamed since) would pass having run nothing.
          set_tests_properties(${bin}_alone_${index} PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial} COST ${cost}
                               FAIL_REGULAR_EXPRESSION "\\] 0 tests from 0 test suites ran")
          list(APPEND alone ${filter})
          math(EXPR index "${index} + 1")
        endif()
      endforeach()
      set(args --gtest_shuffle)
      if(alone)
        list(JOIN alone ":" excluded)
        list(APPEND args --gtest_filter=-${excluded})
      endif()
      add_test(NAME ${bin} COMMAND ${launcher} ${args})
      # The whole program's run is the longest: it starts before its tests run alone.
      if(cost)
        math(EXPR cost "${cost} * 2")
      endif()
      set_tests_properties(${bin} PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial} COST ${cost})
    endif()
  endforeach()
endfunction()

# The test programs' precompiled headers: the standard library headers and GoogleTest and GoogleMock.
# A program whose sources make one unity batch has none: its one compile reads the headers once
# anyway, and the header made first cost more than it saved (gcc: 5 s more a program, clang: 2 s).
function(engine_test_precompiled_headers)
  get_property(libs GLOBAL PROPERTY ENGINE_LIBRARY_LIST)
  foreach(lib IN LISTS libs)
    if(TARGET test_${lib})
      # A program linked from another build's objects compiles nothing.
      get_target_property(linked_objects test_${lib} ENGINE_TEST_OBJECTS_LINKED)
      if(linked_objects)
        continue()
      endif()
      if(CMAKE_UNITY_BUILD)
        get_target_property(sources test_${lib} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(CMAKE_UNITY_BUILD_BATCH_SIZE EQUAL 0 OR count LESS_EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE)
          continue()
        endif()
      endif()
      target_precompile_headers(test_${lib} PRIVATE ${ENGINE_PRECOMPILED_STD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
  endforeach()
endfunction()

# One Google Benchmark binary per library, from bench/<folder>/*.cpp (bench_<library>); the target
# "benchmarks" builds them all.
function(engine_benchmarks)
  find_package(benchmark REQUIRED)
  add_custom_target(benchmarks)
  get_property(libs GLOBAL PROPERTY ENGINE_LIBRARY_LIST)
  foreach(lib IN LISTS libs)
    get_property(folder GLOBAL PROPERTY ENGINE_LIBRARY_FOLDER_${lib})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/${folder}/*.cpp")
    if(sources)
      add_executable(bench_${lib} ${sources})
      get_property(target GLOBAL PROPERTY ENGINE_LIBRARY_TARGET_${lib})
      target_link_libraries(bench_${lib} PRIVATE ${target} benchmark::benchmark benchmark::benchmark_main)
      add_dependencies(benchmarks bench_${lib})
    endif()
  endforeach()
endfunction()

# The fuzz targets (ENGINE_FUZZ, with clang): tests/fuzz/fuzz_<name>.cpp, each built with libFuzzer
# against the library that reads its input, and MakeFuzzSeeds, which writes their seeds through the
# engine's writers and from the sample game; each program of the engine has its own name table (the
# logo library, the defaults file, the string tables and the name table's own target need none). The
# target "fuzz" builds them all.
# ENGINE_FUZZ_COMPILE_OPTIONS are added to the fuzz targets' own code (the libraries, which do the
# work, keep theirs): test.sh's short runs compile it unoptimised, tools/fuzz.sh's long runs as the
# libraries.
set(ENGINE_FUZZ_COMPILE_OPTIONS "" CACHE STRING "Compile options of the fuzz targets' own code")
function(engine_fuzz_targets)
  add_custom_target(fuzz)
  foreach(entry archive:resource meta_stream:meta meta_stream_enciphered:meta property_set:resource
                version_file:meta save_game:resource enciphered_script:script texture:world mesh:world
                animation:world dialog:world script_text:world scene:world sound:world
                input_mapper:script rules:script plist:Elements:plain strings:platform_Cocoa:plain
                name_table:meta:plain logo:logo:plain converters:contenttools MakeFuzzSeeds:soundtools)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 lib)
    list(LENGTH entry fields)
    # The converters' fonts need FreeType, as ConvertContent does.
    if(name STREQUAL "converters" AND NOT TARGET ConvertContent)
      continue()
    endif()
    if(name STREQUAL "MakeFuzzSeeds")
      set(bin ${name})
    else()
      set(bin fuzz_${name})
    endif()
    add_executable(${bin} ${CMAKE_SOURCE_DIR}/tests/fuzz/${bin}.cpp)
    target_link_libraries(${bin} PRIVATE ${lib})
    target_compile_options(${bin} PRIVATE ${ENGINE_FUZZ_COMPILE_OPTIONS})
    if(NOT bin STREQUAL "MakeFuzzSeeds")
      target_link_options(${bin} PRIVATE -fsanitize=fuzzer)
    endif()
    if(fields EQUAL 2)
      engine_name_table(${bin} ${CMAKE_BINARY_DIR}/${bin}.nametable.dat)
      target_compile_definitions(${bin} PRIVATE FUZZ_NAME_TABLE="${CMAKE_BINARY_DIR}/${bin}.nametable.dat")
    endif()
    add_dependencies(fuzz ${bin})
  endforeach()
  # The seeds of the world's readers start from the sample game's files; the logo's seeds need the
  # logo library, which cannot share a program with the engine.
  target_link_libraries(MakeFuzzSeeds PRIVATE Elements)
  if(TARGET fuzz_converters)
    target_link_libraries(fuzz_converters PRIVATE soundtools)
  endif()
  target_compile_definitions(MakeFuzzSeeds PRIVATE SAMPLE_FOLDER="${CMAKE_SOURCE_DIR}/sample")
endfunction()
