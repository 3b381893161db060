// Performing a request (options.h): the one path from what was asked to
// what is written. It reads the decks, checks the roles of the files (one
// file under two names, an input named as an output), builds the run, the
// resume of an interrupted one (outputs/resume.h) and the outputs the
// request names, plays, and puts the outputs in place. A client (warplay)
// keeps only its signals, its progress bar and its exit statuses.
//
// Every refusal is found before any output file is made; a request that
// fails leaves the files it names as they were, but for the part of an
// interrupted run that is kept to be resumed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "outputs/output_file.h"
#include "request/options.h"

namespace warlab {

// What the client gives a request to perform with.
struct Client {
  // Its name, which opens its messages ("warplay: ...") and the command
  // that resumes a stopped run; and the text the JSON result names as the
  // program that wrote it ("warplay 0.1.0").
  std::string program;
  std::string program_version;
  OutputFile* out = nullptr;  // standard output, for data and the summary
  OutputFile* err = nullptr;  // standard error, for the summary when data is on out
  // Set (from a signal handler, say) to stop a run; its value is the
  // signal, 128 + which is the run's exit status.
  const std::atomic<int>* stop = nullptr;
  // Called once before a run or a merge starts, to start watching for stops.
  std::function<void()> watch_stops;
  // Makes the progress callback of a run of total numbers (unit: "game" or
  // "deal"), or returns none; done() is called when the run has ended.
  std::function<std::function<void(std::uint64_t)>(std::uint64_t total, const char* unit)> progress;
  std::function<void()> progress_done;
  // Called, when set, before each call of a search's progress callback with
  // what it found best so far ("best 216 battles"), for the bar to show.
  std::function<void(const std::string&)> progress_note;
};

// How a request ended. The client reports it, in this order of weight: a
// failed output file (closed), then its own standard streams, then error,
// then the refusal or the stop.
struct Ending {
  std::string refusal;  // why it was refused (one line, no program name); empty when not
  int signal = 0;       // the stop signal that ended a run early, or 0
  int error = 0;        // the errno of a failure that ended a run, or 0
  int closed = 0;       // the errno of the first output file that could not be written out
};

// Performs request. Messages that do not end it (a deck file's tokens that
// are not cards) go to standard error at once, after "PROGRAM: ".
Ending perform(const Request& request, Client& client);

}  // namespace warlab
