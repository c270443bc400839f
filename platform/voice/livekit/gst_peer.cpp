#include "platform/voice/livekit/gst_peer.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tilmo::voice::livekit {

namespace {

constexpr auto kNegotiationLimit = std::chrono::seconds(10);
constexpr int kOpusPayloadType = 111;
// How often the microphone's level is read for my own speaking flag.
constexpr guint64 kLevelInterval = 50 * GST_MSECOND;
// Playback: the sound server's buffer and write segment.
constexpr guint64 kPlaybackBuffer = 40 * GST_MSECOND;
constexpr guint64 kPlaybackSegment = 10 * GST_MSECOND;
// What the jitter buffer holds packets for.
constexpr guint64 kJitterLatency = 40 * GST_MSECOND;

GMainContext *gstContext = nullptr;

// Work for the UI thread, queued from GStreamer's threads. Only the one long-lived loop
// thread hands it to Qt: streaming threads come and go, and touching Qt from them leaves
// per-thread state behind at their exit.
std::mutex postLock;
std::vector<std::function<void()>> posted;

gboolean handOver(gpointer)
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(postLock);
        work.swap(posted);
    }
    if (!work.empty())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [work = std::move(work)] {
                for (const auto &f : work)
                    f();
            },
            Qt::QueuedConnection);
    return G_SOURCE_REMOVE;
}

void toUiThread(std::function<void()> f)
{
    {
        std::lock_guard guard(postLock);
        posted.push_back(std::move(f));
    }
    g_main_context_invoke(gstContext, handOver, nullptr);
}

// Posts `f` to the UI thread; it runs only while the peer still exists.
template<typename Core, typename F> void post(const std::weak_ptr<Core> &weak, F f)
{
    toUiThread([weak, f = std::move(f)]() mutable {
        if (auto core = weak.lock())
            f(*core);
    });
}

// Where a webrtcbin promise's result lands on the UI thread.
class Waiter : public QObject
{
    Q_OBJECT
public:
    bool finished = false;
    QString text;
    QString error;
Q_SIGNALS:
    void done();
};

using Reply = std::function<QString(GstPromise *, QString &error)>;
struct PromiseContext
{
    std::weak_ptr<Waiter> waiter;
    Reply reply;
};

void promiseSettled(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    QString error;
    QString text;
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("the WebRTC operation was interrupted");
    } else {
        const GstStructure *reply = gst_promise_get_reply(promise);
        GError *gerror = nullptr;
        if (reply && gst_structure_has_field(reply, "error")) {
            gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("WebRTC error");
            g_clear_error(&gerror);
        } else if (context->reply) {
            text = context->reply(promise, error);
        }
    }
    gst_promise_unref(promise);
    toUiThread([weak = context->waiter, text, error] {
        if (auto w = weak.lock()) {
            w->finished = true;
            w->text = text;
            w->error = error;
            Q_EMIT w->done();
        }
    });
}

void freeContext(gpointer data)
{
    delete static_cast<PromiseContext *>(data);
}

GstPromise *promiseFor(const std::shared_ptr<Waiter> &waiter, Reply reply = {})
{
    return gst_promise_new_with_change_func(
        promiseSettled, new PromiseContext{waiter, std::move(reply)}, freeContext);
}

QCoro::Task<QString> settled(std::shared_ptr<Waiter> waiter, QString what)
{
    if (!waiter->finished)
        co_await signalWithin(waiter.get(), &Waiter::done, kNegotiationLimit);
    if (!waiter->finished)
        throw Failure(QStringLiteral("Exception: %1: no answer from WebRTC").arg(what),
                      FailureKind::Timeout);
    if (!waiter->error.isEmpty())
        throw Failure(QStringLiteral("Exception: %1: %2").arg(what, waiter->error));
    co_return waiter->text;
}

GstElement *make(const char *factory, const char *name = nullptr)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw Failure(QStringLiteral("Exception: GStreamer element %1 is missing")
                          .arg(QString::fromLatin1(factory)));
    return element;
}

