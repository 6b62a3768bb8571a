// The check between the written archive and the first byte sent.
#pragma once
#include <optional>
#include <sstream>

#include "driver/pack_report.h"
#include "i18n/string_table.h"
#include "ui/report.h"

namespace grix {

// Asks whether to send when KiCad did not confirm the save (`saved` false)
// and its window titles do not show that nothing is unsaved (the sheets then
// go as they are on disk), or when referenced sheets do not travel (they are
// listed).  Nothing to go on; else the finish kind of the stop (kInfo when
// the user chose not to send, kWarning when no window could ask), its reason
// added to `report`.
std::optional<int> stopBeforeSending(const Reporter& reporter, const StringTable& strings,
                                     bool saved, const Packed& packed, std::ostringstream& report);

}  // namespace grix
