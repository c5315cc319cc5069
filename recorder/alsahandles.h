#pragma once
// Move-only owners of the ALSA handles the recorder opens.
#include <alsa/asoundlib.h>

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

// "what: ALSA's text for code".
inline QString AlsaErrorText(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(snd_strerror(code)));
}
