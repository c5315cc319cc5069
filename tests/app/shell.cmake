# The desktop's commands on files reaching the main window, with the real
# engine playing without sound or picture.
lorimel_qtest(app_test_shell SOURCES test_shell.cpp LINK lorimel_app lorimel_testmedia)