GstWebRTCSessionDescription *description(GstWebRTCSDPType type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK)
        throw Failure(QStringLiteral("Exception: unreadable session description"),
                      FailureKind::BadReply);
    return gst_webrtc_session_description_new(type, message);
}

QString sdpText(GstWebRTCSessionDescription *desc)
{
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    QString sdp = QString::fromUtf8(text);
    g_free(text);
    return sdp;
}

// Asks webrtcbin for an offer or an answer ("offer" / "answer"), makes it the local
// description and gives its text.
QCoro::Task<QString> createLocal(GstElement *element, const char *kind, QString what)
{
    auto waiter = std::make_shared<Waiter>();
    GstElement *webrtc = GST_ELEMENT(gst_object_ref(element));
    const std::string field = kind;
    GstPromise *promise = promiseFor(waiter, [webrtc, field](GstPromise *p, QString &error) {
        GstWebRTCSessionDescription *desc = nullptr;
        gst_structure_get(gst_promise_get_reply(p), field.c_str(),
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        QString sdp;
        if (desc) {
            g_signal_emit_by_name(webrtc, "set-local-description", desc, nullptr);
            sdp = sdpText(desc);
            gst_webrtc_session_description_free(desc);
        } else {
            error = QStringLiteral("no ") + QString::fromStdString(field);
        }
        gst_object_unref(webrtc);
        return sdp;
    });
    g_signal_emit_by_name(element, ("create-" + field).c_str(), nullptr, promise);
    co_return co_await settled(waiter, what);
}

// pulsesrc drops its first caps negotiation when a reconfigure event reaches it before data
// flows: keep those events away from it.
GstPadProbeReturn dropReconfigure(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP
                                                                   : GST_PAD_PROBE_OK;
}

} // namespace

QStringList webrtcIceUris(const IceServer &server)
{
    QStringList out;
    for (const QString &url : server.urls) {
        const QString scheme = url.section(QLatin1Char(':'), 0, 0).toLower();
        QString rest = url.section(QLatin1Char(':'), 1).trimmed();
        if (rest.startsWith(QLatin1String("//")))
            rest = rest.mid(2);
        const bool stun = scheme == QLatin1String("stun") || scheme == QLatin1String("stuns");
        const bool turn = scheme == QLatin1String("turn") || scheme == QLatin1String("turns");
        if ((!stun && !turn) || rest.isEmpty())
            continue;
        QString hostPort = rest.section(QLatin1Char('?'), 0, 0);
        const QString query = rest.contains(QLatin1Char('?'))
                                  ? QLatin1Char('?') + rest.section(QLatin1Char('?'), 1)
                                  : QString();
        // A port after the host, also after a bracketed IPv6 address; else the default one.
        const qsizetype close = hostPort.lastIndexOf(QLatin1Char(']'));
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon < 0 || colon < close) {
            const bool secure = scheme.endsWith(QLatin1Char('s'));
            hostPort += secure ? QStringLiteral(":5349") : QStringLiteral(":3478");
        }
        if (stun) {
            // webrtcbin speaks plain STUN only.
            if (scheme == QLatin1String("stun"))
                out.append(QStringLiteral("stun://") + hostPort);
            continue;
        }
        const QString user = QString::fromLatin1(QUrl::toPercentEncoding(server.username)) +
                             QLatin1Char(':') +
                             QString::fromLatin1(QUrl::toPercentEncoding(server.credential));
        out.append(scheme + QStringLiteral("://") + user + QLatin1Char('@') + hostPort + query);
    }
    return out;
}

