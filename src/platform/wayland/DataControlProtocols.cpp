// The interface tables wayland-scanner generates for both protocols, built as
// C++ after the declarations of the headers, which give them C linkage.
#include "ext-data-control-v1-client-protocol.h"
#include "ext-data-control-v1-protocol.c"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-protocol.c"
