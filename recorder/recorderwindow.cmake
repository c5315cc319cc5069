# The recorder window and its plain parts: the format lists, the presets,
# the mixer and recording controllers. Linked by the player (lorimel_app).
lorimel_library(lorimel_recorderwindow
  SOURCES formrecording.cpp formrecording.h mixercontroller.cpp mixercontroller.h
          recordingcontroller.cpp recordingcontroller.h recordingformat.cpp recordingformat.h
          recordingpresets.cpp recordingpresets.h levelbar.cpp levelbar.h
  PUBLIC_LINK lorimel_recordercore lorimel_toolkit lorimel_scheme lorimel_support)
