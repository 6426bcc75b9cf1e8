#include "X11SelectionReader.h"

#include "ClipboardContent.h"
#include "Logging.h"
#include "TextDecoder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

using ClipboardContent::passwordHintFormat;
using ClipboardContent::uriListFormat;

// XFixes' selection notice as it comes over the wire; the program does not
// link the XFixes library for this one event.
struct XFixesSelectionNotify
{
    uint8_t responseType;
    uint8_t subtype;
    uint16_t sequence;
    uint32_t window;
    uint32_t owner;
    uint32_t selection;
    uint32_t timestamp;
    uint32_t selectionTimestamp;
    uint8_t pad[8];
};
static_assert(sizeof(XFixesSelectionNotify) == 32);

// The formats the reader decides by; every other target is skipped unnamed.
const QByteArrayList decidingFormats = {
    "TARGETS",
    "UTF8_STRING",
    "text/plain;charset=utf-8",
    passwordHintFormat,
    uriListFormat,
    "x-special/gnome-copied-files",
    "application/x-kde-cutselection",
};
const QByteArrayList textFormats = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};

} // namespace

std::unique_ptr<X11SelectionReader> X11SelectionReader::create()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *c = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11SelectionReader>(
        new X11SelectionReader(c, screen->root, makeWindow(c, screen->root)));
}

quint32 X11SelectionReader::makeWindow(xcb_connection_t *connection, quint32 root)
{
    // An unseen window of our own receives the answers.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_flush(connection);
    return window;
}

X11SelectionReader::X11SelectionReader(xcb_connection_t *connection, quint32 root, quint32 window)
    : m_connection(connection), m_root(root), m_window(window)
{
    internAtoms();
    m_clipboard = atom("CLIPBOARD");
    m_incr = atom("INCR");
    m_property = atom("QUILLET_SELECTION");
    // Qt asks XFixes for the clipboard's changes of owner on this connection;
    // the reader listens in.
    const char xfixes[] = "XFIXES";
    auto ext = reply(xcb_query_extension_reply(
        m_connection, xcb_query_extension(m_connection, sizeof xfixes - 1, xfixes), nullptr));
    if (ext && ext->present)
        m_xfixesEvent = ext->first_event;
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { abandon("the clipboard's owner did not answer in time"); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionReader::~X11SelectionReader()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

void X11SelectionReader::internAtoms()
{
    // One round trip for all of them.
    QByteArrayList names = decidingFormats;
    names << "CLIPBOARD"
          << "INCR"
          << "QUILLET_SELECTION";
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray &name : std::as_const(names))
        cookies.append(xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto r = reply(xcb_intern_atom_reply(m_connection, cookies.at(i), nullptr));
        if (!r)
            continue;
        m_atoms.insert(names.at(i), r->atom);
        if (decidingFormats.contains(names.at(i)))
            m_names.insert(r->atom, names.at(i));
    }
    m_atoms.insert("STRING", XCB_ATOM_STRING);
    m_names.insert(XCB_ATOM_STRING, "STRING");
}

bool X11SelectionReader::isOurWindow(quint32 window) const
{
    // Windows made on our connection carry our client's resource-id base.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    return window != XCB_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool X11SelectionReader::ownsClipboard()
{
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return !owner || isOurWindow(owner->owner);
}

bool X11SelectionReader::clipboardHasNoOwner()
{
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return owner && owner->owner == XCB_NONE;
}

quint32 X11SelectionReader::currentOwner()
{
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return owner ? owner->owner : XCB_NONE;
}

void X11SelectionReader::start()
{
    if (isBusy())
        return;
    m_targets.clear();
    m_owner = currentOwner();
    request(atom("TARGETS"), Step::Targets);
}

void X11SelectionReader::request(quint32 target, Step step)
{
    m_step = step;
    m_requested = target;
    m_receivingParts = false;
    m_parts.clear();
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    m_timeout.start();
}

X11SelectionReader::PropertyRead X11SelectionReader::readProperty(quint32 *type, QByteArray *data,
                                                                  qsizetype limit)
{
    data->clear();
    uint32_t offset = 0; // in 32-bit units
    for (;;) {
        auto r = reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, 1024 * 1024),
                                   nullptr));
        if (!r)
            return PropertyRead::Failed;
        *type = r->type;
        const int length = xcb_get_property_value_length(r.get());
        // The first answer tells the whole size: a value over the limit is
        // never fetched.
        if (data->size() + length + qsizetype(r->bytes_after) > limit)
            return PropertyRead::TooLarge;
        data->append(static_cast<const char *>(xcb_get_property_value(r.get())), length);
        if (r->bytes_after == 0)
            break;
        offset += uint32_t(length / 4);
    }
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_flush(m_connection);
    return PropertyRead::Read;
}