namespace {

#if defined(Q_OS_LINUX) && defined(TILMO_GST_PLUGIN_DIR)
// The plugins our pipelines and webrtcbin's own bins take elements from.
constexpr const char *kVoicePlugins[] = {
    "coreelements", "webrtc",        "nice",   "dtls",       "srtp",
    "rtpmanager",   "rtp",           "opus",   "pulseaudio", "webrtcdsp",
    "audioconvert", "audioresample", "volume", "level",      "audiomixer"};

bool gstreamerPathsChosen()
{
    for (const char *name :
         {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_PATH_1_0",
          "GST_PLUGIN_PATH", "GST_REGISTRY_1_0", "GST_REGISTRY"})
        if (qEnvironmentVariableIsSet(name))
            return true;
    // Qt's media playback on GStreamer shares the registry and needs its decoders.
    return qEnvironmentVariable("QT_MEDIA_BACKEND")
               .compare(QLatin1String("gstreamer"), Qt::CaseInsensitive) == 0;
}
#endif

// Points GStreamer at a folder of links to the voice plugins alone, with a registry of its
// own. The usual registry describes every plugin on the system and is read in whole at start:
// ten times the memory, for elements we never make. Left alone where the user chose the
// plugin paths.
void limitRegistryToVoicePlugins()
{
#if defined(Q_OS_LINUX) && defined(TILMO_GST_PLUGIN_DIR)
    if (gstreamerPathsChosen())
        return;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return;
    const QDir system(QStringLiteral(TILMO_GST_PLUGIN_DIR));
    const QString links = cache + QStringLiteral("/voice-gstreamer/plugins");
    if (!QDir().mkpath(links))
        return;
    for (const char *plugin : kVoicePlugins) {
        const QString file = QStringLiteral("libgst%1.so").arg(QLatin1String(plugin));
        const QString target = system.filePath(file);
        const QString link = links + QLatin1Char('/') + file;
        if (QFileInfo(link).symLinkTarget() == target)
            continue;
        if (!QFileInfo::exists(target))
            continue; // reported as missing, as it would be without the limit
        QFile::remove(link);
        // Another process may have made it meanwhile.
        if (!QFile::link(target, link) && QFileInfo(link).symLinkTarget() != target)
            return;
    }
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", QFile::encodeName(links));
    qputenv("GST_REGISTRY_1_0",
            QFile::encodeName(cache + QStringLiteral("/voice-gstreamer/registry.") +
                              QSysInfo::buildCpuArchitecture() + QStringLiteral(".bin")));
#endif
}

} // namespace

bool ensureGstreamer(QString *why)
{
    static std::once_flag once;
    static QString missing;
    std::call_once(once, [] {
        limitRegistryToVoicePlugins();
        gst_init(nullptr, nullptr);
        for (const char *factory : {"webrtcbin", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay",
                                    "pulsesrc", "pulsesink", "webrtcdsp", "valve", "audioconvert",
                                    "audioresample", "volume", "level", "audiomixer"}) {
            GstElementFactory *f = gst_element_factory_find(factory);
            if (!f)
                missing += QString::fromLatin1(factory) + QLatin1Char(' ');
            else
                gst_object_unref(f);
        }
        // The bus watches run here, away from the UI thread.
        gstContext = g_main_context_new();
        GMainLoop *loop = g_main_loop_new(gstContext, FALSE);
        std::thread([loop] { g_main_loop_run(loop); }).detach();
    });
    if (!missing.isEmpty() && why)
        *why = QStringLiteral("GStreamer elements missing: ") + missing.trimmed();
    return missing.isEmpty();
}

struct GstPeer::Core : std::enable_shared_from_this<Core>
{
    Role role;
    bool loopbackOnly = false;
    QString playbackDevice;
    Callbacks callbacks;
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    GSource *busWatch = nullptr;

    // The microphone branch (publisher).
    GstElement *valve = nullptr;
    GstElement *dsp = nullptr;
    GstElement *micVolume = nullptr;
    std::atomic<bool> connected{false};

    // Playback (subscriber): touched from streaming threads too.
    std::mutex lock;
    std::map<std::string, std::string> midToTrack;
    // The mixer pad each track plays through.
    std::map<std::string, GstPad *> trackPads;
    GstElement *mixer = nullptr;
    std::map<std::string, bool> trackPlaying;
    bool playByDefault = true;

    bool playingOf(const std::string &track)
    {
        const auto it = trackPlaying.find(track);
        return it == trackPlaying.end() ? playByDefault : it->second;
    }

