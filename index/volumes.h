// Continuation volumes of a GEDCOM file: NAME.GED, then NAME.G00, NAME.G01...
// in the same directory, names matched without regard to case.
#pragma once

#include <cstdint>
#include <string>

// Path of volume v of the GEDCOM file whose base path is given (v < 0: the base itself).
std::string gedhash_volume_path(const std::string& base_path, int16_t volume);
// True when that volume's file exists.
bool gedhash_volume_exists(const std::string& base_path, int16_t volume);
// True when that volume is the base file itself (a base opened under a volume's name).
bool gedhash_volume_is_base(const std::string& base_path, int16_t volume);
