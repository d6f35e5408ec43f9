// Carries the test suites' precompiled headers (see CMakeLists.txt); it holds no tests.
