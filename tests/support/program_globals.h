// The program's globals as at load, for every test that runs any of it: the
// fix state and the decoder's settings, the sentence buffer and its flag, the monitor's state, the
// serial settings and the command line's numbers, the driver's hook state.
#pragma once

void reset_program_globals();
