// The DPMI host's side of interrupts: the protected-mode vector table with
// the host's default handlers, the run-time library's IRET wrappers, and the
// program's entry points, which the platform names by 32-bit offsets under
// the program's code selector (a 64-bit function pointer does not fit in a
// HandlerAddress; an entry point is registered and named by its offset,
// never by a truncated pointer).
//
// The four services of platform.h go through `dpmi_services`, which holds
// the host's own; a test may put services of its own in front of them (to
// make one fail, or to record the calls) and call the host's from there.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

struct DpmiServices {
    int (*get_vector)(std::uint8_t vector, HandlerAddress* handler);
    int (*set_vector)(std::uint8_t vector, const HandlerAddress& handler);
    int (*allocate_wrapper)(HandlerAddress* handler);
    int (*free_wrapper)(HandlerAddress* handler);
};

extern const DpmiServices dpmi_host_services;
extern DpmiServices dpmi_services;

// What each vector leads to, worked out whenever a vector or a wrapper
// changes, so that taking an interrupt is one look and one call.
enum class VectorTarget : std::uint8_t { host_default, program, stray };
struct ResolvedVector {
    VectorTarget target;
    EntryPoint function; // the wrapper's, for a program's handler
};
extern std::array<ResolvedVector, 256> dpmi_resolved;

// What a vector that does not lead to the program's code does.
void dpmi_enter_elsewhere(int vector);

// Runs what `vector` names, as the processor does when it takes an
// interrupt through it. With the devices held, from the processor.
inline void dpmi_enter_vector(int vector) {
    const ResolvedVector& r = dpmi_resolved[static_cast<std::size_t>(vector) & 0xFFu];
    if (r.target == VectorTarget::program) {
        // The wrapper's register saving, data selector and stack switch are
        // the host thread's own here; what remains is the call.
        r.function();
        return;
    }
    dpmi_enter_elsewhere(vector);
}

// Every vector back to the host's default, no wrappers, entry points kept
// (their offsets stay valid, as a program's code does not move); the host's
// own services in place.
void dpmi_reset();
