# System-wide hotkeys grabbed on a real X server, keys pressed with xdotool.
# The test needs the X11 platform even where the environment asks for
# another one.
lorimel_qtest(platform_test_hotkeys SOURCES test_hotkeys.cpp otherx11client.h
  LINK lorimel_hotkeys XVFB)
set_tests_properties(platform_test_hotkeys PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
