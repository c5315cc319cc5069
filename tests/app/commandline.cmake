# --help and --version of the real program, and that they start nothing.
lorimel_qtest(app_test_commandline SOURCES test_commandline.cpp LINK lorimel_platform)
target_compile_definitions(app_test_commandline PRIVATE
  LORIMEL_EXECUTABLE="$<TARGET_FILE:lorimel>" LORIMEL_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(app_test_commandline lorimel)
