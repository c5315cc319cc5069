#include "recorder/audiomixer.h"

#include "recorder/alsahandles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct TDestination {
    QString name;  // for the list
    QString pcm;   // the capture device
    QString mixer; // the control device the simple mixer attaches to
};

// "default" and every card the kernel lists; nothing without a card.
QList<TDestination> ListDestinations() {
    QList<TDestination> list;
    int card = -1;
    // Bounded: the kernel has at most 32 cards.
    for (int n = 0; n < 64 && snd_card_next(&card) >= 0 && card >= 0; ++n) {
        char* name = nullptr;
        QString title = QStringLiteral("Card %1").arg(card);
        if (snd_card_get_name(card, &name) >= 0 && name) {
            title = QString::fromLocal8Bit(name);
            std::free(name);
        }
        if (list.isEmpty())
            list.append(
                {QStringLiteral("default"), QStringLiteral("default"), QStringLiteral("default")});
        list.append(
            {title, QStringLiteral("plughw:%1").arg(card), QStringLiteral("hw:%1").arg(card)});
    }
    return list;
}

int ToPercent(long value, long min, long max) {
    if (max <= min)
        return 0;
    const double percent = double(value - min) * 100.0 / double(max - min);
    return std::clamp(int(std::lround(percent)), 0, 100);
}

long FromPercent(int percent, long min, long max) {
    if (max <= min)
        return min;
    return min + std::lround(double(max - min) * std::clamp(percent, 0, 100) / 100.0);
}

class TAlsaMixer final : public IAudioMixer {
public:
    explicit TAlsaMixer(QList<TDestination> destinations)
        : m_destinations(std::move(destinations)) {}

    QStringList Destinations() const override {
        QStringList names;
        for (const TDestination& d : m_destinations)
            names << d.name;
        return names;
    }
    QString DestinationDevice(int index) const override {
        if (index < 0 || index >= int(m_destinations.size()))
            return {};
        return m_destinations.at(index).pcm;
    }
    bool SelectDestination(int index) override;
    int Destination() const override { return m_destination; }

    QStringList Lines() const override { return m_lineNames; }
    bool SelectLine(int index) override {
        if (index < 0 || index >= int(m_lineIds.size()))
            return Fail(QStringLiteral("No line %1").arg(index));
        m_line = index;
        m_error.clear();
        return true;
    }
    int Line() const override { return m_line; }

    int Volume() const override;
    bool SetVolume(int percent) override;
    bool Mute() const override;
    bool SetMute(bool mute) override;
    QString LastError() const override { return m_error; }

private:
    bool Fail(const QString& error) {
        m_error = error;
        return false;
    }
    bool HasLine() const { return m_line >= 0 && m_line < int(m_lineIds.size()); }
    snd_mixer_elem_t* Element() const;
    QString GoneText() const {
        return QStringLiteral("The line \"%1\" is no longer there (was the sound card removed?)")
            .arg(m_lineNames.value(m_line));
    }

    // A line by its simple-mixer name and index: the card's controls may go
    // (a USB device pulled out) and ALSA then frees their elements while it
    // handles its events, so no element pointer is kept between calls.
    struct TLineId {
        QByteArray name;
        unsigned index = 0;
    };

    QList<TDestination> m_destinations;
    int m_destination = -1;
    TAlsaMixerHandle m_mixer;
    std::vector<TLineId> m_lineIds;
    QStringList m_lineNames;
    int m_line = -1;
    QString m_error;
};

// The selected line's element as it is now, after the changes the card
// reported; null when nothing is selected or the line has gone.
snd_mixer_elem_t* TAlsaMixer::Element() const {
    if (!m_mixer || !HasLine())
        return nullptr;
    // A card that is gone altogether fails here and in every later call,
    // with its elements left in place.
    snd_mixer_handle_events(m_mixer.get());
    const TLineId& line = m_lineIds[std::size_t(m_line)];
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, line.name.constData());
    snd_mixer_selem_id_set_index(id, line.index);
    return snd_mixer_find_selem(m_mixer.get(), id);
}

