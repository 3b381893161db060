// The quiz's choice table and its lookups. Everything here is static data
// that the compiler lays out in full: `constinit` makes a dynamic initialiser
// (and with it any start-up code) a compile error, and the module calls no
// function at all.
#include "quipbank.h"

#include <cstddef>
#include <type_traits>

// The records are plain C layouts that callers in either language share.
static_assert(std::is_trivial_v<choice_node> && std::is_standard_layout_v<choice_node>);
static_assert(std::is_trivial_v<choice_list> && std::is_standard_layout_v<choice_list>);
static_assert(offsetof(choice_node, text) == 0 && sizeof(choice_node::text) == 256);
static_assert(offsetof(choice_node, next) == 256 && sizeof(choice_node) == 264);
static_assert(offsetof(choice_list, first) == 0 && offsetof(choice_list, size) == 8);
static_assert(sizeof(choice_list) == 16);

namespace {

// What get_it answers for a position that selects no node; read-only.
constexpr char out_of_bounds[] = "Out of bounds";

}  // namespace

extern "C" {

// In C++ a string literal that leaves no room for its terminator in the
// 256-byte array does not compile, so every text here is under 256 bytes,
// and the bytes after the terminator are zero-filled. Line feeds appear only
// inside entries 11, 12 and 14; the one non-ASCII character is the
// apostrophe of entry 12, U+2019 written as its UTF-8 bytes.
constinit choice_node nodes[15] = {
    {"Buried deep inside C++ sits a leaner, tidier language, patiently waiting to be dug "
     "out (C).",
     &nodes[1]},
    {"Then stop using C.", &nodes[2]},
    {"Ada will never let you shoot your own foot; it simply takes away all of your fingers "
     "first.",
     &nodes[3]},
    {"At least nobody needs the thinking engine Brassmind to compile a C program, which is "
     "more than C++ can claim.",
     &nodes[4]},
    {"C++ makes it harder, but when you do, it blows away your whole leg.", &nodes[5]},
    {"Hearing this, the programming pioneer Odile Marchetti quietly bought shares in a "
     "steel-toed boot maker.",
     &nodes[6]},
    {"And that, friends, is why programmers make such terrible dance partners.", &nodes[7]},
    {"Bertram Quayle, who says he coined the term \"object-oriented\", insists C++ is not "
     "what he meant.",
     &nodes[8]},
    {"C++ is tuned for two kinds of user: the dishonest ones and the ones who program by "
     "guesswork.",
     &nodes[9]},
    {"C++ stays loyal to the first principle of C: the programmer, not the compiler, gets "
     "the final say.",
     &nodes[10]},
    {"C++ is a spider assembled by gluing four spare legs onto a puzzled cat.", &nodes[11]},
    {"Write systems code in C++ that is good, fast and portable to every platform you meet,\n"
     "and you will find you have kept to the very parts of it that C already gave you.",
     &nodes[12]},
    {"Ask any C++ team and they will agree that one tenth of the language is safe to touch;\n"
     "the trouble is that nobody\xE2\x80\x99s tenth is the same.",
     &nodes[13]},
    {"C++ is a poor language from every angle you could possibly choose to look at it.",
     &nodes[14]},
    {"Most complaints about C++ are simply the price of success: people only curse the "
     "tools they cannot avoid.\n"
     "As Hollis Pembleton likes to remind us, every language is either grumbled about by "
     "its users or used by nobody.",
     nullptr},
};

constinit choice_list choices_actual = {&nodes[0], 15};

constinit choice_list* choices = &choices_actual;

int max_size(void) { return choices->size; }

choice_node* list_get(const choice_list* list, int position) {
  if (position < 0 || position >= list->size) return nullptr;
  choice_node* node = list->first;
  for (int passed = 0; node != nullptr && passed != position; ++passed) node = node->next;
  return node;
}

const char* get_it(int position) {
  const choice_node* node = list_get(choices, position);
  return node != nullptr ? node->text : out_of_bounds;
}

}  // extern "C"