    static std::weak_ptr<Core> &weakOf(gpointer data)
    {
        return *static_cast<std::weak_ptr<Core> *>(data);
    }
    // Each handler gets its own hook, freed by GLib once the handler is gone and no longer
    // running (a handler may still run on a streaming thread while we disconnect it).
    gpointer hook() { return new std::weak_ptr<Core>(weak_from_this()); }
    static void freeHook(gpointer data, GClosure *)
    {
        delete static_cast<std::weak_ptr<Core> *>(data);
    }
    static void freeSourceHook(gpointer data) { delete static_cast<std::weak_ptr<Core> *>(data); }

    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        const QString text = QString::fromUtf8(candidate);
        auto core = weakOf(data).lock();
        if (!core || (core->loopbackOnly && !text.contains(QStringLiteral(" 127.0.0.1 "))))
            return;
        const QJsonObject init{{QStringLiteral("candidate"), text},
                               {QStringLiteral("sdpMLineIndex"), int(mline)}};
        const QString json = QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
        post(weakOf(data), [json](Core &core) {
            if (core.callbacks.candidate)
                core.callbacks.candidate(json);
        });
    }

    static void onIceState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        GstWebRTCICEConnectionState state;
        g_object_get(webrtc, "ice-connection-state", &state, nullptr);
        const bool up = state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED ||
                        state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED;
        const bool down = state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED ||
                          state == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED ||
                          state == GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED;
        if (!up && !down)
            return;
        if (auto core = weakOf(data).lock()) {
            core->connected = up;
            // Nothing is sent before the track is linked: packets queued earlier stall capture.
            if (core->valve)
                g_object_set(core->valve, "drop", up ? FALSE : TRUE, nullptr);
        }
        post(weakOf(data), [up](Core &core) {
            if (core.callbacks.connection)
                core.callbacks.connection(up);
        });
    }

    static void onPadAdded(GstElement *, GstPad *pad, gpointer data)
    {
        auto core = weakOf(data).lock();
        if (!core || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        std::string track;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gchar *mid = nullptr;
            g_object_get(transceiver, "mid", &mid, nullptr);
            std::lock_guard guard(core->lock);
            if (mid && core->midToTrack.count(mid))
                track = core->midToTrack[mid];
            g_free(mid);
            gst_object_unref(transceiver);
        }
        // Depayload and decode into a pad of the one mixer.
        GstElement *depay = gst_element_factory_make("rtpopusdepay", nullptr);
        GstElement *decode = gst_element_factory_make("opusdec", nullptr);
        g_object_set(decode, "plc", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(core->pipeline), depay, decode, nullptr);
        gst_element_link(depay, decode);
        GstPad *mixIn = gst_element_request_pad_simple(core->mixer, "sink_%u");
        {
            std::lock_guard guard(core->lock);
            g_object_set(mixIn, "mute", core->playingOf(track) ? FALSE : TRUE, nullptr);
            if (GstPad *old = std::exchange(core->trackPads[track], mixIn))
                gst_object_unref(old);
        }
        GstPad *decoded = gst_element_get_static_pad(decode, "src");
        gst_pad_link(decoded, mixIn);
        gst_object_unref(decoded);
        for (GstElement *e : {decode, depay})
            gst_element_sync_state_with_parent(e);
        GstPad *in = gst_element_get_static_pad(depay, "sink");
        if (gst_pad_link(pad, in) != GST_PAD_LINK_OK)
            g_warning("voice: a remote track could not be linked");
        gst_object_unref(in);
    }

    // Everything heard goes through one mixer into one playback stream, made with the
    // pipeline: a sink added to a running pipeline takes the whole pipeline back to paused
    // until it prerolls, and each sink costs a sound-server stream and its wakeups.
    void makePlayback()
    {
        // Live from the start: the tracks come later.
        GstElement *mix = gst_element_factory_make_full("audiomixer", "force-live", TRUE, nullptr);
        if (!mix)
            throw Failure(QStringLiteral("Exception: GStreamer element audiomixer is missing"));
        GstElement *caps = make("capsfilter");
        GstElement *sink = make("pulsesink");
        gst_util_set_object_arg(G_OBJECT(mix), "start-time-selection", "first");
        // A silent pad must not hold the others back, and the mixer's output blocks are the
        // sound server's write segments.
        g_object_set(mix, "ignore-inactive-pads", TRUE, "output-buffer-duration",
                     guint64(kPlaybackSegment), "min-upstream-latency", guint64(kJitterLatency),
                     nullptr);
        GstCaps *out = gst_caps_from_string(
            "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved");
        g_object_set(caps, "caps", out, nullptr);
        gst_caps_unref(out);
        // The system clock runs the pipeline: a sound server's clock stalls with its stream.
        g_object_set(sink, "buffer-time", gint64(kPlaybackBuffer / GST_USECOND), "latency-time",
                     gint64(kPlaybackSegment / GST_USECOND), "provide-clock", FALSE, nullptr);
        if (!playbackDevice.isEmpty())
            g_object_set(sink, "device", playbackDevice.toUtf8().constData(), nullptr);
        gst_bin_add_many(GST_BIN(pipeline), mix, caps, sink, nullptr);
        gst_element_link_many(mix, caps, sink, nullptr);
        mixer = mix;
    }

    static gboolean onBus(GstBus *, GstMessage *message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            const GstStructure *s = gst_message_get_structure(message);
            if (!s || !gst_structure_has_name(s, "level"))
                return G_SOURCE_CONTINUE;
            GstClockTime end = 0;
            gst_structure_get_clock_time(s, "endtime", &end);
            // One RMS per channel, in the old GValueArray type the level element still uses.
            double db = -200;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const GValue *rms = gst_structure_get_value(s, "rms");
            const auto *channels = rms && G_VALUE_HOLDS(rms, g_value_array_get_type())
                                       ? static_cast<const GValueArray *>(g_value_get_boxed(rms))
                                       : nullptr;
            if (channels && channels->n_values > 0 && G_VALUE_HOLDS_DOUBLE(&channels->values[0]))
                db = g_value_get_double(&channels->values[0]);
            G_GNUC_END_IGNORE_DEPRECATIONS
            const qint64 ms = qint64(end / GST_MSECOND);
            post(weakOf(data), [ms, db](Core &core) {
                if (core.callbacks.level)
                    core.callbacks.level(ms, db);
            });
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
            if (auto core = weakOf(data).lock())
                gst_bin_recalculate_latency(GST_BIN(core->pipeline));
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error ? error->message : "GStreamer error");
            g_clear_error(&error);
            post(weakOf(data), [text](Core &core) {
                qCWarning(lcPlatform) << "voice media:" << text;
                if (core.callbacks.error)
                    core.callbacks.error(text);
            });
        }
        return G_SOURCE_CONTINUE;
    }
};

