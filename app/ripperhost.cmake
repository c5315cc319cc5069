# The CD ripper's hand-off: loads libSolcaro.so on demand (from the
# executable's folder, then the installed library folder) and offers the
# encoder download.
target_sources(lorimel_app PRIVATE ripperhost.cpp ripperhost.h)
target_link_libraries(lorimel_app PUBLIC lorimel_downloadhost lorimel_encodercheck)
