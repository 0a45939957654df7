// What the page does for the game: functions of console/web/page.js, called from C++. Of these
// only kerbo2_page_sleep suspends the game's stack (ASYNCIFY) and gives the page back to the
// browser until it returns; it runs again when the stack resumes, so it has no effect of its
// own. The kept files and the recording to replay are console/web/files.h's.
#pragma once

#include <cstdint>

extern "C" {

// Sets the page up for the game: its keys, its buttons, files dropped on it.
void kerbo2_page_start();
// Milliseconds on the page's clock (performance.now).
double kerbo2_page_now();
// Sleeps until the page's clock reaches `wallMs` (infinity: no end of its own) or the page
// wakes the game (an input, an answer, the end).
void kerbo2_page_sleep(double wallMs);
// Shows the Yes/No box with `caption` and `text`, or hides it (null).
void kerbo2_page_question(const char* caption, const char* text);
// A new frame, or a change of what shows over it ("PAUSED"), waits to be shown.
void kerbo2_page_show(int paused);
// Plays `frames` stereo frames right after what is already playing.
void kerbo2_page_play(const std::int16_t* samples, int frames);
// Drops the sound scheduled and not played yet (a replay taken to another moment).
void kerbo2_page_cut_sound();
// The gain of the sound, 0 to 1.
void kerbo2_page_gain(double gain);
// A notice over the picture for `ms` (a speed, a zoom, a volume).
void kerbo2_page_notice(const char* text, double ms);
// One clear line on the page (a file that could not be read, a bad recording).
void kerbo2_page_message(const char* text);
// Full screen on or off, and whether it is on now (the browser's Esc also ends it); the largest
// whole factor of 320x200 that fits the page, or the screen in full screen; and the zoom the
// picture is shown at (at most what fits).
void kerbo2_page_full_screen(int on);
int kerbo2_page_is_full_screen();
int kerbo2_page_fit();
void kerbo2_page_zoom(int zoom);
// True when the page was asked to write the session's trace.
int kerbo2_page_wants_trace();
// The game has ended: the page says so over the last frame and lets the sound play out
// (`cutSound` stops it at once).
void kerbo2_page_ended(int cutSound);
// 1 once the player has chosen "Play again" after the end (no effect of its own).
int kerbo2_page_play_again();
}
