#pragma once
// The command line: every job of the menus as a command (convert, download,
// log) and the list of serial ports, for scripts, cron and pipes. The jobs
// are the menus' own (convert/jobs.h, gps::downloadToFile,
// tracklog::recordLog); only the asking and the telling differ: names and
// settings come from the arguments, progress and failures go to standard
// error, and the exit status says how it went (0 done, 1 failed, 2 a usage
// error; a job cut short by a signal ends by that signal).

namespace plotkeep::cli {

// Runs the command of argv (argc > 1, and not "/?") and returns the exit
// status; a signal that ends the job ends the program once every file is
// closed, as the signal would.
int runCommandLine(int argc, const char* const* argv);

}  // namespace plotkeep::cli
