// How the fix page takes its figures. Zero at load: about the mean of the
// fixes. Set before the program's entry runs and not changed while it runs.
#pragma once

#include "monitor/fix_reference.h"

struct FixSettings {
    // The figures against this point instead of the mean.
    bool has_reference;
    FixReference reference;
};
inline constexpr FixSettings kFixSettingsAtLoad{};
inline FixSettings fix_settings = kFixSettingsAtLoad;
