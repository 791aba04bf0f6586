/*
 * Answers a help or version request by printing on standard output before Qt starts. Every other
 * command line gives nullopt, and main goes on to build the window with it.
 */
#include "app/commandline.h"

#include <cstdio>
#include <cstring>

namespace {

// One literal, so that a single fputs writes the whole usage and one failure check covers it.
const char usage[] =
    "Usage: vantorim [FILE]\n"
    "       vantorim --help | --version\n"
    "\n"
    "Marks and analyses multiple-choice exams read by an optical mark reader.\n"
    "FILE is a DAT file of scanned answer sheets, loaded when the window opens\n"
    "and entered in the File menu's recent files. A path with blanks may be\n"
    "given as one argument or in pieces; a path enclosed in double quotes\n"
    "loses them. Without FILE the window opens empty.\n"
    "\n"
    "Options:\n"
    "  -h, --help       print this help and exit\n"
    "  -v, --version    print the version and exit\n"
    "\n"
    "Environment:\n"
    "  TEMP             the folder of the temporary files when it names one;\n"
    "                   otherwise vantorim-UID in TMPDIR (or /tmp)\n"
    "  XDG_CONFIG_HOME  the folder of the settings file VANTOR.ini\n"
    "                   (~/.config when it is not set)\n"
    "  QT_QPA_PLATFORM  the display the window goes to (xcb, wayland, offscreen)\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/VANTOR.ini  the settings: the current folder, the\n"
    "                               recent files, the mail settings\n"
    "\n"
    "See vantorim(1) and the manual (F1) for more.\n";

}  // namespace

std::optional<int> answerCommandLineRequest(int argc, char** argv) {
  // Only a lone word asks; "-h" among other words is part of a path.
  if (argc != 2) return std::nullopt;
  // argv[1] exists here, because argc is exactly 2.
  const char* arg = argv[1];
  const char* text = nullptr;
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
    text = usage;
  else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0)
    text = "Vantorim " VT_VERSION "\n";
  else
    return std::nullopt;
  // A closed or full standard output is a failure the caller should see.
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) return 1;
  // Zero only once the text is written and flushed.
  return 0;
}
