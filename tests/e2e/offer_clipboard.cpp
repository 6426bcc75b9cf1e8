// Offers a text on the CLIPBOARD selection, optionally with extra formats,
// and keeps serving it until another program takes the clipboard.
// usage: offer_clipboard TEXT [FORMAT=VALUE ...] [--hang]
// Prints "offered <owner window>" once it holds the clipboard, then
// "asked <target> <requestor window>" for every request it gets.
// With --hang it takes the clipboard and then never answers a request, as a
// program that has frozen.
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

class SelectionWatch : public QAbstractNativeEventFilter
{
public:
    SelectionWatch(xcb_connection_t *connection, bool hang) : m_connection(connection), m_hang(hang)
    {
        const char name[] = "CLIPBOARD";
        auto r = reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr));
        m_clipboard = r ? r->atom : XCB_NONE;
    }

    // Our window when it is the owner the server names, or none.
    xcb_window_t ownWindow() const
    {
        auto r = reply(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        if (!r || (r->owner & ~setup->resource_id_mask) != setup->resource_id_base)
            return XCB_NONE;
        return r->owner;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            if (request->selection != m_clipboard)
                return false;
            std::printf("asked %s 0x%x\n", atomName(request->target).constData(),
                        request->requestor);
            std::fflush(stdout);
            return m_hang; // swallowed, it is never answered
        }
        case XCB_SELECTION_CLEAR: {
            // The server sends this only when another program has taken the
            // clipboard. Qt ignores a clear stamped with the very time it took
            // the clipboard and keeps believing it owns it, so this program
            // decides by the event itself.
            const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
            if (clear->selection == m_clipboard)
                QCoreApplication::quit();
            return false;
        }
        default:
            return false;
        }
    }

private:
    QByteArray atomName(xcb_atom_t atom) const
    {
        auto r = reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
        if (!r)
            return QByteArray::number(atom);
        return QByteArray(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    }

    xcb_connection_t *m_connection;
    xcb_atom_t m_clipboard = XCB_NONE;
    bool m_hang;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: offer_clipboard TEXT [FORMAT=VALUE ...] [--hang]\n", stderr);
        return 2;
    }
    auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        std::fputs("offer_clipboard: no X11 connection\n", stderr);
        return 2;
    }
    auto *data = new QMimeData;
    data->setText(args.at(1));
    bool hang = false;
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--hang")) {
            hang = true;
            continue;
        }
        const auto eq = args.at(i).indexOf(u'=');
        data->setData(args.at(i).left(eq), args.at(i).mid(eq + 1).toUtf8());
    }
    SelectionWatch watch(x11->connection(), hang);
    app.installNativeEventFilter(&watch);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    const xcb_window_t owner = watch.ownWindow();
    if (owner == XCB_NONE) {
        std::fputs("offer_clipboard: could not take the clipboard\n", stderr);
        return 1;
    }
    std::printf("offered 0x%x\n", owner);
    std::fflush(stdout);
    return app.exec();
}
