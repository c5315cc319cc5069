# The output names of a ripping run (Qt Core) and their confirmation window
# (Widgets). Both are static and position-independent: the ripper library
# links them, and so do their tests. A fuzz tree includes this file on its
# own for the names' fuzz target.
lorimel_library(lorimel_ripnames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/outputnames.cpp ${CMAKE_CURRENT_LIST_DIR}/outputnames.h
  PUBLIC_LINK lorimel_support Qt6::Core)

if(LORIMEL_FUZZ)
  lorimel_fuzzer(fuzz_outputnames SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_outputnames.cpp
    LINK lorimel_ripnames)
  return()
endif()

lorimel_library(lorimel_riplistfiles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formlistafiles.cpp ${CMAKE_CURRENT_LIST_DIR}/formlistafiles.h
  PUBLIC_LINK lorimel_ripnames lorimel_scheme lorimel_toolkit lorimel_support Qt6::Widgets)