GstPeer::GstPeer(Role role, QString playbackDevice, Callbacks callbacks, bool loopbackOnly)
    : core_(std::make_shared<Core>())
{
    QString why;
    if (!ensureGstreamer(&why))
        throw Failure(QStringLiteral("Exception: ") + why);
    Core &c = *core_;
    c.role = role;
    c.loopbackOnly = loopbackOnly;
    c.playbackDevice = std::move(playbackDevice);
    c.callbacks = std::move(callbacks);
    c.pipeline = gst_pipeline_new(role == Role::Publisher ? "voice-publisher" : "voice-subscriber");
    c.webrtc = make("webrtcbin");
    g_object_set(c.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 guint(kJitterLatency / GST_MSECOND), nullptr);
    gst_bin_add(GST_BIN(c.pipeline), c.webrtc);
    GstClock *system = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(c.pipeline), system);
    gst_object_unref(system);
    // No lip sync between received tracks: they are different people's microphones, and a
    // server that sends one sender report name for all of them would have their timestamps
    // shifted by hundreds of milliseconds (the offset limit is the smallest there is).
    if (GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(c.webrtc), "rtpbin")) {
        g_object_set(rtpbin, "max-ts-offset", gint64(1), nullptr);
        gst_object_unref(rtpbin);
    }

    GObject *ice = nullptr;
    g_object_get(c.webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        NiceAgent *agent = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
            g_object_get(ice, "agent", &agent, nullptr);
        // No UPnP: browsers and LiveKit's clients do without it, and its discovery multicasts
        // on every network of the machine.
        if (agent)
            g_object_set(agent, "upnp", FALSE, nullptr);
        // A server on this machine: no TCP, and libnice gathers from 127.0.0.1 alone.
        if (loopbackOnly) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
                g_object_set(ice, "ice-tcp", FALSE, nullptr);
            if (agent) {
                NiceAddress address;
                nice_address_init(&address);
                nice_address_set_from_string(&address, "127.0.0.1");
                nice_agent_add_local_address(agent, &address);
            }
        }
        if (agent)
            g_object_unref(agent);
        g_object_unref(ice);
    }

    g_signal_connect_data(c.webrtc, "on-ice-candidate", G_CALLBACK(&Core::onIceCandidate), c.hook(),
                          &Core::freeHook, GConnectFlags(0));
    g_signal_connect_data(c.webrtc, "notify::ice-connection-state", G_CALLBACK(&Core::onIceState),
                          c.hook(), &Core::freeHook, GConnectFlags(0));
    g_signal_connect_data(c.webrtc, "pad-added", G_CALLBACK(&Core::onPadAdded), c.hook(),
                          &Core::freeHook, GConnectFlags(0));

    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(c.pipeline));
    c.busWatch = gst_bus_create_watch(bus);
    g_source_set_callback(c.busWatch, G_SOURCE_FUNC(&Core::onBus), c.hook(), &Core::freeSourceHook);
    g_source_attach(c.busWatch, gstContext);
    gst_object_unref(bus);

    // The publisher starts once its microphone branch is in: a pulsesrc added to a running
    // pipeline stayed paused.
    if (role == Role::Subscriber) {
        c.makePlayback();
        gst_element_set_state(c.pipeline, GST_STATE_PLAYING);
    }
}

