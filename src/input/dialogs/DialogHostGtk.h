#pragma once
// The GTK 3 dialog host; null when GTK is not built in or cannot reach the display.
#include "input/dialogs/DialogHost.h"

const DialogHost* DialogHost_Gtk();
