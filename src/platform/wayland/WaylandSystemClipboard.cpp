#include "WaylandSystemClipboard.h"

#include "Logging.h"
#include "PipeWriter.h"
#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

// The two protocols have the same shape: one code path serves both, with the
// interfaces of the one the compositor offers.
struct WaylandSystemClipboard::Interfaces
{
    const char *name;
    const wl_interface *manager;
    const wl_interface *device;
    const wl_interface *source;
    const wl_interface *offer;
};

namespace {

static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
                  ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE &&
              EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE ==
                  ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE &&
              EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY &&
              EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION ==
                  ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION &&
              EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY &&
              EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER &&
              EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY &&
              EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE &&
              EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);

// The standard protocol first.
const WaylandSystemClipboard::Interfaces protocols[] = {
    {"ext_data_control_manager_v1", &ext_data_control_manager_v1_interface,
     &ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
     &ext_data_control_offer_v1_interface},
    {"zwlr_data_control_manager_v1", &zwlr_data_control_manager_v1_interface,
     &zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
     &zwlr_data_control_offer_v1_interface},
};

// Only the selection is watched: version 1 of both has no primary selection.
constexpr uint32_t boundVersion = 1;

// The types this program's own text is offered in.
const QByteArrayList ownTypes = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                 "STRING"};

struct DeviceListener
{
    void (*dataOffer)(void *, wl_proxy *, wl_proxy *);
    void (*selection)(void *, wl_proxy *, wl_proxy *);
    void (*finished)(void *, wl_proxy *);
    void (*primarySelection)(void *, wl_proxy *, wl_proxy *);
};
struct OfferListener
{
    void (*offer)(void *, wl_proxy *, const char *);
};
struct SourceListener
{
    void (*send)(void *, wl_proxy *, const char *, int32_t);
    void (*cancelled)(void *, wl_proxy *);
};

struct Globals
{
    uint32_t seat = 0;
    uint32_t protocolName[std::size(protocols)] = {};
};

void onGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == 0)
        globals->seat = name;
    for (size_t i = 0; i < std::size(protocols); ++i) {
        if (std::strcmp(interface, protocols[i].name) == 0)
            globals->protocolName[i] = name;
    }
}

void onGlobalRemove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

template <typename Listener> void listen(wl_proxy *proxy, const Listener *listener, void *data)
{
    wl_proxy_add_listener(
        proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener *>(listener)), data);
}

} // namespace

std::unique_ptr<WaylandSystemClipboard>
WaylandSystemClipboard::open(WaylandSystemClipboard::Availability *availability)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        *availability = Availability::NoConnection;
        return nullptr;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (wl_display_roundtrip(display) < 0) {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        *availability = Availability::NoConnection;
        return nullptr;
    }
    const Interfaces *interfaces = nullptr;
    uint32_t managerName = 0;
    for (size_t i = 0; i < std::size(protocols) && !interfaces; ++i) {
        if (globals.protocolName[i] != 0) {
            interfaces = &protocols[i];
            managerName = globals.protocolName[i];
        }
    }
    if (!interfaces || globals.seat == 0) {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        *availability = interfaces ? Availability::NoSeat : Availability::NoDataControl;
        return nullptr;
    }
    auto *seat = static_cast<wl_proxy *>(
        wl_registry_bind(registry, globals.seat, &wl_seat_interface, boundVersion));
    auto *manager = static_cast<wl_proxy *>(
        wl_registry_bind(registry, managerName, interfaces->manager, boundVersion));
    *availability = Availability::Available;
    return std::unique_ptr<WaylandSystemClipboard>(new WaylandSystemClipboard(
        display, reinterpret_cast<wl_proxy *>(registry), seat, manager, interfaces));
}

