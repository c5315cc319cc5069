/* An ALSA capture device that goes away: it hands over the frames of a
 * byte ramp as fast as they are asked for and, after LOST_AFTER_FRAMES
 * (one second at 44100 Hz), fails every call with ENODEV as a USB sound
 * card pulled out does. With "stall true" it stays instead, but delivers
 * nothing more and never becomes ready, as a device whose clock stopped;
 * with "spin true" as well, it still says it is ready, and gives nothing.
 * Loaded by alsa-lib from a test's configuration:
 *     pcm_type.lost { lib "<path of this module>" }
 *     pcm.!default { type lost }     (or { type lost stall true spin true })
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#define LOST_AFTER_FRAMES 44100

typedef struct {
    snd_pcm_ioplug_t io;
    int fd;
    snd_pcm_uframes_t given;
    unsigned long byte;
    int stall;
    int spin;
} lost_t;

static int lost_gone(const lost_t* l) {
    return !l->stall && l->given >= LOST_AFTER_FRAMES;
}

static int lost_start(snd_pcm_ioplug_t* io) {
    lost_t* l = io->private_data;
    return lost_gone(l) ? -ENODEV : 0;
}

static int lost_stop(snd_pcm_ioplug_t* io) {
    (void)io;
    return 0;
}

static int lost_prepare(snd_pcm_ioplug_t* io) {
    return lost_start(io);
}

/* Always a period ready, until the device is gone or stalls: then nothing
 * is ready, and its descriptor no longer wakes a poll. */
static snd_pcm_sframes_t lost_pointer(snd_pcm_ioplug_t* io) {
    lost_t* l = io->private_data;
    if (lost_gone(l))
        return -ENODEV;
    if (l->given >= LOST_AFTER_FRAMES) {
        eventfd_t count;
        if (!l->spin)
            eventfd_read(l->fd, &count);
        return (snd_pcm_sframes_t)(io->appl_ptr % io->buffer_size);
    }
    return (snd_pcm_sframes_t)((io->appl_ptr + io->period_size) % io->buffer_size);
}

static snd_pcm_sframes_t lost_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    lost_t* l = io->private_data;
    if (lost_gone(l))
        return -ENODEV;
    if (size > LOST_AFTER_FRAMES - l->given)
        size = LOST_AFTER_FRAMES - l->given;
    const unsigned frame = (unsigned)(snd_pcm_format_physical_width(io->format) / 8) * io->channels;
    unsigned char* dst = (unsigned char*)areas[0].addr + (areas[0].first / 8) + offset * frame;
    for (snd_pcm_uframes_t i = 0; i < size * frame; ++i, ++l->byte)
        dst[i] = (unsigned char)((l->byte * 13u + l->byte / 509u) & 0xFF);
    l->given += size;
    return (snd_pcm_sframes_t)size;
}

static int lost_close(snd_pcm_ioplug_t* io) {
    lost_t* l = io->private_data;
    close(l->fd);
    free(l);
    return 0;
}

static const snd_pcm_ioplug_callback_t lost_callbacks = {
    .start = lost_start,
    .stop = lost_stop,
    .pointer = lost_pointer,
    .transfer = lost_transfer,
    .close = lost_close,
    .prepare = lost_prepare,
};

SND_PCM_PLUGIN_DEFINE_FUNC(lost) {
    (void)root;
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;
    int stall = 0;
    int spin = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0 || strcmp(id, "comment") == 0 ||
            strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "stall") == 0 && (stall = snd_config_get_bool(n)) >= 0)
            continue;
        if (strcmp(id, "spin") == 0 && (spin = snd_config_get_bool(n)) >= 0)
            continue;
        return -EINVAL;
    }
    lost_t* l = calloc(1, sizeof(*l));
    if (!l)
        return -ENOMEM;
    l->stall = stall;
    l->spin = spin;
    /* Readable until the device stalls. */
    l->fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    l->io.version = SND_PCM_IOPLUG_VERSION;
    l->io.name = "device that goes away";
    l->io.callback = &lost_callbacks;
    l->io.private_data = l;
    l->io.poll_fd = l->fd;
    l->io.poll_events = POLLIN;
    int rc = snd_pcm_ioplug_create(&l->io, name, stream, mode);
    if (rc < 0) {
        close(l->fd);
        free(l);
        return rc;
    }
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE};
    if ((rc = snd_pcm_ioplug_set_param_list(&l->io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses)) < 0 ||
        (rc = snd_pcm_ioplug_set_param_list(&l->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats)) < 0 ||
        (rc = snd_pcm_ioplug_set_param_minmax(&l->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (rc = snd_pcm_ioplug_set_param_minmax(&l->io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0 ||
        (rc = snd_pcm_ioplug_set_param_minmax(&l->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64,
                                              64 * 1024)) < 0 ||
        (rc = snd_pcm_ioplug_set_param_minmax(&l->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&l->io);
        return rc;
    }
    *pcmp = l->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(lost);
