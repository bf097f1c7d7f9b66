/*
 * Gathers terminal output into one string, polling before each read so that a silent program
 * cannot block the test.
 */
#include "tests/support/terminal_text.h"

#include <poll.h>
#include <unistd.h>

std::string readTerminal(int master, int quietMs, const std::string& until) {
    std::string text;
    char buffer[4096];
    while (until.empty() || text.find(until) == std::string::npos) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, quietMs) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux, reading the master fails with EIO once the other end is closed, so -1 is a
        // normal end too.
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}
