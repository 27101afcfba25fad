#pragma once

// The Enter-paced walk through the engine: queue, play, full screen, size,
// pause, resume, mute, unmute, stop, printing what the engine reports.
void RunDemo();
