#pragma once
// `vantrel pictures DIR`: renders the carousel's pictures of all fifteen characters offscreen
// into DIR (the build runs it). Without a graphics device it says so and exits 0: the app then
// paints plain pictures itself.
namespace vantrel {

int runPictures(int argc, char** argv);

}  // namespace vantrel
