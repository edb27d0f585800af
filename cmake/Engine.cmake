# Helpers that keep the build one static library per source folder and one test binary per library.

set(ENGINE_LIBRARIES "" CACHE INTERNAL "")

# engine_library(<target> <folder> [WHOLE_ARCHIVE] [DEPS <targets>...])
# Builds every .cpp directly in <folder> (but main.cpp) into a static library. A folder without sources yet gives an
# interface library, so higher layers can name it before it is written. WHOLE_ARCHIVE is for a folder whose objects
# nothing refers to by name (static registration objects): the library is then <target>_archive, and whatever links
# <target> links every object of it.
function(engine_library target folder)
  cmake_parse_arguments(ARG "WHOLE_ARCHIVE" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  # A folder's main.cpp is a program's entry, not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources AND ARG_WHOLE_ARCHIVE)
    add_library(${target}_archive STATIC ${sources})
    target_include_directories(${target}_archive PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}_archive PUBLIC ${ARG_DEPS})
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  elseif(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY ENGINE_LIBRARY_LIST "${target}")
  set_property(GLOBAL PROPERTY ENGINE_LIBRARY_FOLDER_${target} "${folder}")
endfunction()

# One GoogleTest binary per library, from tests/<folder>/*.cpp, run by ctest whole in one process with
# its tests shuffled (GTEST_RANDOM_SEED in the environment fixes the order; the seed is printed), so
# every test must leave the process as it found it. ENGINE_TESTS_IN_OWN_PROCESS holds entries
# "<program>:<gtest filter>" for tests that need a fresh process: each such filter is a ctest entry of
# its own, left out of the whole program's run. ENGINE_SERIAL_TEST_BINARIES run alone (they read the
# shared X screen). Every program links tests/support/KeepGLDriver.cpp.
function(engine_tests)
  get_property(libs GLOBAL PROPERTY ENGINE_LIBRARY_LIST)
  foreach(lib IN LISTS libs)
    get_property(folder GLOBAL PROPERTY ENGINE_LIBRARY_FOLDER_${lib})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(tests AND NOT "test_${lib}" IN_LIST ENGINE_TEST_PROGRAMS_NOT_BUILT)
      set(bin test_${lib})
      add_executable(${bin} ${tests} ${CMAKE_SOURCE_DIR}/tests/support/KeepGLDriver.cpp)
      target_link_libraries(${bin} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main ${CMAKE_DL_LIBS})
      target_include_directories(${bin} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      # A whole program under the sanitizers takes minutes; those that start the whole game with a
      # window play whole sessions and run alone.
      set(serial FALSE)
      set(timeout 900)
      if(bin IN_LIST ENGINE_SERIAL_TEST_BINARIES)
        set(serial TRUE)
        set(timeout 2400)
      endif()
      set(alone "")
      set(index 0)
      foreach(entry IN LISTS ENGINE_TESTS_IN_OWN_PROCESS)
        string(FIND "${entry}" ":" colon)
        string(SUBSTRING "${entry}" 0 ${colon} entry_bin)
        if(entry_bin STREQUAL bin)
          math(EXPR start "${colon} + 1")
          string(SUBSTRING "${entry}" ${start} -1 filter)
          add_test(NAME ${bin}_alone_${index} COMMAND ${bin} --gtest_filter=${filter})
          set_tests_properties(${bin}_alone_${index} PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial})
          list(APPEND alone ${filter})
          math(EXPR index "${index} + 1")
        endif()
      endforeach()
      set(args --gtest_shuffle)
      if(alone)
        list(JOIN alone ":" excluded)
        list(APPEND args --gtest_filter=-${excluded})
      endif()
      add_test(NAME ${bin} COMMAND ${bin} ${args})
      set_tests_properties(${bin} PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial})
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
      target_link_libraries(bench_${lib} PRIVATE ${lib} benchmark::benchmark benchmark::benchmark_main)
      add_dependencies(benchmarks bench_${lib})
    endif()
  endforeach()
endfunction()

# The fuzz targets (ENGINE_FUZZ, with clang): tests/fuzz/fuzz_<name>.cpp, each built with libFuzzer
# against the library that reads its input, and MakeFuzzSeeds, which writes their seeds through the
# engine's writers; each program has its own name table. The target "fuzz" builds them all.
function(engine_fuzz_targets)
  add_custom_target(fuzz)
  foreach(entry archive:resource meta_stream:meta meta_stream_enciphered:meta property_set:resource
                version_file:meta save_game:resource enciphered_script:script MakeFuzzSeeds:script)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 lib)
    if(name STREQUAL "MakeFuzzSeeds")
      set(bin ${name})
    else()
      set(bin fuzz_${name})
    endif()
    add_executable(${bin} ${CMAKE_SOURCE_DIR}/tests/fuzz/${bin}.cpp)
    target_link_libraries(${bin} PRIVATE ${lib})
    if(NOT bin STREQUAL "MakeFuzzSeeds")
      target_link_options(${bin} PRIVATE -fsanitize=fuzzer)
    endif()
    engine_name_table(${bin} ${CMAKE_BINARY_DIR}/${bin}.nametable.dat)
    target_compile_definitions(${bin} PRIVATE FUZZ_NAME_TABLE="${CMAKE_BINARY_DIR}/${bin}.nametable.dat")
    add_dependencies(fuzz ${bin})
  endforeach()
endfunction()
