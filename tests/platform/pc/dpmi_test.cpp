// The DPMI host: entry points, vectors and IRET wrappers, the host's default
// handlers, what happens to an interrupt with no handler able to take it,
// and the devices lock that makes another thread's set-vector or free wait
// for a handler that runs.
#include "platform/pc/dpmi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/cpu.h"
#include "platform/pc/pc.h"
#include "platform/platform.h"
#include "tests/platform/pc/interrupt_handlers.h"
#include "tests/support/machine.h"

namespace {

int entered = 0;

void handler_irq4_eoi() {
    ++entered;
    port_in(kCom1 + 0);
    port_out(0x20, 0x20);
}

void other_function() {}

class Dpmi : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_machine();
        entered = 0;
    }
    void TearDown() override { fresh_machine(); }
};

bool same(const HandlerAddress& a, const HandlerAddress& b) {
    return a.entry_offset == b.entry_offset && a.entry_selector == b.entry_selector;
}

TEST_F(Dpmi, EntryPointsAreNamedBySmallStableOffsets) {
    const std::uint32_t a = program_entry_offset(handler_irq4_eoi);
    const std::uint32_t b = program_entry_offset(other_function);
    EXPECT_NE(a, b);
    EXPECT_EQ(program_entry_offset(handler_irq4_eoi), a);
    EXPECT_NE(a, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handler_irq4_eoi)));
    fresh_machine();
    EXPECT_EQ(program_entry_offset(handler_irq4_eoi), a) << "the program's code does not move";
}

TEST_F(Dpmi, VectorsStartWithTheHostsDefaultAndRoundTrip) {
    HandlerAddress first{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &first), 0);
    EXPECT_NE(first.entry_selector, program_code_selector());
    HandlerAddress mine{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    ASSERT_EQ(iret_wrapper_allocate(&mine), 0);
    EXPECT_NE(mine.entry_offset, program_entry_offset(handler_irq4_eoi));
    EXPECT_EQ(mine.entry_selector, program_code_selector());
    ASSERT_EQ(dpmi_set_protected_mode_vector(kIrq4Vector, mine), 0);
    HandlerAddress now{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &now), 0);
    EXPECT_TRUE(same(now, mine));
    HandlerAddress other{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq3Vector, &other), 0);
    EXPECT_FALSE(same(other, mine)) << "one vector set, not its neighbour";
    ASSERT_EQ(dpmi_set_protected_mode_vector(kIrq4Vector, first), 0);
    EXPECT_EQ(iret_wrapper_free(&mine), 0);
    EXPECT_NE(iret_wrapper_free(&mine), 0) << "freed once only";
}

TEST_F(Dpmi, WrapperIsOnlyForAnEntryPointOfTheProgram) {
    const HandlerAddress entry{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    HandlerAddress host_default{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &host_default), 0);
    HandlerAddress wrapper = entry;
    ASSERT_EQ(iret_wrapper_allocate(&wrapper), 0);
    const struct {
        const char* name;
        HandlerAddress address;
    } rows[] = {
        {"the host's default handler", host_default},
        {"an entry offset under another selector",
         {entry.entry_offset, static_cast<std::uint16_t>(entry.entry_selector + 8)}},
        {"between two entry points", {entry.entry_offset + 1, entry.entry_selector}},
        {"an entry point not registered", {entry.entry_offset + 0x10000, entry.entry_selector}},
        {"a wrapper", wrapper},
    };
    for (const auto& row : rows) {
        HandlerAddress h = row.address;
        EXPECT_NE(iret_wrapper_allocate(&h), 0) << row.name;
        EXPECT_TRUE(same(h, row.address)) << row.name << ": changed on failure";
    }
}

TEST_F(Dpmi, WrappersRunOutAndAFreedOneIsGivenAgain) {
    std::vector<HandlerAddress> taken;
    for (int i = 0; i < 1000; ++i) {
        HandlerAddress h{program_entry_offset(handler_irq4_eoi), program_code_selector()};
        if (iret_wrapper_allocate(&h) != 0) {
            break;
        }
        for (const HandlerAddress& before : taken) {
            ASSERT_FALSE(same(before, h)) << "one wrapper given twice";
        }
        taken.push_back(h);
    }
    ASSERT_FALSE(taken.empty());
    ASSERT_LT(taken.size(), 1000u) << "the host never ran out";
    HandlerAddress freed = taken[taken.size() / 2];
    ASSERT_EQ(iret_wrapper_free(&freed), 0);
    HandlerAddress again{program_entry_offset(other_function), program_code_selector()};
    ASSERT_EQ(iret_wrapper_allocate(&again), 0);
    EXPECT_TRUE(same(again, taken[taken.size() / 2]));

    fresh_machine();
    HandlerAddress after{program_entry_offset(other_function), program_code_selector()};
    EXPECT_EQ(iret_wrapper_allocate(&after), 0) << "a power-on frees every wrapper";
    HandlerAddress old = taken.front();
    if (!same(old, after)) {
        EXPECT_NE(iret_wrapper_free(&old), 0) << "a wrapper from before the power-on";
    }
}

TEST_F(Dpmi, PowerOnPutsEveryVectorBack) {
    HandlerAddress defaults[2]{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &defaults[0]), 0);
    ASSERT_EQ(dpmi_get_protected_mode_vector(0x21, &defaults[1]), 0);
    install(kIrq4Vector, handler_irq4_eoi);
    install(0x21, other_function);
    fresh_machine();
    HandlerAddress now{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &now), 0);
    EXPECT_TRUE(same(now, defaults[0]));
    ASSERT_EQ(dpmi_get_protected_mode_vector(0x21, &now), 0);
    EXPECT_TRUE(same(now, defaults[1]));
}

