#pragma once
// `vantrel tutorial DIR`: renders the tutorial movie and the help pictures of the touch gestures
// offscreen from the editor into DIR (the build runs it, into the read-only data folder).
// Without a graphics device it says so and exits 0: the app then paints plain help pictures,
// and the info panel's movie button tells the user the movie cannot be played.
namespace vantrel {

int runTutorial(int argc, char** argv);

}  // namespace vantrel
