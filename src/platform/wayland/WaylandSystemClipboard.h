#pragma once

#include "OfferReading.h"
#include "SystemClipboard.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

struct wl_display;
struct wl_interface;
struct wl_proxy;

// The Wayland selection through the compositor's data-control protocol
// (ext_data_control_v1, or the older zwlr_data_control_v1): a connection of
// its own that needs no window and no focus. Everything happens on the event
// loop: the selection's offers arrive as events, texts come through pipes
// read as the data arrives, and pastes of the program's own text are written
// the same way, so a slow or hostile program never stalls this one. Reads
// classify the offer as the X11 reader does (OfferReading).
class WaylandSystemClipboard : public QObject, public SystemClipboard
{
    Q_OBJECT
public:
    enum class Availability
    {
        Available,
        NoConnection,  // no Wayland display to connect to
        NoDataControl, // the compositor offers neither protocol
        NoSeat,
    };
    static constexpr int timeoutMs = 2000;
    // A larger offer is abandoned as soon as it shows: a failed read.
    static constexpr qsizetype maxTransferBytes = qsizetype(128) * 1024 * 1024;
    // After a read that failed the history is asked to poll again.
    static constexpr int retryMs = 1000;

    // Null with the reason when the session offers no data control.
    static std::unique_ptr<WaylandSystemClipboard> open(Availability *availability);
    ~WaylandSystemClipboard() override;

    // The name of the global in use.
    QByteArray protocol() const;

    ClipboardRead readText() override;
    bool clear() override;
    bool writeText(const QString &text) override;
    bool hasNoOwner() override;
    bool reportsChanges() const override { return true; }

    // The protocol objects' interfaces, of one protocol or the other.
    struct Interfaces;

private:
    WaylandSystemClipboard(wl_display *display, wl_proxy *registry, wl_proxy *seat,
                           wl_proxy *manager, const Interfaces *interfaces);

    void dispatch();
    void flush();
    void connectionLost();

    // Events of the protocol objects.
    static void onDataOffer(void *self, wl_proxy *device, wl_proxy *offer);
    static void onSelection(void *self, wl_proxy *device, wl_proxy *offer);
    static void onFinished(void *self, wl_proxy *device);
    static void onPrimarySelection(void *self, wl_proxy *device, wl_proxy *offer);
    static void onOfferType(void *self, wl_proxy *offer, const char *mimeType);
    static void onSend(void *self, wl_proxy *source, const char *mimeType, int32_t fd);
    static void onCancelled(void *self, wl_proxy *source);
    static void onSyncDone(void *self, struct wl_callback *callback, uint32_t data);

    void selectionChanged(wl_proxy *offer);
    void destroyOffer(wl_proxy *offer);
    void dropSource();
    void syncWithCompositor();

    void readAhead();
    void startRead();
    void receive(const QByteArray &mimeType);
    void readMore();
    void closePipe();
    void abandonRead(const char *why);
    void finishRead(const ClipboardRead &read);

    wl_display *m_display;
    wl_proxy *m_registry;
    wl_proxy *m_seat;
    wl_proxy *m_manager;
    wl_proxy *m_device = nullptr;
    const Interfaces *m_interfaces;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_lost = false;

    // Every offer announced and not yet destroyed, with its types.
    QHash<wl_proxy *, QByteArrayList> m_offers;
    wl_proxy *m_selection = nullptr; // null for an empty selection
    quint64 m_generation = 0;        // counts changes of the selection

    // The program's own selection, served until another program takes it.
    wl_proxy *m_source = nullptr;
    QString m_ownText;
    QByteArray m_ownBytes;
    // After clear() the selection is empty for this program at once; events
    // sent before the compositor saw the request are not taken for newer.
    bool m_clearedByUs = false;
    int m_syncsPending = 0;

    // The read of the current selection, one at a time.
    std::unique_ptr<OfferReading> m_reading;
    quint64 m_readGeneration = 0;
    quint64 m_readSerial = 0; // tells a read from the ones before it
    int m_pipe = -1;
    std::unique_ptr<QSocketNotifier> m_pipeNotifier;
    QByteArray m_received;
    QTimer m_timeout;
    bool m_haveResult = false;
    ClipboardRead m_result;
    quint64 m_refusedGeneration = 0; // an offer too large to read
    bool m_refused = false;
};
