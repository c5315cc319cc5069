# (filled in by the hotkeys work)
