// The driver's entry as the entry tests need it before the real driver is
// built: records what start-up handed it and answers as told.
#include "fake_serial_driver.h"

#include "monitor/serial_config.h"
#include "nmea/fix_state.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

FakeDriver fake_driver;

int serial_open() {
    ++fake_driver.open_calls;
    fake_driver.config_at_open = serial_config;
    fake_driver.fix_state_zero_at_open = fix_state.utc_hour == 0 && fix_state.sats[31].snr == 0;
    fake_driver.buffer_zero_at_open = sentence_buffer.rx[0] == 0 && sentence_buffer.work[255] == 0;
    return fake_driver.open_result;
}