bool X11SelectionReader::handleOwnerChange(const void *event)
{
    XFixesSelectionNotify notify;
    std::memcpy(&notify, event, sizeof notify);
    if (notify.selection != m_clipboard)
        return false;
    emit ownerChanged(notify.owner, notify.selectionTimestamp);
    // A read of an owner that has gone, ended or been replaced gives nothing.
    if (isBusy() && notify.owner != m_owner)
        abandon("the clipboard changed hands during a read");
    return false; // Qt needs it too
}

bool X11SelectionReader::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (m_xfixesEvent != 0 && kind == m_xfixesEvent)
        return handleOwnerChange(event);
    if (m_step == Step::Idle)
        return false;
    if (kind == XCB_SELECTION_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (notify->requestor != m_window || notify->selection != m_clipboard ||
            notify->target != m_requested)
            return false;
        if (notify->property == XCB_NONE) {
            // The owner declined this target, or there is no owner.
            received(XCB_NONE, QByteArray());
            return true;
        }
        quint32 type = 0;
        QByteArray data;
        switch (readProperty(&type, &data, maxTransferBytes)) {
        case PropertyRead::Failed:
            finish(ClipboardRead::failed());
            break;
        case PropertyRead::TooLarge:
            abandon(nullptr);
            break;
        case PropertyRead::Read:
            if (type != m_incr) {
                received(type, data);
            } else if (data.size() >= 4 && *reinterpret_cast<const quint32 *>(data.constData()) >
                                               quint64(maxTransferBytes)) {
                // The announced size is a lower bound.
                abandon(nullptr);
            } else {
                m_receivingParts = true; // the parts follow as property changes
                m_partsType = XCB_NONE;
                // Address space only, taken as the parts arrive: growing by
                // copies would hold the text twice for a moment.
                m_parts.reserve(maxTransferBytes);
                m_timeout.start();
            }
            break;
        }
        return true;
    }
    if (kind == XCB_PROPERTY_NOTIFY && m_receivingParts) {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window != m_window || notify->atom != m_property ||
            notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        quint32 type = 0;
        QByteArray part;
        switch (readProperty(&type, &part, maxTransferBytes - m_parts.size())) {
        case PropertyRead::Failed:
            finish(ClipboardRead::failed());
            break;
        case PropertyRead::TooLarge:
            abandon(nullptr);
            break;
        case PropertyRead::Read:
            if (part.isEmpty()) {
                m_receivingParts = false;
                QByteArray whole;
                whole.swap(m_parts);
                received(m_partsType, whole);
            } else if (m_partsType != XCB_NONE && type != m_partsType) {
                abandon("the clipboard's owner changed the type within a transfer");
            } else {
                m_partsType = type;
                m_parts += part;
                m_timeout.start(); // each part gives the owner a new interval
            }
            break;
        }
        return true;
    }
    return false;
}

bool X11SelectionReader::isTextType(quint32 type) const
{
    for (const QByteArray &name : textFormats) {
        if (type == atom(name))
            return true;
    }
    return false;
}

