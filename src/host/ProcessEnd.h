#pragma once

// The program's last step, once everything of its own is over: the event loop
// has ended, the window, the pages and the host are destroyed and the pool's
// work is done. Returns the exit code for main to return where the runtime's own
// exit is sound; on Windows it ends the process itself and does not return.
int endProcess(int exitCode);
