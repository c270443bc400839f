#pragma once

// Qt's raster engine splits a large fill, an image conversion or a smooth scale into pieces,
// hands them to the global thread pool and waits for them. Our frames are many medium-sized
// repaints, where that hand-over (waking pool threads and waiting on them) costs more CPU than
// the parallel work saves: a third of the desktop room's CPU. An executable that links
// raster_on_painting_thread.cpp runs those pieces on the painting thread itself; the pixels
// are the same, since each piece runs the same code either way. Work that our own code starts
// on the pool is not affected.
//
// Linked into executables (the app's, the benches', a test's), where it takes precedence over
// Qt's own entry point for every library of the process.

namespace tilmo::engine {

// True when Qt's raster helpers run on the calling thread in this process: this file is
// linked in and found Qt's pool to forward everything else to.
bool rasterHelpersRunInline();

} // namespace tilmo::engine
