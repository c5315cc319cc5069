#pragma once
// The sound card's mixer as the recorder window uses it.
//
//     std::unique_ptr<IAudioMixer> mixer = CreateAlsaMixer();
//     combo->addItems(mixer->Destinations());        // may be empty
//     mixer->SelectDestination(0);
//     lines->addItems(mixer->Lines());
//     mixer->SelectLine(0);
//     bar->setValue(mixer->Volume()); mute->setChecked(mixer->Mute());
//
// Destinations are the places sound is recorded from: the "default" device
// (always, as the sound server may record where no card is listed) and
// every sound card. The lines of a destination are its capture
// controls (on ALSA the capture elements of the card's simple mixer, such as
// "Capture", "Mic" or "Line"). Volume and mute act on the selected line.
// Calls on a mixer with nothing selected are harmless: they read 0/false and
// change nothing. A machine without a sound card has no destinations; that
// is not an error. A line whose controls go away while the mixer is open (a
// USB microphone pulled out) stays in the list but reads 0/false, and
// changing it fails with a LastError() that says so; selecting the
// destination again lists what is left.
#include <QString>
#include <QStringList>

#include <memory>

class IAudioMixer {
public:
    virtual ~IAudioMixer() = default;

    // Names of the destinations, for a list; empty without a sound card.
    virtual QStringList Destinations() const = 0;
    // The capture device (an ALSA PCM name such as "default" or
    // "plughw:CARD=PCH") that records from a destination; empty for an
    // index out of range. Give it to IAudioRecorder::SetDevice.
    virtual QString DestinationDevice(int index) const = 0;
    // Selects a destination and reads its lines; the selected line becomes
    // 0 (or -1 when it has none). False with LastError() when the index is
    // out of range or the card's mixer cannot be opened (the destination is
    // then selected with no lines).
    virtual bool SelectDestination(int index) = 0;
    // The selected destination, -1 when none.
    virtual int Destination() const = 0;

    // The selected destination's line names, in the card's order.
    virtual QStringList Lines() const = 0;
    int LineCount() const { return int(Lines().size()); }
    // Selects the line that volume and mute act on; false for an index out
    // of range (the selection is then unchanged). The card's own choice of
    // what it records from stays as it is.
    virtual bool SelectLine(int index) = 0;
    // Makes the card record from the line: its capture switch where the
    // card records from one line of a group at a time, or the item of the
    // card's capture source list ("Capture Source", "Input Source") named
    // after it. True when done, and when the card has no such choice for
    // that line; false with LastError() when the card refused.
    virtual bool SelectSource(int index) {
        (void)index;
        return true;
    }
    // The line the card records from by such a choice; -1 when the card
    // has none, or it names no listed line.
    virtual int Source() const { return -1; }
    // The selected line, -1 when none.
    virtual int Line() const = 0;

    // The selected line's capture volume, 0-100 over the control's whole
    // range; 0 when it has none.
    virtual int Volume() const = 0;
    // Sets the volume (clamped to 0-100) on every channel of the line.
    virtual bool SetVolume(int percent) = 0;
    // True when the selected line does not record (its capture switch is
    // off); false when it has no switch.
    virtual bool Mute() const = 0;
    virtual bool SetMute(bool mute) = 0;

    // Why the last call that returned false failed; empty after success.
    virtual QString LastError() const = 0;
};

// The ALSA mixer: "default" and each card from the kernel's card list,
// their simple-mixer capture elements as lines. Made in the sound library
// (soundlibrary.h); when that cannot serve, a mixer without destinations
// whose LastError() gives the cause.
std::unique_ptr<IAudioMixer> CreateAlsaMixer();
// The ALSA mixer of one control device (a name the ALSA configuration
// defines, such as "hw:0") as the only destination, recorded from through
// the capture device of the same name.
std::unique_ptr<IAudioMixer> CreateAlsaMixer(const QString& device);
