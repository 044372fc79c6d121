#include "tests/support/program_globals.h"

#include "monitor/fix_settings.h"
#include "monitor/fix_watch.h"
#include "monitor/hint_row.h"
#include "monitor/line_statistics.h"
#include "monitor/line_watch.h"
#include "monitor/monitor.h"
#include "monitor/monitor_state.h"
#include "monitor/pages.h"
#include "monitor/serial_config.h"
#include "nmea/fix_state.h"
#include "nmea/nmea.h"
#include "nmea/position_report.h"
#include "nmea/sky_update.h"
#include "nmea/sky_view.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

// Each record from the constant its definition starts from; the rest are
// zero at load.
void reset_program_globals() {
    fix_state = kFixStateAtLoad;
    sky_view = kSkyViewAtLoad;
    sky_gsv_walk = kSkyGsvWalkAtLoad;
    position_report = kPositionReportAtLoad;
    nmea_history = kNmeaHistoryAtLoad;
    nmea_settings = kNmeaSettingsAtLoad;
    nmea_other_talker_sentences = 0;
    sentence_buffer = SentenceBuffer{};
    rx_len = 0;
    line_ready.store(0);
    monitor_state = kMonitorStateAtLoad;
    page_state = kPageStateAtLoad;
    fix_settings = kFixSettingsAtLoad;
    fix_watch = FixWatch{};
    line_statistics = LineStatistics{};
    line_watch = kLineWatchAtLoad;
    hint_row_state = kHintRowStateAtLoad;
    serial_config = kSerialConfigAtLoad;
    com_number = kComNumberAtLoad;
    requested_baud = kRequestedBaudAtLoad;
    install_guard = kInstallGuardAtLoad;
    old_vector = {};
    new_vector = {};
    saved_pic_mask = 0;
    serial_bytes_read.store(0);
}