bool TAlsaMixer::SelectDestination(int index) {
    m_lineIds.clear();
    m_lineNames.clear();
    m_line = -1;
    m_mixer.Reset();
    m_destination = -1;
    if (index < 0 || index >= int(m_destinations.size()))
        return Fail(QStringLiteral("No destination %1").arg(index));
    m_destination = index;
    const QByteArray device = m_destinations.at(index).mixer.toLocal8Bit();
    snd_mixer_t* raw = nullptr;
    int rc = snd_mixer_open(&raw, 0);
    if (rc < 0)
        return Fail(AlsaErrorText(QStringLiteral("Cannot open the mixer"), rc));
    TAlsaMixerHandle mixer(raw);
    if ((rc = snd_mixer_attach(raw, device.constData())) < 0 ||
        (rc = snd_mixer_selem_register(raw, nullptr, nullptr)) < 0 ||
        (rc = snd_mixer_load(raw)) < 0)
        return Fail(AlsaErrorText(
            QStringLiteral("Cannot read the mixer of \"%1\"").arg(QString::fromLocal8Bit(device)),
            rc));
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(raw); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e) ||
            (!snd_mixer_selem_has_capture_volume(e) && !snd_mixer_selem_has_capture_switch(e)))
            continue;
        const TLineId id{snd_mixer_selem_get_name(e), snd_mixer_selem_get_index(e)};
        QString name = QString::fromLocal8Bit(id.name);
        if (id.index > 0)
            name += QStringLiteral(" %1").arg(id.index);
        m_lineIds.push_back(id);
        m_lineNames << name;
    }
    m_mixer = std::move(mixer);
    m_line = m_lineIds.empty() ? -1 : 0;
    m_error.clear();
    return true;
}

int TAlsaMixer::Volume() const {
    snd_mixer_elem_t* e = Element();
    if (!e || !snd_mixer_selem_has_capture_volume(e))
        return 0;
    long min = 0;
    long max = 0;
    if (snd_mixer_selem_get_capture_volume_range(e, &min, &max) < 0)
        return 0;
    long sum = 0;
    int channels = 0;
    for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
        const auto channel = snd_mixer_selem_channel_id_t(ch);
        long value = 0;
        if (!snd_mixer_selem_has_capture_channel(e, channel) ||
            snd_mixer_selem_get_capture_volume(e, channel, &value) < 0)
            continue;
        sum += value;
        ++channels;
    }
    return channels ? ToPercent(sum / channels, min, max) : 0;
}

bool TAlsaMixer::SetVolume(int percent) {
    if (!HasLine())
        return Fail(QStringLiteral("No line selected"));
    snd_mixer_elem_t* e = Element();
    if (!e)
        return Fail(GoneText());
    if (!snd_mixer_selem_has_capture_volume(e)) {
        m_error.clear();
        return true;
    }
    long min = 0;
    long max = 0;
    int rc = snd_mixer_selem_get_capture_volume_range(e, &min, &max);
    if (rc >= 0)
        rc = snd_mixer_selem_set_capture_volume_all(e, FromPercent(percent, min, max));
    if (rc < 0)
        return Fail(AlsaErrorText(QStringLiteral("Cannot set the volume"), rc));
    m_error.clear();
    return true;
}

bool TAlsaMixer::Mute() const {
    snd_mixer_elem_t* e = Element();
    if (!e || !snd_mixer_selem_has_capture_switch(e))
        return false;
    for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
        const auto channel = snd_mixer_selem_channel_id_t(ch);
        int on = 0;
        if (snd_mixer_selem_has_capture_channel(e, channel) &&
            snd_mixer_selem_get_capture_switch(e, channel, &on) >= 0 && on)
            return false;
    }
    return true;
}

bool TAlsaMixer::SetMute(bool mute) {
    if (!HasLine())
        return Fail(QStringLiteral("No line selected"));
    snd_mixer_elem_t* e = Element();
    if (!e)
        return Fail(GoneText());
    if (!snd_mixer_selem_has_capture_switch(e)) {
        m_error.clear();
        return true;
    }
    const int rc = snd_mixer_selem_set_capture_switch_all(e, mute ? 0 : 1);
    if (rc < 0)
        return Fail(AlsaErrorText(QStringLiteral("Cannot set the mute switch"), rc));
    m_error.clear();
    return true;
}

} // namespace

std::unique_ptr<IAudioMixer> CreateAlsaMixer() {
    return std::make_unique<TAlsaMixer>(ListDestinations());
}

std::unique_ptr<IAudioMixer> CreateAlsaMixer(const QString& device) {
    return std::make_unique<TAlsaMixer>(QList<TDestination>{{device, device, device}});
}
