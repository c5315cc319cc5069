# The real program ends in order on SIGTERM, SIGINT and SIGHUP, in every
# state (a video plays with the real video output, under an X server).
lorimel_qtest(app_test_signals SOURCES test_signals.cpp LINK lorimel_testmedia XVFB)
target_compile_definitions(app_test_signals PRIVATE LORIMEL_EXECUTABLE="$<TARGET_FILE:lorimel>")
add_dependencies(app_test_signals lorimel)
# The tag reader's and the video surface's libraries are loaded by their
# first use only, from the program's folder.
# The encoder download's library is opened by the download window alone,
# and one that cannot serve (missing, of another build) is reported.
lorimel_qtest(app_test_ondemandlibraries SOURCES test_ondemandlibraries.cpp
  LINK lorimel_app lorimel_testwidgets lorimel_testmedia XVFB)
target_compile_definitions(app_test_ondemandlibraries PRIVATE
  LORIMEL_EXECUTABLE="$<TARGET_FILE:lorimel>")
add_library(LorimelOtherBuild SHARED otherbuild.c)
set_target_properties(LorimelOtherBuild PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
add_dependencies(app_test_ondemandlibraries lorimel LorimelTags LorimelVideo LorimelDownload
                 LorimelSound LorimelOtherBuild)
