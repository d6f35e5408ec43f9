#pragma once

namespace vantrel {

// The "inspect" subcommand; argv[1] is "inspect". Returns the exit status.
int runInspect(int argc, char** argv);

}  // namespace vantrel
