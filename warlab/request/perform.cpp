#include "request/perform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decks/deck.h"
#include "decks/deck_files.h"
#include "outputs/closing_line.h"
#include "outputs/comparison.h"
#include "outputs/outputs.h"
#include "outputs/records_reader.h"
#include "outputs/resume.h"
#include "results/compare.h"
#include "results/run_result.h"
#include "runs/one_game.h"
#include "runs/run.h"
#include "search/search.h"

namespace warlab {

namespace {

struct QueueFree {
  void operator()(queue* q) const { queue_free(q); }
};
using DeckQueue = std::unique_ptr<queue, QueueFree>;

// ---- Files named in the request ----------------------------------------------

// What a name is on disk, compared by device and inode rather than by
// spelling: an existing file, or a new name in an existing folder.
struct FileId {
  dev_t dev;
  ino_t ino;
  std::string leaf;  // the new name in that folder; empty for an existing file
  bool operator==(const FileId&) const = default;
};

// Nothing for standard input or output, a name that cannot be looked up,
// and character devices (/dev/null), which any number of outputs may share.
std::optional<FileId> identity_of(const std::string& name) {
  if (name == "-") return std::nullopt;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, ""};
  }
  const PathParts parts = parts_of(name);
  if (::stat(parts.folder.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, parts.leaf};
}

// Whether two names are one file on disk. (One name given twice is a
// usage error of the command line.)
bool same_file(const std::string& a, const std::string& b) {
  const std::optional<FileId> ia = identity_of(a), ib = identity_of(b);
  return ia && ib && *ia == *ib;
}

// Two outputs that are one file; empty when there are none.
std::string shared_output(const Request& o) {
  for (std::size_t a = 0; a < o.outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < o.outputs.size(); ++b) {
      if (same_file(o.outputs[a].file, o.outputs[b].file))
        return std::string(o.outputs[a].option) + " and " + o.outputs[b].option +
               " cannot be the same file";
    }
  }
  return "";
}

// An output that is an input (a deck file, --deck, a result to merge or to
// resume from); empty when there is none.
std::string output_as_input(const Request& o, const std::string& resume_file) {
  std::vector<std::pair<std::string, std::string>> inputs;  // how refusals name it, its name
  for (const std::string& name : o.decks) inputs.emplace_back("the deck file '" + name + "'", name);
  if (o.deck_file) inputs.emplace_back("the deck file '" + *o.deck_file + "'", *o.deck_file);
  for (const std::string& name : o.merge_inputs)
    inputs.emplace_back("the input '" + name + "'", name);
  for (const std::string& name : o.compare_inputs)
    inputs.emplace_back("the input '" + name + "'", name);
  for (const OutputChoice& choice : o.outputs) {
    const std::optional<FileId> id = identity_of(choice.file);
    if (!id) continue;
    for (const auto& [what, name] : inputs) {
      if (id == identity_of(name)) return std::string(choice.option) + " cannot be " + what;
    }
    // The result a run resumes from is read first and rewritten by --json
    // only; no other output may be it.
    if (!resume_file.empty() && std::string(choice.option) != "--json" &&
        id == identity_of(resume_file)) {
      return std::string(choice.option) + " cannot be the kept result '" + resume_file + "'";
    }
  }
  return "";
}

// Whether an output writes data to standard output, which then carries
// nothing else: the summary goes to standard error.
bool data_on_stdout(const Request& o) {
  for (const OutputChoice& choice : o.outputs) {
    if (choice.file == "-") return true;
  }
  return false;
}

// The command line as a shell reads it back: each word as it is when it
// holds only characters that a shell leaves alone, else in single quotes.
std::string shell_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    const bool plain = !w.empty() && w.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyz"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_-+=./:,@%") == std::string::npos;
    if (plain) {
      text += w;
      continue;
    }
    text += '\'';
    for (char c : w) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