GstPeer::~GstPeer()
{
    Core &c = *core_;
    // Streaming stops first; callbacks still in flight only find an expired weak pointer.
    gst_element_set_state(c.pipeline, GST_STATE_NULL);
    g_signal_handlers_disconnect_matched(c.webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&Core::onIceCandidate),
                                         nullptr);
    g_signal_handlers_disconnect_matched(c.webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&Core::onIceState), nullptr);
    g_signal_handlers_disconnect_matched(c.webrtc, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&Core::onPadAdded), nullptr);
    g_source_destroy(c.busWatch);
    g_source_unref(c.busWatch);
    {
        std::lock_guard guard(c.lock);
        for (auto &[track, mixIn] : c.trackPads)
            gst_object_unref(mixIn);
        c.trackPads.clear();
    }
    gst_object_unref(c.pipeline);
}

void GstPeer::addMicrophone(const QString &captureDevice, const AudioCaptureOptions &options)
{
    Core &c = *core_;
    if (c.valve)
        return;
    GstElement *source = make("pulsesrc");
    GstElement *convert = make("audioconvert");
    GstElement *resample = make("audioresample");
    GstElement *rawCaps = make("capsfilter");
    // Processing only when some is asked for: webrtcdsp with everything off still costs.
    const bool process =
        options.noiseSuppression || options.autoGainControl || options.highPassFilter;
    GstElement *dsp = make(process ? "webrtcdsp" : "identity");
    GstElement *volume = make("volume");
    GstElement *level = make("level");
    GstElement *convert2 = make("audioconvert");
    GstElement *encode = make("opusenc");
    GstElement *pay = make("rtpopuspay");
    GstElement *rtpCaps = make("capsfilter");
    GstElement *valve = make("valve");

    // The system clock runs the pipeline: the network side paces itself by it.
    g_object_set(source, "buffer-time", gint64(40000), "latency-time", gint64(10000),
                 "provide-clock", FALSE, nullptr);
    if (!captureDevice.isEmpty())
        g_object_set(source, "device", captureDevice.toUtf8().constData(), nullptr);
    GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
    g_object_set(rawCaps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    gst_util_set_object_arg(G_OBJECT(encode), "bitrate-type", "vbr");
    gst_util_set_object_arg(G_OBJECT(encode), "frame-size", "20");
    g_object_set(encode, "bitrate", 32000, nullptr);
    // A fixed SSRC, named in the offer: servers route incoming packets by it.
    const guint ssrc = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    g_object_set(pay, "pt", kOpusPayloadType, "ssrc", ssrc, nullptr);
    // The mid header extension lets a bundling server route our packets to the track. No
    // audio-level extension: the server tells speech from silence by packet size (variable
    // bit rate makes silent frames a few bytes long).
    GstCaps *rtp = gst_caps_from_string(
        QStringLiteral(
            "application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,"
            "clock-rate=48000,ssrc=(uint)%2,extmap-1=(string)urn:ietf:params:rtp-hdrext:sdes:mid")
            .arg(kOpusPayloadType)
            .arg(ssrc)
            .toUtf8()
            .constData());
    g_object_set(rtpCaps, "caps", rtp, nullptr);
    gst_caps_unref(rtp);
    g_object_set(valve, "drop", c.connected ? FALSE : TRUE, nullptr);
    // After the mute: a muted microphone reads as silence.
    g_object_set(level, "interval", kLevelInterval, "post-messages", TRUE, nullptr);

    // Caught on the way up, before pulsesrc's pad marks itself for renegotiation.
    GstPad *afterSource = gst_element_get_static_pad(convert, "sink");
    gst_pad_add_probe(afterSource, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, dropReconfigure, nullptr,
                      nullptr);
    gst_object_unref(afterSource);

    gst_bin_add_many(GST_BIN(c.pipeline), source, convert, resample, rawCaps, dsp, volume, level,
                     convert2, encode, pay, rtpCaps, valve, nullptr);
    if (!gst_element_link_many(source, convert, resample, rawCaps, dsp, volume, level, convert2,
                               encode, pay, rtpCaps, valve, nullptr))
        throw Failure(QStringLiteral("Exception: the microphone branch could not be linked"));
    GstPad *webrtcSink = gst_element_request_pad_simple(c.webrtc, "sink_%u");
    GstPad *valveSrc = gst_element_get_static_pad(valve, "src");
    const GstPadLinkReturn linked = gst_pad_link(valveSrc, webrtcSink);
    gst_object_unref(valveSrc);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(webrtcSink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     nullptr);
        gst_object_unref(transceiver);
    }
    gst_object_unref(webrtcSink);
    if (linked != GST_PAD_LINK_OK)
        throw Failure(QStringLiteral("Exception: the microphone could not reach WebRTC"));
    c.valve = valve;
    c.dsp = process ? dsp : nullptr;
    c.micVolume = volume;
    setCaptureOptions(options);
    gst_element_set_state(c.pipeline, GST_STATE_PLAYING);
}

