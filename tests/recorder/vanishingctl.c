/* A sound card's control device whose controls can go away, as those of a
 * USB microphone pulled out do: two capture lines, "Capture" (stereo) and
 * "Mic" (mono), each with a volume and a switch. Once the environment
 * variable LORIMEL_TEST_CTL_GONE names a line, the next look at the events
 * reports that line's controls removed, and they are no longer listed.
 * With LORIMEL_TEST_CTL_SOURCES set when the device opens, it also has a
 * "Capture Source" list with the items "Line" and "CD" (the simple mixer
 * shows them as two lines of which one records at a time); the item chosen
 * is kept for the whole process, so that a second open reads what the
 * first one chose.
 * Loaded by alsa-lib from a test's configuration:
 *     ctl_type.vanish { lib "<path of this module>" }
 *     ctl.vanish { type vanish }
 */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#define CONTROLS 5
#define SOURCE 4

typedef struct {
    const char* line;
    const char* name;
    int type;
    unsigned count;
    long max;
} control_t;

static const control_t controls[CONTROLS] = {
    {"Capture", "Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 31},
    {"Capture", "Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 1},
    {"Mic", "Mic Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 1, 15},
    {"Mic", "Mic Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 1, 1},
    {"Source", "Capture Source", SND_CTL_ELEM_TYPE_ENUMERATED, 1, 1},
};

static const char* const source_items[2] = {"Line", "CD"};
/* The capture source chosen, shared by every open in the process. */
static unsigned source_item;

typedef struct {
    snd_ctl_ext_t ext;
    long values[CONTROLS][2];
    int removed[CONTROLS]; /* 1 reported removed */
} vanish_t;

/* Whether the test asked for the control's line to go. */
static int going(const control_t* c) {
    const char* gone = getenv("LORIMEL_TEST_CTL_GONE");
    return gone && strcmp(gone, c->line) == 0;
}

static int vanish_elem_count(snd_ctl_ext_t* ext) {
    vanish_t* v = ext->private_data;
    int n = 0;
    for (int i = 0; i < CONTROLS; ++i)
        n += !v->removed[i];
    return n;
}

static int vanish_elem_list(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
    vanish_t* v = ext->private_data;
    for (int i = 0; i < CONTROLS; ++i) {
        if (v->removed[i])
            continue;
        if (offset-- == 0) {
            snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
            snd_ctl_elem_id_set_name(id, controls[i].name);
            return 0;
        }
    }
    return -EINVAL;
}

static snd_ctl_ext_key_t vanish_find_elem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
    vanish_t* v = ext->private_data;
    const char* name = snd_ctl_elem_id_get_name(id);
    for (int i = 0; i < CONTROLS; ++i)
        if (!v->removed[i] && strcmp(name, controls[i].name) == 0)
            return (snd_ctl_ext_key_t)i;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int vanish_get_attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type,
                                unsigned int* acc, unsigned int* count) {
    (void)ext;
    if (key >= CONTROLS)
        return -EINVAL;
    *type = controls[key].type;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    *count = controls[key].count;
    return 0;
}

static int vanish_get_integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin,
                                   long* imax, long* istep) {
    (void)ext;
    if (key >= CONTROLS)
        return -EINVAL;
    *imin = 0;
    *imax = controls[key].max;
    *istep = 1;
    return 0;
}

static int vanish_get_enumerated_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key,
                                      unsigned int* items) {
    (void)ext;
    if (key != SOURCE)
        return -EINVAL;
    *items = 2;
    return 0;
}

static int vanish_get_enumerated_name(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int item,
                                      char* name, size_t name_max_len) {
    (void)ext;
    if (key != SOURCE || item >= 2 || name_max_len == 0)
        return -EINVAL;
    strncpy(name, source_items[item], name_max_len - 1);
    name[name_max_len - 1] = '\0';
    return 0;
}

static int vanish_read_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int* items) {
    (void)ext;
    if (key != SOURCE)
        return -EINVAL;
    items[0] = source_item;
    return 0;
}