// The outputs of the request as a kept result names them.
std::vector<KeptOutput> kept_outputs(const Request& o) {
  std::vector<KeptOutput> outputs;
  for (const OutputChoice& choice : o.outputs) outputs.push_back({choice.option, choice.file});
  return outputs;
}

bool is_run(Mode mode) { return mode == Mode::games || mode == Mode::all_deals; }

// The file an output option names, or the empty text.
std::string output_file(const Request& o, const char* option) {
  for (const OutputChoice& choice : o.outputs) {
    if (std::string(choice.option) == option) return choice.file;
  }
  return "";
}

// ---- The outputs --------------------------------------------------------------

// The outputs of a run or a merge, made from the request: the summary
// (unless --quiet) on standard output, or on standard error when an output
// writes to standard output, then each that the request asks for.
struct RunOutputs {
  std::vector<std::unique_ptr<RunOutput>> all;
  std::vector<GameConsumer*> consumers;
  std::vector<RunOutput*> chosen;  // one for each of Request::outputs, in order

  // program: what the outputs name as having written them (the JSON's).
  RunOutputs(const Request& o, OutputFile& out, OutputFile& err, const Run* run,
             const std::string& program) {
    if (!o.quiet) all.push_back(std::make_unique<SummaryOutput>(data_on_stdout(o) ? err : out));
    for (const OutputChoice& choice : o.outputs) {
      all.push_back(choice.make(choice.file, out, run, program));
      chosen.push_back(all.back().get());
    }
    for (const auto& output : all) {
      if (output->takes_games()) consumers.push_back(output.get());
    }
  }

  OutputError start() {
    for (const auto& output : all) {
      if (OutputError failure = output->start()) return failure;
    }
    return {};
  }

  OutputError finish(const RunResult& result, const Stop& stop) {
    for (const auto& output : all) {
      if (OutputError failure = output->finish(result, stop)) return failure;
    }
    return {};
  }

  // Puts every file in place once all are whole; the errno of the first
  // that failed, or 0.
  int close() { return put_in_place(chosen); }
};

// ---- Performing ----------------------------------------------------------------

class Performer {
 public:
  Performer(const Request& request, Client& client) : o_(request), client_(client) {}

  Ending perform() {
    const std::string kept = !o_.resume                ? ""
                             : is_run(o_.mode)         ? kept_file_of(kept_outputs(o_))
                             : o_.mode == Mode::search ? output_file(o_, "--json")
                                                       : "";
    if (const std::string why = shared_output(o_); !why.empty()) return refuse(why), ending_;
    if (!read_decks()) return ending_;
    if (const std::string why = output_as_input(o_, kept); !why.empty())
      return refuse(why), ending_;
    if (o_.check) return check_only(), ending_;
    switch (o_.mode) {
      case Mode::print_deck:
        client_.out->put(deck_text(shuffled(chosen_deck(), o_.seed)));
        break;
      case Mode::games:
      case Mode::all_deals:
        play_run();
        break;
      case Mode::merge:
        merge_runs();
        break;
      case Mode::compare:
        compare_runs();
        break;
      case Mode::result:
        print_result();
        break;
      case Mode::search:
        search_deals();
        break;
      case Mode::deck_game:
      case Mode::seeded_game:
        ending_.closed = play_logged();
        break;
    }
    return ending_;
  }

 private:
  void refuse(const std::string& why) { ending_.refusal = why; }

  // A refusal for an output file that could not be made; a write error
  // for any other failure.
  void output_failure(const OutputError& failure) {
    if (failure.opening) {
      refuse("cannot write '" + failure.name + "': " + std::strerror(failure.error));
    } else {
      ending_.error = failure.error;
    }
  }

