/*
 * Checks the histogram drawing on four levels: how counts fall into bins, how texts and numbers
 * are written, what the SVG document says, and what a real renderer makes of it. Small builders
 * assemble lists of values and counts, and of() turns such a list into a Histogram with a median
 * and mean worked out here. The picture tests send an SVG through picture::render() and then
 * picture::problems(), which measures the pixels against the data. The last test feeds wrong
 * pictures to that same check, so that an empty report means something.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "histogram.h"
#include "picture.h"
#include "subprocess.h"
#include "svg_text.h"

namespace {

using svgplot::Bins;
using svgplot::Counts;
using svgplot::Histogram;
using svgplot::kMaxValue;
using u64 = std::uint64_t;

constexpr u64 kTrillion = 1'000'000'000'000u;
constexpr u64 kBillion = 1'000'000'000u;

// A histogram of counts with the labels warplay gives and the median
// (nearest rank) and mean worked out here.
Histogram of(Counts counts, std::string title = "1000 games from seed 1") {
  // With no counts the loops do nothing: the median keeps its default and the mean is 0, which
  // avoids a division by zero.
  Histogram h;
  h.title = std::move(title);
  h.x_label = "battles per game";
  h.y_label = "games";
  u64 total = 0;
  double sum = 0;
  for (const auto& [v, n] : counts) {
    total += n;
    sum += static_cast<double>(v) * static_cast<double>(n);
  }
  u64 seen = 0;
  for (const auto& [v, n] : counts) {
    seen += n;
    // The median is the first value at which the running count reaches half the total. For {3, 1},
    // {9, 4} the total is 5: after 3 the test is 2 >= 5, after 9 it is 10 >= 5, so the median is
    // 9. Doubling seen stays within 64 bits even for the test with just over 10^18 games.
    if (seen * 2 >= total) {
      h.median = v;
      break;
    }
  }
  h.mean = total > 0 ? sum / static_cast<double>(total) : 0;
  // The move comes last because both loops above read counts.
  h.counts = std::move(counts);
  return h;
}

// One entry for each value from `from` to `to`, both ends included. count must give at least 1
// where the result is to be drawn, as make_bins() refuses a count of zero.
Counts each(u64 from, u64 to, const std::function<u64(u64)>& count) {
  Counts c;
  for (u64 v = from; v <= to; ++v) c.push_back({v, count(v)});
  return c;
}

// Appends without sorting or merging, so more has to start above the last value of c; make_bins()
// refuses values that are out of order or repeated.
Counts plus(Counts c, const Counts& more) {
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

// A histogram and the name it goes by, which is also the stem of its golden file or of its PNG.
struct Named {
  const char* name;
  Histogram h;
};

// Values 10 to 59 but 40, with 20 to 80 games each: a linear scale.
Histogram with_an_empty_bin() {
  // The remainder runs from 0 to 60, hence counts from 20 to 80: v = 10 gives 370 % 61 = 4, so 24
  // games. The ratio stays far below the 100 above which the scale turns logarithmic.
  const auto count = [](u64 v) { return 20 + v * 37 % 61; };
  return of(plus(each(10, 39, count), each(41, 59, count)));
}

// Up to 97 976 games a value from 1 to 90, and a tail bar of 42 games that
// reaches 4321: a log scale.
Histogram with_a_log_scale_and_a_tail() {
  // Adding 1 to the remainder keeps the counts above zero. The title holds <, > and &, so the
  // golden document made from this histogram covers escaping too.
  return of(
      plus(each(1, 90, [](u64 v) { return 1 + (v * v * 7919) % 100000; }), {{2000, 40}, {4321, 2}}),
      "1000000 games <seed 1> & more");
}

// ---- bins ----

struct BinsCase {
  const char* what;
  Counts counts;
  // What make_bins() should give: the value at which bin 0 starts, the values a bin spans, and
  // below them the number of bins without the tail.
  u64 first, width;
  std::size_t bins;
  std::vector<std::pair<std::size_t, u64>> holding;  // (bin, games) spot checks
  // Zero by default, so a case that expects no tail leaves these out.
  u64 tail = 0, tail_least = 0, tail_greatest = 0;
};

TEST(SvgBins, FollowTheWidthPaddingAndTailRules) {
  // The expected bins follow from (value - first) / width. Values 13 to 250 at width 5 from 10 end
  // in bin (250 - 10) / 5 = 48, so there are 49 bins; bin 0 holds just 13 and 14, and bin 48 just
  // 250.
  const std::vector<BinsCase> cases = {
      {"one game, padded evenly", {{7, 1}}, 3, 1, 10, {{4, 1}}},
      {"one value near 0, padded above as 0 allows", {{1, 5}}, 0, 1, 10, {{1, 5}}},
      {"a hundred values take a bin each",
       each(0, 99, [](u64) { return 1; }),
       0,
       1,
       100,
       {{0, 1}, {99, 1}}},
      {"a hundred and one values need width 2",
       each(0, 100, [](u64) { return 1; }),
       0,
       2,
       51,
       {{0, 2}, {50, 1}}},
      {"bins start at a multiple of the width",
       each(13, 250, [](u64) { return 1; }),
       10,
       5,
       49,
       {{0, 2}, {48, 1}}},
      {"a billion apart", {{1, 1}, {kBillion, 1}}, 0, 20'000'000, 51, {{0, 1}, {50, 1}}},
      {"a narrow range of huge values",
       each(kBillion - 25, kBillion + 25, [](u64) { return 1; }),
       kBillion - 25,
       1,
       51,
       {{0, 1}, {50, 1}}},
      {"a long tail folds into one bar",
       plus(each(1, 100, [](u64) { return 1000; }), {{10000, 1}}),
       1,
       1,
       100,
       {{0, 1000}, {99, 1000}},
       1,
       10000,
       10000},
      {"the tail bar knows its least and greatest",
       plus(each(1, 100, [](u64) { return 1000; }), {{5000, 1}, {9000, 2}}),
       1,
       1,
       100,
       {{99, 1000}},
       3,
       5000,
       9000},
      {"a short tail stays in the bins",
       plus(each(1, 100, [](u64) { return 1000; }), {{150, 1}}),
       0,
       2,
       76,
       {{0, 1000}, {75, 1}}},
      {"padding takes in a would-be tail", {{5, 100}, {7, 1}}, 1, 1, 10, {{4, 100}, {6, 1}}},
      {"trillions of games",
       {{200, kTrillion}, {201, 3 * kTrillion}},
       196,
       1,
       10,
       {{4, kTrillion}, {5, 3 * kTrillion}}},
      {"the greatest value allowed",
       {{0, 1}, {kMaxValue, 1}},
       0,
       20'000'000'000'000'000,
       51,
       {{0, 1}, {50, 1}}},
  };
  for (const BinsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bins b = svgplot::make_bins(c.counts);
    EXPECT_EQ(b.first, c.first);
    EXPECT_EQ(b.width, c.width);
    // An ASSERT, because the spot checks below index b.counts and a wrong size could send them
    // past its end. A failure here leaves the test, so the cases after it do not run.
    ASSERT_EQ(b.counts.size(), c.bins);
    for (const auto& [bin, games] : c.holding) EXPECT_EQ(b.counts[bin], games) << "bin " << bin;
    EXPECT_EQ(b.tail, c.tail);
    if (c.tail > 0) {
      EXPECT_EQ(b.tail_least, c.tail_least);
      EXPECT_EQ(b.tail_greatest, c.tail_greatest);
    }
    // The spot checks look at a few bins; this sum notices games lost or counted twice anywhere,
    // the tail included.
    u64 games = 0, binned = b.tail;
    for (const auto& [v, n] : c.counts) games += n;
    for (u64 n : b.counts) binned += n;
    EXPECT_EQ(binned, games) << "every game is in one bar";
  }
}

TEST(SvgBins, NoGamesGiveNoBins) {
  const Bins b = svgplot::make_bins({});
  EXPECT_TRUE(b.counts.empty());
  EXPECT_EQ(b.tail, 0u);
}

TEST(SvgBins, BadDistributionsAreRefused) {
  const struct {
    const char* what;
    Counts counts;
  } cases[] = {
      {"values out of order", {{5, 1}, {4, 1}}},
      {"a value twice", {{5, 1}, {5, 2}}},
      {"a count of zero", {{5, 1}, {6, 0}}},
      {"a value above 10^18", {{kMaxValue + 1, 1}}},
      {"more than 10^18 games", {{1, kMaxValue}, {2, 1}}},
  };
  // Both entry points must refuse the same input. of() itself accepts these lists, so the
  // exception comes from the drawing code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(svgplot::make_bins(c.counts), std::invalid_argument);
    EXPECT_THROW(svgplot::render_svg(of(c.counts)), std::invalid_argument);
  }
}

TEST(SvgRender, RefusesAMeanThatIsNotANumber) {
  for (double mean : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    // The counts are valid, so the mean set below is the one thing left to refuse.
    Histogram h = of({{5, 1}});
    h.mean = mean;
    EXPECT_THROW(svgplot::render_svg(h), std::invalid_argument) << mean;
  }
}

// ---- texts and numbers ----

TEST(SvgText, EscapesAndReplacesWhatXmlCannotHold) {
  // Bad bytes are replaced one at a time: a three-byte surrogate gives three U+FFFD, and a
  // sequence cut off after two bytes gives two. Literals are split after a hex escape where the
  // next letter, such as b, would otherwise be read as another hex digit. The NUL case passes its
  // length because a plain C string would end there.
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain text", "battles per game", "battles per game"},
      {"the five specials", "<a b=\"c\">&'", "&lt;a b=&quot;c&quot;&gt;&amp;&apos;"},
      {"UTF-8 is kept", "h\xC3\xA9 \xE2\x89\xA5 \xF0\x9F\x82\xA1",
       "h\xC3\xA9 \xE2\x89\xA5 \xF0\x9F\x82\xA1"},
      {"tab and newline are kept, other controls replaced",
       "a\x01"
       "b\tc\n",
       "a\xEF\xBF\xBD"
       "b\tc\n"},
      {"a NUL is replaced", std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {"a stray byte", "x\xFFy", "x\xEF\xBF\xBDy"},
      {"a cut-off sequence at the end", "x\xE2\x89", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(svgplot::text::escape_xml(c.in), c.out) << c.what;
}

TEST(SvgText, NumbersAreGroupedAndRoundedTheSameEverywhere) {
  // The UTF-8 bytes of U+2009, the separator that number() puts between groups of three.
  const std::string thin = "\xE2\x80\x89";
  const struct {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"zero", svgplot::text::number(u64{0}), "0"},
      {"four digits stay whole", svgplot::text::number(u64{9999}), "9999"},
      {"five digits are grouped", svgplot::text::number(u64{10000}), "10" + thin + "000"},
      {"10^18", svgplot::text::number(kMaxValue),
       "1" + thin + "000" + thin + "000" + thin + "000" + thin + "000" + thin + "000" + thin +
           "000"},
      {"2^64 - 1", svgplot::text::number(~u64{0}),
       "18" + thin + "446" + thin + "744" + thin + "073" + thin + "709" + thin + "551" + thin +
           "615"},
      {"a mean", svgplot::text::number(263.466, 2), "263.47"},
      {"the binary value of 2.675 lies below the half", svgplot::text::number(2.675, 2), "2.67"},
      {"a huge mean keeps its decimals", svgplot::text::number(1000000006.5, 2),
       "1" + thin + "000" + thin + "000" + thin + "006.50"},
      {"no decimals", svgplot::text::number(12345.0, 0), "12" + thin + "345"},
      {"a negative zero", svgplot::text::number(-0.001, 2), "0.00"},
      {"px drops trailing zeros", svgplot::text::px(12.5), "12.5"},
      {"px drops the point", svgplot::text::px(300), "300"},
      {"px rounds to hundredths", svgplot::text::px(463.999), "464"},
      {"px writes no -0", svgplot::text::px(-0.001), "0"},
      {"px of a sum that binary cannot hold", svgplot::text::px(0.1 + 0.2), "0.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(SvgText, LogarithmMatchesTheLibrary) {
  // Steps of 1.37 give varied mantissas from 1 up to 10^19, beyond the greatest count allowed. The
  // tolerance grows with the result, but is held at 4e-16 for logarithms below 1; at x = 1 the
  // logarithm is 0 and a purely relative bound would leave no room at all.
  for (double x = 1; x < 1e19; x *= 1.37) {
    EXPECT_NEAR(svgplot::text::log10(x), std::log10(x), 4e-16 * std::max(1.0, std::log10(x))) << x;
  }
  // Numbers below 1 have negative logarithms. 0.7071 lies just under sqrt(1/2), where log10()
  // doubles the mantissa and lowers the exponent; 0.5 and 2.0 reduce to a mantissa of exactly 1.
  for (double x : {0.5, 0.7071, 2.0, 9.99, 1e-3})
    EXPECT_NEAR(svgplot::text::log10(x), std::log10(x), 1e-15) << x;
}

// ---- the document ----

std::string golden_path(const std::string& name) {
  return std::string(SVGPLOT_TESTDATA) + "/" + name;
}

// Golden documents pin every byte: the same on every compiler and build.
// With SVGPLOT_WRITE_GOLDEN set, the files are written anew and the test
// is skipped.
TEST(SvgRender, GivesTheGoldenDocumentsByteForByte) {
  const Named cases[] = {{"linear", with_an_empty_bin()},
                         {"log_tail", with_a_log_scale_and_a_tail()}};
  // Being set is enough, whatever the value: even an empty one rewrites the files.
  const bool write = std::getenv("SVGPLOT_WRITE_GOLDEN") != nullptr;
  for (const Named& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = svgplot::render_svg(c.h);
    const std::string path = golden_path(std::string(c.name) + ".svg");
    if (write) {
      // Binary mode keeps line ends untranslated, as the comparison is byte for byte.
      std::ofstream(path, std::ios::binary) << got;
      continue;
    }
    const std::string want = testsupport::read_file(path);
    EXPECT_EQ(got, want);
  }
  // Skipped rather than passed, since a writing run has compared nothing. It stands after the loop
  // because GTEST_SKIP returns from the test.
  if (write) GTEST_SKIP() << "golden documents written to " << SVGPLOT_TESTDATA;
}

TEST(SvgRender, IsOneWholeDocument) {
  const std::string svg = svgplot::render_svg(of({{3, 1}, {9, 4}}));
  // rfind() from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  // Guards the subtraction below, which would wrap around for a shorter string.
  ASSERT_GE(svg.size(), 7u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // The first closing tag is also the one at the very end, so there is no other.
  EXPECT_EQ(svg.find("</svg>"), svg.size() - 7) << "one root element";
}

TEST(SvgRender, CountsGoOnALogScaleWhenTheTallestBarIsOverAHundredTimesTheLeast) {
  // The rule compares the greatest count with the least nonzero one, tail included: 50 and 5000
  // with empty bins between is exactly 100, still linear. In the last case 185 * 10^15 times 100
  // exceeds 2^64 and would wrap to about 5.3 * 10^16, making a ratio of about 4.4 look
  // logarithmic. Its two counts add up to 10^18, the most that is allowed.
  const struct {
    const char* what;
    Counts counts;
    bool log;
  } cases[] = {
      {"a ratio of 100 stays linear", {{1, 1}, {2, 100}}, false},
      {"a ratio of 101 is logarithmic", {{1, 1}, {2, 101}}, true},
      {"empty bins do not count", {{1, 50}, {90, 5000}}, false},
      {"the tail bar counts", plus(each(1, 100, [](u64) { return 1000; }), {{10000, 1}}), true},
      {"bins of the same count", each(1, 100, [](u64) { return 1000; }), false},
      {"counts whose product by 100 wraps",
       {{1, 185'000'000'000'000'000}, {2, 815'000'000'000'000'000}},
       false},
  };
  for (const auto& c : cases) {
    const std::string svg = svgplot::render_svg(of(c.counts));
    EXPECT_EQ(svg.find(">games (log scale)</text>") != std::string::npos, c.log) << c.what;
    // Checked as well as the line above, so that the axis carries one form of the label and not
    // the other.
    EXPECT_EQ(svg.find(">games</text>") != std::string::npos, !c.log) << c.what;
  }
}

TEST(SvgRender, WritesEveryTextEscaped) {
  Histogram h = of({{5, 2}, {6, 1}}, "<War> & \"Peace\" \xFF");
  h.x_label = "a<b";
  h.y_label = "c&d";
  const std::string svg = svgplot::render_svg(h);
  // The title appears twice, as drawn text and as the document's <title> element, and both must be
  // escaped.
  EXPECT_NE(svg.find(">&lt;War&gt; &amp; &quot;Peace&quot; \xEF\xBF\xBD</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>&lt;War&gt; &amp; &quot;Peace&quot; \xEF\xBF\xBD</title>"),
            std::string::npos);
  EXPECT_NE(svg.find(">a&lt;b</text>"), std::string::npos);
  EXPECT_NE(svg.find(">c&amp;d</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<War>"), std::string::npos);
  EXPECT_EQ(svg.find('\xFF'), std::string::npos);
}

TEST(SvgRender, LabelsTheMarkersAndTheTailWithTheirValues) {
  Histogram h = of(plus(each(1, 100, [](u64) { return 1000; }), {{5000, 1}, {9000, 2}}));
  // Replaces the mean from of(). 52.125 is exact in binary, a true tie at two decimals, and the
  // label expected below rounds it to the even digit: 52.12.
  h.mean = 52.125;
  h.median = 50;
  const std::string svg = svgplot::render_svg(h);
  EXPECT_NE(svg.find(">median 50</text>"), std::string::npos);
  EXPECT_NE(svg.find(">mean 52.12</text>"), std::string::npos);
  // Split after \xA5, since the digits of 5000 would otherwise be taken into the hex escape.
  EXPECT_NE(svg.find(">\xE2\x89\xA5"
                     "5000</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">to 9000</text>"), std::string::npos);
}

TEST(SvgRender, NoGamesGiveAnEmptyFrame) {
  const std::string svg = svgplot::render_svg(of({}));
  EXPECT_NE(svg.find(">no games</text>"), std::string::npos);
  // With no games there must be neither bars nor markers, although of() still supplies a mean of
  // 0.
  EXPECT_EQ(svg.find(svgplot::kBarColour), std::string::npos);
  EXPECT_EQ(svg.find("median"), std::string::npos);
}

// ---- the rendered picture ----

// Renders with rsvg-convert and looks at the pixels. The PNGs go to a
// scratch directory, or to $SVGPLOT_PICTURE_DIR to be looked at.
class SvgPicture : public ::testing::Test {
 protected:
  // GTEST_SKIP here also keeps the test body from running, so faults() is not called without a
  // renderer or a decoder.
  void SetUp() override {
    renderer_ = picture::find_renderer();
    if (renderer_.empty())
      GTEST_SKIP() << "rsvg-convert is not on PATH (Debian package librsvg2-bin)";
    if (!picture::can_decode()) GTEST_SKIP() << "built without libpng (Debian package libpng-dev)";
    const char* keep = std::getenv("SVGPLOT_PICTURE_DIR");
    // An empty variable counts as unset. The SVG handed to the renderer is written to this
    // directory too, beside the PNG.
    dir_ = keep && *keep ? keep : scratch_.root();
  }

  // What is wrong with the picture of svg as a picture of h; the
  // renderer's refusal is one fault.
  std::vector<std::string> faults(const Histogram& h, const std::string& svg,
                                  const std::string& name) {
    picture::Image image;
    std::string error;
    // The error becomes the whole report, which lets a test look for a refusal in the same way as
    // for a fault in the pixels.
    if (!picture::render(renderer_, svg, dir_ + "/" + name + ".png", image, error)) return {error};
    return picture::problems(h, image);
  }

  std::string renderer_;
  testsupport::TempDir scratch_;
  std::string dir_;
};

// One indented line for each entry, and an empty string for an empty list; used for failure
// messages and for searching a report.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

TEST_F(SvgPicture, ShowsTheData) {
  // The shapes are chosen for branches of problems(). With one value the median and mean lines
  // coincide, so less of the median line has to show. Ten small values and one of a billion put
  // the mean at about 1.009 million, far from the values themselves. With no games the check ends
  // after the frame and the title.
  const Named cases[] = {
      {"linear_with_an_empty_bin", with_an_empty_bin()},
      {"log_scale_and_tail", with_a_log_scale_and_a_tail()},
      {"log_scale",
       of(each(1, 60,
               [](u64 v) { return static_cast<u64>(std::llround(std::pow(10.0, v / 10.0))); }))},
      {"long_tail",
       of(plus(each(1, 100, [](u64 v) { return 1000 + v * 13; }), {{5000, 100}, {9000, 200}}))},
      {"one_game", of({{250, 1}})},
      {"a_trillion_games_of_one_length", of({{250, kTrillion}})},
      {"values_near_a_billion",
       of(each(kBillion - 25, kBillion + 25, [](u64 v) { return 1 + v % 7; }))},
      {"a_billion_apart", of({{1, 3}, {kBillion, 2}})},
      {"counts_up_to_a_trillion",
       of(each(100, 140, [](u64 v) { return 10'000'000'000u * (1 + v * 7 % 100); }))},
      {"median_above_the_mean", of(each(1, 50, [](u64 v) { return 100 + v * v; }))},
      {"mean_in_the_tail", of(plus(each(1, 10, [](u64) { return 99; }), {{kBillion, 1}}))},
      {"texts_that_need_escaping", of({{5, 2}, {6, 1}}, "<War> & \"Peace\" \xFF\x01")},
      {"a_title_wider_than_the_picture",
       of({{5, 2}, {6, 1}},
          "305540235000 deals of 20 cards (--ranks 5 --suits 4), rules: --war-cards 1 --return "
          "pairs --short discard")},
      {"no_games", of({})},
  };
  for (const Named& c : cases) {
    const std::vector<std::string> found = faults(c.h, svgplot::render_svg(c.h), c.name);
    EXPECT_TRUE(found.empty()) << c.name << ":\n" << joined(found);
  }
}

// svg without the text from the first `from` to the end of the next `to`.
std::string without(std::string svg, const std::string& from, const std::string& to) {
  const std::size_t a = svg.find(from);
  const std::size_t b = svg.find(to, a);
  // "not found" is not an SVG document, so the report lacks the fault its case waits for. A change
  // in the renderer's markup thus fails the test instead of leaving the picture intact unnoticed.
  if (a == std::string::npos || b == std::string::npos) return "not found";
  return svg.erase(a, b + to.size() - a);
}

// svg without the one-line element that holds `inside`.
std::string without_element(std::string svg, const std::string& inside) {
  const std::size_t at = svg.find(inside);
  if (at == std::string::npos) return "not found";
  // Goes back to the nearest '<', so `inside` must be part of the element's own tag, and the line
  // must hold nothing else worth keeping.
  const std::size_t a = svg.rfind('<', at);
  return svg.erase(a, svg.find('\n', at) + 1 - a);
}

// svg with its title (the first bold text) at font size font.
std::string with_title_font(std::string svg, int font) {
  const std::size_t bold = svg.find("font-weight=\"bold\"");
  // Searches backwards, so this relies on font-size being written before font-weight in the same
  // tag.
  const std::size_t size = svg.rfind("font-size=\"", bold);
  if (bold == std::string::npos || size == std::string::npos) return "not found";
  // 11 is the length of font-size=" with its quote, so from is the first digit of the old size.
  const std::size_t from = size + 11;
  return svg.replace(from, svg.find('"', from) - from, std::to_string(font));
}

// The check itself: each of these pictures is wrong for its data, and the
// check must say so.
TEST_F(SvgPicture, WrongPicturesAreCaught) {
  // Each picture is checked against this h. The changed copies keep the other fields as they are,
  // without a new median or mean, so that each differs from h in one respect.
  const Histogram h = with_an_empty_bin();
  const std::string good = svgplot::render_svg(h);
  Histogram shifted = h;
  shifted.median += 5;
  Histogram mean_moved = h;
  mean_moved.mean += 3;
  Histogram filled = h;  // a bar where h has an empty bin
  // Values 10 to 39 take indexes 0 to 29, so 40 belongs at index 30 and the list stays in order.
  // Its 50 games lie below the tallest bar, which leaves the scale alone.
  filled.counts.insert(filled.counts.begin() + 30, {40, 50});
  Histogram reversed = h;
  // The values stay and their counts run backwards, so the bars are all present but have the wrong
  // heights.
  for (std::size_t i = 0; i < h.counts.size(); ++i)
    reversed.counts[i].second = h.counts[h.counts.size() - 1 - i].second;
  // The blank picture has to be 960 by 540, because problems() stops at a wrong size before it
  // looks for ink. At font size 100, text::width() puts the 22 characters of the title at about
  // 1244 px, wider than the picture.
  const struct {
    const char* name;
    std::string svg;
    const char* fault;  // a part of one line of the report
  } cases[] = {
      {"cut_in_half", good.substr(0, good.size() / 2), "rsvg-convert exited with"},
      {"blank", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"540\"/>",
       "blank"},
      {"no_bars", without(good, std::string("<g fill=\"") + svgplot::kBarColour, "</g>\n"),
       "has no bar"},
      {"other_data", svgplot::render_svg(reversed), "px, want"},
      {"a_bar_too_many", svgplot::render_svg(filled), "slot 30 is empty but has a bar"},
      {"median_elsewhere", svgplot::render_svg(shifted), "median line at"},
      {"mean_elsewhere", svgplot::render_svg(mean_moved), "mean line at"},
      {"no_frame", without_element(good, "fill=\"none\" stroke=\"#000000\""), "no frame"},
      {"title_too_wide", with_title_font(good, 100), "the title runs off the picture"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> found = faults(h, c.svg, c.name);
    // The report may list other faults as well; the expected one has to be among them.
    EXPECT_NE(joined(found).find(c.fault), std::string::npos) << c.name << " gave:\n"
                                                              << joined(found);
  }
}

}  // namespace
