#pragma once
// `vantrel tutorial FILE.mp4`: renders the tutorial movie offscreen into FILE (the build runs
// it). Without a graphics device it says so and exits 0: the build then has no movie, and the
// info panel's button tells the user it cannot be played.
namespace vantrel {

int runTutorial(int argc, char** argv);

}  // namespace vantrel