  // The decks of the request, read before any output is made, so that an
  // output file that is also a deck file is read before it is overwritten.
  bool read_decks() {
    if (o_.decks.empty() && !o_.deck_file) return true;
    DeckQueue deck(new_queue());
    const LoadedDecks loaded =
        load_decks(o_.deck_file ? std::vector<std::string>{*o_.deck_file} : o_.decks, deck.get());
    if (!loaded.problem.empty()) return refuse(loaded.problem), false;
    if (!loaded.warning.empty())
      std::fprintf(stderr, "%s: %s\n", client_.program.c_str(), loaded.warning.c_str());
    if (o_.deck_file) {
      for (const node* n = deck->front; n != nullptr; n = n->next) deck_cards_.push_back(n->data);
    } else {
      files_ = std::move(deck);
    }
    return true;
  }

  // The deck a run or a seeded game plays: the standard deck, the deck of
  // --ranks and --suits, or the cards of --deck.
  std::vector<card> chosen_deck() const {
    if (o_.deck_file) return deck_cards_;
    return o_.shaped ? standard_cards(o_.ranks, o_.suits) : standard_deck();
  }

  // How the deck was given, as options that give it again.
  std::string deck_options() const {
    if (o_.deck_file) return "--deck '" + *o_.deck_file + "'";
    if (o_.shaped)
      return "--ranks " + std::to_string(o_.ranks) + " --suits " + std::to_string(o_.suits);
    return "";
  }

  Plan plan() const {
    Plan plan;
    plan.kind = o_.mode == Mode::games ? RunKind::games : RunKind::all_deals;
    plan.rules = o_.rules;
    plan.deck = chosen_deck();
    plan.deck_options = deck_options();
    plan.seed = o_.seed;
    plan.first = o_.first;
    plan.count = o_.mode == Mode::games ? o_.games : o_.deals;
    plan.shard = o_.shard;
    plan.shards = o_.shards;
    plan.layout = o_.layout;
    plan.jobs = o_.jobs;
    plan.keep_logs = o_.log.has_value();
    return plan;
  }

  // Checks what an interrupted run kept, for --resume, writing nothing:
  // the same check for --check --resume as for the run.
  bool check_kept(KeptRun& kept) {
    if (kept.file().empty())
      return refuse("--resume needs the files of the run it finishes: --json, --records or --log"),
             false;
    if (const std::string why = kept.check(); !why.empty())
      return refuse("--resume: " + why), false;
    return true;
  }

  // Why the outputs cannot be those of the run's layout, or the empty
  // text: the mirrors layout counts each pair once, so no output takes its
  // games one by one.
  std::string layout_problem() const {
    if (o_.layout != Layout::mirrors) return "";
    for (const OutputChoice& choice : o_.outputs) {
      if (choice.streams)
        return std::string("--layout mirrors counts each mirror pair once: ") + choice.option +
               " cannot be used with it";
    }
    return "";
  }

