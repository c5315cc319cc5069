# The recorder window on a mixer and a recorder of the test's own, with the
# alarms on a clock the test sets; the format rule and the presets.
lorimel_qtest(recorder_test_formrecording SOURCES test_formrecording.cpp
  LINK lorimel_recorderwindow lorimel_testwidgets)
