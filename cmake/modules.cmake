# eng_module(name DEPS ...): a static library from engine/<name>/**.cpp.
function(eng_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/${name}/*.cpp)
  add_library(eng_${name} STATIC ${srcs} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(eng_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(eng_${name} PUBLIC ${M_DEPS})
endfunction()

# test_dir(dir LIBS ...): one gtest executable from tests/<dir>/*.cpp.
function(test_dir dir)
  cmake_parse_arguments(T "" "LABEL" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_fixture\\.cpp$")  # set-ups go to game_test_fixture
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${dir}")
  add_executable(${tname} ${srcs})
  target_include_directories(${tname} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # Tests compile at -O1 with line tables only: a third of the build, and they need no speed.
  target_compile_options(${tname} PRIVATE -O1 -g1)
  target_link_libraries(${tname} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(label unit)
  if(dir MATCHES "^engine/")
    set(label engine)
  endif()
  if(T_LABEL)
    set(label ${T_LABEL})
  endif()
  gtest_discover_tests(${tname} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
endfunction()

# bench_file(name LIBS ...): a Google Benchmark program from bench/<name>.cpp.
function(bench_file name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/bench/${name}.cpp)
    return()
  endif()
  add_executable(bench_${name} ${CMAKE_SOURCE_DIR}/bench/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
