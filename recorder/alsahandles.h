#pragma once
// Move-only owners of the ALSA handles the recorder opens.
#include <alsa/asoundlib.h>

#include "support/systemerrortext.h"

#include <QString>

#include <utility>

template <class T, int (*CloseFn)(T*)> class TAlsaHandle {
public:
    TAlsaHandle() = default;
    explicit TAlsaHandle(T* handle) : m_handle(handle) {}
    ~TAlsaHandle() { Reset(); }
    TAlsaHandle(TAlsaHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    TAlsaHandle& operator=(TAlsaHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    TAlsaHandle(const TAlsaHandle&) = delete;
    TAlsaHandle& operator=(const TAlsaHandle&) = delete;

    T* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset() {
        if (m_handle)
            CloseFn(std::exchange(m_handle, nullptr));
    }

private:
    T* m_handle = nullptr;
};

using TPcmHandle = TAlsaHandle<snd_pcm_t, snd_pcm_close>;
using TAlsaMixerHandle = TAlsaHandle<snd_mixer_t, snd_mixer_close>;

// ALSA's negative error code as a cause: a system error number in the
// language in force, ALSA's own errors as ALSA words them.
inline QString AlsaCause(int code) {
    if (code < 0 && -code < SND_ERROR_BEGIN)
        return SystemErrorText(-code);
    return QString::fromLocal8Bit(snd_strerror(code));
}

// "what: the cause of code".
inline QString AlsaErrorText(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, AlsaCause(code));
}
