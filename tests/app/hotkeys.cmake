# The main window's hotkey table and its actions, offscreen with the real
# engine; the same program under a real X server presses the keys while
# another program has the focus (that run needs the X11 platform even where
# the environment asks for another one).
lorimel_qtest(app_test_hotkeys SOURCES test_hotkeys.cpp
  LINK lorimel_app lorimel_testwidgets lorimel_testmedia)
lorimel_xvfb_run(xvfb)
add_test(NAME app_test_hotkeys_x11
  COMMAND ${xvfb} $<TARGET_FILE:app_test_hotkeys>
          keysFromAnotherProgram)
set_tests_properties(app_test_hotkeys_x11 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
  TIMEOUT 300)