TEST_F(Dpmi, EachServiceFailsOnceWhenAsked) {
    HandlerAddress h{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    const HandlerAddress before = h;
    fail_next(DpmiService::get_vector);
    EXPECT_NE(dpmi_get_protected_mode_vector(kIrq4Vector, &h), 0);
    EXPECT_EQ(dpmi_get_protected_mode_vector(kIrq4Vector, &h), 0);
    h = before;
    fail_next(DpmiService::wrapper_allocate);
    EXPECT_NE(iret_wrapper_allocate(&h), 0);
    EXPECT_TRUE(same(h, before)) << "unchanged on failure";
    ASSERT_EQ(iret_wrapper_allocate(&h), 0);
    fail_next(DpmiService::set_vector);
    EXPECT_NE(dpmi_set_protected_mode_vector(kIrq4Vector, h), 0);
    HandlerAddress now{};
    dpmi_get_protected_mode_vector(kIrq4Vector, &now);
    EXPECT_FALSE(same(now, h)) << "a failed set changes nothing";
    EXPECT_EQ(dpmi_set_protected_mode_vector(kIrq4Vector, h), 0);
}

TEST_F(Dpmi, HostsDefaultHandlerEndsTheInterruptAndReadsNothing) {
    enable_receive_interrupts();
    port_out(0x21, kIrq4Open);
    pc_receive_character(1, 'A');
    EXPECT_EQ(pic_in_service(), 0x00) << "the default handler sent its EOI";
    EXPECT_EQ(port_in(0x20) & 0x10, 0x00) << "nothing requested";
    // The UART's line stays high, and an edge-triggered IRQ requests
    // nothing more: the program's handler, installed now, is never entered.
    install(kIrq4Vector, handler_irq4_eoi);
    pc_receive_character(1, 'B');
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(port_in(kCom1 + 5) & 0x03, 0x03) << "A was never read";
    EXPECT_EQ(cpu_stray_interrupts(), 0);
}

TEST_F(Dpmi, InterruptWithNoHandlerAbleToTakeItIsAStrayThatStaysInService) {
    struct Row {
        const char* name;
        bool wrapper_freed; // else the function itself is on the vector
    };
    for (const Row& row : {Row{"a function without a wrapper", false},
                           Row{"a wrapper freed while on the vector", true}}) {
        SCOPED_TRACE(row.name);
        fresh_machine();
        entered = 0;
        enable_receive_interrupts();
        port_out(0x21, kIrq4Open);
        HandlerAddress h{program_entry_offset(handler_irq4_eoi), program_code_selector()};
        if (row.wrapper_freed) {
            h = install(kIrq4Vector, handler_irq4_eoi);
            ASSERT_EQ(iret_wrapper_free(&h), 0);
        } else {
            ASSERT_EQ(dpmi_set_protected_mode_vector(kIrq4Vector, h), 0);
        }
        pc_receive_character(1, 'A');
        EXPECT_EQ(entered, 0);
        EXPECT_EQ(cpu_stray_interrupts(), 1);
        EXPECT_EQ(pic_in_service() & 0x10, 0x10);
        EXPECT_FALSE(cpu_in_interrupt());
    }
}

// ---- the devices lock: another thread's set-vector or free, and a running handler

TEST_F(Dpmi, SettingTheVectorOrFreeingTheWrapperWaitsForARunningHandler) {
    struct Row {
        const char* name;
        bool free_wrapper;
    };
    for (const Row& row : {Row{"set vector", false}, Row{"free wrapper", true}}) {
        SCOPED_TRACE(row.name);
        fresh_machine();
        enable_receive_interrupts();
        slow_entries = 0;
        HandlerAddress old{};
        dpmi_get_protected_mode_vector(kIrq4Vector, &old);
        HandlerAddress h = install(kIrq4Vector, slow_handler);
        port_out(0x21, kIrq4Open);
        const CallDuringHandler call = call_during_slow_handler([&] {
            if (row.free_wrapper) {
                iret_wrapper_free(&h);
            } else {
                dpmi_set_protected_mode_vector(kIrq4Vector, old);
            }
        });
        EXPECT_FALSE(call.went_through_while_running)
            << "the call went through while the handler ran";
        EXPECT_FALSE(call.returned_before_handler) << "returned before the handler had";
        // From the call's return on, nothing goes to the old handler.
        pc_receive_character(1, 'B');
        EXPECT_EQ(slow_entries, 1);
        EXPECT_EQ(cpu_stray_interrupts(), row.free_wrapper ? 1 : 0);
    }
}

TEST_F(Dpmi, TraceRecordsPortsAndServicesInOrder) {
    trace_start();
    port_out(kCom1 + 3, 0x83);
    port_in(kCom1 + 3);
    HandlerAddress h{};
    dpmi_get_protected_mode_vector(kIrq4Vector, &h);
    fail_next(DpmiService::set_vector);
    dpmi_set_protected_mode_vector(kIrq4Vector, h);
    HandlerAddress w{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    iret_wrapper_allocate(&w);
    iret_wrapper_free(&w);
    iret_wrapper_free(&w);
    char entry[64];
    std::snprintf(entry, sizeof entry, "wrapper_allocate 00A7:%08X",
                  program_entry_offset(handler_irq4_eoi));
    char wrapper[64];
    std::snprintf(wrapper, sizeof wrapper, "wrapper_free 00A7:%08X", w.entry_offset);
    const std::vector<std::string> expected{"out 3FB 83",
                                            "in 3FB 83",
                                            "get_vector 0C",
                                            "set_vector 0C 0008:00000130 failed",
                                            entry,
                                            wrapper,
                                            std::string(wrapper) + " failed"};
    EXPECT_EQ(trace_take(), expected);
    EXPECT_TRUE(trace_take().empty()) << "taken, the trace goes on empty";
}

} // namespace
