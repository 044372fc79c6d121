// The pages' frame: the keys that choose a page, the page drawn at once and
// again by the redraw, the rows it writes to the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/fix_watch.h"
#include "monitor/pages.h"
#include "monitor/signal_page.h"
#include "monitor/sky_page.h"
#include "platform/pc/bios_timer.h"
#include "tests/monitor/screen_support.h"
#include "tests/monitor/sky_fixture.h"
#include "tests/support/machine.h"

using monitor_test::padded;
using monitor_test::row;
using namespace sky_test;

namespace {

class Pages : public ::testing::Test {
  protected:
    void SetUp() override { fresh_machine(); }

    // What page `index` should show now: the page list, then its drawing.
    static PageCells expected(int index) {
        PageCells cells = blank_cells();
        draw_page_list(pages(), index, cells);
        pages()[static_cast<std::size_t>(index)].draw(cells);
        return cells;
    }

    // The screen holds `cells` on rows 1 to 23, and nothing below.
    static void expect_screen(const PageCells& cells) {
        for (int r = 1; r <= kPageRows; ++r) {
            EXPECT_EQ(row(r), row_of(cells, r)) << "row " << r;
        }
        EXPECT_EQ(row(24), padded(""));
        EXPECT_EQ(row(25), padded(""));
    }
};

TEST_F(Pages, ListNamesEveryPageAndItsKeyTheOneShownInBrackets) {
    PageCells cells = blank_cells();
    draw_page_list(pages(), 1, cells);
    EXPECT_EQ(row_of(cells, 1),
              padded(" F1 Status  [F2 Sky]  F3 Signals   F4 Fix   F5 Line ").substr(0, 62) +
                  "Tab next  ESC quit");
    cells = blank_cells();
    draw_page_list(pages(), 4, cells);
    EXPECT_EQ(text_of(cells, 1).substr(0, 52),
              " F1 Status   F2 Sky   F3 Signals   F4 Fix  [F5 Line]");
}

TEST_F(Pages, TheStatusPageFirstThenSkySignalsFixAndLineOnF2ToF5) {
    ASSERT_EQ(pages().size(), 5U);
    EXPECT_EQ(pages()[0].key, kKeyF1);
    EXPECT_EQ(pages()[0].draw, nullptr);
    EXPECT_EQ(pages()[1].key, kKeyF2);
    EXPECT_EQ(pages()[2].key, kKeyF3);
    EXPECT_EQ(pages()[3].key, kKeyF4);
    EXPECT_EQ(pages()[4].key, kKeyF5);
    EXPECT_STREQ(pages()[3].name, "Fix");
    EXPECT_STREQ(pages()[4].name, "Line");
    EXPECT_EQ(page_state.current, 0);
}

TEST_F(Pages, AKeyShowsItsPageAtOnceFromTheLastEpoch) {
    sky_view = view_of({
        {G, 5, 90, 0, 45, 38, kAbsent, Used::yes},
        {R, 12, 30, 0, 33, kAbsent, kAbsent, Used::no},
    });
    console_write("left from the status page");
    EXPECT_TRUE(page_key(kKeyF2));
    EXPECT_EQ(page_state.current, 1);
    expect_screen(expected(1));
    EXPECT_NE(row(4).find("G05"), std::string::npos);
    EXPECT_TRUE(page_key(kKeyF3));
    expect_screen(expected(2));
}

TEST_F(Pages, TabStepsThroughThePagesInTurnAndShiftTabBack) {
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(page_key(kKeyTab));
        seen.push_back(page_state.current);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    EXPECT_TRUE(page_key(kKeyShiftTab));
    EXPECT_EQ(page_state.current, 0);
    EXPECT_TRUE(page_key(kKeyShiftTab));
    EXPECT_EQ(page_state.current, 4);
    expect_screen(expected(4));
    EXPECT_TRUE(page_key(kKeyShiftTab));
    EXPECT_EQ(page_state.current, 3);
    expect_screen(expected(3));
}

TEST_F(Pages, OtherKeysAreNoPageKeysAndDrawNothing) {
    for (const int key :
         {kKeyF1 + 5, kKeyF1 + 9, int{'d'}, int{'+'}, int{'r'}, int{'l'}, 27, 256 + 0x48}) {
        const std::uint32_t before = video_snapshot().generation;
        EXPECT_FALSE(page_key(key)) << key;
        EXPECT_EQ(page_state.current, 0);
        EXPECT_EQ(video_snapshot().generation, before) << key;
    }
}

TEST_F(Pages, TheKeyOfThePageShownIsTakenAndDrawsNothing) {
    // The status page at start, then the sky page.
    for (const int key : {kKeyF1, kKeyF2}) {
        ASSERT_TRUE(page_key(key));
        const std::uint32_t before = video_snapshot().generation;
        EXPECT_TRUE(page_key(key));
        EXPECT_EQ(video_snapshot().generation, before) << key;
    }
}

// The redraw writes the rows that changed, and a row that got shorter
// leaves nothing of the longer one behind.
TEST_F(Pages, RedrawWritesWhatChangedAndBlanksWhatIsGone) {
    const SkyView three = view_of({
        {G, 5, 90, 0, 45, 38, kAbsent, Used::yes},
        {G, 7, 20, 100, 25, kAbsent, kAbsent, Used::no},
        {R, 12, 30, 0, 33, kAbsent, kAbsent, Used::no},
    });
    for (const int key : {kKeyF2, kKeyF3}) {
        SCOPED_TRACE(key);
        sky_view = three;
        ASSERT_TRUE(page_key(key));
        const std::uint32_t before = video_snapshot().generation;
        page_redraw();
        EXPECT_EQ(video_snapshot().generation, before) << "a redraw with nothing new wrote";
        sky_view.satellites[1].snr[kBandL1] = 45;
        sky_view.count = 2;
        page_redraw();
        expect_screen(expected(page_state.current));
        sky_view = SkyView{};
        page_redraw();
        expect_screen(expected(page_state.current));
        ASSERT_TRUE(page_key(kKeyF1));
    }
}

TEST_F(Pages, LeavingADrawnPageBlanksRowTwentyThreeAndTheStatusPageNothing) {
    SkyView v{};
    for (int n = 1; n <= 40; ++n) {
        add(v, {n <= 20 ? G : R, n <= 20 ? n : n - 20, 30, 0, 30, kAbsent, kAbsent, Used::yes});
    }
    sky_view = v;
    ASSERT_TRUE(page_key(kKeyF2));
    ASSERT_NE(row(23), padded(""));
    page_leave();
    EXPECT_EQ(row(23), padded(""));
    EXPECT_NE(row(22), padded(""));

    fresh_machine();
    console_goto(1, 23);
    console_write("a status page row");
    page_leave();
    EXPECT_EQ(row(23), padded("a status page row"));
}

// A page's own key acts and shows the page as it now stands at once: r
// on the fix page, the statistics started again; l on the line page, the
// last lines in place of the table, and back.
TEST_F(Pages, APagesOwnKeyShowsItsEffectAtOnce) {
    fix_stats_add(&fix_watch.statistics, FixPosition{46.2044, 6.1432, true, 375.0});
    ++fix_watch.statistics_changes;
    ASSERT_TRUE(page_key(kKeyF4));
    EXPECT_EQ(row(5).substr(0, 24), "About the mean, 1 fix   ");
    EXPECT_TRUE(page_key('r'));
    EXPECT_EQ(row(5).substr(0, 24), "About the mean, 0 fixes ");
    EXPECT_EQ(row(6).substr(0, 20), "Latitude   unknown  ");
    expect_screen(expected(3));
    EXPECT_FALSE(page_key('l')) << "not the fix page's";

    ASSERT_TRUE(page_key(kKeyF5));
    EXPECT_EQ(row(5).substr(0, 14), "By identifier,");
    EXPECT_TRUE(page_key('l'));
    EXPECT_EQ(row(5).substr(0, 16), "The last 16 line");
    expect_screen(expected(4));
    EXPECT_TRUE(page_key('l'));
    EXPECT_EQ(row(5).substr(0, 14), "By identifier,");
    EXPECT_FALSE(page_key('r')) << "not the line page's";
}

// The fix page reads its statistics again once they have changed, at most
// once a second: the redraws of a 10 Hz receiver do not each pay for a
// reading of the whole sample.
TEST_F(Pages, TheFixPageReadsItsStatisticsAtMostOnceASecond) {
    const auto at_tick = [](std::uint32_t tick) { bios_timer_set_time(bios_tick_time(tick)); };
    at_tick(1000);
    ASSERT_TRUE(page_key(kKeyF4));
    EXPECT_EQ(row(5).substr(0, 24), "About the mean, 0 fixes ");
    for (int i = 0; i < 2; ++i) {
        fix_stats_add(&fix_watch.statistics, FixPosition{46.2044, 6.1432, true, 375.0});
        ++fix_watch.statistics_changes;
    }
    at_tick(1000 + 17);
    page_redraw();
    EXPECT_EQ(row(5).substr(0, 24), "About the mean, 0 fixes ") << "read less than a second ago";
    at_tick(1000 + 18);
    page_redraw();
    EXPECT_EQ(row(5).substr(0, 24), "About the mean, 2 fixes ");
}

} // namespace
