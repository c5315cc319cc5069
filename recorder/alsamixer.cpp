/*
 * Lists the capture destinations, opens the ALSA simple mixer of the chosen one and presents its
 * capture controls as lines whose volume, mute and recording source can be read and set. Until
 * SelectDestination succeeds there is no mixer and no line, so every line operation fails or
 * reports zero. Lines are kept as name and index and looked up again on each call through Element,
 * which first lets ALSA process the card's events. Each setter clears m_error on success and
 * stores a translated text through Fail on failure, for LastError to return.
 */
#include "recorder/alsahandles.h"
#include "recorder/alsasound.h"
#include "support/supportlanguage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// For "default" all three fields are "default"; for card 2 they are the card's name, "plughw:2"
// and "hw:2".
struct TDestination {
    QString name;  // for the list
    QString pcm;   // the capture device
    QString mixer; // the control device the simple mixer attaches to
};

// "default" and every card the kernel lists. "default" is there without a
// card too: a sound server (PulseAudio, PipeWire) records through it.
QList<TDestination> ListDestinations() {
    // "default" is listed first, so index 0 is always it in the list NewAlsaMixer() builds.
    QList<TDestination> list{
        {QStringLiteral("default"), QStringLiteral("default"), QStringLiteral("default")}};
    // snd_card_next starting from -1 yields the first card and sets card to -1 after the last,
    // which ends the loop.
    int card = -1;
    // Bounded: the kernel has at most 32 cards.
    for (int n = 0; n < 64 && snd_card_next(&card) >= 0 && card >= 0; ++n) {
        char* name = nullptr;
        QString title = QStringLiteral("Card %1").arg(card);
        // The name ALSA allocates is released with free; without a name the title stays "Card N".
        if (snd_card_get_name(card, &name) >= 0 && name) {
            title = QString::fromLocal8Bit(name);
            std::free(name);
        }
        list.append(
            {title, QStringLiteral("plughw:%1").arg(card), QStringLiteral("hw:%1").arg(card)});
    }
    return list;
}

QString LineGoneText(const QString& line) {
    return Translate(QStringLiteral("MSG_MIXERLINEGONE"),
                     QStringLiteral("La linea \"%1\" non c'è più (la scheda audio è stata "
                                    "scollegata?)"))
        .arg(line);
}

QString NoLineText(int index) {
    return Translate(QStringLiteral("MSG_MIXERNOLINEN"), QStringLiteral("Nessuna linea %1"))
        .arg(index);
}

// Rounds the position in the range to a whole percent: with range 0..31 a value of 16 gives 51.6,
// so 52. An empty or reversed range gives 0.
int ToPercent(long value, long min, long max) {
    if (max <= min)
        return 0;
    const double percent = double(value - min) * 100.0 / double(max - min);
    return std::clamp(int(std::lround(percent)), 0, 100);
}

// The inverse of ToPercent, with the percent clamped to 0..100: 52% of 0..31 is 16.12, so 16,
// which ToPercent turns back into 52.
long FromPercent(int percent, long min, long max) {
    if (max <= min)
        return min;
    return min + std::lround(double(max - min) * std::clamp(percent, 0, 100) / 100.0);
}

class TAlsaMixer final : public IAudioMixer {
public:
    explicit TAlsaMixer(QList<TDestination> destinations)
        : m_destinations(std::move(destinations)) {}

    // Names in list order; the same index is used by DestinationDevice and SelectDestination.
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
    // Checks only the index, not that the line's element still exists; the operations find that
    // out later.
    bool SelectLine(int index) override {
        if (index < 0 || index >= int(m_lineIds.size()))
            return Fail(NoLineText(index));
        m_line = index;
        m_error.clear();
        return true;
    }
    int Line() const override { return m_line; }
    bool SelectSource(int index) override;
    int Source() const override;

    int Volume() const override;
    bool SetVolume(int percent) override;
    bool Mute() const override;
    bool SetMute(bool mute) override;
    QString LastError() const override { return m_error; }

private:
    // Returns false so that callers can write return Fail(...).
    bool Fail(const QString& error) {
        m_error = error;
        return false;
    }
    // A range check only; the element may still be gone, which Element reports as null.
    bool HasLine() const { return m_line >= 0 && m_line < int(m_lineIds.size()); }
    snd_mixer_elem_t* Element() const { return Element(m_line); }
    snd_mixer_elem_t* Element(int line) const;
    // The card's list of capture sources and the item named like the line;
    // null when there is none.
    snd_mixer_elem_t* SourceList(int line, unsigned& item) const;
    // value() yields an empty name for an out-of-range line instead of failing.
    QString GoneText() const { return LineGoneText(m_lineNames.value(m_line)); }

