#include "X11SelectionReader.h"

#include "ClipboardContent.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringDecoder>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

using ClipboardContent::passwordHintFormat;
using ClipboardContent::uriListFormat;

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
    // An unseen window of our own receives the answers.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_flush(c);
    return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(c, window));
}

X11SelectionReader::X11SelectionReader(xcb_connection_t *connection, quint32 window)
    : m_connection(connection), m_window(window)
{
    m_clipboard = atom("CLIPBOARD");
    m_incr = atom("INCR");
    m_property = atom("QUILLET_SELECTION");
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCDebug(lcClipboard) << "the clipboard's owner did not answer in time";
        finish(ClipboardRead::failed());
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionReader::~X11SelectionReader()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

quint32 X11SelectionReader::atom(const char *name)
{
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    auto r = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), name), nullptr));
    const quint32 value = r ? r->atom : 0;
    m_atoms.insert(key, value);
    m_names.insert(value, key);
    return value;
}

QByteArray X11SelectionReader::atomName(quint32 value)
{
    if (auto it = m_names.constFind(value); it != m_names.constEnd())
        return *it;
    auto r = reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr));
    QByteArray name;
    if (r)
        name = QByteArray(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    m_names.insert(value, name);
    return name;
}

bool X11SelectionReader::ownsClipboard()
{
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner)
        return true;
    // Windows made on our connection carry our client's resource-id base.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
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

bool X11SelectionReader::readProperty(quint32 *type, QByteArray *data)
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
            return false;
        *type = r->type;
        const int length = xcb_get_property_value_length(r.get());
        data->append(static_cast<const char *>(xcb_get_property_value(r.get())), length);
        if (r->bytes_after == 0)
            break;
        offset += uint32_t(length / 4);
    }
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_flush(m_connection);
    return true;
}

bool X11SelectionReader::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_step == Step::Idle || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t kind = event->response_type & 0x7f;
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
        if (!readProperty(&type, &data)) {
            finish(ClipboardRead::failed());
        } else if (type == m_incr) {
            m_receivingParts = true; // the parts follow as property changes
            m_timeout.start();
        } else {
            received(type, data);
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
        if (!readProperty(&type, &part)) {
            finish(ClipboardRead::failed());
        } else if (part.isEmpty()) {
            m_receivingParts = false;
            received(m_partsType, m_parts);
        } else {
            m_partsType = type;
            m_parts += part;
            m_timeout.start(); // each part gives the owner a new interval
        }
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
        if (type == XCB_NONE) {
            finish(ClipboardRead::noText());
            return;
        }
        const auto *atoms = reinterpret_cast<const uint32_t *>(data.constData());
        for (qsizetype i = 0; i < data.size() / 4; ++i)
            m_targets.append(atomName(atoms[i]));
        if (m_targets.contains(passwordHintFormat)) {
            request(atom(passwordHintFormat.constData()), Step::Hint);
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
        if (type == XCB_NONE) {
            finish(ClipboardRead::noText());
            return;
        }
        if (atomName(m_requested) == "STRING") {
            finish(ClipboardRead::ofText(QString::fromLatin1(data)));
        } else {
            // A leading U+FEFF belongs to the text and stays.
            QStringDecoder decode(QStringConverter::Utf8,
                                  QStringConverter::Flag::ConvertInitialBom);
            finish(ClipboardRead::ofText(decode(data)));
        }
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
        request(atom(uriListFormat.constData()), Step::UriList);
        return;
    }
    for (const char *name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        if (m_targets.contains(name)) {
            request(atom(name), Step::Text);
            return;
        }
    }
    finish(ClipboardRead::noText());
}

void X11SelectionReader::finish(const ClipboardRead &read)
{
    m_timeout.stop();
    m_step = Step::Idle;
    m_receivingParts = false;
    m_parts.clear();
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
