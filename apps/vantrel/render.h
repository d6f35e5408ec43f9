#pragma once
// `vantrel render FILE.vtm [--audio WAV] [--size WxH] [--character NAME] -o OUT.mp4`: renders an
// animation to an MP4 without a window, the way the editor renders a "Full" video. Exit status
// 0 on success, 2 for bad arguments, 1 for a refused file, an unreadable WAV or an output that
// cannot be written (nothing is left behind then).
namespace vantrel {

int runRender(int argc, char** argv);

}  // namespace vantrel
