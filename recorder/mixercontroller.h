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

// The lines of a destination just chosen, the first one selected.
struct TMixerDestinationState {
    QStringList lines;
    TMixerLineState line;
};

class TMixerController {
public:
    // Without a mixer (none could be made) it stands for a machine with no
    // sound card.
    explicit TMixerController(std::unique_ptr<IAudioMixer> mixer);

    QStringList Destinations() const;
    bool HasSoundCard() const { return !Destinations().isEmpty(); }
    // Selects the destination, selects its line 0 and reads its lines.
    TMixerDestinationState DestinationChange(int index);
    // Selects the line (an index into the destination's lines) and reads
    // its mute flag and volume.
    TMixerLineState SourceChange(int index);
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