  // A run of many games or deals.
  void play_run() {
    Plan plan = this->plan();
    if (const std::string problem = layout_problem(); !problem.empty()) return refuse(problem);
    std::string why;
    std::optional<Run> run = Run::prepare(plan, why);
    if (!run) return refuse(why);
    KeptRun kept(*run, kept_outputs(o_), client_.program_version);
    if (o_.resume) {
      if (!check_kept(kept)) return;
      if (kept.found()) {  // else nothing was kept: the run plays from its start
        plan.resume_after = kept.resume_after();
        run = Run::prepare(plan, why);
        if (!run) return refuse(why);
      }
    }
    RunOutputs outputs(o_, *client_.out, *client_.err, &*run, client_.program_version);
    if (const int failure = kept.begin(outputs.chosen); failure != 0) {
      ending_.error = failure;
      return;
    }
    if (OutputError failure = outputs.start()) return output_failure(failure);

    RunControl control;
    control.stop = client_.stop;
    if (run->count() > 0 && client_.progress)
      control.progress = client_.progress(run->count(), o_.mode == Mode::games ? "game" : "deal");
    if (client_.watch_stops) client_.watch_stops();
    RunReport report = run->play(outputs.consumers, control);
    if (control.progress && client_.progress_done) client_.progress_done();
    if (report.error != 0) {
      ending_.error = report.error;
      outputs.all.clear();  // no file is put in place
      return;
    }
    RunResult result = std::move(report.result);
    if (kept.found() && !kept.earlier().covered.empty()) {
      std::vector<Range> unused_missing;
      std::optional<RunResult> whole =
          merge_results({kept.earlier(), result}, {kept.file(), "this run"}, why, &unused_missing);
      if (!whole) return refuse("--resume: " + why);
      whole->layout = result.layout;
      whole->shard = result.shard;
      whole->shards = result.shards;
      result = std::move(*whole);
      result.partial = false;  // a shard's numbers are all there: the others are other shards
    }
    if (report.stop.interrupted) {
      ending_.signal = client_.stop != nullptr ? client_.stop->load() : 0;
      if (!kept.file().empty()) {
        std::vector<std::string> args = o_.args;
        if (!o_.resume) args.emplace_back("--resume");
        report.stop.resume = client_.program + " " + shell_words(args);
      }
    }
    if (OutputError failure = outputs.finish(result, report.stop)) {
      outputs.all.clear();  // nothing is put in place
      return output_failure(failure);
    }
    // Standard output too is whole before any file is put in place: a run
    // that fails leaves every name as it was.
    if (client_.out->flush() != 0 || client_.err->flush() != 0) {
      outputs.all.clear();
      return;
    }
    // The files in place, and the kept result written or removed, in the
    // order that a later --resume can finish from whenever the process is
    // killed.
    ending_.closed = kept.put_in_place(result, report.stop.interrupted, outputs.chosen);
  }

  // Merges the JSON results of the shards of a run. A stop signal before
  // the outputs are in place leaves the files as they were.
  void merge_runs() {
    if (client_.watch_stops) client_.watch_stops();
    std::vector<RunResult> parts;
    for (const std::string& name : o_.merge_inputs) {
      std::string text;
      if (const int error = read_whole_file(name, text); error != 0)
        return refuse(read_problem(name, error));
      std::string why;
      std::optional<RunResult> part = from_json(text, why);
      if (!part) return refuse("'" + name + "': " + why);
      parts.push_back(std::move(*part));
    }
    std::string why;
    std::vector<Range> missing;
    const std::optional<RunResult> merged =
        merge_results(parts, o_.merge_inputs, why, o_.partial ? &missing : nullptr);
    if (!merged) return refuse("cannot merge: " + why);
    RunOutputs outputs(o_, *client_.out, *client_.err, nullptr, client_.program_version);
    if (OutputError failure = outputs.start()) return output_failure(failure);
    if (OutputError failure = outputs.finish(*merged, Stop{})) return output_failure(failure);
    if (client_.stop != nullptr && client_.stop->load() != 0) {
      ending_.signal = client_.stop->load();
      return;
    }
    // Nothing is put in place when standard output could not be written.
    if (client_.out->flush() != 0 || client_.err->flush() != 0) return;
    ending_.closed = outputs.close();
  }