WaylandSystemClipboard::WaylandSystemClipboard(wl_display *display, wl_proxy *registry,
                                               wl_proxy *seat, wl_proxy *manager,
                                               const Interfaces *interfaces)
    : m_display(display), m_registry(registry), m_seat(seat), m_manager(manager),
      m_interfaces(interfaces)
{
    static const DeviceListener deviceListener = {onDataOffer, onSelection, onFinished,
                                                  onPrimarySelection};
    m_device = wl_proxy_marshal_flags(m_manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                      m_interfaces->device, boundVersion, 0, nullptr, m_seat);
    listen(m_device, &deviceListener, this);

    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { abandonRead("the clipboard's owner did not answer in time"); });

    m_notifier =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandSystemClipboard::dispatch);
    // The selection as it is now, before the first poll.
    if (wl_display_roundtrip(m_display) < 0)
        connectionLost();
}

WaylandSystemClipboard::~WaylandSystemClipboard()
{
    closePipe();
    m_notifier.reset();
    for (wl_proxy *offer : m_offers.keys())
        destroyOffer(offer);
    dropSource();
    if (m_device)
        wl_proxy_marshal_flags(m_device, EXT_DATA_CONTROL_DEVICE_V1_DESTROY, nullptr, boundVersion,
                               WL_MARSHAL_FLAG_DESTROY);
    wl_proxy_marshal_flags(m_manager, EXT_DATA_CONTROL_MANAGER_V1_DESTROY, nullptr, boundVersion,
                           WL_MARSHAL_FLAG_DESTROY);
    wl_proxy_destroy(m_seat);
    wl_proxy_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

QByteArray WaylandSystemClipboard::protocol() const
{
    return m_interfaces->name;
}

void WaylandSystemClipboard::dispatch()
{
    if (m_lost)
        return;
    // Events another call has read already go first; reading never waits,
    // as the socket has data when the notifier fires.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
        connectionLost();
        return;
    }
    flush();
}

void WaylandSystemClipboard::flush()
{
    if (!m_lost && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        connectionLost();
}

void WaylandSystemClipboard::connectionLost()
{
    if (m_lost)
        return;
    m_lost = true;
    m_notifier->setEnabled(false);
    closePipe();
    m_timeout.stop();
    m_reading.reset();
    qCWarning(lcClipboard) << "lost the connection to the Wayland compositor; the clipboard can "
                              "no longer be read";
}

void WaylandSystemClipboard::onDataOffer(void *self, wl_proxy *, wl_proxy *offer)
{
    static const OfferListener offerListener = {onOfferType};
    static_cast<WaylandSystemClipboard *>(self)->m_offers.insert(offer, {});
    listen(offer, &offerListener, self);
}

void WaylandSystemClipboard::onOfferType(void *self, wl_proxy *offer, const char *mimeType)
{
    auto *that = static_cast<WaylandSystemClipboard *>(self);
    auto it = that->m_offers.find(offer);
    // Only the names that decide are of use; a hostile offer may list many.
    if (it != that->m_offers.end() && it->size() < 1000)
        it->append(QByteArray(mimeType));
}

void WaylandSystemClipboard::onSelection(void *self, wl_proxy *, wl_proxy *offer)
{
    static_cast<WaylandSystemClipboard *>(self)->selectionChanged(offer);
}

void WaylandSystemClipboard::onPrimarySelection(void *self, wl_proxy *, wl_proxy *offer)
{
    // Not asked for; should one come anyway, it is no selection of ours.
    if (offer)
        static_cast<WaylandSystemClipboard *>(self)->destroyOffer(offer);
}

void WaylandSystemClipboard::onFinished(void *self, wl_proxy *device)
{
    auto *that = static_cast<WaylandSystemClipboard *>(self);
    qCWarning(lcClipboard) << "the Wayland compositor ended the clipboard device";
    wl_proxy_marshal_flags(device, EXT_DATA_CONTROL_DEVICE_V1_DESTROY, nullptr, boundVersion,
                           WL_MARSHAL_FLAG_DESTROY);
    that->m_device = nullptr;
    that->abandonRead(nullptr);
}

void WaylandSystemClipboard::selectionChanged(wl_proxy *offer)
{
    // Earlier offers are of no use any more.
    for (wl_proxy *old : m_offers.keys()) {
        if (old != offer)
            destroyOffer(old);
    }
    m_selection = offer;
    ++m_generation;
    m_haveResult = false;
    if (m_reading)
        abandonRead("the clipboard changed hands during a read");
    // While a clear of ours is on its way, older news does not undo it.
    if (m_syncsPending == 0)
        m_clearedByUs = false;
    readAhead();
    changed();
}

void WaylandSystemClipboard::readAhead()
{
    // The answer is then ready for the next poll instead of the one after.
    if (!m_lost && m_device && !m_source && !m_clearedByUs && m_selection && !m_haveResult &&
        !m_reading && !(m_refused && m_refusedGeneration == m_generation))
        startRead();
}

void WaylandSystemClipboard::destroyOffer(wl_proxy *offer)
{
    if (!m_offers.remove(offer))
        return;
    if (offer == m_selection)
        m_selection = nullptr;
    wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, boundVersion,
                           WL_MARSHAL_FLAG_DESTROY);
}

