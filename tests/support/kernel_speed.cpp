// Apart from the other test files: <asm/termbits.h> cannot meet <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "pty_pair.h"

bool read_kernel_speed(int fd, KernelSpeed* speed) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0) {
        return false;
    }
    speed->input = settings.c_ispeed;
    speed->output = settings.c_ospeed;
    speed->custom = (settings.c_cflag & CBAUD) == BOTHER;
    return true;
}

const unsigned kKernelBother = BOTHER;
const unsigned kKernelInputSpeedShift = IBSHIFT;
