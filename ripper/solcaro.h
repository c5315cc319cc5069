#pragma once
// The ripper library's entry points, with C linkage. Strings are
// zero-terminated UTF-8; the library copies them before it returns.
// Every call is made on the host's user-interface thread, inside the host's
// QApplication.
#ifdef __cplusplus
extern "C" {
#endif

#define SOLCARO_EXPORT __attribute__((visibility("default")))

// The build of this interface. A host takes a library only when the
// library's _SolcaroAbi answers the number the host was built with: a
// library of another build may lay out the same calls differently.
#define SOLCARO_ABI 1

SOLCARO_EXPORT int _SolcaroAbi(void);

// Creates, colours, translates and shows the ripper window; returns once it
// is shown. `onClose` (may be null) is called when the window's close
// button is pressed; the host then closes the window from _GetMainForm.
SOLCARO_EXPORT void _StartCdRipper(const char* colourSchemeFile, const char* languageName,
                                   void (*onClose)(void));
// The same window run modally; its result, or -1 when the start failed.
SOLCARO_EXPORT int _StartModalCdRipper(const char* colourSchemeFile, const char* languageName);
// The ripper window (a QWidget); null once it has been released.
SOLCARO_EXPORT void* _GetMainForm(void);
// Hide and show the ripper window again; its state stays.
SOLCARO_EXPORT void _Minimize(void);
SOLCARO_EXPORT void _Restore(void);

#ifdef __cplusplus
}
#endif
