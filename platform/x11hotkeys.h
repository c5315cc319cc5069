#pragma once
// System-wide keyboard shortcuts on X11: each key is grabbed on the root
// window, so that the X server hands it to the player whichever program has
// the keyboard focus.
#include "platform/hotkeys.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t; // as xcb_keysyms.h names it

// A key as X11 names it: the key symbol and the modifier bits (Shift,
// Control, Mod1 for Alt, Mod4 for Meta) that must be held with it.
struct TX11Key {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    bool operator==(const TX11Key&) const = default;
};

// The X11 form of the first key of a sequence; none for an empty sequence
// or a key X11 has no symbol for.
std::optional<TX11Key> X11KeyFor(const QKeySequence& key);

// Owns the client-side copy of the keyboard mapping of one connection.
class TX11KeySymbols {
public:
    explicit TX11KeySymbols(xcb_connection_t* connection);
    TX11KeySymbols(TX11KeySymbols&&) noexcept = default;
    TX11KeySymbols& operator=(TX11KeySymbols&&) noexcept = default;

    xcb_key_symbols_t* get() const { return m_symbols.get(); }
    // The key codes that produce the symbol (any shift level).
    std::vector<std::uint8_t> KeyCodes(std::uint32_t keysym) const;

private:
    struct TFree {
        void operator()(xcb_key_symbols_t* symbols) const;
    };
    std::unique_ptr<xcb_key_symbols_t, TFree> m_symbols;
};

// Grabs the registered keys on every root window of the connection, with and
// without NumLock and CapsLock, and reads their presses through the
// application's native event filter. A key another client holds cannot be
// grabbed: Register gives false and leaves nothing grabbed. The connection
// must be the one whose events the application's event loop reads (Qt's own).
class TX11HotKeyBackend : public IHotKeyBackend, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TX11HotKeyBackend(xcb_connection_t* connection, QObject* parent = nullptr);
    ~TX11HotKeyBackend() override;

    bool Register(const QKeySequence& key) override;
    void Unregister(const QKeySequence& key) override;
    bool IsRegistered(const QKeySequence& key) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // One grabbed key with every key code and lock combination taken for it.
    struct TGrab {
        QKeySequence key;
        std::uint16_t modifiers = 0;
        std::vector<std::uint8_t> keyCodes;
        std::vector<std::uint16_t> lockSets;
        int users = 0;
    };

    std::uint16_t NumLockMask() const;
    void Ungrab(const TGrab& grab);
    // True when a registered grab takes this key code with these modifiers.
    bool SharedWithOther(std::uint8_t keyCode, std::uint16_t modifiers) const;
    std::vector<std::uint32_t> Roots() const;
    // A press reported to `window`; true when it was a registered key's.
    bool KeyPressed(std::uint32_t window, std::uint8_t keyCode, std::uint16_t state,
                    std::uint32_t time);

    xcb_connection_t* m_connection;
    TX11KeySymbols m_symbols;
    std::vector<TGrab> m_grabs;
    // Lock bits ignored when a press is matched: NumLock's and CapsLock's.
    std::uint16_t m_lockMask = 0;
    // Held keys repeat while held: only the first press counts. X11 repeats
    // either as further presses or as release and press with one time stamp.
    std::uint8_t m_heldKeyCode = 0;
    std::uint8_t m_releasedKeyCode = 0;
    std::uint32_t m_releaseTime = 0;
};
