#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Plays the running program as a blind player does, keyboard only, and checks from what Orca
# said that each turn was heard: the quiz type after it is chosen by the menus, the state
# asked, the result, the lesson and the score, each once and in words without symbols.
# Capitals typed (type 2), one right and one wrong answer; then from the list (type 1) over two
# questions: the first picked in the opened list, the second typed over the first entry that
# the first Down gives. Also prints how long Orca took from the key that answers to the
# result's speech, read from its own log.
#   orca_speech.py SPEECH_FILE ORCA_LOG STATES_CPP
import datetime
import os
import re
import subprocess
import sys
import time

speech_file, orca_log, states_cpp = sys.argv[1:4]
failures = []


def check(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def table(name):
    """The strings of one of the program's own state tables, in order."""
    source = open(states_cpp, encoding="utf-8").read()
    body = re.search(r"const TArrayS " + name + r" \{(.*?)\};", source, re.S).group(1)
    return re.findall(r'"([^"]*)"', body)


STATES = table("States")
CAPITALS = table("Capitals")
# The list of the capitals quiz, as the program sorts it.
LISTED = sorted(CAPITALS)
# How Orca starts an announcement: with Qt 6.4 the program shows a notification, which Orca
# calls one; with Qt 6.8 and later it sends an announcement, which Orca speaks as it stands.
ANNOUNCED = r"(?:notification )?"
# Longest first, so that "West Virginia" is not heard as "Virginia".
STATE_HEARD = re.compile(r"\b(" + "|".join(sorted(map(re.escape, STATES), key=len, reverse=True))
                         + r")\b")


class Speech:
    """What Orca has said since the last mark, as one line."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def mark(self):
        self.offset = os.path.getsize(self.path)

    def heard(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            return " ".join(f.read().decode("utf-8", "replace").split())

    def wait(self, pattern, what, seconds=15, required=True):
        """The first match of pattern in what is said from the mark on, waiting for it."""
        end = time.monotonic() + seconds
        while True:
            found = re.search(pattern, self.heard())
            if found or time.monotonic() > end:
                if required or found:
                    check(found is not None, what)
                else:
                    print("NOTE: not heard: " + what)
                if not found:
                    print("  heard: " + self.heard())
                return found
            time.sleep(0.1)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


speech = Speech(speech_file)


def step(keys, heard, what):
    """Presses keys and waits until Orca says something matching heard."""
    speech.mark()
    key(*keys)
    speech.wait(heard, what)


def settle(quiet=0.4, longest=5):
    """Waits until Orca's log has stood still for a moment: Orca has handled what the program
    sent, and the program is done with the last key. Alt pressed while a closed menu still hands
    the focus back can open the menu bar and lose it again at once."""
    end = time.monotonic() + longest
    size = os.path.getsize(orca_log)
    still_since = time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = os.path.getsize(orca_log)
        if now != size:
            size, still_since = now, time.monotonic()
        elif time.monotonic() - still_since >= quiet:
            return


def choose(menu_entries_down, entry, title):
    """Opens "Selection" from the keyboard and takes the entry so many lines down."""
    settle()
    step(["alt"], r"Quiz", "Alt reaches the menu bar")
    step(["Right"], r"Selection", "the arrow key reaches \"Selection\"")
    step(["Down"] * (menu_entries_down + 1), re.escape(entry), "the menu reads \"%s\"" % entry)
    step(["Return"], re.escape(title), "the new title is heard after choosing \"%s\"" % entry)


def new_quiz():
    step(["alt"], r"Quiz", "Alt reaches the menu bar")
    step(["Down"], r"New", "the Quiz menu reads \"New\"")
    step(["Return"], r"Question", "the focus is back on \"Question\" after \"New\"")


def ask(caption):
    """Presses Question and returns the index of the state heard. The answer input's caption is
    heard once as the focus reaches it: neither a name given twice nor a focus sent twice."""
    speech.mark()
    key("space")
    asked = speech.wait(ANNOUNCED + STATE_HEARD.pattern, "the state asked is heard")
    if not asked:
        return None
    before = speech.heard()[:asked.start()]
    check(len(re.findall(r"\b%s\b" % re.escape(caption), before)) <= 1,
          "the caption %r is not heard twice as the focus reaches the input (heard: %s)"
          % (caption, before))
    return STATES.index(asked.group(1))


def answer(pieces, mark=True):
    """Tab to "Answer", space, and the result heard in order. Returns what was heard from the
    mark up to "Answer"."""
    if mark:
        speech.mark()
    key("Tab")
    # Orca does not always say a focus that comes back to the object it last spoke of (the
    # button was "Question" a moment before): the result that space brings shows that Tab
    # reached "Answer", heard or not.
    reached = speech.wait(r"Answer", "Tab reaches \"Answer\"", seconds=3, required=False)
    before = speech.heard()[:reached.start()] if reached else speech.heard()
    speech.mark()
    key("space")
    speech.wait(r".*?".join(pieces), "heard in order: " + " / ".join(pieces))
    return before


def play(answer_for, expected, lesson, score):
    """Asks, hears the state, answers with answer_for(state index) and hears the result. The
    answer is typed at once, with no key to reach the input: the focus must be there."""
    state = ask("Capital")
    if state is None:
        return
    given = answer_for(state)
    type_text(given)
    answer([expected(state)] + ([lesson(state, given)] if lesson else []) + [score])


def play_list():
    """Two questions of the capitals list: the first answered from the opened list, whose
    choice is heard once; at the second the list starts afresh, so that the first Down gives
    the first entry, and the answer is typed over it."""
    state = ask("Capital")
    if state is None:
        return
    chosen = LISTED[1]
    # The opened list's first entry is its current one: the first Down gives the second.
    step(["alt+Down"], r"List", "Alt+Down opens the list")
    step(["Down"], re.escape(chosen), "Down in the opened list reads the second entry")
    speech.mark()
    key("Return")
    # The focus comes back to the list, which reads its new value; what is said up to the Tab
    # that leaves it holds the choice once.
    speech.wait(r"Capital (?:\S+ )*editable combo box", "the list has the focus after the choice")
    right = CAPITALS[state] == chosen
    pieces = ([re.escape("Correct.")] if right else
              [re.escape("False. The correct answer is " + CAPITALS[state]),
               re.escape(chosen + " is the capital of " + STATES[CAPITALS.index(chosen)])])
    heard = answer(pieces + [r"%d of 1 correct, %d percent" % ((1, 100) if right else (0, 0))],
                   mark=False)
    check(len(re.findall(r"\b%s\b" % re.escape(chosen), heard)) == 1,
          "the choice is heard once after Return (heard: %s)" % heard)

    state = ask("Capital")
    if state is None:
        return
    step(["Down"], r"^[^\n]*?\b" + re.escape(LISTED[0]) + r"\b",
         "the first Down at the second question gives the first entry")
    key("ctrl+a")
    type_text(CAPITALS[state])
    answer([re.escape("Correct."), r"%d of 2 correct, %d percent" % ((2, 100) if right else (1, 50))])


def announcements_without_symbols():
    """Every announcement Orca spoke, checked for symbols that a synthesiser reads out: the
    notifications (Qt 6.4) or, where announcements come with no role word (Qt 6.8), the
    results (each ends with the score) and the quiz types chosen."""
    with open(speech_file, encoding="utf-8", errors="replace") as f:
        lines = [line.strip() for line in f]
    spoken = [line for line in lines if line.startswith("notification ")]
    if not spoken:
        spoken = [line for line in lines
                  if re.search(r"\d+ of \d+ correct, \d+ percent|\bquiz\.$", line)]
    noisy = [line for line in spoken if re.search(r"[=:;()%!\-]", line)]
    check(spoken and not noisy, "%d announcements heard, none with symbols to read out%s"
          % (len(spoken), "; noisy: " + " | ".join(noisy) if noisy else ""))


def answer_times():
    """Milliseconds from each key that answered to Orca's speech of the score, from its log."""
    stamp = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - ")
    pressed = None
    times = []
    waiting = False
    for line in open(orca_log, encoding="utf-8", errors="replace"):
        if "PROCESS ATSPI_KEY_PRESSED_EVENT: 'space'" in line:
            waiting = True
            continue
        found = stamp.match(line)
        if not found:
            continue
        when = datetime.datetime.strptime(found.group(1), "%H:%M:%S.%f")
        if waiting:
            pressed, waiting = when, False
        if pressed and "SPEECH OUTPUT" in line and re.search(r"\d+ of \d+ correct", line):
            times.append((when - pressed).total_seconds() * 1000)
            pressed = None
    return times


def main():
    # Only a mapped window can take the focus: a window found before it is mapped refuses it
    # (BadMatch).
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Starspan$"],
                            capture_output=True, text=True, timeout=30).stdout.split()
    if not window:
        print("FAIL: the program's window did not appear")
        return 1
    # No window manager runs: this gives the window the keyboard, as one would.
    speech.mark()
    for attempt in range(20):
        if subprocess.run(["xdotool", "windowfocus", "--sync", window[0]],
                          timeout=30).returncode == 0:
            break
        time.sleep(0.25)
    else:
        print("FAIL: the program's window never took the keyboard focus")
        return 1
    speech.wait(r"Question", "the window opens with the focus on \"Question\"")

    right = lambda state: CAPITALS[state]
    other = lambda state: (state + 1) % len(STATES)
    wrong = lambda state: CAPITALS[other(state)]
    expected_right = lambda state: re.escape("Correct.")
    expected_wrong = lambda state: re.escape("False. The correct answer is " + CAPITALS[state])
    lesson = lambda state, given: re.escape(given + " is the capital of " + STATES[other(state)])

    # Typed capitals first: type 2 is one line below the checked type 1. The two forms of the
    # capitals are heard apart.
    choose(1, "Capitals (manual)", "Capitals, manual quiz")
    play(right, expected_right, None, r"1 of 1 correct, 100 percent")
    play(wrong, expected_wrong, lesson, r"1 of 2 correct, 50 percent")
    new_quiz()
    choose(0, "Capitals (list)", "Capitals, list quiz")
    play_list()
    announcements_without_symbols()

    times = answer_times()
    if times:
        print("Answer key to the result's speech in Orca's log: "
              + ", ".join("%.0f ms" % t for t in times))
    else:
        print("Answer key to the result's speech: not found in Orca's log")
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


sys.exit(main())