static int vanish_write_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned int* items) {
    (void)ext;
    if (key != SOURCE || items[0] >= 2)
        return -EINVAL;
    const int changed = source_item != items[0];
    source_item = items[0];
    return changed;
}

static int vanish_read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    vanish_t* v = ext->private_data;
    if (key >= CONTROLS || v->removed[key])
        return -ENODEV;
    for (unsigned i = 0; i < controls[key].count; ++i)
        value[i] = v->values[key][i];
    return 0;
}

static int vanish_write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    vanish_t* v = ext->private_data;
    if (key >= CONTROLS || v->removed[key])
        return -ENODEV;
    int changed = 0;
    for (unsigned i = 0; i < controls[key].count; ++i) {
        changed |= v->values[key][i] != value[i];
        v->values[key][i] = value[i];
    }
    return changed;
}

static void vanish_subscribe_events(snd_ctl_ext_t* ext, int subscribe) {
    (void)ext;
    (void)subscribe;
}

/* One removal a call while a line is going; nothing else ever happens. */
static int vanish_read_event(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned int* event_mask) {
    vanish_t* v = ext->private_data;
    for (int i = 0; i < CONTROLS; ++i) {
        if (v->removed[i] || !going(&controls[i]))
            continue;
        v->removed[i] = 1;
        snd_ctl_elem_id_clear(id);
        snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_id_set_name(id, controls[i].name);
        *event_mask = SND_CTL_EVENT_MASK_REMOVE;
        return 1;
    }
    return -EAGAIN;
}

static void vanish_close(snd_ctl_ext_t* ext) {
    vanish_t* v = ext->private_data;
    close(ext->poll_fd);
    free(v);
}

static const snd_ctl_ext_callback_t vanish_callbacks = {
    .close = vanish_close,
    .elem_count = vanish_elem_count,
    .elem_list = vanish_elem_list,
    .find_elem = vanish_find_elem,
    .get_attribute = vanish_get_attribute,
    .get_integer_info = vanish_get_integer_info,
    .read_integer = vanish_read_integer,
    .write_integer = vanish_write_integer,
    .get_enumerated_info = vanish_get_enumerated_info,
    .get_enumerated_name = vanish_get_enumerated_name,
    .read_enumerated = vanish_read_enumerated,
    .write_enumerated = vanish_write_enumerated,
    .subscribe_events = vanish_subscribe_events,
    .read_event = vanish_read_event,
};

SND_CTL_PLUGIN_DEFINE_FUNC(vanish) {
    (void)root;
    (void)conf;
    vanish_t* v = calloc(1, sizeof(*v));
    if (!v)
        return -ENOMEM;
    /* Half volume, recording; a line gone before the device opens is not there. */
    for (int i = 0; i < CONTROLS; ++i)
        v->removed[i] = going(&controls[i]);
    /* The source list only when asked for (listed as never there). */
    v->removed[SOURCE] = getenv("LORIMEL_TEST_CTL_SOURCES") == NULL;
    for (int i = 0; i < CONTROLS; ++i)
        for (int ch = 0; ch < 2; ++ch)
            v->values[i][ch] =
                controls[i].type == SND_CTL_ELEM_TYPE_BOOLEAN ? 1 : controls[i].max / 2;
    v->ext.version = SND_CTL_EXT_VERSION;
    v->ext.card_idx = 0;
    strcpy(v->ext.id, "Vanish");
    strcpy(v->ext.driver, "Vanish");
    strcpy(v->ext.name, "Vanishing card");
    strcpy(v->ext.longname, "A card whose controls go away");
    strcpy(v->ext.mixername, "Vanish");
    v->ext.poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    v->ext.callback = &vanish_callbacks;
    v->ext.private_data = v;
    const int rc = snd_ctl_ext_create(&v->ext, name, mode);
    if (rc < 0) {
        close(v->ext.poll_fd);
        free(v);
        return rc;
    }
    *handlep = v->ext.handle;
    return 0;
}

SND_CTL_PLUGIN_SYMBOL(vanish);
