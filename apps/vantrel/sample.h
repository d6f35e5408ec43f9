#pragma once
// `vantrel sample --screenshot FILE [--frames N] [--offscreen] [--glow] [--shadows none|hard|soft]`:
// runs N frames of the renderer's sample scene and writes the last frame as a PNG. A quick check
// of the graphics stack on a machine, independent of the editor.
namespace vantrel {

int runSample(int argc, char** argv);

}  // namespace vantrel
