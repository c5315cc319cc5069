# A video's picture inside the video window, drawn by the real engine with
# Mesa's software OpenGL: under an X server and under a headless Wayland
# compositor that the test starts for itself (with-weston.sh).
find_package(Qt6 REQUIRED COMPONENTS OpenGLWidgets)
lorimel_qtest(app_test_videooutput SOURCES test_videooutput.cpp
  LINK lorimel_app lorimel_testmedia Qt6::OpenGLWidgets XVFB)
set_tests_properties(app_test_videooutput PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1")
add_test(NAME app_test_videooutput_wayland
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/with-weston.sh $<TARGET_FILE:app_test_videooutput>)
set_tests_properties(app_test_videooutput_wayland PROPERTIES TIMEOUT 600)
