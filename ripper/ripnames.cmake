# The output names of a ripping run (Qt Core) and their confirmation window
# (Widgets). Both are static and position-independent: the ripper library
# links them, and so do their tests.
lorimel_library(lorimel_ripnames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/outputnames.cpp ${CMAKE_CURRENT_LIST_DIR}/outputnames.h
  PUBLIC_LINK Qt6::Core)

lorimel_library(lorimel_riplistfiles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formlistafiles.cpp ${CMAKE_CURRENT_LIST_DIR}/formlistafiles.h
  PUBLIC_LINK lorimel_ripnames lorimel_scheme lorimel_toolkit lorimel_support Qt6::Widgets)