  // Compares A and B: two JSON results (unpaired), or the records files of
  // the same games (paired, read side by side in bounded memory). Its files
  // are made before anything is read and put in place once the comparison
  // is whole; a stop signal before then leaves them as they were.
  void compare_runs() {
    if (client_.watch_stops) client_.watch_stops();
    const std::string& name_a = o_.compare_inputs[0];
    const std::string& name_b = o_.compare_inputs[1];
    std::vector<std::pair<std::string, Destination>> files;  // the option, its file
    for (const OutputChoice& choice : o_.outputs)
      files.emplace_back(choice.option, Destination(choice.file, *client_.out));
    for (auto& [option, file] : files) {
      if (OutputError failure = file.open()) return output_failure(failure);
    }
    RecordsReader a, b;
    std::string why = a.open(name_a);
    if (why.empty()) why = b.open(name_b);
    if (!why.empty()) return refuse(why);
    std::optional<Comparison> comparison;
    if (a.looks_like_json() && b.looks_like_json()) {
      std::optional<RunResult> results[2];
      RecordsReader* readers[2] = {&a, &b};
      for (int i = 0; i < 2; ++i) {
        std::string text;
        if (why = readers[i]->read_all(text); !why.empty()) return refuse(why);
        results[i] = from_json(text, why);
        if (!results[i]) return refuse("'" + readers[i]->name() + "': " + why);
      }
      comparison = compare_unpaired(*results[0], *results[1], why);
    } else if (!a.looks_like_json() && !b.looks_like_json()) {
      comparison = compare_records(a, b, client_.stop, why);
    } else {
      why =
          "one of A and B is a JSON result, the other is not: compare two JSON results "
          "(unpaired) or two records files (paired)";
    }
    if (client_.stop != nullptr && client_.stop->load() != 0) {
      ending_.signal = client_.stop->load();
      return;
    }
    if (!comparison) return refuse("cannot compare: " + why);
    const ComparedNames names{name_a, name_b};
    if (!o_.quiet)
      (data_on_stdout(o_) ? *client_.err : *client_.out).put(format_comparison(*comparison, names));
    for (auto& [option, file] : files) {
      file.out().put(option == "--json"
                         ? comparison_json(*comparison, names, client_.program_version)
                         : comparison_plot(*comparison, names));
    }
    for (auto& [option, file] : files) {
      if (const int error = file.close(); error != 0 && ending_.closed == 0) ending_.closed = error;
    }
  }

  SearchPlan search_plan() const {
    SearchPlan plan;
    plan.objective = o_.objective;
    plan.walk_width = o_.walk_width;
    plan.rules = o_.rules;
    plan.deck = chosen_deck();
    plan.deck_options = deck_options();
    plan.seed = o_.seed;
    plan.evaluations = o_.evaluations;
    plan.seconds = static_cast<double>(o_.seconds);
    plan.jobs = o_.jobs;
    return plan;
  }

  // What the search that --resume goes on from kept in its JSON (nothing
  // when the file is not there: the search starts afresh); false, refused,
  // when it cannot be read or is not a search that plan goes on with.
  bool kept_search(const SearchPlan& plan, std::optional<SearchResult>& kept) {
    const std::string name = output_file(o_, "--json");
    std::string text;
    if (const int error = read_whole_file(name, text); error != 0) {
      if (error == ENOENT) return true;
      return refuse("--resume: " + read_problem(name, error)), false;
    }
    std::string why;
    kept = search_from_json(text, why);
    if (!kept) return refuse("--resume: '" + name + "': " + why), false;
    if (why = continue_problem(plan, *kept); !why.empty())
      return refuse("--resume: '" + name + "' cannot be gone on with: " + why), false;
    return true;
  }

  // A search, its files made first and put in place once it has ended
  // (stopped too, with the best found so far, so that --resume goes on).
  void search_deals() {
    const SearchPlan plan = search_plan();
    if (const std::string why = search_problem(plan); !why.empty()) return refuse(why);
    std::optional<SearchResult> kept;
    if (o_.resume && !kept_search(plan, kept)) return;
    std::vector<std::pair<std::string, Destination>> files;  // the option, its file
    for (const OutputChoice& choice : o_.outputs)
      files.emplace_back(choice.option, Destination(choice.file, *client_.out));
    for (auto& [option, file] : files) {
      if (OutputError failure = file.open()) return output_failure(failure);
    }
    SearchControl control;
    control.stop = client_.stop;
    std::function<void(std::uint64_t)> bar;
    if (client_.progress) bar = client_.progress(plan.evaluations, "evaluation");
    if (bar) {
      control.progress = [this, &bar](std::uint64_t done, const std::string& best) {
        if (client_.progress_note) client_.progress_note(best);
        bar(done);
      };
    }
    if (client_.watch_stops) client_.watch_stops();
    const SearchResult result = search(plan, control, kept ? &*kept : nullptr);
    if (bar && client_.progress_done) client_.progress_done();
    std::string summary = search_summary(result);
    if (result.stopped) {
      ending_.signal = client_.stop != nullptr ? client_.stop->load() : 0;
      if (!output_file(o_, "--json").empty()) {
        std::vector<std::string> args = o_.args;
        if (!o_.resume) args.emplace_back("--resume");
        summary += "go on with\n  " + client_.program + " " + shell_words(args) + "\n";
      }
    }
    if (!o_.quiet) (data_on_stdout(o_) ? *client_.err : *client_.out).put(summary);
    for (auto& [option, file] : files) {
      if (option == "--json") {
        file.out().put(search_json(result, client_.program_version));
      } else if (result.lengthened) {  // the longest game found
        file.out().put(deck_text(result.lengthened->cards));
      } else if (!result.best.empty()) {
        file.out().put(deck_text(result.best.front().cards));
      }
    }
    // Nothing is put in place when standard output could not be written.
    if (client_.out->flush() != 0 || client_.err->flush() != 0) return;
    for (auto& [option, file] : files) {
      if (option == "--best" && result.best.empty())
        continue;  // no deal: the name keeps what it held
      if (const int error = file.close(); error != 0 && ending_.closed == 0) ending_.closed = error;
    }
  }

