#include "platform/pc/devices_lock.h"

#include <mutex>

namespace {

std::mutex devices;
thread_local int depth = 0;

} // namespace

void pc_devices_acquire() {
    if (depth++ == 0) {
        devices.lock();
    }
}

void pc_devices_release() {
    if (--depth == 0) {
        devices.unlock();
    }
}

bool pc_devices_held() {
    return depth > 0;
}

DevicesReleased::DevicesReleased() : depth_(depth) {
    if (depth_ > 0) {
        depth = 0;
        devices.unlock();
    }
}

DevicesReleased::~DevicesReleased() {
    if (depth_ > 0) {
        devices.lock();
        depth = depth_;
    }
}
