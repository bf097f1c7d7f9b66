// The progress bar of a batch on a terminal: however the batch ends, even
// by an exception that passes through it, the bar's thread is gone and its
// line ended before the process exits.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/terminal_text.h"
#include "tools/picexe/batch.h"
#include "tools/picexe/messages.h"

namespace {

struct NotAnError {};  // what no command failure handler catches

TEST(BatchProgress, AnExceptionThroughTheBatchEndsTheBarAndItsThread) {
    int master = -1, slave = -1;
    winsize size = {24, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        close(master);
        dup2(slave, 2);
        BatchOptions options;
        options.folder = "out";
        options.jobs = 1;
        const std::vector<BatchItem> items = {{"a.png", "out/A.EXE"}, {"b.png", "out/B.EXE"}};
        try {
            runBatch("make", options, items, [](const BatchItem&) {
                usleep(600000);  // the bar's own thread draws it meanwhile
                throw NotAnError{};
            });
        } catch (const NotAnError&) {
            exit(0);  // a joinable thread left behind would end this in std::terminate
        }
        _exit(3);
    }
    close(slave);
    const std::string terminal = readTerminal(master, 5000);
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(terminal.find("0 of 2 files"), std::string::npos) << terminal;
    ASSERT_FALSE(terminal.empty());
    EXPECT_EQ(terminal.back(), '\n') << terminal;
}

}  // namespace