  // The closing line of one game, played without a log.
  void print_result() {
    std::vector<fastwar::Face> faces;
    if (files_) {
      for (const node* n = files_->front; n != nullptr; n = n->next) faces.push_back(n->data.face);
    } else {
      for (const card& c : shuffled(chosen_deck(), o_.seed)) faces.push_back(c.face);
    }
    if (faces.empty()) return refuse("the deck has no cards");
    client_.out->put(closing_line(play_result(faces, o_.rules, o_.seed)));
  }

  // One game with its log, of the deck files or of the shuffled deck, to
  // standard output or to the --log file (put in place when whole).
  // Returns 0, or the errno of the log file's failure.
  int play_logged() {
    std::optional<Destination> file;
    if (o_.log) {
      file.emplace(*o_.log, *client_.out);
      if (OutputError failure = file->open()) return output_failure(failure), 0;
    }
    OutputFile& log = file ? file->out() : *client_.out;
    // playwar cannot be told to stop, so a failed write ends the process.
    log.end_process_on_failure(client_.program.c_str());
    if (!files_) {
      files_.reset(new_queue());
      append_cards(shuffled(chosen_deck(), o_.seed), files_.get());
    }
    play_deck(files_.get(), log.stream());
    return file ? file->close() : 0;
  }

  // What --check checks beyond the request, the decks and the roles of the
  // files: that a run can be prepared, what an interrupted run kept when
  // resuming (as the run checks it), and that every output file's folder
  // can take it. Makes nothing.
  void check_only() {
    if (is_run(o_.mode)) {
      if (const std::string problem = layout_problem(); !problem.empty()) return refuse(problem);
      std::string why;
      const std::optional<Run> run = Run::prepare(plan(), why);
      if (!run) return refuse(why);
      KeptRun kept(*run, kept_outputs(o_), client_.program_version);
      if (o_.resume && !check_kept(kept)) return;
    }
    if (o_.mode == Mode::search) {
      const SearchPlan plan = search_plan();
      if (const std::string why = search_problem(plan); !why.empty()) return refuse(why);
      std::optional<SearchResult> kept;
      if (o_.resume && !kept_search(plan, kept)) return;
    }
    for (const OutputChoice& choice : o_.outputs) {
      if (choice.file == "-") continue;
      if (const int error = can_create(choice.file); error != 0)
        return refuse("cannot write '" + choice.file + "': " + std::strerror(error));
    }
  }

  const Request& o_;
  Client& client_;
  Ending ending_;
  DeckQueue files_;               // the cards of the deck files, for a game of them
  std::vector<card> deck_cards_;  // the cards of --deck
};

}  // namespace

Ending perform(const Request& request, Client& client) {
  return Performer(request, client).perform();
}

}  // namespace warlab
