#pragma once
// What the recorder window does with the sound card's mixer: choosing the
// destination and its line, and the line's volume and mute. The window
// shows what these return; tests drive them with a mixer of their own.
#include "recorder/audiomixer.h"

#include <QString>
#include <QStringList>

#include <memory>

// A line as the window shows it.
struct TMixerLineState {
    int volume = 0;
    bool mute = false;
};

// The lines of a destination just chosen: the one the card records from
// selected (else the first), and why there are none when its mixer could
// not be opened.
struct TMixerDestinationState {
    QStringList lines;
    int selected = -1;
    TMixerLineState line;
    QString error;
};

class TMixerController {
public:
    // Without a mixer (none could be made) it stands for a machine with no
    // sound card.
    explicit TMixerController(std::unique_ptr<IAudioMixer> mixer);

    QStringList Destinations() const;
    bool HasSoundCard() const { return !Destinations().isEmpty(); }
    // Selects the destination, reads its lines and selects the one the
    // card records from (else line 0); the card's choice is left as it is.
    TMixerDestinationState DestinationChange(int index);
    // The user chose a line (an index into the destination's lines): volume
    // and mute act on it from now on, and the card records from it. Empty
    // when done, else why not.
    QString SourceChange(int index);
    // Set the selected line's volume or mute flag: empty when done, else
    // why not (the line's controls went away, the card refused).
    QString VolumeChange(int percent);
    QString MuteChange(bool mute);
    // The selected line as it is now.
    TMixerLineState ReadLine() const;
    // The capture device of the selected destination; empty when none.
    QString Device() const;
    IAudioMixer* Mixer() const { return m_mixer.get(); }

private:
    std::unique_ptr<IAudioMixer> m_mixer;
};
