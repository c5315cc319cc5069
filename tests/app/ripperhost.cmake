# The ripper hand-off in the real main window, with the real libSolcaro.so
# and two broken stand-ins for it (each named libSolcaro.so in a folder of
# its own).
foreach(variant NO_START NO_GETFORM OTHER_ABI)
  string(TOLOWER ${variant} folder)
  add_library(fakeripper_${folder} SHARED fakeripper.c)
  target_compile_definitions(fakeripper_${folder} PRIVATE FAKE_${variant})
  target_include_directories(fakeripper_${folder} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(fakeripper_${folder} PROPERTIES OUTPUT_NAME Solcaro
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/fakeripper/${folder}")
endforeach()
lorimel_qtest(app_test_ripperhost SOURCES test_ripperhost.cpp
  LINK lorimel_app lorimel_testwidgets lorimel_testcdimage)
add_dependencies(app_test_ripperhost Solcaro fakeripper_no_start fakeripper_no_getform
  fakeripper_other_abi
  lorimel-encodercheck badlame_two badlame_unresolved badlame_crash)
