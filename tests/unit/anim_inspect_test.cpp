// `vantrel inspect`: the summary of a saved animation on standard output, or the editor's refusal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/animation/animation_file.h"
#include "framework/core/files.h"

namespace {

struct Outcome {
    // The exit code, or -1 when the process did not end by exiting, for example on a signal.
    int status;
    std::string out, err;
};

// Runs the built program through the shell. popen hands back one stream only, so standard output
// comes through the pipe and standard error through a file. The path stands in single quotes and
// must not contain one itself.
Outcome inspect(const std::string& file) {
    std::string errPath = ::testing::TempDir() + std::to_string(::getpid()) + "_inspect_err.txt";
    std::string cmd = std::string(VANTREL_BINARY) + " inspect '" + file + "' 2>'" + errPath + "'";
    Outcome r{};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    // Reads to the end before pclose; closing early could kill the program while it still writes.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errPath);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
}

TEST(AnimInspect, PrintsKeyCountsOrRefuses) {
    std::string dir = ::testing::TempDir() + std::to_string(::getpid()) + "_anim_inspect";
    fw::files::makeDirectories(dir);
    std::string seed = std::string(VANTREL_TEST_SOURCE_DIR) + "/fuzz/seeds/animation_file_fuzz/two_keys.vtm";
    Outcome ok = inspect(seed);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(
        ok.out.rfind(
            "{\"Name\":\"Tilbo\",\"Time\":\"Sunday, 20 December 2026 14:05\",\"Keys\":{\"curve_1_loc_x\":2,",
            0),
        0u);
    EXPECT_NE(ok.out.find(
                  "\"curve_Jaw_w\":2,\"curve_LeftEye_w\":2,\"curve_RightEye_w\":2,\"curve_BrowInnerL_x\":2"),
              std::string::npos);
    EXPECT_EQ(ok.out.substr(ok.out.size() - 24), "\"curve_UpperLidR_z\":2}}\n");
    size_t curves = 0;
    // The opening quote makes each curve name count once, at its start.
    for (size_t p = ok.out.find("\"curve_"); p != std::string::npos; p = ok.out.find("\"curve_", p + 1))
        ++curves;
    EXPECT_EQ(curves, 137u);

    std::string bad = fw::files::join(dir, "bad.vtm");
    // Valid JSON, but with no Time and no curves, so the refusal comes from the format and not
    // from broken JSON.
    ASSERT_TRUE(fw::files::writeAtomic(bad, "{\"Name\":\"Tilbo\",\"Curves\":{}}"));
    Outcome refused = inspect(bad);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_NE(refused.err.find(vantrel::kLoadFailedMessage), std::string::npos) << refused.err;

    // A missing file is only said to be missing, not to be damaged.
    std::string missingPath = fw::files::join(dir, "missing.vtm");
    Outcome missing = inspect(missingPath);
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.empty());
    // Comparing the whole text also shows that the load failure message is absent.
    EXPECT_EQ(missing.err, "vantrel: " + missingPath + ": there is no such file\n");
}

}  // namespace
