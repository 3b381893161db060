// Plays games 1 to N of seed S through the War laboratory and writes their
// records on standard output, as `warplay --games N --seed S --records -`.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decks/deck.h"
#include "outputs/outputs.h"
#include "runs/run.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lab_consumer GAMES SEED\n");
    return 2;
  }
  warlab::Plan plan;
  plan.deck = warlab::standard_deck();
  plan.count = std::strtoull(argv[1], nullptr, 10);
  plan.seed = std::strtoull(argv[2], nullptr, 10);
  plan.jobs = 2;
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  if (!run) {
    std::fprintf(stderr, "lab_consumer: %s\n", why.c_str());
    return 2;
  }
  const std::unique_ptr<warlab::OutputFile> out = warlab::OutputFile::standard();
  warlab::RecordsOutput records(warlab::Destination("-", *out));
  records.start();
  warlab::GameConsumer* outputs[] = {&records};
  const warlab::RunReport report = run->play(outputs);
  if (report.error != 0 || out->finish() != 0) return 1;
  return report.result.tally.games() == plan.count ? 0 : 1;
}
