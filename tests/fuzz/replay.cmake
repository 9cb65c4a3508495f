# Runs the fuzz targets over their saved corpora as plain tests, without libFuzzer.
# Included from tests/CMakeLists.txt; every fuzz target with a corpus is registered at the end.
set(TAVRIN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# tavrin_fuzz_replay(name source corpus_dir LIBS libs...)
# Builds ${name}_replay from the fuzz target's source (relative to tests/fuzz unless absolute) and
# FuzzReplay.cpp, and registers the test ${name}_replay over every file of tests/fuzz/corpus/<corpus_dir>.
function(tavrin_fuzz_replay name source corpus_dir)
  cmake_parse_arguments(R "" "" "LIBS" ${ARGN})
  if(NOT IS_ABSOLUTE "${source}")
    set(source ${TAVRIN_FUZZ_DIR}/${source})
  endif()
  add_executable(${name}_replay ${source} ${TAVRIN_FUZZ_DIR}/FuzzReplay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${R_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${TAVRIN_FUZZ_DIR}/corpus/${corpus_dir})
endfunction()

tavrin_fuzz_replay(fuzz_stream FuzzStream.cpp stream LIBS transport)
tavrin_fuzz_replay(fuzz_name FuzzNameAnswer.cpp name LIBS model)
tavrin_fuzz_replay(fuzz_control FuzzControl.cpp control LIBS model platform_fakes)
tavrin_fuzz_replay(fuzz_discover FuzzDiscoverServer.cpp discover LIBS device platform_fakes)
tavrin_fuzz_replay(fuzz_connectsrv FuzzConnectServer.cpp connectsrv LIBS device platform_fakes)
tavrin_fuzz_replay(fuzz_colorfile FuzzColorFile.cpp colors LIBS common)
tavrin_fuzz_replay(fuzz_camgroups FuzzCameraGroups.cpp groups LIBS files)
