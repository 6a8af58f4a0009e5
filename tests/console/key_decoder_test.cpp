// SPDX-License-Identifier: MIT
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaylot {
namespace {

// One step of input: an event at a time, or only time passing (event empty).
struct Step {
  std::optional<KeyEvent> event;
  // Milliseconds, on the one clock that Feed and Tick share. Steps left at 0 all happen at the
  // same instant, so the escape delay cannot run out between them.
  std::int64_t at = 0;
};

Step Ch(char32_t c, std::int64_t at = 0) { return {KeyEvent::Char(c), at}; }
// The modifiers come before the time: Key(NamedKey::kF1, 0, 6) is a plain F1 at 6 ms, and the 0
// cannot be left out.
Step Key(NamedKey k, std::uint8_t m = 0, std::int64_t at = 0) { return {KeyEvent::Key(k, m), at}; }
Step Tick(std::int64_t at) { return {std::nullopt, at}; }
// An Esc the terminal device has already waited the escape delay on.
Step WaitedEsc(std::int64_t at = 0) { return {KeyEvent::WaitedEsc(), at}; }

// Runs the steps through a fresh decoder, so nothing carries over from one case to the next. No
// tick is added at the end: an Esc still held after the last step yields nothing, and a case that
// expects it must end with a Tick past the delay.
std::vector<int> Decode(const std::vector<Step>& steps) {
  KeyDecoder decoder;
  std::vector<int> out;
  for (const Step& step : steps) {
    // A timed key goes in without a Tick before it, so Feed itself has to notice that an earlier
    // Esc has waited long enough. Draining after each step keeps the bytes in the order they
    // became ready.
    if (step.event) decoder.Feed(*step.event, step.at);
    else decoder.Tick(step.at);
    while (decoder.HasByte()) out.push_back(decoder.TakeByte());
  }
  return out;
}

// An extended key reads as two bytes, a 0 and then the scan code.
std::vector<int> Ext(int scan) { return {0, scan}; }

// The function keys F1 to F10 run in unbroken rows, from 0x3B plain, 0x54 with Shift, 0x5E with
// Ctrl and 0x68 with Alt. F8 is seven past the start of its row: 0x54 + 7 = 0x5B with Shift, 0x5E
// + 7 = 0x65 with Ctrl. F11 and F12 lie outside these rows. With Ctrl and Shift together, Ctrl
// decides.
TEST(KeyDecoder, NamedKeysBecomeScanCodes) {
  const struct {
    NamedKey key;
    std::uint8_t mods;
    int scan;
  } cases[] = {
      {NamedKey::kUp, 0, 0x48},          {NamedKey::kDown, 0, 0x50},       {NamedKey::kLeft, 0, 0x4B},
      {NamedKey::kRight, 0, 0x4D},       {NamedKey::kHome, 0, 0x47},       {NamedKey::kEnd, 0, 0x4F},
      {NamedKey::kPgUp, 0, 0x49},        {NamedKey::kPgDn, 0, 0x51},       {NamedKey::kIns, 0, 0x52},
      {NamedKey::kDel, 0, 0x53},         {NamedKey::kF1, 0, 0x3B},         {NamedKey::kF10, 0, 0x44},
      {NamedKey::kF1, mod::kShift, 0x54}, {NamedKey::kF10, mod::kShift, 0x5D},
      {NamedKey::kF1, mod::kCtrl, 0x5E}, {NamedKey::kF10, mod::kCtrl, 0x67},
      {NamedKey::kF1, mod::kAlt, 0x68},  {NamedKey::kF10, mod::kAlt, 0x71},
      {NamedKey::kF8, mod::kShift, 0x5B}, {NamedKey::kF8, mod::kCtrl, 0x65},
      {NamedKey::kLeft, mod::kCtrl, 0x73}, {NamedKey::kRight, mod::kCtrl, 0x74},
      {NamedKey::kLeft, mod::kShift, 0x4B},  // Shift with a cursor key is the key itself
      {NamedKey::kF1, mod::kCtrl | mod::kShift, 0x5E},
      {NamedKey::kF11, 0, 0x85},         {NamedKey::kF12, mod::kAlt, 0x8C},
      {NamedKey::kBackTab, 0, 0x0F},     {NamedKey::kUp, mod::kAlt, 0x98},
  };
  for (const auto& c : cases) {
    // The mods are a std::uint8_t, which a stream would print as a character, hence the cast.
    EXPECT_EQ(Decode({Key(c.key, c.mods)}), Ext(c.scan)) << "key " << int(c.key) << " mods " << int(c.mods);
  }
  // Keys the PC keyboard does not have give nothing at all, not a lone 0.
  EXPECT_EQ(Decode({Key(NamedKey::kF1, mod::kCtrl | mod::kAlt)}), std::vector<int>{});
  EXPECT_EQ(Decode({Key(NamedKey::kCenter, mod::kAlt)}), std::vector<int>{});
}

// Characters beyond ASCII come out as their code page 437 bytes, so one character is one byte:
// U+00E9 gives 0x82. One without a place there gives no byte, not a substitute.
TEST(KeyDecoder, CharactersAndControlBytes) {
  const struct {
    char32_t ch;
    std::vector<int> out;
  } cases[] = {
      {U'a', {'a'}},     {U'Z', {'Z'}},      {U'~', {'~'}},      {U' ', {' '}},
      {U'\r', {13}},     {U'\t', {9}},       {U'\b', {8}},       {U'\x7f', {8}},  // Backspace either way
      {U'\x03', {3}},    {U'\x1a', {26}},    {U'\n', {10}},
      {U'\0', {0, 3}},   // Ctrl-@ is the PC's extended key 3, never a lone 0
      {U'\u00E9', {0x82}}, {U'\u2554', {0xC9}}, {U'\u00A3', {0x9C}}, {U'\u263A', {0x01}},
      {U'\u20AC', {}},   {U'\u4E2D', {}},    // no such character on the PC
  };
  for (const auto& c : cases) EXPECT_EQ(Decode({Ch(c.ch)}), c.out) << "U+" << std::hex << unsigned(c.ch);
  // Backspace and Enter may also arrive as named keys and must give the same bytes as the
  // characters 8 and 13 above.
  EXPECT_EQ(Decode({Key(NamedKey::kBackspace)}), std::vector<int>{8});
  EXPECT_EQ(Decode({Key(NamedKey::kEnter)}), std::vector<int>{13});
}

// The delay is 25 ms and its end is exclusive: after an Esc at 100, a letter at 124 still makes
// Alt, one at 125 does not. Alt-I is settled at once, but Esc and a capital O may also open an SS3
// sequence, so the O is held for a delay of its own, from 101 to 126.
TEST(KeyDecoder, EscapeAloneOrAsAlt) {
  const int esc = 27;
  // The Alt digits follow the keyboard's row, with 0 after 9: Alt-1 is 0x78, Alt-9 is 0x78 + 8 =
  // 0x80 and Alt-0 is 0x81.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> out;
  } cases[] = {
      {"Esc waits for the delay", {Ch(esc, 100), Tick(124)}, {}},
      {"Esc alone once the delay is over", {Ch(esc, 100), Tick(125)}, {esc}},
      {"Alt-I", {Ch(esc, 100), Ch('i', 100)}, Ext(0x17)},
      {"Alt-O in capitals, once nothing follows within the delay", {Ch(esc, 100), Ch('O', 101), Tick(125)}, {}},
      {"Alt-O in capitals", {Ch(esc, 100), Ch('O', 101), Tick(126)}, Ext(0x18)},
      {"Alt-B just inside the delay", {Ch(esc, 100), Ch('b', 124)}, Ext(0x30)},
      {"a letter after the delay is Esc then the letter", {Ch(esc, 100), Ch('b', 125)}, {esc, 'b'}},
      {"Alt-1", {Ch(esc, 0), Ch('1', 0)}, Ext(0x78)},
      {"Alt-9", {Ch(esc, 0), Ch('9', 0)}, Ext(0x80)},
      {"Alt-0", {Ch(esc, 0), Ch('0', 0)}, Ext(0x81)},
      {"Alt-Q, Alt-P, Alt-A, Alt-L, Alt-Z, Alt-M",
       {Ch(esc), Ch('q'), Ch(esc), Ch('p'), Ch(esc), Ch('a'), Ch(esc), Ch('l'), Ch(esc), Ch('z'), Ch(esc), Ch('m')},
       {0, 0x10, 0, 0x19, 0, 0x1E, 0, 0x26, 0, 0x2C, 0, 0x32}},
      {"Alt-F1 from a terminal that sends Esc before F1", {Ch(esc, 5), Key(NamedKey::kF1, 0, 6)}, Ext(0x68)},
      {"two Escs in quick succession are two Escs", {Ch(esc, 0), Ch(esc, 1), Tick(30)}, {esc, esc}},
      {"Alt with a character the PC has no Alt key for is ignored", {Ch(esc, 0), Ch(U'\u00E9', 0), Tick(100)}, {}},
      {"Esc then an arrow late", {Ch(esc, 0), Key(NamedKey::kUp, 0, 40)}, {esc, 0, 0x48}},
      {"an Esc the terminal already waited on stands alone at once", {WaitedEsc(100)}, {esc}},
      {"a held Esc, then one already waited on", {Ch(esc, 0), WaitedEsc(1)}, {esc, esc}},
      {"a key after an Esc already waited on is not Alt", {WaitedEsc(0), Ch('i', 1)}, {esc, 'i'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.steps), c.out) << c.name;
}

// What a terminal sends for a key nobody bound must not type its bytes.
TEST(KeyDecoder, UnknownEscapeSequencesAreSwallowedWhole) {
  const int esc = 27;
  // One step for each character, so the decoder must keep its place in a sequence from one Feed to
  // the next. The cast to unsigned char keeps a negative char from widening into a huge code
  // point.
  auto bytes = [](const std::string& text, std::int64_t at = 0) {
    std::vector<Step> steps;
    for (char c : text) steps.push_back(Ch(static_cast<unsigned char>(c), at));
    return steps;
  };
  auto then = [](std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // The trailing x shows where a sequence ended: swallow too much and it is missing, too little
  // and stray bytes stand before it. In the cases broken off by Esc, the new Esc is held in its
  // turn and needs the Tick to come out.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> out;
  } cases[] = {
      {"rxvt's Shift-F11", then(bytes("\x1b[23$"), {Ch('x'), Tick(1000)}), {'x'}},
      {"a tilde key", then(bytes("\x1b[99~"), {Ch('x')}), {'x'}},
      {"modifiers and a letter", then(bytes("\x1b[1;9P"), {Ch('x')}), {'x'}},
      {"private parameters and intermediates", then(bytes("\x1b[?1;2 q"), {Ch('x')}), {'x'}},
      {"a newer keyboard protocol", then(bytes("\x1b[57399;5u"), {Ch('x')}), {'x'}},
      {"SS3 with a modifier", then(bytes("\x1bO5Z"), {Ch('x')}), {'x'}},
      {"the Linux console's function-key form", then(bytes("\x1b[[Z"), {Ch('x')}), {'x'}},
      {"one sequence after another", then(bytes("\x1b[23$\x1b[24^"), {Ch('x')}), {'x'}},
      // Cut short by the escape delay, it was keys: Alt-[ or Alt-O, then what followed.
      {"Alt-[ alone", then(bytes("\x1b["), {Tick(25)}), Ext(0x1A)},
      {"Alt-[ and a digit typed slowly", then(bytes("\x1b["), {Ch('2', 30), Tick(1000)}), {0, 0x1A, '2'}},
      {"a sequence stopped short", then(bytes("\x1b[23"), {Tick(25)}), {0, 0x1A, '2', '3'}},
      // A control key or a named key breaks it off and counts as itself.
      {"broken off by Enter", then(bytes("\x1b[2"), {Ch('\r')}), {13}},
      {"broken off by an arrow", then(bytes("\x1b[2"), {Key(NamedKey::kUp)}), Ext(0x48)},
      {"broken off by Esc", then(bytes("\x1b[2"), {Ch(esc), Tick(100)}), {esc}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.steps), c.out) << c.name;
  // Decode returns only bytes, so the waiting time is asked of a decoder directly.
  KeyDecoder decoder;
  decoder.Feed(KeyEvent::Char(27), 0);
  decoder.Feed(KeyEvent::Char('['), 0);
  decoder.Feed(KeyEvent::Char('2'), 10);
  // The 2 at 10 moves the deadline to 35. Counted from the Esc at 0, the answer would be 15.
  EXPECT_EQ(decoder.WaitMs(10), 25) << "the delay runs from the last byte of the sequence";
}

// A bracketed paste types its text; its line ends are blanks, so that a pasted block
// stays in the field being edited. Outside a paste, Enter is Enter again.
TEST(KeyDecoder, LineEndsInABracketedPasteAreBlanks) {
  auto bytes = [](const std::string& text, std::int64_t at = 0) {
    std::vector<Step> steps;
    for (char c : text) steps.push_back(Ch(static_cast<unsigned char>(c), at));
    return steps;
  };
  // Widens the expected text to the ints that Decode returns, so a case can be read as what was
  // typed.
  auto text = [](const std::string& t) { return std::vector<int>(t.begin(), t.end()); };
  // A CR LF pair counts as one line end: the LF right after a CR adds no second blank, while two
  // CRs give two. The paste's own markers yield no bytes.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> out;
  } cases[] = {
      {"CR, LF and CR LF", bytes("\x1b[200~one\rtwo\nthree\r\nfour\x1b[201~"), text("one two three four")},
      {"two CRs are two blanks", bytes("\x1b[200~a\r\rb\x1b[201~"), text("a  b")},
      {"Enter after the paste", bytes("\x1b[200~a\r\x1b[201~\r"), text("a \r")},
      {"Enter without a paste", bytes("a\rb"), text("a\rb")},
      {"the keypad's Enter inside", [&] {
         std::vector<Step> steps = bytes("\x1b[200~a");
         steps.push_back(Key(NamedKey::kEnter));
         steps.push_back(Ch('b'));
         return steps;
       }(), text("a b")},
      {"an end that never comes", [&] {
         std::vector<Step> steps = bytes("\x1b[200~a\r");
         // No end marker arrives here. A gap of exactly kPasteIdleMs is already enough to end the
         // paste, so the first CR is a blank and this one is Enter.
         steps.push_back(Ch('\r', KeyDecoder::kPasteIdleMs));
         return steps;
       }(), text("a \r")},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.steps), c.out) << c.name;
}

