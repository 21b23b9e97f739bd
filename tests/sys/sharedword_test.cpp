#include "sys/sharedword.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sys/forked.h"

// A child forked before the word changes reads the new value: it waits
// for the process to set it, then ends with what it reads.
TEST(SharedWord, AChildReadsWhatTheWordHoldsNow)
{
    SharedWord word;
    ASSERT_TRUE(word.Shared());
    word.Set(3);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        _exit(read(go[0], &c, 1) == 1 ? word.Get() : 100);
    }
    word.Set(7);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(forked::WaitPidFor(child, &status, 30000), 1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(word.Get(), 7);
    close(go[0]);
    close(go[1]);
}
