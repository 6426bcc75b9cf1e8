#pragma once

#include "SystemClipboard.h"

#include <memory>

class QClipboard;

// The adapter to the system clipboard for this session, as ClipboardBackend
// chooses it; says on standard error which one and why on a Wayland session.
std::unique_ptr<SystemClipboard> createSystemClipboard(QClipboard *clipboard);
