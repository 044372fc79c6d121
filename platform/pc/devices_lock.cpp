#include "platform/pc/devices_lock.h"

#include <mutex>

namespace {

std::mutex devices;

} // namespace

thread_local constinit int pc_devices_depth = 0;

void pc_devices_lock() {
    devices.lock();
}

void pc_devices_unlock() {
    devices.unlock();
}

DevicesReleased::DevicesReleased() : depth_(pc_devices_depth) {
    if (depth_ > 0) {
        pc_devices_depth = 0;
        devices.unlock();
    }
}

DevicesReleased::~DevicesReleased() {
    if (depth_ > 0) {
        devices.lock();
        pc_devices_depth = depth_;
    }
}