void X11SelectionReader::received(quint32 type, const QByteArray &data)
{
    switch (m_step) {
    case Step::Idle:
        return;
    case Step::Targets: {
        if (type != XCB_ATOM_ATOM && type != atom("TARGETS")) {
            // No list of formats (none at all, or one of another type).
            finish(ClipboardRead::noText());
            return;
        }
        const auto *atoms = reinterpret_cast<const uint32_t *>(data.constData());
        for (qsizetype i = 0; i < data.size() / 4; ++i) {
            const QByteArray name = m_names.value(atoms[i]);
            if (!name.isEmpty() && !m_targets.contains(name))
                m_targets.append(name);
        }
        if (m_targets.contains(passwordHintFormat)) {
            request(atom(passwordHintFormat), Step::Hint);
            return;
        }
        chooseText();
        return;
    }
    case Step::Hint:
        if (ClipboardContent::isSecret(data)) {
            finish(ClipboardRead::noText());
            return;
        }
        m_targets.removeAll(passwordHintFormat);
        chooseText();
        return;
    case Step::UriList:
        if (type != XCB_NONE && ClipboardContent::listsOnlyLocalFiles(data)) {
            finish(ClipboardRead::noText());
            return;
        }
        m_targets.removeAll(uriListFormat);
        chooseText();
        return;
    case Step::Text:
        // An answer of another type (a number, a picture) is no text.
        if (!isTextType(type)) {
            finish(ClipboardRead::noText());
            return;
        }
        m_step = Step::Decoding;
        m_timeout.stop();
        TextDecoder::decode(data,
                            type == XCB_ATOM_STRING ? TextDecoder::Encoding::Latin1
                                                    : TextDecoder::Encoding::Utf8,
                            this, [this, serial = m_readSerial](const QString &text) {
                                if (serial == m_readSerial && m_step == Step::Decoding)
                                    finish(ClipboardRead::ofText(text));
                            });
        return;
    case Step::Decoding:
        return;
    }
}

void X11SelectionReader::chooseText()
{
    if (ClipboardContent::namesCopiedFiles(m_targets)) {
        finish(ClipboardRead::noText());
        return;
    }
    if (m_targets.contains(uriListFormat)) {
        request(atom(uriListFormat), Step::UriList);
        return;
    }
    for (const QByteArray &name : textFormats) {
        if (m_targets.contains(name)) {
            request(atom(name), Step::Text);
            return;
        }
    }
    finish(ClipboardRead::noText());
}

void X11SelectionReader::abandon(const char *why)
{
    if (!why) {
        // Said once per owner: the next polls leave it alone for a while, and
        // it may offer the same again later.
        if (m_owner != m_refusedOwner)
            qCWarning(lcClipboard).nospace()
                << "the clipboard's owner offers more than " << maxTransferBytes / (1024 * 1024)
                << " MiB; not read";
        m_refusedOwner = m_owner;
        emit tooLarge();
    } else {
        qCDebug(lcClipboard) << why;
    }
    // A new window for the next read: whatever the owner still sends to the
    // old one reaches nothing. The old one stays a while, as an owner that
    // writes to a window that is gone meets an error, which ends a program
    // built on Xlib.
    const quint32 retired = m_window;
    m_window = makeWindow(m_connection, m_root);
    QTimer::singleShot(retiredWindowMs, this, [this, retired] {
        xcb_destroy_window(m_connection, retired);
        xcb_flush(m_connection);
    });
    finish(ClipboardRead::failed());
}

void X11SelectionReader::finish(const ClipboardRead &read)
{
    ++m_readSerial;
    m_timeout.stop();
    m_step = Step::Idle;
    m_receivingParts = false;
    m_parts = QByteArray(); // its memory too
    // The formats and the text must come from one owner: a copy elsewhere
    // between the requests would pair one program's formats with another's
    // text, and a file list or a secret could pass as text.
    if (read.status != ClipboardRead::Status::Failed && currentOwner() != m_owner) {
        qCDebug(lcClipboard) << "the clipboard changed hands during a read; read again";
        emit finished(ClipboardRead::failed());
        return;
    }
    emit finished(read);
}
