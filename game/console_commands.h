// What a line typed on the console does: chat to the race server, or one of the
// commands a player or a track maker gives with a leading "/" or "\".
#pragma once

// The game clock time of the last chat line let through the two-second limit.
extern double chat_last_time;

// Performs one line: 1 when it was used (it goes into the history), 0 when it was refused
// or matched no command (it stays in the entry for editing).
int console_execute(const char *line);
// "sendfile <name>": offers "@outgoing/<name>" to the server.
void console_send_file(const char *line);
