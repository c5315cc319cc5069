#include "app/volumecontrol.h"

#include "recorder/soundlibrary.h"

#include <memory>

namespace {

class TInertVolumeControl final : public IVolumeControl {
public:
    int Volume() const override { return 0; }
    void SetVolume(int) override {}
};

// Opens the mixer at its first use. Reading the sound system's
// configuration costs several milliseconds, which the window's first
// appearance need not wait for: the bar takes its reading right after.
class TDeferredVolumeControl : public IVolumeControl {
public:
    int Volume() const override { return Control().Volume(); }
    void SetVolume(int percent) override { Control().SetVolume(percent); }

private:
    // The sound library's control, made there; inert when the library
    // cannot serve (as on a machine without a sound card).
    IVolumeControl& Control() const {
        if (!m_control) {
            if (const TSoundVolumeFn make = SoundVolumeEntry(nullptr))
                m_control.reset(make());
            if (!m_control)
                m_control = std::make_unique<TInertVolumeControl>();
        }
        return *m_control;
    }

    mutable std::unique_ptr<IVolumeControl> m_control;
};

} // namespace

std::unique_ptr<IVolumeControl> CreateSystemVolumeControl() {
    return std::make_unique<TDeferredVolumeControl>();
}
