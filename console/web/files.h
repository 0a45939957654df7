// What the page does with files for the game: functions of console/web/files.js, called
// from C++. The files the browser keeps for the page (the saved game, the settings) are one
// IndexedDB entry each, named by the file's path, read and replaced whole in one transaction:
// never a folder mirrored, so that two tabs of the page never erase each other's files.
//
// kerbo2_page_read_file and kerbo2_page_write_file suspend the game's stack (ASYNCIFY) until the
// browser has answered. They are called again when the stack resumes, and return the answer
// then without doing anything else: all they do happens once, inside the suspension.
#pragma once

#include <cstddef>

namespace console::web {

// What kerbo2_page_read_file returns besides a size: no such file, or an entry the page cannot
// read as one (the browser failed, or the entry holds no bytes).
inline constexpr int kNoFile = -1;
inline constexpr int kUnreadableFile = -2;

}  // namespace console::web

extern "C" {

// 1 when the browser keeps the page's files; 0 when they are kept in the page only, as long as
// it is open (a private window, storage refused). Known once the first read has answered: the
// storage opens while the program starts.
int kerbo2_page_storage_kept();
// Reads the kept file `path` as it is stored now (what any tab stored last): copies up to
// `capacity` of its bytes to `buffer` and returns its whole size, or kNoFile or
// kUnreadableFile. Suspends the game. Until the first frame, the answer is the file as the
// storage held it when it opened: the start's reads are one transaction.
int kerbo2_page_read_file(const char* path, char* buffer, int capacity);
// Stores `size` bytes as the kept file `path`, replacing it whole in one transaction; returns 0
// once the browser has them, anything else when it did not take them. Suspends the game.
int kerbo2_page_write_file(const char* path, const char* bytes, int size);
// Rewrites the kept settings file `path` in one transaction: the page reads what is stored,
// asks kerbo2_settings_rewrite for the new text and stores it, then calls
// kerbo2_settings_stored. One rewrite runs at a time; asked again meanwhile, it runs once more
// after. Never suspends.
void kerbo2_page_keep_settings(const char* path);
// The name of the recording the page was asked to replay (malloc'd, the caller frees it), or
// null when there is none.
char* kerbo2_page_replay_name();
// Copies the recording's next bytes, at most `size`, to `buffer`; returns their count, 0 at its
// end.
long kerbo2_page_replay_read(char* buffer, std::size_t size);
// Lets go of the recording's bytes.
void kerbo2_page_replay_close();
}
