#pragma once
// SQLite's own file layer with one change: the writes of a commit to a file's log reach the
// kernel in one system call. SQLite writes every frame of the log as two writes (its header,
// then the page), a system call each; here they are gathered while they follow one another and
// handed over together once the commit's last frame is written (its header carries the file's
// size after the commit), before SQLite publishes the frames in the wal-index, so that another
// connection never finds a frame that is not in the file. Anything else done with the log (a
// read, a sync, a size, a truncation, a file control, the close, a write elsewhere) hands over
// what is gathered first; a failure to write it fails the call that caused it, so that a commit
// whose frames could not be written fails as it did. Every other file goes straight through.

namespace btrv {

// The name to open connections with (registered on the first call; never the default).
const char* LogWriteVfs();

}  // namespace btrv
