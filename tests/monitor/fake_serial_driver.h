#pragma once

#include "monitor/serial_config.h"

struct FakeDriver {
    int open_result;
    int open_calls;
    SerialConfig config_at_open;
    bool fix_state_zero_at_open;
    bool buffer_zero_at_open;
};

extern FakeDriver fake_driver;
