/*
 * Turns Qt key sequences into X11 keysyms and modifier masks, grabs them on every root window
 * through xcb, and watches native events so that a grabbed press becomes a queued triggered()
 * signal. TX11KeySymbols owns the xcb keysym table and finds the keycodes that give a symbol.
 * TX11HotKeyBackend keeps one TGrab per registered sequence, with a user count, and grabs each
 * keycode in every NumLock/CapsLock combination. Register() must come before presses can match,
 * and it stores the lock mask that KeyPressed() strips from the state. The constructor installs
 * the event filter and the destructor removes it, then ungrabs whatever is still held.
 */
#include "platform/x11hotkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// One row of kSpecialKeys; it is read only by the linear scan in KeySymOf().
struct TKeySymOf {
    Qt::Key key;
    std::uint32_t keysym;
};

// Keys outside the printable Latin-1 range, with the symbols X11 gives them.
constexpr std::array kSpecialKeys{
    TKeySymOf{Qt::Key_Escape, 0xff1b},         TKeySymOf{Qt::Key_Tab, 0xff09},
    TKeySymOf{Qt::Key_Backtab, 0xfe20},        TKeySymOf{Qt::Key_Backspace, 0xff08},
    TKeySymOf{Qt::Key_Return, 0xff0d},         TKeySymOf{Qt::Key_Enter, 0xff8d},
    TKeySymOf{Qt::Key_Insert, 0xff63},         TKeySymOf{Qt::Key_Delete, 0xffff},
    TKeySymOf{Qt::Key_Pause, 0xff13},          TKeySymOf{Qt::Key_Print, 0xff61},
    TKeySymOf{Qt::Key_SysReq, 0xff15},         TKeySymOf{Qt::Key_Clear, 0xff0b},
    TKeySymOf{Qt::Key_Home, 0xff50},           TKeySymOf{Qt::Key_End, 0xff57},
    TKeySymOf{Qt::Key_Left, 0xff51},           TKeySymOf{Qt::Key_Up, 0xff52},
    TKeySymOf{Qt::Key_Right, 0xff53},          TKeySymOf{Qt::Key_Down, 0xff54},
    TKeySymOf{Qt::Key_PageUp, 0xff55},         TKeySymOf{Qt::Key_PageDown, 0xff56},
    TKeySymOf{Qt::Key_Menu, 0xff67},           TKeySymOf{Qt::Key_Help, 0xff6a},
    TKeySymOf{Qt::Key_MediaPlay, 0x1008ff14},  TKeySymOf{Qt::Key_MediaTogglePlayPause, 0x1008ff14},
    TKeySymOf{Qt::Key_MediaStop, 0x1008ff15},  TKeySymOf{Qt::Key_MediaPrevious, 0x1008ff16},
    TKeySymOf{Qt::Key_MediaNext, 0x1008ff17},  TKeySymOf{Qt::Key_MediaPause, 0x1008ff31},
    TKeySymOf{Qt::Key_VolumeDown, 0x1008ff11}, TKeySymOf{Qt::Key_VolumeMute, 0x1008ff12},
    TKeySymOf{Qt::Key_VolumeUp, 0x1008ff13},
};

constexpr std::uint32_t kNumLockSym = 0xff7f;
// KeySymOf() relies on both the Qt function keys and their X11 symbols running on consecutively
// from F1, for this many keys.
constexpr int kFunctionKeys = 35;
constexpr std::uint32_t kF1Sym = 0xffbe;

// The order of the tests matters: the Latin-1 capitals must be caught before the pass-through
// range below, which also covers them. For example, Qt::Key_C gives 'a' + 2 = 'c', and a key of
// 0xc9 gives 0xc9 + 0x20 = 0xe9.
std::optional<std::uint32_t> KeySymOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(key - Qt::Key_A + 'a');
    // Latin-1 capitals: X11 names the key by its small letter (0xd7 is
    // the multiplication sign, which has no small form).
    if (key >= 0xc0 && key <= 0xde && key != 0xd7)
        return std::uint32_t(key + 0x20);
    // The remaining printable values are used as the keysym unchanged.
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return std::uint32_t(key);
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return std::uint32_t(kF1Sym + (key - Qt::Key_F1));
    // The first row with an equal key wins. Two rows may give one keysym, which is why Ungrab()
    // asks SharedWithOther().
    for (const TKeySymOf& entry : kSpecialKeys)
        if (entry.key == key)
            return entry.keysym;
    // A key with no X11 form makes X11KeyFor() and therefore Register() refuse it.
    return std::nullopt;
}