// WaitMs gives the time left until a held key is due: -1 when nothing is held, and 0 rather than a
// negative number once the moment has passed. Asking releases nothing, even at 1100; the byte
// appears only with the Tick.
TEST(KeyDecoder, WaitTellsWhenAHeldEscRipens) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.WaitMs(0), -1);
  decoder.Feed(KeyEvent::Char(27), 1000);
  EXPECT_EQ(decoder.WaitMs(1000), 25);
  EXPECT_EQ(decoder.WaitMs(1020), 5);
  EXPECT_EQ(decoder.WaitMs(1100), 0);
  EXPECT_FALSE(decoder.HasByte());
  decoder.Tick(1025);
  ASSERT_TRUE(decoder.HasByte());
  EXPECT_EQ(decoder.TakeByte(), 27);
  EXPECT_EQ(decoder.WaitMs(1025), -1);
}

// After the prefix a digit picks a function key, 1 to 9 for F1 to F9 and 0 for F10, with Alt
// unless S, C or F came between. A is different: it makes Alt with the character itself, so A 3 is
// Alt-3, 0x78 + 2 = 0x7A, and not Alt-F3. Letters count in either case, and no time limit applies.
// An Esc that drops the prefix is used up by that, so the 1 after it is plain.
TEST(KeyDecoder, CtrlGPrefixGivesFunctionKeysTheTerminalKeeps) {
  const char32_t g = 7;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> out;
  } cases[] = {
      {"Ctrl-G 1 is Alt-F1", {Ch(g), Ch('1')}, Ext(0x68)},
      {"Ctrl-G 0 is Alt-F10", {Ch(g), Ch('0')}, Ext(0x71)},
      {"Ctrl-G S 3 is Shift-F3", {Ch(g), Ch('s'), Ch('3')}, Ext(0x56)},
      {"Ctrl-G C 8 is Ctrl-F8", {Ch(g), Ch('C'), Ch('8')}, Ext(0x65)},
      {"Ctrl-G F 0 is F10", {Ch(g), Ch('f'), Ch('0')}, Ext(0x44)},
      {"Ctrl-G A O is Alt-O", {Ch(g), Ch('a'), Ch('o')}, Ext(0x18)},
      {"Ctrl-G A 3 is Alt-3", {Ch(g), Ch('A'), Ch('3')}, Ext(0x7A)},
      {"Ctrl-G A I is Alt-I", {Ch(g), Ch('a'), Ch('I')}, Ext(0x17)},
      {"the prefix waits as long as it takes", {Ch(g, 0), Ch('2', 60000)}, Ext(0x69)},
      {"Ctrl-G twice is byte 7", {Ch(g), Ch(g)}, {7}},
      {"Esc drops the prefix", {Ch(g), Ch(27), Ch('1'), Tick(1000)}, {'1'}},
      {"another key drops it and counts", {Ch(g), Ch('x')}, {'x'}},
      {"an arrow drops it and counts", {Ch(g), Key(NamedKey::kDown)}, Ext(0x50)},
      {"a letter after S drops it", {Ch(g), Ch('s'), Ch('y')}, {'y'}},
      {"the prefix is over after one key", {Ch(g), Ch('1'), Ch('1')}, {0, 0x68, '1'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.steps), c.out) << c.name;
}

TEST(KeyDecoder, ClearDropsHeldAndDecodedKeys) {
  KeyDecoder decoder;
  // Leaves both kinds of state for Clear to drop: F1's two bytes are ready to take, while the Esc
  // is still held and has produced none.
  decoder.Feed(KeyEvent::Key(NamedKey::kF1), 0);
  decoder.Feed(KeyEvent::Char(27), 0);
  decoder.Clear();
  EXPECT_FALSE(decoder.HasByte());
  EXPECT_EQ(decoder.WaitMs(0), -1);
  // Only 1 ms after the Esc, well within the delay: had the Esc survived Clear, this would come
  // out as 0, 0x78.
  decoder.Feed(KeyEvent::Char('1'), 1);
  ASSERT_TRUE(decoder.HasByte());
  EXPECT_EQ(decoder.TakeByte(), '1');  // not Alt-1
}

}  // namespace
}  // namespace quaylot