    // A line by its simple-mixer name and index: the card's controls may go
    // (a USB device pulled out) and ALSA then frees their elements while it
    // handles its events, so no element pointer is kept between calls.
    struct TLineId {
        QByteArray name;
        unsigned index = 0;
    };

    QList<TDestination> m_destinations;
    // Holds the index requested even when opening its mixer fails; only an out-of-range index
    // leaves -1.
    int m_destination = -1;
    TAlsaMixerHandle m_mixer;
    // m_lineIds and m_lineNames are filled together and always have the same length and order.
    std::vector<TLineId> m_lineIds;
    QStringList m_lineNames;
    int m_line = -1;
    QString m_error;
};

// The selected line's element as it is now, after the changes the card
// reported; null when nothing is selected or the line has gone.
snd_mixer_elem_t* TAlsaMixer::Element(int index) const {
    if (!m_mixer || index < 0 || index >= int(m_lineIds.size()))
        return nullptr;
    // A card that is gone altogether fails here and in every later call,
    // with its elements left in place.
    snd_mixer_handle_events(m_mixer.get());
    const TLineId& line = m_lineIds[std::size_t(index)];
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, line.name.constData());
    snd_mixer_selem_id_set_index(id, line.index);
    return snd_mixer_find_selem(m_mixer.get(), id);
}

// Everything is cleared before any check, so a failure leaves no mixer and no lines.
bool TAlsaMixer::SelectDestination(int index) {
    m_lineIds.clear();
    m_lineNames.clear();
    m_line = -1;
    m_mixer.Reset();
    m_destination = -1;
    if (index < 0 || index >= int(m_destinations.size()))
        return Fail(
            Translate(QStringLiteral("MSG_MIXERNODEST"), QStringLiteral("Nessun dispositivo %1"))
                .arg(index));
    m_destination = index;
    const QByteArray device = m_destinations.at(index).mixer.toLocal8Bit();
    snd_mixer_t* raw = nullptr;
    int rc = snd_mixer_open(&raw, 0);
    if (rc < 0)
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_MIXEROPEN"),
                                            QStringLiteral("Impossibile aprire il mixer")),
                                  rc));
    // From here the handle closes the mixer on every early return; only success moves it into
    // m_mixer.
    TAlsaMixerHandle mixer(raw);
    // Attach, register the simple element class, then load: each step needs the one before, and
    // the first failure's code is reported.
    if ((rc = snd_mixer_attach(raw, device.constData())) < 0 ||
        (rc = snd_mixer_selem_register(raw, nullptr, nullptr)) < 0 ||
        (rc = snd_mixer_load(raw)) < 0)
        return Fail(
            AlsaErrorText(Translate(QStringLiteral("MSG_MIXERREAD"),
                                    QStringLiteral("Impossibile leggere il mixer di \"%1\""))
                              .arg(QString::fromLocal8Bit(device)),
                          rc));
    // Only active controls with a capture volume or a capture switch become lines; a second
    // control of the same name, index 1, is listed as "Capture 1".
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
    // The first line is selected when there is one.
    m_line = m_lineIds.empty() ? -1 : 0;
    m_error.clear();
    return true;
}

// Averages the channels the control has: left 20 and right 10 on a 0..31 range give 15, so 48. No
// line, no capture volume or an ALSA error all give 0.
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

// A line without a capture volume counts as success and nothing changes; otherwise every channel
// gets the same value.
bool TAlsaMixer::SetVolume(int percent) {
    if (!HasLine())
        return Fail(
            Translate(QStringLiteral("MSG_MIXERNOLINE"), QStringLiteral("Nessuna linea scelta")));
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
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_MIXERVOLUME"),
                                            QStringLiteral("Impossibile regolare il volume")),
                                  rc));
    m_error.clear();
    return true;
}

// Muted only when no channel's capture switch is on; a line without a switch is never reported
// muted.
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

