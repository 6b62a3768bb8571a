// The default mode, as KiCad launches it from its toolbar button.
#pragma once
#include "ui/report.h"

namespace grix {

// Discovery (KiCad, project), packing, the check before sending, then
// submission.  1 when the run ended before an archive was written, else 0.
int defaultMode(const Reporter& reporter);

}  // namespace grix