ClipboardRead WaylandSystemClipboard::readText()
{
    if (m_lost || !m_device)
        return ClipboardRead::failed();
    // Our own text needs no round trip.
    if (m_source)
        return ClipboardRead::ofText(m_ownText);
    if (m_clearedByUs || !m_selection)
        return ClipboardRead::noText();
    if (m_haveResult)
        return m_result;
    if (m_refused && m_refusedGeneration == m_generation)
        return ClipboardRead::failed();
    if (!m_reading)
        startRead();
    // An offer without a type to ask for is decided at once.
    return m_haveResult ? m_result : ClipboardRead::failed();
}

bool WaylandSystemClipboard::clear()
{
    if (m_lost || !m_device)
        return false;
    dropSource();
    abandonRead(nullptr);
    wl_proxy_marshal_flags(m_device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                           boundVersion, 0, nullptr);
    m_clearedByUs = true;
    syncWithCompositor();
    flush();
    return true;
}

bool WaylandSystemClipboard::writeText(const QString &text)
{
    if (m_lost || !m_device)
        return false;
    static const SourceListener sourceListener = {onSend, onCancelled};
    dropSource();
    abandonRead(nullptr);
    m_source = wl_proxy_marshal_flags(m_manager, EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                      m_interfaces->source, boundVersion, 0, nullptr);
    listen(m_source, &sourceListener, this);
    for (const QByteArray &type : ownTypes)
        wl_proxy_marshal_flags(m_source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, boundVersion, 0,
                               type.constData());
    wl_proxy_marshal_flags(m_device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                           boundVersion, 0, m_source);
    m_ownText = text;
    m_ownBytes = text.toUtf8();
    m_clearedByUs = false;
    flush();
    return true;
}

bool WaylandSystemClipboard::hasNoOwner()
{
    return !m_lost && m_device && !m_source && !m_clearedByUs && !m_selection;
}

void WaylandSystemClipboard::onSend(void *self, wl_proxy *source, const char *, int32_t fd)
{
    auto *that = static_cast<WaylandSystemClipboard *>(self);
    if (source != that->m_source) {
        ::close(fd);
        return;
    }
    // Every type offered carries the same UTF-8 bytes.
    new PipeWriter(fd, that->m_ownBytes, that);
}

void WaylandSystemClipboard::onCancelled(void *self, wl_proxy *source)
{
    auto *that = static_cast<WaylandSystemClipboard *>(self);
    if (source == that->m_source) {
        that->dropSource();
        return;
    }
    wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr, boundVersion,
                           WL_MARSHAL_FLAG_DESTROY);
}

void WaylandSystemClipboard::dropSource()
{
    if (!m_source)
        return;
    // Pastes under way keep their copy of the bytes.
    wl_proxy_marshal_flags(m_source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr, boundVersion,
                           WL_MARSHAL_FLAG_DESTROY);
    m_source = nullptr;
}

void WaylandSystemClipboard::onSyncDone(void *self, wl_callback *callback, uint32_t)
{
    auto *that = static_cast<WaylandSystemClipboard *>(self);
    wl_callback_destroy(callback);
    // The compositor has seen the clear: what it says from now on is newer.
    if (--that->m_syncsPending == 0 && that->m_clearedByUs) {
        that->m_clearedByUs = false;
        if (that->m_selection) {
            that->readAhead();
            that->changed();
        }
    }
}

