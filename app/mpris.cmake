# Desktop media controls: the player answers the session bus's media-player
# interface, so media keys and desktop widgets work on every desktop.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_sources(lorimel_app PRIVATE mpris.cpp mpris.h)
target_link_libraries(lorimel_app PUBLIC Qt6::DBus)