// xcb replies and error structures are allocated with malloc, so they must be released with free.
struct TFreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using TReply = std::unique_ptr<T, TFreeReply>;

} // namespace

// Only the first combination of the sequence is used; any later chord is ignored. Alt maps to Mod1
// and Meta to Mod4; Keypad and other modifiers are dropped. Example: Ctrl+Shift+P gives keysym 'p'
// with the Shift and Control masks.
std::optional<TX11Key> X11KeyFor(const QKeySequence& key) {
    if (key.isEmpty())
        return std::nullopt;
    const QKeyCombination combination = key[0];
    const std::optional<std::uint32_t> keysym = KeySymOf(combination.key());
    if (!keysym)
        return std::nullopt;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    TX11Key x11;
    x11.keysym = *keysym;
    if (mods & Qt::ShiftModifier)
        x11.modifiers |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        x11.modifiers |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        x11.modifiers |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier)
        x11.modifiers |= XCB_MOD_MASK_4;
    return x11;
}

void TX11KeySymbols::TFree::operator()(xcb_key_symbols_t* symbols) const {
    xcb_key_symbols_free(symbols);
}

// Without a connection the table stays null, so KeyCodes() returns nothing and Register() fails.
TX11KeySymbols::TX11KeySymbols(xcb_connection_t* connection)
    : m_symbols(connection ? xcb_key_symbols_alloc(connection) : nullptr) {}

// A keycode listed more than once is kept once, in the order of its first appearance.
std::vector<std::uint8_t> TX11KeySymbols::KeyCodes(std::uint32_t keysym) const {
    std::vector<std::uint8_t> codes;
    if (!m_symbols)
        return codes;
    // A list ending with XCB_NO_SYMBOL, or none when no key has the symbol.
    const TReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
    if (!list)
        return codes;
    for (const xcb_keycode_t* code = list.get(); *code != XCB_NO_SYMBOL; ++code)
        if (std::find(codes.begin(), codes.end(), *code) == codes.end())
            codes.push_back(*code);
    return codes;
}

TX11HotKeyBackend::TX11HotKeyBackend(xcb_connection_t* connection, QObject* parent)
    : IHotKeyBackend(parent), m_connection(connection), m_symbols(connection) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11HotKeyBackend::~TX11HotKeyBackend() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // The connection closes with the application; grabs die with it.
    if (!qGuiApp || !m_connection || xcb_connection_has_error(m_connection))
        return;
    // At teardown every grab goes, so SharedWithOther() is not asked.
    const std::vector<std::uint32_t> roots = Roots();
    for (const TGrab& grab : m_grabs)
        for (std::uint32_t root : roots)
            for (std::uint8_t code : grab.keyCodes)
                for (std::uint16_t locks : grab.lockSets)
                    xcb_ungrab_key(m_connection, code, root, grab.modifiers | locks);
    xcb_flush(m_connection);
}

// There is one root per screen of the setup. The result is empty when the connection has failed,
// which also makes Register() fail.
std::vector<std::uint32_t> TX11HotKeyBackend::Roots() const {
    std::vector<std::uint32_t> roots;
    if (!m_connection || xcb_connection_has_error(m_connection))
        return roots;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem;
         xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

// Finds the modifier row that holds a NumLock keycode and returns its bit. For example, a match in
// row 4 gives 1 << 4 = 0x10. It returns 0 when no key gives NumLock or the mapping cannot be read.
std::uint16_t TX11HotKeyBackend::NumLockMask() const {
    const std::vector<std::uint8_t> numLock = m_symbols.KeyCodes(kNumLockSym);
    if (numLock.empty())
        return 0;
    const TReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!mapping)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    const int total = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int j = 0; j < perModifier; ++j) {
            const int at = modifier * perModifier + j;
            // at < total keeps the read inside the reply, and a zero marks an unused slot.
            if (at < total && codes[at] != 0 &&
                std::find(numLock.begin(), numLock.end(), codes[at]) != numLock.end())
                return std::uint16_t(1u << modifier);
        }
    return 0;
}

