# The recorder window on a mixer and a recorder of the test's own, with the
# alarms on a clock the test sets; the format rule and the presets.
lorimel_qtest(recorder_test_formrecording SOURCES test_formrecording.cpp
  LINK lorimel_recorderwindow lorimel_testwidgets)
# Its mixer tests use the control device whose capture source is a list.
target_compile_definitions(recorder_test_formrecording PRIVATE
  LORIMEL_VANISHING_CTL="$<TARGET_FILE:recorder_vanishingctl>")
add_dependencies(recorder_test_formrecording recorder_vanishingctl)
# Closing the program while the recorder records or waits for its time.
lorimel_qtest(recorder_test_recorderquit SOURCES test_recorderquit.cpp
  LINK lorimel_app lorimel_testwidgets)
# Opened from the main window on a real display: an X server and a
# headless Wayland compositor (with-weston.sh).
lorimel_qtest(recorder_test_recorderopen SOURCES test_recorderopen.cpp
  LINK lorimel_app lorimel_testwidgets XVFB)
set_tests_properties(recorder_test_recorderopen PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
add_test(NAME recorder_test_recorderopen_wayland
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/app/with-weston.sh
          $<TARGET_FILE:recorder_test_recorderopen>)
set_tests_properties(recorder_test_recorderopen_wayland PROPERTIES TIMEOUT 300)
