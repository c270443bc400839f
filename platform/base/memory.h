#pragma once

#include <chrono>

// Giving freed heap memory back to the system. After a burst of large replies (a room log
// of thousands of entries sent again on every reload) the allocator keeps the freed pages,
// scattered between the entries that stayed; left alone the process stays at its peak.
namespace tilmo {

// Sets the allocator up for an app of many large, short-lived pictures, once at start: each
// picture buffer of a quarter megabyte or more gets pages of its own, given back when freed,
// instead of landing in the heap (glibc otherwise raises that bar to the largest buffer freed
// so far, and a decoded background makes every later picture leave holes in the heap).
void tuneAllocator();

// Has regular expressions matched by the interpreter instead of compiled to machine code,
// once at start, before the first pattern (a setting made in the environment is kept). The
// app matches a few short patterns on short texts, the toolkit a file-name pattern once: the
// compiler, once run, stays resident (a quarter megabyte of library pages) for no gain.
void interpretRegularExpressions();

// Gives the allocator's free pages back now (glibc: malloc_trim; elsewhere nothing).
void releaseFreedMemory();

// Gives them back once no call has come for `quiet`: a burst calls this on every reload,
// and the pages go back once, after it. Runs on the thread's event loop.
void releaseFreedMemoryWhenQuiet(std::chrono::milliseconds quiet = std::chrono::seconds(2));

// How many times the pages were given back (tests, diagnostics).
int freedMemoryReleases();

} // namespace tilmo