// Capture switch 0 is off, which is what muting means here.
bool TAlsaMixer::SetMute(bool mute) {
    if (!HasLine())
        return Fail(
            Translate(QStringLiteral("MSG_MIXERNOLINE"), QStringLiteral("Nessuna linea scelta")));
    snd_mixer_elem_t* e = Element();
    if (!e)
        return Fail(GoneText());
    if (!snd_mixer_selem_has_capture_switch(e)) {
        m_error.clear();
        return true;
    }
    const int rc = snd_mixer_selem_set_capture_switch_all(e, mute ? 0 : 1);
    if (rc < 0)
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_MIXERMUTE"),
                                            QStringLiteral("Impossibile escludere o includere "
                                                           "la linea")),
                                  rc));
    m_error.clear();
    return true;
}

// Looks for an enumerated capture control with an item named like the line's displayed name,
// ignoring case; item names are read up to 63 characters and at most 256 items are tried. It does
// not handle the card's events itself, so callers call Element first.
snd_mixer_elem_t* TAlsaMixer::SourceList(int line, unsigned& item) const {
    if (!m_mixer || line < 0 || line >= int(m_lineNames.size()))
        return nullptr;
    const QString name = m_lineNames.at(line);
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m_mixer.get()); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_is_enum_capture(e))
            continue;
        const int items = snd_mixer_selem_get_enum_items(e);
        for (int i = 0; i < items && i < 256; ++i) {
            char text[64] = {};
            if (snd_mixer_selem_get_enum_item_name(e, unsigned(i), sizeof text - 1, text) >= 0 &&
                QString::fromLocal8Bit(text).compare(name, Qt::CaseInsensitive) == 0) {
                item = unsigned(i);
                return e;
            }
        }
    }
    return nullptr;
}

// A line with an exclusive capture switch is selected by switching it on; otherwise through a
// matching item of an enumerated source list. A line that has neither succeeds without changing
// anything.
bool TAlsaMixer::SelectSource(int index) {
    if (index < 0 || index >= int(m_lineIds.size()))
        return Fail(NoLineText(index));
    snd_mixer_elem_t* e = Element(index);
    if (!e)
        return Fail(LineGoneText(m_lineNames.value(index)));
    int rc = 0;
    if (snd_mixer_selem_has_capture_switch(e) && snd_mixer_selem_has_capture_switch_exclusive(e)) {
        // One line of the group records; switching it on switches the
        // others off.
        rc = snd_mixer_selem_set_capture_switch_all(e, 1);
    } else {
        unsigned item = 0;
        if (snd_mixer_elem_t* list = SourceList(index, item)) {
            // Every channel the list has takes the item; the first must.
            rc = snd_mixer_selem_set_enum_item(list, SND_MIXER_SCHN_FRONT_LEFT, item);
            // After the first channel succeeds, the others are tried until one refuses; that
            // refusal is not reported.
            for (int ch = 1; rc >= 0 && ch <= SND_MIXER_SCHN_LAST; ++ch)
                if (snd_mixer_selem_set_enum_item(list, snd_mixer_selem_channel_id_t(ch), item) < 0)
                    break;
        }
    }
    if (rc < 0)
        return Fail(AlsaErrorText(Translate(QStringLiteral("MSG_MIXERSOURCE"),
                                            QStringLiteral("Impossibile registrare dalla linea")),
                                  rc));
    m_error.clear();
    return true;
}

// The first line that records, judged by the front-left channel only; -1 when none does or no
// destination is open.
int TAlsaMixer::Source() const {
    for (int i = 0; i < int(m_lineIds.size()); ++i) {
        snd_mixer_elem_t* e = Element(i);
        if (!e)
            continue;
        if (snd_mixer_selem_has_capture_switch(e) &&
            snd_mixer_selem_has_capture_switch_exclusive(e)) {
            int on = 0;
            if (snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0 && on)
                return i;
            continue;
        }
        unsigned item = 0;
        unsigned current = 0;
        if (snd_mixer_elem_t* list = SourceList(i, item))
            if (snd_mixer_selem_get_enum_item(list, SND_MIXER_SCHN_FRONT_LEFT, &current) >= 0 &&
                current == item)
                return i;
    }
    return -1;
}

} // namespace

// No destination is selected yet; the caller must call SelectDestination before lines exist.
std::unique_ptr<IAudioMixer> NewAlsaMixer() {
    return std::make_unique<TAlsaMixer>(ListDestinations());
}

std::unique_ptr<IAudioMixer> NewAlsaMixer(const QString& device) {
    // The single device serves as the list name, the capture device and the mixer device.
    return std::make_unique<TAlsaMixer>(QList<TDestination>{{device, device, device}});
}
