// The review on a real terminal, read back as the rendered screen: three
// dialogues scroll the screen, and the progress and packet lines that follow
// must neither land on the dialogue nor leave pieces of it on screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "packet/packet_scene.h"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;

constexpr std::string_view kKeyPrompt = "   OK?  Y/n";
constexpr std::string_view kAnotherPrompt = "Another address? y/N";

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> NonEmpty(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (!line.empty()) kept.push_back(line);
  }
  return kept;
}

struct PaneState {
  int cursor_x = 0;
  int cursor_y = 0;
  bool dead = false;
  std::vector<std::string> rows;  // the visible rows
  std::string report;             // tmux's answer about the pane, for messages
};

// A tmux server of the test's own, on a socket in the scratch directory; it
// is killed at the end whatever happens.
class TmuxServer {
 public:
  explicit TmuxServer(const ScratchDir& dir) : dir_(dir) {
    testsupport::WriteFile(dir_ / "tmux.conf",
                           "set -g status off\n"
                           "set -g remain-on-exit on\n");
  }
  ~TmuxServer() {
    if (started_) Run({"kill-server"});
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  bool Start(const std::string& command, int columns, int rows) {
    started_ = true;
    RunResult run = Run({"new-session", "-d", "-x", std::to_string(columns), "-y",
                         std::to_string(rows), "-c", dir_.path(), command});
    error_ = run.err;
    return run.exit_code == 0;
  }

  void SendEnter() { Run({"send-keys", "Enter"}); }

  PaneState Poll() {
    RunResult run = Run({"display-message", "-p", "#{cursor_x} #{cursor_y} #{pane_dead}", ";",
                         "capture-pane", "-p"});
    PaneState state;
    std::vector<std::string> lines = SplitLines(run.out);
    if (lines.empty()) return state;
    state.report = lines[0];
    std::stringstream head(lines[0]);
    int dead = 0;
    head >> state.cursor_x >> state.cursor_y >> dead;
    state.dead = dead == 1;
    state.rows.assign(lines.begin() + 1, lines.end());
    return state;
  }

  // Waits until `ready` holds, the program ends, or a generous deadline
  // passes; polls without pausing.
  bool WaitUntil(const std::function<bool(const PaneState&)>& ready, PaneState& state) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      state = Poll();
      if (ready(state)) return true;
      if (state.dead) return false;
    }
    return false;
  }

  // Every row of the pane, scrolled-off ones included, with wrapped rows
  // joined and trailing blanks dropped; tmux's own "Pane is dead" row left
  // out.
  std::vector<std::string> WholeScreen() {
    std::vector<std::string> rows;
    for (std::string row : SplitLines(Run({"capture-pane", "-p", "-J", "-S", "-"}).out)) {
      if (row.rfind("Pane is dead", 0) == 0) continue;
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

  const std::string& error() const { return error_; }

 private:
  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", dir_ / "tmux.sock", "-f", dir_ / "tmux.conf"});
    return testsupport::RunTolva(dir_.path(), {.args = args, .program = program_});
  }

  const ScratchDir& dir_;
  std::string program_ = FindOnPath("tmux");
  bool started_ = false;
  std::string error_;
};

// The prompts are recognised by what the program wrote last, whatever stood on
// the row before, so that a faulty screen fails the comparison at the end
// instead of a wait.
bool AtKeyPrompt(const PaneState& s) {
  if (s.cursor_y < 0 || static_cast<size_t>(s.cursor_y) >= s.rows.size()) return false;
  std::string before_cursor = s.rows[s.cursor_y].substr(0, static_cast<size_t>(s.cursor_x));
  return before_cursor.ends_with(kKeyPrompt);
}

bool AtAnotherPrompt(const PaneState& s) {
  return s.cursor_x == 0 && s.cursor_y > 0 && static_cast<size_t>(s.cursor_y) <= s.rows.size() &&
         s.rows[s.cursor_y - 1].starts_with(kAnotherPrompt);
}

// The packet scene with two more spam copies, each from other sites.
void WriteThreeCopyScene(const ScratchDir& dir) {
  packettest::WriteScene(dir);
  for (std::string n : {"2", "3"}) {
    testsupport::WriteFile(
        dir / ("spam/copy" + n),
        testsupport::CrLf({"Path: news.foo.com!relay" + n + ".bar.net!not-for-mail",
                           "From: seller@bulk" + n + ".example.org", "Subject: MAKE MONEY FAST",
                           "Message-ID: <" + n + "@bulk" + n + ".example.org>", "", "Buy now."}));
  }
}

TEST(ReviewScreen, ProgressAndPacketLinesStayOffTheDialogue) {
  std::string tmux_seen = FindOnPath("tmux");
  ASSERT_NE(tmux_seen, "") << "tmux is missing: scripts/install-deps --tests installs it";

  // What the run writes on a pipe, Enter at every question.
  ScratchDir piped;
  WriteThreeCopyScene(piped);
  RunResult pipe_run = testsupport::RunTolva(
      piped.path(), {.args = {"/M"}, .input = std::string(6, '\n'), .env = {"TZ=EST5EDT"}});
  ASSERT_EQ(pipe_run.exit_code, 0) << pipe_run.out << pipe_run.err;

  ScratchDir dir;
  WriteThreeCopyScene(dir);
  TmuxServer tmux(dir);
  // tmux does not always know a dead pane's exit code: a file keeps it.
  ASSERT_TRUE(tmux.Start("env TZ=EST5EDT 'TOLVA_TEST_CLOCK=1996-12-10 14:03:07.00' '" +
                             testsupport::TolvaBinary() + "' /M; echo $? >exit-code",
                         100, 30))
      << tmux.error();
  PaneState state;
  for (int copy = 1; copy <= 3; ++copy) {
    SCOPED_TRACE("copy " + std::to_string(copy));
    ASSERT_TRUE(tmux.WaitUntil(AtKeyPrompt, state)) << ::testing::PrintToString(state.rows);
    tmux.SendEnter();
    ASSERT_TRUE(tmux.WaitUntil(AtAnotherPrompt, state)) << ::testing::PrintToString(state.rows);
    tmux.SendEnter();
  }
  ASSERT_TRUE(tmux.WaitUntil([](const PaneState& s) { return s.dead; }, state))
      << state.report << ::testing::PrintToString(state.rows);
  EXPECT_EQ(testsupport::ReadFile(dir / "exit-code"), "0\n");

  // The screen shows the piped lines, paths of this directory, and the
  // progress texts of each copy right below its dialogue (on a pipe only the
  // final ones, after the last dialogue).
  std::vector<std::string> expected;
  int dialogues = 0;
  for (std::string line : SplitLines(pipe_run.out)) {
    for (size_t at; (at = line.find(piped.path())) != std::string::npos;) {
      line.replace(at, piped.path().size(), dir.path());
    }
    expected.push_back(line);
    if (line == kAnotherPrompt && ++dialogues < 3) {
      expected.push_back(std::to_string(dialogues) + " spam articles reported.");
      expected.push_back(std::to_string(dialogues) + " email messages created.");
    }
  }
  EXPECT_EQ(NonEmpty(tmux.WholeScreen()), NonEmpty(expected));
}

}  // namespace
