# The fuzz targets, one line each: name, source (in tests/fuzz), libraries. A name is all a target
# has: the program is fuzz_<name>, its seed corpus tests/fuzz/corpus/<name>, and scripts/fuzz <name>
# runs the one on a copy of the other. The fuzz flavour builds each target for libFuzzer and the test
# flavour replays its corpus; both read this list.
set(TAVRIN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# tavrin_fuzz_targets(add): calls add(name source LIBS libs...) for every target.
macro(tavrin_fuzz_targets add)
  cmake_language(CALL ${add} stream FuzzStream.cpp LIBS transport)
  cmake_language(CALL ${add} name FuzzNameAnswer.cpp LIBS model)
  cmake_language(CALL ${add} control FuzzControl.cpp LIBS model platform_fakes)
  cmake_language(CALL ${add} file FuzzFile.cpp LIBS model platform_fakes)
  cmake_language(CALL ${add} discover FuzzDiscoverServer.cpp LIBS device platform_fakes)
  cmake_language(CALL ${add} connectsrv FuzzConnectServer.cpp LIBS device platform_fakes)
  cmake_language(CALL ${add} downloadsrv FuzzDownloadServer.cpp LIBS device platform_fakes)
  cmake_language(CALL ${add} colorfile FuzzColorFile.cpp LIBS common)
  cmake_language(CALL ${add} camgroups FuzzCameraGroups.cpp LIBS files)
  cmake_language(CALL ${add} scenefile FuzzSceneFile.cpp LIBS model)
  cmake_language(CALL ${add} hexfile FuzzHexFile.cpp LIBS hardware)
  cmake_language(CALL ${add} hiddescriptor FuzzHidDescriptor.cpp LIBS platform)
  cmake_language(CALL ${add} surfaceframes FuzzSurfaceFrames.cpp LIBS platform)
  cmake_language(CALL ${add} netconfig FuzzNetconfig.cpp LIBS settings platform_fakes)
  cmake_language(CALL ${add} tally FuzzTally.cpp LIBS automation)
endmacro()

# tavrin_fuzz_corpus(name out): sets out to the target's seed corpus; a target without one stops the
# configuration, since scripts/fuzz could not start it.
function(tavrin_fuzz_corpus name out)
  set(corpus ${TAVRIN_FUZZ_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus ${corpus}")
  endif()
  set(${out} ${corpus} PARENT_SCOPE)
endfunction()