bool GstPeer::hasMicrophone() const
{
    return core_->valve != nullptr;
}

void GstPeer::setCaptureOptions(const AudioCaptureOptions &options)
{
    Core &c = *core_;
    if (!c.dsp)
        return;
    // Echo cancellation needs the far end's audio through a probe before the playback sink,
    // which the subscriber's playback has none of yet, so it stays off.
    g_object_set(c.dsp, "echo-cancel", FALSE, "noise-suppression",
                 options.noiseSuppression ? TRUE : FALSE, "gain-control",
                 options.autoGainControl ? TRUE : FALSE, "high-pass-filter",
                 options.highPassFilter ? TRUE : FALSE, nullptr);
}

void GstPeer::setMicrophoneMuted(bool muted)
{
    if (core_->micVolume)
        g_object_set(core_->micVolume, "mute", muted ? TRUE : FALSE, nullptr);
}

void GstPeer::setIceServers(const std::vector<IceServer> &servers)
{
    bool stunSet = false;
    for (const IceServer &server : servers) {
        for (const QString &uri : webrtcIceUris(server)) {
            const QByteArray text = uri.toUtf8();
            if (uri.startsWith(QLatin1String("stun://"))) {
                if (!stunSet)
                    g_object_set(core_->webrtc, "stun-server", text.constData(), nullptr);
                stunSet = true;
                continue;
            }
            gboolean added = FALSE;
            g_signal_emit_by_name(core_->webrtc, "add-turn-server", text.constData(), &added);
            if (!added)
                qCWarning(lcPlatform)
                    << "voice: a TURN server was refused:" << uri.section(QLatin1Char('@'), 1);
        }
    }
}

