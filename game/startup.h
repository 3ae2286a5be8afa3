// The program's entry: start-up in its fixed order, the run, and shut-down.
#pragma once

#define VARNAK_BUILD_LABEL "2026-12-18-1 snapshot"

// main's body: the exit status of the run.
int varnak_main(int argc, char **argv);