void WaylandSystemClipboard::syncWithCompositor()
{
    static const wl_callback_listener syncListener = {onSyncDone};
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &syncListener, this);
    ++m_syncsPending;
}

void WaylandSystemClipboard::startRead()
{
    m_reading = std::make_unique<OfferReading>(m_offers.value(m_selection));
    m_readGeneration = m_generation;
    ++m_readSerial;
    if (m_reading->isDone()) {
        finishRead(m_reading->result());
        return;
    }
    receive(m_reading->next());
}

void WaylandSystemClipboard::receive(const QByteArray &mimeType)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        finishRead(ClipboardRead::failed());
        return;
    }
    // Only our end waits for nothing: owners write as the protocol leaves
    // them to, mostly blocking, and one that meets EAGAIN stops early.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    wl_proxy_marshal_flags(m_selection, EXT_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, boundVersion, 0,
                           mimeType.constData(), fds[1]);
    // The request holds a copy of the write end.
    ::close(fds[1]);
    flush();
    m_pipe = fds[0];
    m_received.clear();
    m_pipeNotifier = std::make_unique<QSocketNotifier>(m_pipe, QSocketNotifier::Read);
    connect(m_pipeNotifier.get(), &QSocketNotifier::activated, this,
            &WaylandSystemClipboard::readMore);
    m_timeout.start();
}

void WaylandSystemClipboard::readMore()
{
    // A bounded share per wake-up, so other events get their turn during a
    // large transfer.
    constexpr qsizetype chunk = 256 * 1024;
    for (int round = 0; round < 16; ++round) {
        const qsizetype had = m_received.size();
        m_received.resize(had + chunk);
        const ssize_t n = ::read(m_pipe, m_received.data() + had, size_t(chunk));
        m_received.resize(had + qMax<qsizetype>(n, 0));
        if (m_received.size() > maxTransferBytes) {
            // Said once per offer: it is not asked again.
            qCWarning(lcClipboard).nospace()
                << "the clipboard's owner offers more than " << maxTransferBytes / (1024 * 1024)
                << " MiB; not read";
            m_refused = true;
            m_refusedGeneration = m_generation;
            abandonRead(nullptr);
            return;
        }
        if (n > 0) {
            m_timeout.start(); // each part gives the owner a new interval
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0) {
            abandonRead("the clipboard's pipe failed");
            return;
        }
        // The owner closed its end: this type is complete.
        closePipe();
        m_timeout.stop();
        QByteArray data;
        data.swap(m_received);
        if (m_reading->asksForText()) {
            // A large text is decoded off this thread; a read abandoned
            // meanwhile ignores the answer.
            const quint64 serial = m_readSerial;
            TextDecoder::decode(data, OfferReading::encoding(m_reading->next(), data), this,
                                [this, serial](const QString &text) {
                                    if (!m_reading || serial != m_readSerial)
                                        return;
                                    m_reading->decoded(text);
                                    finishRead(m_reading->result());
                                });
            return;
        }
        m_reading->received(data);
        if (m_reading->isDone())
            finishRead(m_reading->result());
        else
            receive(m_reading->next());
        return;
    }
}

void WaylandSystemClipboard::closePipe()
{
    m_pipeNotifier.reset();
    if (m_pipe >= 0)
        ::close(m_pipe);
    m_pipe = -1;
}

void WaylandSystemClipboard::abandonRead(const char *why)
{
    if (!m_reading)
        return;
    if (why)
        qCDebug(lcClipboard) << why;
    finishRead(ClipboardRead::failed());
}

void WaylandSystemClipboard::finishRead(const ClipboardRead &read)
{
    closePipe();
    m_timeout.stop();
    m_received = QByteArray(); // its memory too
    m_reading.reset();
    if (m_readGeneration != m_generation)
        return;
    if (read.status == ClipboardRead::Status::Failed) {
        // Not kept: the history asks again a little later.
        QTimer::singleShot(retryMs, this, [this, generation = m_generation] {
            if (generation == m_generation && !m_haveResult)
                changed();
        });
        return;
    }
    m_result = read;
    m_haveResult = true;
    changed();
}