// True when a grab still in m_grabs presses the same keycode with exactly this full mask. Callers
// ask only about grabs that are not in the list, so a grab never matches itself.
bool TX11HotKeyBackend::SharedWithOther(std::uint8_t keyCode, std::uint16_t modifiers) const {
    for (const TGrab& other : m_grabs) {
        if (std::find(other.keyCodes.begin(), other.keyCodes.end(), keyCode) ==
            other.keyCodes.end())
            continue;
        for (std::uint16_t locks : other.lockSets)
            if ((other.modifiers | locks) == modifiers)
                return true;
    }
    return false;
}

void TX11HotKeyBackend::Ungrab(const TGrab& grab) {
    for (std::uint32_t root : Roots())
        for (std::uint8_t code : grab.keyCodes)
            for (std::uint16_t locks : grab.lockSets) {
                const std::uint16_t modifiers = grab.modifiers | locks;
                // Two keys with one X11 form (media play and play/pause)
                // share the grab: the one still registered keeps it.
                if (!SharedWithOther(code, modifiers))
                    xcb_ungrab_key(m_connection, code, root, modifiers);
            }
    xcb_flush(m_connection);
}

// A sequence that is already registered only gains a user; the X server is not asked again.
bool TX11HotKeyBackend::Register(const QKeySequence& key) {
    for (TGrab& grab : m_grabs)
        if (grab.key == key) {
            ++grab.users;
            return true;
        }
    const std::vector<std::uint32_t> roots = Roots();
    const std::optional<TX11Key> x11 = X11KeyFor(key);
    if (!x11 || roots.empty())
        return false;
    TGrab grab;
    grab.key = key;
    grab.modifiers = x11->modifiers;
    grab.keyCodes = m_symbols.KeyCodes(x11->keysym);
    if (grab.keyCodes.empty())
        return false; // no key of this keyboard gives the symbol
    // NumLock and CapsLock change the modifier state of every press: the key
    // is grabbed in each of their four combinations.
    const std::uint16_t numLock = NumLockMask();
    // Recomputed on each registration and kept for KeyPressed(). When NumLock is on no key,
    // numLock is 0 and the four sets collapse to {0, Lock}.
    m_lockMask = std::uint16_t(numLock | XCB_MOD_MASK_LOCK);
    for (std::uint16_t locks : {std::uint16_t(0), numLock, std::uint16_t(XCB_MOD_MASK_LOCK),
                                std::uint16_t(numLock | XCB_MOD_MASK_LOCK)})
        if (std::find(grab.lockSets.begin(), grab.lockSets.end(), locks) == grab.lockSets.end())
            grab.lockSets.push_back(locks);

    struct TPending {
        std::uint32_t root;
        std::uint8_t code;
        std::uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    // All grab requests go out before any is checked, so their round trips overlap.
    std::vector<TPending> pending;
    for (std::uint32_t root : roots)
        for (std::uint8_t code : grab.keyCodes)
            for (std::uint16_t locks : grab.lockSets) {
                const std::uint16_t modifiers = grab.modifiers | locks;
                pending.push_back({root, code, modifiers,
                                   xcb_grab_key_checked(m_connection, 0, root, modifiers, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
    // Every grab is checked: a combination another client holds answers
    // BadAccess, and the key then stays with that client altogether.
    bool refused = false;
    std::vector<TPending> taken;
    for (const TPending& p : pending) {
        if (TReply<xcb_generic_error_t> error{xcb_request_check(m_connection, p.cookie)})
            refused = true;
        else
            taken.push_back(p);
    }
    // All or nothing: the combinations already taken are released, except those another grab still
    // needs, and the grab is not recorded.
    if (refused) {
        for (const TPending& p : taken)
            if (!SharedWithOther(p.code, p.modifiers))
                xcb_ungrab_key(m_connection, p.code, p.root, p.modifiers);
        xcb_flush(m_connection);
        return false;
    }
    grab.users = 1;
    m_grabs.push_back(std::move(grab));
    return true;
}

void TX11HotKeyBackend::Unregister(const QKeySequence& key) {
    const auto it = std::find_if(m_grabs.begin(), m_grabs.end(),
                                 [&](const TGrab& grab) { return grab.key == key; });
    // The X grab goes only with the last user.
    if (it == m_grabs.end() || --it->users > 0)
        return;
    const TGrab removed = std::move(*it);
    // The grab is erased before Ungrab() so that SharedWithOther() cannot count it.
    m_grabs.erase(it);
    Ungrab(removed);
}

bool TX11HotKeyBackend::IsRegistered(const QKeySequence& key) const {
    return std::any_of(m_grabs.begin(), m_grabs.end(),
                       [&](const TGrab& grab) { return grab.key == key; });
}

bool TX11HotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
    if (!message || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client and is masked off.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        return KeyPressed(press->event, press->detail, press->state, press->time);
    }
    case XCB_KEY_RELEASE: {
        const auto* release = static_cast<const xcb_key_release_event_t*>(message);
        if (release->detail == m_heldKeyCode)
            m_heldKeyCode = 0;
        // The last release is remembered so that KeyPressed() can recognise autorepeat.
        m_releasedKeyCode = release->detail;
        m_releaseTime = release->time;
        return false;
    }
    // Refreshing the table only affects keycodes looked up later; existing grabs keep the keycodes
    // they were made with.
    case XCB_MAPPING_NOTIFY: {
        auto* mapping = static_cast<xcb_mapping_notify_event_t*>(message);
        xcb_refresh_keyboard_mapping(m_symbols.get(), mapping);
        return false; // the application follows the new mapping too
    }
    default:
        return false;
    }
}

bool TX11HotKeyBackend::KeyPressed(std::uint32_t window, std::uint8_t keyCode, std::uint16_t state,
                                   std::uint32_t time) {
    // A grabbed press is reported to the root window; presses in the
    // application's own windows are the application's.
    const std::vector<std::uint32_t> roots = Roots();
    if (std::find(roots.begin(), roots.end(), window) == roots.end())
        return false;
    // A press of a key still held, or one carrying the exact time of the last release of that key,
    // counts as a repeat.
    const bool repeat =
        keyCode == m_heldKeyCode || (keyCode == m_releasedKeyCode && time == m_releaseTime);
    m_heldKeyCode = keyCode;
    // Only the low eight modifier bits count, and the lock bits are removed so that the state
    // equals grab.modifiers. Example with NumLock as 0x10: Ctrl plus NumLock is 0x14, and 0x14 &
    // ~(0x10 | 0x02) = 0x04, which is Control.
    const std::uint16_t modifiers = std::uint16_t(state & 0xff & ~m_lockMask);
    QList<QKeySequence> matched;
    for (const TGrab& grab : m_grabs)
        if (grab.modifiers == modifiers &&
            std::find(grab.keyCodes.begin(), grab.keyCodes.end(), keyCode) != grab.keyCodes.end())
            matched.append(grab.key);
    if (matched.isEmpty())
        return false;
    // Repeats are still consumed but emit nothing. Each sequence sharing the keycode and mask gets
    // its own signal.
    if (!repeat) {
        // Fired from the event loop rather than from inside the platform's
        // event dispatch: a handler may open windows or start playback.
        for (const QKeySequence& key : matched)
            QMetaObject::invokeMethod(
                this, [this, key] { emit triggered(key); }, Qt::QueuedConnection);
    }
    // Returning true keeps the grabbed press from reaching Qt.
    return true;
}
