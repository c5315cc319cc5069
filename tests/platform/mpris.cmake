# The desktop media controls, on a private session bus that dbus-run-session
# starts for the test alone and ends with it; headless like the other window
# tests. Outside such a bus the test program skips what needs one.
find_program(LORIMEL_DBUS_RUN_SESSION dbus-run-session REQUIRED)
add_executable(platform_test_mpris test_mpris.cpp)
_lorimel_test_target(platform_test_mpris)
target_link_libraries(platform_test_mpris PRIVATE Qt6::Test lorimel_testcommon lorimel_app
                      lorimel_testwidgets lorimel_testmedia)
add_test(NAME platform_test_mpris
         COMMAND ${LORIMEL_DBUS_RUN_SESSION} -- $<TARGET_FILE:platform_test_mpris>)
set_tests_properties(platform_test_mpris PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                     TIMEOUT 300)
