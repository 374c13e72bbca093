// The program settings record and its reader (TOLVA.CFG).
#pragma once

#include <cstdint>
#include <vector>

#include "settings/mail_settings.h"
#include "settings/near_miss.h"
#include "util/short_text.h"

namespace settings {

inline constexpr int kMaxMessageLines = 64;

struct Settings {
  util::ShortText SettingsFileName;
  util::ShortText ProgramDir;       // ends with "/"
  util::ShortText SpamCopyDir;      // empty or ends with "/"
  util::ShortText OutputDir;        // empty or ends with "/"
  bool OutputDirGiven = false;      // a "Put messages to postmaster in: " line was read
  util::ShortText ReaderConfigDir;  // empty or ends with "/"
  util::ShortText LogFileName;
  bool LogEnabled = false;
  util::ShortText Signature1;
  util::ShortText Signature2;
  util::ShortText MessageSubject;
  int32_t MessageLineCount = 0;
  util::ShortText MessageLines[kMaxMessageLines];  // entry 1 is index 0
  bool CleanCopies = false;
  bool UseMail = false;
  bool UsePostingHost = false;
  bool SouperPacket = false;
  MailSettings Mail;
  // Lines ignored that almost name a mail key, in file order.
  std::vector<NearMiss> NearMisses;
};

// Where TOLVA.CFG is read: the file named by NameSettingsFile, else beside a
// program named TOLVA.*, else in the current directory.
util::ShortText SettingsFileName();

// The settings file the command line names ("--config FILE"), read in place
// of TOLVA.CFG by every part of the run. Relative paths in it are taken
// from the current directory, as for TOLVA.CFG.
void NameSettingsFile(std::string_view path);

// Tells each near miss of a mail key in the settings file (see near_miss.h)
// on the console, one line each. Called first thing in a run, before the
// title: the lines then stand above everything the run rewrites in place
// on a terminal. Says nothing when the file cannot be read; ReadSettings
// reports that.
void TellNearMisses();

// Locates TOLVA.CFG (see SettingsFileName), announces it and reads it into
// `s`. Ends the run with exit code 1 ("Error in config file."), 6 (no output
// directory) or a runtime error.
void ReadSettings(Settings& s);

// Reads the settings from an already located file into `out`; the parts of
// ReadSettings that do not touch the console or end the run. Returns 0, or
// the exit code the run must end with (1 or 6).
// An invalid value of a mail key gives 1 with `problem` filled.
int ParseSettingsFile(const char* path, Settings& out, SettingProblem& problem);

// Ends the run for an invalid setting: one line naming the key and the
// value, exit code 1. Called before any file is made.
[[noreturn]] void RefuseSetting(const SettingProblem& problem);

// Reads a message-line count: blanks, a sign, decimal digits or "$" and
// hexadecimal digits, ending the text. False when it is no such number.
bool ParseLineCount(std::string_view text, int32_t& count);

}  // namespace settings
