# Desktop media controls: the player answers the session bus's media-player
# interface, so media keys and desktop widgets work on every desktop. The
# service reads the player's state and calls its commands through IMprisHost,
# which the main window implements.
find_package(Qt6 REQUIRED COMPONENTS DBus)
lorimel_library(lorimel_mpris
  SOURCES mpris.cpp mpris.h
  PUBLIC_LINK Qt6::Core Qt6::DBus)
