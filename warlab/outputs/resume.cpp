/*
 * Keeps what an interrupted run has played and lets a later run of the same setup go on from it.
 * check() looks for a kept result, tests that it belongs to this run and that the files streamed
 * into still begin with the bytes it recorded. begin() then marks it as being resumed and tells
 * the destinations where to append, so it comes after check() and before any output grows.
 * put_in_place() ends the run: it puts the outputs in place and, last, writes or removes the kept
 * result. found_ carries the finding from call to call.
 */
#include "outputs/resume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "decks/deck_files.h"
#include "outputs/output_file.h"
#include "rules/decimal.h"

namespace warlab {

namespace {

using nlohmann::json;

// These are the outputs whose length and CRC-32 go into a kept result, so that a resumed run can
// append to them.
bool streamed(const std::string& option) { return option == "--log" || option == "--records"; }

// A file output's name that is not standard output nor an existing
// character device (/dev/null), in a folder that exists.
bool names_a_file(const std::string& name) {
  if (name == "-") return false;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return !S_ISCHR(st.st_mode);
  return ::stat(parts_of(name).folder.c_str(), &st) == 0;
}

// The --json file, when it is a regular file or a new name.
std::string json_file_of(const std::vector<KeptOutput>& outputs) {
  for (const KeptOutput& o : outputs) {
    if (o.option != "--json" || o.file == "-") continue;
    struct stat st {};
    // An existing name must be a regular file, so a device or a pipe is passed over, while a name
    // that stat() cannot find only needs an existing folder.
    if (::stat(o.file.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : names_a_file(o.file))
      return o.file;
  }
  return "";
}

// FILE.resume.json beside the first file output other than --json.
std::string beside_file_of(const std::vector<KeptOutput>& outputs) {
  for (const KeptOutput& o : outputs) {
    if (o.option != "--json" && names_a_file(o.file)) return o.file + ".resume.json";
  }
  return "";
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Removes the named file if there is one, and writes out its folder then,
// with the temporaries of it that killed writers left. Returns 0 or the
// errno.
int remove_kept(const std::string& name) {
  remove_stale_temporaries(name);
  if (::access(name.c_str(), F_OK) != 0) return 0;
  // Another process may remove the file after the access() test; ENOENT then counts as done.
  if (::unlink(name.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  return sync_folder_of(name);
}

// The document with its resume member's check set: the CRC-32 of the
// document written without it.
std::string with_check(json doc) {
  json& resume = doc.at("resume");
  // A document kept a second time still carries its old check, which must not enter the new sum.
  // check_kept() repeats these steps on the parsed text, which works because json holds its keys
  // sorted and so dumps equal documents to equal bytes. The closing newline is outside the sum.
  resume.erase("check");
  resume["check"] = crc32_of(0, doc.dump());
  return doc.dump() + "\n";
}

// Lengths are kept as strings of decimal digits, as put_in_place() writes them. A value that is no
// string or no count throws, which check_kept() turns into its message about an invalid kept
// result.
std::uint64_t decimal_of(const json& j) {
  const std::string text = j.get<std::string>();
  std::uint64_t n = 0;
  if (!parse_count(text, 0, UINT64_MAX, n).empty())
    throw std::runtime_error("bad length '" + text + "'");
  return n;
}

// Reads the first length bytes of the open file fd into their CRC-32.
// Returns 0 or the errno (EIO for a file that ends before).
int crc_of_prefix(int fd, std::uint64_t length, std::uint32_t& crc) {
  std::string buffer(std::size_t{1} << 20, '\0');
  crc = 0;
  std::uint64_t done = 0;
  // Each read gives its own offset, so the descriptor's position does not matter, and a short read
  // just moves done on by what came. A length of 2500000 is asked for as 1048576, 1048576 and
  // 402848 bytes; a length of 0 reads nothing and leaves the CRC-32 at 0.
  while (done < length) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    crc = crc32_of(crc, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace

// Empty when no output offers a place, as when all go to standard output; a stopped run then keeps
// nothing.
std::string kept_file_of(const std::vector<KeptOutput>& outputs) {
  const std::string json = json_file_of(outputs);
  return json.empty() ? beside_file_of(outputs) : json;
}

// keep_at_ is worked out from outputs_, the parameter having been moved from by then, so the class
// has to declare outputs_ ahead of keep_at_. With --log g.log and --json r.json, both regular
// files, keep_at_ is r.json and candidates_ holds g.log.resume.json, then r.json.
KeptRun::KeptRun(const Run& run, std::vector<KeptOutput> outputs, std::string program)
    : setup_(run.setup()),
      part_(run.part()),
      shard_(run.plan().shard),
      shards_(run.plan().shards),
      layout_(run.plan().layout),
      outputs_(std::move(outputs)),
      keep_at_(kept_file_of(outputs_)),
      program_(std::move(program)) {
  // Beside the files first: a run given --json on resuming keeps its
  // result there from its next stop on.
  if (const std::string beside = beside_file_of(outputs_); !beside.empty())
    candidates_.push_back(beside);
  if (const std::string json = json_file_of(outputs_); !json.empty()) candidates_.push_back(json);
}

bool KeptRun::is_kept_json(const KeptOutput& output) const {
  return output.option == "--json" && output.file == keep_at_;
}

// Returns an empty string when the run may go ahead, otherwise the reason why not. The first
// candidate that exists decides, and later ones are not read. check_kept() sets found_ before the
// streamed files are looked at, so a failure there has to clear it again.
std::string KeptRun::check() {
  found_.reset();
  for (const std::string& name : candidates_) {
    std::string text;
    const int error = read_whole_file(name, text);
    if (error == ENOENT) continue;
    if (error != 0) return read_problem(name, error);
    std::string why = check_kept(name, text);
    if (!why.empty()) found_.reset();
    return why;
  }
  return "";  // nothing was kept: the run plays from its start
}

std::string KeptRun::check_kept(const std::string& name, const std::string& text) {
  const std::string of = quoted(name) + " ";
  std::string why;
  std::optional<RunResult> part = from_json(text, why);
  if (!part) return quoted(name) + ": " + why;
  Found f;
  f.file = name;
  f.text = text;
  std::uint64_t shard = 0;
  std::uint64_t shards = 0;
  try {
    json doc = json::parse(text);
    if (!doc.contains("resume")) {
      // A result without a resume member is a finished one. It has no shard or streams to compare,
      // and is accepted below only if it reaches the end of this run's part.
      f.finished = true;
    } else {
      json& resume = doc.at("resume");
      const auto check = resume.at("check").get<std::uint32_t>();
      resume.erase("check");
      if (crc32_of(0, doc.dump()) != check) return of + "was changed after it was kept";
      shard = resume.at("shard").at(0).get<std::uint64_t>();
      shards = resume.at("shard").at(1).get<std::uint64_t>();
      f.resuming = resume.at("resuming").get<bool>();
      for (const json& s : resume.at("streams")) {
        Stream stream;
        stream.option = s.at("output").get<std::string>();
        if (s.contains("length")) {
          stream.length = decimal_of(s.at("length"));
          stream.crc = s.at("crc32").get<std::uint32_t>();
        }
        f.streams.push_back(std::move(stream));
      }
    }
  } catch (const std::exception& e) {
    return of + "is not a valid kept result (" + e.what() + ")";
  }

  const char* const unit = setup_.kind == RunKind::games ? "games" : "deals";
  if (const std::string d = part->setup.differs_from(setup_); !d.empty())
    return of + "is not of this run: " + d;
  if (part->setup.first != setup_.first || part->setup.last != setup_.last) {
    return of + "is not of this run: it is of " + unit + " " + std::to_string(part->setup.first) +
           " to " + std::to_string(part->setup.last) + ", this run of " + unit + " " +
           std::to_string(setup_.first) + " to " + std::to_string(setup_.last);
  }
  if (part->layout != layout_) {
    return of + "is not of this run: it is of the " + layout_word(part->layout) +
           " layout, this run of the " + layout_word(layout_) + " layout";
  }
  if (!f.finished && (shard != shard_ || shards != shards_)) {
    return of + "is not of this run: it is of shard " + std::to_string(shard) + "/" +
           std::to_string(shards) + ", this run of shard " + std::to_string(shard_) + "/" +
           std::to_string(shards_);
  }
  // The last number already played, after which play goes on. In a part of 101 to 200 it is 150
  // when 101 to 150 are covered, and 100 when nothing is. The covered numbers must be one unbroken
  // range from part_.first, as a single number cannot describe a result with gaps.
  const std::uint64_t last = part->covered.empty() ? part_.first - 1 : part->covered.back().last;
  if (part->covered.size() > 1 ||
      (!part->covered.empty() && part->covered[0].first != part_.first) || last > part_.last) {
    return of + "does not hold the start of the " + unit + " " + std::to_string(part_.first) +
           " to " + std::to_string(part_.last);
  }
  if (f.finished && last != part_.last)
    return of + "is a result of part of this run, not what an interrupted run kept";
  if (!f.finished) {
    // The streams have to match both ways: a kept stream without an output would not be continued,
    // and an output that the kept run lacked would miss everything before the stop.
    for (const Stream& s : f.streams) {
      if (std::none_of(outputs_.begin(), outputs_.end(),
                       [&s](const KeptOutput& o) { return o.option == s.option; }))
        return of + "is of a run with " + s.option + ", which this run has not";
    }
    for (const KeptOutput& o : outputs_) {
      if (streamed(o.option) &&
          std::none_of(f.streams.begin(), f.streams.end(),
                       [&o](const Stream& s) { return s.option == o.option; }))
        return of + "is of a run without " + o.option;
    }
  }
  // Merging the kept result with an empty one of this run is a trial: what merge_results() rejects
  // is refused before any play. The merged result is dropped.
  RunResult none;
  none.setup = setup_;
  none.layout = layout_;
  std::vector<Range> missing;
  if (!merge_results({*part, none}, {name, "this run"}, why, &missing)) return why;
  found_ = std::move(f);
  earlier_ = std::move(*part);
  resume_after_ = last;
  return check_files();
}

// Each file the kept run streamed into, against what it kept of it.
std::string KeptRun::check_files() const {
  for (const Stream& s : found_->streams) {
    // check_kept() has made sure that each kept stream has an output with its option, so o needs
    // no test against end().
    const auto o = std::find_if(outputs_.begin(), outputs_.end(),
                                [&s](const KeptOutput& k) { return k.option == s.option; });
    struct stat st {};
    const bool exists = o->file != "-" && ::stat(o->file.c_str(), &st) == 0;
    const bool regular = o->file != "-" && (!exists || S_ISREG(st.st_mode));
    if (!s.length) {
      if (regular)
        return s.option + " went to standard output or a device in the kept run, not to a file";
      continue;
    }
    if (!regular) return s.option + " went to a file in the kept run, not to " + quoted(o->file);
    const int fd = ::open(o->file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read_problem(o->file, errno);
    std::uint32_t crc = 0;
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string wrote =
        " the " + std::to_string(*s.length) + " bytes that the kept run wrote";
    std::string why;
    // A longer file passes only when the kept result is marked as resuming, since a resumed run
    // may have appended to it before it was killed. With 5000 bytes kept, a file of 4900 is
    // refused either way, and one of 5200 is accepted only with the mark and if its first 5000
    // bytes give the kept CRC-32.
    if (error == 0 && size < *s.length) {
      why = quoted(o->file) + " is " + std::to_string(size) + " bytes long, shorter than" + wrote;
    } else if (error == 0 && size != *s.length && !found_->resuming) {
      why = quoted(o->file) + " is " + std::to_string(size) + " bytes long, not" + wrote;
    } else if (error == 0) {
      error = crc_of_prefix(fd, *s.length, crc);
      if (error == 0 && crc != s.crc)
        why = quoted(o->file) + " is not what the kept run wrote: its first " +
              std::to_string(*s.length) + " bytes differ";
    }
    ::close(fd);
    if (error != 0) return read_problem(o->file, error);
    if (!why.empty()) return why;
  }
  return "";
}

int KeptRun::begin(std::span<RunOutput* const> outputs) {
  if (!found_ || found_->finished) return 0;
  // The mark is stored before any stream grows. In the opposite order, a kill in between would
  // leave a file longer than its kept length and no mark, and check_files() would refuse it. The
  // check is computed anew because the mark changes the document.
  if (!found_->resuming) {
    std::string text;
    try {
      json doc = json::parse(found_->text);
      doc.at("resume")["resuming"] = true;
      text = with_check(std::move(doc));
    } catch (const std::exception&) {
      return EINVAL;  // check() read it
    }
    if (const int error = replace_file(found_->file, text); error != 0) return error;
    found_->resuming = true;
    found_->text = std::move(text);
  }
  // The two lists are paired by index, so outputs must come in the order of outputs_.
  for (std::size_t i = 0; i < outputs.size() && i < outputs_.size(); ++i) {
    Destination* to = outputs[i]->destination();
    for (const Stream& s : found_->streams) {
      if (to != nullptr && s.option == outputs_[i].option && s.length)
        to->append_after(*s.length, s.crc);
    }
  }
  return 0;
}

int KeptRun::put_in_place(const RunResult& result, bool stopped,
                          std::span<RunOutput* const> outputs) {
  const bool resumed = found_.has_value();
  std::vector<std::pair<const KeptOutput*, Destination*>> streams;
  std::vector<Destination*> others;
  Destination* json_output = nullptr;  // the JSON output whose file is the kept result's
  for (std::size_t i = 0; i < outputs.size() && i < outputs_.size(); ++i) {
    Destination* to = outputs[i]->destination();
    if (to == nullptr) continue;
    if (streamed(outputs_[i].option)) {
      streams.emplace_back(&outputs_[i], to);
    } else if (is_kept_json(outputs_[i])) {
      json_output = to;
    } else {
      others.push_back(to);
    }
  }

  // 1. Everything whole first. A kept result written or removed after the
  // files streamed into must not outlast them in a crash of the machine.
  const bool durable = !keep_at_.empty() && (stopped || resumed);
  bool renames_streamed = false;
  for (const auto& [output, to] : streams) {
    if (const int error = to->write_out(durable); error != 0) return error;
    renames_streamed = renames_streamed || to->temporary();
  }
  for (Destination* to : others) {
    if (const int error = to->write_out(); error != 0) return error;
  }
  // Stopped, the JSON output's file is left unrenamed (and removed): the
  // kept result takes its name.
  if (json_output != nullptr && !stopped) {
    if (const int error = json_output->write_out(resumed); error != 0) return error;
  }

  // 2. A run that was not resumed: the kept results beside its files are
  // not of the files it puts in place.
  if (!resumed) {
    for (const std::string& name : candidates_) {
      // If a streamed file is about to be renamed, the old kept result goes even from keep_at_: a
      // crash between steps 3 and 4 would otherwise leave it beside files it does not describe.
      if (name == keep_at_ && !renames_streamed) continue;  // replaced or removed below
      if (const int error = remove_kept(name); error != 0) return error;
    }
  }

  // 3. The files streamed into, then the plot.
  for (const auto& [output, to] : streams) {
    if (const int error = to->put_in_place(); error != 0) return error;
  }
  for (Destination* to : others) {
    if (const int error = to->put_in_place(); error != 0) return error;
  }

  // 4. The kept result or the JSON, last.
  if (stopped) {
    if (keep_at_.empty()) return 0;
    json kept_streams = json::array();
    for (const auto& [output, to] : streams) {
      json s = {{"output", output->option}};
      // An entry with no length is what check_files() reads as an output that went to standard
      // output or a device.
      if (to->counted()) {
        s["length"] = std::to_string(to->length());
        s["crc32"] = to->crc32();
      }
      kept_streams.push_back(std::move(s));
    }
    json doc = json::parse(to_json(result, program_));
    doc["resume"] = {{"shard", json::array({shard_, shards_})},
                     {"streams", std::move(kept_streams)},
                     {"resuming", false}};
    if (const int error = replace_file(keep_at_, with_check(std::move(doc))); error != 0)
      return error;
    // The older kept result goes only once the new one is stored. A run resumed from
    // g.log.resume.json and now given --json r.json writes r.json, then removes g.log.resume.json,
    // which the next check() would otherwise find first.
    return resumed && found_->file != keep_at_ ? remove_kept(found_->file) : 0;
  }
  if (json_output != nullptr) {
    if (const int error = json_output->put_in_place(); error != 0) return error;
  }
  // A completed run leaves nothing to resume. The name where the finished JSON now stands is
  // spared.
  for (const std::string& name : candidates_) {
    if (json_output != nullptr && name == keep_at_) continue;
    if (const int error = remove_kept(name); error != 0) return error;
  }
  return 0;
}

}  // namespace warlab
