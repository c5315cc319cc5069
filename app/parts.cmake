# Self-contained pieces of the main window: the wave-output volume (made in
# the sound library, recorder/), the tray icon's quarters and pictures, the
# owner-drawn menus and the about box. Linked into lorimel_app.
lorimel_library(lorimel_appparts
  SOURCES volumecontrol.cpp volumecontrol.h trayquarters.cpp trayquarters.h
          menustyle.cpp menustyle.h aboutbox.cpp aboutbox.h
  PUBLIC_LINK lorimel_scheme lorimel_toolkit lorimel_recordercore)
