#pragma once
// Running the app's binary (or any command) from a test: its exit status and everything it
// printed. A run killed by a signal (a crash) has status -1, so no check on the status can
// mistake a crash for a refusal.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vantrel::testing {

struct CommandRun {
    int status = -1;     // the exit status; -1 when the command did not exit by itself
    std::string output;  // standard output and standard error together
};

inline CommandRun runCommand(const std::string& command) {
    CommandRun r;
    std::string cmd = command + " 2>&1";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) r.output += buf;
        int st = ::pclose(p);
        // The shell reports a child killed by a signal as 128 + the signal.
        if (WIFEXITED(st) && WEXITSTATUS(st) < 128) r.status = WEXITSTATUS(st);
    }
    return r;
}

}  // namespace vantrel::testing
