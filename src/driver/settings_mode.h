// --settings: the e-mail form on its own.
#pragma once
#include "ui/dialogs.h"

namespace grix {

// Shows the settings form through `dialogs` and stores the confirmed
// address.  0 when one was stored, else 1 (cancelled, refused, not asked,
// not saved), each logged.
int settingsMode(Dialogs& dialogs);

}  // namespace grix
