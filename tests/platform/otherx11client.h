#pragma once
// Another program on the same X server, for the tests of system-wide
// hotkeys: its own connection and a window of its own that can take the
// keyboard focus, see the keys that reach it and grab keys itself. Keys are
// pressed with xdotool, as a user would press them.
#include "platform/x11hotkeys.h"

#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class TOtherX11Client {
public:
    TOtherX11Client() : m_connection(xcb_connect(nullptr, nullptr)), m_symbols(Connection()) {
        if (!ok())
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
        m_root = screen->root;
        m_window = xcb_generate_id(Connection());
        const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, m_window, m_root, 300, 300, 120, 80,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        xcb_map_window(Connection(), m_window);
        xcb_flush(Connection());
    }
    ~TOtherX11Client() {
        if (ok()) {
            xcb_destroy_window(Connection(), m_window);
            xcb_flush(Connection());
        }
    }
    TOtherX11Client(const TOtherX11Client&) = delete;
    TOtherX11Client& operator=(const TOtherX11Client&) = delete;

    bool ok() const { return m_connection && !xcb_connection_has_error(Connection()); }
    xcb_connection_t* Connection() const { return m_connection.get(); }

    // Gives the keyboard focus to the window; true when the server agrees
    // that it has it.
    bool Focus() {
        if (!ok())
            return false;
        const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
            Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        if (TReply<xcb_generic_error_t> error{xcb_request_check(Connection(), cookie)})
            return false;
        return HasFocus();
    }
    bool HasFocus() const {
        const TReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr));
        return focus && focus->focus == m_window;
    }

    // Grabs the key on the root window with the lock bits added, as a
    // program holding a global shortcut does; true when the server grants it.
    bool Grab(const QKeySequence& key, std::uint16_t locks = 0) {
        return Each(key, locks, [&](xcb_keycode_t code, std::uint16_t modifiers) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(
                Connection(), 0, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            return !TReply<xcb_generic_error_t>{xcb_request_check(Connection(), cookie)};
        });
    }
    // Grabs the key in all four NumLock and CapsLock combinations: granted
    // only when no other client holds any of them.
    bool GrabAllLocks(const QKeySequence& key) {
        const std::uint16_t num = NumLockMask();
        return Grab(key) && Grab(key, num) && Grab(key, XCB_MOD_MASK_LOCK) &&
               Grab(key, std::uint16_t(num | XCB_MOD_MASK_LOCK));
    }
    void UngrabAll() {
        if (!ok())
            return;
        xcb_ungrab_key(Connection(), XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_flush(Connection());
    }

    // The modifier bit NumLock sets (0 when no modifier holds it).
    std::uint16_t NumLockMask() const {
        const std::vector<std::uint8_t> numLock = m_symbols.KeyCodes(0xff7f);
        const TReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
            Connection(), xcb_get_modifier_mapping(Connection()), nullptr));
        if (!mapping || numLock.empty())
            return 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int per = mapping->keycodes_per_modifier;
        for (int i = 0; i < 8 * per && i < xcb_get_modifier_mapping_keycodes_length(mapping.get());
             ++i)
            for (std::uint8_t code : numLock)
                if (codes[i] == code)
                    return std::uint16_t(1u << (i / per));
        return 0;
    }
    // The server's modifier and lock state now.
    std::uint16_t ModifierState() const {
        const TReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
            Connection(), xcb_query_pointer(Connection(), m_root), nullptr));
        return pointer ? pointer->mask : 0;
    }

    // Forgets the key presses received so far.
    void Drain() {
        while (TReply<xcb_generic_event_t> event{xcb_poll_for_event(Connection())}) {
        }
    }
    // Waits (bounded) for a press of the key's key code to reach the window.
    bool WaitKeyPress(const QKeySequence& key) {
        const std::optional<TX11Key> x11 = X11KeyFor(key);
        const std::vector<std::uint8_t> codes =
            x11 ? m_symbols.KeyCodes(x11->keysym) : std::vector<std::uint8_t>{};
        for (int i = 0; i < 500 && ok(); ++i) {
            while (TReply<xcb_generic_event_t> event{xcb_poll_for_event(Connection())}) {
                if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
                    continue;
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                for (std::uint8_t code : codes)
                    if (press->detail == code && press->event == m_window)
                        return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

private:
    struct TFree {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T> using TReply = std::unique_ptr<T, TFree>;
    struct TDisconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };

    template <class F> bool Each(const QKeySequence& key, std::uint16_t locks, F grab) {
        const std::optional<TX11Key> x11 = X11KeyFor(key);
        if (!ok() || !x11)
            return false;
        bool all = true;
        for (std::uint8_t code : m_symbols.KeyCodes(x11->keysym))
            all = grab(code, std::uint16_t(x11->modifiers | locks)) && all;
        return all;
    }

    std::unique_ptr<xcb_connection_t, TDisconnect> m_connection;
    TX11KeySymbols m_symbols; // after the connection: goes first
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

// Presses keys the way a user does (xdotool's names: "ctrl+alt+p",
// "Num_Lock"); true when xdotool ran and succeeded.
inline bool PressKeys(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// Turns a lock key (NumLock, CapsLock) on for its lifetime and off again
// afterwards, whatever the test's outcome.
class TLockOn {
public:
    TLockOn(TOtherX11Client& client, const QString& keyName, std::uint16_t mask)
        : m_keyName(keyName) {
        if (mask == 0 || keyName.isEmpty())
            return;
        if (!(client.ModifierState() & mask))
            m_pressed = PressKeys(keyName);
        m_on = (client.ModifierState() & mask) != 0;
    }
    ~TLockOn() {
        if (m_pressed)
            PressKeys(m_keyName);
    }
    TLockOn(const TLockOn&) = delete;
    TLockOn& operator=(const TLockOn&) = delete;
    bool on() const { return m_on; }

private:
    QString m_keyName;
    bool m_pressed = false;
    bool m_on = false;
};