QCoro::Task<QString> GstPeer::createOffer()
{
    return createLocal(core_->webrtc, "offer", QStringLiteral("publisher offer"));
}

QCoro::Task<> GstPeer::setAnswer(QString sdp)
{
    GstWebRTCSessionDescription *answer = description(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    auto waiter = std::make_shared<Waiter>();
    g_signal_emit_by_name(core_->webrtc, "set-remote-description", answer, promiseFor(waiter));
    gst_webrtc_session_description_free(answer);
    co_await settled(waiter, QStringLiteral("publisher answer"));
}

QCoro::Task<QString> GstPeer::answerOffer(QString sdp)
{
    // Which section carries which track: LiveKit names the stream "participant|track".
    {
        std::lock_guard guard(core_->lock);
        QString mid;
        for (const QString &line : sdp.split(QLatin1Char('\n'))) {
            const QString l = line.trimmed();
            if (l.startsWith(QLatin1String("m=")))
                mid.clear();
            else if (l.startsWith(QLatin1String("a=mid:")))
                mid = l.mid(6);
            else if (l.startsWith(QLatin1String("a=msid:")) && !mid.isEmpty()) {
                const QString stream = l.mid(7).section(QLatin1Char(' '), 0, 0);
                const QString track = stream.contains(QLatin1Char('|'))
                                          ? stream.section(QLatin1Char('|'), 1)
                                          : l.section(QLatin1Char(' '), 1, 1);
                core_->midToTrack[mid.toStdString()] = track.toStdString();
            }
        }
    }
    GstWebRTCSessionDescription *offer = description(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
    auto remoteSet = std::make_shared<Waiter>();
    g_signal_emit_by_name(core_->webrtc, "set-remote-description", offer, promiseFor(remoteSet));
    gst_webrtc_session_description_free(offer);
    co_await settled(remoteSet, QStringLiteral("subscriber offer"));

    co_return co_await createLocal(core_->webrtc, "answer", QStringLiteral("subscriber answer"));
}

void GstPeer::addRemoteCandidate(const QString &candidateInit)
{
    const QJsonObject init = QJsonDocument::fromJson(candidateInit.toUtf8()).object();
    const QString candidate = init.value(QStringLiteral("candidate")).toString();
    if (candidate.isEmpty())
        return;
    const guint mline = guint(init.value(QStringLiteral("sdpMLineIndex")).toInt(0));
    g_signal_emit_by_name(core_->webrtc, "add-ice-candidate", mline,
                          candidate.toUtf8().constData());
}

void GstPeer::setTrackPlaying(const QString &trackSid, bool playing)
{
    std::lock_guard guard(core_->lock);
    const std::string key = trackSid.toStdString();
    core_->trackPlaying[key] = playing;
    const auto it = core_->trackPads.find(key);
    if (it != core_->trackPads.end())
        g_object_set(it->second, "mute", playing ? FALSE : TRUE, nullptr);
}

void GstPeer::setPlayByDefault(bool playing)
{
    std::lock_guard guard(core_->lock);
    core_->playByDefault = playing;
}

} // namespace tilmo::voice::livekit

#include "gst_peer.moc"
