# Runs the fuzz targets over their seed corpora as plain tests, without libFuzzer.
# Included from tests/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# tavrin_fuzz_replay(name source LIBS libs...)
# Builds fuzz_${name}_replay from the fuzz target's source and FuzzReplay.cpp, and registers the
# test fuzz_${name}_replay over every file of the target's seed corpus.
function(tavrin_fuzz_replay name source)
  cmake_parse_arguments(R "" "" "LIBS" ${ARGN})
  tavrin_fuzz_corpus(${name} corpus)
  set(program fuzz_${name}_replay)
  add_executable(${program} ${TAVRIN_FUZZ_DIR}/${source} ${TAVRIN_FUZZ_DIR}/FuzzReplay.cpp)
  target_link_libraries(${program} PRIVATE ${R_LIBS})
  add_test(NAME ${program} COMMAND ${program} ${corpus})
endfunction()

tavrin_fuzz_targets(tavrin_fuzz_replay)
