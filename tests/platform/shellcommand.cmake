# The desktop file associations, written into temporary XDG folders.
lorimel_qtest(platform_test_shellcommand SOURCES test_shellcommand.cpp LINK lorimel_platform)
